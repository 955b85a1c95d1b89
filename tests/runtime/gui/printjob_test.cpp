// The print job's watch of Qt's messages: jobs run inside other jobs, jobs
// begun and ended while another thread warns, and logging rules that hide
// warnings. A program of its own, so that the handler heard here is the
// one before the watch, as a program's own would be.

#include "runtime/gui/printjob.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLoggingCategory>
#include <QMutex>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "harness/filebytes.h"
#include "harness/noroom.h"
#include "harness/othermember.h"

namespace qf::rt {
namespace {

const char* const kDrop = "QPdfStream::writeCompressed: Error in compress()";

const char* const kFromThread = "from the thread";

// What reached the handler installed before any job, from every thread; the
// other thread's many warnings only counted.
QMutex heardLock;
QStringList heardTexts;
std::atomic<qsizetype> heardFromThread = 0;
QtMessageHandler beforeHeard = nullptr;
void hear(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String(kFromThread))) {
        ++heardFromThread;
    } else {
        const QMutexLocker lock(&heardLock);
        heardTexts << text;
    }
    if (type != QtWarningMsg && beforeHeard) beforeHeard(type, context, text);
}
// Installed as the program loads, before its first job.
const bool installed = [] {
    beforeHeard = qInstallMessageHandler(&hear);
    return true;
}();

qsizetype heardOf(const QString& start) {
    if (start == QLatin1String(kFromThread)) return heardFromThread;
    const QMutexLocker lock(&heardLock);
    qsizetype n = 0;
    for (const QString& t : heardTexts) n += t.startsWith(start);
    return n;
}

class PrintJobWatch : public ::testing::Test {
protected:
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }

    // A job of `pages` pages to `file`; `onPage` runs as page n is drawn.
    // One `cancelled` stops before its first page is drawn.
    bool print(const QString& file, int pages, const std::function<void(PrintJob&, int)>& onPage,
               QString* report = nullptr, bool cancelled = false) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir_.filePath(file));
        PrintJob job(printer);
        const bool whole = job.run([&] {
            if (cancelled) job.cancel();
            for (int page = 1; page <= pages && !job.stopped(); ++page) {
                if (page > 1 && !job.newPage()) return;
                QPainter* painter = job.painter();
                if (!painter) return;
                painter->fillRect(QRect(100, 100, 300, 300), Qt::black);
                if (onPage) onPage(job, page);
                job.itemDone();
            }
        });
        if (report) *report = job.report();
        return whole;
    }

    QTemporaryDir dir_;
};

// A second job begun from the first one's event loop (the clerk pressing
// Print in another window while a job runs) meets a warning: an ordinary
// one reaches the handler before the watch and stops neither; a drop of the
// writer's stops the inner job alone.
TEST_F(PrintJobWatch, JobInsideAJobMeetingAWarning) {
    ASSERT_TRUE(installed);
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "writer's drop" : "ordinary warning");
        const QString inner = drop ? kDrop : "an ordinary warning inside";
        const qsizetype before = heardOf(inner);
        const qsizetype outerBefore = heardOf("an ordinary warning outside");
        bool innerWhole = true;
        bool innerRan = false;
        QString innerReport;
        const bool outerWhole = print("outer.pdf", 3, [&](PrintJob& outer, int page) {
            if (page != 2) return;
            QTimer::singleShot(0, [&] {
                innerRan = true;
                innerWhole = print(
                    "inner.pdf", 2,
                    [&](PrintJob&, int innerPage) {
                        if (innerPage == 1) qWarning("%s", qPrintable(inner));
                    },
                    &innerReport);
            });
            outer.letCancelIn();
            qWarning("an ordinary warning outside");
        });
        EXPECT_TRUE(innerRan);
        EXPECT_TRUE(outerWhole);
        EXPECT_EQ(innerWhole, !drop) << innerReport.toStdString();
        if (drop) {
            EXPECT_TRUE(innerReport.startsWith("Printing stopped. There is not enough memory"));
        }
        EXPECT_EQ(heardOf(inner), before + 1);
        EXPECT_EQ(heardOf("an ordinary warning outside"), outerBefore + 1);
    }
}

