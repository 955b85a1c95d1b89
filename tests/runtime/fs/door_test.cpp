// The one door to a writable descriptor: a file the program holds is opened
// to write, or replaced, only as what it is.

#include "runtime/fs/door.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <cerrno>

#include "harness/filebytes.h"
#include "harness/startfolderfixture.h"
#include "runtime/fs/heldfiles.h"
#include "runtime/fs/remedies.h"
#include "runtime/fs/startfolder.h"

using namespace qf::rt;

namespace {

class DoorTest : public qf::test::StartFolderTest {
protected:
    void link(const QString& to, const QString& name) {
        QFile::remove(path(name));
        ASSERT_EQ(
            ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(path(name)).constData()),
            0);
    }
    void secondName(const QString& of, const QString& name) {
        QFile::remove(path(name));
        ASSERT_EQ(::link(QFile::encodeName(path(of)).constData(),
                         QFile::encodeName(path(name)).constData()),
                  0);
    }
};

// A name of one kind that leads to a file the program holds as another, by
// a link, through a store file both lead to, or as a second name of it, is
// refused by every way the door opens (in place, and a new file to take its
// name), with what it is and what frees it, whoever arranged it; the name
// that is the file, a kept copy or a work file beside it, and a file the
// program holds as nothing, are opened. Nothing of the files changes.
TEST_F(DoorTest, AFileHeldAsAnotherKindIsRefusedWhateverNameLedThere) {
    writeFile("layout.dbf", "the designs");
    writeFile("maildata.dbf", "the addresses");
    writeFile("notes.txt", "the clerk's notes");
    writeFile("store/designs.v7", "the stored designs");
    const QString start = QDir::cleanPath(path("")) + "/";
    const QString layouts = "the layouts table of the program";
    const QString addresses = "the address book of the program";
    const QString anyFile =
        ", or make it lead to a file that is not one of the program's own "
        "files, then try again.";
    const struct {
        const char* what;
        std::function<void()> arrange;
        const char* asked;
        QString refused;  // why; empty: opened
        QString remedy;
    } rows[] = {
        {"merge.dbf a link to the layouts table", [&] { link("layout.dbf", "merge.dbf"); },
         "merge.dbf", "it is a link to layout.dbf, which is " + start + "layout.dbf, " + layouts,
         "Remove the link " + start + "merge.dbf" + anyFile},
        {"the layouts table itself, a link of merge.dbf beside it",
         [&] { link("layout.dbf", "merge.dbf"); },
         "layout.dbf",
         {},
         {}},
        {"merge.dbf and the layouts table links to one store file",
         [&] {
             link("store/designs.v7", "merge.dbf");
             QFile::remove(path("layout.dbf"));
             link("store/designs.v7", "layout.dbf");
         },
         "merge.dbf",
         "it is a link to store/designs.v7, which is the file " + start + "layout.dbf leads to, " +
             layouts,
         "Remove the link " + start + "merge.dbf" + anyFile},
        {"the layouts table led to the store file merge.dbf leads to too",
         {},
         "layout.dbf",
         {},
         {}},
        {"the prayers' index a link to the address book",
         [&] {
             QFile::remove(path("merge.dbf"));
             link("maildata.dbf", "prname.ntx");
         },
         "prname.ntx",
         "it is a link to maildata.dbf, which is " + start + "maildata.dbf, " + addresses,
         "Remove the link " + start + "prname.ntx" + anyFile},
        {"the address book, the prayers' index a link to it", {}, "maildata.dbf", {}, {}},
        {"the prayers' index a second name of the address book",
         [&] { secondName("maildata.dbf", "prname.ntx"); }, "prname.ntx",
         "it is " + start + "maildata.dbf, " + addresses,
         "Remove the name " + start + "prname.ntx: the file keeps its name " + start +
             "maildata.dbf, then try again."},
        {"the address book, the prayers' index a second name of it",
         {},
         "maildata.dbf",
         "it is " + start + "prname.ntx, the name index of the prayer library of the program",
         "Remove the name " + start + "prname.ntx: the file keeps its name " + start +
             "maildata.dbf, then try again."},
        {"the settings table a link to the address book",
         [&] {
             QFile::remove(path("prname.ntx"));
             link("maildata.dbf", "sysset.dbf");
         },
         "sysset.dbf",
         "it is a link to maildata.dbf, which is " + start + "maildata.dbf, " + addresses,
         "Remove the link " + start + "sysset.dbf" + anyFile},
        // The program's own copies and work names are second names of what
        // it holds while a step keeps or gives back a copy.
        {"the address book, a kept copy and a replace's new file second names of it",
         [&] {
             QFile::remove(path("sysset.dbf"));
             ASSERT_TRUE(QDir().mkpath(path("kept-20260301-101500")));
             secondName("maildata.dbf", "kept-20260301-101500/maildata.dbf");
             secondName("maildata.dbf", ".maildata.dbf.new");
         },
         "maildata.dbf",
         {},
         {}},
        {"a file of no kind the program holds", {}, "notes.txt", {}, {}},
        {"a file of no kind the program holds a link to the address book",
         [&] { link("maildata.dbf", "card.txt"); }, "card.txt",
         "it is a link to maildata.dbf, which is " + start + "maildata.dbf, " + addresses,
         "Remove the link " + start + "card.txt" + anyFile},
        // Where a link leads to nothing, the name the file would take: one
        // of another kind refused, a store's name of the same kind opened.
        {"an index a link to nothing under the journal of a restore",
         [&] { link(".qfrestore", "lnames.ntx"); }, "lnames.ntx",
         "it is a link to .qfrestore, which is " + start +
             ".qfrestore, the journal of a restore of the program",
         "Remove the link " + start + "lnames.ntx" + anyFile},
        {"an index a link to nothing under a table's name",
         [&] { link("store/names.dbf", "lnames.ntx"); }, "lnames.ntx",
         "it is a link to store/names.dbf, which is " + start +
             "store/names.dbf, a table of the program",
         "Remove the link " + start + "lnames.ntx" + anyFile},
        {"an index a link to a store's index",
         [&] {
             writeFile("store/names.ntx", "an index");
             link("store/names.ntx", "lnames.ntx");
         },
         "lnames.ntx",
         {},
         {}},
        {"the address book the IT's link to a store's table",
         [&] {
             ASSERT_TRUE(QFile::rename(path("maildata.dbf"), path("store/addresses.dbf")));
             link("store/addresses.dbf", "maildata.dbf");
         },
         "maildata.dbf",
         {},
         {}},
        // A copy the program keeps is a kind of its own.
        {"the yahrzeit dates led to the store file a kept copy leads to",
         [&] {
             writeFile("store/kept.v7", "a kept copy");
             link("store/kept.v7", "layout.olf");
             link("store/kept.v7", "ydate.txt");
         },
         "ydate.txt",
         "it is a link to store/kept.v7, which is the file " + start +
             "layout.olf leads to, a copy the program keeps of a table",
         "Remove the link " + start + "ydate.txt" + anyFile},
        {"the merge copy led to the store file a kept copy leads to",
         [&] { link("store/kept.v7", "merge.dbf"); }, "merge.dbf",
         "it is a link to store/kept.v7, which is the file " + start +
             "layout.olf leads to, a copy the program keeps of a table",
         "Remove the link " + start + "merge.dbf" + anyFile},
        {"the yahrzeit dates led to the store file a name in a kept folder leads to",
         [&] {
             QFile::remove(path("layout.olf"));
             link("../store/kept.v7", "kept-20260301-101500/layout.dbf");
             link("store/kept.v7", "ydate.txt");
         },
         "ydate.txt",
         "it is a link to store/kept.v7, which is the file " + start +
             "kept-20260301-101500/layout.dbf leads to, a copy the program keeps of a "
             "replaced file",
         "Remove the link " + start + "ydate.txt" + anyFile},
        {"the merge copy led to the store file a name in a kept folder leads to",
         {},
         "merge.dbf",
         "it is a link to store/kept.v7, which is the file " + start +
             "kept-20260301-101500/layout.dbf leads to, a copy the program keeps of a "
             "replaced file",
         "Remove the link " + start + "merge.dbf" + anyFile},
        {"the yahrzeit dates to a plain name",
         [&] {
             QFile::remove(path("ydate.txt"));
             writeFile("ydate.txt", "the dates");
         },
         "ydate.txt",
         {},
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.arrange) row.arrange();
        const QStringList names = QDir(path("")).entryList(QDir::AllEntries | QDir::Hidden |
                                                           QDir::System | QDir::NoDotAndDotDot);
        const QMap<QString, QByteArray> before = {
            {"store/designs.v7", qf::test::readAll(path("store/designs.v7"))},
            {"maildata.dbf", qf::test::readAll(path("maildata.dbf"))},
            {"layout.dbf", qf::test::readAll(path("layout.dbf"))},
            {"store/kept.v7", qf::test::readAll(path("store/kept.v7"))}};
        const std::optional<Resolved> file = resolve(path(row.asked));
        ASSERT_TRUE(file.has_value());
        for (const Opening& how : {Opening{Opening::InPlace}, Opening{Opening::Beside},
                                   Opening{Opening::Afresh, ".door.work"}}) {
            SCOPED_TRACE(how.way);
            QString why;
            errno = 0;
            const Fd fd = openToWrite(*file, meantAt(*file), how, &why);
            EXPECT_EQ(fd.valid(), row.refused.isEmpty()) << why.toStdString();
            if (!fd) {
                EXPECT_EQ(errno, EPERM);
                EXPECT_EQ(why.toStdString(), row.refused.toStdString());
            }
            file->folder.remove(".door.work");
        }
        if (!row.refused.isEmpty()) {
            EXPECT_EQ(remedyFor(FailCause::NoRight, path(row.asked)).toStdString(),
                      row.remedy.toStdString());
        }
        for (const auto& [name, bytes] : before.asKeyValueRange())
            EXPECT_EQ(qf::test::readAll(path(name)), bytes) << name.toStdString();
        // A refused way made no name, where a link leads to nothing too.
        if (!row.refused.isEmpty()) {
            EXPECT_EQ(QDir(path("")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot),
                      names);
        }
    }
}

