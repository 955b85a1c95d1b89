/*
 * Builds table files for the shell tests and looks at what is on disk after a run. writeTable()
 * creates the file first and then opens it to append and commit row by row; a failed step ends it
 * early with a fatal test failure.
 */
#include "shell/datafiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "runtime/table/table.h"

namespace qf::test {

void writeTable(const QString& file, const QList<rt::FieldDef>& structure, const QList<Row>& rows) {
    QString why;
    ASSERT_TRUE(rt::Table::create(file, structure, &why)) << why.toStdString();
    rt::Table t;
    ASSERT_TRUE(t.open(file, {false, false})) << t.lastError().toStdString();
    for (const Row& row : rows) {
        ASSERT_TRUE(t.append());
        for (auto it = row.begin(); it != row.end(); ++it) {
            // A mark for this function, not a field of the table, so fieldPut() must not see it.
            if (it.key() == QStringLiteral("_DELETED")) continue;
            ASSERT_TRUE(t.fieldPut(it.key(), it.value()))
                << it.key().toStdString() << ": " << t.lastError().toStdString();
        }
        if (row.value(QStringLiteral("_DELETED")).toBool()) {
            ASSERT_TRUE(t.deleteRecord());
        }
        ASSERT_TRUE(t.commit());
    }
    ASSERT_TRUE(t.close());
}

QByteArray fileBytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList leftBehind(const QString& folder) {
    // Names with a leading dot are hidden on Linux and would be missed without QDir::Hidden.
    QStringList left =
        QDir(folder).entryList({"_*", ".*.new", ".*.replace", ".qf*"},
                               QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Both names match ".qf*" but belong to the record of the pass.
    left.removeAll(".qfupgrade.record");
    left.removeAll(".qfupgrade.answer");
    return left;
}

}  // namespace qf::test