// Another thread warns while a thousand jobs begin and end: every warning
// reaches the handler before the watch, none is lost and none stops a job
// (nor do the writer's words said on that thread).
TEST_F(PrintJobWatch, WarningsOfAnotherThreadWhileJobsBeginAndEnd) {
    std::atomic<bool> done = false;
    std::atomic<int> sent = 0;
    const qsizetype before = heardOf(kFromThread);
    std::thread warner([&] {
        while (!done) {
            qWarning("%s %d", kFromThread, sent.load());
            ++sent;
            // Now and then one the writer says, on a thread no job runs on.
            if (sent % 50 == 0) qWarning("%s", kDrop);
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    // Every twentieth job prints its page; the others stop at the start of
    // their page, as a Cancel there would, and end without opening the
    // device, which keeps the thousand quick.
    int whole = 0;
    for (int n = 0; n < 1000; ++n) whole += print("many.pdf", 1, {}, nullptr, n % 20 != 0);
    done = true;
    warner.join();
    EXPECT_EQ(whole, 50);
    EXPECT_GT(sent.load(), 0);
    EXPECT_EQ(heardOf(kFromThread), before + sent.load());
}

// Logging rules that hide the default category's warnings hide them from
// the handler before the watch, but not from the watch: a drop of the
// writer's still stops the job. Without the rule both hear them again.
TEST_F(PrintJobWatch, WarningsHiddenByTheLoggingRulesStillStopTheJob) {
    QLoggingCategory::setFilterRules(QStringLiteral("default.warning=false"));
    const qsizetype drops = heardOf(kDrop);
    const qsizetype hidden = heardOf("hidden by the rules");
    QString report;
    EXPECT_FALSE(print(
        "hidden.pdf", 2,
        [](PrintJob&, int page) {
            if (page == 1) qWarning("%s", kDrop);
        },
        &report));
    EXPECT_EQ(report,
              "Printing stopped. There is not enough memory to print.\n\nNothing was "
              "written to the file " +
                  dir_.filePath("hidden.pdf") + ".");
    qWarning("hidden by the rules");
    EXPECT_EQ(heardOf(kDrop), drops);
    EXPECT_EQ(heardOf("hidden by the rules"), hidden);

    QLoggingCategory::setFilterRules(QString());
    qWarning("hidden by the rules");
    EXPECT_EQ(heardOf("hidden by the rules"), hidden + 1);
    EXPECT_TRUE(print("shown.pdf", 2, {}));
}

using PrintJobFile = PrintJobWatch;

// A print replaces the earlier one by a rename, which a folder of the
// user's own allows for any file in it: an earlier print that this user may
// not write is refused as before, left byte for byte, and so is one a
// folder open to all (sticky) keeps for its owner, the folder blamed and
// another name or the print's owner freeing it, never the folder; so is
// an earlier print that is another user's link there, which is not written
// through. One the user may write is replaced. Each refusal says what frees
// it. As another user, so that the file's mode counts.
TEST_F(PrintJobFile, AnEarlierPrintTheClerkMayNotWriteIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    const QString folder = QDir::cleanPath(dir_.path());
    const QString file = dir_.filePath("earlier.pdf");
    const struct {
        const char* name;
        bool mayWrite;  // the file's mode lets everyone write it
        bool sticky;    // the folder keeps each file for its owner
        bool link;      // the name is another user's link to the earlier print
        QString why;    // empty: replaced
    } cases[] = {
        {"read-only", false, false, false,
         "this user may not write it.\nHave the user root, who owns " + file +
             ", let this user write it, then try again."},
        {"writable", true, false, false, {}},
        // Root's folder open to all keeps its sticky bit: another name, or
        // the earlier print's owner, frees the print.
        {"writable in a sticky folder", true, true, false,
         "it belongs to the user root, and its folder " + folder +
             " lets only the owner of a file replace or remove it.\nChoose another name, or have "
             "the user root, who owns " +
             file + ", remove it or hand it over to this user, then try again."},
        // A name arrives in a folder open to all from wherever its mover may
        // rename it: anyone could have put the link there.
        {"another user's link in a sticky folder to the clerk's own print", true, true, true,
         "it is a link to private/before.pdf that anyone could have put in its folder " + folder +
             ", and not everyone may enter the folder " + folder +
             "/private.\nHave root, who owns the folder " + folder + ", remove the link " + file +
             "; if it should be there, make it lead to a file in a folder that everyone may "
             "write in too, then try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::chown(QFile::encodeName(dir_.path()).constData(), c.sticky ? 0 : 65534, 0), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), c.sticky ? 01777 : 0755), 0);
        const bool replaced = c.why.isEmpty();
        const QString before = c.link ? dir_.filePath("private/before.pdf") : file;
        QFile::remove(file);
        QFile::remove(before);
        ASSERT_TRUE(QDir(dir_.path()).mkpath("private"));
        {
            QFile earlier(before);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write("the print before it");
        }
        ASSERT_TRUE(QFile::setPermissions(before, c.mayWrite ? QFileDevice::Permissions(0x6666)
                                                             : QFileDevice::Permissions(0x4444)));
        if (c.link) {
            // The clerk's own print in a folder of the clerk's alone.
            ASSERT_EQ(QProcess::execute("chown", {"-R", "65534:65534", dir_.filePath("private")}),
                      0);
            ASSERT_EQ(::chmod(QFile::encodeName(dir_.filePath("private")).constData(), 0700), 0);
            ASSERT_EQ(::symlink("private/before.pdf", QFile::encodeName(file).constData()), 0);
            ASSERT_EQ(::lchown(QFile::encodeName(file).constData(), 4322, 4322), 0);
        }
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const gid_t gid = 65534;
            if (::setgroups(1, &gid) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            QString report;
            const bool whole = print("earlier.pdf", 1, {}, &report);
            std::fprintf(stderr, "%s\n", qPrintable(report));
            if (whole != replaced) ::_exit(4);
            // The refusal, then what frees it, then what was left: the
            // earlier print, never what a refused link leads to.
            if (!replaced &&
                report != "The file " + file + " could not be written: " + c.why +
                              "\n\nNothing was written to the file " + file +
                              (c.link ? QString(".") : QString("; it holds the print before it.")))
                ::_exit(5);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        QFile after(before);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        const QByteArray bytes = after.readAll();
        if (replaced)
            EXPECT_TRUE(bytes.startsWith("%PDF"));
        else
            EXPECT_EQ(bytes, "the print before it");
        EXPECT_EQ(QFileInfo(file).isSymLink(), c.link);
        EXPECT_EQ(QDir(dir_.path()).entryList({".qfprint-*"}, QDir::Files | QDir::Hidden),
                  QStringList());
    }
}

// A print to a folder whose links another member could have put there,
// leading to the clerk's own card, is refused naming the link, who could
// have put it there and who may not write where it leads, with who can
// take it away: a folder on the way that is another member's link in a
// folder others may write in, another member's real folder made first in a
// sticky share, and the clerk's own link that a member moved into a shared
// prints folder. The clerk's card keeps its bytes, and the refusal never
// says the name holds the print before it. As the clerk, so that the rule
// counts.
TEST_F(PrintJobFile, APrintThroughLinksAnotherMemberCouldHavePutThereIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    const QString folder = QDir::cleanPath(dir_.path());
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    ASSERT_TRUE(QDir(folder).mkpath("private"));
    const QString card = dir_.filePath("private/card.pdf");
    qf::test::writeAll(card, "the clerk's own card");
    ASSERT_EQ(QProcess::execute("chown", {"-R", "65534:65534", dir_.filePath("private")}), 0);
    const QString prints = dir_.filePath("prints"), file = prints + "/card.pdf";
    enum class Put { MembersLink, MembersFolder, ClerksLinkMoved };
    const struct {
        const char* what;
        Put put;
        QString why;
    } rows[] = {
        {"a folder on the way that is another member's link", Put::MembersLink,
         "it leads to " + prints +
             ", which is a link to private that anyone could have put in "
             "its folder " +
             folder + ", and not everyone may make files in the folder " + folder +
             "/private.\nHave root, who owns the folder " + folder + ", remove the link " + prints +
             "; if it should be there, make it lead to a folder that everyone may write in too, "
             "then try again."},
        // That member could have put its folder there, and the card's link in
        // it, and may not make files where the card lies.
        {"another member's folder made first in a sticky share", Put::MembersFolder,
         "it is a link to ../private/card.pdf that anyone could have put in its folder " + prints +
             ", and not everyone may make files in the folder " + folder +
             "/private.\nHave the user number 4322, who owns the folder " + prints +
             ", or root remove the link " + file +
             "; if it should be there, make it lead to a file in a folder that everyone may "
             "write in too, then try again."},
        // Anyone could have put the prints folder there, in a folder open to
        // all, and the link in it.
        {"the clerk's own link moved by a member into a shared prints folder", Put::ClerksLinkMoved,
         "it is a link to ../private/card.pdf that anyone could have put in its folder " + prints +
             ", and not everyone may make files in the folder " + folder +
             "/private.\nHave root, who owns the folder " + prints + ", remove the link " + file +
             "; if it should be there, make it lead to a file in a folder that everyone may "
             "write in too, then try again."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QFile::remove(prints);
        QDir(prints).removeRecursively();
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(),
                          row.put == Put::MembersFolder ? 01777 : 0777),
                  0);
        if (row.put == Put::MembersLink) {
            ASSERT_EQ(::symlink("private", QFile::encodeName(prints).constData()), 0);
            ASSERT_EQ(::lchown(QFile::encodeName(prints).constData(), 4322, 4322), 0);
        } else {
            // A folder the clerk may print into, and a link under the card's name.
            ASSERT_TRUE(QDir(folder).mkpath("prints"));
            const uid_t owner = row.put == Put::MembersFolder ? 4322 : 0;
            ASSERT_EQ(::chown(QFile::encodeName(prints).constData(), owner, owner), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(prints).constData(),
                              row.put == Put::MembersFolder ? 0777 : 01777),
                      0);
            ASSERT_EQ(::symlink("../private/card.pdf", QFile::encodeName(file).constData()), 0);
            const uid_t maker = row.put == Put::MembersFolder ? 4322 : 65534;
            ASSERT_EQ(::lchown(QFile::encodeName(file).constData(), maker, maker), 0);
        }
        EXPECT_EQ(qf::test::asOtherMember(
                      65534,
                      [&] {
                          QString report;
                          const bool whole = print("prints/card.pdf", 1, {}, &report);
                          const QString want = "The file " + file +
                                               " could not be written: " + row.why +
                                               "\n\nNothing was written to the file " + file + ".";
                          if (report != want) std::fprintf(stderr, "%s\n", qPrintable(report));
                          return !whole && report == want;
                      }),
                  0);
        EXPECT_EQ(qf::test::readAll(card), "the clerk's own card");
        EXPECT_EQ(QDir(dir_.filePath("private")).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"card.pdf"});
    }
}

// A print to a file goes by the one rule of every whole file: a link under
// its name to a table is never written through, whoever made it (root, the
// clerk, the member who owns the prints folder, each a link the link rule
// follows). The table keeps its bytes and the refusal says what the link may
// lead to. As the clerk, so that the rule counts.
TEST_F(PrintJobFile, APrintIsNeverWrittenOverATableThroughALink) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    constexpr uid_t kClerk = 65534, kPrintsOwner = 4400;
    const QString folder = QDir::cleanPath(dir_.path());
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    const QByteArray designs = "the designs table";
    ASSERT_TRUE(QDir(folder).mkpath("data"));
    ASSERT_TRUE(QDir(folder).mkpath("prints"));
    qf::test::writeAll(folder + "/data/layout.dbf", designs);
    ASSERT_EQ(::chmod(QFile::encodeName(folder + "/data").constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder + "/data/layout.dbf").constData(), 0666), 0);
    const QString prints = folder + "/prints", card = prints + "/card.pdf";
    ASSERT_EQ(::chown(QFile::encodeName(prints).constData(), kPrintsOwner, kClerk), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(prints).constData(), 02775), 0);
    ASSERT_EQ(::symlink("../data/layout.dbf", QFile::encodeName(card).constData()), 0);
    const QString want =
        "The file " + card +
        " could not be written: it is a link to ../data/layout.dbf, which is the layouts table "
        "of the program.\nRemove the link " +
        card +
        ", or make it lead to a file that is not one of the program's own files, "
        "then try again.";
    for (const uid_t owner : {uid_t(0), kClerk, kPrintsOwner}) {
        SCOPED_TRACE(owner);
        ASSERT_EQ(::lchown(QFile::encodeName(card).constData(), owner, kClerk), 0);
        EXPECT_EQ(qf::test::asOtherMember(
                      kClerk,
                      [&] {
                          QString report;
                          const bool whole = print("prints/card.pdf", 1, {}, &report);
                          // A table is no earlier print.
                          const QString told =
                              want + "\n\nNothing was written to the file " + card + ".";
                          if (report != told) std::fprintf(stderr, "%s\n", qPrintable(report));
                          return !whole && report == told;
                      }),
                  0);
        EXPECT_EQ(qf::test::readAll(folder + "/data/layout.dbf"), designs);
        EXPECT_TRUE(QFileInfo(card).isSymLink());
        for (const QString& in : {prints, folder + "/data"})
            EXPECT_EQ(QDir(in).entryList({".qfprint-*"}, QDir::Files | QDir::Hidden),
                      QStringList());
    }
}