// Each index and order through a link to nothing under each name the program
// holds as another kind, or to a copy it keeps, is refused by every way the
// door opens, and nothing is made under that name.
TEST_F(DoorTest, AnIndexThroughALinkToNothingNeverTakesAHeldName) {
    ASSERT_TRUE(QDir().mkpath(path("kept-20260301-101500")));
    for (const char* index : {"lnames.ntx", "last5.ntx", "dt.ntx", "prname.ntx"})
        for (const char* to : {".qfrestore", ".qfupgrade.record", "syssetnu.dbf", "quillfern.ini",
                               "ydate.txt", "merge.dbf", "maildata.dbf", "layout.olf",
                               "kept-20260301-101500/layout.dbf", ".qfbackup.lock"}) {
            SCOPED_TRACE(std::string(index) + " -> " + to);
            link(to, index);
            const std::optional<Resolved> file = resolve(path(index));
            ASSERT_TRUE(file.has_value());
            for (const Opening& how : {Opening{Opening::InPlace}, Opening{Opening::Beside},
                                       Opening{Opening::Afresh, ".door.work"}}) {
                QString why;
                errno = 0;
                EXPECT_FALSE(openToWrite(*file, meantAt(*file), how, &why).valid());
                EXPECT_EQ(errno, EPERM);
                EXPECT_TRUE(why.startsWith(QStringLiteral("it is a link to %1, which is ").arg(to)))
                    << why.toStdString();
            }
            EXPECT_FALSE(QFileInfo::exists(path(to)));
            EXPECT_FALSE(QFileInfo::exists(path(".door.work")));
        }
}

