#include "prayerfolder.h"

#include "data/tables.h"
#include "runtime/table/table.h"

namespace qf::test {

using data::CPPRAYERS;
using data::LAYOUTS;
using rt::Table;

void PrayerFolder::SetUp() {
    StartFolderTest::SetUp();
    QString why;
    ASSERT_TRUE(Table::create(path("layout.dbf"), data::toStructure(LAYOUTS::columns()), &why))
        << why.toStdString();
    ASSERT_TRUE(Table::create(path("prayers.dbf"), data::toStructure(CPPRAYERS::columns()), &why))
        << why.toStdString();
    reindex();
}

QString PrayerFolder::rtfOf(const QString& words) {
    return QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 %1\\par}")
        .arg(words);
}

bool PrayerFolder::holdElsewhere(Table& other, const QString& name) const {
    return other.open(path("prayers.dbf"), {true, false}) && other.setIndex(path("prname.ntx")) &&
           other.seek(name) && other.rlock();
}

void PrayerFolder::addPrayers(const QStringList& names) {
    Table t;
    ASSERT_TRUE(t.open(path("prayers.dbf"), {false, false})) << t.lastError().toStdString();
    for (const QString& n : names) {
        ASSERT_TRUE(t.append());
        ASSERT_TRUE(t.fieldPut("PRNAME", n));
        ASSERT_TRUE(t.fieldPut("PRTEXT", rtfOf("Text of " + n)));
        ASSERT_TRUE(t.fieldPut("PRTYP", "P"));
    }
    ASSERT_TRUE(t.close());
    reindex();
}

void PrayerFolder::reindex() {
    Table t;
    ASSERT_TRUE(t.open(path("prayers.dbf"), {false, false})) << t.lastError().toStdString();
    ASSERT_TRUE(t.createIndex(path("prname.ntx"), "PRNAME")) << t.lastError().toStdString();
    ASSERT_TRUE(t.close());
}

QStringList PrayerFolder::names() {
    CPPRAYERS p(true, true);
    QStringList out;
    for (p.goTop(); !p.eof(); p.skip()) out << p.PRNAME().toString().trimmed();
    return out;
}

QString PrayerFolder::storedText(const QString& name) {
    CPPRAYERS p(true, true);
    if (!p.seek(name.leftJustified(CPPRAYERS::kNameLength, u' '))) return QString();
    return p.PRTEXT().toString();
}

}  // namespace qf::test
