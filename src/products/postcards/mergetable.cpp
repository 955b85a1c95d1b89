#include "products/postcards/mergetable.h"

#include <QObject>

#include "runtime/table/table.h"

namespace qf {

namespace {

const QStringList& listColumns() {
    static const QStringList columns = {QStringLiteral("TYPE"),      QStringLiteral("LASTNAME"),
                                        QStringLiteral("FIRSTNAME"), QStringLiteral("COMPANY"),
                                        QStringLiteral("ADDRESS1"),  QStringLiteral("ADDRESS2"),
                                        QStringLiteral("CITY"),      QStringLiteral("STATE"),
                                        QStringLiteral("ZIP"),       QStringLiteral("PHONE")};
    return columns;
}

}  // namespace

QStringList cardRecord(const ListRecord& row) {
    return row.mid(1);
}

std::optional<QList<ListRecord>> readMergeTable(int count, QString* error) {
    const auto fail = [error](const QString& why) -> std::optional<QList<ListRecord>> {
        if (error) *error = why;
        return std::nullopt;
    };
    rt::Table table;
    if (!table.open(QStringLiteral("merge.dbf"), rt::Table::Mode{false, true},
                    QStringLiteral("merge")))
        return fail(table.refused()
                        ? QObject::tr("merge.dbf is in use elsewhere.")
                        : QObject::tr("merge.dbf could not be opened.\n%1").arg(table.lastError()));
    for (const QString& column : listColumns())
        if (table.fieldPos(column) == 0)
            return fail(QObject::tr("merge.dbf has no column %1.").arg(column));
    const quint32 stored = table.recCount();
    if (count < 0 || quint32(count) > stored)
        return fail(QObject::tr("merge.dbf holds %1 addresses, not %2.").arg(stored).arg(count));
    QList<ListRecord> rows;
    rows.reserve(count);
    for (int n = 1; n <= count; ++n) {
        if (!table.goTo(quint32(n)) || table.eof())
            return fail(QObject::tr("Address %1 of merge.dbf could not be read.").arg(n));
        ListRecord row;
        for (const QString& column : listColumns())
            row << table.fieldGet(column).toString().trimmed();
        rows.append(row);
    }
    return rows;
}

}  // namespace qf
