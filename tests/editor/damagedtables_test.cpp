// The program started on a start folder where one shared table is damaged:
// the command that needs the table names it once, with why and what to do,
// and opens no window; the file stays as it was; everything else works.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QtEndian>
#include <functional>

#include "app/programcommands.h"
#include "dialogs/designdialogs.h"
#include "editor/layoutrecord.h"
#include "harness/modal.h"
#include "harness/startfolderfixture.h"
#include "runtime/gui/messagebox.h"
#include "shell/recentdesigns.h"
#include "shell/standardshellwindow.h"
#include "shippedfolder.h"

namespace qf {
namespace {

// The shipped tables; the settings template is installed by the start.
const QStringList kDataFiles = {"formats.dbf", "layout.dbf", "layout.dbt",  "prayers.dbf",
                                "prayers.dbt", "prname.ntx", "maildata.dbf"};

struct Damage {
    const char* name;
    std::function<QByteArray(QByteArray)> apply;
    const char* reason;  // in the engine's message
};

const Damage kDamages[] = {
    {"cut short", [](QByteArray b) { return b.left(100); }, "does not fit the file size 100"},
    {"zero bytes", [](QByteArray) { return QByteArray(); }, "shorter than a table header"},
    {"one record more",
     [](QByteArray b) {
         qToLittleEndian<quint32>(qFromLittleEndian<quint32>(b.constData() + 4) + 1, b.data() + 4);
         return b;
     },
     "but the file holds only"},
};

struct Need {
    const char* file;
    const char* what;     // how the message names the table
    const char* command;  // the command that needs it; none: the start itself
    const char* caption;
};

const Need kNeeds[] = {
    {"layout.dbf", "The layouts table", nullptr, "Data file cannot be opened"},
    {"formats.dbf", "The formats table", "OPENPRAYERCARDS", "Data file cannot be opened"},
    {"prayers.dbf", "The prayer library", "OPENPRAYERSEDIT", "Prayers"},
    {"maildata.dbf", "The address book", "EDITMERGE", "Data file cannot be opened"},
};

class DamagedTablesTest : public test::StartFolderTest {
protected:
    void TearDown() override {
        closeShell();
        StartFolderTest::TearDown();
    }

