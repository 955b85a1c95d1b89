// What a kill, a damaged memo file or a shared folder leaves: kept file modes,
// interrupted packs finished or undone by the next open, indexes out of step
// rebuilt, memo files without end marks refused.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <functional>

#include "harness/filebytes.h"
#include "harness/noroom.h"
#include "harness/othermember.h"
#include "harness/startfolderfixture.h"
#include "runtime/fs/atomicfile.h"
#include "runtime/table/fileio.h"
#include "runtime/table/ntxindex.h"
#include "runtime/table/table.h"
#include "runtime/table/tablelocks.h"
#include "runtime/table/tablereplace.h"

using qf::rt::FieldDef;
using qf::rt::NtxIndex;
using qf::rt::Table;

using qf::test::readAll;
using qf::test::writeAll;

namespace {

QString memoFor(const QString& name) {
    return QStringLiteral("text of %1 ").arg(name).repeated(name.size() * 20);
}

class TableSafetyTest : public qf::test::StartFolderTest {
protected:
    // Names "n000".."n<count-1>", each with its memo text; every third deleted.
    void makeNames(int count) {
        QString error;
        ASSERT_TRUE(Table::create("names", {{"NAME", 'C', 12, 0}, {"NOTE", 'M', 10, 0}}, &error));
        Table t;
        ASSERT_TRUE(t.open("names", {false, false}));
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0'));
            ASSERT_TRUE(t.append());
            ASSERT_TRUE(t.fieldPut("NAME", name));
            ASSERT_TRUE(t.fieldPut("NOTE", memoFor(name)));
            if (i % 3 == 2) {
                ASSERT_TRUE(t.deleteRecord());
            }
        }
        ASSERT_TRUE(t.createIndex("names.ntx", "NAME"));
        ASSERT_TRUE(t.close());
    }

    // The shown records in record order; each memo must be its own.
    static QStringList shown(Table& t) {
        QStringList names;
        for (t.goTop(); !t.eof(); t.skip()) {
            const QString name = t.fieldGet("NAME").toString().trimmed();
            EXPECT_EQ(t.fieldGet("NOTE").toString(), memoFor(name)) << name.toStdString();
            names << name;
        }
        EXPECT_EQ(t.lastError(), "");
        return names;
    }

    // Every shown record is found by a seek on its own key.
    static void seekEach(Table& t) {
        QList<std::pair<QString, quint32>> records;
        ASSERT_TRUE(t.setOrder(0));
        for (t.goTop(); !t.eof(); t.skip())
            records.append({t.fieldGet("NAME").toString(), t.recNo()});
        ASSERT_TRUE(t.setOrder(1));
        for (const auto& [name, recno] : records) {
            EXPECT_TRUE(t.seek(name)) << name.toStdString();
            EXPECT_EQ(t.recNo(), recno) << name.toStdString();
        }
    }

    QStringList sideFiles() const {
        return QDir(dir_.path())
            .entryList(QDir::Files | QDir::Hidden)
            .filter(QRegularExpression("^\\."));
    }
};

