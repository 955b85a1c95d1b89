/*
 * Drives the table code against real files in a start folder and checks both what the calls return
 * and which bytes, links and access modes end up on disk. The tests usually build people.dbf and
 * people.dbt through makePeople, open them with a pair of flags (shared first, read-only second)
 * and move, lock, write or rebuild. Since writes sit in a record buffer until a move, commit,
 * unlock or close, many tests open a second table or read the raw file to see what was stored. The
 * link and access tests act as another user through the file-system ids, and must go back to root
 * before they inspect or rebuild the folder. MemoryOrder stands in for an index, and the last test
 * reaches tables through work areas.
 */
#include "runtime/table/table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QtEndian>
#include <map>

#include "harness/filebytes.h"
#include "harness/othermember.h"
#include "harness/startfolderfixture.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/fs/remedies.h"
#include "runtime/table/tablefiles.h"
#include "runtime/table/workareas.h"

using qf::rt::FieldDef;
using qf::rt::Table;

using qf::test::readAll;
using qf::test::writeAll;

namespace {

// Sizes in the tests below follow from this list. A record is one delete flag plus 10 + 3 + 7 + 1
// + 10 = 32 bytes, and the header is 32 + 5 * 32 + 1 = 193 bytes. The memo field gives the table
// its .dbt file, and its place as fifth field is used as layout()[4]. Changing a width or the
// order breaks the byte offsets worked out by hand further down.
const QList<FieldDef> kPeople = {{"NAME", 'C', 10, 0},
                                 {"AGE", 'N', 3, 0},
                                 {"PRICE", 'N', 7, 2},
                                 {"OK", 'L', 1, 0},
                                 {"NOTE", 'M', 10, 0}};

// Tests use bare names such as "people" for the table calls and path() where they need the file
// itself. makePeople returns void because gtest's fatal assertions can only leave a void function;
// a failure there ends the helper, and the calling test runs on.
class TableTest : public qf::test::StartFolderTest {
protected:
    // people.dbf with one record per name; "*" before a name marks it deleted.
    void makePeople(const QStringList& names) {
        QString error;
        ASSERT_TRUE(Table::create("people", kPeople, &error)) << error.toStdString();
        Table t;
        // {false, false} opens for exclusive use and writing, so the records below can be filled
        // and deleted without taking a record lock.
        ASSERT_TRUE(t.open("people", {false, false})) << t.lastError().toStdString();
        int age = 1;
        for (QString n : names) {
            // The loop takes each name by value so that the mark can be cut off before the name is
            // stored. AGE counts deleted records too: for {"*a", "b"} the deleted a gets 1 and b
            // gets 2, which keeps AGE equal to the record number.
            const bool del = n.startsWith('*');
            if (del) n.remove(0, 1);
            ASSERT_TRUE(t.append());
            ASSERT_TRUE(t.fieldPut("NAME", n));
            ASSERT_TRUE(t.fieldPut("AGE", age++));
            if (del) {
                ASSERT_TRUE(t.deleteRecord());
            }
        }
        // The last record is still in the buffer here, so the close is checked as a write that can
        // fail.
        ASSERT_TRUE(t.close());
    }

