/*
 * Builds and alters a prayers table on disk so that tests can set it up, change it as a second
 * workstation would, damage its files and read it back. The bulk helpers open prayers.dbf on their
 * own without the name index, close it and then call reindex(), since the index does not see what
 * they did. The "elsewhere" helpers instead open the table shared with prname.ntx set. Failed
 * ASSERTs leave only the helper they stand in, so a test goes on unless it looks for a fatal
 * failure.
 */
#include "prayerfolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QListWidget>
#include <QTest>
#include <QtEndian>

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
    // Needs prayers.dbf in place; indexing the empty table makes prname.ntx exist before a test
    // adds its first prayer.
    reindex();
}

// The words go in unescaped, so RTF control words in them take effect: "a\par b" gives two
// paragraphs. \fs20 counts half-points, which is 10 point type.
QString PrayerFolder::rtfOf(const QString& words) {
    return QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 %1\\par}")
        .arg(words);
}

// The name is sought as given, without the padding stand() adds, so a caller pads a name that
// begins another one. The lock lasts while `other` holds it, which is why the caller owns the
// table.
bool PrayerFolder::holdElsewhere(Table& other, const QString& name) const {
    return other.open(path("prayers.dbf"), {true, false}) && other.setIndex(path("prname.ntx")) &&
           other.seek(name) && other.rlock();
}

void PrayerFolder::saveElsewhere(const QString& name, const QString& text) const {
    Table other;
    ASSERT_TRUE(holdElsewhere(other, name));
    ASSERT_TRUE(other.fieldPut("PRTEXT", rtfOf(text)));
    ASSERT_TRUE(other.close());
}

void PrayerFolder::elsewhere(const std::function<void(Table&)>& change) const {
    Table other;
    ASSERT_TRUE(other.open(path("prayers.dbf"), {true, false}));
    ASSERT_TRUE(other.setIndex(path("prname.ntx")));
    change(other);
    ASSERT_TRUE(other.close());
}

// Padding makes the key fill 30 characters: "Psalm 2" gets 23 blanks and so cannot match "Psalm
// 23".
void PrayerFolder::stand(Table& t, const QString& name) {
    ASSERT_TRUE(t.seek(name.leftJustified(30)) && t.rlock()) << name.toStdString();
}

void PrayerFolder::addTo(Table& t, const QString& name) {
    ASSERT_TRUE(t.append());
    ASSERT_TRUE(t.fieldPut("PRNAME", name) && t.fieldPut("PRTEXT", rtfOf("Text of " + name)) &&
                t.fieldPut("PRTYP", "P") && t.commit());
}

void PrayerFolder::click(QListWidget* list, const QString& name) {
    const auto found = list->findItems(name, Qt::MatchStartsWith);
    // Exactly one item may start with the name; "Psalm 2" fails here when "Psalm 23" is listed
    // too.
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    // A click on a window not active makes it active first.
    list->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(list->window()));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(found.first()).center());
    QCoreApplication::processEvents();
}

QStringList PrayerFolder::highlighted(const QListWidget* list) {
    QStringList names;
    for (const QListWidgetItem* item : list->selectedItems()) names << item->text().trimmed();
    return names;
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
    // Closed before reindex(), which opens the table unshared again.
    ASSERT_TRUE(t.close());
    reindex();
}

void PrayerFolder::startOver(const QStringList& names) {
    QFile::remove(path("prayers.dbf"));
    QFile::remove(path("prayers.dbt"));
    QString why;
    ASSERT_TRUE(Table::create(path("prayers.dbf"), data::toStructure(CPPRAYERS::columns()), &why))
        << why.toStdString();
    addPrayers(names);
}

void PrayerFolder::dropAndPack(quint32 recno) {
    Table t;
    ASSERT_TRUE(t.open(path("prayers.dbf"), {false, false})) << t.lastError().toStdString();
    ASSERT_TRUE(t.goTo(recno));
    ASSERT_TRUE(t.deleteRecord());
    // Deleting only marks the record; packing removes it and renumbers. With record 2 of 4
    // dropped, 3 becomes 2 and 4 becomes 3, so the record numbers in the old index no longer fit.
    ASSERT_TRUE(t.pack()) << t.lastError().toStdString();
    ASSERT_TRUE(t.close());
    reindex();
}

void PrayerFolder::reindex() {
    Table t;
    ASSERT_TRUE(t.open(path("prayers.dbf"), {false, false})) << t.lastError().toStdString();
    ASSERT_TRUE(t.createIndex(path("prname.ntx"), "PRNAME")) << t.lastError().toStdString();
    ASSERT_TRUE(t.close());
}

namespace {

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray fileBytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

}  // namespace

void PrayerFolder::pointTextsPastTheMemoFile() {
    QByteArray dbf = fileBytes(path("prayers.dbf"));
    Table t;
    ASSERT_TRUE(t.open(path("prayers.dbf"), {false, true}));
    // fieldPos() counts from 1, the layout list from 0.
    const rt::FieldLayout text = t.layout().at(t.fieldPos("PRTEXT") - 1);
    const qsizetype header = qFromLittleEndian<quint16>(dbf.constData() + 8);
    const qsizetype record = qFromLittleEndian<quint16>(dbf.constData() + 10);
    const quint32 count = qFromLittleEndian<quint32>(dbf.constData() + 4);
    t.close();
    // Each field is overwritten in place at its own width, so no later offset moves. With a header
    // of 100 bytes, records of 50 and an offset of 31, the field of n = 2 starts at 100 + 2 * 50 +
    // 31 = 231.
    for (quint32 n = 0; n < count; ++n)
        dbf.replace(header + n * record + text.offset, text.length,
                    QByteArray("9999999").rightJustified(text.length, ' '));
    ASSERT_TRUE(writeBytes(path("prayers.dbf"), dbf));
}

// Only the type letter in the header changes; the records and the memo file keep their bytes. The
// walk ends at the carriage return that closes the descriptors, or where fewer than 32 bytes are
// left.
void PrayerFolder::unmarkTheTextColumn() {
    QByteArray dbf = fileBytes(path("prayers.dbf"));
    // Field descriptors of 32 bytes follow the 32-byte header; the type
    // letter is the twelfth byte of each.
    for (qsizetype at = 32; at + 32 <= dbf.size() && dbf[at] != '\r'; at += 32)
        if (dbf.mid(at, 11).startsWith("PRTEXT\0")) dbf[at + 11] = 'C';
    ASSERT_TRUE(writeBytes(path("prayers.dbf"), dbf));
}

QByteArray PrayerFolder::prayerFiles() const {
    return fileBytes(path("prayers.dbf")) + fileBytes(path("prayers.dbt")) +
           fileBytes(path("prname.ntx"));
}

QStringList PrayerFolder::names() {
    CPPRAYERS p(true, true);
    QStringList out;
    for (p.goTop(); !p.eof(); p.skip()) out << p.PRNAME().toString().trimmed();
    return out;
}

QString PrayerFolder::storedText(const QString& name) {
    CPPRAYERS p(true, true);
    // A null string means that no prayer has this name.
    if (!p.seek(name.leftJustified(CPPRAYERS::kNameLength, u' '))) return QString();
    return p.PRTEXT().toString();
}

}  // namespace qf::test
