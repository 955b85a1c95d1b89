#include "data/tableproblem.h"

#include "runtime/table/table.h"

namespace qf::data {

namespace {

// What to do about a table that cannot be used for `why`.
QString remedyFor(const QString& why) {
    // The shared tables' only index file is the prayers' name index.
    return why.startsWith(QLatin1String("The index"))
               ? QStringLiteral(
                     "Build it again with Reindex Prayers Database on the Utilities menu, "
                     "or restore the data files from a backup with Restore on the "
                     "Utilities menu.")
               : QStringLiteral(
                     "Restore the data files from a backup with Restore on the Utilities "
                     "menu. The file was left as it is.");
}

// `why`, then what to do about it, unless the open guard refused the table
// (`guarded`): its refusal names what frees it.
QString withRemedy(const QString& why, bool guarded) {
    return guarded ? why : why + QStringLiteral("\n\n") + remedyFor(why);
}

}  // namespace

QString tableProblem(const QString& what, const rt::Table& table) {
    const QString text = what + QStringLiteral(" cannot be opened.\n");
    if (table.refused()) return text + QStringLiteral("It is in use at another workstation.");
    return text + withRemedy(table.lastError(), table.guarded());
}

QString unreadableProblem(const QString& what, const QString& why, bool guarded) {
    return what + QStringLiteral(" cannot be read.\n") + withRemedy(why, guarded);
}

}  // namespace qf::data
