// Every window over a table of the data set, opened (or used) while its
// table is refused for one cause: a disk that can only be read, a user who
// may not write the tables, the table in use on another workstation,
// damaged, a folder in its place, or a disk without room. A window that
// needs the table tells one box with the cause's remedy and does not open,
// and the tables stay byte for byte; a window that only reads opens where
// reading is all it needs (Print Prayers, Backup), and a full disk refuses
// no open. A user's lack of right is told as what frees the step refused:
// followed, the step goes through at once.
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <functional>
#include <optional>

#include "app/programcommands.h"
#include "controls/richtextcontrols.h"
#include "dialogs/contextmenus.h"
#include "dialogs/designdialogs.h"
#include "editor/layouteditor.h"
#include "editor/objectdescriptor.h"
#include "harness/filebytes.h"
#include "harness/modal.h"
#include "harness/refusedfolder.h"
#include "harness/startfolderfixture.h"
#include "productcommands.h"
#include "products/postcards/postcards.h"
#include "runtime/fs/startfolder.h"
#include "runtime/gui/messagebox.h"
#include "runtime/table/table.h"
#include "shell/maintenance.h"
#include "shell/recentdesigns.h"
#include "shell/standardshellwindow.h"
#include "shippedfolder.h"

namespace qf {
namespace {

using test::RefusalCause;
using test::RefusedFolder;

enum class Cause { ReadOnlyDisk, NoRight, InUse, Damaged, NotAFile, NoRoom };

struct CauseRow {
    const char* what;
    Cause cause;
    const char* told;  // what the box says of the remedy
};

const CauseRow kCauses[] = {
    {"ReadOnlyDisk", Cause::ReadOnlyDisk, "Make the disk that holds "},
    {"NoRight", Cause::NoRight, "this user write"},
    {"InUse", Cause::InUse, "It is in use at another workstation. Close it there, then try again."},
    {"Damaged", Cause::Damaged, "Restore the data files from a backup"},
    {"NotAFile", Cause::NotAFile, "Move what is under the name "},
    {"NoRoom", Cause::NoRoom, "Make room on the disk that holds "},
};

const QStringList kTableFiles = {"formats.dbf", "layout.dbf", "layout.dbt",  "prayers.dbf",
                                 "prayers.dbt", "prname.ntx", "maildata.dbf"};

// One cause, begun for one table of the folder (or the whole folder) and
// ended again. A put-right comes first, as when another workstation's
// restore stopped: this program's windows let go of their tables.
class TableCause {
public:
    // `folder` holds the tables; a disk of its own gets a copy of them
    // (RefusedFolder).
    TableCause(Cause cause, const QString& folder) : cause_(cause), plain_(folder) {
        if (cause == Cause::ReadOnlyDisk || cause == Cause::NoRoom)
            disk_.emplace(RefusalCause::ReadOnlyDisk, folder);
        else if (cause == Cause::NoRight)
            disk_.emplace(RefusalCause::NoRight, folder);
    }

    // Why the cause cannot be made here; empty when it can.
    QString unavailable() const { return disk_ ? disk_->unavailable() : QString(); }
    // The folder of the tables, ending in '/'.
    QString folder() const { return disk_ ? disk_->folder() : plain_; }
    QString path(const QString& name) const { return folder() + name; }