TEST_F(TableSafetyTest, PackAndZapKeepModeAndGroupForOtherUsers) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: changing a file's group to another one";
    const struct group* daemon = ::getgrnam("daemon");
    const QString runuser = QStandardPaths::findExecutable("runuser");
    if (!daemon || runuser.isEmpty()) GTEST_SKIP() << "no group daemon or no runuser";
    const gid_t gid = daemon->gr_gid;
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0775), 0);
    ASSERT_EQ(::chown(QFile::encodeName(dir_.path()).constData(), 0, gid), 0);
    for (const bool zap : {false, true}) {
        SCOPED_TRACE(zap ? "zap" : "pack");
        makeNames(30);
        for (const char* name : {"names.dbf", "names.dbt", "names.ntx"}) {
            const QByteArray file = QFile::encodeName(path(name));
            ASSERT_EQ(::chmod(file.constData(), 0664), 0);
            ASSERT_EQ(::chown(file.constData(), 0, gid), 0);
        }
        {
            Table t;
            ASSERT_TRUE(t.open("names", {false, false}));
            ASSERT_TRUE(t.setIndex("names.ntx"));
            ASSERT_TRUE(zap ? t.zap() : t.pack()) << t.lastError().toStdString();
        }
        for (const char* name : {"names.dbf", "names.dbt", "names.ntx"}) {
            struct stat st;
            ASSERT_EQ(::stat(QFile::encodeName(path(name)).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0664u) << name;
            EXPECT_EQ(st.st_gid, gid) << name;
            EXPECT_EQ(st.st_uid, 0u) << name;
        }
        // Another member of the group opens it for writing.
        QProcess other;
        other.start(runuser, {"-u", "nobody", "-g", "daemon", "--", QStringLiteral(QF_CRASHWRITER),
                              "open", path("names.dbf"), path("names.ntx")});
        ASSERT_TRUE(other.waitForFinished(60000));
        EXPECT_EQ(other.exitCode(), 0)
            << (other.readAllStandardOutput() + other.readAllStandardError()).toStdString();
        EXPECT_EQ(other.readAllStandardOutput().trimmed(), zap ? "0 records" : "20 records");
    }
}

