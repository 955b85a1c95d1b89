#pragma once

#include <QString>
#include <functional>

#include "keeping/upgraderecord.h"

namespace qf::shell {

// What the upgrade asks the clerk and tells, through the shell's windows.
struct UpgradeWindows {
    // The upgrade question: "Yes" includes the old records, "No" discards
    // them; None when it was closed without an answer.
    std::function<upgrade::Answer()> ask;
    upgrade::Tell tellClerk;
    // Shows the warning a table object gives of its network path, if any.
    std::function<void(const QString& warning)> netPathWarning;
};

// Steps 2 to 6 of the shell's post-set-up: brings the tables that a release
// ships into the start folder (_layout, _formats, _prayers, _maildata) into
// the user's tables. The question is asked when shipped layouts or stock
// formats meet user's tables that differ from them; closing it answers
// false and nothing is touched. "Yes" merges, one record per key across the
// two sources, the user's records winning except for stock formats; "No"
// keeps copies of the tables the shipped ones replace and installs those.
// The user's old tables are set aside as kept copies (*.olf / *.olt). Every
// pass's record lists the kept copies of the start folder, each with what it
// holds, and carries the list on whether or not its release ships the
// table: a pass writes over only a copy it has read whole and whose every
// record is in the table in use or in the one it keeps in its place,
// whatever a record says of it; any other copy stays, and the new one goes
// beside it (layout2.olf, ...). A table of the user's that does not read whole is
// never dropped: "Yes" leaves it and the next start asks again, "No" keeps
// it byte for byte (as the .olf copy when there is none, else as *.dmf /
// *.dmt). Whoever finishes a pass is told, once, where every copy is, what
// it holds and how long it stays.
//
// One pass works at a time, holding a lock every member of the group can
// test; a start that waited a few seconds in vain leaves everything to it,
// with a message. The pass keeps a record in the start folder, written
// before any table changes: the answer, the shipped files it was begun for,
// each table's step and whether the clerk was told; the answer is noted
// beside it too until the pass is told, so that a record that is lost does
// not take it. Kept copies no record names enter the list and are named as
// what they are read to hold, each with its own memo file. A start after a
// stop goes on with it without asking, never writes a kept copy the record
// holds again and carries into the new table what was saved meanwhile,
// whatever its own copy holds; shipped files of a newer release ask again. A record
// that cannot be read stops the upgrade with a message naming it and what
// to do. A table of the start folder is left to a later start while a
// stopped restore there cannot be put right: the start tells that refusal
// once, and `heldBack` takes what is to be told with it.
// A table and its memo file change together, a stop at any point leaving
// the old pair or the new one, and the shipped files stay until then; a
// table already equal to its shipped one only loses the shipped files.
bool upgradeRelease(const UpgradeWindows& owner, QString* heldBack = nullptr);

// Step 7: when the prayers table of the data folder has no name index,
// builds prname.ntx beside it. Where that name is a link the link rule
// refuses (another member's), nothing is built and the clerk is told the
// link and who can make it again.
void buildPrayerIndex(const UpgradeWindows& owner);

}  // namespace qf::shell
