#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include "data/tables.h"
#include "runtime/table/table.h"

namespace qf::test {

// Copies the shipped data files built into <build>/share into `folder`, as
// the program's start script does; false when one is missing.
inline bool copyShippedData(const QString& folder) {
    const QStringList files = {"formats.dbf", "layout.dbf",  "layout.dbt", "syssetnu.dbf",
                               "prayers.dbf", "prayers.dbt", "prname.ntx", "maildata.dbf"};
    for (const QString& f : files) {
        const QString to = folder + '/' + f;
        QFile::remove(to);
        if (!QFile::copy(QStringLiteral(QF_SHIPPED_DIR "/") + f, to)) return false;
        QFile::setPermissions(to, QFile::permissions(to) | QFile::WriteOwner);
    }
    rt::Table::setDeletedHidden(true);
    return true;
}

// Appends a design record with a save stamp; extra slot columns by name
// ("OB1" -> descriptor, "OT1" -> text). Answers its record number, 0 on failure.
inline quint32 addDesign(const QString& format, const QString& name, const QString& stamp,
                         const QList<QPair<QString, QString>>& columns = {}) {
    data::LAYOUTS t(true, false);
    if (!t.isOpen() || !t.append()) return 0;
    t.setFOID(format);
    t.setLODE(name);
    t.setDSTAMP(stamp.left(8));
    t.setTSTAMP(stamp.mid(8));
    for (const auto& [column, value] : columns) t.put(column, value);
    const quint32 recno = t.recNo();
    if (!t.commit()) return 0;
    t.close();
    return recno;
}

}  // namespace qf::test