// A table put in place and a file replaced by another member of the group,
// who may not give a file to root: the new files keep the old ones' mode and
// group, so the rest of the group can still write them.
TEST_F(TableSafetyTest, AReplaceByAnotherGroupMemberKeepsModeAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as another user";
    const struct group* daemon = ::getgrnam("daemon");
    if (!daemon) GTEST_SKIP() << "no group daemon";
    const gid_t gid = daemon->gr_gid;
    // The group's folder, as a group keeps its tables.
    ASSERT_EQ(::chown(QFile::encodeName(dir_.path()).constData(), 0, gid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 02775), 0);
    const QList<FieldDef> structure = {{"NAME", 'C', 10, 0}, {"TEXT", 'M', 10, 0}};
    QString why;
    ASSERT_TRUE(Table::create(path("t.dbf"), structure, &why)) << why.toStdString();
    writeAll(path("s.txt"), "old");
    const char* replaced[] = {"t.dbf", "t.dbt", "s.txt"};
    for (const char* name : replaced) {
        const QByteArray file = QFile::encodeName(path(name));
        ASSERT_EQ(::chown(file.constData(), 0, gid), 0);
        ASSERT_EQ(::chmod(file.constData(), 0664), 0);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::umask(022);
        if (::setgroups(1, &gid) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        QString error;
        qf::rt::tablereplace::ExclusiveHold hold;
        if (!Table::create(path("n.dbf"), structure, &error) ||
            !hold.take(path("t.dbf"), path("t.dbt"), &error) ||
            !qf::rt::tablereplace::putInPlace(path("n.dbf"), path("n.dbt"), path("t.dbf"),
                                              path("t.dbt"), &error))
            ::_exit(4);
        writeAll(path("s.new"), "new");
        ::_exit(qf::rt::atomicReplace(path("s.new"), path("s.txt"), &error) ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readAll(path("s.txt")), "new");
    for (const char* name : replaced) {
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(path(name)).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u) << name;
        EXPECT_EQ(st.st_mode & 07777, 0664u) << name;
        EXPECT_EQ(st.st_gid, gid) << name;
    }
}

// A replace that fails before its commit, and whose moves back fail too (a
// folder that drops out): the old pair stays, and each given file is still
// there, under its own name or under the work name the error gives.
TEST_F(TableSafetyTest, AFailedReplaceLeavesEveryGivenFileWhereItSays) {
    const QList<FieldDef> structure = {{"NAME", 'C', 10, 0}, {"TEXT", 'M', 10, 0}};
    QString why;
    ASSERT_TRUE(Table::create(path("t.dbf"), structure, &why)) << why.toStdString();
    ASSERT_TRUE(Table::create(path("n.dbf"), structure, &why)) << why.toStdString();
    writeAll(path("n.dbt"), readAll(path("n.dbt")) + "new memo");
    QMap<QString, QByteArray> given, old;
    for (const char* f : {"n.dbf", "n.dbt"}) given[f] = readAll(path(f));
    for (const char* f : {"t.dbf", "t.dbt"}) old[f] = readAll(path(f));
    const struct {
        const char* what;
        std::function<bool(const QString&, const QString&)> fails;
        const char* left;  // where n.dbt ends, named by the error unless it went back
    } cases[] = {
        {"the table's move fails",
         [](const QString& from, const QString&) { return from.endsWith("/n.dbf"); }, "n.dbt"},
        {"the table's move and the memo file's move back fail",
         [](const QString& from, const QString& to) {
             return from.endsWith("/n.dbf") || to.endsWith("/n.dbt");
         },
         ".t.dbt.new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        {
            qf::rt::fileio::setRenameFault(c.fails);
            EXPECT_FALSE(qf::rt::tablereplace::putInPlace(path("n.dbf"), path("n.dbt"),
                                                          path("t.dbf"), path("t.dbt"), &error));
            qf::rt::fileio::setRenameFault({});
        }
        for (const char* f : {"t.dbf", "t.dbt"}) EXPECT_EQ(readAll(path(f)), old[f]) << f;
        EXPECT_EQ(readAll(path("n.dbf")), given["n.dbf"]);
        EXPECT_EQ(readAll(path(c.left)), given["n.dbt"]);
        EXPECT_EQ(error.contains(path(".t.dbt.new")), QString(c.left) != "n.dbt")
            << error.toStdString();
        if (QFile::exists(path(".t.dbt.new"))) {
            ASSERT_TRUE(QFile::rename(path(".t.dbt.new"), path("n.dbt")));
        }
    }
}

// A commit marker that cannot be written (a full disk, a failing one) stops
// a replace and a pack before anything moves, and its own cause is told.
TEST_F(TableSafetyTest, AMarkerThatCannotBeWrittenIsToldByItsCause) {
    const QList<FieldDef> structure = {{"NAME", 'C', 10, 0}, {"TEXT", 'M', 10, 0}};
    QString why;
    ASSERT_TRUE(Table::create(path("t.dbf"), structure, &why)) << why.toStdString();
    {
        Table t;
        ASSERT_TRUE(t.open(path("t.dbf"), {false, false}));
        ASSERT_TRUE(t.append());
        ASSERT_TRUE(t.fieldPut("NAME", "gone"));
        ASSERT_TRUE(t.deleteRecord());
        ASSERT_TRUE(t.commit());
    }
    for (const int cause : {ENOSPC, EIO}) {
        SCOPED_TRACE(cause);
        const QString told = QString::fromLocal8Bit(std::strerror(cause));
        ASSERT_TRUE(Table::create(path("n.dbf"), structure, &why)) << why.toStdString();
        QMap<QString, QByteArray> given, old;
        for (const char* f : {"n.dbf", "n.dbt"}) given[f] = readAll(path(f));
        for (const char* f : {"t.dbf", "t.dbt"}) old[f] = readAll(path(f));
        qf::rt::tablereplace::setMarkerFault([cause](const QString&) { return cause; });
        QString error;
        EXPECT_FALSE(qf::rt::tablereplace::putInPlace(path("n.dbf"), path("n.dbt"), path("t.dbf"),
                                                      path("t.dbt"), &error));
        // Told by the table, never by the marker, a name of the program's own.
        EXPECT_EQ(error, "Cannot replace " + path("t.dbf") + ": " + told);
        Table t;
        ASSERT_TRUE(t.open(path("t.dbf"), {false, false}));
        EXPECT_FALSE(t.pack());
        EXPECT_TRUE(t.lastError().contains("Cannot replace " + path("t.dbf") + ": " + told))
            << t.lastError().toStdString();
        qf::rt::tablereplace::setMarkerFault({});
        ASSERT_TRUE(t.close());
        for (const char* f : {"t.dbf", "t.dbt"}) EXPECT_EQ(readAll(path(f)), old[f]) << f;
        for (const char* f : {"n.dbf", "n.dbt"}) EXPECT_EQ(readAll(path(f)), given[f]) << f;
        EXPECT_TRUE(sideFiles().isEmpty()) << sideFiles().join(' ').toStdString();
    }
}

// A pack refused at its work name, which another member's file holds in a
// folder that keeps each file for its owner, names that work name with what
// frees it, never the table; the table stays as it was.
TEST_F(TableSafetyTest, APackRefusedAtItsWorkNameNamesTheWorkName) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as the clerk and another member";
    makeNames(4);
    const QByteArray dbf = readAll(path("names.dbf")), dbt = readAll(path("names.dbt"));
    writeAll(path(".names.dbf.new"), "the member's");
    const QByteArray folder = QFile::encodeName(dir_.path());
    ASSERT_EQ(::chmod(folder.constData(), 01777), 0);
    // The clerk's table, which anyone who may write in such a folder could
    // have moved there, is everyone's to write.
    for (const char* f : {"names.dbf", "names.dbt", "names.ntx"}) {
        ASSERT_EQ(::chown(QFile::encodeName(path(f)).constData(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path(f)).constData(), 0666), 0);
    }
    ASSERT_EQ(::chown(QFile::encodeName(path(".names.dbf.new")).constData(), 4322, 4322), 0);
    {
        const qf::test::RootAgainAtEnd root(folder.toStdString());
        ::setfsgid(65534);
        ::setfsuid(65534);
        Table t;
        ASSERT_TRUE(t.open("names", {false, false})) << t.lastError().toStdString();
        EXPECT_FALSE(t.pack());
        EXPECT_EQ(t.causeAt(), path(".names.dbf.new"));
        EXPECT_EQ(t.cause(), qf::rt::FailCause::NameTaken);
        EXPECT_TRUE(t.lastError().startsWith("Cannot write " + path(".names.dbf.new") + ": "))
            << t.lastError().toStdString();
    }
    EXPECT_EQ(readAll(path("names.dbf")), dbf);
    EXPECT_EQ(readAll(path("names.dbt")), dbt);
    EXPECT_EQ(readAll(path(".names.dbf.new")), "the member's");
}

