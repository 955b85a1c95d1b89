// The one resolver of a written name: link by link, each judged by the
// link rule, to the folder that holds the file and its name there.
#include "runtime/fs/resolve.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>

#include "harness/filebytes.h"
#include "harness/othermember.h"
#include "harness/startfolderfixture.h"
#include "runtime/fs/remedies.h"

using namespace qf::rt;

namespace {

class ResolveTest : public qf::test::StartFolderTest {
protected:
    void link(const QString& to, const QString& name) const {
        QFile::remove(path(name));
        ASSERT_EQ(
            ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(path(name)).constData()),
            0)
            << name.toStdString();
    }
};

// A name is followed to the file it stands for, however its links are
// written (relative to their own folder, absolute, in a chain, through a
// link to a folder, up from a folder reached through a link); a link to
// nothing names the file a write makes where it points. A name that leads
// nowhere a file could be is refused, saying what it is.
TEST_F(ResolveTest, ANameIsFollowedLinkByLinkToItsFolderAndName) {
    writeFile("data/layout.dbf", "the designs");
    writeFile("start/table.dbf", "plain");
    ASSERT_TRUE(QDir().mkpath(path("data/sub")));
    const QString data = path("data");
    link("../data/layout.dbf", "start/rel.dbf");
    link(data + "/layout.dbf", "start/abs.dbf");
    link("rel.dbf", "start/chain.dbf");
    link("../data/new.dbf", "start/dangling.dbf");
    link("../data", "start/datalink");
    link("datalink/layout.dbf", "start/viaFolderLink.dbf");
    link("../layout.dbf", "data/sub/up.dbf");
    link(data + "/sub", "start/sublink");
    link("../data", "start/toFolder.dbf");
    const struct {
        const char* asked;
        QString file;  // empty: refused
        NameOnDisk::Kind found;
        int links;
        int cause;
        QString why;
    } rows[] = {
        {"start/table.dbf", path("start/table.dbf"), NameOnDisk::File, 0, 0, {}},
        {"start/missing.dbf", path("start/missing.dbf"), NameOnDisk::Nothing, 0, 0, {}},
        {"start/rel.dbf", data + "/layout.dbf", NameOnDisk::File, 1, 0, {}},
        {"start/abs.dbf", data + "/layout.dbf", NameOnDisk::File, 1, 0, {}},
        {"start/chain.dbf", data + "/layout.dbf", NameOnDisk::File, 2, 0, {}},
        {"start/dangling.dbf", data + "/new.dbf", NameOnDisk::Nothing, 1, 0, {}},
        {"start/viaFolderLink.dbf", data + "/layout.dbf", NameOnDisk::File, 2, 0, {}},
        {"start/sublink/up.dbf", data + "/layout.dbf", NameOnDisk::File, 1, 0, {}},
        {"start/toFolder.dbf", data, NameOnDisk::Folder, 1, 0, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.asked);
        QString why;
        const std::optional<Resolved> file = resolve(path(row.asked), &why);
        ASSERT_TRUE(file.has_value()) << why.toStdString();
        EXPECT_EQ(QDir::cleanPath(file->path()), row.file);
        EXPECT_EQ(file->found.kind, row.found);
        EXPECT_EQ(file->links.size(), row.links);
        EXPECT_EQ(file->asked, path(row.asked));
        EXPECT_EQ(file->shown(), row.links == 0
                                     ? path(row.asked)
                                     : path(row.asked) + " (a link to " + file->path() + ")");
        // The folder handle is the folder that holds the file.
        EXPECT_EQ(file->folder.describe(file->name).kind, row.found);
    }

    link("round.dbf", "start/circle.dbf");
    link("circle.dbf", "start/round.dbf");
    link("../share/print.dbf", "start/unmounted.dbf");
    link("unmounted.dbf", "start/far.dbf");
    link("/", "start/root.dbf");
    link("start/table.dbf/x", "notAFolder.dbf");
    const struct {
        const char* asked;
        int cause;
        QString why;
        const char* at;  // what the words are about
    } refused[] = {
        {"start/circle.dbf", ELOOP, "it is a link in a circle of links that lead to no file",
         "start/circle.dbf"},
        {"start/unmounted.dbf", ENOENT, "it is a link to ../share/print.dbf, which does not exist",
         "start/unmounted.dbf"},
        {"start/far.dbf", ENOENT,
         "it leads to " + path("start/unmounted.dbf") +
             ", which is a link to ../share/print.dbf, which does not exist",
         "start/unmounted.dbf"},
        {"start/root.dbf", EISDIR, "it is a link to /, which is not an ordinary file but a folder",
         "start/root.dbf"},
        {"notAFolder.dbf", ENOTDIR, "it is a link to start/table.dbf/x, which does not exist",
         "notAFolder.dbf"},
        {"start/nofolder/x.dbf", ENOENT, std::strerror(ENOENT), "start/nofolder/x.dbf"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.asked);
        QString why, at;
        errno = 0;
        EXPECT_FALSE(resolve(path(r.asked), &why, &at).has_value());
        EXPECT_EQ(errno, r.cause);
        EXPECT_EQ(why, r.why);
        EXPECT_EQ(at, path(r.at));
    }
    EXPECT_EQ(qf::test::readAll(data + "/layout.dbf"), "the designs");
}