// A name that is a link is followed to the file it names, also through a
// chain of links, a relative one among them: the links stay, and the file
// gets the print, in place of the earlier one or made where a link named
// no file yet. No work file is left in either folder.
TEST_F(PrintJobFile, ALinkIsFollowedToTheFileItNames) {
    ASSERT_TRUE(QDir(dir_.path()).mkpath("shared"));
    const QString shared = dir_.filePath("shared");
    const QString earlier = dir_.filePath("shared/earlier.pdf");
    {
        QFile f(earlier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the print before it");
    }
    ASSERT_TRUE(QFile::link(earlier, dir_.filePath("next.pdf")));
    // A folder reached through a link, whose links lead up from where the
    // folder really is.
    ASSERT_TRUE(QDir(shared).mkdir("print"));
    ASSERT_TRUE(QFile::link("shared/print", dir_.filePath("print")));
    const struct {
        const char* name;
        const char* link;     // the name printed to
        const char* pointTo;  // what the link holds
        QString file;         // the file that gets the print
        bool replaced;
    } cases[] = {
        {"a link to the earlier print", "print.pdf", "shared/earlier.pdf", earlier, true},
        {"a chain of links", "chain.pdf", "next.pdf", earlier, true},
        {"a link that names no file yet", "new.pdf", "shared/first.pdf",
         dir_.filePath("shared/first.pdf"), false},
        {"a link up from a folder reached through a link", "print/current.pdf", "../earlier.pdf",
         earlier, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString link = dir_.filePath(c.link);
        ASSERT_EQ(::symlink(c.pointTo, QFile::encodeName(link).constData()), 0);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(link);
        PrintJob job(printer);
        ASSERT_TRUE(job.run([&] {
            if (QPainter* painter = job.painter())
                painter->fillRect(QRect(0, 0, 99, 99), Qt::black);
        })) << job.report().toStdString();
        EXPECT_EQ(job.replacedAFile(), c.replaced);
        // The link holds what it held.
        char held[256] = {};
        EXPECT_GT(::readlink(QFile::encodeName(link).constData(), held, sizeof held - 1), 0);
        EXPECT_STREQ(held, c.pointTo);
        QFile printed(c.file);
        ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
        EXPECT_TRUE(printed.readAll().startsWith("%PDF"));
        for (const QString& folder : {dir_.path(), shared})
            EXPECT_EQ(QDir(folder).entryList({".qfprint-*"}, QDir::Files | QDir::Hidden),
                      QStringList());
        // The next row's earlier print.
        QFile::remove(earlier);
        QFile f(earlier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the print before it");
    }
}

// Another member changes the names while a print to a file is drawn, each
// time towards a letter in an outside folder: the print's folder renamed and
// a link to the outside folder put in its place, a link to the letter put
// under the print's name, the work file swapped for a link to the letter.
// The file is reached once, through the handle on its folder: the print
// comes out whole in the folder its name was resolved to, in place of the
// link, or is refused with the earlier print kept; the letter and its folder
// stay as they were, and no work file is left.
TEST_F(PrintJobFile, ANameChangedWhileThePrintIsDrawnIsNeverFollowed) {
    const QString shared = dir_.filePath("shared"), outside = dir_.filePath("outside");
    const QString letter = outside + "/letter.txt";
    const auto linkTo = [](const QString& to, const QString& at) {
        ::unlink(QFile::encodeName(at).constData());
        return ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()) == 0;
    };
    const auto workFiles = [](const QString& folder) {
        return QDir(folder).entryList({".qfprint-*"},
                                      QDir::AllEntries | QDir::Hidden | QDir::System);
    };
    const struct {
        const char* what;
        std::function<void()> change;
        QString printed;  // the file that gets the print; empty: refused
    } cases[] = {
        {"the folder renamed and a link to the outside folder put in its place",
         [&] {
             ASSERT_EQ(::rename(QFile::encodeName(shared).constData(),
                                QFile::encodeName(shared + ".real").constData()),
                       0);
             ASSERT_TRUE(linkTo(outside, shared));
         },
         shared + ".real/out.pdf"},
        {"a link to the letter put under the print's name",
         [&] { ASSERT_TRUE(linkTo(letter, shared + "/out.pdf")); }, shared + "/out.pdf"},
        {"the work file swapped for a link to the letter",
         [&] {
             const QStringList work = workFiles(shared);
             ASSERT_EQ(work.size(), 1);
             ASSERT_TRUE(linkTo(letter, shared + "/" + work.first()));
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(QFile::encodeName(shared).constData());
        for (const QString& folder : {shared, shared + ".real", outside})
            QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(shared));
        ASSERT_TRUE(QDir().mkpath(outside));
        for (const QString& file : {letter, shared + "/out.pdf"}) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(file == letter ? "a letter" : "the print before it");
        }
        QString report;
        const bool whole = print(
            "shared/out.pdf", 2,
            [&](PrintJob&, int page) {
                if (page == 1) c.change();
            },
            &report);
        EXPECT_EQ(whole, !c.printed.isEmpty()) << report.toStdString();
        if (whole) {
            QFile printed(c.printed);
            ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
            EXPECT_TRUE(printed.readAll().startsWith("%PDF"));
            EXPECT_FALSE(QFileInfo(c.printed).isSymLink());
        } else {
            EXPECT_TRUE(report.startsWith("The file " + shared + "/out.pdf could not be written"))
                << report.toStdString();
            QFile earlier(shared + "/out.pdf");
            ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
            EXPECT_EQ(earlier.readAll(), "the print before it");
        }
        QFile kept(letter);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "a letter");
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                          QDir::NoDotAndDotDot),
                  QStringList{"letter.txt"});
        for (const QString& folder : {shared, shared + ".real"})
            EXPECT_EQ(workFiles(folder), QStringList());
    }
    ::unlink(QFile::encodeName(shared).constData());
}

