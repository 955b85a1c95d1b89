#pragma once

#include <QDialog>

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

// Steps 2 to 6 of the shell's post-set-up: brings the tables that a release
// ships into the start folder (_layout, _formats, _prayers, _maildata) into
// the user's tables. The question is asked when shipped layouts or stock
// formats meet user's tables that differ from them; closing it answers
// false and nothing is touched. "Yes" merges, one record per key across the
// two sources, the user's records winning except for stock formats; "No"
// keeps copies of the tables the shipped ones replace and installs those.
// The user's old files stay as *.olf / *.olt copies. The answer is recorded
// in the start folder until the pass ends, so that a start after a stop, or
// another workstation starting meanwhile, goes on with it (the latter is
// told). Each table is held for exclusive use while it is upgraded; one in
// use elsewhere for longer than another workstation's upgrade takes is left
// for the next start with a message. A table and its memo file change
// together, a stop at any point leaving the old pair or the new one, and the
// shipped files stay until then; a table already equal to its shipped one
// only loses the shipped files.
bool RELEASEUPGRADE(QWidget* owner);

// Step 7: when the prayers table of the data folder has no name index,
// builds prname.ntx beside it.
void REBUILDPRAYERINDEX(QWidget* owner);

}  // namespace qf::shell
