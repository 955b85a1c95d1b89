#include "editor/editorlaunch.h"
#include "prayers/prayercommands.h"
#include "products/prayercards/prayercardsprofile.h"
#include "shell/app.h"

int main(int argc, char** argv) {
    qf::registerProductEditor(qf::prayerCardsProfile());
    qf::prayers::registerCommands();
    qf::shell::APP app(argc, argv);
    return app.START();
}