    // Collects the trimmed names in the order the table shows them, so deleted records, a filter
    // and a controlling order all take effect. It moves the table: a forward walk leaves it at the
    // end, a backward one before its first record. Going backwards must test bof(), because
    // skip(-1) on the first record sets that flag and stays on the record; eof() covers a table
    // with nothing to show.
    static QStringList walk(Table& t, bool backwards = false) {
        QStringList out;
        if (backwards) {
            for (t.goBottom(); !t.bof() && !t.eof(); t.skip(-1))
                out << t.fieldGet("NAME").toString().trimmed();
        } else {
            for (t.goTop(); !t.eof(); t.skip(1)) out << t.fieldGet("NAME").toString().trimmed();
        }
        return out;
    }
};

TEST_F(TableTest, CreateWritesAHeaderThatDbaseReadersExpect) {
    QString error;
    ASSERT_TRUE(Table::create("People", kPeople, &error)) << error.toStdString();
    const QByteArray dbf = readAll(path("people.dbf"));  // new files get lower-case names
    // Header 193 bytes and one end mark, no records: 194 bytes.
    ASSERT_EQ(dbf.size(), 32 + 5 * 32 + 1 + 1);
    // The high bit marks a table with a memo file; the plain table below, without an M field, gets
    // 0x03 and no .dbt.
    EXPECT_EQ(uchar(dbf[0]), 0x83);
    EXPECT_EQ(qFromLittleEndian<quint32>(dbf.constData() + 4), 0u);
    EXPECT_EQ(qFromLittleEndian<quint16>(dbf.constData() + 8), 32 + 5 * 32 + 1);
    // The record length counts the delete flag, hence the leading 1: 32 bytes in all.
    EXPECT_EQ(qFromLittleEndian<quint16>(dbf.constData() + 10), 1 + 10 + 3 + 7 + 1 + 10);
    EXPECT_EQ(dbf[32 + 5 * 32], '\x0d');
    EXPECT_EQ(dbf.back(), '\x1a');
    // The second field descriptor starts at byte 64, and its name takes 11 bytes filled up with
    // zeros. The explicit length is needed because a C string would end at the first zero.
    EXPECT_EQ(dbf.mid(32 + 32, 11), QByteArray("AGE\0\0\0\0\0\0\0\0", 11));
    const QByteArray dbt = readAll(path("people.dbt"));
    ASSERT_EQ(dbt.size(), 512);
    // A new memo file is one header block of 512 bytes whose first number is the next free block,
    // here block 1, right behind the header.
    EXPECT_EQ(qFromLittleEndian<quint32>(dbt.constData()), 1u);

    ASSERT_TRUE(Table::create("plain", {{"A", 'C', 1, 0}}, &error));
    EXPECT_EQ(uchar(readAll(path("plain.dbf"))[0]), 0x03);
    EXPECT_FALSE(QFile::exists(path("plain.dbt")));

    Table t;
    // The file on disk is people.dbf; the open has to find it whatever the case of the name, with
    // the extension given or left out.
    ASSERT_TRUE(t.open("PEOPLE.DBF", {true, true}));
    EXPECT_EQ(t.structure(), kPeople);
    // With no record to stand on, both ends are reported at once, so a loop in either direction
    // stops before its first step.
    EXPECT_TRUE(t.eof());
    EXPECT_TRUE(t.bof());
    EXPECT_EQ(t.recCount(), 0u);
    EXPECT_EQ(t.alias(), "PEOPLE");
}

TEST_F(TableTest, CreateRefusesStructuresOthersCannotRead) {
    // One broken rule per row: no fields, a name starting with a digit, a name of 11 letters where
    // the 11-byte slot must also hold a closing zero, a width of 0, widths over the limit for C
    // and N, 4 decimals in a width of 5 (the point takes the fifth place and no digit is left
    // before it), a wrong fixed width for L and M, an unknown type, and two names that differ only
    // in case.
    const QList<QList<FieldDef>> bad = {
        {},
        {{"1AB", 'C', 5, 0}},
        {{"TOOLONGNAME", 'C', 5, 0}},
        {{"A", 'C', 0, 0}},
        {{"A", 'C', 255, 0}},
        {{"A", 'N', 21, 0}},
        {{"A", 'N', 5, 4}},
        {{"A", 'L', 2, 0}},
        {{"A", 'M', 8, 0}},
        {{"A", 'X', 5, 0}},
        {{"A", 'C', 5, 0}, {"a", 'C', 5, 0}},
    };
    // A refusal has to give a reason and leave no file behind, so a later create or open of the
    // same name does not meet half a table.
    for (const auto& s : bad) {
        QString error;
        EXPECT_FALSE(Table::create("bad", s, &error)) << s.size();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(QFile::exists(path("bad.dbf")));
    }
}

TEST_F(TableTest, FieldValuesAreStoredAsTheFieldDeclares) {
    makePeople({"x"});
    Table t;
    ASSERT_TRUE(t.open("people", {false, false}));
    // One value put into one field, the exact bytes expected in the record, and what fieldGet then
    // returns. Character fields come back with their padding, number fields as double even when
    // they have no decimals.
    struct Case {
        const char* field;
        QVariant value;
        QByteArray stored;  // empty: refused
        QVariant readBack;
    };
    // Text too long for its field is cut, while a number too long is refused. PRICE is 7 wide with
    // 2 decimals: 9999.99 fills it exactly, 10000 would need the 8 characters of 10000.00. AGE is
    // 3 wide, so the minus sign makes -100 too long. Numbers are rounded to the field's decimals,
    // 41.6 to 42 and -0.001 to 0.00 without a sign. Letters are stored in a one-byte code, where
    // the euro sign is 0x80, and a character with no code there is refused.
    const Case cases[] = {
        {"NAME", "Ann", "Ann       ", "Ann       "},
        {"NAME", "Bartholomew Jones", "Bartholome", "Bartholome"},
        {"NAME", QString::fromUtf8("Zo\u00eb \u20ac"), "Zo\xeb \x80     ",
         QString::fromUtf8("Zo\u00eb \u20ac     ")},
        {"NAME", QString::fromUtf8("\u4e2d"), "", {}},
        {"AGE", 42, " 42", 42.0},
        {"AGE", 41.6, " 42", 42.0},
        {"AGE", -7, " -7", -7.0},
        {"AGE", 999, "999", 999.0},
        {"AGE", 1000, "", {}},
        {"AGE", -100, "", {}},
        {"AGE", "12", " 12", 12.0},
        {"AGE", "twelve", "", {}},
        {"PRICE", 3.14159, "   3.14", 3.14},
        {"PRICE", -0.001, "   0.00", 0.0},
        {"PRICE", 9999.99, "9999.99", 9999.99},
        {"PRICE", 10000, "", {}},
        {"OK", true, "T", true},
        {"OK", false, "F", false},
        {"OK", "y", "T", true},
    };
    for (const Case& c : cases) {
        // fieldPos counts from 1 and gives 0 for an unknown name, whereas layout() is a list
        // counted from 0.
        const int pos = t.fieldPos(c.field);
        const auto& f = t.layout()[pos - 1];
        // The cases run one after another on the same record, so a refused value is compared with
        // what the case before it left: after 999 is stored, the refused 1000 must still show
        // "999".
        const QByteArray before = t.rawRecord().mid(f.offset, f.length);
        // The table is open for exclusive use, where a put does not depend on a record lock, so
        // the result is not looked at.
        t.rlock();
        const bool ok = t.fieldPut(c.field, c.value);
        const QByteArray now = t.rawRecord().mid(f.offset, f.length);
        if (c.stored.isEmpty()) {
            EXPECT_FALSE(ok) << c.field << " " << c.value.toString().toStdString();
            EXPECT_FALSE(t.lastError().isEmpty());
            EXPECT_EQ(now, before) << "a refused value must leave the field alone";
        } else {
            EXPECT_TRUE(ok) << t.lastError().toStdString();
            EXPECT_EQ(now, c.stored) << c.field << " " << c.value.toString().toStdString();
            EXPECT_EQ(t.fieldGet(c.field), c.readBack) << c.field;
        }
    }
}

TEST_F(TableTest, ReadsForeignLogicalNumberAndDateBytes) {
    QString error;
    ASSERT_TRUE(Table::create(
        "odd", {{"L", 'L', 1, 0}, {"N", 'N', 6, 2}, {"D", 'D', 8, 0}, {"F", 'F', 8, 3}}, &error));
    QByteArray file = readAll(path("odd.dbf"));
    // Takes off the end mark so that the records can follow the header directly; it is put back
    // after the last one.
    file.chop(1);
    // delete flag, L 1, N 6.2, D 8, F 8.3
    const QList<QByteArray> records = {QByteArray(" T") + "  1.50" + "19991231" + "   2.500",
                                       QByteArray(" t") + "      " + "20000101" + "        ",
                                       QByteArray(" Y") + "******" + "        " + "  -1.250",
                                       QByteArray(" y") + "   -.5" + "abc     " + "        ",
                                       QByteArray(" N") + "  0.00" + "        " + "3       ",
                                       QByteArray(" ?") + "     x" + "        " + "        "};
    // Each record is 1 + 1 + 6 + 8 + 8 = 24 bytes, the widths given to create above. A piece of
    // the wrong length would shift every field after it.
    for (const QByteArray& r : records) file += r;
    file += '\x1a';
    // The header's record count has to agree with the bytes that follow it, or the open refuses
    // the file.
    qToLittleEndian<quint32>(records.size(), file.data() + 4);
    writeAll(path("odd.dbf"), file);
    Table t;
    ASSERT_TRUE(t.open("odd", {true, true})) << t.lastError().toStdString();
    QList<bool> logic;
    QList<double> nums;
    QList<QDate> dates;
    for (t.goTop(); !t.eof(); t.skip()) {
        logic << t.fieldGet("L").toBool();
        nums << t.fieldGet("N").toDouble();
        dates << t.fieldGet("D").toDate();
    }
    // T, t, Y and y read as true; N and the question mark for "not set" read as false.
    EXPECT_EQ(logic, (QList<bool>{true, true, true, true, false, false}));
    // A blank field, one filled with asterisks and one holding a letter all read as 0, and "-.5"
    // is taken without a digit before the point.
    EXPECT_EQ(nums, (QList<double>{1.5, 0, 0, -0.5, 0, 0}));
    EXPECT_EQ(dates[0], QDate(1999, 12, 31));
    EXPECT_EQ(dates[1], QDate(2000, 1, 1));
    // A blank date is a null date, not a day of its own, so callers have to ask isValid().
    EXPECT_FALSE(dates[2].isValid());
    t.goTop();
    EXPECT_DOUBLE_EQ(t.fieldGet("F").toDouble(), 2.5);
}

TEST_F(TableTest, MovementSkipsDeletedRecordsBothWays) {
    // Records 1, 3 and 6 are deleted, leaving 2, 4 and 5 to be shown. Both ends of the file are
    // deleted records, so going to the top and to the bottom must skip as well.
    makePeople({"*a", "b", "*c", "d", "e", "*f"});
    Table t;
    ASSERT_TRUE(t.open("people", {true, false}));
    EXPECT_EQ(walk(t), (QStringList{"b", "d", "e"}));
    EXPECT_EQ(walk(t, true), (QStringList{"e", "d", "b"}));
    // The count is of the records in the file, deleted ones included.
    EXPECT_EQ(t.recCount(), 6u);

    t.goTop();
    EXPECT_EQ(t.recNo(), 2u);
    EXPECT_FALSE(t.bof());
    t.skip(-1);  // before the first: BOF, still on it
    EXPECT_TRUE(t.bof());
    EXPECT_FALSE(t.eof());
    EXPECT_EQ(t.recNo(), 2u);
    // Two shown records on from record 2, passing over the deleted 3: first 4, then 5.
    t.skip(2);
    EXPECT_EQ(t.recNo(), 5u);
    t.skip(1);
    EXPECT_TRUE(t.eof());
    // The end is one past the last record of the file, recCount() + 1, not one past the last shown
    // record, which would be 6.
    EXPECT_EQ(t.recNo(), 7u);
    t.skip(5);  // stays at the end
    EXPECT_TRUE(t.eof());
    t.skip(-1);  // from the end back to the last shown record
    EXPECT_EQ(t.recNo(), 5u);
    // A skip that would go too far stops on the first shown record and sets bof(), as the single
    // step did above.
    t.skip(-10);
    EXPECT_TRUE(t.bof());
    EXPECT_EQ(t.recNo(), 2u);
    t.goBottom();
    EXPECT_EQ(t.recNo(), 5u);
    t.goTo(3);  // by number even when deleted
    EXPECT_TRUE(t.deleted());
    EXPECT_EQ(t.fieldGet("NAME").toString().trimmed(), "c");
    t.goTo(99);
    EXPECT_TRUE(t.eof());

    // The setting is static, so it holds for all tables of the process. It is put back at the end,
    // since later tests count on deleted records being hidden.
    Table::setDeletedHidden(false);
    EXPECT_EQ(walk(t).size(), 6);
    Table::setDeletedHidden(true);
}

TEST_F(TableTest, AtTheEndABlankRecordIsRead) {
    // The file holds one record, but it is deleted, so for movement the table is as good as empty.
    makePeople({"*gone"});
    Table t;
    ASSERT_TRUE(t.open("people", {true, false}));
    EXPECT_TRUE(t.eof());
    EXPECT_TRUE(t.bof());
    // The blank record gives each field its own empty value: ten blanks for NAME, 0.0, false and
    // an empty text for the memo. An unknown field gives an invalid QVariant instead, which is how
    // a caller tells the two apart.
    EXPECT_EQ(t.fieldGet("NAME"), QVariant(QString(10, ' ')));
    EXPECT_EQ(t.fieldGet("AGE"), QVariant(0.0));
    EXPECT_EQ(t.fieldGet("OK"), QVariant(false));
    EXPECT_EQ(t.fieldGet("NOTE"), QVariant(QString()));
    EXPECT_FALSE(t.fieldGet("NOSUCH").isValid());
    EXPECT_EQ(t.fieldPos("nosuch"), 0);
    EXPECT_EQ(t.fieldPos("note"), 5);
    // There is no record behind the blank one, so it can neither be locked nor written; otherwise
    // a put at the end would have nowhere to go.
    EXPECT_FALSE(t.rlock());
    EXPECT_FALSE(t.fieldPut("NAME", "x"));
}

TEST_F(TableTest, FilterAppliesToEveryMovementAndLocateSearchesOnward) {
    makePeople({"ann", "bob", "cat", "dan", "eve", "fay"});
    Table t;
    ASSERT_TRUE(t.open("people", {true, true}));
    // AGE equals the record number here, so the filter leaves records 2, 4 and 6. It is given the
    // table itself and reads the current record through it.
    t.setFilter([](Table& r) { return int(r.fieldGet("AGE").toDouble()) % 2 == 0; });
    EXPECT_EQ(walk(t), (QStringList{"bob", "dan", "fay"}));
    EXPECT_EQ(walk(t, true), (QStringList{"fay", "dan", "bob"}));
    t.goTop();
    // Builds a condition for locate. The pointer is captured by value, which is enough because the
    // names passed are string literals and outlive the lambda.
    const auto named = [](const char* n) {
        return [n](Table& r) { return r.fieldGet("name").toString().trimmed() == n; };
    };
    EXPECT_TRUE(t.locate(named("dan")));
    EXPECT_EQ(t.recNo(), 4u);
    EXPECT_TRUE(t.locate(named("dan")));  // the current record counts
    EXPECT_EQ(t.recNo(), 4u);
    // locate searches from the current record to the end and does not wrap round. bob is record 2
    // and the table stands on 4, so it runs to the end; the goTop() below is needed before the
    // next search can find anything.
    EXPECT_FALSE(t.locate(named("bob")));  // behind us
    EXPECT_TRUE(t.eof());
    t.goTop();
    EXPECT_FALSE(t.locate(named("cat")));  // filtered out
    // Removing the filter brings cat, record 3, back into what locate can see.
    t.setFilter(nullptr);
    t.goTop();
    EXPECT_TRUE(t.locate(named("cat")));
}

TEST_F(TableTest, WritesNeedTheRecordLockOnASharedTable) {
    makePeople({"a", "b"});
    Table t;
    ASSERT_TRUE(t.open("people", {true, false}));
    // Opened shared and writable, but with no lock held: a put and a delete are both refused.
    EXPECT_FALSE(t.fieldPut("NAME", "x"));
    EXPECT_FALSE(t.deleteRecord());
    EXPECT_TRUE(t.rlock());
    EXPECT_TRUE(t.fieldPut("NAME", "x"));
    t.skip();  // moving writes the buffer
    Table other;
    ASSERT_TRUE(other.open("people", {true, true}));
    // The second table reads the record from the file, so the "x" it finds shows that the skip
    // above really wrote the buffer. An open leaves the table on its first shown record, hence no
    // goTop().
    EXPECT_EQ(other.fieldGet("NAME").toString().trimmed(), "x");
    EXPECT_FALSE(other.fieldPut("NAME", "y")) << "read-only";

    Table ro;
    ASSERT_TRUE(ro.open("people", {true, true}));
    EXPECT_FALSE(ro.append());
    // The refused append must not have grown the file either.
    EXPECT_EQ(ro.recCount(), 2u);
}

TEST_F(TableTest, LocksAndExclusiveUseHoldBetweenTwoTablesOfOneProcess) {
    makePeople({"a", "b", "c"});
    // Ordinary POSIX record locks do not conflict between two users of a file within one process,
    // so they alone would grant each of the requests refused below. The test opens the same file
    // twice to see that the tables also keep each other out.
    Table one, two;
    ASSERT_TRUE(one.open("people", {true, false}));
    // The other spelling has to end up at the same locks, which belong to the file and not to the
    // name it was opened by.
    ASSERT_TRUE(two.open("PEOPLE", {true, false}));
    EXPECT_TRUE(one.rlock());
    EXPECT_FALSE(two.rlock());
    EXPECT_TRUE(two.lastError().isEmpty()) << "a refused lock is no error";
    // rlock with a record number adds a lock, while rlock without one locks the current record and
    // lets go of the others. After the next lines one holds 1 and 3, and two holds 2.
    EXPECT_TRUE(two.rlock(2));
    EXPECT_FALSE(one.rlock(2));
    EXPECT_TRUE(one.rlock(3));  // adds to the lock on 1
    EXPECT_TRUE(one.isLocked(1));
    one.skip();
    // Standing on record 2, which two has locked, one is refused; a step further, on record 3, its
    // lock is granted and the one on 1 goes.
    EXPECT_FALSE(one.rlock());  // record 2: two has it
    one.skip();
    EXPECT_TRUE(one.rlock());  // record 3: releases 1
    EXPECT_FALSE(one.isLocked(1));
    // Record 1 is free again since one locked record 3 without a number, so two can take it.
    two.goTop();
    EXPECT_TRUE(two.rlock());
    two.unlock();
    EXPECT_TRUE(one.rlock(1));
    // Unlocking by number drops that record alone; unlock() without one drops them all.
    one.unlock(3);
    EXPECT_FALSE(one.isLocked(3));
    EXPECT_TRUE(one.isLocked(1));
    EXPECT_TRUE(two.rlock(3));
    two.unlock();

    Table excl;
    EXPECT_FALSE(excl.open("people", {false, false}));
    // refused() with an empty lastError() means the table is in use by others; a real failure
    // leaves refused() false and a message. Callers can wait and try again on the first and report
    // the second.
    EXPECT_TRUE(excl.refused());
    EXPECT_TRUE(excl.lastError().isEmpty());
    // Both have to close: one shared user is enough to keep exclusive use away, and the reverse
    // holds for late below.
    one.close();
    two.close();
    ASSERT_TRUE(excl.open("people", {false, false}));
    Table late;
    EXPECT_FALSE(late.open("people", {true, true}));
    EXPECT_TRUE(late.refused());
    EXPECT_TRUE(excl.rlock()) << "exclusive use needs no record locks";
    EXPECT_TRUE(excl.fieldPut("NAME", "z"));
}

TEST_F(TableTest, AFileLockExcludesEveryOtherLockUntilReleased) {
    makePeople({"a", "b", "c"});
    Table one, two;
    ASSERT_TRUE(one.open("people", {true, false}));
    ASSERT_TRUE(two.open("people", {true, false}));

    // Refused while the other table holds a record lock; own locks are kept.
    ASSERT_TRUE(two.rlock(3));
    ASSERT_TRUE(one.rlock(1));
    // The lock on record 3 held by two stands in the way. A request that fails must not cost one
    // the lock on record 1 it already had.
    EXPECT_FALSE(one.flock());
    EXPECT_TRUE(one.lastError().isEmpty()) << "a refused lock is no error";
    EXPECT_FALSE(one.isFileLocked());
    EXPECT_TRUE(one.isLocked(1));
    two.unlock();

    // Granted: it takes in the own record lock and covers every record.
    ASSERT_TRUE(one.flock());
    EXPECT_TRUE(one.isFileLocked());
    for (quint32 r : {1u, 2u, 3u}) {
        EXPECT_TRUE(one.isLocked(r));
        EXPECT_FALSE(two.rlock(r)) << r;
    }
    EXPECT_FALSE(two.flock());
    // The table has three records, so the new one would be record 4. The file lock reaches past
    // the present end, which keeps others from adding records while it is held.
    EXPECT_FALSE(two.append()) << "the new record lies under the file lock";
    EXPECT_TRUE(two.lastError().isEmpty());
    EXPECT_EQ(two.recCount(), 3u);

    // Writes need no further lock; releasing one record keeps the file lock.
    one.goTo(2);
    // No rlock comes before this put: a file lock counts as a lock on each record.
    EXPECT_TRUE(one.fieldPut("NAME", "B"));
    ASSERT_TRUE(one.append());
    EXPECT_TRUE(one.fieldPut("NAME", "d"));
    // The lock on record 1 has become part of the file lock, so giving it up alone changes
    // nothing, and two is still kept from records 1 and 4.
    one.unlock(1);
    EXPECT_TRUE(one.isFileLocked());
    EXPECT_FALSE(two.rlock(1));
    EXPECT_FALSE(two.rlock(4));

    one.unlock();
    EXPECT_FALSE(one.isFileLocked());
    EXPECT_FALSE(one.isLocked(2));
    EXPECT_TRUE(two.flock()) << "granted after release";
    EXPECT_FALSE(one.rlock(4));
    // Reads record 2 as one left it; one has moved on and unlocked since, so its change is in the
    // file.
    two.goTo(2);
    EXPECT_EQ(two.fieldGet("NAME").toString().trimmed(), "B");
    two.close();
    EXPECT_TRUE(one.rlock(4)) << "closing releases the file lock";

    Table excl;
    one.close();
    ASSERT_TRUE(excl.open("people", {false, false}));
    // No one else can have the table open, so the lock is granted without anything to wait for.
    EXPECT_TRUE(excl.flock()) << "exclusive use holds the whole table already";
}

TEST_F(TableTest, ALockSeesWhatTheLastHolderWrote) {
    makePeople({"a"});
    Table one, two;
    ASSERT_TRUE(one.open("people", {true, false}));
    ASSERT_TRUE(two.open("people", {true, false}));
    ASSERT_TRUE(one.rlock());
    // The change is only in one's buffer now. Meanwhile two has stood on the same record since its
    // open, before the change was made.
    ASSERT_TRUE(one.fieldPut("NAME", "changed"));
    one.unlock();  // writes before letting go
    // Taking the lock has to read the record again. If two kept the bytes from its open it would
    // show "a", and its next write would undo the change.
    ASSERT_TRUE(two.rlock());
    EXPECT_EQ(two.fieldGet("NAME").toString().trimmed(), "changed");
}

TEST_F(TableTest, AppendsOfOtherTablesAreSeen) {
    makePeople({"a"});
    Table reader, writer;
    ASSERT_TRUE(reader.open("people", {true, true}));
    ASSERT_TRUE(writer.open("people", {true, false}));
    // Leaves the reader at the end of a one-record table, the place where an outdated record count
    // would show.
    EXPECT_EQ(walk(reader), QStringList{"a"});
    ASSERT_TRUE(writer.append());
    // An append locks the record it makes, so the put that follows needs no lock of its own.
    EXPECT_TRUE(writer.isLocked(writer.recNo()));
    ASSERT_TRUE(writer.fieldPut("NAME", "b"));
    // commit writes while the writer stays on the record. The reader's count of 2 below is taken
    // anew, without the table being opened again.
    ASSERT_TRUE(writer.commit());
    EXPECT_EQ(reader.recCount(), 2u);
    EXPECT_EQ(walk(reader), (QStringList{"a", "b"}));
    reader.goBottom();
    EXPECT_EQ(reader.recNo(), 2u);
    ASSERT_TRUE(writer.append());
    // Like rlock without a number, an append leaves the writer with a lock on the new record
    // alone.
    EXPECT_FALSE(writer.isLocked(2)) << "append releases the other record locks";
    EXPECT_EQ(writer.recNo(), 3u);
}

TEST_F(TableTest, MemoTextsAnotherTableAppendsAreReadWhole) {
    makePeople({"a"});
    Table reader, writer;
    ASSERT_TRUE(reader.open("people", {true, true}));
    ASSERT_TRUE(writer.open("people", {true, false}));
    ASSERT_TRUE(writer.rlock());
    ASSERT_TRUE(writer.fieldPut("NOTE", "first"));
    ASSERT_TRUE(writer.commit());
    ASSERT_TRUE(reader.goTop());
    // This first read makes the reader meet the memo file at its present length; the texts added
    // below then lie past that point.
    EXPECT_EQ(reader.fieldGet("NOTE").toString(), "first");
    // Written after the reader read a text: every one lies past the memo
    // file's end as the reader last met it. Lengths around the block and
    // the read sizes: ending a block, its end mark split over two blocks,
    // longer than the largest single read.
    const QList<int> lengths = {1, 509, 510, 511, 512, 1535, 4000, 70000};
    // A text is followed by two end bytes, so 510 letters fill a block of 512 exactly, 511 and
    // 1535 put one end byte in each of two blocks, and 512 puts both in the next block. The 70000
    // letters run over more than 130 blocks.
    for (int n : lengths) {
        ASSERT_TRUE(writer.append());
        ASSERT_TRUE(writer.fieldPut("NAME", QString::number(n)));
        // The letter depends on the length: 510 gives q, 511 r and 512 s. A read that starts in
        // the wrong block or runs into the next text shows up in the letters as well as in the
        // length.
        ASSERT_TRUE(writer.fieldPut("NOTE", QString(n, QChar(u'a' + n % 26))));
        ASSERT_TRUE(writer.commit());
    }
    for (int i = 0; i < lengths.size(); ++i) {
        // The reader was on record 1 when these records were added. It steps through them one at a
        // time, so each step has to notice that the table has grown.
        ASSERT_TRUE(reader.skip());
        ASSERT_FALSE(reader.eof()) << lengths[i];
        const QVariant note = reader.fieldGet("NOTE");
        EXPECT_TRUE(reader.lastError().isEmpty()) << reader.lastError().toStdString();
        EXPECT_EQ(note.toString(), QString(lengths[i], QChar(u'a' + lengths[i] % 26)))
            << lengths[i];
    }
}

TEST_F(TableTest, MemoTextsSurviveRewritesOfTheirNeighbours) {
    makePeople({"a", "b", "c"});
    const QString small = "short text";
    const QString large = QString("x").repeated(1500);
    {
        Table t;
        ASSERT_TRUE(t.open("people", {false, false}));
        for (t.goTop(); !t.eof(); t.skip())
            ASSERT_TRUE(t.fieldPut("NOTE", t.fieldGet("NAME").toString().trimmed() + ": " + small));
    }
    const qint64 size = QFileInfo(path("people.dbt")).size();
    // One header block and three texts of 13 letters and two end bytes, one block each. The first
    // text lies in block 1, the second in block 2.
    EXPECT_EQ(size, 4 * 512);
    {
        Table t;
        ASSERT_TRUE(t.open("people", {false, false}));
        t.goTo(1);
        // Even a text that would fit goes to new blocks: the stored one stays
        // until the record that replaces it is written.
        ASSERT_TRUE(t.fieldPut("NOTE", QString::fromUtf8("caf\u00e9")));
        t.goTo(2);
        // 1500 letters and two end bytes need three blocks. With "café" in block 4, this text
        // takes blocks 5 to 7.
        ASSERT_TRUE(t.fieldPut("NOTE", large));  // grows: new blocks at the end
        t.goTo(3);
        ASSERT_TRUE(t.fieldPut("NOTE", ""));  // empty: blank reference
        // 0x1a is the byte that ends a memo, so a text holding one could not be read back whole
        // and is refused. The literal is split because "b" is a hex digit and would otherwise be
        // read as part of the escape.
        EXPECT_FALSE(t.fieldPut("NOTE", QString("a\x1a"
                                                "b")));
        EXPECT_FALSE(t.fieldPut("NOTE", QString::fromUtf8("\u4e2d")));
        ASSERT_TRUE(t.commit());
        // The two refused puts came after the empty one and must have left its blank reference in
        // place.
        EXPECT_EQ(t.rawRecord().mid(t.layout()[4].offset, 10), QByteArray(10, ' '));
    }
    // One block for "café" and three for the long text; the empty text takes none.
    EXPECT_EQ(QFileInfo(path("people.dbt")).size(), size + 4 * 512);
    Table t;
    ASSERT_TRUE(t.open("people", {true, true}));
    t.goTo(1);
    EXPECT_EQ(t.fieldGet("NOTE").toString(), QString::fromUtf8("caf\u00e9"));
    t.goTo(2);
    EXPECT_EQ(t.fieldGet("NOTE").toString(), large);
    t.goTo(3);
    EXPECT_EQ(t.fieldGet("NOTE").toString(), "");
    const QByteArray dbt = readAll(path("people.dbt"));
    // Eight blocks are in use, 0 to 7, so the next free one is 8.
    EXPECT_EQ(qFromLittleEndian<quint32>(dbt.constData()), 8u);
    EXPECT_TRUE(dbt.mid(1 * 512).startsWith("a: short text\x1a\x1a"))
        << "record 1's old block is untouched";
    EXPECT_TRUE(dbt.mid(2 * 512).startsWith("b: short text\x1a\x1a"))
        << "record 2's old block is untouched";
}

TEST_F(TableTest, DamagedFilesAreReportedNotRead) {
    makePeople({"a", "b"});
    {
        Table t;
        ASSERT_TRUE(t.open("people", {false, false}));
        // Goes to block 1 of the memo file, and record 1 gets the reference "1", right-aligned in
        // ten characters. That reference is changed further down.
        ASSERT_TRUE(t.fieldPut("NOTE", "memo"));
    }
    // The sound file: 193 bytes of header, two records of 32 and an end mark, 258 bytes. Each case
    // below damages a copy of it.
    const QByteArray good = readAll(path("people.dbf"));
    struct Case {
        const char* what;
        std::function<void(QByteArray&)> damage;
    };
    // Each change breaks one thing the open compares. The fields add up to 32 but the record
    // length says 40; five descriptors need 193 bytes but the header length says 40; the count
    // says 1000 where two records lie. Byte 16 of a descriptor is the width, here of AGE, and byte
    // 11 the type, here of NAME. Cutting 20 bytes leaves 238, so the second record, which starts
    // at byte 225, keeps 13 of its 32.
    const Case cases[] = {
        {"short file", [](QByteArray& b) { b.truncate(20); }},
        {"record length", [](QByteArray& b) { qToLittleEndian<quint16>(40, b.data() + 10); }},
        {"header length past the file",
         [](QByteArray& b) { qToLittleEndian<quint16>(60000, b.data() + 8); }},
        {"header length too small",
         [](QByteArray& b) { qToLittleEndian<quint16>(40, b.data() + 8); }},
        {"record count", [](QByteArray& b) { qToLittleEndian<quint32>(1000, b.data() + 4); }},
        {"field width", [](QByteArray& b) { b[32 + 32 + 16] = 0; }},
        {"field type", [](QByteArray& b) { b[32 + 11] = 'Q'; }},
        {"no end of fields", [](QByteArray& b) { b[32 + 5 * 32] = 'X'; }},
        {"version", [](QByteArray& b) { b[0] = 0x00; }},
        {"records cut", [](QByteArray& b) { b.chop(20); }},
    };
    for (const Case& c : cases) {
        QByteArray bad = good;
        c.damage(bad);
        writeAll(path("people.dbf"), bad);
        Table t;
        EXPECT_FALSE(t.open("people", {true, false})) << c.what;
        // Damage is not the same as being in use: refused() stays false and the message names the
        // file.
        EXPECT_FALSE(t.refused());
        EXPECT_TRUE(t.lastError().contains("people.dbf"))
            << c.what << ": " << t.lastError().toStdString();
        // The table is opened for writing, so an open that tried to mend the header would show
        // here.
        EXPECT_EQ(readAll(path("people.dbf")), bad) << "nothing written: " << c.what;
    }

    writeAll(path("people.dbf"), good);
    QByteArray badRef = good;
    // 193 bytes of header, the delete flag, then the four fields before NOTE: byte 215, where
    // record 1 keeps its memo reference.
    const int noteOffset = 32 + 5 * 32 + 1 + 1 + 10 + 3 + 7 + 1;
    ASSERT_EQ(badRef.mid(noteOffset, 10), "         1");
    // Block 9999 lies far past the end of a two-block memo file. The text has the same ten
    // characters, so the table file itself stays well formed and opens.
    badRef.replace(noteOffset, 10, "      9999");
    writeAll(path("people.dbf"), badRef);
    Table t;
    ASSERT_TRUE(t.open("people", {true, true}));
    // The bad reference costs that one value. The message names the memo file, not the table, and
    // the other fields of the record can still be read.
    EXPECT_FALSE(t.fieldGet("NOTE").isValid());
    EXPECT_TRUE(t.lastError().contains("people.dbt"));
    EXPECT_EQ(t.fieldGet("NAME").toString().trimmed(), "a");
    t.close();

    // A file cut short behind an open table: the record is refused and the
    // table stands at its end, so no write can store a half-read buffer.
    writeAll(path("people.dbf"), good);
    ASSERT_TRUE(t.open("people", {false, false}));
    // Shortened by its path while the table is open, so the checks made by the open no longer
    // hold. Record 2 now has 13 of its 32 bytes.
    ASSERT_TRUE(QFile::resize(path("people.dbf"), good.size() - 20));
    EXPECT_FALSE(t.goTo(2));
    EXPECT_TRUE(t.lastError().contains("cut short"));
    EXPECT_TRUE(t.eof());
    EXPECT_FALSE(t.fieldPut("NAME", "x"));
    t.close();
    writeAll(path("people.dbf"), good);
    QFile::remove(path("people.dbt"));
    // The structure has a memo field, so the table does not open without its .dbt, even read-only.
    EXPECT_FALSE(t.open("people", {true, true}));
    EXPECT_TRUE(t.lastError().contains("people.dbt"));
    EXPECT_FALSE(t.open("nothere", {true, true}));
    EXPECT_TRUE(t.lastError().contains("nothere.dbf"));
}

// A key order held in memory, to see what the table tells its orders.
class MemoryOrder : public qf::rt::RecordOrder {
public:
    // Offset and length say where the key lies in the raw record; the test takes them from the
    // table's layout.
    MemoryOrder(int offset, int length) : offset_(offset), length_(length) {}
    // Works on the record's bytes as stored, so keys keep their padding: the name "dan" gives
    // "dan" and seven blanks. The record must be at least offset plus length bytes long.
    QByteArray keyOf(QByteArrayView record) const override {
        return record.sliced(offset_, length_).toByteArray();
    }
    // Two records may share a key; the record number beside it in the set keeps their entries
    // apart.
    bool isUnique() const override { return false; }
    // An Entry made without values stands for "no entry" in all the moves, and is what the table
    // meets at either end.
    Entry first() override { return entries_.empty() ? Entry{} : make(entries_.begin()); }
    Entry last() override { return entries_.empty() ? Entry{} : make(std::prev(entries_.end())); }
    // Looks for the first entry greater than the given one, not for the entry itself, so it also
    // works when that entry has been taken out or re-keyed in the meantime.
    Entry next(const Entry& at) override {
        auto it = entries_.upper_bound({at.key, at.recno});
        return it == entries_.end() ? Entry{} : make(it);
    }
    // The mirror of next: finds the place where the entry is or would be, and takes the one before
    // it.
    Entry previous(const Entry& at) override {
        auto it = entries_.lower_bound({at.key, at.recno});
        return it == entries_.begin() ? Entry{} : make(std::prev(it));
    }
    // Record numbers start at 1, so 0 sorts before all entries with this key and the first of
    // several equal ones is found. A short key sorts before a longer one that begins with it, so
    // "cay" finds "cay" with its padding.
    Entry seek(QByteArrayView key) override {
        auto it = entries_.lower_bound({key.toByteArray(), 0});
        return it == entries_.end() ? Entry{} : make(it);
    }
    bool insert(const Entry& e, QString*) override {
        entries_.insert({e.key, e.recno});
        ++inserts;
        return true;
    }
    // Takes out the one entry with both this key and this record number. Asking for one that is
    // not there is an error, so a table that hands over the wrong old key is found out.
    bool remove(const Entry& e, QString* error) override {
        if (entries_.erase({e.key, e.recno}) == 1) return true;
        *error = "no such entry";
        return false;
    }
    // Sorted by key bytes, then by record number, which gives the order in which movement goes
    // through records.
    std::set<std::pair<QByteArray, quint32>> entries_;
    // Counts the calls, so a test can see whether a write touched the order even when the entries
    // end up the same.
    int inserts = 0;

private:
    // The iterator must point at an entry; the callers check for the end or the beginning first.
    Entry make(std::set<std::pair<QByteArray, quint32>>::iterator it) {
        return Entry{it->first, it->second};
    }
    int offset_, length_;
};

TEST_F(TableTest, OrdersFollowAppendsAndKeyChangesAndDriveMovement) {
    makePeople({"dan", "*bob", "ann"});
    Table t;
    ASSERT_TRUE(t.open("people", {true, false}));
    const auto& name = t.layout()[0];
    MemoryOrder order(name.offset, name.length);
    // Goes by record number, not by skip, so that the deleted bob gets an entry too; hiding him is
    // left to movement. The break ends the loop on the last record, before goTo leaves the table.
    for (t.goTo(1); !t.eof() || t.recNo() <= t.recCount(); t.goTo(t.recNo() + 1)) {
        QString e;
        order.insert({order.keyOf(t.rawRecord()), t.recNo()}, &e);
        if (t.recNo() == t.recCount()) break;
    }
    t.setControllingOrder(&order);
    // bob lies between the two in the order but is passed over, as he is without an order.
    EXPECT_EQ(walk(t), (QStringList{"ann", "dan"}));
    EXPECT_EQ(walk(t, true), (QStringList{"dan", "ann"}));

    ASSERT_TRUE(t.append());
    ASSERT_TRUE(t.fieldPut("NAME", "cat"));
    ASSERT_TRUE(t.commit());
    ASSERT_TRUE(t.append());
    ASSERT_TRUE(t.fieldPut("NAME", "abe"));
    ASSERT_TRUE(t.fieldPut("AGE", 5));
    t.goTop();  // moving writes the record and re-keys it
    // abe is record 5 and comes first, so his entry was made with the key he had when the move
    // wrote him, not the blank one he was appended with.
    EXPECT_EQ(walk(t), (QStringList{"abe", "ann", "cat", "dan"}));
    // One entry for each of the five records, bob's included. A blank key left over from an append
    // would make it more.
    EXPECT_EQ(order.entries_.size(), 5u);

    // Changing the key of the current record moves it in the order: skipping
    // goes on from its new place.
    t.goTop();
    ASSERT_TRUE(t.rlock());
    // The table stands on abe, the first entry. As "cay" the record sorts between cat and dan, so
    // the skip below lands on dan; from the old place it would have gone to ann.
    ASSERT_TRUE(t.fieldPut("NAME", "cay"));
    ASSERT_TRUE(t.skip());
    EXPECT_EQ(t.fieldGet("NAME").toString().trimmed(), "dan");
    const int inserts = order.inserts;
    ASSERT_TRUE(t.rlock());
    ASSERT_TRUE(t.fieldPut("AGE", 77));  // not part of the key
    ASSERT_TRUE(t.commit());
    // The key bytes are the same before and after, so the write has no reason to take the entry
    // out and put it back.
    EXPECT_EQ(order.inserts, inserts);
    EXPECT_EQ(walk(t), (QStringList{"ann", "cat", "cay", "dan"}));

    // A seek lands on the first shown record at or after the entry found.
    const auto seekTo = [&](const char* key) {
        // The seek may find an entry whose record is not shown, or none at all. goToEntry goes on
        // from the entry to the first shown record, or to the end when there is none.
        t.goToEntry(order.seek(QByteArray(key)));
        return t.eof() ? QString("<eof>") : t.fieldGet("NAME").toString().trimmed();
    };
    EXPECT_EQ(seekTo("cay"), "cay");
    // The first entry from "b" on is bob; as he is deleted, the table moves on to cat.
    EXPECT_EQ(seekTo("b"), "cat") << "bob is deleted";
    EXPECT_EQ(seekTo("a"), "ann");
    EXPECT_EQ(seekTo("zz"), "<eof>");
    // "daz" sorts after dan, the last entry, so nothing is found.
    EXPECT_EQ(seekTo("daz"), "<eof>");

    t.setControllingOrder(nullptr);
    // Without a controlling order the records come as they lie in the file: 1, 3, 4 and 5.
    EXPECT_EQ(walk(t), (QStringList{"dan", "ann", "cat", "cay"}));
    // Taking control away and detaching are two steps: only after this one do writes stop reaching
    // the order.
    t.detachOrder(&order);
    t.goTop();
    t.rlock();
    t.fieldPut("NAME", "zed");
    t.commit();
    // Record 1 is now "zed" in the file, yet the order still has it under "dan".
    EXPECT_EQ(order.entries_.count({QByteArray("dan       "), 1}), 1u)
        << "detached orders hear nothing";
}

TEST_F(TableTest, CopyToWritesTheShownRecordsWithNewMemos) {
    makePeople({"a", "*b", "c"});
    {
        Table t;
        ASSERT_TRUE(t.open("people", {false, false}));
        // Each goTo writes the record before it; the last one is written when the table goes out
        // of scope at the end of the block.
        t.goTo(1);
        t.fieldPut("NOTE", "first memo");
        t.goTo(2);
        t.fieldPut("NOTE", "deleted memo");
        t.goTo(3);
        t.fieldPut("NOTE", QString("third ").repeated(200));
    }
    Table t;
    ASSERT_TRUE(t.open("people", {true, true}));
    ASSERT_TRUE(t.copyTo("copy")) << t.lastError().toStdString();
    // Copying walks the table itself, so the caller's place is lost and the table is left at its
    // end.
    EXPECT_TRUE(t.eof());
    // Copying a table onto its own files is refused; the source would be overwritten while it is
    // read.
    EXPECT_FALSE(t.copyTo("people"));
    Table c;
    ASSERT_TRUE(c.open("copy", {true, true}));
    EXPECT_EQ(c.structure(), kPeople);
    EXPECT_EQ(c.recCount(), 2u);
    EXPECT_EQ(walk(c), (QStringList{"a", "c"}));
    c.goTo(2);
    EXPECT_EQ(c.fieldGet("NOTE").toString(), QString("third ").repeated(200));
    // The header block, one block for "first memo" and three for 1200 letters with their end mark.
    // The deleted record's text is not carried over, and the blocks are numbered anew in the new
    // file.
    EXPECT_EQ(QFileInfo(path("copy.dbt")).size(), 512 + 512 + 3 * 512);
}

TEST_F(TableTest, AppendFromMatchesFieldsByNameAndType) {
    makePeople({"ann", "*bob", "catherine-the-great"});
    {
        Table t;
        ASSERT_TRUE(t.open("people", {false, false}));
        // Record 3 carries the values that tell the field rules apart. Its name was already cut to
        // "catherine-" when makePeople stored it.
        t.goTo(3);
        t.fieldPut("PRICE", 1234.5);
        t.fieldPut("NOTE", "rich text");
        t.fieldPut("OK", true);
    }
    QString error;
    // NAME narrower, AGE wider with decimals, PRICE as text (type differs),
    // NOTE kept, EXTRA new.
    ASSERT_TRUE(Table::create("target",
                              {{"EXTRA", 'C', 3, 0},
                               {"NAME", 'C', 4, 0},
                               {"AGE", 'N', 6, 1},
                               {"PRICE", 'C', 7, 0},
                               {"OK", 'L', 1, 0},
                               {"NOTE", 'M', 10, 0}},
                              &error));
    Table target;
    ASSERT_TRUE(target.open("TARGET", {true, false}));
    ASSERT_TRUE(target.appendFrom("people")) << target.lastError().toStdString();
    // ann and catherine; bob is deleted and not taken.
    EXPECT_EQ(target.recCount(), 2u);
    target.goTo(2);
    EXPECT_EQ(target.fieldGet("NAME").toString(), "cath");
    // The source holds AGE as "  3", and the number is written anew in the target's format, 6 wide
    // with one decimal, instead of its bytes being copied.
    EXPECT_EQ(target.rawRecord().mid(target.layout()[2].offset, 6), QByteArray("   3.0"));
    // PRICE is a number in the source and text in the target. The types differ, so the field stays
    // blank, just as EXTRA does, which the source lacks.
    EXPECT_EQ(target.fieldGet("PRICE").toString(), "       ");
    EXPECT_EQ(target.fieldGet("EXTRA").toString(), "   ");
    EXPECT_EQ(target.fieldGet("OK"), QVariant(true));
    EXPECT_EQ(target.fieldGet("NOTE").toString(), "rich text");
    target.close();

    // A number that does not fit stops the append before anything is added.
    ASSERT_TRUE(Table::create("narrow", {{"NAME", 'C', 4, 0}, {"PRICE", 'N', 4, 1}}, &error));
    Table narrow;
    ASSERT_TRUE(narrow.open("narrow", {false, false}));
    // 1234.5 takes six characters and the field has four. It stands in the second record to be
    // taken, so a count of 0 below means that ann, whose values fit, was not added first.
    EXPECT_FALSE(narrow.appendFrom("people"));
    EXPECT_TRUE(narrow.lastError().contains("PRICE")) << narrow.lastError().toStdString();
    EXPECT_EQ(narrow.recCount(), 0u);
}

TEST_F(TableTest, PackAndZapNeedExclusiveUseAndKeepTheFilesAPair) {
    makePeople({"a", "*b", "c", "*d"});
    {
        Table t;
        ASSERT_TRUE(t.open("people", {false, false}));
        // goTo by number reaches the deleted records as well, so b and d have memos that the pack
        // has to leave behind. A text of 600 letters takes two blocks.
        for (t.goTo(1); !t.eof(); t.goTo(t.recNo() + 1))
            t.fieldPut("NOTE", t.fieldGet("NAME").toString().trimmed().repeated(600));
    }
    Table shared;
    ASSERT_TRUE(shared.open("people", {true, false}));
    // Both would renumber or remove records under the feet of other users, so a shared table is
    // refused and keeps its four records.
    EXPECT_FALSE(shared.pack());
    EXPECT_FALSE(shared.lastError().isEmpty());
    EXPECT_FALSE(shared.zap());
    EXPECT_EQ(shared.recCount(), 4u);
    shared.close();

    Table t;
    ASSERT_TRUE(t.open("people", {false, false}));
    ASSERT_TRUE(t.pack()) << t.lastError().toStdString();
    EXPECT_EQ(t.recCount(), 2u);
    EXPECT_EQ(walk(t), (QStringList{"a", "c"}));
    t.goTo(2);
    EXPECT_EQ(t.fieldGet("NOTE").toString(), QString("c").repeated(600));
    // The header block and two texts of two blocks each: those of b and d are gone, and the file
    // has shrunk.
    EXPECT_EQ(QFileInfo(path("people.dbt")).size(), 512 + 2 * 1024);
    Table other;
    EXPECT_FALSE(other.open("people", {true, true}));
    // The pack puts new files under the old names. The hold on the table must go over to them, or
    // another user could open the new file while this one still writes to it.
    EXPECT_TRUE(other.refused()) << "still held exclusively after the swap";
    // An append straight after the pack shows that the table works on the new files; the reopen
    // below finds the record there.
    ASSERT_TRUE(t.append());
    ASSERT_TRUE(t.fieldPut("NAME", "new"));
    ASSERT_TRUE(t.close());

    ASSERT_TRUE(t.open("people", {true, true}));
    EXPECT_EQ(walk(t), (QStringList{"a", "c", "new"}));
    t.close();
    ASSERT_TRUE(t.open("people", {false, false}));
    ASSERT_TRUE(t.zap());
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.recCount(), 0u);
    t.close();
    // Back to the size of a newly made table: 194 bytes, and a memo file of one block.
    EXPECT_EQ(QFileInfo(path("people.dbf")).size(), 32 + 5 * 32 + 1 + 1);
    EXPECT_EQ(QFileInfo(path("people.dbt")).size(), 512);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << "no work files left";
}

