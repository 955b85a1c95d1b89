#pragma once

#include <QDialog>
#include <QString>

namespace qf::shell {

// The upgrade question: include the old records (RESULT 2), discard them
// after a confirmation (1), or closed without an answer (0).
class SETFILES : public QDialog {
    Q_OBJECT
public:
    explicit SETFILES(QWidget* owner);
    int RESULT = 0;

private:
    void BUTTONCLICK(const QString& name);
};

// The release upgrade of the start (keeping/releaseupgrade.h), its question
// asked with SETFILES and its messages shown in boxes owned by `owner`.
bool RELEASEUPGRADE(QWidget* owner, QString* heldBack = nullptr);

// Step 7 of the start (keeping/releaseupgrade.h), its messages owned by
// `owner`.
void REBUILDPRAYERINDEX(QWidget* owner);

}  // namespace qf::shell
