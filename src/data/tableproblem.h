#pragma once

// What to tell the clerk about a table of the data set that cannot be used:
// what it is, why, and what frees its cause.

#include <QString>

#include "runtime/fs/failcause.h"

namespace qf::rt {
class Table;
}

namespace qf::data {

// A shared table that cannot be used: `what` names it ("The layouts
// table"), then why, then what to do about it. A step `replacing` files in
// the table's folder too (Restore) is told of the folder with the table
// where this user may write neither. Where this user may not use the table
// file nor its memo file, both are named with one remedy (stepRefusal).
QString tableProblem(const QString& what, const rt::Table& table, bool replacing = false);
// The same for a table that opened but holds something that cannot be read
// (a memo text past the end of its memo file): `what` ("The text of the
// prayer ...") cannot be read, the engine's `why`, and what frees its
// `cause` at `where` (remedyFor); nothing more when `guarded` (the open
// guard refused it, saying what frees it).
QString unreadableProblem(const QString& what, const QString& why, bool guarded = false,
                          rt::FailCause cause = rt::FailCause::Damaged,
                          const QString& where = QString());

// What `table` last failed at (an open, a write, a lock), then what frees
// its cause; nothing more where the open guard refused it (its refusal
// names what frees it).
QString tableFailure(const rt::Table& table);

}  // namespace qf::data
