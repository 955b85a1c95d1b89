#include "app/programcommands.h"

#include "addresses/addresscommands.h"
#include "editor/editorlaunch.h"
#include "prayers/prayercommands.h"
#include "products/acknowledgments/acknowledgmentsprofile.h"
#include "products/bookmarks/bookmarksprofile.h"
#include "products/calendars/calendarsprofile.h"
#include "products/calendars/refcal.h"
#include "products/folders/foldersprofile.h"
#include "products/gravemarkers/gravemarkersprofile.h"
#include "products/hangers/hangersprofile.h"
#include "products/postcards/postcardsprofile.h"
#include "products/prayercards/prayercardsprofile.h"
#include "products/programs/programs.h"
#include "products/programs/programsprofile.h"
#include "products/regbook/regbookprofile.h"
#include "products/yahrzeit/yahrzeit.h"

namespace qf {

void registerProgramCommands() {
    registerProductEditor(prayerCardsProfile());
    registerOurDataWindow();
    registerProductEditor(foldersProfile());
    registerProductEditor(acknowledgmentsProfile());
    registerProductEditor(bookmarksProfile());
    registerProductEditor(graveMarkersProfile());
    registerProductEditor(programsProfile(), makePrograms);
    registerProductEditor(hangersProfile());
    registerProductEditor(regBookProfile(), makeRegBook);
    registerYahrzeitEditor();
    registerPostCards();
    prayers::registerCommands();
    addresses::registerCommands();
    registerCalendarsEditor();
    registerCalendarCommands();
}

}  // namespace qf
