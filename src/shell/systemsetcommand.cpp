// The shell's preferences command.

#include "dialogs/printdialogs.h"
#include "shell/standardshellwindow.h"

namespace qf::shell {

void STANDARDSHELLWINDOW::SYSTEMSET() {
    SYSSET dialog(this);
    dialog.exec();
}

}  // namespace qf::shell