// A name that is no plain file, nor a link to one (a pipe, a device, a
// folder), is refused saying so, before anything is written; it stays as it
// was. So is a link in a circle of links. A failure past a link names the
// file the link leads to, as for a link into a folder that is not there (a
// share not at hand).
TEST_F(PrintJobFile, ANameThatLeadsToNoPlainFileIsRefused) {
    const QString pipe = dir_.filePath("pipe.pdf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0666), 0);
    ASSERT_TRUE(QFile::link(pipe, dir_.filePath("topipe.pdf")));
    ASSERT_TRUE(QFile::link("/dev/null", dir_.filePath("null.pdf")));
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.pdf"));
    ASSERT_EQ(::symlink("round.pdf", QFile::encodeName(dir_.filePath("circle.pdf")).constData()),
              0);
    ASSERT_EQ(::symlink("circle.pdf", QFile::encodeName(dir_.filePath("round.pdf")).constData()),
              0);
    ASSERT_EQ(
        ::symlink("share/print.pdf", QFile::encodeName(dir_.filePath("away.pdf")).constData()), 0);
    const char* const noFile =
        "it is not a file a print can be written to, but a folder, a pipe "
        "or a device";
    const struct {
        const char* name;
        QString leadsTo;  // the file a failure names beside the clerk's
        const char* why;
    } cases[] = {
        {"pipe.pdf", {}, noFile},
        {"topipe.pdf", pipe, noFile},
        {"null.pdf", "/dev/null", noFile},
        {"folder.pdf", {}, noFile},
        {"circle.pdf", {}, "it is a link in a circle of links that lead to no file"},
        {"away.pdf", dir_.filePath("share/print.pdf"), "its folder does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir_.filePath(c.name);
        const QString named = c.leadsTo.isEmpty() ? file : file + " (a link to " + c.leadsTo + ")";
        QString report;
        EXPECT_FALSE(print(c.name, 1, {}, &report));
        EXPECT_EQ(report.toStdString(), ("The file " + named + " could not be written: " + c.why +
                                         ".\n\nNothing was written to the file " + file + ".")
                                            .toStdString());
        EXPECT_EQ(QDir(dir_.path()).entryList({".qfprint-*"}, QDir::Files | QDir::Hidden),
                  QStringList());
    }
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(pipe).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(QFileInfo(dir_.filePath("null.pdf")).isSymLink());
    EXPECT_TRUE(QFileInfo(dir_.filePath("folder.pdf")).isDir());
    EXPECT_EQ(QFileInfo(dir_.filePath("circle.pdf")).symLinkTarget(), dir_.filePath("round.pdf"));
}

// A print killed while it draws leaves its work file beside the clerk's
// file, which keeps the print before it; the next print there clears it,
// whatever the file's name ends with, and comes out whole.
TEST_F(PrintJobFile, TheWorkFileOfAKilledPrintIsClearedByTheNext) {
    for (const char* name : {"print.pdf", "Smith.Dec-15"}) {
        SCOPED_TRACE(name);
        const QString file = dir_.filePath(name);
        {
            QFile earlier(file);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write("the print before it");
        }
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            print(name, 2, [](PrintJob&, int) { ::_exit(0); });
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const auto workFiles = [&] {
            return QDir(dir_.path()).entryList({".qfprint-*"}, QDir::Files | QDir::Hidden);
        };
        ASSERT_EQ(workFiles().size(), 1);
        QFile kept(file);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "the print before it");
        kept.close();

        EXPECT_TRUE(print(name, 1, {}));
        EXPECT_EQ(workFiles(), QStringList());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_TRUE(kept.readAll().startsWith("%PDF"));
    }
}

// A print is written under a work name beside the file it is to replace,
// and no one may read more of it there than of that file: where a file is
// there, only the clerk may read the work file from its first byte (the
// print takes the file's mode as it is put in place), also after a kill,
// until the next print clears it; where none is, the work file has the mode
// the new file comes out with.
TEST_F(PrintJobFile, TheWorkFileIsOpenToNoOneTheFileIsNot) {
    const struct {
        const char* name;
        mode_t mode;  // of the file there before; 0: none there
        bool killed;  // the print is killed while it draws
    } cases[] = {
        {"a file for the clerk alone", 0600, false},
        {"a file every user may read", 0644, false},
        {"a file for the clerk alone, the print killed", 0600, true},
        {"no file there", 0, false},
    };
    const auto modeOf = [](const QString& file) {
        struct stat st;
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_mode & 07777
                                                                     : mode_t(-1);
    };
    const auto workFiles = [&] {
        QList<mode_t> modes;
        for (const QString& name :
             QDir(dir_.path()).entryList({".qfprint-*"}, QDir::Files | QDir::Hidden))
            modes << modeOf(dir_.filePath(name));
        return modes;
    };
    // A mask that leaves a new file open for all to read, the test's own.
    struct Mask {
        mode_t was = ::umask(022);
        ~Mask() { ::umask(was); }
    } mask;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir_.filePath("print.pdf");
        QFile::remove(file);
        if (c.mode != 0) {
            QFile earlier(file);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write("the print before it");
            earlier.close();
            ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.mode), 0);
        }
        const mode_t workMode = c.mode != 0 ? 0600 : mode_t(-1);
        if (c.killed) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                print("print.pdf", 2, [](PrintJob&, int) { ::_exit(0); });
                ::_exit(1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            EXPECT_EQ(workFiles(), QList<mode_t>{workMode});
            EXPECT_EQ(modeOf(file), c.mode);
        }
        QList<QList<mode_t>> seen;
        ASSERT_TRUE(print("print.pdf", 2, [&](PrintJob&, int) { seen << workFiles(); }));
        // The new file's own mode is what a new file of the folder gets.
        const mode_t expected = c.mode != 0 ? workMode : modeOf(file);
        EXPECT_EQ(seen, (QList<QList<mode_t>>{{expected}, {expected}}));
        EXPECT_EQ(modeOf(file), c.mode != 0 ? c.mode : expected);
        EXPECT_EQ(workFiles(), QList<mode_t>());
    }
}

