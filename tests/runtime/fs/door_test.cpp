// The one door to a writable descriptor: a file the program holds is opened
// to write, or replaced, only as what it is.

#include "runtime/fs/door.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>

#include "harness/filebytes.h"
#include "harness/startfolderfixture.h"
#include "runtime/fs/heldfiles.h"
#include "runtime/fs/remedies.h"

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
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.arrange) row.arrange();
        const QMap<QString, QByteArray> before = {
            {"store/designs.v7", qf::test::readAll(path("store/designs.v7"))},
            {"maildata.dbf", qf::test::readAll(path("maildata.dbf"))},
            {"layout.dbf", qf::test::readAll(path("layout.dbf"))}};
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
    }
}

}  // namespace
