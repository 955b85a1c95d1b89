#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace qf::data {
class CPPRAYERS;
}
namespace qf::rt {
class RichEdit;
}

namespace qf::prayers {

// Moves to the first, or the next, prayer in the table's order, passing the
// nameless records that a save of a new prayer stopped half-way leaves until
// the prayer library drops them. False at the end of the table.
bool firstPrayer(data::CPPRAYERS& table);
bool nextPrayer(data::CPPRAYERS& table);

// A name as the user typed it, as it is stored and searched: without
// surrounding blanks, cut to 30 characters and padded with blanks to 30.
QString paddedPrayerName(const QString& typed);

// The rich text of the prayer stored under `name` (matched whole, letter
// case counting), read through a table object of its own without a lock;
// nothing when there is no such prayer or the table cannot be opened, nor
// when its text cannot be read: `problem` then says so (prayerTextProblem).
std::optional<QString> prayerText(const QString& name, QString* problem = nullptr);

// What to tell the user when the stored text of prayer `name` cannot be
// read, `why` being the table engine's reason: the damaged file and what to
// do. Shown under the caption "Prayers".
QString prayerTextProblem(const QString& name, const QString& why);
void showPrayerTextProblem(QWidget* owner, const QString& name, const QString& why);

// The editors' prayer command: runs the prayer picker over `owner` and, when
// the user chose a prayer, puts its rich text into `target` in place of what
// it held, as one edit its Undo takes back. A prayer that cannot be found
// inserts nothing and says so, as does one whose text cannot be read. True
// when a prayer was inserted.
bool SELECTPRAYER(QWidget* owner, rt::RichEdit* target);

}  // namespace qf::prayers