    bool begin(const QString& table) {
        rt::Table::letGoIn(folder());
        switch (cause_) {
            case Cause::ReadOnlyDisk:
            case Cause::NoRight:
                return disk_->begin();
            case Cause::InUse:
                return elsewhere_.open(path(table), {false, false});
            case Cause::Damaged:
                kept_ = test::readAll(path(table));
                damaged_ = table;
                return QFile::resize(path(table), 100);
            case Cause::NotAFile:
                damaged_ = table;
                return QFile::rename(path(table), path(table + ".away")) &&
                       QDir().mkdir(path(table));
            case Cause::NoRoom: {
                QFile filler(path("filler"));
                if (!filler.open(QIODevice::WriteOnly)) return false;
                const QByteArray block(1 << 20, 'x');
                while (filler.write(block) == block.size()) {
                }
                filler.close();
                QFile rest(path("rest"));
                if (!rest.open(QIODevice::WriteOnly)) return false;
                while (rest.write(QByteArray(512, 'x')) > 0 && rest.flush()) {
                }
                return true;
            }
        }
        return false;
    }
    void end() {
        switch (cause_) {
            case Cause::ReadOnlyDisk:
            case Cause::NoRight:
                disk_->free();
                break;
            case Cause::InUse:
                elsewhere_.close();
                break;
            case Cause::Damaged:
                test::writeAll(path(damaged_), kept_);
                break;
            case Cause::NotAFile:
                QDir().rmdir(path(damaged_));
                QFile::rename(path(damaged_ + ".away"), path(damaged_));
                break;
            case Cause::NoRoom:
                QFile::remove(path("filler"));
                QFile::remove(path("rest"));
                break;
        }
    }

private:
    Cause cause_;
    QString plain_;
    std::optional<RefusedFolder> disk_;
    rt::Table elsewhere_;
    QString damaged_;
    QByteArray kept_;
};

class RefusedTablesBase : public test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        here_ = QDir::cleanPath(dir_.path()) + '/';
        registerProgramCommands();
    }
    void TearDown() override {
        if (shell_) {
            shell_->LQUITING = true;
            shell_.reset();
            settle();
        }
        rt::setStartFolder(here_);
        StartFolderTest::TearDown();
    }

    QMap<QString, QByteArray> tables(const TableCause& at) const {
        QMap<QString, QByteArray> bytes;
        for (const QString& f : kTableFiles) bytes.insert(f, test::readAll(at.path(f)));
        return bytes;
    }

    void startShell() {
        shell::GALAST5.clear();
        shell_ = std::make_unique<shell::STANDARDSHELLWINDOW>();
        shell_->startPrinter();
        shell_->resize(1000, 800);
        shell_->show();
        shell_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(shell_.get()));
    }

    // The editor of `command` on a new design, its canvas menu closed.
    LayoutEditor* openNew(const char* command) {
        test::onNextModal(
            [](QWidget* w) { w->findChild<QAbstractButton*>("PUSHBUTTON5")->click(); });
        shell_->dispatchCommand(command);
        settle();
        auto* e = qobject_cast<LayoutEditor*>(shell_->ACHILDWINDOWS.last().data());
        if (e)
            if (auto* menu = e->findChild<ContextMenu*>()) menu->close();
        return e;
    }

    QString here_;
    std::unique_ptr<shell::STANDARDSHELLWINDOW> shell_;
};

class RefusedTablesTest : public RefusedTablesBase,
                          public ::testing::WithParamInterface<CauseRow> {};

