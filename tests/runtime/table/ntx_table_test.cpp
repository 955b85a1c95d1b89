// Tables with NTX indexes: creating, opening, ordering, seeking, keeping
// indexes up to date, and what other readers and processes see.
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include "harness/filebytes.h"
#include "harness/othermember.h"
#include "harness/startfolderfixture.h"
#include "runtime/fs/remedies.h"
#include "runtime/fs/startfolder.h"
#include "runtime/table/ntxindex.h"
#include "runtime/table/table.h"

using namespace qf::rt;

namespace {

const QList<FieldDef> kPrayers = {{"PRNAME", 'C', 30, 0}, {"PRTEXT", 'M', 10, 0}};
const QList<FieldDef> kPeople = {
    {"LASTNAME", 'C', 20, 0}, {"FIRSTNAME", 'C', 20, 0}, {"PHONE", 'C', 12, 0}, {"N", 'N', 6, 0}};

QString padded(const QString& s, int width) {
    return s.leftJustified(width, u' ', true);
}

class NtxTable : public qf::test::StartFolderTest {
protected:
    // A table with one record per row; a leading "*" marks the record deleted.
    void makeTable(const QString& name, const QList<FieldDef>& structure,
                   const QList<QStringList>& rows) {
        QString error;
        ASSERT_TRUE(Table::create(name, structure, &error)) << error.toStdString();
        Table t;
        ASSERT_TRUE(t.open(name, {false, false})) << t.lastError().toStdString();
        for (QStringList row : rows) {
            const bool deleted = row[0].startsWith(u'*');
            if (deleted) row[0].remove(0, 1);
            ASSERT_TRUE(t.append());
            for (int i = 0; i < row.size(); ++i) ASSERT_TRUE(t.fieldPut(i + 1, row[i]));
            if (deleted) {
                ASSERT_TRUE(t.deleteRecord());
            }
        }
        ASSERT_TRUE(t.close());
    }

    static QList<quint32> walk(Table& t, bool backwards = false) {
        QList<quint32> out;
        if (backwards) {
            for (t.goBottom(); !t.bof() && !t.eof(); t.skip(-1)) out << t.recNo();
        } else {
            for (t.goTop(); !t.eof(); t.skip(1)) out << t.recNo();
        }
        EXPECT_TRUE(t.lastError().isEmpty()) << t.lastError().toStdString();
        return out;
    }

    // `count` people whose last names are `letters` random capitals (the
    // same for the same `seed`), numbered by their first names.
    static QList<QStringList> randomPeople(int count, int letters, quint32 seed) {
        QList<QStringList> records;
        QRandomGenerator rng(seed);
        for (int i = 0; i < count; ++i) {
            QString last;
            for (int k = 0; k < letters; ++k) last += QChar(u'A' + rng.bounded(26));
            records << QStringList{last, QString::number(i)};
        }
        return records;
    }

    // Record numbers of the shown records sorted by a key, equal keys by number.
    static QList<quint32> sortedBy(Table& t, const QStringList& fields) {
        QList<std::pair<QString, quint32>> rows;
        const int order = t.order();
        t.setOrder(0);
        for (t.goTop(); !t.eof(); t.skip(1)) {
            QString key;
            for (const QString& f : fields) key += t.fieldGet(f).toString();
            rows.append({key, t.recNo()});
        }
        t.setOrder(order);
        std::sort(rows.begin(), rows.end());
        QList<quint32> out;
        for (const auto& r : rows) out << r.second;
        return out;
    }
};

}  // namespace

TEST_F(NtxTable, OrderAndSeekAgreeWithXBase) {
    QList<QStringList> rows;
    QRandomGenerator rng(5);
    const QStringList names{"Psalm 23",   "Psalm 121",       "Ave Maria",
                            "Our Father", "Serenity",        "Psalm 23 (King James)",
                            "Footprints", "Crossing the Bar"};
    for (int i = 0; i < 600; ++i) {
        QString name = names[rng.bounded(names.size())];
        if (rng.bounded(3) == 0) name += QString(" %1").arg(rng.bounded(100));
        rows << QStringList{(rng.bounded(10) == 0 ? "*" : "") + name, "{\\rtf1 text}"};
    }
    makeTable("prayers", kPrayers, rows);
    Table t;
    ASSERT_TRUE(t.open("prayers", {true, false}));
    ASSERT_TRUE(t.createIndex("Prname", "PRNAME")) << t.lastError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(path("prname.ntx")));
    EXPECT_EQ(t.order(), 1);

    QStringList seeks{padded("Psalm 23", 30),
                      "Psalm 23",
                      "Psalm",
                      "Psalm 23 (",
                      "Psalm 2",
                      "Crossing",
                      "A",
                      "Zebra",
                      "Psalm 23 extra text beyond 30 ch"};
    QStringList args{QString::fromLatin1(QF_NTX_XBASE_SCRIPT), path("prayers.dbf"),
                     path("prname.ntx")};
    args << seeks;
    QProcess perl;
    perl.start("perl", args);
    ASSERT_TRUE(perl.waitForFinished(60000));
    ASSERT_EQ(perl.exitCode(), 0) << perl.readAllStandardError().constData();
    QList<QByteArray> theirs = perl.readAllStandardOutput().split('\n');
    theirs.removeAll(QByteArray());

    QList<QByteArray> ours;
    for (quint32 r : walk(t)) {
        t.goTo(r);
        ours << QByteArray::number(r) + '\t' + t.fieldGet("PRNAME").toString().toLatin1();
    }
    ASSERT_EQ(theirs.size(), ours.size() + seeks.size());
    for (qsizetype i = 0; i < ours.size(); ++i) ASSERT_EQ(theirs[i], ours[i]) << i;
    EXPECT_EQ(walk(t, true), [&] {
        QList<quint32> r = walk(t);
        std::reverse(r.begin(), r.end());
        return r;
    }());

    // Their seek gives the first entry not below the string; ours finds it
    // only when its key begins with the string, and is at the end otherwise.
    for (qsizetype i = 0; i < seeks.size(); ++i) {
        const QByteArray& answer = theirs[ours.size() + i];
        const QByteArray key = answer.mid(answer.indexOf('\t') + 1);
        const bool expectFound = answer != "EOF" && key.startsWith(seeks[i].toLatin1());
        EXPECT_EQ(t.seek(seeks[i]), expectFound) << seeks[i].toStdString();
        EXPECT_EQ(t.eof(), !expectFound) << seeks[i].toStdString();
        if (expectFound) {
            EXPECT_EQ(QByteArray::number(t.recNo()), answer.left(answer.indexOf('\t')))
                << seeks[i].toStdString();
        }
    }
}

