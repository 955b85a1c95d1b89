// The shell's quick-help command: the window activated last answers it.

#include "runtime/gui/dispatch.h"
#include "shell/standardshellwindow.h"

namespace qf::shell {

void STANDARDSHELLWINDOW::OPENQUICKHELP() {
    // OACTIVE is kept after its window has closed; a window that is gone or
    // no longer shown gets no request.
    QWidget* active = OACTIVE;
    if (!active || !active->isVisible() || !rt::hasMethod(active, "QUICKHELP")) return;
    // Receivers take the shell as an argument they may ignore, or none.
    if (!rt::invokeMethod(active, "QUICKHELP", {QVariant::fromValue<QObject*>(this)}))
        rt::invokeMethod(active, "QUICKHELP");
}

}  // namespace qf::shell