TEST_P(RefusedTablesTest, EachWindowTellsTheRemedyOnceAndOpensNothingThatWrites) {
    const CauseRow& cause = GetParam();
    const QString plain = here_ + "tables/";
    ASSERT_TRUE(QDir().mkpath(plain));
    ASSERT_TRUE(test::copyShippedData(plain));
    ASSERT_TRUE(rt::setStartFolder(plain));
    ObjectDescriptor text;
    text.setType(ObjectDescriptor::kRichText);
    text.setBox(QRect(10, 100, 150, 60), ObjectDescriptor::Padding::Zeros);
    ASSERT_NE(test::addDesign("PC01", "Kept design", "2026010111:00:00",
                              {{"OB1", text.text()}, {"OT1", "{\\rtf1 In loving memory\\par}"}}),
              0u);
    TableCause made(cause.cause, plain);
    if (!made.unavailable().isEmpty()) GTEST_SKIP() << made.unavailable().toStdString();
    ASSERT_TRUE(rt::setStartFolder(made.folder()));
    {
        rt::MessageScript startup;
        startShell();
        ASSERT_TRUE(startup.shown().isEmpty()) << startup.shown()[0].text.toStdString();
    }

    // Open from before: an editor to save from, and the editors the picker
    // and the merge open from.
    LayoutEditor* card = openNew("OPENPRAYERCARDS");
    ASSERT_NE(card, nullptr);
    card->OADPOINT = QPoint(30, 60);
    card->ADDRTEXTFIELD();
    ASSERT_TRUE(card->ALAYOUT[1].control);
    auto* postCard = qobject_cast<POSTCARDS*>(openNew("OPENPOSTCARDS"));
    ASSERT_NE(postCard, nullptr);

    // How a window that is not refused shows that it opened.
    enum class Opened { Dialog, Window, Saved };
    struct Row {
        QString window;
        QString table;
        std::function<void()> use;
        bool reads = false;    // only reads: a disk or a right to read is enough
        bool mends = false;    // mends damage (Restore)
        bool chooser = false;  // the cause begins inside the chooser
        Opened opened = Opened::Dialog;
    };
    QList<Row> rows;
    for (const char* command : test::kProductCommands)
        rows.append({QString::fromLatin1(command), "layout.dbf",
                     [this, command] { shell_->dispatchCommand(command); }});
    const auto chooserStep = [this, &made](const char* button) {
        return [this, &made, button] {
            test::onNextModal([&made, button](QWidget* w) {
                auto* chooser = qobject_cast<DLGSELECTLAYOUT*>(w);
                ASSERT_NE(chooser, nullptr);
                const auto found =
                    chooser->designList()->findItems("Kept design", Qt::MatchStartsWith);
                ASSERT_EQ(found.size(), 1);
                chooser->designList()->setCurrentItem(found.first());
                EXPECT_TRUE(made.begin("layout.dbf"));
                chooser->findChild<QAbstractButton*>(button)->click();
                if (chooser->isVisible()) chooser->reject();
            });
            shell_->dispatchCommand("OPENPRAYERCARDS");
        };
    };
    Row open{"the chooser's Open", "layout.dbf", chooserStep("PUSHBUTTON1")};
    open.chooser = true;
    open.opened = Opened::Window;
    rows.append(open);
    Row erase{"the chooser's Delete", "layout.dbf", chooserStep("PUSHBUTTON3")};
    erase.chooser = true;
    rows.append(erase);
    Row save{"the editor's Save", "layout.dbf", [card] { card->SAVE(); }};
    save.opened = Opened::Saved;
    rows.append(save);
    Row library{"the prayer library", "prayers.dbf",
                [this] { shell_->dispatchCommand("OPENPRAYERSEDIT"); }};
    library.opened = Opened::Window;
    rows.append(library);
    rows.append({"the prayer picker", "prayers.dbf", [card] { card->SELECTPRAYER(); }});
    rows.append(
        {"the Database Manager", "maildata.dbf", [this] { shell_->dispatchCommand("EDITMERGE"); }});
    Row print{"Print Prayers", "prayers.dbf",
              [this] { shell_->dispatchCommand("OPENPRINTPRAYERS"); }};
    print.reads = true;
    rows.append(print);
    rows.append({"the merge", "maildata.dbf", [postCard] { postCard->MERGEIT(); }});
    // In use, after the wait a Backup gives another workstation's pack.
    Row backup{"Backup", "layout.dbf", [this] { shell_->SAVEDATAFILES(); }};
    backup.reads = true;
    rows.append(backup);
    Row restore{"Restore", "layout.dbf", [this] { shell_->GETDATAFILES(); }};
    restore.mends = true;
    rows.append(restore);

    for (const Row& row : rows) {
        SCOPED_TRACE(row.window.toStdString());
        const bool readable =
            row.reads && (cause.cause == Cause::ReadOnlyDisk || cause.cause == Cause::NoRight);
        const bool refused = cause.cause != Cause::NoRoom && !readable &&
                             !(row.mends && cause.cause == Cause::Damaged);
        const QMap<QString, QByteArray> before = tables(made);
        const qsizetype windows = shell_->ACHILDWINDOWS.size();
        card->LCHANGE = true;
        {
            rt::MessageScript messages;
            messages.answer(rt::MessageAnswer::Cancel);  // the chooser's delete question
            test::ModalGuard dialogs;
            if (row.opened == Opened::Saved && !refused) {
                test::onNextModal([](QWidget* w) {
                    auto* dialog = qobject_cast<DLGSAVELAYOUT*>(w);
                    ASSERT_NE(dialog, nullptr);
                    dialog->nameField()->setText(QStringLiteral("Saved on a full disk"));
                    dialog->findChild<QAbstractButton*>("PUSHBUTTON1")->click();
                });
            }
            if (!row.chooser) {
                ASSERT_TRUE(made.begin(row.table));
            }
            row.use();
            settle();
            made.end();
            if (refused) {
                EXPECT_EQ(dialogs.count, 0);
                EXPECT_EQ(shell_->ACHILDWINDOWS.size(), windows);
                ASSERT_EQ(messages.shown().size(), 1);
                const QString text = messages.shown()[0].text;
                EXPECT_TRUE(text.contains(QString::fromLatin1(cause.told))) << text.toStdString();
                EXPECT_EQ(text.contains("Restore the data files"), cause.cause == Cause::Damaged)
                    << text.toStdString();
                EXPECT_TRUE(card->LCHANGE);
            } else if (row.opened == Opened::Saved) {
                // Named, then refused for want of room, with its remedy.
                ASSERT_EQ(messages.shown().size(), 1);
                EXPECT_TRUE(messages.shown()[0].text.contains(QString::fromLatin1(cause.told)))
                    << messages.shown()[0].text.toStdString();
                EXPECT_TRUE(card->LCHANGE);
            } else if (row.opened == Opened::Window && !row.chooser) {
                EXPECT_EQ(shell_->ACHILDWINDOWS.size(), windows + 1);
            } else if (row.opened == Opened::Window) {
                // The design opened whole, its text field with it.
                ASSERT_EQ(shell_->ACHILDWINDOWS.size(), windows + 1);
                auto* e = qobject_cast<LayoutEditor*>(shell_->ACHILDWINDOWS.last().data());
                ASSERT_NE(e, nullptr);
                EXPECT_EQ(e->CLAYOUT, "Kept design");
                EXPECT_TRUE(e->ALAYOUT[1].control);
            } else {
                EXPECT_GE(dialogs.count + int(messages.shown().size()), 1);
            }
        }
        if (refused) {
            const QMap<QString, QByteArray> after = tables(made);
            for (const QString& f : kTableFiles) {
                EXPECT_EQ(after.value(f), before.value(f)) << f.toStdString();
            }
        }
        // A window that opened goes again, and the chooser it brings back.
        test::ModalGuard chooserBack;
        while (shell_->ACHILDWINDOWS.size() > windows) {
            QWidget* w = shell_->ACHILDWINDOWS.last();
            if (auto* e = qobject_cast<LayoutEditor*>(w)) e->LCHANGE = false;
            w->close();
            settle();
        }
    }
}