    QByteArray read(const QString& file) const {
        QFile f(path(file));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    void write(const QString& file, const QByteArray& bytes) const {
        QFile f(path(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QMap<QString, QByteArray> dataFiles() const {
        QMap<QString, QByteArray> files;
        for (const QString& f : kDataFiles) files.insert(f, read(f));
        return files;
    }
    // The data files whose bytes are no longer those of `before`.
    QStringList changedSince(const QMap<QString, QByteArray>& before) const {
        QStringList changed;
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (read(it.key()) != it.value()) changed << it.key();
        return changed;
    }

    void startShell() {
        shell::GALAST5.clear();
        registerProgramCommands();
        shell_ = std::make_unique<shell::STANDARDSHELLWINDOW>();
        shell_->startPrinter();
        shell_->resize(1000, 800);
        shell_->show();
        shell_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(shell_.get()));
    }
    void closeShell() {
        if (!shell_) return;
        shell_->LQUITING = true;
        shell_.reset();
        settle();
    }

    // Runs a shell command that needs a damaged table: it opens no window,
    // modal or not.
    void runRefused(const char* command) {
        test::ModalGuard noDialog;
        const qsizetype windows = shell_->ACHILDWINDOWS.size();
        shell_->dispatchCommand(command);
        settle();
        EXPECT_EQ(noDialog.count, 0);
        EXPECT_EQ(shell_->ACHILDWINDOWS.size(), windows);
    }

    std::unique_ptr<shell::STANDARDSHELLWINDOW> shell_;
};

TEST_F(DamagedTablesTest, EachDamagedTableIsNamedOnceAndLeftAsItWas) {
    for (const Need& need : kNeeds) {
        for (const Damage& damage : kDamages) {
            SCOPED_TRACE(std::string(need.file) + ", " + damage.name);
            ASSERT_TRUE(test::copyShippedData(dir_.path()));
            write(need.file, damage.apply(read(need.file)));
            const QMap<QString, QByteArray> before = dataFiles();

            rt::MessageScript messages;
            startShell();
            if (need.command) runRefused(need.command);
            ASSERT_EQ(messages.shown().size(), 1);
            const rt::ShownMessage& shown = messages.shown().front();
            EXPECT_EQ(shown.caption, QString::fromLatin1(need.caption));
            EXPECT_TRUE(shown.text.startsWith(QString::fromLatin1(need.what) +
                                              " cannot be opened.\nThe table file " +
                                              path(need.file) + " is damaged: "))
                << shown.text.toStdString();
            EXPECT_TRUE(shown.text.contains(QString::fromLatin1(damage.reason)))
                << shown.text.toStdString();
            EXPECT_TRUE(shown.text.contains("Restore the data files from a backup"))
                << shown.text.toStdString();

            // What does not need the table works without a word: the
            // prayer library, or (without it) the stock formats of the chooser.
            const bool prayersDamaged = QLatin1String(need.file) == QLatin1String("prayers.dbf");
            int formatsListed = -1;
            if (prayersDamaged) {
                test::onNextModal([&](QWidget* w) {
                    if (auto* chooser = qobject_cast<DLGSELECTLAYOUT*>(w))
                        formatsListed = chooser->findChild<QListWidget*>("LISTBOX2")->count();
                    w->close();
                });
                shell_->dispatchCommand("OPENPRAYERCARDS");
                EXPECT_GT(formatsListed, 0);
            } else {
                shell_->dispatchCommand("OPENPRAYERSEDIT");
                settle();
                EXPECT_FALSE(shell_->ACHILDWINDOWS.isEmpty());
            }
            EXPECT_EQ(messages.shown().size(), 1);
            closeShell();
            EXPECT_EQ(changedSince(before), QStringList());
        }
    }
}

// A design whose text lies past the end of the memo file: the table opens,
// the design's opening names the memo file, and no editor opens on it, so
// that nothing can be saved over the design; nothing is written.
TEST_F(DamagedTablesTest, AMemoPointerPastTheEndIsNamedWhenTheDesignOpens) {
    ASSERT_TRUE(test::copyShippedData(dir_.path()));
    const quint32 recno =
        test::addDesign("PC01", "Smith", "2026010111:00:00",
                        {{"OB1", QString(71, u' ') + "R       I"}, {"OT1", "{\\rtf1 In memory}"}});
    ASSERT_NE(recno, 0u);
    {
        rt::Table t;
        ASSERT_TRUE(t.open(path("layout.dbf"), {false, false}));
        ASSERT_TRUE(t.goTo(recno));
        const rt::FieldLayout& ot1 = t.layout().at(t.fieldPos("OT1") - 1);
        QByteArray dbf = read("layout.dbf");
        const qsizetype at = qFromLittleEndian<quint16>(dbf.constData() + 8) +
                             qsizetype(recno - 1) * t.rawRecord().size() + ot1.offset;
        t.close();
        dbf.replace(at, 10, "   9999999");
        write("layout.dbf", dbf);
    }
    const QMap<QString, QByteArray> before = dataFiles();
    rt::MessageScript messages;
    startShell();
    EXPECT_TRUE(messages.shown().isEmpty());
    shell_->dispatchCommand("OPENITEM1");
    settle();
    EXPECT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown().front().caption, "Design can not be read.");
    EXPECT_TRUE(messages.shown().front().text.contains(path("layout.dbt")))
        << messages.shown().front().text.toStdString();
    EXPECT_TRUE(messages.shown().front().text.contains("past its end"))
        << messages.shown().front().text.toStdString();
    closeShell();
    EXPECT_EQ(changedSince(before), QStringList());
}

}  // namespace
}  // namespace qf
