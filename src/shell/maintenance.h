#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include "keeping/backupset.h"
#include "keeping/putright.h"

class QLabel;
class QPushButton;

namespace qf::shell {

// When a restore died or failed part way (its note is in the start folder
// or the data folder and nothing runs it any longer): tells `owner`'s user
// which tables came from the backup, which are as before and where the
// files it replaced are kept; at every start and every Backup or Restore
// until a restore completes or the user dismisses it.
// `settled` is what this start found already (putRightStoppedRestores).
// False when a folder could not be put right (told so): then nothing there
// may be backed up or restored; `heldBack`, what the start left undone for
// it, is told in the same box.
bool tellInterruptedRestore(QWidget* owner, const SettledRestores& settled = {},
                            const QString& heldBack = {});

// "Backup data files?" (mode 1) or "Restore data files from a previous
// backup?" (mode 2). RESULT: 1 for Yes, 0 otherwise.
class DLGBACKUP : public QDialog {
    Q_OBJECT
public:
    DLGBACKUP(QWidget* owner, int mode);
    int RESULT = 0;

private:
    void openHelp();
};

// The warning before a restore replaces newer files. RESULT: 1 to continue.
class DLGNEWER : public QDialog {
    Q_OBJECT
public:
    explicit DLGNEWER(QWidget* owner);
    int RESULT = 0;
};

}  // namespace qf::shell