TEST_F(NtxTable, SeeksOnANamePaddedToThirty) {
    makeTable("prayers", kPrayers,
              {{"Psalm 23", ""},
               {"*Psalm 121", ""},
               {"Psalm 121", ""},
               {"Psalm 23", ""},
               {"Ave Maria", ""}});
    Table t;
    ASSERT_TRUE(t.open("prayers", {true, true}));  // read-only still indexes
    ASSERT_TRUE(t.createIndex("prname", "PRNAME"));
    struct Case {
        QString key;
        quint32 recno;  // 0: not found, at the end
    } cases[] = {
        {padded("Psalm 23", 30), 1},
        {padded("Psalm 121", 30), 3},
        {"Psalm 1", 3},
        {"Psalm", 3},
        {padded("Psalm", 30), 0},
        {"Psalm 3", 0},
        {padded("Ave Maria", 30), 5},
        {"", 5},
        {padded("Zion", 30), 0},
        {padded("Psalm 23", 31), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t.seek(c.key), c.recno != 0) << c.key.toStdString();
        EXPECT_EQ(t.found(), c.recno != 0) << c.key.toStdString();
        EXPECT_EQ(t.eof(), c.recno == 0) << c.key.toStdString();
        if (c.recno) {
            EXPECT_EQ(t.recNo(), c.recno) << c.key.toStdString();
        }
        EXPECT_TRUE(t.lastError().isEmpty());
    }
    // After a seek the walk goes on in name order.
    ASSERT_TRUE(t.seek("Psalm 121"));
    ASSERT_TRUE(t.skip(1));
    EXPECT_EQ(t.recNo(), 1u);
    ASSERT_TRUE(t.skip(1));
    EXPECT_EQ(t.recNo(), 4u);
    ASSERT_TRUE(t.skip(1));
    EXPECT_TRUE(t.eof());

    // Another read-only object opens the file and takes it as its order.
    Table reader;
    ASSERT_TRUE(reader.open("prayers", {true, true}));
    ASSERT_TRUE(reader.setIndex("PRNAME.NTX"));
    EXPECT_EQ(reader.order(), 1);
    EXPECT_EQ(reader.recNo(), 5u);
    EXPECT_TRUE(reader.seek(padded("Psalm 23", 30)));
    EXPECT_EQ(reader.recNo(), 1u);
}

TEST_F(NtxTable, UniqueCopyToWritesOneRecordPerKeyTheFirstWinning) {
    // As the release upgrade merges: the user's records first, then the shipped ones.
    makeTable("nustru", kPeople,
              {{"Baker", "Anna", "user-1"},
               {"Adams", "Zoe", "user-2"},
               {"*Cole", "Ben", "user-deleted"},
               {"Baker", "Anna", "user-dup"},
               {"Baker", "Anna", "shipped-1"},
               {"Cole", "Ben", "shipped-2"},
               {"Adams", "Al", "shipped-3"}});
    Table t;
    ASSERT_TRUE(t.open("nustru", {false, false}));
    ASSERT_TRUE(t.createIndex("lname", "LASTNAME+FIRSTNAME", true)) << t.lastError().toStdString();
    ASSERT_TRUE(t.copyTo("temp")) << t.lastError().toStdString();
    ASSERT_TRUE(t.close());
    Table out;
    ASSERT_TRUE(out.open("temp", {false, true}));
    QStringList got;
    for (out.goTop(); !out.eof(); out.skip(1))
        got << out.fieldGet("LASTNAME").toString().trimmed() + " " +
                   out.fieldGet("FIRSTNAME").toString().trimmed() + " " +
                   out.fieldGet("PHONE").toString().trimmed();
    EXPECT_EQ(got, (QStringList{"Adams Al shipped-3", "Adams Zoe user-2", "Baker Anna user-1",
                                "Cole Ben shipped-2"}));
    EXPECT_EQ(out.recCount(), 4u);
}