TEST_F(TableSafetyTest, AMemoFileWithoutEndMarksIsDamagedAndNotPacked) {
    makeNames(6);
    QByteArray dbt = readAll(path("names.dbt"));
    dbt.replace('\x1a', ' ');
    writeAll(path("names.dbt"), dbt);
    const QByteArray dbf = readAll(path("names.dbf"));
    Table t;
    ASSERT_TRUE(t.open("names", {false, false}));
    EXPECT_FALSE(t.fieldGet("NOTE").isValid());
    EXPECT_TRUE(t.lastError().contains("names.dbt")) << t.lastError().toStdString();
    EXPECT_TRUE(t.lastError().contains("no end mark")) << t.lastError().toStdString();
    EXPECT_FALSE(t.pack());
    EXPECT_TRUE(t.lastError().contains("no end mark")) << t.lastError().toStdString();
    t.close();
    EXPECT_EQ(readAll(path("names.dbt")), dbt);
    EXPECT_EQ(readAll(path("names.dbf")), dbf);
    EXPECT_EQ(sideFiles(), QStringList());
}

TEST_F(TableSafetyTest, TheNextOpenFinishesACommittedPackAndUndoesAnUncommittedOne) {
    makeNames(9);
    const QByteArray oldDbf = readAll(path("names.dbf")), oldDbt = readAll(path("names.dbt"));
    {
        Table t;
        ASSERT_TRUE(t.open("names", {false, false}));
        ASSERT_TRUE(t.pack());
    }
    const QByteArray newDbf = readAll(path("names.dbf")), newDbt = readAll(path("names.dbt"));
    ASSERT_NE(newDbt, oldDbt);
    const QStringList all = {"n000", "n001", "n003", "n004", "n006", "n007"};
    struct State {
        const char* what;
        QByteArray dbf, dbt, workDbf, workDbt;
        bool marker;
        quint32 records;  // 9: the old table, 6: the new one
    };
    const State states[] = {
        {"killed while writing the work files", oldDbf, oldDbt, newDbf, newDbt, false, 9},
        {"only the memo work file written", oldDbf, oldDbt, {}, newDbt, false, 9},
        {"committed, nothing moved", oldDbf, oldDbt, newDbf, newDbt, true, 6},
        {"committed, memo file moved", oldDbf, newDbt, newDbf, {}, true, 6},
        {"committed, both moved", newDbf, newDbt, {}, {}, true, 6},
    };
    for (const State& s : states) {
        SCOPED_TRACE(s.what);
        writeAll(path("names.dbf"), s.dbf);
        writeAll(path("names.dbt"), s.dbt);
        if (!s.workDbf.isEmpty()) writeAll(path(".names.dbf.new"), s.workDbf);
        if (!s.workDbt.isEmpty()) writeAll(path(".names.dbt.new"), s.workDbt);
        if (s.marker) writeAll(path(".names.dbf.replace"), {});
        for (const Table::Mode mode : {Table::Mode{true, true}, Table::Mode{false, false}}) {
            Table t;
            ASSERT_TRUE(t.open("names", mode)) << t.lastError().toStdString();
            EXPECT_EQ(t.recCount(), s.records);
            EXPECT_EQ(shown(t), all);
            EXPECT_EQ(sideFiles(), QStringList());
        }
    }
    // A committed pack is finished only by an opener that has the table to
    // itself; while another program holds it, the open is refused.
    writeAll(path("names.dbf"), oldDbf);
    writeAll(path("names.dbt"), newDbt);
    writeAll(path(".names.dbf.new"), newDbf);
    writeAll(path(".names.dbf.replace"), {});
    const int holder = ::open(QFile::encodeName(path("names.dbf")).constData(), O_RDWR);
    ASSERT_GE(holder, 0);
    ASSERT_TRUE(qf::rt::tablelock::tryLock(holder, qf::rt::tablelock::openMode(),
                                           qf::rt::tablelock::Kind::Read, nullptr));
    Table refused;
    EXPECT_FALSE(refused.open("names", {true, true}));
    EXPECT_TRUE(refused.refused()) << refused.lastError().toStdString();
    EXPECT_EQ(readAll(path("names.dbf")), oldDbf);
    ::close(holder);
    Table reader;
    ASSERT_TRUE(reader.open("names", {true, true})) << reader.lastError().toStdString();
    EXPECT_EQ(reader.recCount(), 6u);
    EXPECT_EQ(shown(reader), all);
}

