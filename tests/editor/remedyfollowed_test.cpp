// A user who may not read or write the layouts table, or write in its
// folder: a step refused for it names what frees that step, and once the
// clerk does what the box says, the step goes through at once. A step that
// only reads (Backup) is never told of the folder, nor of writing; a product
// command, which reads and writes the table where it is, is told of the
// file alone; what the step does not need never refuses it.
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <functional>
#include <memory>

#include "app/programcommands.h"
#include "dialogs/contextmenus.h"
#include "dialogs/designdialogs.h"
#include "editor/layouteditor.h"
#include "harness/filebytes.h"
#include "harness/modal.h"
#include "harness/startfolderfixture.h"
#include "runtime/fs/startfolder.h"
#include "runtime/gui/messagebox.h"
#include "shell/maintenance.h"
#include "shell/recentdesigns.h"
#include "shell/standardshellwindow.h"
#include "shippedfolder.h"

namespace qf {
namespace {

constexpr uid_t kClerk = 65534;

class RemedyFollowedTest : public test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        here_ = QDir::cleanPath(dir_.path()) + '/';
        registerProgramCommands();
    }
    void TearDown() override {
        asRoot();
        closeShell();
        rt::setStartFolder(here_);
        StartFolderTest::TearDown();
    }

    void startShell() {
        shell::GALAST5.clear();
        rt::MessageScript startup;
        shell_ = std::make_unique<shell::STANDARDSHELLWINDOW>();
        shell_->resize(1000, 800);
        shell_->show();
        shell_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(shell_.get()));
        ASSERT_TRUE(startup.shown().isEmpty()) << startup.shown()[0].text.toStdString();
    }
    void closeShell() {
        if (!shell_) return;
        for (const QPointer<QWidget>& w : shell_->ACHILDWINDOWS)
            if (auto* e = qobject_cast<LayoutEditor*>(w.data())) e->LCHANGE = false;
        shell_->LQUITING = true;
        shell_.reset();
        settle();
    }

    // This thread acts as the clerk, an ordinary user, or as root again.
    static void asClerk() {
        ::setfsgid(kClerk);
        ::setfsuid(kClerk);
    }
    static void asRoot() {
        ::setfsuid(0);
        ::setfsgid(0);
    }

    QString here_;
    std::unique_ptr<shell::STANDARDSHELLWINDOW> shell_;
};

// Adds to the mode of `path` what the remedy `text` asks of root, who owns
// it: a right to write in a folder, to read or to write a file. False when
// the text names none of them.
bool followRemedy(const QString& text) {
    static const QRegularExpression folder(
        QStringLiteral("Let this user write in the folder (.+?), then"));
    static const QRegularExpression file(
        QStringLiteral("Have the user root, who owns (.+?), let this user (read and write|read|"
                       "write) it, then"));
    QString path;
    mode_t add = 0;
    if (const auto m = folder.match(text); m.hasMatch()) {
        path = m.captured(1);
        add = S_IWOTH;
    } else if (const auto f = file.match(text); f.hasMatch()) {
        path = f.captured(1);
        const QString right = f.captured(2);
        add = right == QLatin1String("read")    ? S_IROTH
              : right == QLatin1String("write") ? S_IWOTH
                                                : S_IROTH | S_IWOTH;
    } else {
        return false;
    }
    struct stat st {};
    const QByteArray at = QFile::encodeName(path);
    return ::stat(at.constData(), &st) == 0 &&
           ::chmod(at.constData(), (st.st_mode & 07777) | add) == 0;
}