TEST_F(NtxTable, IndexesFollowAppendsChangesDeletesFiltersAndOrders) {
    makeTable("people", kPeople,
              {{"Cole", "Ben"}, {"Adams", "Zoe"}, {"Baker", "Anna"}, {"*Abel", "Al"}});
    Table t;
    ASSERT_TRUE(t.open("people", {true, false}));
    ASSERT_TRUE(t.createIndex("lnames", "LASTNAME"));
    ASSERT_TRUE(t.createIndex("fnames", "FIRSTNAME"));  // the only index now
    ASSERT_TRUE(t.setIndex("lnames"));
    EXPECT_EQ(t.order(), 1);                        // the index made last stays in control
    EXPECT_EQ(walk(t), (QList<quint32>{3, 1, 2}));  // Anna, Ben, Zoe
    ASSERT_TRUE(t.setOrder(2));
    EXPECT_EQ(walk(t), (QList<quint32>{2, 3, 1}));  // Adams, Baker, Cole

    // An append and a changed key move the records in both indexes.
    ASSERT_TRUE(t.append());
    ASSERT_TRUE(t.fieldPut("LASTNAME", "Baird"));
    ASSERT_TRUE(t.fieldPut("FIRSTNAME", "Carl"));
    ASSERT_TRUE(t.commit());
    ASSERT_TRUE(t.goTo(1));
    ASSERT_TRUE(t.rlock());
    ASSERT_TRUE(t.fieldPut("LASTNAME", "Aaron"));
    ASSERT_TRUE(t.skip(1));  // the change is written on moving, in index order
    EXPECT_EQ(t.recNo(), 2u);
    EXPECT_EQ(walk(t), (QList<quint32>{1, 2, 5, 3}));
    EXPECT_EQ(walk(t, true), (QList<quint32>{3, 5, 2, 1}));
    ASSERT_TRUE(t.setOrder(1));
    EXPECT_EQ(walk(t), (QList<quint32>{3, 1, 5, 2}));  // Anna, Ben, Carl, Zoe

    // Deleted records stay hidden and filters apply.
    ASSERT_TRUE(t.goTo(5));
    ASSERT_TRUE(t.rlock());
    ASSERT_TRUE(t.deleteRecord());
    ASSERT_TRUE(t.commit());
    EXPECT_EQ(walk(t), (QList<quint32>{3, 1, 2}));
    t.setFilter([](Table& r) {
        return r.fieldGet("FIRSTNAME").toString().startsWith("Z") ||
               r.fieldGet("FIRSTNAME").toString().startsWith("A");
    });
    EXPECT_EQ(walk(t), (QList<quint32>{3, 2}));
    EXPECT_FALSE(t.seek("Ben"));
    t.setFilter(nullptr);
    EXPECT_TRUE(t.seek("Ben"));

    // Record order again, on the same record.
    ASSERT_TRUE(t.setOrder(0));
    EXPECT_EQ(t.recNo(), 1u);
    EXPECT_EQ(walk(t), (QList<quint32>{1, 2, 3}));
    EXPECT_FALSE(t.seek("Ben"));
    EXPECT_FALSE(t.lastError().isEmpty());
    EXPECT_FALSE(t.setOrder(3));
    ASSERT_TRUE(t.setOrder(1));
    ASSERT_TRUE(t.clearIndex());
    EXPECT_EQ(t.order(), 0);
    EXPECT_EQ(walk(t), (QList<quint32>{1, 2, 3}));

    // Both index files hold every change made meanwhile.
    for (const char* file : {"lnames.ntx", "fnames.ntx"}) {
        QString error;
        auto index = NtxIndex::open(path(file), t.layout(), true, &error);
        ASSERT_TRUE(index) << error.toStdString();
        EXPECT_TRUE(index->check(&error)) << error.toStdString();
    }
}

