#include "common/settingsrecord.h"

#include "runtime/table/table.h"

namespace qf {

bool writeSettingsRecord(const QList<QPair<QString, QVariant>>& values, QString* problem) {
    problem->clear();
    rt::Table table;
    if (!table.open(QStringLiteral("sysset.dbf"), rt::Table::Mode{false, false},
                    QStringLiteral("sysset"))) {
        *problem = table.lastError();
        return false;
    }
    table.goTop();
    bool ok = table.recCount() > 0 || table.append();
    for (const auto& [column, value] : values) ok = ok && table.fieldPut(column, value);
    ok = ok && table.commit();
    if (!ok) *problem = table.lastError();
    table.close();
    return ok;
}

}  // namespace qf
