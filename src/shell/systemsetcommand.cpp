// The shell's preferences command.

#include <QStringList>

#include "dialogs/sysset.h"
#include "keeping/setfiles.h"
#include "runtime/gui/dispatch.h"
#include "runtime/gui/messagebox.h"
#include "shell/standardshellwindow.h"

namespace qf::shell {

void STANDARDSHELLWINDOW::SYSTEMSET() {
    const QString before = dataFolder();
    {
        SYSSET dialog(this);
        dialog.exec();
    }
    const QString now = dataFolder();
    if (now == before || sameFolder(now, before)) return;
    // An open window keeps the tables it opened, and the record it locks
    // there: saved into the new folder, its design could overwrite another
    // of the same name. It goes on saving where it came from, and the clerk
    // is told where that is.
    QStringList keeping;
    for (const QPointer<QWidget>& window : ACHILDWINDOWS) {
        QVariant folder;
        if (!window || !rt::invokeMethod(window, "tablesFolder", {}, &folder)) continue;
        const QString kept = folder.toString();
        if (!kept.isEmpty() && kept != now && !sameFolder(kept, now))
            keeping << QStringLiteral("%1: %2").arg(window->windowTitle().trimmed(), kept);
    }
    if (keeping.isEmpty()) return;
    rt::showMessage(this, QStringLiteral("Preferences"),
                    QStringLiteral("Designs, prayers and addresses now come from %1.\n\nThese open "
                                   "windows keep the folder they were opened from until they "
                                   "are closed, and save there:\n%2")
                        .arg(now, keeping.join(u'\n')),
                    rt::MessageButtons::Ok, rt::MessageIcon::Information);
}

}  // namespace qf::shell