// Another user writes the table without the index open (another
// workstation keeps its own copy of an order in its start folder): a walk
// from either end first brings the index into step, so that it reaches
// every live record once, in its place. An index in step is not written.
// A clerk who may only read the index (a share's order file) walks the
// same order, made in memory, and leaves the file as it was.
TEST_F(NtxTable, AWalkReachesWhatAnotherUserWroteWithoutTheIndex) {
    struct Row {
        const char* what;
        bool descending;
        bool mayWrite;  // the walker may write the index file
    };
    const Row rows[] = {
        {"ascending", false, true},
        {"descending", true, true},
        {"ascending, index read-only to the clerk", false, false},
        {"descending, index read-only to the clerk", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (!row.mayWrite && ::geteuid() != 0) GTEST_SKIP() << "needs root: acting as a clerk";
        // Enough records for a tree of three levels.
        const QList<QStringList> records = randomPeople(700, 4, 7);
        makeTable("people", kPeople, records);
        Table t;
        ASSERT_TRUE(t.open("people", {true, false}));
        ASSERT_TRUE(t.createIndex("lnames", "LASTNAME", false, row.descending));
        ASSERT_EQ(walk(t).size(), records.size());
        {
            Table other;
            ASSERT_TRUE(other.open(path("people.dbf"), {true, false}));
            ASSERT_TRUE(other.append());
            ASSERT_TRUE(other.fieldPut("LASTNAME", "MMMM") && other.commit());
            ASSERT_TRUE(other.goTo(5) && other.rlock());
            ASSERT_TRUE(other.fieldPut("LASTNAME", "AAAA") && other.commit());
            ASSERT_TRUE(other.goTo(9) && other.rlock());
            ASSERT_TRUE(other.deleteRecord() && other.commit());
            ASSERT_TRUE(other.close());
        }
        QList<quint32> expected = sortedBy(t, {"LASTNAME"});
        if (row.descending) {
            // Keys from the highest down, equal keys by record number.
            QList<std::pair<QString, quint32>> keyed;
            for (quint32 r : expected) {
                ASSERT_TRUE(t.goTo(r));
                keyed.append({t.fieldGet("LASTNAME").toString(), r});
            }
            std::stable_sort(keyed.begin(), keyed.end(),
                             [](const auto& a, const auto& b) { return a.first > b.first; });
            expected.clear();
            for (const auto& k : keyed) expected << k.second;
        }
        ASSERT_EQ(expected.size(), records.size());  // one added, one deleted
        EXPECT_TRUE(expected.contains(quint32(records.size() + 1)));
        EXPECT_FALSE(expected.contains(9u));
        QList<quint32> backwards = expected;
        std::reverse(backwards.begin(), backwards.end());

        QFile file(path("lnames.ntx"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        if (!row.mayWrite) {
            const QByteArray outOfStep = file.readAll();
            const QByteArray folder = QFile::encodeName(dir_.path());
            const qf::test::RootAgainAtEnd asRoot(folder.toStdString());
            ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(path("people.dbf")).constData(), 0644), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(path("lnames.ntx")).constData(), 0444), 0);
            ::setfsgid(65534);
            ::setfsuid(65534);
            Table reader;
            ASSERT_TRUE(reader.open(path("people.dbf"), {true, true}))
                << reader.lastError().toStdString();
            ASSERT_TRUE(reader.setIndex(path("lnames.ntx"))) << reader.lastError().toStdString();
            EXPECT_EQ(walk(reader), expected);
            EXPECT_EQ(walk(reader, true), backwards);
            // A seek goes by the same order: to the added record, then on.
            ASSERT_TRUE(reader.seek("MMMM")) << reader.lastError().toStdString();
            const qsizetype at = expected.indexOf(reader.recNo());
            ASSERT_GE(at, 0);
            ASSERT_TRUE(reader.skip(1));
            EXPECT_EQ(reader.recNo(),
                      at + 1 < expected.size() ? expected[at + 1] : quint32(records.size() + 2));
            reader.close();
            ::setfsuid(0);
            ::setfsgid(0);
            ASSERT_TRUE(file.seek(0));
            EXPECT_EQ(file.readAll(), outOfStep);
            continue;
        }
        EXPECT_EQ(walk(t), expected);
        EXPECT_EQ(walk(t, true), backwards);

        ASSERT_TRUE(file.seek(0));
        const QByteArray inStep = file.readAll();
        EXPECT_EQ(walk(t), expected);
        ASSERT_TRUE(file.seek(0));
        EXPECT_EQ(file.readAll(), inStep);
        QString error;
        auto index = NtxIndex::open(path("lnames.ntx"), t.layout(), true, &error);
        ASSERT_TRUE(index) << error.toStdString();
        EXPECT_TRUE(index->check(&error)) << error.toStdString();
    }
}