// A second view of the start folder (another mount shows its files under
// another device number, as a share a workstation mounts from itself does):
// a link there written with the first view's path leads to a name the
// program holds as another kind, refused by that name; the files through the
// second view as they are, and a link to a file of no held kind, are opened.
TEST_F(DoorTest, ASecondViewOfTheFolderIsJudgedByTheNameALinkLeadsTo) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: mounting a second view";
    const QString first = path("first"), second = path("second");
    for (const QString& f : {first, second, path("lower"), path("work")})
        ASSERT_TRUE(QDir().mkpath(f));
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0);
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    const QByteArray options = QFile::encodeName("lowerdir=" + path("lower") +
                                                 ",upperdir=" + first + ",workdir=" + path("work"));
    ASSERT_EQ(::mount("overlay", QFile::encodeName(second).constData(), "overlay", 0,
                      options.constData()),
              0);
    const auto unmount = qScopeGuard([&] {
        ASSERT_TRUE(setStartFolder(dir_.path()));
        ::umount2(QFile::encodeName(second).constData(), MNT_DETACH);
    });
    writeFile("first/maildata.dbf", "the addresses");
    writeFile("first/layout.dbf", "the designs");
    writeFile("first/notes.txt", "the clerk's notes");
    ASSERT_TRUE(setStartFolder(second));
    struct stat viewed {
    }, itself{};
    ASSERT_EQ(::stat(QFile::encodeName(second + "/maildata.dbf").constData(), &viewed), 0);
    ASSERT_EQ(::stat(QFile::encodeName(first + "/maildata.dbf").constData(), &itself), 0);
    ASSERT_NE(viewed.st_dev, itself.st_dev);
    const QString addresses = first + "/maildata.dbf";
    const struct {
        const char* name;
        QString to;  // where its link leads; empty: no link
        QString refused;
    } rows[] = {
        {"prname.ntx", addresses,
         "it is a link to " + addresses + ", which is " + addresses +
             ", the address book of the program"},
        {"merge.dbf", first + "/layout.dbf",
         "it is a link to " + first + "/layout.dbf, which is " + first +
             "/layout.dbf, the layouts table of the program"},
        {"card.txt", addresses,
         "it is a link to " + addresses + ", which is " + addresses +
             ", the address book of the program"},
        {"maildata.dbf", {}, {}},
        {"layout.dbf", {}, {}},
        {"memo.txt", first + "/notes.txt", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.to.isEmpty()) {
            ASSERT_EQ(::symlink(QFile::encodeName(row.to).constData(),
                                QFile::encodeName(second + '/' + row.name).constData()),
                      0);
        }
        const std::optional<Resolved> file = resolve(second + '/' + row.name);
        ASSERT_TRUE(file.has_value());
        for (const Opening& how : {Opening{Opening::InPlace}, Opening{Opening::Beside},
                                   Opening{Opening::Afresh, ".door.work"}}) {
            SCOPED_TRACE(how.way);
            QString why;
            const Fd fd = openToWrite(*file, meantAt(*file), how, &why);
            EXPECT_EQ(fd.valid(), row.refused.isEmpty()) << why.toStdString();
            if (!fd) {
                EXPECT_EQ(why.toStdString(), row.refused.toStdString());
            }
            file->folder.remove(".door.work");
        }
    }
    EXPECT_EQ(qf::test::readAll(addresses), "the addresses");
    EXPECT_EQ(qf::test::readAll(first + "/layout.dbf"), "the designs");
}

}  // namespace

