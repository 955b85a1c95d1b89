// A file written whole or not at all, and a file opened by name that is a
// regular file or refused at once.
#include "runtime/fs/atomicfile.h"

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <cstdio>
#include <functional>

#include "harness/filebytes.h"
#include "harness/noroom.h"
#include "harness/othermember.h"
#include "harness/startfolderfixture.h"
#include "runtime/fs/door.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/fs/heldfiles.h"
#include "runtime/fs/journal.h"
#include "runtime/fs/resolve.h"

using namespace qf::rt;

namespace {

class AtomicFile : public qf::test::StartFolderTest {};

// Bytes of `size` that differ from the earlier file's at every place.
QByteArray newBytes(qsizetype size) {
    QByteArray data(size, '\0');
    for (qsizetype i = 0; i < size; ++i) data[i] = char('a' + i % 23);
    return data;
}

// A write over an existing file where the disk is full, has room for a few
// pages only, or a file may not grow past 4,096 bytes: told done only where
// the new bytes are whole on the disk, else told failed naming the file and
// the cause, with the earlier bytes in place and no work file left. Sizes
// run from one byte to past every buffer.
TEST_F(AtomicFile, AWriteWithoutRoomIsRefusedAndTheEarlierFileStays) {
    const QByteArray earlier(3000, 'E');
    const struct {
        qf::test::NoRoomKind kind;
        qint64 freed;  // bytes of the full disk's filler given back
        const char* row;
    } rooms[] = {
        {qf::test::NoRoomKind::FullDisk, 0, "full disk"},
        {qf::test::NoRoomKind::FullDisk, 16384, "room for a few pages"},
        {qf::test::NoRoomKind::FileSizeLimit, 0, "file-size limit of 4096 bytes"},
    };
    for (const auto& room : rooms) {
        for (const qsizetype size : {1, 500, 4096, 8000, 70000}) {
            SCOPED_TRACE(std::string(room.row) + ", " + std::to_string(size) + " bytes");
            QTemporaryDir dir;
            qf::test::NoRoom noRoom(room.kind, dir.path(), 4096);
            if (!noRoom.unavailable().isEmpty()) GTEST_SKIP() << noRoom.unavailable().toStdString();
            const QString file = noRoom.path("notes.txt");
            qf::test::writeAll(file, earlier);
            ASSERT_TRUE(noRoom.start());
            if (room.freed > 0) {
                const QString filler = noRoom.path("filler");
                ASSERT_TRUE(QFile::resize(filler, QFileInfo(filler).size() - room.freed));
            }
            const bool fits = room.kind == qf::test::NoRoomKind::FileSizeLimit ? size <= 4096
                              : room.freed > 0                                 ? size <= 8000
                                                                               : false;
            QString error;
            const bool done = atomicWrite(file, newBytes(size), &error);
            const int cause = errno;
            noRoom.stop();
            EXPECT_EQ(done, fits) << error.toStdString();
            EXPECT_EQ(qf::test::readAll(file), fits ? newBytes(size) : earlier);
            EXPECT_EQ(noRoom.names(), QStringList{"notes.txt"});
            if (!fits) {
                // A file-size limit is told as such, never as a full disk.
                const QString told =
                    room.kind == qf::test::NoRoomKind::FileSizeLimit
                        ? "File too large.\nHave the IT raise the limit this user has on the size "
                          "of a file, then try again."
                        : "No space left on device.\nMake room on the disk that holds " +
                              noRoom.folder() + ", then try again.";
                EXPECT_EQ(error, "Cannot write " + file + ": " + told);
                EXPECT_EQ(cause, room.kind == qf::test::NoRoomKind::FileSizeLimit ? EFBIG : ENOSPC);
            }
        }
    }
}

// A write through a link writes the file it leads to and keeps the link; a
// write over a file keeps its mode; a pipe or a folder under the name is
// refused, saying what it is, and stays.
// A disk that fails as the folder is flushed once a whole file took its name
// (an input/output error): each writer of a whole file tells it, never as
// done, saying that the file is in place, naming the folder, and, where it
// tells a remedy, the disk to bring back. The file holds the new bytes.
TEST_F(AtomicFile, AFolderThatCannotBeFlushedIsTold) {
    const QString folder = QDir::cleanPath(dir_.path());
    const QString placed = "was written, but its folder " + folder +
                           " could not be flushed to its disk, so it may be lost if the computer "
                           "stops: Input/output error";
    const QString remedy = ".\nBring back the disk that holds " + folder + ", then try again.";
    const struct {
        const char* writer;
        const char* name;
        std::function<bool(QString*)> write;
        bool remedied;  // its message says what frees the cause
    } writers[] = {
        {"atomicWrite", "notes.txt",
         [&](QString* error) { return atomicWrite(path("notes.txt"), "new", error); }, true},
        {"createWhole", "scan.bmp",
         [&](QString* error) { return createWhole(path("scan.bmp"), "new", nullptr, error); },
         true},
        {"atomicReplace", "card.pdf",
         [&](QString* error) {
             writeFile("card.pdf.part", "new");
             return atomicReplace(path("card.pdf.part"), path("card.pdf"), error);
         },
         false},
        {"writeRecord", "note.rec",
         [&](QString* error) { return writeRecord(path("note.rec"), "new", error); }, false},
    };
    setFlushFault([&](const QString& flushed) { return QDir::cleanPath(flushed) == folder; });
    const auto noFault = qScopeGuard([] { setFlushFault({}); });
    for (const auto& w : writers) {
        SCOPED_TRACE(w.writer);
        if (QString(w.name) != "scan.bmp") writeFile(w.name, "old");
        QString error;
        errno = 0;
        EXPECT_FALSE(w.write(&error));
        EXPECT_EQ(errno, EIO);
        EXPECT_EQ(error.toStdString(),
                  (path(w.name) + " " + placed + (w.remedied ? remedy : QString())).toStdString());
        if (QString(w.name) == "note.rec") {
            EXPECT_EQ(readRecord(path(w.name)).body, "new");
        } else {
            EXPECT_EQ(qf::test::readAll(path(w.name)), "new");
        }
    }
}

TEST_F(AtomicFile, AWriteKeepsLinksAndModes) {
    writeFile("real.txt", "old");
    ASSERT_EQ(::symlink("real.txt", QFile::encodeName(path("link.txt")).constData()), 0);
    ASSERT_TRUE(atomicWrite(path("link.txt"), "new"));
    EXPECT_TRUE(QFileInfo(path("link.txt")).isSymLink());
    EXPECT_EQ(qf::test::readAll(path("real.txt")), "new");

    writeFile("kept.txt", "old");
    ASSERT_EQ(::chmod(QFile::encodeName(path("kept.txt")).constData(), 0640), 0);
    ASSERT_TRUE(atomicWrite(path("kept.txt"), "new"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path("kept.txt")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A pipe or a folder under the name stays what it is.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.txt")).constData(), 0644), 0);
    ASSERT_TRUE(QDir().mkpath(path("folder.txt")));
    for (const char* name : {"pipe.txt", "folder.txt"}) {
        QString error;
        EXPECT_FALSE(atomicWrite(path(name), "new", &error)) << name;
        EXPECT_EQ(error, "Cannot write " + path(name) + ": it is not an ordinary file but " +
                             (name[0] == 'p' ? "a pipe" : "a folder") +
                             ".\nMove what is under the name " + path(name) +
                             " away, then try again.");
    }
    struct stat pipe {};
    ASSERT_EQ(::lstat(QFile::encodeName(path("pipe.txt")).constData(), &pipe), 0);
    EXPECT_TRUE(S_ISFIFO(pipe.st_mode));
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
              (QStringList{"kept.txt", "link.txt", "pipe.txt", "real.txt"}));
}

// A link that names no file yet has the file made where it points, and
// stays; one that leads nowhere a file can be made (into a folder that is
// not there, a circle of links) writes nothing, names the link, and is told
// with what frees it: never removed, nor replaced by a file of its own.
TEST_F(AtomicFile, ALinkToNothingIsWrittenWhereItPoints) {
    ASSERT_TRUE(QDir().mkpath(path("exchange")));
    const struct {
        const char* name;
        const char* to;
        QString written;  // empty: refused
        QString why;
    } rows[] = {
        {"ydate.txt", "exchange/ydate.txt", path("exchange/ydate.txt"), {}},
        {"away.txt",
         "share/print.txt",
         {},
         "it is a link to share/print.txt, which does not exist"},
        {"circle.txt", "round.txt", {}, "it is a link in a circle of links that lead to no file"},
    };
    ASSERT_EQ(::symlink("circle.txt", QFile::encodeName(path("round.txt")).constData()), 0);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = path(row.name);
        ASSERT_EQ(::symlink(row.to, QFile::encodeName(name).constData()), 0);
        QString error;
        // As the yahrzeit list writes its exchange file.
        EXPECT_EQ(atomicWrite(name, "dates", &error, Held::YahrzeitExchange),
                  !row.written.isEmpty())
            << error.toStdString();
        if (!row.written.isEmpty()) {
            EXPECT_EQ(qf::test::readAll(row.written), "dates");
        } else {
            EXPECT_EQ(error.toStdString(),
                      ("Cannot write " + name + ": " + row.why + ".\nMake the link " + name +
                       " lead to the file, or bring back the disk it leads to, then try again.")
                          .toStdString());
        }
        char held[256] = {};
        EXPECT_GT(::readlink(QFile::encodeName(name).constData(), held, sizeof held - 1), 0);
        EXPECT_STREQ(held, row.to);
    }
    EXPECT_FALSE(QFileInfo::exists(path("share")));
    EXPECT_EQ(QDir(dir_.path()).entryList({".qf*"}, QDir::Files | QDir::Hidden), QStringList());
}

// Another member of the group replaces a file of the group's folder that
// it may write, which keeps its group and mode. The whole file takes the
// name and writes nothing into the file it replaces, so that who else could
// have put that file there takes no part; but it is a file this user may
// not write only its owner replaces, and in a folder that keeps each name
// for its owner, only root replaces root's file. Each refusal says what
// frees it, worded by the write's own walk whatever an earlier step was
// refused.
TEST_F(AtomicFile, AnotherMemberReplacesOnlyWhatItMayWriteAndTheFolderLetsItReplace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: becoming another user";
    const gid_t group = 100;
    ASSERT_EQ(::chown(QFile::encodeName(dir_.path()).constData(), 0, group), 0);
    // An earlier step's refusal by the link rule: a link anyone could have
    // put there, to a file not everyone may write.
    ASSERT_TRUE(QDir().mkpath(path("anyone")));
    ASSERT_EQ(::chmod(QFile::encodeName(path("anyone")).constData(), 0777), 0);
    writeFile("anyone.txt", "root's");
    ASSERT_EQ(::symlink("../anyone.txt", QFile::encodeName(path("anyone/link")).constData()), 0);
    const struct {
        mode_t folder, file;
        const char* refusal;  // empty: replaced
    } rows[] = {
        {02775, 0664, ""},
        {02775, 0644,
         "Cannot write %1: this user may not write it.\nHave the user root, who owns %1, let this "
         "user write it, then try again."},
        {03775, 0664,
         "Cannot replace %1: it belongs to the user root, and its folder %2 lets only the owner of "
         "a file replace or remove it.\nHave the user root, who owns the folder %2, let this user "
         "replace the files others own in it, then try again."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(
            QString("folder %1, file %2").arg(row.folder, 0, 8).arg(row.file, 0, 8).toStdString());
        ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), row.folder), 0);
        const QString file =
            path(QString("settings-%1-%2.ini").arg(row.folder, 0, 8).arg(row.file, 0, 8));
        writeFile(QFileInfo(file).fileName(), "earlier");
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 0, group), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), row.file), 0);
        EXPECT_EQ(qf::test::asOtherMember(
                      group,
                      [&] {
                          if (resolve(path("anyone/link")) ||
                              lastRefusedWalk().refused != WalkRecord::Refused::Arranged)
                              return false;
                          QString error;
                          const bool done = atomicWrite(file, "later", &error);
                          const QString want =
                              QString(row.refusal).replace("%1", file).replace("%2", dir_.path());
                          if (error != want) std::fprintf(stderr, "%s\n", qPrintable(error));
                          return done == !*row.refusal && (done || error == want);
                      }),
                  0);
        EXPECT_EQ(qf::test::readAll(file), *row.refusal ? "earlier" : "later");
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, row.file);
        EXPECT_EQ(st.st_gid, group);
    }
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