// An order made for a list where its file may not be written (another
// user's file, a folder the clerk may not write in, a link the link rule
// refuses)
// is kept in memory: walks and seeks go by it, the clerk's own changes and
// another user's take their places (the latter at the next walk from an
// end), and the file, or what the link leads to, stays byte for byte. Once
// the clerk may write the file, the order is built there again.
TEST_F(NtxTable, AnOrderWhoseFileMayNotBeWrittenIsKeptInMemory) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as a clerk";
    constexpr uid_t kClerk = 4321, kOther = 4322;
    constexpr gid_t kGroup = 100;
    enum class Where { OthersFile, FolderNotWritable, OthersLink };
    const struct {
        const char* what;
        Where where;
    } rows[] = {
        {"another user's read-only file", Where::OthersFile},
        {"no file, in a folder the clerk may not write in", Where::FolderNotWritable},
        {"a link in a folder others write in, to a file only the clerk may write",
         Where::OthersLink},
    };
    const QByteArray folder = QFile::encodeName(dir_.path());
    const qf::test::RootAgainAtEnd asRoot(folder.toStdString());
    using qf::test::actAs;
    const QString index = path("lnames.ntx"), target = path("share/lnames.ntx");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        actAs(0, 0);
        // Root's folder again: the row before may have handed it to the clerk.
        ASSERT_EQ(::chown(folder.constData(), 0, 0), 0);
        for (const QString& f : {index, target}) QFile::remove(f);
        ASSERT_TRUE(QDir().mkpath(path("share")));
        const QList<QStringList> records = randomPeople(300, 3, 11);
        makeTable("people", kPeople, records);
        // An order file of another run, over another table of that name.
        {
            Table earlier;
            ASSERT_TRUE(earlier.open("people", {true, false}));
            ASSERT_TRUE(
                earlier.createIndex(row.where == Where::OthersLink ? target : index, "FIRSTNAME"))
                << earlier.lastError().toStdString();
        }
        ASSERT_EQ(::chown(QFile::encodeName(path("people.dbf")).constData(), kClerk, kGroup), 0);
        switch (row.where) {
            case Where::OthersFile:
                ASSERT_EQ(::chown(folder.constData(), kClerk, kGroup), 0);
                ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
                ASSERT_EQ(::chown(QFile::encodeName(index).constData(), kOther, kGroup), 0);
                ASSERT_EQ(::chmod(QFile::encodeName(index).constData(), 0644), 0);
                break;
            case Where::FolderNotWritable:
                ASSERT_TRUE(QFile::remove(index));
                ASSERT_EQ(::chown(folder.constData(), 0, kGroup), 0);
                ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
                break;
            case Where::OthersLink:
                // The link rule refuses it whoever made it: not everyone who
                // may write in the folder may write the file it leads to.
                ASSERT_EQ(::chmod(QFile::encodeName(path("share")).constData(), 0777), 0);
                ASSERT_EQ(::chown(QFile::encodeName(target).constData(), kClerk, kGroup), 0);
                ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0644), 0);
                ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                                    QFile::encodeName(index).constData()),
                          0);
                ASSERT_EQ(::lchown(QFile::encodeName(index).constData(), kOther, kGroup), 0);
                ASSERT_EQ(::chown(folder.constData(), 0, kGroup), 0);
                // Sticky, as a folder everyone writes in is kept; the clerk's
                // table there, which anyone could have moved in, is
                // everyone's to write.
                ASSERT_EQ(::chmod(folder.constData(), 01777), 0);
                ASSERT_EQ(::chmod(QFile::encodeName(path("people.dbf")).constData(), 0666), 0);
                break;
        }
        const QString file = row.where == Where::OthersLink ? target : index;
        const QByteArray before = QFile::exists(file) ? qf::test::readAll(file) : QByteArray();
        const QStringList entries =
            QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);

        actAs(kClerk, kGroup);
        Table t;
        ASSERT_TRUE(t.open(path("people.dbf"), {true, false})) << t.lastError().toStdString();
        ASSERT_TRUE(t.createOrder("lnames", "LASTNAME")) << t.lastError().toStdString();
        EXPECT_TRUE(t.lastError().isEmpty()) << t.lastError().toStdString();
        const quint32 first = t.recNo();  // where the order starts
        QList<quint32> backwards = sortedBy(t, {"LASTNAME"});
        EXPECT_EQ(first, backwards.first());
        EXPECT_EQ(walk(t), backwards);
        std::reverse(backwards.begin(), backwards.end());
        EXPECT_EQ(walk(t, true), backwards);
        // The clerk's own add and rename take their places at once.
        ASSERT_TRUE(t.append());
        ASSERT_TRUE(t.fieldPut("LASTNAME", "MMMM") && t.commit());
        const quint32 added = t.recNo();
        ASSERT_TRUE(t.goTo(7) && t.rlock());
        ASSERT_TRUE(t.fieldPut("LASTNAME", "AAAA") && t.commit());
        t.unlock();
        ASSERT_TRUE(t.seek("MMMM"));
        EXPECT_EQ(t.recNo(), added);
        ASSERT_TRUE(t.seek("AAAA"));
        EXPECT_EQ(t.recNo(), 7u);
        // On from there, before any walk from an end: each record once, in
        // its place.
        QList<quint32> fromSeek;
        for (; !t.eof(); t.skip(1)) fromSeek << t.recNo();
        const QList<quint32> inOrder = sortedBy(t, {"LASTNAME"});
        EXPECT_EQ(fromSeek, inOrder.mid(inOrder.indexOf(7u)));
        // Another workstation's, at the next walk.
        {
            Table other;
            ASSERT_TRUE(other.open(path("people.dbf"), {true, false}));
            ASSERT_TRUE(other.append());
            ASSERT_TRUE(other.fieldPut("LASTNAME", "ZZZZ") && other.commit());
            ASSERT_TRUE(other.goTo(9) && other.rlock());
            ASSERT_TRUE(other.deleteRecord() && other.commit());
            ASSERT_TRUE(other.close());
        }
        const QList<quint32> expected = sortedBy(t, {"LASTNAME"});
        EXPECT_EQ(expected.size(), records.size() + 1);
        EXPECT_FALSE(expected.contains(9u));
        EXPECT_EQ(walk(t), expected);
        EXPECT_EQ(expected.last(), added + 1);
        t.close();
        actAs(0, 0);
        EXPECT_EQ(QFile::exists(file) ? qf::test::readAll(file) : QByteArray(), before);
        EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System),
                  entries);
        if (row.where == Where::OthersLink) continue;

        // The file may be written again: the order is built there.
        ASSERT_EQ(::chown(folder.constData(), kClerk, kGroup), 0);
        if (QFile::exists(index)) {
            ASSERT_EQ(::chown(QFile::encodeName(index).constData(), kClerk, kGroup), 0);
        }
        actAs(kClerk, kGroup);
        ASSERT_TRUE(t.open(path("people.dbf"), {true, false}));
        ASSERT_TRUE(t.createOrder("lnames", "LASTNAME")) << t.lastError().toStdString();
        const QList<FieldLayout> fields = t.layout();
        t.close();
        actAs(0, 0);
        QString error;
        auto built = NtxIndex::open(index, fields, true, &error);
        ASSERT_TRUE(built) << error.toStdString();
        EXPECT_TRUE(built->check(&error)) << error.toStdString();
        EXPECT_EQ(QString::fromLatin1(built->expression().text()), "LASTNAME");
    }
}