// A write that fails before a page break (pictures larger than what the
// engine keeps before it writes) is found at the break and told with its
// cause and what frees it, as at the end of a job: on a full disk, or past
// the limit of a file's size. The earlier print stays and no work file is
// left.
TEST_F(PrintJobFile, AWriteThatFailsBeforeAPageBreakSaysWhy) {
    // Noise, which no compression makes smaller than the engine's buffer.
    QImage noise(300, 300, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate() | 0xff000000u);
    for (const auto kind : {test::NoRoomKind::FileSizeLimit, test::NoRoomKind::FullDisk}) {
        SCOPED_TRACE(kind == test::NoRoomKind::FullDisk ? "full disk" : "file-size limit");
        QTemporaryDir dir;
        test::NoRoom room(kind, dir.path());
        if (!room.unavailable().isEmpty()) GTEST_SKIP() << room.unavailable().toStdString();
        const QString file = room.path("out.pdf");
        {
            QFile earlier(file);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write("the print before it");
        }
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        PrintJob job(printer);
        bool brokeThere = false;
        ASSERT_TRUE(room.start());
        const bool whole = job.run([&] {
            QPainter* painter = job.painter();
            if (!painter) return;
            // Twice, two images: a write that finds room for part of it is
            // not yet a failure to the engine.
            painter->drawImage(QRect(0, 0, 3000, 3000), noise);
            painter->drawImage(QRect(0, 3000, 3000, 3000), noise.mirrored());
            job.itemDone();
            brokeThere = !job.newPage();
        });
        room.stop();
        EXPECT_FALSE(whole);
        // Past the limit the engine takes a write cut short for one done,
        // and may find the failure only at the end.
        if (kind == test::NoRoomKind::FullDisk) {
            EXPECT_TRUE(brokeThere);
        }
        // With what frees its cause.
        const QString why =
            "The file " + file + " could not be written: " + room.cause() + ".\n" + room.remedy();
        EXPECT_EQ(job.error().toStdString(), why.toStdString());
        EXPECT_EQ(job.report().toStdString(), (why + "\n\nNothing was written to the file " + file +
                                               "; it holds the print before it.")
                                                  .toStdString());
        QFile after(file);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), "the print before it");
        EXPECT_EQ(room.names(), QStringList{"out.pdf"});
    }
}

}  // namespace
}  // namespace qf::rt