namespace {

// Waits until the folder `folder` last changed longer ago than any tick of
// the clock that stamps its changes, so that the files the program holds
// there are known without a new listing at the next look.
void settled(const QString& folder) {
    for (;;) {
        struct stat st {};
        timespec now{};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        ::clock_gettime(CLOCK_REALTIME, &now);
        if ((now.tv_sec - st.st_ctim.tv_sec) * 1000000000L + now.tv_nsec - st.st_ctim.tv_nsec >
            200000000L)
            return;
        ::usleep(50000);
    }
}

// What the program holds is known once and listed again only where a held
// folder changed: a held name made there since, or the file a held link
// leads to replaced in a folder the program does not hold, is seen at the
// next open all the same.
TEST_F(DoorTest, WhatChangedSinceTheHeldFilesWereKnownIsSeenAtTheNextOpen) {
    writeFile("maildata.dbf", "the addresses");
    writeFile("notes.txt", "the clerk's notes");
    writeFile("store/designs.v7", "the stored designs");
    writeFile("prints/x", "");
    link("store/designs.v7", "layout.dbf");
    link("../store/designs.v7", "prints/card.txt");
    const QString start = QDir::cleanPath(path("")) + "/";
    const auto opened = [&](const QString& name, QString* why) {
        const std::optional<Resolved> file = resolve(path(name));
        EXPECT_TRUE(file.has_value());
        return file && openToWrite(*file, meantAt(*file), {Opening::InPlace}, why).valid();
    };
    QString why;
    settled(path(""));
    ASSERT_TRUE(opened("notes.txt", &why)) << why.toStdString();
    ASSERT_FALSE(opened("prints/card.txt", &why));
    // The clerk's notes given a second name as the prayers' index.
    secondName("notes.txt", "prname.ntx");
    EXPECT_FALSE(opened("notes.txt", &why));
    EXPECT_EQ(why.toStdString(),
              ("it is " + start + "prname.ntx, the name index of the prayer library of the program")
                  .toStdString());
    // The store file the layouts table leads to replaced by another.
    settled(path(""));
    ASSERT_FALSE(opened("notes.txt", &why));
    writeFile("store/new.v7", "the designs again");
    ASSERT_EQ(::rename(QFile::encodeName(path("store/new.v7")).constData(),
                       QFile::encodeName(path("store/designs.v7")).constData()),
              0);
    EXPECT_FALSE(opened("prints/card.txt", &why));
    EXPECT_EQ(why.toStdString(), ("it is a link to ../store/designs.v7, which is the file " +
                                  start + "layout.dbf leads to, the layouts table of the program")
                                     .toStdString());
    EXPECT_EQ(qf::test::readAll(path("store/designs.v7")), "the designs again");
}

// One look at what the program holds serves the judgements of one open (a
// table's, of its table and memo file), and is taken again once a step of
// the run changed a name through a folder handle: the clerk's notes given a
// second name as the prayers' index meanwhile are refused at the next
// judgement of the same open.
TEST_F(DoorTest, OneLookServesAnOpenUntilTheRunChangesAName) {
    writeFile("notes.txt", "the clerk's notes");
    const auto opened = [&](QString* why) {
        const std::optional<Resolved> file = resolve(path("notes.txt"));
        EXPECT_TRUE(file.has_value());
        return file && openToWrite(*file, meantAt(*file), {Opening::InPlace}, why).valid();
    };
    const HeldLook look;
    QString why;
    ASSERT_TRUE(opened(&why)) << why.toStdString();
    const Folder folder = openFolder(path(""));
    ASSERT_TRUE(folder.secondName("notes.txt", folder, "prname.ntx", &why)) << why.toStdString();
    EXPECT_FALSE(opened(&why));
    EXPECT_EQ(why.toStdString(),
              ("it is " + QDir::cleanPath(path("")) +
               "/prname.ntx, the name index of the prayer library of the program")
                  .toStdString());
}

}  // namespace
