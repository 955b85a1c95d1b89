/*
 * Creates an empty layouts table in the start folder before each test, then lets a test append
 * designs to it one record at a time.
 */
#include "shell/recentfixture.h"

#include "data/tables.h"
#include "runtime/table/table.h"

namespace qf::test {

void RecentTest::SetUp() {
    ShellTest::SetUp();
    QString why;
    ASSERT_TRUE(
        rt::Table::create(path("layout.dbf"), data::toStructure(data::LAYOUTS::columns()), &why))
        << why.toStdString();
}

void RecentTest::saveDesign(const QString& foid, const QString& lode, const QString& date,
                            const QString& time, bool deleted) {
    rt::Table t;
    ASSERT_TRUE(t.open(path("layout.dbf"), {}));
    ASSERT_TRUE(t.append());
    t.fieldPut(QStringLiteral("FOID"), foid);
    t.fieldPut(QStringLiteral("LODE"), lode);
    t.fieldPut(QStringLiteral("DSTAMP"), date);
    t.fieldPut(QStringLiteral("TSTAMP"), time);
    // Acts on the record just appended, so it has to come before the commit that ends the write.
    if (deleted) t.deleteRecord();
    ASSERT_TRUE(t.commit());
    t.close();
}

}  // namespace qf::test