// A table whose files are links to another folder is packed where the links
// lead, the links kept, where the link rule follows them: where everyone who
// could have put them in their folder may write the files they lead to
// (this user's own folder; this user's group folder, to the group's table,
// whoever made the links). Where this user may not write the folder they
// lead to, the pack is refused naming the link, where it leads and the
// remedy of what refused; links in this user's group folder to a table
// only this user may write are not even opened, whoever made them, since
// an open may write. Nothing changes where refused.
TEST_F(TableTest, PackThroughALinkWritesWhereItLeadsOrIsRefused) {
    // Whom the open and the pack run as: the test's own root user, or the clerk reached through
    // the file-system ids.
    enum class As { Root, Clerk };
    // The expected messages name the group as "users" and call 4322 a user this computer does not
    // know, so both depend on the accounts of the system the test runs on.
    constexpr uid_t kClerk = 4321, kOther = 4322;
    constexpr gid_t kGroup = 100;
    const QString start = QDir::cleanPath(dir_.path());
    // Builds the whole message, with the link, its target, who could have put the link there and
    // who may not write the target. The parts come from path(), because the folder differs from
    // run to run.
    const auto refusedBy = [&](const QString& makers) {
        return "Cannot open the table file " + path("people.dbf") + ": it is a link to " +
               path("share/people.dbf") + " that " + makers + " could have put in its folder " +
               start + ", and not every member of the group users may write " +
               path("share/people.dbf");
    };
    const QString clerksOwn = refusedBy("any member of the group users");
    // Who made the link counts too, named as what this computer knows of them.
    const QString othersOwn = refusedBy(
        "the user number 4322, whom this computer does not know, or any member of the group users");
    const QString remedy = "You own the folder " + start + ": remove the link " +
                           path("people.dbf") +
                           "; if it should be there, make it lead to a file that every member who "
                           "may write in " +
                           start + " may write too, then try again.";
    // Each row sets who owns the start folder, the link and the modes on both sides. An empty why
    // means that the pack goes through, and then there is no remedy either.
    const struct {
        const char* what;
        As as;
        uid_t folderOwner;  // of the start folder, which holds the links
        mode_t folderMode, shareMode;
        uid_t linkOwner;
        mode_t fileMode;  // of the table's files, this user's
        QString why;      // empty: packed
        QString remedy;
    } rows[] = {
        {"this user's own links", As::Root, 0, 0700, 0755, 0, 0666, {}, {}},
        {"root's links into a folder this user may not write", As::Clerk, 0, 0777, 0755, 0, 0666,
         "Cannot replace " + path("people.dbf") + ": it is a link to " + path("share/people.dbf") +
             ", and this user may not make or replace files in its folder " + path("share"),
         "Have the user root, who owns the folder " + path("share") +
             ", let this user write in it, then try again."},
        {"root's links in this user's group folder",
         As::Clerk,
         kClerk,
         0775,
         0777,
         0,
         0666,
         {},
         {}},
        {"another member's links to the group's table there",
         As::Clerk,
         kClerk,
         0775,
         0777,
         kOther,
         0666,
         {},
         {}},
        {"another member's links to a table only this user may write", As::Clerk, kClerk, 0775,
         0777, kOther, 0644, othersOwn, remedy},
        {"this user's own links to it", As::Clerk, kClerk, 0775, 0777, kClerk, 0644, clerksOwn,
         remedy},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.as == As::Clerk && ::geteuid() != 0)
            GTEST_SKIP() << "needs root: acting as another user";
        // Each row starts from an empty folder, since the one before may have changed owners and
        // modes or packed the table.
        QDir(dir_.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(path("share")));
        makePeople({"a", "*b", "c"});
        for (const QString f : {"people.dbf", "people.dbt"}) {
            ASSERT_TRUE(QFile::rename(path(f), path("share/" + f)));
            ASSERT_TRUE(QFile::link(path("share/" + f), path(f)));
            // lchown changes the owner of the link itself, where chown would follow it to the
            // table. The owner of the link is what several rows differ in.
            ASSERT_EQ(::lchown(QFile::encodeName(path(f)).constData(), row.linkOwner, kGroup), 0);
            ASSERT_EQ(::chown(QFile::encodeName(path("share/" + f)).constData(), kClerk, kGroup),
                      0);
            ASSERT_EQ(::chmod(QFile::encodeName(path("share/" + f)).constData(), row.fileMode), 0);
        }
        const QByteArray before = qf::test::readAll(path("share/people.dbf"));
        const QByteArray folder = QFile::encodeName(dir_.path());
        const qf::test::RootAgainAtEnd asRoot(folder.toStdString());
        // The start folder is handed over after its contents are ready, so the set-up above runs
        // before the row's owner and mode apply.
        ASSERT_EQ(::chown(folder.constData(), row.folderOwner, kGroup), 0);
        ASSERT_EQ(::chmod(folder.constData(), row.folderMode), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path("share")).constData(), row.shareMode), 0);
        // The file-system ids change what this thread may do with files and leave the process's
        // other ids as they are. Linux takes away root's right to pass over file modes along with
        // them, so the clerk's real rights apply, while the test can still return to 0.
        if (row.as == As::Clerk) {
            ::setfsgid(kGroup);
            ::setfsuid(kClerk);
        }
        const bool packs = row.why.isEmpty();
        Table t;
        // Where the link rule already refuses the open there is nothing to pack. That may happen
        // only in the rows whose files have mode 0644, which the other branch checks.
        if (t.open("people", {false, false})) {
            EXPECT_EQ(t.pack(), packs);
        } else {
            EXPECT_EQ(row.fileMode, 0644u) << t.lastError().toStdString();
        }
        const QString why = t.lastError();
        // What frees it, as this user sees it.
        const QString remedy = packs ? QString() : remedyFor(t.cause(), t.causeAt());
        t.close();
        ::setfsuid(0);
        ::setfsgid(0);
        // The links must still be links, leading to the same place. A pack that renamed its new
        // file onto the link would have put a plain file there.
        for (const QString f : {"people.dbf", "people.dbt"})
            EXPECT_EQ(QFileInfo(path(f)).symLinkTarget(), path("share/" + f));
        if (packs) {
            // Opens the table by its real name, so the packed records are seen where the links
            // lead.
            ASSERT_TRUE(t.open(path("share/people.dbf"), {true, true}));
            EXPECT_EQ(walk(t), (QStringList{"a", "c"}));
            t.close();
        } else {
            EXPECT_EQ(why.toStdString(), row.why.toStdString());
            EXPECT_EQ(remedy.toStdString(), row.remedy.toStdString());
            // The deleted record is still in the file after a refusal, byte for byte.
            EXPECT_EQ(qf::test::readAll(path("share/people.dbf")), before);
        }
        // No work file may be left in either folder, whether the pack went through or not.
        EXPECT_EQ(QDir(path("share")).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{"people.dbf", "people.dbt"}));
        EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  (QStringList{"people.dbf", "people.dbt"}));
    }
}

