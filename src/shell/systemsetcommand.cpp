// The shell's preferences command.

#include "dialogs/sysset.h"
#include "shell/standardshellwindow.h"

namespace qf::shell {

void STANDARDSHELLWINDOW::SYSTEMSET() {
    SYSSET dialog(this);
    dialog.exec();
}

}  // namespace qf::shell