// Once resolved, a file is reached through the folder that held it: the
// name asked made a link to another file, or that folder's own name made a
// link elsewhere, between the resolving and the write, change nothing of
// where the write goes, and what those links lead to stays as it was.
TEST_F(ResolveTest, AResolvedFileIsWrittenWhereItWasResolved) {
    writeFile("share/layout.dbf", "the group's designs");
    writeFile("outside/letter.txt", "the clerk's letter");
    ASSERT_TRUE(QDir().mkpath(path("start")));
    link("../share/layout.dbf", "start/layout.dbf");
    const std::optional<Resolved> file = resolve(path("start/layout.dbf"));
    ASSERT_TRUE(file.has_value());
    // Another member's hand between two steps.
    link(path("outside/letter.txt"), "start/layout.dbf");
    ASSERT_TRUE(QDir().rename(path("share"), path("share-moved")));
    link(path("outside"), "share");

    const QString work = "." + file->name + ".new";
    {
        const Fd made = file->folder.createFile(work, Folder::Make::Afresh);
        ASSERT_TRUE(made.valid());
        ASSERT_EQ(::write(made.get(), "new designs", 11), 11);
        ASSERT_EQ(::fsync(made.get()), 0);
    }
    ASSERT_TRUE(file->folder.rename(work, file->name, Folder::Replace::Allowed));
    EXPECT_EQ(qf::test::readAll(path("share-moved/layout.dbf")), "new designs");
    EXPECT_EQ(qf::test::readAll(path("outside/letter.txt")), "the clerk's letter");
    EXPECT_EQ(
        QDir(path("outside")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{"letter.txt"});
    EXPECT_TRUE(QFileInfo(path("start/layout.dbf")).isSymLink());
}

// The link rule, for a member of the group writing: a link is followed
// where the writer, the owner of the folder it lies in or root made it
// (the IT's links in a clerk's folder), or where that folder only its owner
// writes in; another member's link in a folder others may write in is
// refused, also past a link of the writer's own, naming it, where it leads
// and whose it is, and its remedy names who can make it again. Where a
// link leads into a folder the writer may not write in, the replace is
// refused naming both.
TEST_F(ResolveTest, TheLinkRuleFollowsTheWriterTheFolderOwnerAndRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: becoming another user";
    constexpr uid_t kWriter = 65534, kOther = 4322, kFolderOwner = 4400;
    constexpr gid_t kGroup = 100;
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
    writeFile("data/layout.dbf", "the designs");
    ASSERT_EQ(::chmod(QFile::encodeName(path("data")).constData(), 0777), 0);
    ASSERT_TRUE(QDir().mkpath(path("shared")));
    const QString shared = path("shared"), name = path("shared/layout.dbf");
    const auto own = [](const QString& file, uid_t uid) {
        return ::lchown(QFile::encodeName(file).constData(), uid, kGroup) == 0;
    };
    const QString refusal =
        "a link to ../data/layout.dbf that belongs to the user number 4322, "
        "and in its folder " +
        shared +
        ", which other users may write in, only a link of this user, of the "
        "folder's owner or of root is followed";
    const QString remedy = "Have the user number 4400, who owns the folder " + shared +
                           ", or root remove the link " + name +
                           "; if it should be there, make it lead to the table where the IT "
                           "placed it, then try again.";
    const struct {
        const char* what;
        mode_t folder;
        uid_t linkOwner;
        bool viaOwnLink;  // the writer asks for its own link in data/, which leads there
        QString why;      // empty: followed
    } rows[] = {
        {"the writer's own link in a sticky group folder", 01775, kWriter, false, {}},
        {"the folder owner's link in a sticky group folder", 01775, kFolderOwner, false, {}},
        {"root's link in a sticky group folder", 01775, 0, false, {}},
        {"root's link in a group folder", 0775, 0, false, {}},
        {"another member's link in a sticky group folder", 01775, kOther, false,
         "it is " + refusal},
        {"another member's link in a group folder", 0775, kOther, false, "it is " + refusal},
        {"past the writer's own link", 01775, kOther, true,
         "it leads to " + name + ", which is " + refusal},
        {"root's link past the writer's own", 01775, 0, true, {}},
        {"another's link in a folder only its owner writes in", 0755, kOther, false, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        link("../data/layout.dbf", "shared/layout.dbf");
        ASSERT_TRUE(own(name, row.linkOwner));
        ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), kFolderOwner, kGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), row.folder), 0);
        const QString asked = row.viaOwnLink ? path("data/mine.dbf") : name;
        if (row.viaOwnLink) {
            link(name, "data/mine.dbf");
            ASSERT_TRUE(own(asked, kWriter));
        }
        EXPECT_EQ(qf::test::asOtherMember(
                      kGroup,
                      [&] {
                          QString why, at;
                          const std::optional<Resolved> file = resolve(asked, &why, &at);
                          const int cause = errno;
                          bool as = file.has_value() == row.why.isEmpty();
                          if (file)
                              as = as && file->path() == path("data/layout.dbf") &&
                                   file->found.kind == NameOnDisk::File;
                          else
                              as = as && cause == EPERM && why == row.why && at == name &&
                                   remedyFor(FailCause::NoRight, at) == remedy;
                          if (!as)
                              std::fprintf(stderr, "%s\n%s\n", qPrintable(why),
                                           qPrintable(remedyFor(FailCause::NoRight, at)));
                          return as;
                      }),
                  0);
        QFile::remove(path("data/mine.dbf"));
    }

    // Into a folder the writer may not write in: named past the link.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path("data")).constData(), 0755), 0);
    EXPECT_EQ(qf::test::asOtherMember(kGroup,
                                      [&] {
                                          const std::optional<Resolved> file = resolve(name);
                                          if (!file) return false;
                                          const QString why = replaceRefusal(*file);
                                          return errno == EACCES &&
                                                 why == "it is a link to " + path("data") +
                                                            "/layout.dbf, and this user may not "
                                                            "make or replace files in its folder " +
                                                            path("data");
                                      }),
              0);
    EXPECT_EQ(qf::test::readAll(path("data/layout.dbf")), "the designs");
}

}  // namespace