TEST_F(TableSafetyTest, AnIndexOutOfStepWithItsTableIsRebuiltWhenOpened) {
    makeNames(120);
    const QByteArray good = readAll(path("names.ntx"));
    // What a torn split leaves: a sound tree that lacks most keys.
    const auto key = qf::rt::KeyExpression::parse(QStringLiteral("NAME"),
                                                  {{QByteArray("NAME"), 'C', 1, 12, 0}}, nullptr);
    ASSERT_TRUE(key);
    auto setPending = [&](quint32 n) {
        QByteArray ntx = readAll(path("names.ntx"));
        qToLittleEndian<quint32>(n, ntx.data() + 1020);
        writeAll(path("names.ntx"), ntx);
    };
    auto tornIndex = [&] {
        ASSERT_TRUE(NtxIndex::create(path("names.ntx"), *key, false,
                                     {{QByteArray("n000").leftJustified(12), 1}}));
    };
    struct Case {
        const char* what;
        std::function<void()> damage;
        bool rebuilt;
    };
    const Case cases[] = {
        {"an update died half-done",
         [&] {
             tornIndex();
             setPending(1);
         },
         true},
        {"the table was packed without its index",
         [&] {
             writeAll(path("names.ntx"), good);
             Table t;
             ASSERT_TRUE(t.open("names", {false, false}));
             ASSERT_TRUE(t.pack());
         },
         true},
        {"an index of another program (no stamp) after our pack",
         [&] {
             QByteArray ntx = readAll(path("names.ntx"));
             qToLittleEndian<quint32>(0, ntx.data() + 1016);
             writeAll(path("names.ntx"), ntx);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage();
        for (const bool readOnly : {true, false}) {
            Table t;
            ASSERT_TRUE(t.open("names", {true, readOnly}));
            ASSERT_TRUE(t.setIndex("names.ntx")) << t.lastError().toStdString();
            seekEach(t);
        }
        const QByteArray ntx = readAll(path("names.ntx"));
        EXPECT_EQ(qFromLittleEndian<quint32>(ntx.constData() + 1020), 0u) << "nothing pending";
        EXPECT_EQ(qFromLittleEndian<quint32>(ntx.constData() + 1016),
                  qFromLittleEndian<quint32>(readAll(path("names.dbf")).constData() + 24))
            << "built for this pack of the table";
    }

    // Pending updates of a live writer are no damage: the index is used as it is.
    {
        Table t;
        ASSERT_TRUE(t.open("names", {true, true}));
        ASSERT_TRUE(t.createIndex("names.ntx", "NAME"));
    }
    setPending(1);
    const int writer = ::open(QFile::encodeName(path("names.ntx")).constData(), O_RDWR);
    ASSERT_GE(writer, 0);
    ASSERT_TRUE(qf::rt::tablelock::tryLock(writer, qf::rt::tablelock::indexUpdate(),
                                           qf::rt::tablelock::Kind::Read, nullptr));
    const QByteArray before = readAll(path("names.ntx"));
    {
        Table t;
        ASSERT_TRUE(t.open("names", {true, true}));
        ASSERT_TRUE(t.setIndex("names.ntx")) << t.lastError().toStdString();
    }
    EXPECT_EQ(readAll(path("names.ntx")), before) << "not rebuilt under a live writer";
    ::close(writer);
}

TEST_F(TableSafetyTest, AnIndexThatCannotBeRebuiltIsRefused) {
    makeNames(40);
    {
        Table t;
        ASSERT_TRUE(t.open("names", {false, false}));
        ASSERT_TRUE(t.pack());  // the index is now out of step
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path("names.ntx")).constData(), 0444), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
    const QByteArray before = readAll(path("names.ntx"));
    // Root may write any file: the opener runs as another user then.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        Table t;
        if (!t.open(path("names.dbf"), {true, true})) ::_exit(4);
        const bool refused = !t.setIndex(path("names.ntx")) &&
                             t.lastError().contains("names.ntx") &&
                             t.lastError().contains("packed");
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readAll(path("names.ntx")), before);
}