// A link is written through only as far as everyone who could have put it
// in its folder may write themselves: in a folder its group may write in, a
// link to the writer's private file is refused whoever made it, the writer,
// the folder's owner or root (in a sticky one too, where any member could
// have moved it in), naming the name, where it leads and who may not write
// there, with who can take it away and where it may lead instead, and
// nothing is written, also past a link of the writer's own; one to a file
// the group may write is followed whoever made it, and so is any link in a
// folder only its owner writes in to a file that owner may write. Past a
// link, a failure names both the name and the file it leads to. The
// folder's owner is a user number this computer knows no account of, and
// named so.
TEST_F(AtomicFile, ALinkIsWrittenThroughOnlyWhereTheRuleFollowsIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: becoming another user";
    constexpr uid_t kWriter = 65534, kOther = 4322, kFolderOwner = 4400;
    constexpr gid_t kGroup = 100;
    const QString data = path("data"), shared = path("shared"), mine = path("mine");
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0777), 0);
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_TRUE(QDir().mkpath(mine));
    ASSERT_EQ(::chown(QFile::encodeName(mine).constData(), kWriter, kGroup), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(mine).constData(), 0700), 0);
    const auto own = [](const QString& name, uid_t uid) {
        return ::lchown(QFile::encodeName(name).constData(), uid, kGroup) == 0;
    };
    const auto link = [](const QString& to, const QString& name) {
        QFile::remove(name);
        return ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(name).constData()) ==
               0;
    };
    const QString name = shared + "/notes.txt";
    const auto refusedBy = [&](const QString& makers, const QString& who) {
        return "a link to ../mine/dates.txt that " + makers + " could have put in its folder " +
               shared + ", and " + who + " enter the folder " + mine +
               ".\nHave the user number 4400, who owns the folder " + shared +
               ", or root remove the link " + name +
               "; if it should be there, make it lead to a file in a folder that every member "
               "who may write in " +
               shared + " may write in too, then try again.";
    };
    const QString refused = refusedBy(
        "the user number 4400, whom this computer does not know, or any member of the group users",
        "not every member of the group users may");
    // The link's own owner, where it is another member's, counts too.
    const QString refusedOther = refusedBy(
        "the user number 4400, whom this computer does not know, the user number 4322, "
        "whom this computer does not know, or any member of the group users",
        "not every member of the group users may");
    const struct {
        const char* what;
        mode_t folder;
        uid_t linkOwner;
        const char* to;
        bool viaOwnLink;  // the writer writes its own link in mine/, which leads to the other
        QString refusal;  // empty: written through
    } cases[] = {
        {"another member's link in a sticky group folder", 01775, kOther, "../mine/dates.txt",
         false, "it is " + refusedOther},
        {"past the writer's own link", 01775, kOther, "../mine/dates.txt", true,
         "it leads to " + name + ", which is " + refusedOther},
        {"another member's link in a group folder", 0775, kOther, "../mine/dates.txt", false,
         "it is " + refusedOther},
        {"the writer's own link in a sticky group folder", 01775, kWriter, "../mine/dates.txt",
         false, "it is " + refused},
        {"the folder owner's link in a sticky group folder", 01775, kFolderOwner,
         "../mine/dates.txt", false, "it is " + refused},
        {"root's link in a group folder, the IT's", 0775, 0, "../mine/dates.txt", false,
         "it is " + refused},
        {"another member's link to a file all may write, in a group folder",
         0775,
         kOther,
         "../data/dates.txt",
         false,
         {}},
        {"another's link in a folder only its owner writes in",
         0755,
         kOther,
         "../data/dates.txt",
         false,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString target = QDir::cleanPath(shared + "/" + c.to);
        for (const QString& file : {data + "/dates.txt", mine + "/dates.txt"}) {
            QFile::remove(file);
            writeFile(QDir(dir_.path()).relativeFilePath(file), "the old dates");
        }
        ASSERT_EQ(::chmod(QFile::encodeName(data + "/dates.txt").constData(), 0666), 0);
        ASSERT_EQ(::chown(QFile::encodeName(mine + "/dates.txt").constData(), kWriter, kGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(mine + "/dates.txt").constData(), 0600), 0);
        ASSERT_TRUE(link(c.to, name));
        ASSERT_TRUE(own(name, c.linkOwner));
        ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), kFolderOwner, kGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), c.folder), 0);
        const QString written = c.viaOwnLink ? mine + "/mine.txt" : name;
        if (c.viaOwnLink) {
            ASSERT_TRUE(link(name, written));
            ASSERT_TRUE(own(written, kWriter));
        }
        EXPECT_EQ(qf::test::asOtherMember(
                      kGroup,
                      [&] {
                          QString error;
                          const bool done = atomicWrite(written, "dates", &error);
                          const QString want = "Cannot write " + written + ": " + c.refusal;
                          if (done != c.refusal.isEmpty() || (!done && error != want))
                              std::fprintf(stderr, "%s\n", qPrintable(error));
                          return done == c.refusal.isEmpty() && (done || error == want);
                      }),
                  0);
        EXPECT_EQ(qf::test::readAll(target), c.refusal.isEmpty() ? "dates" : "the old dates");
        EXPECT_TRUE(QFileInfo(name).isSymLink());
        for (const QString& folder : {data, shared, mine})
            EXPECT_TRUE(
                QDir(folder).entryList({".qfwrite-*"}, QDir::Files | QDir::Hidden).isEmpty());
        QFile::remove(mine + "/mine.txt");
    }

    // A link refused at the file's folder is a name on the way to the file:
    // "it leads to <folder>, which is ...", with the remedy of a folder's link.
    ASSERT_TRUE(link("../mine", shared + "/sub"));
    ASSERT_TRUE(own(shared + "/sub", kOther));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01775), 0);
    EXPECT_EQ(qf::test::asOtherMember(
                  kGroup,
                  [&] {
                      QString error;
                      const QString want =
                          "Cannot write " + shared + "/sub/dates.txt: it leads to " + shared +
                          "/sub, which is a link to ../mine that the user number 4400, whom "
                          "this computer does not know, the user number 4322, whom this "
                          "computer does not know, or any member of the group users could "
                          "have put in its folder " +
                          shared +
                          ", and not every member of the group users may enter the "
                          "folder " +
                          mine + ".\nHave the user number 4400, who owns the folder " + shared +
                          ", or root remove the link " + shared +
                          "/sub; if it should be there, make it lead to a folder that every "
                          "member who may write in " +
                          shared + " may write in too, then try again.";
                      const bool as =
                          !atomicWrite(shared + "/sub/dates.txt", "dates", &error) && error == want;
                      if (!as) std::fprintf(stderr, "%s\n", qPrintable(error));
                      return as;
                  }),
              0);
    EXPECT_EQ(qf::test::readAll(mine + "/dates.txt"), "the old dates");
    ASSERT_TRUE(link("../data/dates.txt", name));

    // Past a link, the name and the file it leads to are both told: a link
    // of root's folder, which only root could have put there.
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), 0, 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0755), 0);
    EXPECT_EQ(qf::test::asOtherMember(kGroup,
                                      [&] {
                                          QString error;
                                          return !atomicWrite(name, "dates", &error) &&
                                                 error == "Cannot write " + name + " (a link to " +
                                                              data +
                                                              "/dates.txt): this user may not "
                                                              "make or replace files in its "
                                                              "folder " +
                                                              data +
                                                              ".\nHave the user root, who owns "
                                                              "the folder " +
                                                              data +
                                                              ", let this user write in it, then "
                                                              "try again.";
                                      }),
              0);
    // A link to a device names the link, which is what to move away.
    ASSERT_TRUE(link("/dev/zero", path("zero.txt")));
    QString error;
    EXPECT_FALSE(atomicWrite(path("zero.txt"), "dates", &error));
    EXPECT_EQ(error, "Cannot write " + path("zero.txt") +
                         ": it is a link to /dev/zero, which is not an ordinary file but a "
                         "device.\nMove what is under the name " +
                         path("zero.txt") + " away, then try again.");
}

