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
#include "shell/app.h"

int main(int argc, char** argv) {
    qf::registerProductEditor(qf::prayerCardsProfile());
    qf::registerOurDataWindow();
    qf::registerProductEditor(qf::foldersProfile());
    qf::registerProductEditor(qf::acknowledgmentsProfile());
    qf::registerProductEditor(qf::bookmarksProfile());
    qf::registerProductEditor(qf::graveMarkersProfile());
    qf::registerProductEditor(qf::programsProfile(), qf::makePrograms);
    qf::registerProductEditor(qf::hangersProfile());
    qf::registerPostCards();
    qf::prayers::registerCommands();
    qf::addresses::registerCommands();
    qf::registerCalendarsEditor();
    qf::registerCalendarCommands();
    qf::shell::APP app(argc, argv);
    return app.START();
}