// The start with the layouts in use on another workstation: told once, in
// the same words, so that an empty list of recent designs is not taken for
// designs gone; the program starts.
TEST_F(RefusedTablesBase, TheStartTellsATableInUseElsewhere) {
    ASSERT_TRUE(test::copyShippedData(dir_.path()));
    ASSERT_NE(test::addDesign("PC01", "Kept design", "2026010111:00:00"), 0u);
    rt::Table elsewhere;
    ASSERT_TRUE(elsewhere.open(path("layout.dbf"), {false, false}));
    rt::MessageScript startup;
    startShell();
    settle();
    ASSERT_EQ(startup.shown().size(), 1);
    EXPECT_TRUE(startup.shown()[0].text.startsWith("The layouts table cannot be opened.\n"))
        << startup.shown()[0].text.toStdString();
    EXPECT_TRUE(startup.shown()[0].text.contains(QString::fromLatin1(kCauses[2].told)))
        << startup.shown()[0].text.toStdString();
    elsewhere.close();
}

// This thread acts as the clerk, an ordinary user, or as root again.
constexpr uid_t kClerk = 65534;
void asClerk() {
    ::setfsgid(kClerk);
    ::setfsuid(kClerk);
}
void asRoot() {
    ::setfsuid(0);
    ::setfsgid(0);
}

// Does as root, who owns them, what the remedy `text` asks: lets this user
// write in each folder, or others read or write each file, it names. False when the
// text names none of them, or a change fails.
bool followRemedy(const QString& text) {
    static const QRegularExpression folder(
        QStringLiteral("(?:[Ll]et this user write in the folder (.+?)|[Hh]ave the user root, who "
                       "owns the folder (.+?), let this user write in it)(?:;|, then|, and have)"));
    static const QRegularExpression file(
        QStringLiteral("[Hh]ave the user root, who owns (?!the folder )(.+?), let this user (read "
                       "and write|read|write) (?:it|them)(?:;|, then)"));
    static const QRegularExpression between(QStringLiteral(", | and "));
    QList<std::pair<QString, mode_t>> changes;
    // A folder: an access-list entry for this user alone, as "let this user"
    // says; a folder everyone may write in would let anyone put files there.
    for (auto m = folder.globalMatch(text); m.hasNext();) {
        const QRegularExpressionMatch f = m.next();
        if (QProcess::execute("setfacl", {"-m", QStringLiteral("u:%1:rwx").arg(kClerk),
                                          f.hasCaptured(1) ? f.captured(1) : f.captured(2)}) != 0)
            return false;
    }
    for (auto m = file.globalMatch(text); m.hasNext();) {
        const QRegularExpressionMatch f = m.next();
        const QString right = f.captured(2);
        const mode_t add = right == QLatin1String("read")    ? S_IROTH
                           : right == QLatin1String("write") ? S_IWOTH
                                                             : S_IROTH | S_IWOTH;
        for (const QString& path : f.captured(1).split(between)) changes.append({path, add});
    }
    for (const auto& [path, add] : changes) {
        struct stat st {};
        const QByteArray at = QFile::encodeName(path);
        if (::stat(at.constData(), &st) != 0 ||
            ::chmod(at.constData(), (st.st_mode & 07777) | add) != 0)
            return false;
    }
    return !changes.isEmpty() || folder.match(text).hasMatch();
}