// A whole file is never written over a file the program holds as a table's
// (a table, a memo file, an index, a replace's work file and marker: the
// kinds the table engine declares; those of the other makers are the
// keeping tests'), neither under its own name, in any letter case, nor
// where a link leads, whoever made the link: the clerk's own, root's, a
// chain of them; nor under a name of one that is a link to another file.
// The refusal names the name or the link and what the program holds it as,
// and says what frees the step; the files keep their bytes.
TEST_F(AtomicFile, AWholeFileIsNeverWrittenOverATable) {
    for (const char* table : {"layout.dbf", "layout.dbt", "prname.ntx", "FORMATS.DBF", "notes.dbf",
                              ".layout.dbf.new", ".layout.dbf.replace", "notes.txt"})
        writeFile(QStringLiteral("data/%1").arg(table), "the designs");
    ASSERT_TRUE(QDir().mkpath(path("start")));
    const auto link = [&](const QString& to, const QString& name) {
        QFile::remove(path(name));
        ASSERT_EQ(
            ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(path(name)).constData()),
            0);
    };
    // The file layer knows the tables as the clerk knows them, whatever
    // else a program links: this one links the file layer alone.
    const QString layouts = QStringLiteral("the layouts table of the program");
    const QString formats = QStringLiteral("the formats table of the program");
    const QString memo = QStringLiteral("the memo file of the layouts table of the program");
    const QString index = QStringLiteral("the name index of the prayer library of the program");
    const QString table = QStringLiteral("a table of the program");
    const QString newFile = QStringLiteral("a new file of a table the program is replacing");
    const QString marker = QStringLiteral("the marker of a table the program is replacing");
    const struct {
        const char* table;
        const char* name;  // the name written
        bool chain;        // through a link of the clerk's to the link
        QString what;      // what the program holds the table as
    } cases[] = {
        {"layout.dbf", "start/ydate.txt", false, layouts},
        {"layout.dbt", "start/ydate.txt", false, memo},
        {"prname.ntx", "start/card.pdf", false, index},
        {"FORMATS.DBF", "start/settings.ini", false, formats},
        {"notes.dbf", "start/x.txt", false, table},
        {"layout.dbf", "start/ydate.txt", true, layouts},
        {".layout.dbf.new", "start/card.pdf", false, newFile},
        {".layout.dbf.replace", "start/x.txt", false, marker},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " -> " + c.table);
        const QString target = QStringLiteral("../data/%1").arg(c.table);
        QString written = path(c.name);
        link(target, c.name);
        if (c.chain) {
            link(path(c.name), "mine.txt");
            written = path("mine.txt");
        }
        QString error;
        errno = 0;
        // As the yahrzeit list writes its exchange file, which it means.
        EXPECT_FALSE(atomicWrite(written, "dates", &error, Held::YahrzeitExchange));
        EXPECT_EQ(errno, EPERM);
        const QString first = c.chain ? path("mine.txt") : path(c.name);
        const QString linkText = c.chain ? path(c.name) : target;
        EXPECT_EQ(error, "Cannot write " + written + ": it is a link to " + linkText +
                             ", which is " + c.what + ".\nRemove the link " + first +
                             ", or make it lead to a file that is not one of the program's "
                             "own files, then try again.");
        EXPECT_EQ(qf::test::readAll(path("data/") + c.table), "the designs");
        EXPECT_TRUE(QFileInfo(path(c.name)).isSymLink());
        QFile::remove(path("mine.txt"));
    }
    // Asked under its own name, or under a name the program holds that
    // leads elsewhere: another name is chosen.
    const struct {
        const char* name;
        const char* to;  // where it is a link to, or none
        QString what;
    } named[] = {
        {"data/layout.dbf", nullptr, layouts},
        {"data/FORMATS.DBF", nullptr, formats},
        {"data/notes.dbf", nullptr, table},
        {"data/.layout.dbf.new", nullptr, newFile},
        {"start/layout.dbt", "../data/notes.txt", memo},
    };
    for (const auto& n : named) {
        SCOPED_TRACE(n.name);
        if (n.to) link(n.to, n.name);
        QString error;
        errno = 0;
        EXPECT_FALSE(atomicWrite(path(n.name), "dates", &error));
        EXPECT_EQ(errno, EPERM);
        EXPECT_EQ(error, "Cannot write " + path(n.name) + ": " + QFileInfo(n.name).fileName() +
                             " is " + n.what + ".\nChoose another name, then try again.");
    }
    for (const char* file :
         {"layout.dbf", "FORMATS.DBF", "notes.dbf", ".layout.dbf.new", "notes.txt"})
        EXPECT_EQ(qf::test::readAll(path("data/") + file), "the designs") << file;
    EXPECT_TRUE(QDir(path("data")).entryList({".qfwrite-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

// Another member changes a name while the write is under way, each time
// towards the designs table in another folder: a link put under the name
// once it was resolved (also where the clerk's own link led), the work file
// swapped for a link before it is put in place, the folder renamed and a
// link to the table's folder put in its place, the clerk's own link swapped
// for the member's while it is read (in a sticky group folder, the write as
// a clerk of the group). The designs stay byte for byte and their folder
// gains nothing; the write ends whole where the name was resolved, or is
// refused naming the name, its earlier bytes kept. No work file is left.
TEST_F(AtomicFile, ANameChangedWhileItIsWrittenIsNeverFollowed) {
    constexpr uid_t kClerk = 4321, kMember = 4322;
    constexpr gid_t kGroup = 100;
    const bool root = ::geteuid() == 0;
    const QString start = path("start"), data = path("data"), exchange = path("exchange");
    const QString designs = data + "/layout.dbf", name = start + "/ydate.txt";
    const QString letter = path("private/letter.txt");
    const auto replaceByLink = [](const QString& to, const QString& at) {
        ::unlink(QFile::encodeName(at).constData());
        ASSERT_EQ(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()),
                  0);
    };
    const struct {
        const char* what;
        const char* step;  // where the member acts
        bool clerksLink;   // the name is the clerk's link to exchange/ydate.txt
        bool handle;       // written through a handle on the start folder
        bool asClerk;      // needs root: the member's link is another user's
        std::function<void(const QString& at)> act;
        QString written;  // the file that gets the dates; empty: refused
        QString refusal;  // the start of the words of a refusal
    } cases[] = {
        {"a link put under the name once it was resolved",
         "whole file resolved",
         false,
         false,
         false,
         [&](const QString& at) { replaceByLink(designs, at); },
         name,
         {}},
        {"the same, written through a handle on its folder",
         "whole file resolved",
         false,
         true,
         false,
         [&](const QString& at) { replaceByLink(designs, at); },
         name,
         {}},
        {"a link put where the clerk's own link led",
         "whole file resolved",
         true,
         false,
         false,
         [&](const QString& at) { replaceByLink(designs, at); },
         exchange + "/ydate.txt",
         {}},
        {"the work file swapped for a link",
         "work file written",
         false,
         false,
         false,
         [&](const QString& at) { replaceByLink(designs, at); },
         {},
         "Cannot replace " + name + ": its work file " + start + "/.qfwrite-"},
        {"the folder renamed, a link to the table's folder in its place",
         "whole file resolved",
         false,
         false,
         false,
         [&](const QString&) {
             ASSERT_EQ(::rename(QFile::encodeName(start).constData(),
                                QFile::encodeName(start + ".real").constData()),
                       0);
             replaceByLink(data, start);
         },
         start + ".real/ydate.txt",
         {}},
        {"the clerk's link swapped for the member's while it is read",
         "link looked at",
         true,
         false,
         true,
         [&](const QString&) {
             ::setfsuid(0);
             replaceByLink(letter, name);
             EXPECT_EQ(::lchown(QFile::encodeName(name).constData(), kMember, kGroup), 0);
             ::setfsuid(kClerk);
         },
         {},
         "Cannot write " + name + ": it is a link to " + letter +
             " that the user root, the user number 4322, whom this computer does not know, or any "
             "member of the group users could have put in its folder " +
             start + ", and not every member of the group users may make files in the folder " +
             path("private")},
    };
    // The clerk reaches the start folder; root again at the end.
    const QByteArray top = QFile::encodeName(dir_.path());
    ASSERT_EQ(::chmod(top.constData(), 0755), 0);
    const qf::test::RootAgainAtEnd asRoot(top.toStdString());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.asClerk && !root) continue;
        ::unlink(QFile::encodeName(start).constData());
        for (const QString& folder : {start, start + ".real", data, exchange})
            QDir(folder).removeRecursively();
        writeFile("data/layout.dbf", "the designs");
        writeFile("private/letter.txt", "the clerk's letter");
        writeFile("exchange/ydate.txt", "earlier dates");
        writeFile("start/ydate.txt", "earlier dates");
        if (c.clerksLink) replaceByLink(exchange + "/ydate.txt", name);
        if (c.asClerk) {
            ASSERT_EQ(::lchown(QFile::encodeName(name).constData(), kClerk, kGroup), 0);
            ASSERT_EQ(::chown(QFile::encodeName(start).constData(), 0, kGroup), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(start).constData(), 01775), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(exchange).constData(), 0777), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(exchange + "/ydate.txt").constData(), 0666), 0);
            // The designs are the group's to write: only the link rule keeps them.
            ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0777), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(designs).constData(), 0666), 0);
            // The clerk's own letter, which only the clerk may write.
            ASSERT_EQ(::chown(QFile::encodeName(letter).constData(), kClerk, kGroup), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(letter).constData(), 0600), 0);
            ::setfsgid(kGroup);
            ::setfsuid(kClerk);
        }
        bool met = false;
        setStepHook([&](const QString& step, const QString& at) {
            if (met || step != c.step || (step == "link looked at" && at != "ydate.txt")) return;
            met = true;
            c.act(at);
        });
        QString error;
        const Folder folder = openFolder(start);
        const bool done =
            c.handle ? atomicWrite(folder, "ydate.txt", "dates", &error, Held::YahrzeitExchange)
                     : atomicWrite(name, "dates", &error, Held::YahrzeitExchange);
        setStepHook({});
        ::setfsuid(0);
        ::setfsgid(0);
        EXPECT_TRUE(met);
        EXPECT_EQ(done, !c.written.isEmpty()) << error.toStdString();
        if (done) {
            EXPECT_EQ(qf::test::readAll(c.written), "dates");
            EXPECT_FALSE(QFileInfo(c.written).isSymLink());
        } else {
            EXPECT_TRUE(error.startsWith(c.refusal)) << error.toStdString();
            EXPECT_EQ(qf::test::readAll(c.clerksLink ? exchange + "/ydate.txt" : name),
                      "earlier dates");
        }
        EXPECT_EQ(QFileInfo(name).isSymLink(), c.clerksLink);
        EXPECT_EQ(qf::test::readAll(designs), "the designs");
        EXPECT_EQ(qf::test::readAll(letter), "the clerk's letter");
        EXPECT_EQ(QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"layout.dbf"});
        for (const QString& at : {start, start + ".real", exchange})
            EXPECT_EQ(
                QDir(at).entryList({".qfwrite-*"}, QDir::AllEntries | QDir::Hidden | QDir::System),
                QStringList());
    }
    if (!root) GTEST_SKIP() << "another user's link needs root";
}