// A table made anew over a table with records on a disk without room for
// both new files (none at all, or a page for the table file only) replaces
// neither: the earlier pair stays byte for byte and opens with its records,
// no work file is left, and the error names the cause. With room it takes
// the place of both.
TEST_F(TableSafetyTest, ATableMadeAnewWithoutRoomReplacesNeitherFile) {
    const QList<FieldDef> structure = {{"NAME", 'C', 10, 0}, {"NOTE", 'M', 10, 0}};
    const struct {
        const char* row;
        int freedPages;  // of the filler, -1 for no full disk
        bool done;
    } rows[] = {
        {"full disk", 0, false},
        {"room for the table file only", 1, false},
        {"room for both", -1, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        QTemporaryDir dir;
        qf::test::NoRoom room(qf::test::NoRoomKind::FullDisk, dir.path());
        if (!room.unavailable().isEmpty()) GTEST_SKIP() << room.unavailable().toStdString();
        const QString table = room.path("t.dbf");
        QString why;
        ASSERT_TRUE(Table::create(table, structure, &why)) << why.toStdString();
        {
            Table t;
            ASSERT_TRUE(t.open(table, {false, false}));
            for (const char* name : {"Ada", "Bo"}) {
                ASSERT_TRUE(t.append());
                ASSERT_TRUE(t.fieldPut("NAME", name));
                ASSERT_TRUE(t.fieldPut("NOTE", QString(name).repeated(300)));
            }
            ASSERT_TRUE(t.close());
        }
        const QByteArray dbf = readAll(table), dbt = readAll(room.path("t.dbt"));
        if (r.freedPages >= 0) {
            ASSERT_TRUE(room.start());
            // The filler ends on a page boundary, so that exactly that many pages are free.
            const QString filler = room.path("filler");
            const qint64 pages = (QFileInfo(filler).size() + 4095) / 4096;
            ASSERT_TRUE(QFile::resize(filler, (pages - r.freedPages) * 4096));
        }
        const bool done = Table::create(table, structure, &why);
        EXPECT_EQ(done, r.done) << why.toStdString();
        EXPECT_EQ(room.names(), (QStringList{"t.dbf", "t.dbt"}));
        Table t;
        ASSERT_TRUE(t.open(table, {true, true})) << t.lastError().toStdString();
        EXPECT_EQ(t.recCount(), r.done ? 0u : 2u);
        if (r.done) continue;
        EXPECT_EQ(why, "Cannot write " + (r.freedPages == 0 ? table : room.path("t.dbt")) +
                           ": No space left on device");
        EXPECT_EQ(readAll(table), dbf);
        EXPECT_EQ(readAll(room.path("t.dbt")), dbt);
        EXPECT_EQ(t.fieldGet("NOTE").toString(), QString("Ada").repeated(300));
    }
}

// A pipe, a folder or a device under the name of a table, its memo file or
// its index is refused at once, naming it and what it is (a link with where
// it leads), by the open, the index and a table made anew; nothing waits for
// a writer of the pipe.
TEST_F(TableSafetyTest, ANameThatIsNoOrdinaryFileIsRefusedAtOnce) {
    const QList<FieldDef> structure = {{"NAME", 'C', 10, 0}, {"NOTE", 'M', 10, 0}};
    const auto pipe = [&](const QString& name) {
        QFile::remove(path(name));
        ASSERT_EQ(::mkfifo(QFile::encodeName(path(name)).constData(), 0644), 0);
    };
    const QString notOrdinary = ": it is not an ordinary file but a pipe";
    QString why;
    pipe("t.dbf");
    Table t;
    EXPECT_FALSE(t.open(path("t.dbf"), {}));
    EXPECT_EQ(t.lastError(), "Cannot open the table file " + path("t.dbf") + notOrdinary);
    EXPECT_FALSE(Table::create(path("t.dbf"), structure, &why));
    EXPECT_EQ(why, "Cannot open the table file " + path("t.dbf") + notOrdinary);
    EXPECT_EQ(QFileInfo(path("t.dbf")).isFile(), false);

    ASSERT_TRUE(Table::create(path("m.dbf"), structure, &why)) << why.toStdString();
    pipe("m.dbt");
    EXPECT_FALSE(t.open(path("m.dbf"), {}));
    EXPECT_EQ(t.lastError(), "Cannot open the memo file " + path("m.dbt") + notOrdinary);

    ASSERT_TRUE(Table::create(path("i.dbf"), {{"NAME", 'C', 10, 0}}, &why)) << why.toStdString();
    pipe("i.ntx");
    ASSERT_TRUE(t.open(path("i.dbf"), {}));
    EXPECT_FALSE(t.setIndex(path("i.ntx")));
    EXPECT_EQ(t.lastError(), "The index " + path("i.ntx") + " cannot be used" + notOrdinary);
    ASSERT_TRUE(t.close());

    ASSERT_TRUE(QDir().mkpath(path("f.dbf")));
    EXPECT_FALSE(t.open(path("f.dbf"), {}));
    EXPECT_EQ(t.lastError(), "Cannot open the table file " + path("f.dbf") +
                                 ": it is not an ordinary file but a folder");
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(path("d.dbf")).constData()), 0);
    EXPECT_FALSE(t.open(path("d.dbf"), {}));
    EXPECT_EQ(t.lastError(), "Cannot open the table file " + path("d.dbf") +
                                 ": it is a link to /dev/zero, which is not an ordinary file but "
                                 "a device");
    // A link to nothing (a share not mounted) leads nowhere; it is no missing table.
    ASSERT_EQ(::symlink("/nonexistent-share/n.dbf", QFile::encodeName(path("n.dbf")).constData()),
              0);
    EXPECT_FALSE(t.open(path("n.dbf"), {}));
    EXPECT_EQ(t.lastError(), "The name of the table file " + path("n.dbf") +
                                 " leads nowhere: it is a link to /nonexistent-share/n.dbf, which "
                                 "does not exist.");
}

}  // namespace