// The table is judged on the file it opens, not on the name the walk
// judged: the clerk's own link in the group's data folder leads to the
// group's table; another member exchanges that table with the clerk's own
// file beside it between the walk and the open. The open is refused on the
// file it got, as the link rule refuses a link to it, and the clerk's file
// stays as it was; so is its memo file, exchanged the same way, with the
// remedy of the link it was reached by. Without the exchange the same open
// appends.
TEST_F(TableTest, ATableIsJudgedOnTheFileItOpens) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as another user";
    constexpr uid_t kClerk = 4321;
    constexpr gid_t kGroup = 100;
    makePeople({"a"});
    ASSERT_TRUE(QDir().mkpath(path("tables")));
    ASSERT_TRUE(QDir().mkpath(path("data")));
    for (const QString f : {"people.dbf", "people.dbt"}) {
        // mid(6) keeps the extension of "people.dbf". The clerk's file is a copy with the same
        // contents, so it opens as a table just as well, and nothing but its owner and mode can
        // tell the two apart.
        ASSERT_TRUE(QFile::copy(path(f), path("tables/own" + f.mid(6))));
        ASSERT_TRUE(QFile::rename(path(f), path("tables/" + f)));
        // The link is relative and is read from the data folder; the messages below repeat it as
        // written.
        ASSERT_TRUE(QFile::link("../tables/" + f, path("data/" + f)));
        ASSERT_EQ(::lchown(QFile::encodeName(path("data/" + f)).constData(), kClerk, kClerk), 0);
        ASSERT_EQ(::chown(QFile::encodeName(path("tables/" + f)).constData(), 0, kGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path("tables/" + f)).constData(), 0664), 0);
        // The clerk's own file, which only the clerk may write.
        const QString own = path("tables/own" + f.mid(6));
        ASSERT_EQ(::chown(QFile::encodeName(own).constData(), kClerk, kGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0644), 0);
    }
    ASSERT_EQ(::chown(QFile::encodeName(path("tables")).constData(), 0, kGroup), 0);
    // The set-group bit gives new files in the folder the group of the folder, and the group may
    // rename names in it, which the exchange below needs.
    ASSERT_EQ(::chmod(QFile::encodeName(path("tables")).constData(), 02775), 0);
    ASSERT_EQ(::chown(QFile::encodeName(path("data")).constData(), 0, kGroup), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path("data")).constData(), 02775), 0);
    const QByteArray folder = QFile::encodeName(dir_.path());
    const qf::test::RootAgainAtEnd asRoot(folder.toStdString());
    ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    // Kept for comparison at the end of each pass.
    const QByteArray own = qf::test::readAll(path("tables/own.dbf"));
    const QByteArray ownMemo = qf::test::readAll(path("tables/own.dbt"));
    QString exchanged;  // the extension of the file exchanged; empty: none
    // Swaps the two names in one step, so at no moment is either of them missing. Doing it a
    // second time puts both files back under their own names.
    const auto exchange = [&] {
        ASSERT_EQ(
            ::renameat2(AT_FDCWD, QFile::encodeName(path("tables/people" + exchanged)).constData(),
                        AT_FDCWD, QFile::encodeName(path("tables/own" + exchanged)).constData(),
                        RENAME_EXCHANGE),
            0);
    };
    // Three passes: no exchange, the table file exchanged, the memo file exchanged.
    for (const QString which : {"", ".dbf", ".dbt"}) {
        exchanged = which;
        SCOPED_TRACE(which.isEmpty() ? "as walked" : "exchanged " + which.toStdString());
        bool met = false;
        // The hook is called inside the open, once the name has been resolved and before the file
        // is opened. met makes it act the first time only, so a second call cannot swap the files
        // back. It refers to variables of this pass and is therefore removed before the pass ends.
        qf::rt::setStepHook([&](const QString& step, const QString&) {
            if (step != "table resolved" || met) return;
            met = true;
            if (!exchanged.isEmpty()) exchange();
        });
        ::setfsgid(kGroup);
        ::setfsuid(kClerk);
        Table t;
        const bool opened = t.open(path("data/people.dbf"), {false, false});
        // Each step runs only if the one before succeeded, so true means that the record was
        // opened, added, filled and written.
        const bool appended = opened && t.append() && t.fieldPut("NAME", "z") && t.commit();
        // The message, cause and place are taken before the close, as they belong to the open or
        // the write just tried.
        const QString why = t.lastError();
        const qf::rt::FailCause cause = t.cause();
        const QString at = t.causeAt();
        t.close();
        ::setfsuid(0);
        ::setfsgid(0);
        qf::rt::setStepHook({});
        // If the hook was never reached, no exchange took place and the checks below would prove
        // nothing.
        EXPECT_TRUE(met);
        EXPECT_EQ(appended, exchanged.isEmpty()) << why.toStdString();
        if (!exchanged.isEmpty()) {
            // Under its own name again, as it was: the remedy is of what the
            // open met, whatever lies there now.
            exchange();
            ::setfsgid(kGroup);
            ::setfsuid(kClerk);
            // Worked out from the stored cause and place, again as the clerk, although the files
            // are back in order by now.
            const QString remedy = remedyFor(cause, at);
            ::setfsuid(0);
            ::setfsgid(0);
            const QString what = exchanged == ".dbf" ? "table" : "memo";
            EXPECT_EQ(why, "Cannot open the " + what + " file " + path("data/people" + exchanged) +
                               ": it is a link to ../tables/people" + exchanged +
                               " that the user root or any member of the group users could have "
                               "put in its folder " +
                               path("data") +
                               ", and not every member of the group users may write " +
                               path("tables/people" + exchanged));
            EXPECT_TRUE(remedy.startsWith("Have root, who owns the folder " + path("data") +
                                          ", remove the link " + path("data/people" + exchanged)))
                << remedy.toStdString();
        }
        // Read after the second exchange, so own.dbf is again the clerk's own file. It holds no
        // new record, not even in the passes where the open met it under the other name.
        EXPECT_EQ(qf::test::readAll(path("tables/own.dbf")), own);
        EXPECT_EQ(qf::test::readAll(path("tables/own.dbt")), ownMemo);
    }
}