// Each step on each cell of (the folder writable, the layouts table
// readable, writable) by the clerk: refused only where the step needs what
// is refused, in one box that names only the file; the remedy followed, the
// step then goes through.
TEST_F(RemedyFollowedTest, EachRemedyFollowedFreesTheStepAtOnce) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as another user";
    // The clerk reaches the folders through their parents.
    for (QString up = QDir::cleanPath(here_); up != QLatin1String("/");
         up = QFileInfo(up).absolutePath()) {
        struct stat st {};
        const QByteArray dir = QFile::encodeName(up);
        if (::stat(dir.constData(), &st) == 0 && !(st.st_mode & S_IXOTH)) {
            ASSERT_EQ(::chmod(dir.constData(), (st.st_mode & 07777) | S_IXOTH), 0);
        }
    }
    const QString backup = here_ + "bk/";
    ASSERT_TRUE(QDir().mkpath(backup));
    ASSERT_EQ(::chmod(QFile::encodeName(backup).constData(), 0777), 0);

    struct Step {
        const char* what;
        bool writes;  // reads and writes the table where it is
        std::function<bool(shell::STANDARDSHELLWINDOW&)> run;  // true where it went through
    };
    const Step steps[] = {
        {"Backup", false,
         [&backup](shell::STANDARDSHELLWINDOW& shell) {
             const test::StandingAnswer ask(
                 [](QWidget* w) { return qobject_cast<shell::DLGBACKUP*>(w) != nullptr; },
                 [](QWidget* w) {
                     for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
                         if (b->text() == "&Yes") b->click();
                 });
             const test::StandingAnswer choose(
                 [](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; },
                 [&backup](QWidget* w) {
                     auto* chooser = static_cast<QFileDialog*>(w);
                     chooser->setDirectory(QFileInfo(QDir::cleanPath(backup)).absolutePath());
                     chooser->selectFile(QDir::cleanPath(backup));
                     static_cast<QDialog*>(chooser)->accept();
                 });
             return shell.SAVEDATAFILES();
         }},
        {"a product command", true,
         [](shell::STANDARDSHELLWINDOW& shell) {
             const test::StandingAnswer chooseNew(
                 [](QWidget* w) { return qobject_cast<DLGSELECTLAYOUT*>(w) != nullptr; },
                 [](QWidget* w) { w->findChild<QAbstractButton*>("PUSHBUTTON5")->click(); });
             const qsizetype windows = shell.ACHILDWINDOWS.size();
             shell.dispatchCommand("OPENPRAYERCARDS");
             settle();
             const bool opened = shell.ACHILDWINDOWS.size() == windows + 1;
             if (opened)
                 if (auto* menu = shell.ACHILDWINDOWS.last()->findChild<ContextMenu*>())
                     menu->close();
             return opened;
         }},
    };
    for (const Step& step : steps) {
        for (int cell = 0; cell < 8; ++cell) {
            const bool folderWritable = cell & 4, readable = cell & 2, writable = cell & 1;
            SCOPED_TRACE(QStringLiteral("%1: folder %2, file %3%4")
                             .arg(QString::fromLatin1(step.what),
                                  folderWritable ? "writable" : "read-only",
                                  readable ? "readable" : "unreadable",
                                  writable ? ", writable" : ", read-only")
                             .toStdString());
            const QString folder = here_ + QStringLiteral("%1-%2/").arg(step.writes).arg(cell);
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_TRUE(test::copyShippedData(folder));
            ASSERT_TRUE(rt::setStartFolder(folder));
            startShell();
            // All the set the clerk's to read and write but the layouts
            // table; everything root's.
            for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                ASSERT_EQ(::chmod(QFile::encodeName(folder + f).constData(), 0666), 0);
            const QString file = folder + "layout.dbf";
            ASSERT_EQ(::chmod(QFile::encodeName(file).constData(),
                              0600 | (readable ? S_IROTH : 0) | (writable ? S_IWOTH : 0)),
                      0);
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), folderWritable ? 0777 : 0755),
                      0);
            const auto root = qScopeGuard([] { asRoot(); });
            asClerk();
            const bool needed = readable && (writable || !step.writes);
            rt::MessageScript messages;
            const bool done = step.run(*shell_);
            EXPECT_EQ(done, needed);
            if (!needed) {
                ASSERT_EQ(messages.shown().size(), 1);
                const QString text = messages.shown()[0].text;
                // The file, never the folder, nor a right the step does not need.
                EXPECT_FALSE(text.contains("write in the folder")) << text.toStdString();
                EXPECT_TRUE(text.contains("who owns " + file + ", let this user "))
                    << text.toStdString();
                EXPECT_EQ(text.contains("write it"), step.writes) << text.toStdString();
                asRoot();
                ASSERT_TRUE(followRemedy(text)) << text.toStdString();
                asClerk();
                rt::MessageScript again;
                EXPECT_TRUE(step.run(*shell_));
                for (const rt::ShownMessage& shown : again.shown())
                    EXPECT_FALSE(shown.text.contains("this user")) << shown.text.toStdString();
            }
            asRoot();
            closeShell();
        }
    }
}

}  // namespace
}  // namespace qf