// A folder on the way is swapped for a link, and back, between the walk's
// open of it and its look at what the name is: the folder is named as the
// cause, never the file's name, which is free, and the remedy, followed as
// told, frees the write. Nothing is written where the link led.
TEST_F(AtomicFile, AFolderSwappedBetweenTwoStepsIsNamedAsTheFolder) {
    const QString prints = path("share/prints"), card = prints + "/card.pdf";
    ASSERT_TRUE(QDir().mkpath(path("share/elsewhere")));
    ASSERT_TRUE(QDir().mkpath(path("share/aside")));
    ASSERT_EQ(::symlink("elsewhere", QFile::encodeName(prints).constData()), 0);
    bool met = false;
    setStepHook([&](const QString& step, const QString& at) {
        if (met || step != "folder not opened" || at != prints) return;
        met = true;
        ASSERT_EQ(::unlink(QFile::encodeName(prints).constData()), 0);
        ASSERT_EQ(::rename(QFile::encodeName(path("share/aside")).constData(),
                           QFile::encodeName(prints).constData()),
                  0);
    });
    QString error;
    EXPECT_FALSE(atomicWrite(card, "the card", &error));
    setStepHook({});
    EXPECT_TRUE(met);
    EXPECT_EQ(error, "Cannot write " + card + ": the folder " + prints +
                         " was replaced by another while it was opened.\nKeep others from "
                         "changing the folder " +
                         prints + " while the step runs, then try again.");
    // As told.
    EXPECT_TRUE(atomicWrite(card, "the card", &error)) << error.toStdString();
    EXPECT_EQ(qf::test::readAll(card), "the card");
    EXPECT_EQ(QDir(path("share/elsewhere"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

// A name that is not a regular file is refused at once, saying what it is,
// also where an open would wait (a pipe without a writer); a link is
// followed; a missing file answers ENOENT.
TEST_F(AtomicFile, OpeningByNameTakesOnlyARegularFile) {
    writeFile("table.dbf", "bytes");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.dbf")).constData(), 0644), 0);
    ASSERT_TRUE(QDir().mkpath(path("folder.dbf")));
    ASSERT_EQ(::symlink("table.dbf", QFile::encodeName(path("link.dbf")).constData()), 0);
    ASSERT_EQ(::symlink("circle.dbf", QFile::encodeName(path("circle.dbf")).constData()), 0);
    ASSERT_EQ(::symlink("folder.dbf", QFile::encodeName(path("folderlink.dbf")).constData()), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(path("socket.dbf"));
    ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const struct {
        QString name;
        const char* what;  // nullptr: opens
        int cause;
    } cases[] = {
        {"table.dbf", nullptr, 0},
        {"link.dbf", nullptr, 0},
        {"pipe.dbf", "a pipe", EINVAL},
        {"folder.dbf", "a folder", EISDIR},
        {"socket.dbf", "a socket", EINVAL},
        {"/dev/null", "a device", EINVAL},
        {"circle.dbf", "it is a link in a circle of links that lead to no file", ELOOP},
        {"missing.dbf", nullptr, ENOENT},
        // A link is named with where it leads.
        {"folderlink.dbf", "it is a link to folder.dbf, which is not an ordinary file but a folder",
         EISDIR},
    };
    for (const auto& c : cases) {
        const QString file = c.name.startsWith('/') ? c.name : path(c.name);
        for (const bool writable : {false, true}) {
            SCOPED_TRACE(c.name.toStdString() + (writable ? " to write" : " to read"));
            QString error;
            errno = 0;
            // To write, through the door, as every open for writing goes.
            int fd = -1;
            if (!writable) {
                fd = openRegularFile(file, &error);
            } else if (const std::optional<Resolved> found = resolve(file, &error)) {
                fd = openToWrite(*found, meantAt(*found), {Opening::InPlace}, &error).release();
            }
            const int cause = errno;
            if (fd >= 0) {
                EXPECT_EQ(c.cause, 0);
                EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
                EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
                ::close(fd);
                continue;
            }
            EXPECT_EQ(cause, c.cause);
            if (c.what)
                EXPECT_EQ(error, QString(c.what).startsWith("it is ")
                                     ? QString(c.what)
                                     : QString("it is not an ordinary file but ") + c.what);
            else
                EXPECT_EQ(error, std::strerror(c.cause));
            const auto read = readRegularFile(file, &error);
            EXPECT_FALSE(read.has_value());
        }
    }
    ::close(listener);
    EXPECT_EQ(readRegularFile(path("link.dbf")).value_or("none"), "bytes");
}

// A folder is removed with what it holds without ever following a link: a
// link in it goes as a link, and a name that is a link (to a folder, a
// file, nothing) is no folder to empty. What the links lead to stays byte
// for byte; each name is told as what it is.
TEST_F(AtomicFile, RemovingAFolderNeverFollowsALink) {
    const QString outside = path("outside") + "/";
    ASSERT_TRUE(QDir().mkpath(outside + "photos"));
    writeFile("outside/letter.txt", "letter");
    writeFile("outside/photos/photo.jpg", "photo");
    const auto link = [&](const QString& to, const QString& name) {
        ASSERT_EQ(
            ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(path(name)).constData()),
            0);
    };
    const QString work = path("work") + "/";
    ASSERT_TRUE(QDir().mkpath(work + "inner"));
    writeFile("work/copy.dbf", "copy");
    writeFile("work/inner/copy.dbt", "memo");
    link(outside, "work/toFolder");
    link(outside + "letter.txt", "work/inner/toFile");
    link(outside, "toFolder");
    link(outside + "letter.txt", "toFile");
    link(path("gone"), "toNothing");
    link("circle", "circle");
    writeFile("plain", "plain");
    const struct {
        QString name;
        QString what;
    } names[] = {
        {"work", "a folder"},
        {"plain", "a file"},
        {"toFolder", "a link to " + outside + ", which is a folder"},
        {"toFile", "a link to " + outside + "letter.txt, which is a file"},
        {"toNothing", "a link to " + path("gone") + ", which does not exist"},
        {"circle", "a link in a circle of links that lead to no file"},
        {"missing", "nothing"},
    };
    for (const auto& n : names)
        EXPECT_EQ(nameOnDisk(path(n.name)).what(), n.what) << n.name.toStdString();
    QString why;
    const Folder here = openFolder(path(""), &why);
    ASSERT_TRUE(here.isOpen()) << why.toStdString();
    for (const char* name : {"toFolder", "toFile", "toNothing", "circle"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(here.removeFolder(name, &why));
        EXPECT_TRUE(why.startsWith("it is a link")) << why.toStdString();
        EXPECT_TRUE(nameTaken(path(name)));
    }
    EXPECT_TRUE(here.removeFolder("work", &why)) << why.toStdString();
    EXPECT_FALSE(nameTaken(QDir::cleanPath(work)));
    EXPECT_TRUE(here.removeFolder("missing"));
    for (const char* name : {"toFolder", "toFile", "toNothing", "circle", "plain"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(here.clear(name, &why)) << why.toStdString();
        EXPECT_FALSE(nameTaken(path(name)));
    }
    EXPECT_EQ(qf::test::readAll(outside + "letter.txt"), "letter");
    EXPECT_EQ(qf::test::readAll(outside + "photos/photo.jpg"), "photo");
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"letter.txt", "photos"}));
}

}  // namespace