// A data folder another clerk made in a group share is used as before: its
// table opens, takes a record, packs through its work files and is read
// back whole; and that clerk's links there to the group's tables lead to
// them, as every member may write them, while one to a file that clerk may
// not write is refused.
TEST_F(TableTest, ADataFolderAnotherClerkMadeInAGroupShareOpensAndSavesAsBefore) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as another user";
    // The share is root's: a user the system does not know (in no group),
    // who may rename its data folder, could not write the group's tables.
    // The other clerk is one the system knows as a member of the group
    // (sync, whose own group is nogroup): who else could put the files the
    // clerk makes there may write them as the group.
    constexpr uid_t kClerk = 4321, kOtherClerk = 4, kShareOwner = 0;
    // The messages checked below name user 4 as sync and this group as nogroup, so the test
    // depends on those accounts.
    constexpr gid_t kGroup = 65534;
    makePeople({"a", "*b", "c"});
    ASSERT_TRUE(QDir().mkpath(path("share/data")));
    for (const QString f : {"people.dbf", "people.dbt"}) {
        ASSERT_TRUE(QFile::rename(path(f), path("share/data/" + f)));
        ASSERT_EQ(
            ::chown(QFile::encodeName(path("share/data/" + f)).constData(), kOtherClerk, kGroup),
            0);
        ASSERT_EQ(::chmod(QFile::encodeName(path("share/data/" + f)).constData(), 0664), 0);
    }
    const QByteArray folder = QFile::encodeName(dir_.path());
    const qf::test::RootAgainAtEnd asRoot(folder.toStdString());
    // The clerk has to be able to pass through the start folder to reach the share.
    ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    ASSERT_EQ(::chown(QFile::encodeName(path("share")).constData(), kShareOwner, kGroup), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path("share")).constData(), 02775), 0);
    ASSERT_EQ(::chown(QFile::encodeName(path("share/data")).constData(), kOtherClerk, kGroup), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path("share/data")).constData(), 02775), 0);
    // That clerk's links there: to the group's table, which that clerk made
    // and every member may write, followed; to a letter of root's, refused,
    // naming the link, who could have put it there and who may not write
    // where it leads, and the letter keeps its bytes.
    writeFile("letter.txt", "the clerk's letter");
    // Relative links, read from share/data: the letter lies two folders up, the table right beside
    // its link.
    ASSERT_TRUE(QFile::link("../../letter.txt", path("share/data/letter.dbf")));
    ASSERT_TRUE(QFile::link("people.dbf", path("share/data/group.dbf")));
    ASSERT_TRUE(QFile::link("people.dbt", path("share/data/group.dbt")));
    for (const char* link :
         {"share/data/letter.dbf", "share/data/group.dbf", "share/data/group.dbt"})
        ASSERT_EQ(::lchown(QFile::encodeName(path(link)).constData(), kOtherClerk, kGroup), 0);
    // The assertions below leave the test at once when they fail, and the ids would then stay
    // changed for the tests that follow. The table is declared after this guard, so it is closed
    // first, still as the clerk.
    const auto rootAgain = qScopeGuard([] {
        ::setfsuid(0);
        ::setfsgid(0);
    });
    ::setfsgid(kGroup);
    ::setfsuid(kClerk);
    Table t;
    // The memo file is found by the same name with the other extension, so group.dbt must be a
    // link that passes the rule as well.
    ASSERT_TRUE(t.open(path("share/data/group.dbf"), {false, false}))
        << t.lastError().toStdString();
    EXPECT_EQ(t.recCount(), 3u);
    t.close();
    EXPECT_FALSE(t.open(path("share/data/letter.dbf"), {false, false}));
    EXPECT_TRUE(t.lastError().contains(
        "it is a link to ../../letter.txt that the user sync or any member of the group "
        "nogroup could have put in its folder " +
        path("share/data") + ", and not every member of the group nogroup may write " +
        path("letter.txt")))
        << t.lastError().toStdString();
    EXPECT_EQ(qf::test::readAll(path("letter.txt")), "the clerk's letter");

    // Its own tables, used as before.
    const QString table = path("share/data/people.dbf");
    // Three opens in turn: shared for the append, exclusive as the pack requires, and read-only to
    // look at the result. Each close writes and frees the table for the next.
    ASSERT_TRUE(t.open(table, {true, false})) << t.lastError().toStdString();
    ASSERT_TRUE(t.append()) << t.lastError().toStdString();
    ASSERT_TRUE(t.fieldPut("NAME", "new"));
    ASSERT_TRUE(t.close());
    ASSERT_TRUE(t.open(table, {false, false})) << t.lastError().toStdString();
    ASSERT_TRUE(t.pack()) << t.lastError().toStdString();
    ASSERT_TRUE(t.close());
    ASSERT_TRUE(t.open(table, {true, true})) << t.lastError().toStdString();
    EXPECT_EQ(walk(t), (QStringList{"a", "c", "new"}));
    t.close();
    // The packed files carry the old names, the three links are still there, and no work file is
    // left.
    EXPECT_EQ(QDir(path("share/data")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"group.dbf", "group.dbt", "letter.dbf", "people.dbf", "people.dbt"}));
}