TEST_F(NtxTable, ReopenedTableSkipsMissingIndexFiles) {
    makeTable("prayers", kPrayers, {{"B", ""}, {"A", ""}});
    {
        Table t;
        ASSERT_TRUE(t.open("prayers", {true, false}));
        ASSERT_TRUE(t.createIndex("one", "PRNAME"));
        ASSERT_TRUE(t.createIndex("two", "PRNAME"));
    }
    ASSERT_TRUE(QFile::remove(path("one.ntx")));
    Table t;
    ASSERT_TRUE(t.open("prayers", {true, false}));
    EXPECT_TRUE(t.setIndexes({"one.ntx", "Two.ntx", "three.ntx"}));
    EXPECT_TRUE(t.lastError().isEmpty());
    EXPECT_EQ(t.order(), 1);
    EXPECT_EQ(t.recNo(), 2u);  // on the first record by name
    Table none;
    ASSERT_TRUE(none.open("prayers", {true, false}));
    EXPECT_FALSE(none.setIndexes({"one.ntx", "three.ntx"}));
    EXPECT_TRUE(none.lastError().isEmpty());
    EXPECT_EQ(none.order(), 0);
    EXPECT_EQ(none.recNo(), 1u);
    EXPECT_FALSE(none.setIndex("one"));
    EXPECT_TRUE(none.lastError().contains("one.ntx")) << none.lastError().toStdString();
}

