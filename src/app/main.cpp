#include "editor/editorlaunch.h"
#include "prayers/prayercommands.h"
#include "products/acknowledgments/acknowledgmentsprofile.h"
#include "products/bookmarks/bookmarksprofile.h"
#include "products/folders/foldersprofile.h"
#include "products/gravemarkers/gravemarkersprofile.h"
#include "products/postcards/postcardsprofile.h"
#include "products/prayercards/prayercardsprofile.h"
#include "shell/app.h"

int main(int argc, char** argv) {
    qf::registerProductEditor(qf::prayerCardsProfile());
    qf::registerOurDataWindow();
    qf::registerProductEditor(qf::foldersProfile());
    qf::registerProductEditor(qf::acknowledgmentsProfile());
    qf::registerProductEditor(qf::bookmarksProfile());
    qf::registerProductEditor(qf::graveMarkersProfile());
    qf::registerPostCards();
    qf::prayers::registerCommands();
    qf::shell::APP app(argc, argv);
    return app.START();
}