// An index whose name is a link (prname.ntx pointed at the group's share,
// beside the tables) is built where the link leads and the link stays: made
// where a link to nothing points, and where it leads to an index a new file
// takes that index's name, with its rights, never written where it is. Another member's link in the
// clerk's group folder is refused by the build and by the open (which may repair the index), naming
// it; the file it leads to stays byte for byte.
TEST_F(TableTest, AnIndexThatIsALinkIsBuiltWhereItLeadsOrRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as another user";
    constexpr uid_t kClerk = 4321, kOther = 4322;
    constexpr gid_t kGroup = 100;
    const QString start = QDir::cleanPath(dir_.path());
    const QString index = path("people.ntx"), shared = path("share/people.ntx");
    // The part shared by both messages: the build puts "Cannot create the index" before it, the
    // open "cannot be used".
    const auto linkBy = [&](const QString& makers) {
        return "it is a link to " + shared + " that " + makers + " could have put in its folder " +
               start + ", and not every member of the group users may write " + shared;
    };
    const QString othersLink = linkBy("any member of the group users");
    // Who made the link counts too, named as what this computer knows of them.
    const QString membersLink = linkBy(
        "the user number 4322, whom this computer does not know, or any member of the group users");
    const QByteArray letter = "Not an index: a letter of the family's.";
    // An empty text means that the step goes through. built also decides what is laid at the
    // link's end: an index where the build is to succeed, the clerk's letter where it is to be
    // refused.
    const struct {
        const char* what;
        uid_t linkOwner;
        bool there;             // the file the link leads to exists
        QString built, opened;  // why each is refused; empty: done
    } rows[] = {
        {"root's link to nothing", 0, false, {}, {}},
        {"root's link to the share's index", 0, true, {}, {}},
        {"the clerk's own link to the share's index", kClerk, true, {}, {}},
        {"another member's link to the share's index", kOther, true, {}, {}},
        {"another member's link to the clerk's letter", kOther, true,
         "Cannot create the index " + index + ": " + membersLink,
         "The index " + index + " cannot be used: " + membersLink},
        {"the clerk's own link to the clerk's letter", kClerk, true,
         "Cannot create the index " + index + ": " + othersLink,
         "The index " + index + " cannot be used: " + othersLink},
    };
    const QByteArray folder = QFile::encodeName(dir_.path());
    const qf::test::RootAgainAtEnd asRoot(folder.toStdString());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QDir(dir_.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(path("share")));
        // The names are out of order on purpose: by record number they read c, a, b, so a walk
        // giving a, b, c shows that the index is in charge.
        makePeople({"c", "a", "b"});
        // The group's share: what is made in it is the group's, and only the
        // group may rename names in it.
        ASSERT_EQ(::chown(QFile::encodeName(path("share")).constData(), 0, kGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path("share")).constData(), 02775), 0);
        // The group's table, as an index made for it is.
        for (const QString f : {"people.dbf", "people.dbt"}) {
            ASSERT_EQ(::chown(QFile::encodeName(path(f)).constData(), kClerk, kGroup), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(path(f)).constData(), 0664), 0);
        }
        if (row.there) {
            if (row.built.isEmpty()) {
                Table t;
                ASSERT_TRUE(t.open(path("people"), {true, false}));
                ASSERT_TRUE(t.createIndex(shared, "NAME")) << t.lastError().toStdString();
                // Opens the index to everyone, a mode that can be recognised again on the file
                // that takes its place.
                ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0666), 0);
            } else {
                // The clerk's own letter, which only the clerk may write.
                writeAll(shared, letter);
                ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), kClerk, kGroup), 0);
                ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0644), 0);
            }
        }
        // Starts as zeros and stays so when the link leads to nothing; the later comparison is
        // made only in rows where the file exists.
        struct stat before {};
        ::stat(QFile::encodeName(shared).constData(), &before);
        const QByteArray bytes = readAll(shared);
        ASSERT_EQ(::symlink(QFile::encodeName(shared).constData(), QFile::encodeName(index)), 0);
        ASSERT_EQ(::lchown(QFile::encodeName(index).constData(), row.linkOwner, kGroup), 0);
        // The folder goes to the clerk only now, after root has made the table, the index and the
        // link in it.
        ASSERT_EQ(::chown(folder.constData(), kClerk, kGroup), 0);
        ASSERT_EQ(::chmod(folder.constData(), 0775), 0);
        ::setfsgid(kGroup);
        ::setfsuid(kClerk);
        Table t;
        ASSERT_TRUE(t.open("people", {true, false})) << t.lastError().toStdString();
        EXPECT_EQ(t.createIndex("people", "NAME"), row.built.isEmpty());
        EXPECT_EQ(t.lastError().toStdString(), row.built.toStdString());
        if (!row.built.isEmpty()) {
            // Asked as the clerk, who owns the start folder, so the remedy tells him to remove the
            // link himself.
            EXPECT_EQ(remedyFor(t.cause(), t.causeAt()).toStdString(),
                      ("You own the folder " + start + ": remove the link " + index +
                       "; if it should be there, make it lead to a file that every member who "
                       "may write in " +
                       start + " may write too, then try again.")
                          .toStdString());
        }
        // Drops the index just built, so that setIndex has to open the file through the link and
        // cannot go on with the one in use.
        t.clearIndex();
        EXPECT_EQ(t.setIndex("people"), row.opened.isEmpty());
        // The message is now that of the open: empty after a success, even if the build before it
        // was refused.
        EXPECT_EQ(t.lastError().toStdString(), row.opened.toStdString());
        if (row.opened.isEmpty()) {
            EXPECT_EQ(walk(t), (QStringList{"a", "b", "c"}));
        }
        t.close();
        ::setfsuid(0);
        ::setfsgid(0);
        EXPECT_EQ(QFileInfo(index).symLinkTarget(), shared);
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(shared).constData(), &after), 0);
        if (row.there && row.built.isEmpty()) {
            // Another inode number means that a new file took the name. The old index was not
            // overwritten in place, where a reader could have met it half written, and the mode
            // was carried over.
            EXPECT_NE(after.st_ino, before.st_ino) << "written where it is";
            EXPECT_EQ(after.st_mode & 07777, 0666u);
        }
        if (!row.built.isEmpty()) {
            EXPECT_EQ(readAll(shared), bytes);
        }
        // The index is the one name in the share, also in the row where it did not exist before.
        EXPECT_EQ(QDir(path("share")).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{"people.ntx"});
    }
}

