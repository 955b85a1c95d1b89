#include "data/tableproblem.h"

#include "common/settingsvalues.h"
#include "data/steprights.h"
#include "data/tableclass.h"
#include "runtime/fs/remedies.h"
#include "runtime/table/table.h"

namespace qf::data {

namespace {

// `why`, then what frees its cause, unless the open guard refused the
// table (`guarded`): its refusal names what frees it.
QString remedied(const QString& why, rt::FailCause cause, const QString& where, bool guarded) {
    return guarded ? why : rt::withRemedy(why, cause, where);
}

}  // namespace

QString tableProblem(const QString& what, const rt::Table& table, bool replacing) {
    const QString text = what + QStringLiteral(" cannot be opened.\n");
    // Missing where the defaults look, the settings unread: the cause is
    // the settings.
    if (table.cause() == rt::FailCause::NotAFile && !table.refused())
        if (const QString unread = settingsUnreadFor(table.lastError()); !unread.isEmpty())
            return text + unread;
    if (table.refused())
        return text + QStringLiteral("It is in use at another workstation. ") +
               rt::remedyFor(rt::FailCause::InUse, table.path());
    const rt::FailCause cause = replacing && table.cause() == rt::FailCause::NoRightToChange
                                    ? rt::FailCause::NoRightToReplace
                                    : table.cause();
    // A table whose memo file or index refuses this user too: all at once.
    if (!table.guarded() &&
        (cause == rt::FailCause::NoRight || cause == rt::FailCause::NoRightToRead ||
         cause == rt::FailCause::NoRightToChange || cause == rt::FailCause::NoRightToReplace)) {
        const auto* kept = dynamic_cast<const DataTable*>(&table);
        const StepTable step{what, table.path(),
                             replacing            ? StepTable::Replace
                             : table.isReadOnly() ? StepTable::Read
                                                  : StepTable::Write,
                             nullptr, kept ? kept->indexFiles() : QStringList()};
        if (QString all = stepRefusal({step}); !all.isEmpty()) return all;
    }
    return text + remedied(table.lastError(), cause, table.causeAt(), table.guarded());
}

QString tableFailure(const rt::Table& table) {
    if (table.lastError().isEmpty()) return {};
    return remedied(table.lastError(), table.cause(), table.causeAt(), table.guarded());
}

QString unreadableProblem(const QString& what, const QString& why, bool guarded,
                          rt::FailCause cause, const QString& where) {
    return what + QStringLiteral(" cannot be read.\n") + remedied(why, cause, where, guarded);
}

}  // namespace qf::data