// Each step (Backup, Restore, the prayer library, a product's window) on
// each cell of (the folder writable, the step's files readable, writable) by
// the clerk, every table, memo and index file the step opens in the cell's
// mode: refused only where the step needs what is refused, in one box that
// names every one of those files, and the folder only where the step
// replaces files in it; the remedy followed once, the step then goes
// through. Each Backup goes into the one backup folder over the one before,
// whatever the rights of the tables it copied.
class RemedyCells : public RefusedTablesBase, public ::testing::WithParamInterface<int> {};

// The steps of the test below, in its order, one test each.
const char* const kRemedySteps[] = {"Backup", "Restore", "PrayerLibrary", "ProductCommand"};

TEST_P(RemedyCells, EachRemedyFollowedFreesTheStepAtOnce) {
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
    // Everyone may write in it, each name kept for its owner.
    ASSERT_EQ(::chmod(QFile::encodeName(backup).constData(), 01777), 0);
    // A backup of the shipped set to restore from, root's, in a folder open
    // to all: anyone could have moved a file in there, so its files are
    // everyone's to write.
    const QString restoreFrom = here_ + "from/";
    ASSERT_TRUE(QDir().mkpath(restoreFrom));
    ASSERT_TRUE(test::copyShippedData(restoreFrom));
    for (const QString& f : QDir(restoreFrom).entryList(QDir::Files | QDir::Hidden))
        ASSERT_EQ(::chmod(QFile::encodeName(restoreFrom + f).constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(restoreFrom).constData(), 01777), 0);
    const QStringList set = {"formats.dbf", "layout.dbf",  "layout.dbt",
                             "prayers.dbf", "prayers.dbt", "maildata.dbf"};
    // The Yes of the Backup and Restore question, and of the newer files'.
    const auto yes = [] {
        return test::StandingAnswer(
            [](QWidget* w) {
                return qobject_cast<shell::DLGBACKUP*>(w) || qobject_cast<shell::DLGNEWER*>(w);
            },
            [](QWidget* w) {
                for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
                    if (b->text().startsWith("&Yes")) QTest::mouseClick(b, Qt::LeftButton);
            });
    };
    const auto choose = [](const QString& chosen) {
        return test::StandingAnswer(
            [](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; },
            [chosen](QWidget* w) {
                auto* chooser = static_cast<QFileDialog*>(w);
                chooser->setDirectory(QFileInfo(QDir::cleanPath(chosen)).absolutePath());
                chooser->selectFile(QDir::cleanPath(chosen));
                static_cast<QDialog*>(chooser)->accept();
            });
    };

    struct Step {
        const char* what;
        QStringList files;  // the files it opens
        bool writes;        // reads and writes them where they are
        bool replaces;      // and replaces them in their folder
        std::function<bool(shell::STANDARDSHELLWINDOW&)> run;  // true where it went through
    };
    const Step steps[] = {
        {"Backup", set, false, false,
         [&](shell::STANDARDSHELLWINDOW& shell) {
             const test::StandingAnswer ask = yes(), chosen = choose(backup);
             return shell.SAVEDATAFILES();
         }},
        {"Restore", set, true, true,
         [&](shell::STANDARDSHELLWINDOW& shell) {
             const test::StandingAnswer ask = yes(), chosen = choose(restoreFrom);
             return shell.GETDATAFILES();
         }},
        {"the prayer library",
         {"prayers.dbf", "prayers.dbt", "prname.ntx"},
         true,
         false,
         [](shell::STANDARDSHELLWINDOW& shell) {
             const qsizetype windows = shell.ACHILDWINDOWS.size();
             shell.dispatchCommand("OPENPRAYERSEDIT");
             settle();
             return shell.ACHILDWINDOWS.size() == windows + 1;
         }},
        {"a product command",
         {"formats.dbf", "layout.dbf", "layout.dbt"},
         true,
         false,
         [](shell::STANDARDSHELLWINDOW& shell) {
             const test::StandingAnswer chooseNew(
                 [](QWidget* w) { return qobject_cast<DLGSELECTLAYOUT*>(w) != nullptr; },
                 [](QWidget* w) {
                     QTest::mouseClick(w->findChild<QAbstractButton*>("PUSHBUTTON5"),
                                       Qt::LeftButton);
                 });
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
    static_assert(sizeof(steps) / sizeof(steps[0]) == std::size(kRemedySteps));
    {
        const int index = GetParam();
        const Step& step = steps[index];
        for (int cell = 0; cell < 8; ++cell) {
            const bool folderWritable = cell & 4, readable = cell & 2, writable = cell & 1;
            SCOPED_TRACE(QStringLiteral("%1: folder %2, file %3%4")
                             .arg(QString::fromLatin1(step.what),
                                  folderWritable ? "writable" : "read-only",
                                  readable ? "readable" : "unreadable",
                                  writable ? ", writable" : ", read-only")
                             .toStdString());
            const QString folder = here_ + QStringLiteral("%1-%2/").arg(index).arg(cell);
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_TRUE(test::copyShippedData(folder));
            ASSERT_TRUE(rt::setStartFolder(folder));
            startShell();
            // All the set the clerk's to read and write but the step's
            // files; everything root's.
            for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                ASSERT_EQ(::chmod(QFile::encodeName(folder + f).constData(), 0666), 0);
            // Each right for everyone alike, the owner's too: a file that is
            // readable and not writable is 0444, as a copy from read-only
            // media leaves it.
            for (const QString& f : step.files)
                ASSERT_EQ(::chmod(QFile::encodeName(folder + f).constData(),
                                  0400 | (readable ? 0044 : 0) | (writable ? 0222 : 0)),
                          0);
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
            if (folderWritable) {
                ASSERT_EQ(QProcess::execute("setfacl",
                                            {"-m", QStringLiteral("u:%1:rwx").arg(kClerk), folder}),
                          0);
            }
            const auto root = qScopeGuard([] { asRoot(); });
            asClerk();
            const bool filesRefuse = !readable || (step.writes && !writable);
            const bool folderRefuses = step.replaces && !folderWritable;
            const bool allowed = !filesRefuse && !folderRefuses;
            rt::MessageScript messages;
            EXPECT_EQ(step.run(*shell_), allowed);
            if (!allowed) {
                ASSERT_EQ(messages.shown().size(), 1);
                const QString text = messages.shown()[0].text;
                // Every file, the folder only where the step writes in it,
                // and no right the step does not need.
                EXPECT_EQ(text.contains("ave the user root, who owns the folder " +
                                        QDir::cleanPath(folder) + ", let this user write in it"),
                          folderRefuses)
                    << text.toStdString();
                for (const QString& f : step.files)
                    EXPECT_EQ(text.contains(folder + f), filesRefuse) << f.toStdString();
                static const QRegularExpression remedy(QStringLiteral(
                    "ave the user root, who owns [^;]+, let this user (read|write|read and "
                    "write) them, then try again\\.$"));
                const QRegularExpressionMatch asked = remedy.match(text);
                EXPECT_EQ(asked.hasMatch(), filesRefuse) << text.toStdString();
                if (asked.hasMatch()) {
                    EXPECT_EQ(asked.captured(1).contains("write"), step.writes)
                        << text.toStdString();
                }
                asRoot();
                ASSERT_TRUE(followRemedy(text)) << text.toStdString();
                asClerk();
                rt::MessageScript again;
                EXPECT_TRUE(step.run(*shell_));
                for (const rt::ShownMessage& shown : again.shown())
                    EXPECT_FALSE(shown.text.contains("this user")) << shown.text.toStdString();
            }
            asRoot();
            shell_->LQUITING = true;
            shell_.reset();
            settle();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, RemedyCells, ::testing::Range(0, int(std::size(kRemedySteps))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(kRemedySteps[info.param]);
                         });

// An editor on a stored design whose layouts a put-right let go of (its
// next Save opens them again), with or without another workstation's
// restore putting another set in place meanwhile: the Save writes only the
// design shown, under its name, and every other design stays byte for byte.
TEST_F(RefusedTablesBase, AnEditorWhoseTableWasLetGoSavesOnlyTheDesignItShows) {
    enum class Restored { No, AnotherAtItsNumber, WithoutIt, ChangedElsewhere };
    const struct {
        const char* what;
        Restored restored;
        bool asked;  // a design of its name is there: overwrite it?
        // At the first Save, which asks nothing and writes nothing; a second
        // one then does.
        const char* told;
    } rows[] = {
        {"the table as it was", Restored::No, true, nullptr},
        {"another design at its number", Restored::AnotherAtItsNumber, true, nullptr},
        {"a set without it", Restored::WithoutIt, false,
         "The design \"Kept design\" was renamed or deleted at another workstation after it was "
         "opened here: nothing was saved.\nYour design is still on screen: Save adds it as a new "
         "design."},
        // Another workstation took the lock let go of and saved its text.
        {"changed at another workstation", Restored::ChangedElsewhere, true,
         "The design \"Kept design\" was changed at another workstation after it was opened "
         "here: nothing was saved.\nYour design is still on screen: Save writes it over the "
         "other change."},
    };
    ObjectDescriptor text;
    text.setType(ObjectDescriptor::kRichText);
    text.setBox(QRect(10, 100, 150, 60), ObjectDescriptor::Padding::Zeros);
    // Each design by name: its record as stored, its text.
    const auto designs = [this] {
        QMap<QString, QByteArray> all;
        rt::Table t;
        EXPECT_TRUE(t.open(path("layout.dbf"), {true, true}));
        for (t.goTop(); !t.eof(); t.skip())
            all.insert(t.fieldGet("LODE").toString().trimmed(),
                       t.rawRecord() + t.fieldGet("OT1").toString().toUtf8());
        return all;
    };
    const auto dropAndPack = [this](const QString& name) {
        rt::Table t;
        ASSERT_TRUE(t.open(path("layout.dbf"), {false, false}));
        ASSERT_TRUE(t.locate(
            [&](rt::Table& r) { return r.fieldGet("LODE").toString().trimmed() == name; }));
        ASSERT_TRUE(t.deleteRecord());
        ASSERT_TRUE(t.pack());
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(test::copyShippedData(dir_.path()));
        for (const char* name : {"First design", "Kept design", "Later design"})
            ASSERT_NE(test::addDesign("PC01", name, "2026010111:00:00",
                                      {{"OB1", text.text()},
                                       {"OT1", QStringLiteral("{\\rtf1 %1\\par}").arg(name)}}),
                      0u);
        startShell();
        test::onNextModal([](QWidget* w) {
            auto* chooser = qobject_cast<DLGSELECTLAYOUT*>(w);
            ASSERT_NE(chooser, nullptr);
            const auto found = chooser->designList()->findItems("Kept design", Qt::MatchStartsWith);
            ASSERT_EQ(found.size(), 1);
            chooser->designList()->setCurrentItem(found.first());
            chooser->findChild<QAbstractButton*>("PUSHBUTTON1")->click();
        });
        shell_->dispatchCommand("OPENPRAYERCARDS");
        settle();
        auto* e = qobject_cast<LayoutEditor*>(shell_->ACHILDWINDOWS.last().data());
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->CLAYOUT, "Kept design");
        auto* field = qobject_cast<MULTIRICH*>(e->ALAYOUT[1].control.data());
        ASSERT_NE(field, nullptr);

        ASSERT_EQ(rt::Table::letGoIn(dir_.path()), 1);
        if (row.restored == Restored::AnotherAtItsNumber) dropAndPack("First design");
        if (row.restored == Restored::WithoutIt) dropAndPack("Kept design");
        if (row.restored == Restored::ChangedElsewhere) {
            rt::Table other;
            ASSERT_TRUE(other.open(path("layout.dbf"), {true, false}));
            ASSERT_TRUE(other.locate([](rt::Table& r) {
                return r.fieldGet("LODE").toString().trimmed() == "Kept design";
            }));
            ASSERT_TRUE(other.rlock());
            ASSERT_TRUE(other.fieldPut("OT1", "{\\rtf1 Saved elsewhere\\par}"));
            ASSERT_TRUE(other.close());
        }
        const QMap<QString, QByteArray> before = designs();
        field->setPlainText(QStringLiteral("Edited after"));
        rt::MessageScript messages;
        const auto save = [&](bool asked) {
            if (asked) messages.answer(rt::MessageAnswer::Ok);
            test::onNextModal([](QWidget* w) {
                auto* dialog = qobject_cast<DLGSAVELAYOUT*>(w);
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(dialog->nameField()->text(), "Kept design");
                QTest::mouseClick(dialog->findChild<QAbstractButton*>("PUSHBUTTON1"),
                                  Qt::LeftButton);
            });
            return e->SAVE();
        };
        qsizetype earlier = 0;  // the messages of the first Save
        if (row.told) {
            EXPECT_FALSE(save(false));
            earlier = messages.shown().size();
            ASSERT_EQ(earlier, 1);
            EXPECT_EQ(messages.shown().last().caption, "Design not saved");
            EXPECT_EQ(messages.shown().last().text, row.told);
            EXPECT_EQ(designs(), before);
            EXPECT_TRUE(e->LCHANGE);
            EXPECT_EQ(field->toPlainText(), "Edited after");
        }
        EXPECT_TRUE(save(row.asked));
        ASSERT_EQ(messages.shown().size() - earlier, row.asked ? 1 : 0);
        if (row.asked) {
            EXPECT_EQ(messages.shown().last().text, "Existing layout will be overwritten.");
        }
        const QMap<QString, QByteArray> after = designs();
        EXPECT_TRUE(after.value("Kept design").contains("Edited after"));
        EXPECT_EQ(after.size(),
                  row.restored == Restored::WithoutIt ? before.size() + 1 : before.size());
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (it.key() == "Kept design") continue;
            EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
        }
        // The editor holds the lock of the design it saved, and of no other.
        {
            rt::Table other;
            ASSERT_TRUE(other.open(path("layout.dbf"), {true, false}));
            for (other.goTop(); !other.eof(); other.skip())
                EXPECT_EQ(other.rlock(other.recNo()),
                          other.fieldGet("LODE").toString().trimmed() != "Kept design")
                    << other.fieldGet("LODE").toString().toStdString();
        }
        e->LCHANGE = false;
        shell_->LQUITING = true;
        shell_.reset();
        settle();
        for (const QString& f : {QStringLiteral("layout.dbf"), QStringLiteral("layout.dbt")})
            QFile::remove(path(f));
    }
}

// Another workstation's restore stops while this one runs and leaves a
// journal that cannot be read: what it replaced is not known, and the
// tables may be a mix of two sets. The next open tells it once, as a start
// does, and the tables open as they are.
TEST_F(RefusedTablesBase, AJournalDamagedWhileRunningIsToldAtTheNextOpen) {
    ASSERT_TRUE(test::copyShippedData(dir_.path()));
    startShell();
    // Cut short as it was written: not a record written to its end.
    test::writeAll(path(".qfrestore"), "{ \"from\": \"/media/backup/\", ");
    for (int open = 1; open <= 2; ++open) {
        SCOPED_TRACE(open);
        rt::MessageScript messages;
        messages.answer(rt::MessageAnswer::No);  // dismiss it? not yet
        const qsizetype windows = shell_->ACHILDWINDOWS.size();
        shell_->dispatchCommand("OPENPRAYERSEDIT");
        settle();
        EXPECT_EQ(shell_->ACHILDWINDOWS.size(), windows + 1);
        ASSERT_EQ(messages.shown().size(), open == 1 ? 1 : 0);
        if (open == 1) {
            EXPECT_TRUE(messages.shown()[0].text.startsWith(
                "The last restore left a note that cannot be read: "))
                << messages.shown()[0].text.toStdString();
        }
        shell_->ACHILDWINDOWS.last()->close();
        settle();
    }
}

INSTANTIATE_TEST_SUITE_P(Causes, RefusedTablesTest, ::testing::ValuesIn(kCauses),
                         [](const ::testing::TestParamInfo<CauseRow>& info) {
                             return std::string(info.param.what);
                         });

}  // namespace
}  // namespace qf