// A table made anew (the merge's) whose names are links to nothing is made
// where they point, the links kept, so every workstation sharing the folder
// they lead to sees it; links into a folder that is not there make nothing
// anywhere and are refused as a name that holds no file, the links kept.
TEST_F(TableTest, ATableMadeThroughLinksToNothingIsMadeWhereTheyPoint) {
    ASSERT_TRUE(QDir().mkpath(path("share")));
    // The links are relative and lead to names that do not exist yet, though their folder does.
    // makePeople then creates and opens the table through them.
    for (const QString f : {"people.dbf", "people.dbt"})
        ASSERT_EQ(::symlink(QFile::encodeName("share/" + f).constData(),
                            QFile::encodeName(path(f)).constData()),
                  0);
    makePeople({"a", "b"});
    for (const QString f : {"people.dbf", "people.dbt"}) {
        // Both are checked, as a create that replaced the link would leave a plain file here and
        // nothing in the share.
        EXPECT_TRUE(QFileInfo(path(f)).isSymLink()) << f.toStdString();
        EXPECT_TRUE(QFileInfo(path("share/" + f)).isFile()) << f.toStdString();
    }
    Table t;
    ASSERT_TRUE(t.open(path("share/people.dbf"), {true, true}));
    EXPECT_EQ(walk(t), (QStringList{"a", "b"}));
    t.close();

    // This time the folder is missing too, so there is nowhere to make the file.
    ASSERT_EQ(::symlink("gone/merge.dbf", QFile::encodeName(path("merge.dbf")).constData()), 0);
    QString error;
    // Cleared so that the value read after the call comes from the call. create reports its reason
    // in words and leaves the kind of failure in errno, which has to be read before other calls
    // change it.
    errno = 0;
    EXPECT_FALSE(Table::create("merge", kPeople, &error));
    EXPECT_EQ(qf::rt::writeFailCauseOf(errno), qf::rt::FailCause::NotAFile) << error.toStdString();
    EXPECT_EQ(error.toStdString(), ("Cannot replace " + path("merge.dbf") +
                                    ": it is a link to gone/merge.dbf, which does not exist")
                                       .toStdString());
    EXPECT_TRUE(QFileInfo(path("merge.dbf")).isSymLink());
    // The missing folder is not made on the way.
    EXPECT_FALSE(QFileInfo::exists(path("gone")));
    // QDir::System is needed to list a link that leads to nothing. No merge.dbt appears, so the
    // memo file was not made either.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{"merge.dbf", "people.dbf", "people.dbt"}));
}

TEST_F(TableTest, ALayoutShapedRecordRoundTrips) {
    // A wide record: 3 + 42 + 42 + 5 = 92 fields. The widths and the delete flag add up to 3858
    // bytes, and the header takes 32 + 92 * 32 + 1 = 2977, far more than in the other tests.
    QList<FieldDef> s = {{"LODE", 'C', 40, 0}, {"FOID", 'C', 4, 0}, {"XTRA", 'C', 1, 0}};
    for (int i = 1; i <= 42; ++i) s.append({QString("OB%1").arg(i), 'C', 80, 0});
    for (int i = 1; i <= 42; ++i) s.append({QString("OT%1").arg(i), 'M', 10, 0});
    s += {{"XSIZ", 'N', 5, 0},
          {"YSIZ", 'N', 5, 0},
          {"MSIZ", 'N', 6, 3},
          {"DSTAMP", 'C', 8, 0},
          {"TSTAMP", 'C', 8, 0}};
    ASSERT_EQ(s.size(), 92);
    QString error;
    ASSERT_TRUE(Table::create("LAYOUT.DBF", s, &error)) << error.toStdString();
    // A text that tells its slot and record, so one read from the wrong block is noticed. Its
    // length grows by 400 characters a slot, from about 400 to nearly 17000, and so covers one
    // block up to more than thirty.
    const auto rtf = [](int slot, int rec) {
        return QString("{\\rtf1\\ansi slot %1 of design %2 ").arg(slot).arg(rec) +
               QString("\\par text ").repeated(slot * 40) + "}";
    };
    {
        Table t;
        ASSERT_TRUE(t.open("layout", {true, false}));
        for (int rec = 1; rec <= 3; ++rec) {
            ASSERT_TRUE(t.append());
            t.fieldPut("LODE", QString("Design %1").arg(rec));
            t.fieldPut("FOID", "PC01");
            t.fieldPut("MSIZ", 1.5);
            for (int i = 1; i <= 42; ++i) {
                // Five digits repeated 16 times fill the 80 characters exactly, so the value comes
                // back without padding.
                ASSERT_TRUE(t.fieldPut("OB" + QString::number(i),
                                       QString("%1").arg(i, 5, 10, QChar('0')).repeated(16)));
                ASSERT_TRUE(t.fieldPut("OT" + QString::number(i), rtf(i, rec)));
            }
            // Each record is written with its 42 memo references before the next append moves on.
            ASSERT_TRUE(t.commit());
        }
    }
    Table t;
    // Created as LAYOUT.DBF, opened as layout and now as Layout.dbf: all three have to find the
    // same file.
    ASSERT_TRUE(t.open("Layout.dbf", {true, true}));
    EXPECT_EQ(t.structure(), s);
    int n = 0;
    for (t.goTop(); !t.eof(); t.skip()) {
        ++n;
        // The records come in the order they were added, so the running number n names the design;
        // the field comes back filled up to its 40 characters.
        EXPECT_EQ(t.fieldGet("LODE").toString(), QString("Design %1").arg(n).leftJustified(40));
        EXPECT_DOUBLE_EQ(t.fieldGet("MSIZ").toDouble(), 1.5);
        for (int i = 1; i <= 42; ++i) {
            EXPECT_EQ(t.fieldGet("ob" + QString::number(i)).toString().size(), 80);
            // Stops at the first wrong text out of 126; the message gives the record and the slot.
            ASSERT_EQ(t.fieldGet("ot" + QString::number(i)).toString(), rtf(i, n)) << n << "/" << i;
        }
    }
    EXPECT_EQ(n, 3);
}

