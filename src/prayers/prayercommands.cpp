/*
 * Binds two command names to handlers that get the running shell as their argument: one hands it a
 * new child window to keep, the other runs a dialog that ends with the handler.
 */
#include "prayers/prayercommands.h"

#include <QMdiArea>

#include "prayers/prayerselection.h"
#include "prayers/printprayersdlg.h"
#include "shell/standardshellwindow.h"

namespace qf::prayers {

using shell::STANDARDSHELLWINDOW;

void registerCommands() {
    STANDARDSHELLWINDOW::registerCommand("OPENPRAYERSEDIT", [](STANDARDSHELLWINDOW& shell) {
        auto* window = new PRAYERSELECTION(&shell);
        // A library whose folder is refused does not open.
        if (!window->opened()) {
            delete window;
            return;
        }
        shell.CANVASAREA()->addSubWindow(window);
        shell.ACHILDWINDOWS.append(window);
        window->show();
        // place() needs the MDI area that addSubWindow() gave the window; called earlier, it would
        // move nothing.
        window->place();
    });
    STANDARDSHELLWINDOW::registerCommand("OPENPRINTPRAYERS", [](STANDARDSHELLWINDOW& shell) {
        PRINTPRAYERSDLG dialog(&shell);
        dialog.SHOW();
    });
}

}  // namespace qf::prayers