TEST_F(NtxTable, BadKeysAndDamagedFilesAreReportedAndCanBeRebuilt) {
    makeTable("people", kPeople, {{"Cole", "Ben"}, {"Adams", "Zoe"}});
    Table t;
    ASSERT_TRUE(t.open("people", {true, false}));
    ASSERT_TRUE(t.createIndex("lnames", "LASTNAME"));
    for (const char* bad : {"UPPER(LASTNAME)", "N+LASTNAME", "LASTNAME+", "NOSUCH"}) {
        EXPECT_FALSE(t.createIndex("other", bad)) << bad;
        EXPECT_FALSE(t.lastError().isEmpty()) << bad;
        EXPECT_EQ(t.order(), 1) << bad;  // the open index stays
    }
    EXPECT_FALSE(QFileInfo::exists(path("other.ntx")));
    ASSERT_TRUE(t.clearIndex());

    QFile f(path("lnames.ntx"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(4);
    f.write("\xff\xff\xff\x00", 4);  // root page far past the end
    f.close();
    EXPECT_FALSE(t.setIndex("lnames"));
    EXPECT_TRUE(t.lastError().contains("lnames.ntx")) << t.lastError().toStdString();
    EXPECT_EQ(t.order(), 0);
    ASSERT_TRUE(t.createIndex("lnames", "LASTNAME"));
    EXPECT_EQ(walk(t), (QList<quint32>{2, 1}));
}

TEST_F(NtxTable, PackAndReindexRebuildOpenIndexes) {
    makeTable("prayers", kPrayers, {{"C", ""}, {"*A", ""}, {"B", ""}, {"*D", ""}, {"A", ""}});
    Table t;
    ASSERT_TRUE(t.open("prayers", {false, false}));
    ASSERT_TRUE(t.createIndex("prname", "PRNAME"));
    ASSERT_TRUE(t.pack()) << t.lastError().toStdString();
    EXPECT_EQ(walk(t), (QList<quint32>{3, 2, 1}));  // A, B, C after packing
    ASSERT_TRUE(t.reindex());
    EXPECT_EQ(walk(t), (QList<quint32>{3, 2, 1}));
    QString error;
    auto index = NtxIndex::open(path("prname.ntx"), t.layout(), true, &error);
    ASSERT_TRUE(index) << error.toStdString();
    EXPECT_TRUE(index->check(&error));
    int entries = 0;
    for (auto e = index->first(); e.valid(); e = index->next(e)) ++entries;
    EXPECT_EQ(entries, 3);
}

// A table made anew under the name of an indexed one (by create, or by a copy
// put in its place) never takes the old index as its own: the index is
// rebuilt for the new records when it is opened.
TEST_F(NtxTable, AnIndexOfAnEarlierTableOfTheNameIsRebuilt) {
    for (const bool copied : {false, true}) {
        SCOPED_TRACE(copied);
        makeTable("prayers", kPrayers, {{"C", ""}, {"A", ""}});
        {
            Table t;
            ASSERT_TRUE(t.open("prayers", {false, false}));
            ASSERT_TRUE(t.createIndex("prname", "PRNAME"));
        }
        if (copied) {
            makeTable("other", kPrayers, {{"B", ""}, {"D", ""}, {"A", ""}});
            Table other;
            ASSERT_TRUE(other.open("other", {false, false}));
            ASSERT_TRUE(other.copyTo("copy"));
            other.close();
            for (const char* ext : {".dbf", ".dbt"})
                ASSERT_TRUE(
                    QFile::remove(path(QString("prayers") + ext)) &&
                    QFile::rename(path(QString("copy") + ext), path(QString("prayers") + ext)));
        } else {
            makeTable("prayers", kPrayers, {{"B", ""}, {"D", ""}, {"A", ""}});
        }
        Table t;
        ASSERT_TRUE(t.open("prayers", {true, false}));
        ASSERT_TRUE(t.setIndex("prname")) << t.lastError().toStdString();
        EXPECT_EQ(walk(t), (QList<quint32>{3, 1, 2}));  // A, B, D
        t.seek("D");
        EXPECT_TRUE(t.found());
    }
}

TEST_F(NtxTable, AppendsAndKeyChangesFromTwoProcessesKeepTheIndexValid) {
    makeTable("shared", kPeople, {});
    {
        Table t;
        ASSERT_TRUE(t.open("shared", {true, false}));
        ASSERT_TRUE(t.createIndex("names", "LASTNAME+FIRSTNAME"));
    }
    const QString table = path("shared.dbf");
    const QString index = path("names.ntx");
    auto work = [&](const QString& who) {
        Table t;
        if (!t.open(table, {true, false}) || !t.setIndex(index)) return false;
        QRandomGenerator rng(who == "child" ? 1 : 2);
        for (int i = 0; i < 150; ++i) {
            if (!t.append() || !t.fieldPut("LASTNAME", QString("L%1").arg(rng.bounded(40))) ||
                !t.fieldPut("FIRSTNAME", who) || !t.commit())
                return false;
            if (i % 3 == 2) {
                // Change the key of one of our earlier records.
                if (!t.seek(QString("L%1").arg(rng.bounded(40)))) continue;
                if (!t.rlock()) continue;
                if (!t.fieldPut("LASTNAME", QString("M%1").arg(i)) || !t.commit()) return false;
                t.unlock();
            }
        }
        return t.close();
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(work("child") ? 0 : 1);
    const bool ours = work("parent");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(ours);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    Table t;
    ASSERT_TRUE(t.open("shared", {true, true}));
    EXPECT_EQ(t.recCount(), 300u);
    ASSERT_TRUE(t.setIndex("names"));
    EXPECT_EQ(walk(t), sortedBy(t, {"LASTNAME", "FIRSTNAME"}));
    QString error;
    auto file = NtxIndex::open(index, t.layout(), true, &error);
    ASSERT_TRUE(file) << error.toStdString();
    EXPECT_TRUE(file->check(&error)) << error.toStdString();
}

// An index or an order is built as a new file that takes its name: where the
// name is a second name of a file the program holds as nothing, that file
// keeps its bytes and the name is the new index's; where it leads to a file
// the program holds as another kind (the address book, the layouts table),
// by a link or as a second name, the build is refused with what it is and
// what frees it, no order is kept in memory instead, and that file stays
// byte for byte. The same builds over plain names go through.
TEST_F(NtxTable, AnIndexTakesItsNameAnewAndNeverAFileOfAnotherKind) {
    const QString start = QDir::cleanPath(path("")) + "/";
    const QString anyFile =
        ", or make it lead to a file that is not one of the program's own "
        "files, then try again.";
    const QString addresses = "the address book of the program";
    const QString layouts = "the layouts table of the program";
    const auto link = [&](const QString& to, const QString& name) {
        QFile::remove(path(name));
        ASSERT_EQ(
            ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(path(name)).constData()),
            0);
    };
    const auto secondName = [&](const QString& of, const QString& name) {
        QFile::remove(path(name));
        ASSERT_EQ(::link(QFile::encodeName(path(of)).constData(),
                         QFile::encodeName(path(name)).constData()),
                  0);
    };
    enum class Build { Index, Order };
    const struct {
        const char* what;
        std::function<void()> arrange;
        const char* table;  // the table it is built over
        Build build;
        const char* index;
        const char* key;
        QString refused;  // the words; empty: built
        QString remedy;
    } rows[] = {
        {"the prayers' index a link to the address book",
         [&] { link("maildata.dbf", "prname.ntx"); }, "prayers", Build::Index, "prname", "PRNAME",
         "Cannot create the index " + start +
             "prname.ntx: it is a link to maildata.dbf, which is " + start + "maildata.dbf, " +
             addresses,
         "Remove the link " + start + "prname.ntx" + anyFile},
        {"the prayers' index a second name of the address book",
         [&] { secondName("maildata.dbf", "prname.ntx"); }, "prayers", Build::Index, "prname",
         "PRNAME",
         "Cannot create the index " + start + "prname.ntx: it is " + start + "maildata.dbf, " +
             addresses,
         "Remove the name " + start + "prname.ntx: the file keeps its name " + start +
             "maildata.dbf, then try again."},
        {"the address sort's order a link to the address book",
         [&] {
             QFile::remove(path("prname.ntx"));
             link("maildata.dbf", "lnames.ntx");
         },
         "maildata", Build::Order, "lnames", "LASTNAME",
         "Cannot create the index " + start +
             "lnames.ntx: it is a link to maildata.dbf, which is " + start + "maildata.dbf, " +
             addresses,
         "Remove the link " + start + "lnames.ntx" + anyFile},
        {"the design chooser's order a link to the layouts table",
         [&] { link("layout.dbf", "dt.ntx"); }, "layout", Build::Order, "dt", "LASTNAME",
         "Cannot create the index " + start + "dt.ntx: it is a link to layout.dbf, which is " +
             start + "layout.dbf, " + layouts,
         "Remove the link " + start + "dt.ntx" + anyFile},
        {"the recent designs' order a link to the layouts table",
         [&] { link("layout.dbf", "last5.ntx"); }, "layout", Build::Order, "last5", "LASTNAME",
         "Cannot create the index " + start + "last5.ntx: it is a link to layout.dbf, which is " +
             start + "layout.dbf, " + layouts,
         "Remove the link " + start + "last5.ntx" + anyFile},
        // Through a link to nothing: the name the order would take is held
        // as another kind, and nothing is made under it.
        {"the address sort's order a link to nothing under the journal of a restore",
         [&] { link(".qfrestore", "lnames.ntx"); }, "maildata", Build::Order, "lnames", "LASTNAME",
         "Cannot create the index " + start + "lnames.ntx: it is a link to .qfrestore, which is " +
             start + ".qfrestore, the journal of a restore of the program",
         "Remove the link " + start + "lnames.ntx" + anyFile},
        {"the design chooser's order a link to nothing under a table's name",
         [&] { link("merge.dbf", "dt.ntx"); }, "layout", Build::Order, "dt", "LASTNAME",
         "Cannot create the index " + start + "dt.ntx: it is a link to merge.dbf, which is " +
             start + "merge.dbf, a table of the program",
         "Remove the link " + start + "dt.ntx" + anyFile},
        // The same steps on plain names; a second name of a file the program
        // holds as nothing is a name the new index takes.
        {"a plain prayers' index",
         [&] { QFile::remove(path("prname.ntx")); },
         "prayers",
         Build::Index,
         "prname",
         "PRNAME",
         {},
         {}},
        {"the prayers' index a second name of the clerk's notes",
         [&] { secondName("notes.txt", "prname.ntx"); },
         "prayers",
         Build::Index,
         "prname",
         "PRNAME",
         {},
         {}},
        {"plain orders",
         [&] {
             for (const char* f : {"lnames.ntx", "dt.ntx", "last5.ntx"}) QFile::remove(path(f));
         },
         "maildata",
         Build::Order,
         "lnames",
         "LASTNAME",
         {},
         {}},
        {"the design chooser's plain order", {}, "layout", Build::Order, "dt", "LASTNAME", {}, {}},
    };
    makeTable("prayers", kPrayers, {{"C", ""}, {"A", ""}, {"B", ""}});
    makeTable("maildata", kPeople, {{"Cole", "Ben"}, {"Adams", "Zoe"}});
    makeTable("layout", kPeople, {{"Baker", "Ann"}, {"Adams", "Ray"}});
    writeFile("notes.txt", "the clerk's notes");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.arrange) row.arrange();
        const QStringList kept = {"maildata.dbf", "layout.dbf", "notes.txt"};
        QMap<QString, QByteArray> before;
        for (const QString& f : kept) before.insert(f, qf::test::readAll(path(f)));
        const QStringList names = QDir(path("")).entryList(QDir::AllEntries | QDir::Hidden |
                                                           QDir::System | QDir::NoDotAndDotDot);
        Table t;
        ASSERT_TRUE(t.open(row.table, {true, false})) << t.lastError().toStdString();
        const bool built = row.build == Build::Index ? t.createIndex(row.index, row.key)
                                                     : t.createOrder(row.index, row.key);
        EXPECT_EQ(built, row.refused.isEmpty()) << t.lastError().toStdString();
        if (!built) {
            EXPECT_EQ(t.lastError().toStdString(), row.refused.toStdString());
            EXPECT_EQ(remedyFor(t.cause(), t.causeAt()).toStdString(), row.remedy.toStdString());
            EXPECT_EQ(t.order(), 0);
            EXPECT_EQ(QDir(path("")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot),
                      names);
        } else {
            // In a file of its own under the name, which is no link.
            EXPECT_TRUE(t.orderInFile());
            EXPECT_FALSE(QFileInfo(path(row.index + QStringLiteral(".ntx"))).isSymLink());
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(path(row.index + QStringLiteral(".ntx"))), &st), 0);
            EXPECT_EQ(st.st_nlink, 1u);
        }
        t.close();
        for (const QString& f : kept)
            EXPECT_EQ(qf::test::readAll(path(f)), before.value(f)) << f.toStdString();
    }
}