TEST_F(TableTest, FileHelpersMatchNamesWithoutRegardToCase) {
    writeFile("Data.DBF", "abc");
    EXPECT_TRUE(qf::rt::fileExists("data.dbf"));
    EXPECT_FALSE(qf::rt::fileExists("other.dbf"));
    // An invalid time stands for a file that is not there.
    EXPECT_TRUE(qf::rt::fileChanged("DATA.dbf").isValid());
    EXPECT_FALSE(qf::rt::fileChanged("other.dbf").isValid());
    writeFile("copy.dbf", "old contents");
    const auto rw = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto shared = rw | QFileDevice::ReadGroup | QFileDevice::WriteGroup;
    // A source its group may read: the copy keeps the replaced file's read.
    const auto source = rw | QFileDevice::ReadGroup;
    // The two files start with different modes, so the checks below can tell which of them the
    // copy took.
    ASSERT_TRUE(QFile::setPermissions(path("Data.DBF"), source));
    ASSERT_TRUE(QFile::setPermissions(path("copy.dbf"), shared));
    ASSERT_TRUE(qf::rt::fileCopy("data.dbf", "COPY.DBF"));
    EXPECT_EQ(readAll(path("copy.dbf")), "abc");
    // The mask keeps the bits for owner, group and others. Qt also reports a set for the current
    // user, 0x0700, which depends on who runs the test and is left out.
    EXPECT_EQ(QFile::permissions(path("copy.dbf")) & 0x7077, shared) << "the replaced file's mode";
    ASSERT_TRUE(qf::rt::fileCopy("data.dbf", "fresh.dbf"));
    EXPECT_EQ(QFile::permissions(path("fresh.dbf")) & 0x7077, source)
        << "a new file's from the source";
    // A source that is missing must be noticed before the target is touched, which still holds
    // "abc" below.
    EXPECT_FALSE(qf::rt::fileCopy("missing.dbf", "copy.dbf"));
    EXPECT_EQ(readAll(path("copy.dbf")), "abc");
    EXPECT_FALSE(qf::rt::fileRename("data.dbf", "copy.dbf")) << "never over an existing file";
    EXPECT_TRUE(qf::rt::fileRename("DATA.DBF", "moved.dbf"));
    EXPECT_TRUE(QFile::exists(path("moved.dbf")));
    EXPECT_TRUE(qf::rt::fileErase("MOVED.dbf"));
    // The same name a second time, in lower case: the file is gone, and erasing nothing is
    // reported as false.
    EXPECT_FALSE(qf::rt::fileErase("moved.dbf"));
}

// A copy is read by nobody who could not read its source, whatever mode it
// takes from the file it replaces and whatever the folder's default access
// list names: asked of the kernel as another member of the group, the copy
// opens only where the source did; a source the group reads keeps the
// replaced file's mode.
TEST_F(TableTest, ACopyIsReadByNobodyWhoCouldNotReadItsSource) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: becoming another member";
    constexpr gid_t kGroup = 100;
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
    // Each row gives the source's mode and group, those of the file to be replaced, the access
    // list and whether the member may read. reads applies to source and copy alike, which is the
    // rule being tested.
    const struct {
        const char* what;
        mode_t source;
        gid_t sourceGroup;
        mode_t replaced;  // 0: the copy is new
        gid_t replacedGroup;
        QString defaults;  // the folder's default access list, setfacl -d -m
        bool reads;        // whether the member reads the copy
    } rows[] = {
        {"a private file over the group's file", 0600, 0, 0664, kGroup, {}, false},
        {"a private file over a file everyone reads", 0600, 0, 0644, 0, {}, false},
        {"a private file, new", 0600, 0, 0, 0, {}, false},
        {"a file the group reads over the group's file", 0640, kGroup, 0660, kGroup, {}, true},
        {"a file of root's group, in a folder whose access list names the member", 0640, 0, 0660, 0,
         "u:65534:r", false},
        {"a file of root's group, in a folder whose access list names the group", 0640, 0, 0660, 0,
         QString("g:%1:r").arg(kGroup), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QDir(path("share")).removeRecursively();
        // Made anew for each row, because a default access list would otherwise stay on the folder
        // and apply to the next row as well.
        ASSERT_TRUE(QDir().mkpath(path("share")));
        ASSERT_EQ(::chown(QFile::encodeName(path("share")).constData(), 0, kGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path("share")).constData(), 02775), 0);
        if (!row.defaults.isEmpty()) {
            // A default list is passed on to files made in the folder afterwards. Without care a
            // new copy would get the named user's or group's read right from it, though the source
            // gives none.
            ASSERT_EQ(QProcess::execute("setfacl", {"-d", "-m", row.defaults, path("share")}), 0);
        }
        writeFile("private.dbf", "the records");
        ASSERT_EQ(::chown(QFile::encodeName(path("private.dbf")).constData(), 0, row.sourceGroup),
                  0);
        ASSERT_EQ(::chmod(QFile::encodeName(path("private.dbf")).constData(), row.source), 0);
        // With a mode of 0 nothing is laid there and the copy is a new file.
        if (row.replaced) {
            writeFile("share/copy.dbf", "the group's");
            ASSERT_EQ(::chown(QFile::encodeName(path("share/copy.dbf")).constData(), 0,
                              row.replacedGroup),
                      0);
            ASSERT_EQ(::chmod(QFile::encodeName(path("share/copy.dbf")).constData(), row.replaced),
                      0);
        }
        QString why;
        ASSERT_TRUE(qf::rt::copyFile(qf::rt::openFolder(dir_.path()), "private.dbf",
                                     qf::rt::openFolder(path("share")), "copy.dbf",
                                     qf::rt::Folder::Replace::Allowed, &why))
            << why.toStdString();
        // Tries a real open as a member of the group instead of working out the answer from mode
        // bits, so access lists count too.
        const auto opens = [&](const QString& name) {
            return qf::test::asOtherMember(kGroup, [&] {
                       return ::open(QFile::encodeName(path(name)).constData(), O_RDONLY) >= 0;
                   }) == 0;
        };
        // Checks the set-up first: if the source could be read where the row says it cannot, the
        // result for the copy would mean nothing.
        EXPECT_EQ(opens("private.dbf"), row.reads);
        EXPECT_EQ(opens("share/copy.dbf"), row.reads);
        if (row.reads) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(path("share/copy.dbf")).constData(), &st), 0);
            // Only the row with a group-readable source gets here; its copy keeps 0660 and does
            // not take the source's 0640.
            EXPECT_EQ(st.st_mode & 07777, row.replaced) << "the replaced file's mode";
        }
    }
}

// The maintenance helpers take a name as what it is: an erase removes a
// link as itself, the file it leads to staying; a copy or a rename onto a
// link writes where it leads (made where a link to nothing points) and the
// link stays; a rename never goes over a file, nor moves a link.
TEST_F(TableTest, FileHelpersRemoveTheNameAndWriteWhereALinkLeads) {
    using qf::rt::fileChanged;
    using qf::rt::fileCopy;
    using qf::rt::fileErase;
    using qf::rt::fileExists;
    using qf::rt::fileRename;
    ASSERT_TRUE(QDir().mkpath(path("share")));
    // Makes name a link to the full path of to, first removing whatever had the name, as symlink
    // does not replace an existing one.
    const auto link = [&](const QString& name, const QString& to) {
        QFile::remove(path(name));
        ASSERT_EQ(::symlink(QFile::encodeName(path(to)).constData(), QFile::encodeName(path(name))),
                  0);
    };
    // Holds only if the name is still a link and still leads to the same place.
    const auto kept = [&](const QString& name, const QString& to) {
        EXPECT_EQ(QFileInfo(path(name)).symLinkTarget(), path(to)) << name.toStdString();
    };
    writeFile("a.dbf", "source");
    writeFile("share/b.dbf", "shared");
    link("b.dbf", "share/b.dbf");
    link("c.dbf", "share/c.dbf");
    // b leads to a file and exists; c is a link too, but leads to nothing and counts as missing.
    // The time reported for b is that of the file, not of the link.
    EXPECT_TRUE(fileExists("b.dbf"));
    EXPECT_FALSE(fileExists("c.dbf"));
    EXPECT_EQ(fileChanged("b.dbf"), QFileInfo(path("share/b.dbf")).lastModified());
    EXPECT_FALSE(fileChanged("c.dbf").isValid());

    ASSERT_TRUE(fileCopy("a.dbf", "b.dbf"));
    EXPECT_EQ(readAll(path("share/b.dbf")), "source");
    kept("b.dbf", "share/b.dbf");
    // The copy makes share/c.dbf, which did not exist before.
    ASSERT_TRUE(fileCopy("a.dbf", "c.dbf"));
    EXPECT_EQ(readAll(path("share/c.dbf")), "source");
    kept("c.dbf", "share/c.dbf");

    // b leads to an existing file, so a rename onto it would go over that file. d below leads to
    // nothing, so the same rename is allowed and moves the source to share/d.dbf.
    EXPECT_FALSE(fileRename("a.dbf", "b.dbf")) << "never over a file";
    link("d.dbf", "share/d.dbf");
    ASSERT_TRUE(fileRename("a.dbf", "d.dbf"));
    EXPECT_FALSE(QFile::exists(path("a.dbf")));
    EXPECT_EQ(readAll(path("share/d.dbf")), "source");
    kept("d.dbf", "share/d.dbf");
    EXPECT_FALSE(fileRename("b.dbf", "e.dbf")) << "a link is not moved";

    // The link goes and the shared file stays, with the contents the copy gave it.
    ASSERT_TRUE(fileErase("b.dbf"));
    EXPECT_FALSE(QFileInfo(path("b.dbf")).isSymLink());
    EXPECT_EQ(readAll(path("share/b.dbf")), "source");
    EXPECT_EQ(QDir(path("share")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"b.dbf", "c.dbf", "d.dbf"}));
    // a was renamed away and b erased; e was never made, since moving the link was refused.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{"c.dbf", "d.dbf"}));
}

TEST_F(TableTest, WorkAreasAreSelectedByAliasAndClosedTogether) {
    makePeople({"a", "b"});
    QString error;
    ASSERT_TRUE(Table::create("sysset", {{"NETPATH", 'C', 80, 0}}, &error));
    qf::rt::WorkAreas areas;
    // The areas hold the table and hand out a pointer to it. Without a given alias it is named
    // after its file, in capitals.
    Table* people = areas.open("people", {true, false});
    ASSERT_NE(people, nullptr);
    EXPECT_EQ(people->alias(), "PEOPLE");
    Table* settings = areas.open("SYSSET.DBF", {false, false}, "sysset");
    ASSERT_NE(settings, nullptr);
    // Opening a table also selects it, so current() moves on from people without a call to select.
    EXPECT_EQ(areas.current(), settings);
    // Aliases are compared without regard to case, so "Sysset" meets the "sysset" already open.
    // This is an error with a message, not a refusal because of others.
    EXPECT_EQ(areas.open("people", {true, true}, "Sysset"), nullptr) << "alias in use";
    EXPECT_FALSE(areas.lastError().isEmpty());
    EXPECT_EQ(areas.select("people"), people);
    EXPECT_EQ(areas.current(), people);
    EXPECT_EQ(areas.select("nothing"), nullptr);

    // Writes through the pointer while people is the current area: a table can be used without
    // being selected. The record stays in its buffer until closeAll.
    ASSERT_TRUE(settings->append());
    ASSERT_TRUE(settings->fieldPut("NETPATH", "/srv/cards/"));
    qf::rt::WorkAreas others;
    // A second set of areas stands for another user. The table is held exclusively, so the open is
    // refused without an error, as with a single table.
    EXPECT_EQ(others.open("sysset", {true, true}), nullptr);
    EXPECT_TRUE(others.refused());
    EXPECT_TRUE(others.lastError().isEmpty());

    // The result also tells whether the waiting writes succeeded; afterwards no area is current
    // and the table is free for others.
    EXPECT_TRUE(areas.closeAll());
    EXPECT_EQ(areas.current(), nullptr);
    Table* again = others.open("sysset", {true, true});
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->fieldGet("netpath").toString().trimmed(), "/srv/cards/")
        << "closing wrote the record";
}

}  // namespace
