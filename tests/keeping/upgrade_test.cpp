// The release upgrade: shipped _layout, _formats, _prayers and _maildata
// tables brought into the user's, with the question when layouts or stock
// formats meet; and the rebuild of a missing prayer index.

#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>

#include "common/settingsvalues.h"
#include "data/dbfreadtool.h"
#include "data/tables.h"
#include "harness/failingflush.h"
#include "harness/filebytes.h"
#include "harness/knownusers.h"
#include "harness/modal.h"
#include "harness/plantedlink.h"
#include "harness/startfolderfixture.h"
#include "keeping/backupset.h"
#include "keeping/upgraderecord.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/fs/journal.h"
#include "runtime/fs/nameondisk.h"
#include "runtime/fs/resolve.h"
#include "runtime/fs/startfolder.h"
#include "runtime/gui/messagebox.h"
#include "runtime/table/fileio.h"
#include "runtime/table/table.h"
#include "runtime/table/tablefiles.h"
#include "runtime/table/tablereplace.h"
#include "shell/datafiles.h"
#include "shell/settingstable.h"
#include "shell/standardshellwindow.h"
#include "shell/upgradequestion.h"

namespace {

using namespace qf;
using qf::rt::MessageAnswer;
using qf::rt::MessageScript;
using qf::test::Row;

void writeBytes(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Makes the name `name` (a link itself, not followed) another member's, as
// plantLink does: uid and gid 65534 where the test runs as root.
void asOtherMember(const QString& name) {
    if (::geteuid() == 0) (void)::lchown(QFile::encodeName(name).constData(), 65534, 65534);
}

QList<rt::FieldDef> structureOf(const QList<data::Column>& columns) {
    return data::toStructure(columns);
}

// Answers the upgrade question with one of its buttons, or closes it.
void answerQuestion(const char* button) {
    test::onNextModal([button](QWidget* w) {
        ASSERT_EQ(w->windowTitle(), "WARNING!!!");
        if (!button) {
            w->close();
            return;
        }
        auto* b = w->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr);
        b->click();
    });
}

// What a start's pass tells, its question answered "Yes", each message
// apart.
QString toldByAPassAnsweredYes() {
    MessageScript script;
    answerQuestion("PUSHBUTTON1");
    EXPECT_TRUE(shell::RELEASEUPGRADE(nullptr));
    test::dropWaitingModalAnswers();
    QStringList told;
    for (const auto& m : script.shown()) told.append(m.text);
    return told.join("\n----\n");
}

class Upgrade : public qf::test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        rt::Table::setDeletedHidden(true);
    }
    void TearDown() override {
        GNETPATH.clear();
        StartFolderTest::TearDown();
    }

    void userLayouts() {
        test::writeTable(path("layout.dbf"), structureOf(data::LAYOUTS::columns()),
                         {{{"LODE", "Smith"}, {"FOID", "PC01"}, {"OT1", "user smith"}},
                          {{"LODE", "Jones"}, {"FOID", "PC01"}, {"OT1", "user jones"}},
                          {{"LODE", "Jones"}, {"FOID", "PC01"}, {"OT1", "user jones again"}},
                          {{"LODE", "Gone"}, {"FOID", "PC01"}, {"_DELETED", true}}});
    }
    // An earlier kept copy of the layouts, layout.olf and layout.olt, of one
    // design with its memo text.
    void keptLayouts(const char* lode, const char* text) {
        test::writeTable(path("layout.olf"), structureOf(data::LAYOUTS::columns()),
                         {{{"LODE", lode}, {"FOID", "PC01"}, {"OT1", text}}});
        ASSERT_TRUE(QFile::rename(path("layout.dbt"), path("layout.olt")));
    }
    void shippedLayouts(bool withMemo = true) {
        test::writeTable(path("_layout.dbf"), structureOf(data::LAYOUTS::columns()),
                         {{{"LODE", "Smith"}, {"FOID", "PC01"}, {"OT1", "shipped smith"}},
                          {{"LODE", "Adams"}, {"FOID", "FO01"}, {"OT1", "shipped adams"}},
                          {{"LODE", "Smith"}, {"FOID", "FO01"}, {"OT1", "shipped smith fo"}}});
        if (!withMemo) QFile::remove(path("_layout.dbt"));
    }
    void userFormats() {
        // An older structure: one column more than the release has.
        auto old = structureOf(data::FORMATS::columns());
        old.append({"OLDCOL", 'C', 5, 0});
        test::writeTable(path("formats.dbf"), old,
                         {{{"FOID", "PC01"}, {"FODE", "mine"}, {"XDEV", 5}, {"OLDCOL", "x"}},
                          {{"FOID", "PC99"}, {"FODE", "my own stock"}}});
    }
    void shippedFormats() {
        test::writeTable(path("_formats.dbf"), structureOf(data::FORMATS::columns()),
                         {{{"FOID", "PC01"}, {"FODE", "shipped"}, {"XDEV", 0}},
                          {{"FOID", "FO01"}, {"FODE", "folder"}}});
    }
    void userPrayers() {
        test::writeTable(path("prayers.dbf"), structureOf(data::CPPRAYERS::columns()),
                         {{{"PRNAME", "Psalm 23"}, {"PRTEXT", "user psalm"}}});
        writeFile("prname.ntx", "stale");
    }
    void shippedPrayers() {
        test::writeTable(path("_prayers.dbf"), structureOf(data::CPPRAYERS::columns()),
                         {{{"PRNAME", "Requiem"}, {"PRTEXT", "shipped requiem"}},
                          {{"PRNAME", "Psalm 23"}, {"PRTEXT", "shipped psalm"}}});
    }
    void userAddresses() {
        test::writeTable(path("maildata.dbf"), structureOf(data::MAILDATA::columns()),
                         {{{"LASTNAME", "Smith"}, {"FIRSTNAME", "John"}, {"CITY", "Boston"}},
                          {{"LASTNAME", "Smith"}, {"FIRSTNAME", "John"}, {"CITY", "Salem"}}});
    }
    void shippedAddresses() {
        test::writeTable(path("_maildata.dbf"), structureOf(data::MAILDATA::columns()),
                         {{{"LASTNAME", "Smith"}, {"FIRSTNAME", "John"}, {"CITY", "Dover"}},
                          {{"LASTNAME", "Doe"}, {"FIRSTNAME", "Jane"}, {"CITY", "Troy"}}});
    }
    // Every data table both as the user's and as shipped.
    void everyTableOnBothSides() {
        userLayouts();
        shippedLayouts();
        userFormats();
        shippedFormats();
        userPrayers();
        shippedPrayers();
        userAddresses();
        shippedAddresses();
    }

    // The records of a table as "a|b|c" lines of the given fields.
    QStringList rows(const QString& file, const QStringList& fields) {
        QStringList out;
        const QJsonObject t = test::readWithDbfread(path(file));
        EXPECT_EQ(t["deleted"].toInt(), 0) << file.toStdString();
        for (const QJsonValue& v : t["records"].toArray()) {
            QStringList values;
            for (const QString& f : fields) values << v.toObject()[f].toVariant().toString();
            out << values.join('|');
        }
        return out;
    }
    QMap<QString, QByteArray> snapshot() const {
        QMap<QString, QByteArray> files;
        for (const QString& f : QDir(dir_.path()).entryList(QDir::Files))
            files.insert(f, test::fileBytes(path(f)));
        return files;
    }
    // The upgrade with its question answered "Yes": it says only where the
    // clerk's stock formats whose codes took the release's values are kept.
    void mergeNamingFormats() {
        MessageScript script;
        answerQuestion("PUSHBUTTON1");
        ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
        ASSERT_EQ(script.shown().size(), 1);
        const QString told = script.shown()[0].text;
        EXPECT_TRUE(told.contains("your stock formats in formats.olf, until you remove them"))
            << told.toStdString();
        EXPECT_TRUE(
            told.contains("your layouts in layout.olf and layout.olt, until a later "
                          "release's upgrade keeps your table of then in their place"))
            << told.toStdString();
    }
    // The merged layouts of userLayouts() and shippedLayouts(), the user's
    // Smith of PC01 with the text `smith`.
    static QStringList mergedLayouts(const QString& smith) {
        return {"Adams|FO01|shipped adams", "Jones|PC01|user jones", "Jones|PC01|user jones again",
                "Smith|FO01|shipped smith fo", "Smith|PC01|" + smith};
    }
    // A release's four tables, each holding one record named `name`.
    void shipRelease(const QString& name) {
        test::writeTable(path("_layout.dbf"), structureOf(data::LAYOUTS::columns()),
                         {{{"LODE", name}, {"FOID", "FO01"}, {"OT1", name}}});
        test::writeTable(path("_formats.dbf"), structureOf(data::FORMATS::columns()),
                         {{{"FOID", "PC01"}, {"FODE", name}}});
        test::writeTable(path("_prayers.dbf"), structureOf(data::CPPRAYERS::columns()),
                         {{{"PRNAME", name}, {"PRTEXT", name}}});
        test::writeTable(path("_maildata.dbf"), structureOf(data::MAILDATA::columns()),
                         {{{"LASTNAME", name}, {"FIRSTNAME", "R"}, {"CITY", name}}});
    }
    QStringList workFiles() const {
        return QDir(dir_.path()).entryList({"nustru.*", "temp.*", "lname.ntx", "_*"}, QDir::Files);
    }
};

TEST_F(Upgrade, YesMergesEveryTableKeepingCopies) {
    everyTableOnBothSides();
    const auto before = snapshot();
    mergeNamingFormats();

    // One record per key across the sources, in key order; the user's wins,
    // and the user's own records that share a key all stay.
    EXPECT_EQ(rows("layout.dbf", {"LODE", "FOID", "OT1"}), mergedLayouts("user smith"));
    // Stock formats: the shipped record wins, with its adjustments; the
    // release's structure replaces the old one.
    EXPECT_EQ(rows("formats.dbf", {"FOID", "FODE", "XDEV"}),
              QStringList({"FO01|folder|", "PC01|shipped|0", "PC99|my own stock|"}));
    EXPECT_FALSE(test::dbfreadFields(test::readWithDbfread(path("formats.dbf")))
                     .join(',')
                     .contains("OLDCOL"));
    EXPECT_EQ(rows("prayers.dbf", {"PRNAME", "PRTEXT"}),
              QStringList({"Psalm 23|user psalm", "Requiem|shipped requiem"}));
    EXPECT_EQ(rows("maildata.dbf", {"LASTNAME", "FIRSTNAME", "CITY"}),
              QStringList({"Doe|Jane|Troy", "Smith|John|Boston", "Smith|John|Salem"}));

    // The old files are kept; work files and shipped files are gone.
    const QList<std::pair<const char*, const char*>> kept = {
        {"layout.olf", "layout.dbf"},   {"layout.olt", "layout.dbt"},
        {"formats.olf", "formats.dbf"}, {"prayers.olf", "prayers.dbf"},
        {"prayers.olt", "prayers.dbt"}, {"maildata.olf", "maildata.dbf"}};
    for (const auto& [copy, original] : kept)
        EXPECT_EQ(test::fileBytes(path(copy)), before.value(original)) << copy;
    EXPECT_EQ(workFiles(), QStringList());
    // The new prayers came with their own name index: a workstation opening
    // them before the index step finds every prayer.
    EXPECT_NE(test::fileBytes(path("prname.ntx")), before.value("prname.ntx"));
    {
        data::CPPRAYERS prayers;
        EXPECT_EQ(prayers.order(), 1);
        for (const char* name : {"Psalm 23", "Requiem"})
            EXPECT_TRUE(prayers.seek(QString(name).leftJustified(30))) << name;
    }

    // The next start: nothing left to ask, merge or index.
    MessageScript script;
    const auto after = snapshot();
    ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
    shell::REBUILDPRAYERINDEX(nullptr);
    EXPECT_EQ(snapshot(), after);
    EXPECT_TRUE(script.shown().isEmpty());
}

// "No", confirmed: the tables that shipped ones replace go to their kept
// copies and the shipped ones take their place; the rest stays.
TEST_F(Upgrade, NoReplacesOnlyWhatIsShipped) {
    userLayouts();
    shippedLayouts();
    userFormats();
    shippedFormats();
    userPrayers();
    userAddresses();
    const auto before = snapshot();

    MessageScript script;
    script.answer(MessageAnswer::Yes);
    answerQuestion("PUSHBUTTON2");
    ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
    ASSERT_EQ(script.shown().size(), 2);
    EXPECT_EQ(script.shown()[0].caption, "WARNING!!");
    EXPECT_EQ(script.shown()[0].text,
              "Are you sure? This action will permanently delete all layouts you may have "
              "entered and Saved");
    EXPECT_EQ(script.shown()[0].buttons, rt::MessageButtons::YesNo);
    EXPECT_EQ(script.shown()[0].defaultButton, MessageAnswer::No);
    // At the end, once, where the replaced tables are kept.
    EXPECT_EQ(script.shown()[1].text,
              "The shipped layouts and stock formats have taken the place of yours, as you "
              "answered \"No\". Your earlier tables are kept, unchanged, in the start folder " +
                  rt::startFolder() +
                  ": your layouts in layout.olf and layout.olt; your stock formats in "
                  "formats.olf. The program does not use them; the user manual's chapter \"A "
                  "new release\" says how to have them back. They stay until you remove "
                  "them.");

    EXPECT_EQ(test::fileBytes(path("layout.dbf")), before.value("_layout.dbf"));
    EXPECT_EQ(test::fileBytes(path("layout.dbt")), before.value("_layout.dbt"));
    EXPECT_EQ(test::fileBytes(path("formats.dbf")), before.value("_formats.dbf"));
    EXPECT_EQ(test::fileBytes(path("layout.olf")), before.value("layout.dbf"));
    EXPECT_EQ(test::fileBytes(path("layout.olt")), before.value("layout.dbt"));
    EXPECT_EQ(test::fileBytes(path("formats.olf")), before.value("formats.dbf"));
    for (const char* f : {"prayers.dbf", "prayers.dbt", "prname.ntx", "maildata.dbf"})
        EXPECT_EQ(test::fileBytes(path(f)), before.value(f)) << f;
    EXPECT_EQ(workFiles(), QStringList());
}

// Closing the question, also after taking back a "No", touches nothing.
TEST_F(Upgrade, ClosingTheQuestionChangesNoFile) {
    userLayouts();
    shippedLayouts();
    shippedPrayers();
    const auto before = snapshot();
    MessageScript script;
    script.answer(MessageAnswer::No);
    bool stayedOpen = false;
    test::onNextModal([&](QWidget* w) {
        const struct {
            const char* name;
            const char* text;
        } texts[] = {
            {"FIXEDTEXT1", "Data files from a previous version of Quillfern have been detected."},
            {"FIXEDTEXT2", "INCLUDE ANY UNIQUE RECORDS FROM THESE FILES?"},
            {"FIXEDTEXT3", "Select 'YES' to include old data records.."},
            {"FIXEDTEXT4", "Select 'NO' to discard old data records.."},
        };
        for (const auto& t : texts) {
            auto* label = w->findChild<QLabel*>(t.name);
            ASSERT_NE(label, nullptr) << t.name;
            EXPECT_EQ(label->text(), t.text);
        }
        EXPECT_EQ(w->findChild<QPushButton*>("PUSHBUTTON1")->text(), "&Yes");
        EXPECT_EQ(w->findChild<QPushButton*>("PUSHBUTTON2")->text(), "&No");
        w->findChild<QPushButton*>("PUSHBUTTON2")->click();
        stayedOpen = w->isVisible();
        w->close();
    });
    EXPECT_FALSE(shell::RELEASEUPGRADE(nullptr));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(script.shown().size(), 1);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Upgrade, QuestionOnlyWhenLayoutsOrFormatsMeet) {
    const struct {
        const char* name;
        bool layoutsMeet;  // user's and shipped layouts (shipped memo may be missing)
        bool shippedMemo;
        bool asked;
    } cases[] = {
        {"only prayers and addresses shipped", false, true, false},
        {"layouts meet", true, true, true},
        {"shipped layouts without their memo file", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& f : QDir(dir_.path()).entryList(QDir::Files)) QFile::remove(path(f));
        userPrayers();
        shippedPrayers();
        userAddresses();
        shippedAddresses();
        if (c.layoutsMeet) {
            userLayouts();
            shippedLayouts(c.shippedMemo);
        }
        const QByteArray layoutBefore = test::fileBytes(path("layout.dbf"));
        bool asked = false;
        if (c.asked)
            test::onNextModal([&](QWidget* w) {
                asked = true;
                w->findChild<QPushButton*>("PUSHBUTTON1")->click();
            });
        MessageScript script;
        ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(rows("prayers.dbf", {"PRNAME"}), QStringList({"Psalm 23", "Requiem"}));
        EXPECT_EQ(rows("maildata.dbf", {"FIRSTNAME"}).size(), 3);
        if (c.layoutsMeet && !c.shippedMemo) {
            // Neither merged nor installed: asked again at the next start.
            EXPECT_EQ(test::fileBytes(path("layout.dbf")), layoutBefore);
            EXPECT_TRUE(QFile::exists(path("_layout.dbf")));
        }
    }
}

// A damaged shipped table is reported; the user's table stays as it was and
// the shipped file stays for the next start.
TEST_F(Upgrade, DamagedShippedTableIsReportedAndLeftAlone) {
    userFormats();
    writeFile("_formats.dbf", "this is no table");
    userPrayers();
    shippedPrayers();
    const QByteArray formatsBefore = test::fileBytes(path("formats.dbf"));
    MessageScript script;
    answerQuestion("PUSHBUTTON1");
    ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_TRUE(script.shown()[0].text.startsWith("The shipped stock formats table " +
                                                  path("_formats.dbf") + " cannot be read whole"))
        << script.shown()[0].text.toStdString();
    EXPECT_TRUE(script.shown()[0].text.contains("Install the release again"));
    EXPECT_EQ(test::fileBytes(path("formats.dbf")), formatsBefore);
    EXPECT_EQ(workFiles(), QStringList({"_formats.dbf"}));
    // The other tables go on.
    EXPECT_EQ(rows("prayers.dbf", {"PRNAME"}), QStringList({"Psalm 23", "Requiem"}));
}

TEST_F(Upgrade, ShippedTablesAreInstalledWhereTheUserHasNone) {
    shippedLayouts();
    shippedFormats();
    shippedPrayers();
    shippedAddresses();
    writeFile("layout.dbt", "orphan memo");  // no table of its own
    const auto before = snapshot();
    MessageScript script;
    ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
    EXPECT_TRUE(script.shown().isEmpty());
    for (const char* f :
         {"layout.dbf", "layout.dbt", "formats.dbf", "prayers.dbf", "prayers.dbt", "maildata.dbf"})
        EXPECT_EQ(test::fileBytes(path(f)), before.value(QString('_') + f)) << f;
    EXPECT_EQ(workFiles(), QStringList());
}

// The prayer index is looked for and built beside the prayers table, in the
// network folder when that is the data folder.
TEST_F(Upgrade, PrayerIndexIsBuiltInTheDataFolder) {
    QDir().mkpath(path("net"));
    test::writeTable(path("net/layout.dbf"), structureOf(data::LAYOUTS::columns()), {});
    test::writeTable(path("net/prayers.dbf"), structureOf(data::CPPRAYERS::columns()),
                     {{{"PRNAME", "Zeta"}}, {{"PRNAME", "Alpha"}}});
    test::writeTable(path("prayers.dbf"), structureOf(data::CPPRAYERS::columns()), {});
    GNETPATH = path("net/");
    MessageScript script;
    shell::REBUILDPRAYERINDEX(nullptr);
    EXPECT_TRUE(script.shown().isEmpty());
    EXPECT_TRUE(QFile::exists(path("net/prname.ntx")));
    EXPECT_FALSE(QFile::exists(path("prname.ntx")));
    data::CPPRAYERS prayers;
    EXPECT_EQ(prayers.PRNAME().toString().trimmed(), "Alpha");
}

// The shell's post-set-up: settings repaired and loaded, then the question;
// closing it ends the shell before it is shown, with no file changed.
TEST_F(Upgrade, ShellEndsWhenTheQuestionIsClosed) {
    test::writeTable(path("sysset.dbf"),
                     {{"LPMFEDGE", 'L', 1, 0}, {"LRITEDGE", 'L', 1, 0}, {"NETPATH", 'C', 80, 0}},
                     {{{"LPMFEDGE", true}}});
    userFormats();
    shippedFormats();
    userLayouts();
    const auto dataFiles = [this] {
        auto files = snapshot();
        files.remove("sysset.dbf");
        return files;
    };
    const auto untouched = dataFiles();
    {
        answerQuestion(nullptr);
        shell::STANDARDSHELLWINDOW shell;
        EXPECT_TRUE(shell.ended());
        EXPECT_FALSE(shell.isVisible());
    }
    EXPECT_EQ(dataFiles(), untouched);
    {
        MessageScript script;  // names the clerk's stock format the release's replaced
        answerQuestion("PUSHBUTTON1");
        shell::STANDARDSHELLWINDOW shell;
        EXPECT_FALSE(shell.ended());
    }
    EXPECT_EQ(rows("formats.dbf", {"FOID"}), QStringList({"FO01", "PC01", "PC99"}));
    EXPECT_EQ(test::dbfreadFields(test::readWithDbfread(path("sysset.dbf"))).size(), 9);
    EXPECT_EQ(workFiles(), QStringList());
}

// The whole post-set-up on a start folder of an older release: an old
// settings table, the user's four tables and the four shipped ones.
TEST_F(Upgrade, ShellUpgradesAnOlderStartFolder) {
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        for (const QString& f : QDir(dir_.path()).entryList(QDir::Files)) QFile::remove(path(f));
        test::writeTable(path("sysset.dbf"), {{"LPMFEDGE", 'L', 1, 0}, {"LRITEDGE", 'L', 1, 0}},
                         {{{"LPMFEDGE", false}}});
        everyTableOnBothSides();
        const auto before = snapshot();
        MessageScript script;
        if (!yes) script.answer(MessageAnswer::Yes);
        answerQuestion(yes ? "PUSHBUTTON1" : "PUSHBUTTON2");
        {
            shell::STANDARDSHELLWINDOW shell;
            EXPECT_FALSE(shell.ended());
        }
        EXPECT_EQ(test::dbfreadFields(test::readWithDbfread(path("sysset.dbf"))).size(), 9);
        EXPECT_FALSE(GLPMFEDGE);
        for (const char* base : {"layout", "formats", "prayers", "maildata"})
            EXPECT_EQ(test::fileBytes(path(QString(base) + ".olf")),
                      before.value(QString(base) + ".dbf"))
                << base;
        EXPECT_EQ(QDir(dir_.path())
                      .entryList({"nustru.*", "temp.*", "lname.ntx", "_*", "oldsys.*", "sysnew.*"},
                                 QDir::Files),
                  QStringList());
        EXPECT_TRUE(QFile::exists(path("prname.ntx")));
        EXPECT_EQ(rows("layout.dbf", {"LODE"}).size(), yes ? 5 : 3);
        EXPECT_EQ(rows("maildata.dbf", {"LASTNAME"}).size(), yes ? 3 : 2);
        EXPECT_EQ(rows("formats.dbf", {"FOID"}).size(), yes ? 3 : 2);
    }
}

// The program's start (the upgrade, then the prayer index) run on `folder`
// as a process of its own, answering the question with `answer`, killed at
// fault point `killAt` when that is not 0. With `atWorkFolder`, the start
// pauses once it has made its first work folder, which `atWorkFolder` is
// given ('/'-terminated), and goes on once that returns. Whether it was
// killed, and what it printed (but for the pause).
std::pair<bool, QString> startProgram(
    const QString& folder, const char* answer, long killAt = 0,
    const std::function<void(const QString&)>& atWorkFolder = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (killAt > 0) env.insert("QF_TABLE_KILL_AT", QString::number(killAt));
    if (atWorkFolder) env.insert("QF_PAUSE_AT", "work folder made|/.qfstage-");
    p.setProcessEnvironment(env);
    p.start(QF_UPGRADERUNNER, {folder, answer});
    QString output;
    if (atWorkFolder) {
        while (!output.contains('\n') && p.waitForReadyRead(60000))
            output += QString::fromLocal8Bit(p.readAllStandardOutput());
        static const QRegularExpression paused("^paused at work folder made in (.*)\n");
        if (const QRegularExpressionMatch at = paused.match(output); at.hasMatch()) {
            atWorkFolder(at.captured(1));
            output.remove(0, at.capturedLength());
            p.write("\n");
        }
    }
    EXPECT_TRUE(p.waitForFinished(60000));
    output += QString::fromLocal8Bit(p.readAllStandardOutput());
    // Only the fault point kills it; any other end by a signal is a crash.
    const bool killed = p.exitStatus() == QProcess::CrashExit && p.exitCode() == SIGKILL;
    EXPECT_TRUE(p.exitStatus() == QProcess::NormalExit || killed)
        << "signal " << p.exitCode() << "\n"
        << output.toStdString() << QString::fromLocal8Bit(p.readAllStandardError()).toStdString();
    return {killed, output};
}

// A start killed at each fault point of the engine's file layer, then the
// next start. The answer of the first start holds once recorded; before
// that the next start asks again, and its answer holds. Each case takes
// every `slices`-th stop of one pair of answers, so that each stays short.
struct StopCase {
    const char* first;   // the killed start's answer
    const char* second;  // the next start's, when it asks
    int slice;
    int slices;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.first << " then " << c.second << ", slice " << c.slice << " of " << c.slices;
}

class UpgradeStop : public Upgrade, public ::testing::WithParamInterface<StopCase> {};

// Every user record stays with its own memo text in the table, the kept
// copies hold the user's tables as they were, no step leaves the old prayer
// index beside the new prayers table, the question is asked again only while
// no answer is recorded, and nothing is left behind. Between the stopped
// start and the next, another member puts a link to a letter outside the
// folder under a free name the next start makes or takes (a work name, a
// kept copy's, a record's, the lock's, one in the stopped work folder): the
// letter stays as it was, and the next start either finishes as it would
// without the link or refuses naming the link and what frees it; freed so,
// the start after it finishes. Once the next start has made its first work
// folder, the member also swaps that for its link to a folder of its own
// whose names there lead to the letter: the start works on in the folder
// it made, which it leaves empty.
TEST_P(UpgradeStop, TheNextStartFinishesWithTheAnswerThatHolds) {
    const StopCase c = GetParam();
    // Small tables, so that the stops stay few: the two memo tables merged,
    // one record of each side sharing its key with the other side, and the
    // addresses installed.
    const auto layoutColumns = structureOf(data::LAYOUTS::columns());
    test::writeTable(path("layout.dbf"), layoutColumns,
                     {{{"LODE", "Smith"}, {"FOID", "PC01"}, {"OT1", "user smith"}},
                      {{"LODE", "Gone"}, {"FOID", "PC01"}, {"_DELETED", true}}});
    test::writeTable(path("_layout.dbf"), layoutColumns,
                     {{{"LODE", "Smith"}, {"FOID", "PC01"}, {"OT1", "shipped smith"}},
                      {{"LODE", "Adams"}, {"FOID", "FO01"}, {"OT1", "shipped adams"}}});
    userPrayers();
    shippedPrayers();
    shippedAddresses();
    {
        rt::Table prayers;  // a real name index for the user's prayers
        ASSERT_TRUE(prayers.open(path("prayers.dbf"), {false, false}));
        ASSERT_TRUE(prayers.createIndex(path("prname.ntx"), "PRNAME"));
    }
    const auto original = snapshot();
    const QString trial = path("trial");
    // The group of the folder, with a member of its own besides root, as
    // the system knows them from here on.
    constexpr gid_t kShare = 4541;
    const bool groupShared =
        ::geteuid() == 0 && test::knowUsersHere({{"qfsharer", 4540, {4540, kShare}}});
    const auto fresh = [&] {
        QDir(trial).removeRecursively();
        EXPECT_TRUE(QDir().mkpath(trial));
        // A folder the group shares, where another member may put a link,
        // with the group's tables.
        if (groupShared) {
            EXPECT_EQ(::chown(QFile::encodeName(trial).constData(), 0, kShare), 0);
        }
        EXPECT_EQ(::chmod(QFile::encodeName(trial).constData(), 02775), 0);
        for (const QString& f : original.keys()) {
            QFile::copy(path(f), trial + '/' + f);
            if (groupShared) {
                EXPECT_EQ(::chown(QFile::encodeName(trial + '/' + f).constData(), 0, kShare), 0);
            }
            EXPECT_EQ(::chmod(QFile::encodeName(trial + '/' + f).constData(), 0664), 0);
        }
    };
    // The records as the engine reads them; the outside reader checks the
    // result of a whole run once.
    const QStringList tables[][2] = {{{"layout.dbf"}, {"LODE", "FOID", "OT1"}},
                                     {{"prayers.dbf"}, {"PRNAME", "PRTEXT"}},
                                     {{"maildata.dbf"}, {"LASTNAME", "CITY"}}};
    const auto records = [&] {
        QStringList all;
        for (const auto& [file, fields] : tables) {
            rt::Table t;
            EXPECT_TRUE(t.open(trial + '/' + file.first(), {true, true}))
                << t.lastError().toStdString();
            for (t.goTop(); !t.eof(); t.skip()) {
                QStringList values;
                for (const QString& f : fields) values << t.fieldGet(f).toString().trimmed();
                all << values.join('|');
            }
        }
        return all;
    };

    // Each answer's result, from a start that is not stopped.
    QMap<QString, QStringList> result;
    long points = 0;
    for (const char* answer : {"yes", "no"}) {
        fresh();
        const auto [killed, output] = startProgram(trial, answer);
        ASSERT_FALSE(killed);
        EXPECT_TRUE(output.startsWith("asked\n")) << output.toStdString();
        EXPECT_FALSE(output.contains("message:")) << output.toStdString();
        result[answer] = records();
        if (!std::strcmp(answer, c.first))
            points = output.section("fault points ", 1).trimmed().toLong();
    }
    ASSERT_GT(points, 10);
    EXPECT_EQ(result["yes"], QStringList({"Adams|FO01|shipped adams", "Smith|PC01|user smith",
                                          "Psalm 23|user psalm", "Requiem|shipped requiem",
                                          "Smith|Dover", "Doe|Troy"}));
    EXPECT_EQ(result["no"], QStringList({"Smith|PC01|shipped smith", "Adams|FO01|shipped adams",
                                         "Requiem|shipped requiem", "Psalm 23|shipped psalm",
                                         "Smith|Dover", "Doe|Troy"}));
    EXPECT_EQ(rows("trial/layout.dbf", {"LODE", "OT1"}),
              QStringList({"Smith|shipped smith", "Adams|shipped adams"}));

    // The free names a start after a stop makes or takes, for the link.
    // The record's, the answer note's and the lock's names, free only at
    // the first stops, take the link first where one is free.
    QStringList passNames;
    for (const char* f : {".qfupgrade.record", ".qfupgrade.answer", ".qfupgrade.lock"})
        passNames << trial + '/' + f;
    const auto nextNames = [&] {
        QStringList names;
        for (const char* f : {"layout.dbf", "layout.dbt", "prayers.dbf", "prayers.dbt",
                              "maildata.dbf", "formats.dbf", "prname.ntx"})
            if (QFile::exists(trial + '/' + f)) {
                names << trial + "/." + f + ".new";
                if (QString(f).endsWith(".dbf")) names << trial + "/." + f + ".replace";
            }
        for (const char* f :
             {"prname.ntx", "layout.olf", "layout.olt", "prayers.olf", "prayers.olt", "layout.dmf",
              "layout.dmt", "prayers.dmf", "prayers.dmt"})
            names << trial + '/' + f;
        for (const QString& stage :
             QDir(trial).entryList({".qfstage-*"}, QDir::Dirs | QDir::Hidden)) {
            names << trial + '/' + stage + ".run";
            for (const char* f :
                 {"user.dbf", "user.dbt", "shipped.dbf", "shipped.dbt", "kept.dbf", "kept.dbt",
                  "nustru.dbf", "nustru.dbt", "temp.dbf", "temp.dbt", "prname.ntx"})
                names << trial + '/' + stage + '/' + f;
        }
        return names;
    };
    const QString letter = path("outside/letter.txt");
    const QByteArray words = "Dear family, the service is on Friday.\n";
    ASSERT_TRUE(QDir().mkpath(path("outside")));
    test::writeAll(letter, words);
    // The second member's own folder.
    const QString memberFolder = path("member/work");

    int checked = 0, refused = 0, swaps = 0;
    const QString previous = rt::startFolder();
    for (long n = 1 + c.slice; n <= points; n += c.slices, ++checked) {
        const std::string at = "killed at fault point " + std::to_string(n);
        SCOPED_TRACE(at);
        fresh();
        ASSERT_TRUE(startProgram(trial, c.first, n).first);
        // The old prayer index goes before the new prayers take the name.
        if (test::fileBytes(trial + "/prname.ntx") == original.value("prname.ntx")) {
            EXPECT_EQ(test::fileBytes(trial + "/prayers.dbf"), original.value("prayers.dbf"));
        }
        const bool recorded = QFile::exists(trial + "/.qfupgrade.record");
        const rt::RecordRead record = rt::readRecord(trial + "/.qfupgrade.record");
        const bool told = QJsonDocument::fromJson(record.body).object().value("told").toBool(false);

        test::PlantedLink link = test::plantLink(passNames, n, letter);
        if (link.name.isEmpty()) link = test::plantLink(nextNames(), n, letter);
        SCOPED_TRACE("another member's link at " + link.name.toStdString());

        QString swapped;  // the work folder swapped, '/'-terminated
        const auto swap = [&](const QString& made) {
            ASSERT_TRUE(QDir().mkpath(memberFolder));
            EXPECT_EQ(::chmod(QFile::encodeName(memberFolder).constData(), 0775), 0);
            for (const char* f : {"user.dbf", "user.dbt", "shipped.dbf", "shipped.dbt", "kept.dbf",
                                  "kept.dbt", "nustru.dbf", "nustru.dbt", "temp.dbf", "temp.dbt",
                                  "prname.ntx", "copy.dbf", "copy.dbt"}) {
                ASSERT_TRUE(QFile::link(letter, memberFolder + "/" + f));
                asOtherMember(memberFolder + "/" + f);
            }
            asOtherMember(memberFolder);
            ASSERT_TRUE(QDir().rename(made.chopped(1), path("member/taken")));
            ASSERT_TRUE(QFile::link(memberFolder, made.chopped(1)));
            asOtherMember(made.chopped(1));
            swapped = made;
            ++swaps;
        };
        auto [killed, output] = startProgram(trial, c.second, 0, swap);
        ASSERT_FALSE(killed);
        EXPECT_EQ(test::fileBytes(letter), words);
        EXPECT_TRUE(QFileInfo(letter).isFile() && !QFileInfo(letter).isSymLink());
        bool asked = output.startsWith("asked\n");
        if (!link.name.isEmpty() && output.contains("message:")) {
            // Refused, naming the link with what frees it; the clerk does so.
            const QString said = output.section("message: ", 1);
            const QRegularExpression remedy("([Rr]emove the link |make the link )" +
                                            QRegularExpression::escape(link.name) + "\\b");
            EXPECT_EQ(said.count(remedy), 1) << output.toStdString();
            EXPECT_FALSE(output.section("told kept: ", 1)
                             .section('\n', 0, 0)
                             .split(' ')
                             .contains(QFileInfo(link.name).fileName()))
                << output.toStdString();
            ASSERT_TRUE(QFileInfo(link.name).isSymLink()) << "refused for a link that went";
            ASSERT_TRUE(QFile::remove(link.name));
            ++refused;
            std::tie(killed, output) = startProgram(trial, c.second);
            ASSERT_FALSE(killed);
            asked = asked || output.startsWith("asked\n");
        }
        EXPECT_FALSE(output.contains("message:")) << output.toStdString();
        if (recorded) {
            EXPECT_FALSE(asked) << "asked again after the answer was recorded";
        }
        EXPECT_EQ(records(), result[asked ? c.second : c.first]);
        // Whoever finishes a "No" names every kept copy, once.
        const bool no = std::strcmp(asked ? c.second : c.first, "no") == 0;
        const QString toldLine = output.section("told kept: ", 1).section('\n', 0, 0);
        EXPECT_EQ(toldLine.toStdString(),
                  no && !told ? "layout.olf layout.olt prayers.olf prayers.olt" : "")
            << output.toStdString();
        {
            ASSERT_TRUE(rt::setStartFolder(trial));
            data::CPPRAYERS prayers;
            for (const char* name : {"Psalm 23", "Requiem"})
                EXPECT_TRUE(prayers.seek(QString(name).leftJustified(30))) << name;
            ASSERT_TRUE(rt::setStartFolder(previous));
        }
        for (const char* base : {"layout", "prayers"}) {
            EXPECT_EQ(test::fileBytes(trial + '/' + base + ".olf"),
                      original.value(QString(base) + ".dbf"))
                << base;
            EXPECT_EQ(test::fileBytes(trial + '/' + base + ".olt"),
                      original.value(QString(base) + ".dbt"))
                << base;
        }
        EXPECT_FALSE(QFile::exists(trial + "/maildata.olf")) << "installed, not merged";
        // A link at a name the finished start had no more use for (a work
        // name of a step done, a copy's that was not needed) is none of its
        // files: it stays as the member made it, for the member to take away.
        if (!link.name.isEmpty() && QFileInfo(link.name).isSymLink()) {
            EXPECT_EQ(QFileInfo(link.name).symLinkTarget(), letter);
            QFile::remove(link.name);
        }
        // So are the swapped work folder's link and the member's folder; the
        // folder the start made, moved there, it left empty.
        if (!swapped.isEmpty()) {
            QFile::remove(swapped.chopped(1));
            EXPECT_EQ(QDir(path("member/taken"))
                          .entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                     QDir::NoDotAndDotDot),
                      QStringList());
            for (const QString& f :
                 QDir(memberFolder)
                     .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
                EXPECT_EQ(QFileInfo(memberFolder + "/" + f).symLinkTarget(), letter);
        }
        ASSERT_TRUE(QDir(path("member")).removeRecursively());
        EXPECT_EQ(test::fileBytes(letter), words);
        EXPECT_EQ(test::leftBehind(trial), QStringList());
        if (HasFailure()) return;
    }
    EXPECT_GT(swaps, 0) << "no work folder was swapped";
    std::printf(
        "upgrade, %s then %s: %d stops checked, %d refused for a link, %d work folders "
        "swapped\n",
        c.first, c.second, checked, refused, swaps);
}

std::vector<StopCase> stopCases() {
    std::vector<StopCase> cases;
    for (const auto& [first, second] : {std::pair{"yes", "yes"}, std::pair{"no", "no"},
                                        std::pair{"yes", "no"}, std::pair{"no", "yes"}}) {
        // A merge passes about three times as many points as an install.
        const int slices = std::strcmp(first, "yes") == 0 ? 24 : 8;
        for (int slice = 0; slice < slices; ++slice)
            cases.push_back({first, second, slice, slices});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Stops, UpgradeStop, ::testing::ValuesIn(stopCases()),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                             return std::string(info.param.first) + "Then" + info.param.second +
                                    "Slice" + std::to_string(info.param.slice);
                         });

// The confirmation of "No" has No as its default button: Return there takes
// the clerk back to the question, and nothing is discarded.
TEST_F(Upgrade, ReturnInTheConfirmationOfNoKeepsTheQuestionOpen) {
    userLayouts();
    shippedLayouts();
    const auto before = snapshot();
    bool stayedOpen = false;
    test::onNextModal([&](QWidget* question) {
        test::onNextModal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
        QTest::mouseClick(question->findChild<QPushButton*>("PUSHBUTTON2"), Qt::LeftButton);
        stayedOpen = question->isVisible();
        question->close();
    });
    EXPECT_FALSE(shell::RELEASEUPGRADE(nullptr));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(snapshot(), before);
}

// Another workstation's start runs its whole pass while this start's
// question is open: its answer holds, and this start says so once, naming
// the answer that was used.
TEST_F(Upgrade, AnotherWorkstationsPassIsToldOnceWithItsAnswer) {
    const struct {
        const char* elsewhere;
        QString told;
    } cases[] = {
        {"no",
         "Another workstation answered the upgrade question first, with \"No\". Its answer holds "
         "for the data files you share, so your \"Yes\" is not used."},
        {"yes",
         "The shipped layouts, stock formats, prayers and addresses were brought into the data "
         "files by another workstation while this one started, which answered \"Yes\" to the "
         "upgrade question. There was nothing left to do for them here."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elsewhere);
        for (const QString& f : QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(path(f));
        everyTableOnBothSides();
        MessageScript script;
        test::onNextModal([&](QWidget* question) {
            const auto [killed, said] = startProgram(dir_.path(), c.elsewhere);
            EXPECT_FALSE(killed);
            EXPECT_TRUE(said.startsWith("asked\n")) << said.toStdString();
            question->findChild<QPushButton*>("PUSHBUTTON1")->click();
        });
        ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].text, c.told);
        EXPECT_EQ(rows("layout.dbf", {"LODE"}).size(), std::strcmp(c.elsewhere, "yes") ? 3 : 5);
        EXPECT_EQ(test::leftBehind(dir_.path()), QStringList());
    }
}

// A record of the pass that does not read (cut short, or another program's)
// is never taken for none: the start says so and changes no file.
TEST_F(Upgrade, ARecordThatDoesNotReadStopsTheUpgradeWithAMessage) {
    const struct {
        const char* name;
        std::function<void(const QString&)> write;
    } cases[] = {
        {"cut short", [](const QString& f) { writeBytes(f, "QFRECORD 200 0123"); }},
        {"not the upgrade's", [](const QString& f) { ASSERT_TRUE(rt::writeRecord(f, "{}")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& f : QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(path(f));
        userLayouts();
        shippedLayouts();
        c.write(path(".qfupgrade.record"));
        const auto before = snapshot();
        MessageScript script;
        ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_TRUE(script.shown()[0].text.startsWith(
            "The upgrade's record of its work cannot be read, so the shipped tables were not "
            "brought into your data files."))
            << script.shown()[0].text.toStdString();
        EXPECT_EQ(snapshot(), before);
    }
}

// The pass's lock and record are judged by what their names are before any
// question: a lock file that is no file anyone holds, or a record under a
// name that is no file (a record is never read through a link), is named
// with what frees it, at once; nothing is asked, waited for or written.
TEST_F(Upgrade, ALockOrRecordThatIsNoFileIsNamedBeforeAnyQuestion) {
    const QString lock = path(".qfupgrade.lock"), record = path(".qfupgrade.record");
    const QString elsewhere = path("elsewhere"), nowhere = path("nowhere");
    const QString notBrought = "The shipped tables were not brought into your data files. ";
    const QString notAsked =
        " The upgrade question was not asked.\n\nYour tables are unchanged and the upgrade is "
        "tried again at the next start.";
    const QString recordLead =
        "The upgrade's record of its work cannot be read, so the shipped tables were not "
        "brought into your data files. The record " +
        record;
    const QString recordEnd =
        "; the next start then goes on with the upgrade, with your answer to the upgrade "
        "question where it is still known, and names the kept copies of your earlier tables "
        "(*.olf, *.olt), which stay as they are.";
    const struct {
        const char* what;
        std::function<void()> lay;
        QString told;
    } cases[] = {
        {"the lock a folder", [&] { ASSERT_TRUE(QDir().mkpath(lock)); },
         notBrought + "The lock file " + lock +
             " is a folder, which no workstation holds. Move the folder " + lock + " elsewhere." +
             notAsked},
        {"the lock a link to a folder",
         [&] {
             ASSERT_TRUE(QDir().mkpath(elsewhere));
             ASSERT_TRUE(QFile::link(elsewhere, lock));
         },
         notBrought + "The lock file " + lock + " is a link to " + elsewhere +
             ", which is a folder, so no workstation holds it. Remove the link " + lock + "." +
             notAsked},
        {"the lock a link to nothing", [&] { ASSERT_TRUE(QFile::link(nowhere, lock)); },
         notBrought + "The lock file " + lock + " is a link to " + nowhere +
             ", which is not there, so no workstation holds it. Remove the link " + lock + "." +
             notAsked},
        {"the lock a link in a circle",
         [&] { ASSERT_EQ(::symlink(".qfupgrade.lock", QFile::encodeName(lock).constData()), 0); },
         notBrought + "The lock file " + lock +
             " is a link that leads round in a circle, which no workstation holds. Remove the "
             "link " +
             lock + "." + notAsked},
        {"the record a link to nothing", [&] { ASSERT_TRUE(QFile::link(nowhere, record)); },
         recordLead + " is a link to " + nowhere +
             ", which does not exist, and a record is never read through a link.\n\nYour "
             "tables are unchanged. Remove the link " +
             record + recordEnd},
        {"the record a folder", [&] { ASSERT_TRUE(QDir().mkpath(record)); },
         recordLead + " is a folder, not a file.\n\nYour tables are unchanged. Move the folder " +
             record + " elsewhere" + recordEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dir_.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir_.path()));
        userLayouts();
        shippedLayouts();
        c.lay();
        const auto before = snapshot();
        MessageScript script;
        test::ModalGuard unasked;
        ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
        EXPECT_EQ(unasked.count, 0);
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].text.toStdString(), c.told.toStdString());
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(rt::nameTaken(c.told.contains("lock file") ? lock : record));
    }
}

// A hook on the engine's renames, called before each, for as long as it
// lives; it makes none fail.
class RenameHook {
public:
    explicit RenameHook(std::function<bool(const QString&, const QString&)> hook) {
        rt::fileio::setRenameFault(std::move(hook));
    }
    ~RenameHook() { rt::fileio::setRenameFault({}); }
    RenameHook(const RenameHook&) = delete;
    RenameHook& operator=(const RenameHook&) = delete;
};

// A merge whose table was committed to take the user's place, then could
// not be put in place whole, is told as such, not as a table unchanged; the
// next start, the fault gone, finishes it with nothing lost or asked.
TEST_F(Upgrade, AMergeCommittedButNotPutInPlaceIsToldAsItIs) {
    userLayouts();
    shippedLayouts();
    {
        RenameHook fails(
            [](const QString& from, const QString&) { return from.endsWith("/.layout.dbf.new"); });
        MessageScript script;
        answerQuestion("PUSHBUTTON1");
        ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
        QStringList told;
        for (const auto& m : script.shown()) told << m.text;
        ASSERT_FALSE(told.isEmpty());
        EXPECT_TRUE(
            told[0].startsWith("The shipped layouts were merged into yours, but the "
                               "merged table could not be put in place whole. Cannot "
                               "replace " +
                               path("layout.dbf") + ": Input/output error"))
            << told.join("\n---\n").toStdString();
        EXPECT_TRUE(
            told[0].endsWith("The next open of the table puts it in place, and the next "
                             "start finishes the upgrade."))
            << told[0].toStdString();
        for (const QString& text : told) EXPECT_FALSE(text.contains("unchanged"));
    }
    MessageScript script;
    ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
    for (const auto& m : script.shown())
        EXPECT_FALSE(m.text.contains("could not")) << m.text.toStdString();
    EXPECT_EQ(rows("layout.dbf", {"LODE", "FOID", "OT1"}), mergedLayouts("user smith"));
    EXPECT_EQ(workFiles(), QStringList());
}

// A hook on the named steps a run reaches, for as long as it lives.
class StepHook {
public:
    explicit StepHook(std::function<void(const QString& step, const QString& path)> hook) {
        rt::setStepHook(std::move(hook));
    }
    ~StepHook() { rt::setStepHook({}); }
    StepHook(const StepHook&) = delete;
    StepHook& operator=(const StepHook&) = delete;
};

// The records of the table `dbf` with the memo file `dbt` (a kept copy, say)
// as "a|b" lines of `fields`; none when it does not exist.
QStringList recordsOf(const QString& dbf, const QString& dbt, const QStringList& fields) {
    QStringList out;
    if (!QFile::exists(dbf)) return out;
    QTemporaryDir copy;
    EXPECT_TRUE(QFile::copy(dbf, copy.filePath("t.dbf")));
    if (QFile::exists(dbt)) {
        EXPECT_TRUE(QFile::copy(dbt, copy.filePath("t.dbt")));
    }
    rt::Table t;
    EXPECT_TRUE(t.open(copy.filePath("t.dbf"), {true, true})) << t.lastError().toStdString();
    for (t.goTop(); !t.eof(); t.skip()) {
        QStringList values;
        for (const QString& f : fields) values << t.fieldGet(f).toString().trimmed();
        out << values.join('|');
    }
    return out;
}

// Every design and prayer the clerk had or saved: in the table or one of its
// kept copies, with its text.
void expectFindable(const QString& folder, const QStringList& designs, const QStringList& prayers) {
    const auto found = [&](const QString& base, const QStringList& fields) {
        QStringList out =
            recordsOf(folder + "/" + base + ".dbf", folder + "/" + base + ".dbt", fields);
        for (const QString& copy : QDir(folder).entryList({base + "*.olf"}, QDir::Files))
            out += recordsOf(folder + "/" + copy, folder + "/" + copy.chopped(1) + "t", fields);
        return out;
    };
    const QStringList foundDesigns = found("layout", {"LODE", "OT1"});
    const QStringList foundPrayers = found("prayers", {"PRNAME", "PRTEXT"});
    for (const QString& d : designs) {
        EXPECT_TRUE(foundDesigns.contains(d))
            << d.toStdString() << " not in " << foundDesigns.join(", ").toStdString();
    }
    for (const QString& p : prayers) {
        EXPECT_TRUE(foundPrayers.contains(p))
            << p.toStdString() << " not in " << foundPrayers.join(", ").toStdString();
    }
}

// A start stopped at a fault point, a design and a prayer saved by a
// workstation that was already running, then the next start with the same
// answer: every design and prayer of the clerk is findable afterwards, the
// saved ones included, and the kept copies hold the clerk's records, no
// shipped one. Each case takes every `every`-th stop of one answer from
// `first` on. With `lost` the record is removed after the stop as well (as
// its advice for a spoiled one says, or lost): the answer the clerk gave
// still holds and every kept copy there is is named.
struct SavedStopCase {
    const char* answer;
    int first;
    int every;
    bool lost = false;
};

void PrintTo(const SavedStopCase& c, std::ostream* os) {
    *os << c.answer << ", every " << c.every << "th stop from " << c.first
        << (c.lost ? ", record lost" : "");
}

// A trial folder of the user's and the shipped layouts and prayers, with
// what the tests of stopped starts do with it.
class UpgradeTrial : public Upgrade {
protected:
    // The user's two designs and prayer, the shipped ones sharing a key with
    // one of each, copied into `trial` afresh by fresh().
    void SetUp() override {
        Upgrade::SetUp();
        const auto layouts = structureOf(data::LAYOUTS::columns());
        test::writeTable(path("layout.dbf"), layouts,
                         {{{"LODE", "Smith"}, {"FOID", "PC01"}, {"OT1", "user smith"}},
                          {{"LODE", "Jones"}, {"FOID", "PC01"}, {"OT1", "user jones"}}});
        test::writeTable(path("_layout.dbf"), layouts,
                         {{{"LODE", "Smith"}, {"FOID", "PC01"}, {"OT1", "shipped smith"}},
                          {{"LODE", "Adams"}, {"FOID", "FO01"}, {"OT1", "shipped adams"}}});
        userPrayers();
        shippedPrayers();
        rt::Table prayers;  // a real name index, which a saving workstation keeps
        ASSERT_TRUE(prayers.open(path("prayers.dbf"), {false, false}));
        ASSERT_TRUE(prayers.createIndex(path("prname.ntx"), "PRNAME"));
        ASSERT_TRUE(prayers.close());
        original_ = snapshot();
        trial_ = path("trial");
    }
    void fresh() {
        QDir(trial_).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(trial_));
        for (const QString& f : original_.keys())
            ASSERT_TRUE(QFile::copy(path(f), trial_ + '/' + f));
    }
    // A design and a prayer, each named "Saved", saved into the trial
    // folder's tables as a workstation already running saves them.
    void saveElsewhere() {
        const struct {
            const char* table;
            const char* index;
            QList<std::pair<const char*, const char*>> fields;
        } saves[] = {
            {"layout.dbf",
             nullptr,
             {{"LODE", "Saved"}, {"FOID", "PC01"}, {"OT1", "saved elsewhere"}}},
            {"prayers.dbf", "prname.ntx", {{"PRNAME", "Saved"}, {"PRTEXT", "saved elsewhere"}}},
        };
        for (const auto& save : saves) {
            rt::Table t;
            const QString index = save.index ? trial_ + '/' + save.index : QString();
            ASSERT_TRUE(t.open(trial_ + '/' + save.table, {})) << t.lastError().toStdString();
            if (!index.isEmpty() && QFile::exists(index)) {
                ASSERT_TRUE(t.setIndex(index)) << t.lastError().toStdString();
            }
            ASSERT_TRUE(t.append());
            for (const auto& [name, value] : save.fields) ASSERT_TRUE(t.fieldPut(name, value));
            ASSERT_TRUE(t.commit() && t.close()) << t.lastError().toStdString();
        }
    }
    // The next start on the trial folder, in this process, answering
    // `answer` when asked: whether it asked, and what it said besides the
    // confirmation of "No" and the note on the kept copies, whose files it
    // puts in told_.
    std::pair<bool, QStringList> startHere(const char* answer) {
        const QString previous = rt::startFolder();
        EXPECT_TRUE(rt::setStartFolder(trial_));
        const bool no = std::strcmp(answer, "no") == 0;
        bool asked = false;
        MessageScript script;
        test::onNextModal([&](QWidget* w) {
            auto* button = w->findChild<QPushButton*>(no ? "PUSHBUTTON2" : "PUSHBUTTON1");
            if (!button) return w->close(), void();
            asked = true;
            if (no) script.answer(MessageAnswer::Yes);
            button->click();
        });
        EXPECT_TRUE(shell::RELEASEUPGRADE(nullptr));
        if (!asked) {
            QDialog unused;  // takes the answer that was not needed
            unused.exec();
        }
        EXPECT_TRUE(rt::setStartFolder(previous));
        QStringList said;
        told_.clear();
        toldText_.clear();
        static const QRegularExpression keptFile("\\b\\w+\\.(?:ol|dm)[ft]\\b");
        for (const auto& m : script.shown())
            if (m.text.contains("Your earlier tables are kept, unchanged")) {
                toldText_ = m.text;
                for (auto it = keptFile.globalMatch(m.text); it.hasNext();)
                    told_ << it.next().captured();
            } else if (!m.text.startsWith("Are you sure?")) {
                said << m.text;
            }
        return {asked, said};
    }
    // The records of the kept copy of `base` ("layout", "prayers") in the
    // trial folder, as "a|b" of its name and text, sorted.
    QStringList keptRecords(const QString& base) {
        const bool layouts = base == "layout";
        QStringList out =
            recordsOf(trial_ + '/' + base + ".olf", trial_ + '/' + base + ".olt",
                      layouts ? QStringList{"LODE", "OT1"} : QStringList{"PRNAME", "PRTEXT"});
        out.sort();
        return out;
    }
    // The kept copy of `base` holds exactly the clerk's records, and besides
    // them at most the one saved elsewhere.
    void expectClerksOnly(const QString& base) {
        QStringList kept = keptRecords(base);
        kept.removeAll("Saved|saved elsewhere");
        EXPECT_EQ(kept, base == "layout" ? QStringList({"Jones|user jones", "Smith|user smith"})
                                         : QStringList({"Psalm 23|user psalm"}))
            << base.toStdString();
    }
    // The smallest stop point up to `points` after which `holds` is true of
    // the trial folder, for a start answering `answer`; `holds` stays true
    // once it is. 0 when there is none.
    long firstStop(const char* answer, long points, const std::function<bool()>& holds,
                   const std::function<void()>& prepare) {
        long low = 1, high = points + 1;
        while (low < high) {
            const long mid = (low + high) / 2;
            prepare();
            EXPECT_TRUE(startProgram(trial_, answer, mid).first);
            if (holds())
                high = mid;
            else
                low = mid + 1;
        }
        return low <= points ? low : 0;
    }
    QMap<QString, QByteArray> original_;
    QString trial_;
    QStringList told_;
    QString toldText_;
};

class UpgradeSavedStop : public UpgradeTrial,
                         public ::testing::WithParamInterface<SavedStopCase> {};

TEST_P(UpgradeSavedStop, WhatWasSavedBetweenAStopAndTheNextStartIsKept) {
    const SavedStopCase c = GetParam();
    fresh();
    const auto [killed, whole] = startProgram(trial_, c.answer);
    ASSERT_FALSE(killed);
    const long points = whole.section("fault points ", 1).trimmed().toLong();
    ASSERT_GT(points, 10);
    for (long n = c.first; n <= points; n += c.every) {
        SCOPED_TRACE("killed at fault point " + std::to_string(n));
        fresh();
        ASSERT_TRUE(startProgram(trial_, c.answer, n).first);
        saveElsewhere();
        const bool noted = QFile::exists(trial_ + "/.qfupgrade.answer");
        const QStringList keptBefore = QDir(trial_).entryList({"*.olf", "*.olt"}, QDir::Files);
        if (c.lost) QFile::remove(trial_ + "/.qfupgrade.record");
        const auto [asked, said] = startHere(c.answer);
        EXPECT_EQ(said, QStringList());
        if (c.lost) {
            if (noted) {
                EXPECT_FALSE(asked) << "asked again, the answer given being noted";
            }
            // Named: after "No" every kept copy. After "Yes" a copy there
            // before, whose records all stayed in use, gives way to the
            // table merged in its place, which is no news.
            const QStringList kept = QDir(trial_).entryList({"*.olf", "*.olt"}, QDir::Files);
            if (!std::strcmp(c.answer, "no")) {
                EXPECT_EQ(told_, kept);
            } else {
                EXPECT_TRUE(told_.isEmpty() || told_ == kept) << told_.join(' ').toStdString();
            }
        }
        expectFindable(trial_, {"Smith|user smith", "Jones|user jones", "Saved|saved elsewhere"},
                       {"Psalm 23|user psalm", "Saved|saved elsewhere"});
        if (c.lost && !std::strcmp(c.answer, "yes")) {
            for (const char* clerks : {"Jones|user jones", "Smith|user smith"})
                EXPECT_TRUE(keptRecords("layout").contains(clerks));
            EXPECT_TRUE(keptRecords("prayers").contains("Psalm 23|user psalm"));
        } else {
            expectClerksOnly("layout");
            expectClerksOnly("prayers");
        }
        const QStringList inUse =
            recordsOf(trial_ + "/layout.dbf", trial_ + "/layout.dbt", {"LODE", "OT1"});
        EXPECT_TRUE(inUse.contains("Adams|shipped adams")) << inUse.join(", ").toStdString();
        // After "Yes" what the other workstation saved is in use, not only
        // in the kept copy.
        if (std::strcmp(c.answer, "yes") == 0) {
            EXPECT_TRUE(inUse.contains("Saved|saved elsewhere")) << inUse.join(", ").toStdString();
        } else {
            // "No" holds for every table: the clerk's records are in the
            // kept copies only.
            EXPECT_FALSE(inUse.contains("Jones|user jones")) << inUse.join(", ").toStdString();
            const QStringList prayers =
                recordsOf(trial_ + "/prayers.dbf", trial_ + "/prayers.dbt", {"PRNAME", "PRTEXT"});
            EXPECT_FALSE(prayers.contains("Psalm 23|user psalm"))
                << prayers.join(", ").toStdString();
        }
        EXPECT_EQ(test::leftBehind(trial_), QStringList());
        if (HasFailure()) return;
    }
}

// Together every fourth stop of a merge and every second of an install; with
// the record lost, every sixth and every fourth.
INSTANTIATE_TEST_SUITE_P(SavedStops, UpgradeSavedStop,
                         ::testing::Values(SavedStopCase{"yes", 1, 12}, SavedStopCase{"yes", 5, 12},
                                           SavedStopCase{"yes", 9, 12}, SavedStopCase{"no", 1, 4},
                                           SavedStopCase{"no", 3, 4},
                                           SavedStopCase{"yes", 2, 12, true},
                                           SavedStopCase{"yes", 8, 12, true},
                                           SavedStopCase{"no", 2, 8, true},
                                           SavedStopCase{"no", 6, 8, true}),
                         [](const ::testing::TestParamInfo<SavedStopCase>& info) {
                             return std::string(info.param.answer) + "From" +
                                    std::to_string(info.param.first) +
                                    (info.param.lost ? "RecordLost" : "");
                         });

// A start answering "No" stopped at a step, then a newer release installed
// (designs, prayers) and a design and a prayer saved; the next start asks
// again. Whatever it is answered, the kept copies hold the clerk's own
// records and no shipped one, the clerk is told where they are, the newer
// release and the saved design are in use and the saved prayer is findable.
struct NewerReleaseCase {
    const char* name;
    const char* stop;  // the stop point: the first at which this holds
};

void PrintTo(const NewerReleaseCase& c, std::ostream* os) {
    *os << "stopped once " << c.stop;
}

class UpgradeNewerRelease : public UpgradeTrial,
                            public ::testing::WithParamInterface<NewerReleaseCase> {};

TEST_P(UpgradeNewerRelease, AStoppedPassNeverCostsItsKeptCopies) {
    const NewerReleaseCase c = GetParam();
    // Shipped addresses too, so that steps follow the prayers'.
    const auto prepare = [&] {
        fresh();
        test::writeTable(trial_ + "/_maildata.dbf", structureOf(data::MAILDATA::columns()),
                         {{{"LASTNAME", "Doe"}, {"FIRSTNAME", "Jane"}, {"CITY", "Troy"}}});
    };
    prepare();
    const auto [killed, whole] = startProgram(trial_, "no");
    ASSERT_FALSE(killed);
    const long points = whole.section("fault points ", 1).trimmed().toLong();
    const std::map<std::string, std::function<bool()>> stops = {
        {"layouts in place",
         [&] { return test::fileBytes(trial_ + "/layout.dbf") == original_.value("_layout.dbf"); }},
        {"layouts done", [&] { return !QFile::exists(trial_ + "/_layout.dbf"); }},
        {"prayers done", [&] { return !QFile::exists(trial_ + "/_prayers.dbf"); }},
    };
    const long at = firstStop("no", points, stops.at(c.stop), prepare);
    ASSERT_GT(at, 0);
    for (const char* answer : {"yes", "no"}) {
        SCOPED_TRACE(answer);
        prepare();
        ASSERT_TRUE(startProgram(trial_, "no", at).first);
        ASSERT_TRUE(QFile::exists(trial_ + "/.qfupgrade.record"));
        test::writeTable(trial_ + "/_layout.dbf", structureOf(data::LAYOUTS::columns()),
                         {{{"LODE", "Newer"}, {"FOID", "FO01"}, {"OT1", "newer release"}}});
        test::writeTable(trial_ + "/_prayers.dbf", structureOf(data::CPPRAYERS::columns()),
                         {{{"PRNAME", "Newer"}, {"PRTEXT", "newer release"}}});
        saveElsewhere();
        const auto [asked, said] = startHere(answer);
        EXPECT_TRUE(asked);
        EXPECT_EQ(said, QStringList());
        // The stopped pass's copies stay as they are; the tables this start
        // replaces are kept beside them, and every copy is named.
        EXPECT_EQ(told_, QDir(trial_).entryList({"*.olf", "*.olt"}, QDir::Files));
        EXPECT_TRUE(told_.contains("layout2.olf")) << told_.join(' ').toStdString();
        EXPECT_EQ(keptRecords("layout"), QStringList({"Jones|user jones", "Smith|user smith"}));
        expectClerksOnly("prayers");
        const QStringList designs =
            recordsOf(trial_ + "/layout.dbf", trial_ + "/layout.dbt", {"LODE", "OT1"});
        const QStringList prayers =
            recordsOf(trial_ + "/prayers.dbf", trial_ + "/prayers.dbt", {"PRNAME", "PRTEXT"});
        for (const QStringList& inUse : {designs, prayers})
            EXPECT_TRUE(inUse.contains("Newer|newer release")) << inUse.join(", ").toStdString();
        // The saved design is in use after "Yes"; after "No" it is kept with
        // the designs this start replaced.
        const QStringList besides =
            recordsOf(trial_ + "/layout2.olf", trial_ + "/layout2.olt", {"LODE", "OT1"});
        EXPECT_TRUE(
            (std::strcmp(answer, "yes") ? besides : designs).contains("Saved|saved elsewhere"))
            << designs.join(", ").toStdString();
        expectFindable(trial_, {"Smith|user smith", "Jones|user jones", "Saved|saved elsewhere"},
                       {"Psalm 23|user psalm", "Saved|saved elsewhere"});
        EXPECT_EQ(test::leftBehind(trial_), QStringList());
        // Told once.
        EXPECT_EQ(startHere(answer).second, QStringList());
        EXPECT_EQ(told_, QStringList());
    }
}

INSTANTIATE_TEST_SUITE_P(Stops, UpgradeNewerRelease,
                         ::testing::Values(NewerReleaseCase{"LayoutsInPlace", "layouts in place"},
                                           NewerReleaseCase{"LayoutsDone", "layouts done"},
                                           NewerReleaseCase{"PrayersDone", "prayers done"}),
                         [](const ::testing::TestParamInfo<NewerReleaseCase>& info) {
                             return std::string(info.param.name);
                         });

// A first workstation still at its pass (its lock held, its work folder
// there) and a second that gives up after waiting: the second touches no
// file and says why; the next start goes on with the first one's answer.
TEST_F(UpgradeSavedStop, ASecondWorkstationThatGivesUpLeavesTheFirstOnesWork) {
    // The first workstation's pass, as it stands midway.
    long at = 0;
    for (long n = 5; n < 200 && !at; n += 5) {
        fresh();
        ASSERT_TRUE(startProgram(trial_, "yes", n).first) << "no point left a work folder";
        if (!QDir(trial_).entryList({".qfstage-*"}, QDir::Dirs | QDir::Hidden).isEmpty()) at = n;
    }
    ASSERT_GT(at, 0);
    const auto files = [&] {
        QMap<QString, QByteArray> all;
        QDirIterator it(trial_, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            all.insert(f, test::fileBytes(f));
        }
        return all;
    };
    {
        // Before any answer is recorded: this start asks, and learns that
        // its answer went unused.
        const auto midway = files();
        fresh();
        rt::LiveLock first;
        ASSERT_TRUE(first.acquire(trial_ + "/.qfupgrade.lock"));
        const auto before = files();
        const auto [killed, said] = startProgram(trial_, "no");
        ASSERT_FALSE(killed);
        EXPECT_TRUE(said.startsWith("asked\n")) << said.toStdString();
        EXPECT_TRUE(said.contains("by another workstation right now.") &&
                    said.contains("Your answer \"No\" to the upgrade question was not used."))
            << said.toStdString();
        EXPECT_EQ(files(), before);
        QDir(trial_).removeRecursively();
        for (auto it = midway.begin(); it != midway.end(); ++it) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(it.key()).absolutePath()));
            writeBytes(it.key(), it.value());
        }
    }
    {
        rt::LiveLock first;
        ASSERT_TRUE(first.acquire(trial_ + "/.qfupgrade.lock"));
        const auto before = files();
        const auto [killed, said] = startProgram(trial_, "no");
        ASSERT_FALSE(killed);
        EXPECT_FALSE(said.startsWith("asked\n")) << "the first one's answer is recorded";
        EXPECT_TRUE(
            said.contains("message: The shipped tables are being brought into the data "
                          "files by another workstation right now."))
            << said.toStdString();
        EXPECT_EQ(files(), before);
    }
    const auto [killed, said] = startProgram(trial_, "no");
    ASSERT_FALSE(killed);
    EXPECT_EQ(said.startsWith("asked\n") || said.contains("message:"), false) << said.toStdString();
    EXPECT_EQ(recordsOf(trial_ + "/layout.dbf", trial_ + "/layout.dbt", {"LODE", "OT1"}),
              QStringList({"Adams|shipped adams", "Jones|user jones", "Smith|user smith"}));
    EXPECT_EQ(test::leftBehind(trial_), QStringList());
}

// A start answering "No" stopped once the prayers' kept copy is written, or
// once the layouts are done, and a prayer and a design saved; then the
// record is spoiled. The next start names the file and what to do about it,
// and changes nothing; done as it says, the start after it loses nothing:
// it keeps the answer, names every kept copy, the kept copies still hold the
// clerk's records, and the saved ones are in use or kept beside them.
TEST_F(UpgradeSavedStop, ASpoiledRecordIsNamedWithItsRemedyAndTheRemedyLosesNothing) {
    const QString record = trial_ + "/.qfupgrade.record";
    const QString elsewhere = QFileInfo(trial_).absolutePath() + "/elsewhere.record";
    const QString removeIt = "Remove the file " + record + ";";
    const struct {
        const char* name;
        std::function<void()> spoil;
        QString remedy = {};  // what frees it, when not removing the file
    } kinds[] = {
        {"cut short",
         [&] {
             QFile f(record);
             ASSERT_TRUE(f.resize(f.size() / 2));
         }},
        {"a byte altered",
         [&] {
             QByteArray bytes = test::fileBytes(record);
             bytes[bytes.size() - 3] = bytes[bytes.size() - 3] == 'a' ? 'b' : 'a';
             writeBytes(record, bytes);
         }},
        {"empty", [&] { writeBytes(record, ""); }},
        {"a text of another program", [&] { writeBytes(record, "answer=no\n"); }},
        {"another program's record", [&] { ASSERT_TRUE(rt::writeRecord(record, "{}")); }},
        {"not JSON", [&] { ASSERT_TRUE(rt::writeRecord(record, "no")); }},
        {"an answer it does not know",
         [&] { ASSERT_TRUE(rt::writeRecord(record, R"({"answer":"maybe"})")); }},
        {"a folder",
         [&] {
             ASSERT_TRUE(QFile::remove(record));
             ASSERT_TRUE(QDir().mkpath(record + "/x"));
         },
         "Move the folder " + record + " elsewhere;"},
        // Never read through, whatever it leads to: here the record itself.
        {"a link to the record moved elsewhere",
         [&] {
             QFile::remove(elsewhere);
             ASSERT_TRUE(QFile::rename(record, elsewhere));
             ASSERT_TRUE(QFile::link(elsewhere, record));
         },
         "Remove the link " + record + ";"},
    };
    fresh();
    const auto [killed, whole] = startProgram(trial_, "no");
    ASSERT_FALSE(killed);
    const long points = whole.section("fault points ", 1).trimmed().toLong();
    // Stopped once the prayers' kept copy is written, or once the layouts
    // are done and before the prayers are begun on.
    const std::pair<const char*, std::function<bool()>> stops[] = {
        {"prayers kept", [&] { return QFile::exists(trial_ + "/prayers.olf"); }},
        {"layouts done", [&] { return !QFile::exists(trial_ + "/_layout.dbf"); }},
    };
    for (const auto& [stop, holds] : stops) {
        const long at = firstStop("no", points, holds, [&] { fresh(); });
        ASSERT_GT(at, 0) << stop;
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(stop) + ", " + kind.name);
            fresh();
            ASSERT_TRUE(startProgram(trial_, "no", at).first);
            saveElsewhere();
            kind.spoil();
            QMap<QString, QByteArray> before;
            for (const QString& f : QDir(trial_).entryList(QDir::Files))
                before.insert(f, test::fileBytes(trial_ + '/' + f));
            const auto [asked, said] = startHere("no");
            EXPECT_FALSE(asked);
            ASSERT_EQ(said.size(), 1);
            EXPECT_TRUE(said[0].contains(kind.remedy.isEmpty() ? removeIt : kind.remedy))
                << said[0].toStdString();
            EXPECT_FALSE(said[0].contains("made readable")) << said[0].toStdString();
            for (auto it = before.begin(); it != before.end(); ++it)
                EXPECT_EQ(test::fileBytes(trial_ + '/' + it.key()), it.value())
                    << it.key().toStdString();

            if (QFileInfo(record).isDir()) {
                ASSERT_TRUE(QDir(record).removeRecursively());
            } else {
                ASSERT_TRUE(QFile::remove(record));
            }
            // The answer given holds, and every kept copy there is is named.
            const auto [askedAgain, saidAfter] = startHere("yes");
            EXPECT_FALSE(askedAgain);
            EXPECT_EQ(saidAfter, QStringList());
            EXPECT_EQ(told_, QDir(trial_).entryList({"*.olf", "*.olt"}, QDir::Files));
            EXPECT_TRUE(told_.contains("layout.olf") && told_.contains("prayers.olf"))
                << told_.join(' ').toStdString();
            EXPECT_EQ(startHere("yes").second, QStringList());
            EXPECT_EQ(told_, QStringList());
            expectFindable(trial_,
                           {"Smith|user smith", "Jones|user jones", "Saved|saved elsewhere"},
                           {"Psalm 23|user psalm", "Saved|saved elsewhere"});
            EXPECT_EQ(keptRecords("layout"), QStringList({"Jones|user jones", "Smith|user smith"}));
            // Whether the prayer was saved before the prayers were begun on
            // or after their copy was kept, the copy holds it: a copy no
            // record names gives way to a table holding all it holds.
            EXPECT_EQ(keptRecords("prayers"),
                      QStringList({"Psalm 23|user psalm", "Saved|saved elsewhere"}));
            EXPECT_FALSE(QFile::exists(trial_ + "/prayers2.olf"));
            // The design saved into the new table stays in use.
            EXPECT_TRUE(recordsOf(trial_ + "/layout.dbf", trial_ + "/layout.dbt", {"LODE"})
                            .contains("Saved"));
            EXPECT_EQ(test::leftBehind(trial_), QStringList());
            if (HasFailure()) return;
        }
    }
}

// The lock file removed while a pass holds it: a second start runs a pass
// of its own meanwhile, begun while the first sets the layouts aside, or
// once the first has put them in place, the second then stopping at its
// first work folder until the first has ended. The first one's work folder
// is not taken for a stopped pass's, a table one of them brought in is not
// the other one's failure, the tables end as one pass leaves them, and
// after "No" the one that finishes names every kept copy, those the other
// wrote too.
struct LockRemovedCase {
    const char* answer;
    bool placed;  // the second begun once the first put the layouts in place
};

void PrintTo(const LockRemovedCase& c, std::ostream* os) {
    *os << c.answer << (c.placed ? ", once the layouts are in place" : ", while set aside");
}

class UpgradeLockRemoved : public UpgradeTrial,
                           public ::testing::WithParamInterface<LockRemovedCase> {};

TEST_P(UpgradeLockRemoved, ALockFileRemovedMidwayCostsTheFirstPassNothing) {
    const LockRemovedCase c = GetParam();
    const bool yes = std::strcmp(c.answer, "yes") == 0;
    fresh();
    bool second = false;
    QString saidThere;
    QProcess there;
    const auto removeLockFile = [&] {
        second = true;
        EXPECT_TRUE(QFile::remove(trial_ + "/.qfupgrade.lock"));
    };
    RenameHook aside([&](const QString& from, const QString&) {
        if (c.placed || second || !from.contains("/.qfstage-")) return false;
        removeLockFile();
        saidThere = startProgram(trial_, c.answer).second;
        return false;
    });
    StepHook placed([&](const QString& step, const QString& table) {
        if (!c.placed || second || step != "upgrade table placed" || !table.endsWith("/layout.dbf"))
            return;
        removeLockFile();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QF_PAUSE_AT", "lock file made|/.qfstage-");
        there.setProcessEnvironment(env);
        there.start(QF_UPGRADERUNNER, {trial_, c.answer});
        while (!saidThere.contains("paused at ") && there.waitForReadyRead(60000))
            saidThere += QString::fromLocal8Bit(there.readAllStandardOutput());
    });
    const auto [asked, said] = startHere(c.answer);
    ASSERT_TRUE(second);
    if (c.placed) {
        there.write("\n");
        there.closeWriteChannel();
        EXPECT_TRUE(there.waitForFinished(60000));
        saidThere += QString::fromLocal8Bit(there.readAllStandardOutput());
    }
    EXPECT_TRUE(asked);
    // The second one waited for the layouts, which the first one held,
    // and did the prayers; begun once the layouts were in place, it held
    // the prayers while the first one ended, which waited for them. Neither
    // says of a table the other brought in that it is unchanged.
    for (const QString& text : said)
        EXPECT_TRUE(c.placed && text.contains("prayers.dbf is in use")) << text.toStdString();
    for (const QString& line : saidThere.split('\n'))
        if (line.startsWith("message:")) {
            EXPECT_TRUE(line.contains("layout.dbf is in use")) << saidThere.toStdString();
        }
    for (const QString& text : said + saidThere.split('\n'))
        EXPECT_FALSE(text.contains("unchanged")) << text.toStdString();
    const QStringList keptNamed =
        yes ? QStringList()
            : QStringList({"layout.olf", "layout.olt", "prayers.olf", "prayers.olt"});
    if (c.placed) {
        EXPECT_EQ(told_, QStringList());
        EXPECT_EQ(saidThere.contains("told kept: " + keptNamed.join(' ') + '\n'), !yes)
            << saidThere.toStdString();
    } else {
        EXPECT_FALSE(saidThere.contains("told kept:")) << saidThere.toStdString();
        EXPECT_EQ(told_, keptNamed);
    }
    EXPECT_EQ(recordsOf(trial_ + "/layout.dbf", trial_ + "/layout.dbt", {"LODE", "OT1"}),
              yes ? QStringList({"Adams|shipped adams", "Jones|user jones", "Smith|user smith"})
                  : QStringList({"Smith|shipped smith", "Adams|shipped adams"}));
    EXPECT_EQ(recordsOf(trial_ + "/prayers.dbf", trial_ + "/prayers.dbt", {"PRNAME", "PRTEXT"}),
              yes ? QStringList({"Psalm 23|user psalm", "Requiem|shipped requiem"})
                  : QStringList({"Requiem|shipped requiem", "Psalm 23|shipped psalm"}));
    EXPECT_EQ(keptRecords("layout"), QStringList({"Jones|user jones", "Smith|user smith"}));
    expectClerksOnly("prayers");
    EXPECT_EQ(test::leftBehind(trial_), QStringList());
}

INSTANTIATE_TEST_SUITE_P(LockRemoved, UpgradeLockRemoved,
                         ::testing::Values(LockRemovedCase{"yes", false},
                                           LockRemovedCase{"no", false},
                                           LockRemovedCase{"yes", true},
                                           LockRemovedCase{"no", true}),
                         [](const ::testing::TestParamInfo<LockRemovedCase>& info) {
                             return std::string(info.param.answer) +
                                    (info.param.placed ? "OncePlaced" : "WhileSetAside");
                         });

// The record cannot be written after a table was put in place: the message
// says the table is in place and what frees the record, and the next start
// finishes the upgrade with nothing lost.
TEST_F(UpgradeSavedStop, ARecordThatCannotBeWrittenAfterAStepSaysTheStepIsDone) {
    for (const char* answer : {"yes", "no"}) {
        SCOPED_TRACE(answer);
        fresh();
        const QString record = trial_ + "/.qfupgrade.record";
        bool blocked = false;
        RenameHook hook([&](const QString&, const QString& to) {
            if (blocked || to != trial_ + "/layout.dbf") return false;
            // A folder in the record's place: its next write fails.
            blocked = QFile::remove(record) && QDir().mkpath(record + "/x");
            return false;
        });
        const auto [asked, said] = startHere(answer);
        ASSERT_TRUE(blocked);
        ASSERT_FALSE(said.isEmpty());
        EXPECT_TRUE(
            said[0].startsWith("The shipped layouts were brought into your data files, "
                               "but the upgrade's record of its work could not be "
                               "written."))
            << said[0].toStdString();
        // Each message that meets the folder names it with what frees it.
        for (const QString& text : said) {
            EXPECT_FALSE(text.startsWith("The shipped layouts could not be")) << text.toStdString();
            if (text.contains(record + ": ")) {
                EXPECT_TRUE(text.contains(record + ": Is a directory. Move the folder " + record +
                                          " elsewhere."))
                    << text.toStdString();
            }
        }
        ASSERT_TRUE(QDir(record).removeRecursively());
        startHere(answer);
        const QStringList designs =
            recordsOf(trial_ + "/layout.dbf", trial_ + "/layout.dbt", {"LODE", "OT1"});
        EXPECT_EQ(designs,
                  std::strcmp(answer, "yes") == 0
                      ? QStringList({"Adams|shipped adams", "Jones|user jones", "Smith|user smith"})
                      : QStringList({"Smith|shipped smith", "Adams|shipped adams"}));
        EXPECT_EQ(keptRecords("layout"), QStringList({"Jones|user jones", "Smith|user smith"}));
        EXPECT_EQ(test::leftBehind(trial_), QStringList());
    }
}

// A pass that ended without telling the clerk where the kept copies are (a
// stop after its last step) and left its lock file, a record work file and
// a work folder: the next start, with nothing shipped, tells it once and
// clears them, the lock file removed only while held.
TEST_F(UpgradeSavedStop, APassStoppedAtItsEndIsToldAndClearedByTheNextStart) {
    fresh();
    ASSERT_FALSE(startProgram(trial_, "no").first);
    const QString record = trial_ + "/.qfupgrade.record";
    const rt::RecordRead read = rt::readRecord(record);
    ASSERT_EQ(read.state, rt::RecordRead::Whole);
    QJsonObject body = QJsonDocument::fromJson(read.body).object();
    ASSERT_TRUE(body.value("told").toBool());
    // As the record was before the clerk was told.
    body.insert("told", false);
    QJsonObject tables = body.value("tables").toObject();
    for (const QString& name : tables.keys()) {
        QJsonObject table = tables.value(name).toObject();
        QJsonArray copies = table.value("copies").toArray();
        for (QJsonValueRef copy : copies) {
            QJsonObject c = copy.toObject();
            c.insert("told", false);
            copy = c;
        }
        table.insert("copies", copies);
        tables.insert(name, table);
    }
    body.insert("tables", tables);
    ASSERT_TRUE(rt::writeRecord(record, QJsonDocument(body).toJson()));
    // A process that has ended, for the names of its work files.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const QString host = QSysInfo::machineHostName();
    writeFile("trial/.qfupgrade.lock", "");
    writeFile(QString("trial/.qfrecord-%1-%2-x").arg(host).arg(gone), "half");
    ASSERT_TRUE(QDir().mkpath(trial_ + "/.qfstage-stopped"));
    writeFile("trial/.qfstage-stopped.run", "");

    const auto [asked, said] = startHere("no");
    EXPECT_FALSE(asked);
    EXPECT_EQ(said, QStringList());
    EXPECT_EQ(told_, QStringList({"layout.olf", "layout.olt", "prayers.olf", "prayers.olt"}));
    EXPECT_EQ(test::leftBehind(trial_), QStringList());
    startHere("no");
    EXPECT_EQ(told_, QStringList());

    // A lock file another start holds stays, with what its pass may be using.
    rt::LiveLock other;
    ASSERT_TRUE(other.acquire(trial_ + "/.qfupgrade.lock"));
    ASSERT_TRUE(QDir().mkpath(trial_ + "/.qfstage-elsewhere"));
    startHere("no");
    EXPECT_EQ(test::leftBehind(trial_), QStringList({".qfstage-elsewhere", ".qfupgrade.lock"}));
}

// A "No" that keeps a damaged table of the clerk's byte for byte beside a
// kept copy already there, stopped at each step: the next start ends with
// the shipped table in use, one byte copy of the damaged pair, the kept copy
// as it was, and each named once. Each slice takes every kDamagedSlices-th
// stop, so that each stays short.
constexpr int kDamagedSlices = 6;

class UpgradeDamagedStop : public UpgradeTrial, public ::testing::WithParamInterface<int> {};

TEST_P(UpgradeDamagedStop, ADamagedTableKeptByteForByteOutlivesAStopAtEachStep) {
    const auto prepare = [&] {
        fresh();
        writeFile("trial/layout.olf", "the kept table");
        writeFile("trial/layout.olt", "the kept texts");
        QFile memo(trial_ + "/layout.dbt");
        ASSERT_TRUE(memo.resize(512));
    };
    prepare();
    const QByteArray table = test::fileBytes(trial_ + "/layout.dbf");
    const QByteArray memo = test::fileBytes(trial_ + "/layout.dbt");
    const auto [killed, whole] = startProgram(trial_, "no");
    ASSERT_FALSE(killed);
    EXPECT_TRUE(
        whole.contains("told kept: layout.olf layout.olt layout.dmf layout.dmt "
                       "prayers.olf prayers.olt"))
        << whole.toStdString();
    const long points = whole.section("fault points ", 1).trimmed().toLong();
    ASSERT_GT(points, 10);
    for (long n = 1 + GetParam(); n <= points; n += kDamagedSlices) {
        SCOPED_TRACE("killed at fault point " + std::to_string(n));
        prepare();
        ASSERT_TRUE(startProgram(trial_, "no", n).first);
        const rt::RecordRead record = rt::readRecord(trial_ + "/.qfupgrade.record");
        const bool told = QJsonDocument::fromJson(record.body).object().value("told").toBool();
        EXPECT_EQ(startHere("no").second, QStringList());
        EXPECT_EQ(told_, told ? QStringList()
                              : QStringList({"layout.olf", "layout.olt", "layout.dmf", "layout.dmt",
                                             "prayers.olf", "prayers.olt"}));
        EXPECT_EQ(test::fileBytes(trial_ + "/layout.dbf"), original_.value("_layout.dbf"));
        EXPECT_EQ(test::fileBytes(trial_ + "/layout.dmf"), table);
        EXPECT_EQ(test::fileBytes(trial_ + "/layout.dmt"), memo);
        EXPECT_EQ(test::fileBytes(trial_ + "/layout.olf"), "the kept table");
        EXPECT_EQ(test::fileBytes(trial_ + "/layout.olt"), "the kept texts");
        EXPECT_EQ(QDir(trial_).entryList({"*.dm?"}, QDir::Files),
                  QStringList({"layout.dmf", "layout.dmt"}));
        EXPECT_EQ(test::leftBehind(trial_), QStringList());
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(DamagedStops, UpgradeDamagedStop, ::testing::Range(0, kDamagedSlices),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Slice" + std::to_string(info.param);
                         });

// The start folder, in a folder others may write in, renamed away by another
// member at a point of the pass and a folder of that member's made under
// its name, holding the member's links to the clerk's letter under the
// names of the tables and the prayers' index. The pass, the index it builds
// and the one built after it go on in the start folder held since the
// start: nothing outside changes, and the clerk is told what an undisturbed
// pass tells. The slices take every second point of the pass between them.
constexpr int kStartSwapSlices = 6;

class UpgradeStartSwapped : public UpgradeTrial, public ::testing::WithParamInterface<int> {};

TEST_P(UpgradeStartSwapped, GoesOnInTheStartFolderHeldSinceTheStart) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as another member";
    const QString moved = path("moved"), letter = writeFile("letter.txt", "the clerk's letter");
    // Others may make names in it, but not rename the start folder (sticky):
    // else anyone could have put it there.
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 01777), 0);
    const QStringList named = {"layout.dbf", "layout.dbt", "prayers.dbf", "prayers.dbt",
                               "prname.ntx"};
    QStringList linked;
    for (const QString& f : named) linked << f + " -> " + letter;
    linked.sort();
    const auto swap = [&] {
        ASSERT_TRUE(QDir().rename(trial_, moved));
        ASSERT_TRUE(QDir().mkpath(trial_));
        for (const QString& f : named) ASSERT_TRUE(QFile::link(letter, trial_ + '/' + f));
        ASSERT_EQ(QProcess::execute("chown", {"-hR", "4322:4322", trial_}), 0);
    };
    const auto membersFolder = [&] {
        QStringList found;
        for (const QFileInfo& fi : QDir(trial_).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                              QDir::System | QDir::NoDotAndDotDot))
            found << fi.fileName() + " -> " + fi.symLinkTarget();
        return found;
    };
    const auto records = [&](const QString& folder) {
        return recordsOf(folder + "/layout.dbf", folder + "/layout.dbt", {"LODE", "OT1"}) +
               recordsOf(folder + "/prayers.dbf", folder + "/prayers.dbt", {"PRNAME", "PRTEXT"});
    };
    // A start answering "Yes" with the swap at its `at`-th point (never,
    // where it has fewer): what it said, and how many points it reached.
    const auto pass = [&](long at, std::pair<bool, QStringList>* said) {
        QDir(moved).removeRecursively();
        fresh();
        long points = 0;
        rt::setFaultPointHook([&](long) {
            if (points++ == at) swap();
        });
        *said = startHere("yes");
        rt::setFaultPointHook({});
        return points;
    };
    const auto unhook = qScopeGuard([] { rt::setFaultPointHook({}); });
    std::pair<bool, QStringList> whole;
    const long points = pass(-1, &whole);
    const QString wholeTold = toldText_;
    const QStringList wholeRecords = records(trial_);
    ASSERT_TRUE(whole.first);
    ASSERT_GT(points, kStartSwapSlices);
    for (long n = 2 * GetParam(); n < points; n += 2 * kStartSwapSlices) {
        SCOPED_TRACE("swapped at point " + std::to_string(n));
        std::pair<bool, QStringList> said;
        pass(n, &said);
        EXPECT_EQ(said, whole);
        EXPECT_EQ(toldText_, wholeTold);
        EXPECT_EQ(test::fileBytes(letter), "the clerk's letter");
        EXPECT_FALSE(QFileInfo(letter).isSymLink());
        EXPECT_EQ(membersFolder().join('\n').toStdString(), linked.join('\n').toStdString());
        EXPECT_EQ(records(moved), wholeRecords);
        EXPECT_TRUE(QFileInfo(moved + "/prname.ntx").isFile() &&
                    !QFileInfo(moved + "/prname.ntx").isSymLink());
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Slices, UpgradeStartSwapped, ::testing::Range(0, kStartSwapSlices),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Slice" + std::to_string(info.param);
                         });

// A "Yes" that left a damaged table, then "No" at the next start, stopped at
// each of its first steps: where the answer "No" is noted, the start after
// goes on with it without asking; where it is not, it asks. Either way the
// damaged pair ends as the kept copy, byte for byte.
TEST_F(UpgradeSavedStop, AnAnswerNotedForATableThatAwaitedOneIsNotAskedAgain) {
    const auto prepare = [&] {
        fresh();
        QFile memo(trial_ + "/layout.dbt");
        ASSERT_TRUE(memo.resize(512));
        ASSERT_EQ(startHere("yes").second.size(), 1);
    };
    prepare();
    const QByteArray table = test::fileBytes(trial_ + "/layout.dbf");
    const QByteArray memo = test::fileBytes(trial_ + "/layout.dbt");
    bool sawNoted = false;
    for (long n = 1; n <= 12; ++n) {
        SCOPED_TRACE("killed at fault point " + std::to_string(n));
        prepare();
        if (!startProgram(trial_, "no", n).first) break;
        const bool noted = QFile::exists(trial_ + "/.qfupgrade.answer");
        sawNoted = sawNoted || noted;
        const auto [asked, said] = startHere("no");
        EXPECT_EQ(asked, !noted);
        EXPECT_EQ(said, QStringList());
        EXPECT_EQ(test::fileBytes(trial_ + "/layout.olf"), table);
        EXPECT_EQ(test::fileBytes(trial_ + "/layout.olt"), memo);
        EXPECT_EQ(test::fileBytes(trial_ + "/layout.dbf"), original_.value("_layout.dbf"));
        if (HasFailure()) return;
    }
    EXPECT_TRUE(sawNoted);
}

// Release 1 answered "No" and told; release 2 answered "No" and stopped
// once it had written its copy over release 1's, before it told; release 3
// answered "No": release 2's copy, never told of, stays as it is and the
// table goes beside it.
TEST_F(UpgradeSavedStop, ACopyWrittenOverByAStoppedPassIsNotWrittenOverAgain) {
    const auto release = [&](const char* name) {
        test::writeTable(trial_ + "/_layout.dbf", structureOf(data::LAYOUTS::columns()),
                         {{{"LODE", name}, {"FOID", "FO01"}, {"OT1", name}}});
    };
    const auto prepare = [&] {
        fresh();
        startHere("no");
        release("Second");
    };
    prepare();
    const QByteArray first = test::fileBytes(trial_ + "/layout.olf");
    const QByteArray second = test::fileBytes(trial_ + "/layout.dbf");
    const QStringList secondDesigns =
        recordsOf(trial_ + "/layout.dbf", trial_ + "/layout.dbt", {"LODE"});
    const auto [killed, whole] = startProgram(trial_, "no");
    ASSERT_FALSE(killed);
    // The clerk's designs of the first copy are in no table: it stays.
    ASSERT_EQ(test::fileBytes(trial_ + "/layout.olf"), first) << whole.toStdString();
    ASSERT_EQ(test::fileBytes(trial_ + "/layout2.olf"), second) << whole.toStdString();
    const long points = whole.section("fault points ", 1).trimmed().toLong();
    const long at = firstStop(
        "no", points, [&] { return test::fileBytes(trial_ + "/layout2.olf") == second; }, prepare);
    ASSERT_GT(at, 0);
    prepare();
    ASSERT_TRUE(startProgram(trial_, "no", at).first);
    ASSERT_EQ(test::fileBytes(trial_ + "/layout2.olf"), second);
    ASSERT_TRUE(QFile::exists(trial_ + "/_layout.dbf"));
    // The release 2 pass never ends: a design is saved, and release 3 comes
    // in its place. The stopped pass's copy gives way only to a table that
    // holds all it holds.
    saveElsewhere();
    release("Third");
    const QByteArray before = test::fileBytes(trial_ + "/layout.dbf");
    EXPECT_TRUE(startHere("no").first);
    EXPECT_EQ(test::fileBytes(trial_ + "/layout.olf"), first);
    EXPECT_EQ(test::fileBytes(trial_ + "/layout2.olf"), before);
    for (const QString& design : secondDesigns)
        EXPECT_TRUE(
            recordsOf(trial_ + "/layout2.olf", trial_ + "/layout2.olt", {"LODE"}).contains(design));
    EXPECT_TRUE(told_.contains("layout.olf") && told_.contains("layout2.olf"))
        << toldText_.toStdString();
    EXPECT_EQ(recordsOf(trial_ + "/layout.dbf", trial_ + "/layout.dbt", {"LODE"}),
              QStringList({"Third"}));
}

// Each copy of a damaged table named as what it is: a pass stopped once its
// byte copy is in place, then the damaged table changed again, names both
// copies; a thing that is no file where a copy's name would be is left
// alone and not named; a release that ships only prayers, which is not asked
// about, says that the next start asks, not that it asks again, and names
// the damaged copy as such, to stay until it is removed.
TEST_F(UpgradeSavedStop, EveryCopyOfADamagedTableIsNamedAsWhatItIs) {
    const auto damage = [&](const QString& memo) {
        QFile f(trial_ + "/" + memo);
        ASSERT_TRUE(f.resize(512));
    };
    {
        SCOPED_TRACE("stopped with its byte copy in place, then changed");
        const auto prepare = [&] {
            fresh();
            writeFile("trial/layout.olf", "the kept table");
            writeFile("trial/layout.olt", "the kept texts");
            damage("layout.dbt");
        };
        prepare();
        const auto [killed, whole] = startProgram(trial_, "no");
        ASSERT_FALSE(killed);
        const long points = whole.section("fault points ", 1).trimmed().toLong();
        const long at = firstStop(
            "no", points, [&] { return QFile::exists(trial_ + "/layout.dmf"); }, prepare);
        ASSERT_GT(at, 0);
        prepare();
        ASSERT_TRUE(startProgram(trial_, "no", at).first);
        const QByteArray first = test::fileBytes(trial_ + "/layout.dmt");
        {
            QFile memo(trial_ + "/layout.dbt");
            ASSERT_TRUE(memo.open(QIODevice::Append));
            memo.write(QByteArray(512, 'x'));
        }
        const QByteArray second = test::fileBytes(trial_ + "/layout.dbt");
        startHere("no");
        EXPECT_EQ(told_, QStringList({"layout.olf", "layout.olt", "layout.dmf", "layout.dmt",
                                      "layout2.dmf", "layout2.dmt", "prayers.olf", "prayers.olt"}));
        EXPECT_EQ(test::fileBytes(trial_ + "/layout.dmt"), first);
        EXPECT_EQ(test::fileBytes(trial_ + "/layout2.dmt"), second);
    }
    {
        SCOPED_TRACE("a folder where the byte copy would go");
        fresh();
        writeFile("trial/layout.olf", "the kept table");
        ASSERT_TRUE(QDir().mkpath(trial_ + "/layout.dmf"));
        damage("layout.dbt");
        startHere("no");
        EXPECT_EQ(told_, QStringList({"layout.olf", "layout2.dmf", "layout2.dmt", "prayers.olf",
                                      "prayers.olt"}));
        EXPECT_TRUE(QFileInfo(trial_ + "/layout.dmf").isDir());
    }
    {
        SCOPED_TRACE("only prayers shipped");
        fresh();
        ASSERT_TRUE(QFile::remove(trial_ + "/_layout.dbf") &&
                    QFile::remove(trial_ + "/_layout.dbt"));
        damage("prayers.dbt");
        const auto [asked, said] = startHere("yes");
        EXPECT_FALSE(asked);
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].contains("the next start asks the upgrade question. To have"))
            << said[0].toStdString();
        const auto [askedNow, saidNow] = startHere("no");
        EXPECT_TRUE(askedNow);
        EXPECT_EQ(saidNow, QStringList());
        EXPECT_TRUE(
            toldText_.contains("your prayers table that does not read whole, byte for "
                               "byte, in prayers.olf and prayers.olt. The program does "
                               "not use them; the user manual's chapter \"A new "
                               "release\" says how to have them back. They stay until "
                               "you remove them."))
            << toldText_.toStdString();
    }
}

// A pass that ended and told the clerk where the kept copies are accounts
// for them: the pass of a newer release keeps the tables it replaces there.
TEST_F(UpgradeSavedStop, AKeptCopyTheClerkWasToldOfGivesWayToANewerRelease) {
    fresh();
    // Merged: every design the copy holds stays in use.
    ASSERT_FALSE(startProgram(trial_, "yes").first);
    test::writeTable(trial_ + "/_layout.dbf", structureOf(data::LAYOUTS::columns()),
                     {{{"LODE", "Newer"}, {"FOID", "FO01"}, {"OT1", "newer release"}}});
    saveElsewhere();
    const QByteArray table = test::fileBytes(trial_ + "/layout.dbf");
    const QByteArray memo = test::fileBytes(trial_ + "/layout.dbt");
    const auto [asked, said] = startHere("no");
    EXPECT_TRUE(asked);
    EXPECT_EQ(said, QStringList());
    EXPECT_EQ(told_, QStringList({"layout.olf", "layout.olt"}));
    EXPECT_EQ(test::fileBytes(trial_ + "/layout.olf"), table);
    EXPECT_EQ(test::fileBytes(trial_ + "/layout.olt"), memo);
    EXPECT_EQ(recordsOf(trial_ + "/layout.dbf", trial_ + "/layout.dbt", {"LODE", "OT1"}),
              QStringList({"Newer|newer release"}));
}

// Each kept copy the end message `text` names is true of the start folder
// `folder`: it is there; one it says does not read whole does not, one it
// gives as the clerk's table reads, and so does one it says a later release
// may replace. A copy is read with its own memo file beside it.
void expectCopiesTrueOf(const QString& folder, const QString& text) {
    static const QRegularExpression kept(
        "Your earlier tables are kept, unchanged, in the start folder [^:]*: (.*)\\. The program "
        "does not use them");
    const QString where = kept.match(text).captured(1);
    ASSERT_FALSE(where.isEmpty()) << text.toStdString();
    static const QRegularExpression copyName("\\b\\w+\\.(?:ol|dm)[ft]\\b");
    for (const QString& item : where.split("; ")) {
        SCOPED_TRACE(item.toStdString());
        const bool damaged = item.contains("not read whole");
        const bool lasting = item.contains("until a later release's upgrade") ||
                             text.contains("They stay until a later release's upgrade");
        for (auto it = copyName.globalMatch(item); it.hasNext();) {
            const QString name = it.next().captured();
            EXPECT_TRUE(QFile::exists(folder + "/" + name)) << name.toStdString();
            if (!name.endsWith('f')) continue;
            QTemporaryDir copy;
            QString why;
            const rt::Folder copied = rt::openFolder(copy.path());
            const bool reads =
                QFile::copy(folder + "/" + name, copy.filePath("t.dbf")) &&
                (!QFile::exists(folder + "/" + name.chopped(1) + "t") ||
                 QFile::copy(folder + "/" + name.chopped(1) + "t", copy.filePath("t.dbt"))) &&
                shell::upgrade::readsWhole({&copied, "t.dbf"}, &why);
            if (damaged) {
                EXPECT_FALSE(reads) << name.toStdString();
            }
            if ((item.startsWith("your ") && !damaged) || lasting) {
                EXPECT_TRUE(reads) << name.toStdString() << why.toStdString();
            }
        }
    }
}

// Each sentence of the end message `text` is true of the start folder
// `folder`: a table it says the shipped one took the place of holds the
// shipped records alone, one it says stayed in use still holds `saved`;
// and each kept copy it names is as it says.
void expectTrueOf(const QString& folder, const QString& text, const QString& saved) {
    for (const auto& [base, caption] : {std::pair<QString, QString>{"layout", "layouts"},
                                        std::pair<QString, QString>{"prayers", "prayers"}}) {
        const QStringList fields =
            base == "layout" ? QStringList{"LODE", "OT1"} : QStringList{"PRNAME", "PRTEXT"};
        const QStringList inUse =
            recordsOf(folder + "/" + base + ".dbf", folder + "/" + base + ".dbt", fields);
        const QStringList shipped = {"Newer|newer release"};
        if (text.contains(QRegularExpression("shipped [\\w ,]*\\b" + caption +
                                             "\\b[\\w ,]* have taken the place of yours"))) {
            EXPECT_EQ(inUse, shipped) << base.toStdString();
        }
        if (text.contains(QRegularExpression("shipped [\\w ,]*\\b" + caption +
                                             "\\b[\\w ,]* have been merged into yours"))) {
            EXPECT_TRUE(inUse.contains(saved)) << inUse.join(", ").toStdString();
        }
    }
    expectCopiesTrueOf(folder, text);
}

// Across releases, whatever the first release's pass left of a damaged
// table of the clerk's: kept as its first copy by "No"; the same by a "No"
// after a "Yes" that left it; kept by a pass killed at its end message
// whose record was then removed, the next start naming the copies as there
// before; or kept by an earlier release's "No", whose record names no
// copies, the memo file in use then growing past the copy's own. A design
// and a prayer are saved, then the next release comes,
// answered "No" or "Yes": the first pair's bytes are in the folder under a
// name the end message gives, every byte of the clerk's tables from before
// that release is in the folder, and each sentence of the message is true.
struct AcrossCase {
    const char* first;  // "No", "YesThenNo", "KilledAtEnd" or "EarlierNo"
    const char* next;   // the next release's answer
};

void PrintTo(const AcrossCase& c, std::ostream* os) {
    *os << c.first << ", then " << c.next;
}

class UpgradeAcrossReleases : public UpgradeTrial,
                              public ::testing::WithParamInterface<AcrossCase> {};

TEST_P(UpgradeAcrossReleases, NoKeptCopyButAWholeToldOneIsWrittenOver) {
    const AcrossCase c = GetParam();
    const QString first = c.first;
    fresh();
    {
        QFile memo(trial_ + "/layout.dbt");
        ASSERT_TRUE(memo.resize(512));
    }
    const QByteArray damagedTable = test::fileBytes(trial_ + "/layout.dbf");
    const QByteArray damagedMemo = test::fileBytes(trial_ + "/layout.dbt");
    if (first == "YesThenNo") {
        const auto [asked, said] = startHere("yes");
        ASSERT_TRUE(asked);
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].contains("cannot be read whole")) << said[0].toStdString();
    }
    if (first == "EarlierNo") {
        for (const char* base : {"layout", "prayers"}) {
            const QString at = trial_ + "/" + base;
            ASSERT_TRUE(QFile::rename(at + ".dbf", at + ".olf"));
            ASSERT_TRUE(QFile::rename(at + ".dbt", at + ".olt"));
            ASSERT_TRUE(QFile::rename(trial_ + "/_" + base + ".dbf", at + ".dbf"));
            ASSERT_TRUE(QFile::rename(trial_ + "/_" + base + ".dbt", at + ".dbt"));
        }
        ASSERT_TRUE(QFile::remove(trial_ + "/prname.ntx"));
        ASSERT_TRUE(rt::writeRecord(
            trial_ + "/.qfupgrade.record",
            R"({"answer":"no","asked":true,"told":true,"tables":{"layout":{"shipped":"older",)"
            R"("kept":true,"placed":true,"done":true},"prayers":{"shipped":"older",)"
            R"("kept":true,"placed":true,"done":true}}})"));
    } else {
        startHere("no");
        EXPECT_TRUE(told_.contains("layout.olf")) << toldText_.toStdString();
    }
    if (first == "KilledAtEnd") {
        // The message was shown, the pass killed before it recorded so, and
        // the record removed.
        ASSERT_TRUE(QFile::remove(trial_ + "/.qfupgrade.record"));
        const auto [asked, said] = startHere("no");
        EXPECT_FALSE(asked);
        EXPECT_EQ(said, QStringList());
        EXPECT_EQ(told_, QStringList({"layout.olf", "layout.olt", "prayers.olf", "prayers.olt"}));
        EXPECT_TRUE(
            toldText_.contains("The kept copies of your layouts and prayers were there "
                               "before"))
            << toldText_.toStdString();
    }
    ASSERT_EQ(test::fileBytes(trial_ + "/layout.olf"), damagedTable);
    ASSERT_EQ(test::fileBytes(trial_ + "/layout.olt"), damagedMemo);
    saveElsewhere();
    test::writeTable(trial_ + "/_layout.dbf", structureOf(data::LAYOUTS::columns()),
                     {{{"LODE", "Newer"}, {"FOID", "FO01"}, {"OT1", "newer release"}}});
    test::writeTable(trial_ + "/_prayers.dbf", structureOf(data::CPPRAYERS::columns()),
                     {{{"PRNAME", "Newer"}, {"PRTEXT", "newer release"}}});
    QList<QByteArray> clerks = {damagedTable, damagedMemo};
    for (const char* f : {"layout.dbf", "layout.dbt", "prayers.dbf", "prayers.dbt"})
        clerks << test::fileBytes(trial_ + "/" + f);

    const auto [asked, said] = startHere(c.next);
    EXPECT_TRUE(asked);
    EXPECT_EQ(said, QStringList());
    const auto holding = [&](const QByteArray& bytes) {
        for (const QString& f : QDir(trial_).entryList(QDir::Files))
            if (test::fileBytes(trial_ + "/" + f) == bytes) return f;
        return QString();
    };
    EXPECT_TRUE(told_.contains(holding(damagedTable))) << toldText_.toStdString();
    EXPECT_TRUE(told_.contains(holding(damagedMemo))) << toldText_.toStdString();
    for (const QByteArray& bytes : clerks) EXPECT_FALSE(holding(bytes).isEmpty());
    expectTrueOf(trial_, toldText_, "Saved|saved elsewhere");
    const QStringList designs =
        recordsOf(trial_ + "/layout.dbf", trial_ + "/layout.dbt", {"LODE", "OT1"});
    EXPECT_TRUE(designs.contains("Newer|newer release")) << designs.join(", ").toStdString();
    EXPECT_EQ(designs.contains("Saved|saved elsewhere"), !std::strcmp(c.next, "yes"))
        << designs.join(", ").toStdString();
    expectFindable(trial_, {"Saved|saved elsewhere"}, {"Saved|saved elsewhere"});
    EXPECT_EQ(test::leftBehind(trial_), QStringList());
    EXPECT_FALSE(QFile::exists(trial_ + "/.qfupgrade.answer"));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UpgradeAcrossReleases,
    ::testing::Values(AcrossCase{"No", "no"}, AcrossCase{"No", "yes"},
                      AcrossCase{"YesThenNo", "no"}, AcrossCase{"YesThenNo", "yes"},
                      AcrossCase{"KilledAtEnd", "no"}, AcrossCase{"KilledAtEnd", "yes"},
                      AcrossCase{"EarlierNo", "no"}, AcrossCase{"EarlierNo", "yes"}),
    [](const ::testing::TestParamInfo<AcrossCase>& info) {
        return std::string(info.param.first) + "ThenNext" +
               (std::strcmp(info.param.next, "no") ? "Yes" : "No");
    });

// The program's start on `folder` answering `answer`, killed once it reaches
// the named step `step` for a file whose path holds `file`.
void startProgramKilledAt(const QString& folder, const char* answer, const QString& step,
                          const QString& file) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QF_PAUSE_AT", step + "|" + file);
    p.setProcessEnvironment(env);
    p.start(QF_UPGRADERUNNER, {folder, answer});
    QString said;
    while (!said.contains("paused at ") && p.waitForReadyRead(60000))
        said += QString::fromLocal8Bit(p.readAllStandardOutput());
    p.kill();
    p.waitForFinished(60000);
    ASSERT_TRUE(said.contains("paused at " + step)) << said.toStdString();
}

// A "No" over a damaged table stopped once the shipped table took its place,
// before it recorded so; a design and a prayer saved; the next start goes on
// without asking, whatever it would answer. The saved record stays in use
// with the shipped ones, the damaged pair is in a copy named as not reading
// whole, a copy an earlier release told of stays byte for byte, and every
// copy is named as what it is. For layouts and prayers, in a fresh folder
// and after an earlier release answered "No".
TEST_F(UpgradeSavedStop, AStopOnceADamagedTableIsReplacedKeepsWhatWasSavedAfter) {
    for (const QString base : {"layout", "prayers"})
        for (const bool earlier : {false, true})
            for (const char* next : {"no", "yes"}) {
                SCOPED_TRACE(base.toStdString() + (earlier ? ", after a release" : ", fresh") +
                             ", then " + next);
                const QStringList fields =
                    base == "layout" ? QStringList{"LODE", "OT1"} : QStringList{"PRNAME", "PRTEXT"};
                const QString at = trial_ + "/" + base;
                fresh();
                if (earlier) {
                    startHere("no");
                    test::writeTable(
                        trial_ + "/_layout.dbf", structureOf(data::LAYOUTS::columns()),
                        {{{"LODE", "Newer"}, {"FOID", "FO01"}, {"OT1", "newer release"}}});
                    test::writeTable(trial_ + "/_prayers.dbf",
                                     structureOf(data::CPPRAYERS::columns()),
                                     {{{"PRNAME", "Newer"}, {"PRTEXT", "newer release"}}});
                }
                const QByteArray toldTable = test::fileBytes(at + ".olf");
                const QByteArray toldMemo = test::fileBytes(at + ".olt");
                {
                    QFile memo(at + ".dbt");
                    ASSERT_TRUE(memo.resize(512));
                }
                const QByteArray damagedTable = test::fileBytes(at + ".dbf");
                const QByteArray damagedMemo = test::fileBytes(at + ".dbt");
                const QStringList shipped =
                    recordsOf(trial_ + "/_" + base + ".dbf", trial_ + "/_" + base + ".dbt", fields);
                startProgramKilledAt(trial_, "no", "upgrade table placed", "/" + base + ".dbf");
                ASSERT_TRUE(QFile::exists(trial_ + "/_" + base + ".dbf"));
                ASSERT_EQ(recordsOf(at + ".dbf", at + ".dbt", fields), shipped);
                saveElsewhere();

                const auto [asked, said] = startHere(next);
                EXPECT_FALSE(asked);
                EXPECT_EQ(said, QStringList());
                const QStringList inUse = recordsOf(at + ".dbf", at + ".dbt", fields);
                for (const QString& record : shipped + QStringList{"Saved|saved elsewhere"})
                    EXPECT_TRUE(inUse.contains(record))
                        << record.toStdString() << " not in " << inUse.join(", ").toStdString();
                if (earlier) {
                    EXPECT_EQ(test::fileBytes(at + ".olf"), toldTable);
                    EXPECT_EQ(test::fileBytes(at + ".olt"), toldMemo);
                }
                const QString copy = earlier ? base + ".dm" : base + ".ol";
                EXPECT_EQ(test::fileBytes(trial_ + "/" + copy + "f"), damagedTable);
                EXPECT_EQ(test::fileBytes(trial_ + "/" + copy + "t"), damagedMemo);
                EXPECT_TRUE(toldText_.contains("your " +
                                               QString(base == "layout" ? "layouts" : "prayers") +
                                               " table that does not read whole, byte for byte, "
                                               "in " +
                                               copy + "f and " + copy + "t"))
                    << toldText_.toStdString();
                QStringList copies =
                    QDir(trial_).entryList({"*.olf", "*.olt", "*.dmf", "*.dmt"}, QDir::Files);
                QStringList named = told_;
                copies.sort();
                named.sort();
                EXPECT_EQ(named, copies) << toldText_.toStdString();
                expectCopiesTrueOf(trial_, toldText_);
                EXPECT_EQ(test::leftBehind(trial_), QStringList());
                if (HasFailure()) return;
            }
}

// A kept copy no readable record accounts for (an older release's, or one
// left by a pass whose record is gone) is never written over, whether it
// reads or not, and whatever the answer: the user's table is kept beside it,
// the answer holds as for any table, and the clerk is told where each copy
// is, what it holds and how long it stays.
TEST_F(Upgrade, AKeptCopyNoRecordAccountsForIsNeverWrittenOver) {
    ASSERT_TRUE(QDir().mkpath(path("older")));
    test::writeTable(path("older/layout.dbf"), structureOf(data::LAYOUTS::columns()),
                     {{{"LODE", "Older"}, {"FOID", "PC01"}, {"OT1", "kept older"}}});
    test::writeTable(path("older/maildata.dbf"), structureOf(data::MAILDATA::columns()),
                     {{{"LASTNAME", "Older"}, {"FIRSTNAME", "A"}, {"CITY", "Troy"}}});
    const struct {
        const char* name;
        QByteArray table, memo;
        bool designs;  // reads whole as a table of designs
    } kept[] = {
        {"a table", test::fileBytes(path("older/layout.dbf")),
         test::fileBytes(path("older/layout.dbt")), true},
        {"a file that does not read", "the kept table", "the kept texts", false},
        {"a table of addresses", test::fileBytes(path("older/maildata.dbf")), "", false},
    };
    for (const auto& k : kept)
        for (const char* answer : {"yes", "no"}) {
            SCOPED_TRACE(std::string(k.name) + ", " + answer);
            const bool no = !std::strcmp(answer, "no");
            for (const QString& f : QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden))
                QFile::remove(path(f));
            userLayouts();
            const auto mine = snapshot();
            shippedLayouts();
            writeBytes(path("layout.olf"), k.table);
            writeBytes(path("layout.olt"), k.memo);
            MessageScript script;
            if (no) script.answer(MessageAnswer::Yes);
            answerQuestion(no ? "PUSHBUTTON2" : "PUSHBUTTON1");
            ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
            EXPECT_EQ(test::fileBytes(path("layout.olf")), k.table);
            EXPECT_EQ(test::fileBytes(path("layout.olt")), k.memo);
            EXPECT_EQ(test::fileBytes(path("layout2.olf")), mine.value("layout.dbf"));
            EXPECT_EQ(test::fileBytes(path("layout2.olt")), mine.value("layout.dbt"));
            EXPECT_EQ(rows("layout.dbf", {"LODE", "FOID", "OT1"}),
                      no ? QStringList({"Smith|PC01|shipped smith", "Adams|FO01|shipped adams",
                                        "Smith|FO01|shipped smith fo"})
                         : mergedLayouts("user smith"));
            ASSERT_FALSE(script.shown().isEmpty());
            const QString told = script.shown().last().text;
            // Named as what it was found to hold. The clerk's table gives way
            // later only where its records stay in use: merged, not replaced.
            EXPECT_TRUE(told.contains(
                QString(k.designs ? "your layouts in layout.olf and layout.olt"
                                  : "files that do not read whole as a layouts table, in "
                                    "layout.olf and layout.olt") +
                (no ? "; your layouts in layout2.olf and layout2.olt. The program does not use "
                      "them"
                    : ", until you remove them; your layouts in layout2.olf and layout2.olt, "
                      "until a later release's upgrade keeps your table of then in their "
                      "place. The program does not use them")))
                << told.toStdString();
            EXPECT_EQ(told.endsWith("They stay until you remove them."), no) << told.toStdString();
            // What the kept copy holds, and whether the clerk's records stayed
            // in use.
            EXPECT_TRUE(
                told.contains("The kept copies of your layouts were there before, set "
                              "aside by an earlier upgrade"))
                << told.toStdString();
            EXPECT_TRUE(told.startsWith(
                no ? "The shipped layouts have taken the place of yours, as you answered \"No\"."
                   : "The shipped layouts have been merged into yours, which stayed in use."))
                << told.toStdString();
            EXPECT_EQ(workFiles(), QStringList());
        }
}

// A record an earlier release wrote says only whether the .olf copy was its
// pass's own and which byte copies it made: its own copy, told, gives way to
// the next release where it reads whole, and never where it does not; its
// byte copies stay. Under "Yes" too the clerk's stock formats, whose shared
// codes take the release's values, are kept beside a copy that stays.
TEST_F(Upgrade, AnEarlierReleasesRecordLetsOnlyItsWholeToldCopyGiveWay) {
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "its copy reads whole" : "its copy does not read");
        for (const QString& f : QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(path(f));
        userLayouts();
        const auto older = snapshot();
        writeBytes(path("layout.olf"), whole ? older.value("layout.dbf") : "the kept table");
        writeBytes(path("layout.olt"), older.value("layout.dbt"));
        writeFile("layout.dmf", "damaged bytes");
        writeFile("formats.olf", "a copy of no record");
        ASSERT_TRUE(rt::writeRecord(
            path(".qfupgrade.record"),
            R"({"answer":"no","asked":true,"told":true,"tables":{"layout":{"shipped":"older",)"
            R"("kept":true,"placed":true,"done":true,"damaged":["layout"]}}})"));
        shippedLayouts();
        userFormats();
        shippedFormats();
        const auto before = snapshot();
        MessageScript script;
        answerQuestion("PUSHBUTTON1");
        ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
        const QString copy = whole ? "layout.olf" : "layout2.olf";
        EXPECT_EQ(test::fileBytes(path(copy)), before.value("layout.dbf"));
        EXPECT_EQ(test::fileBytes(path(copy.chopped(1) + "t")), before.value("layout.dbt"));
        if (!whole) {
            EXPECT_EQ(test::fileBytes(path("layout.olf")), "the kept table");
        }
        EXPECT_EQ(test::fileBytes(path("layout.dmf")), "damaged bytes");
        EXPECT_EQ(test::fileBytes(path("formats.olf")), "a copy of no record");
        EXPECT_EQ(test::fileBytes(path("formats2.olf")), before.value("formats.dbf"));
        ASSERT_FALSE(script.shown().isEmpty());
        const QString told = script.shown().last().text;
        EXPECT_TRUE(
            told.contains("your layouts table that did not read whole when an earlier "
                          "upgrade kept it byte for byte, in layout.dmf"))
            << told.toStdString();
        EXPECT_TRUE(told.contains("your layouts in " + copy)) << told.toStdString();
        EXPECT_TRUE(
            told.contains("files that do not read whole as a stock formats table, in "
                          "formats.olf, until you remove them; your stock formats in "
                          "formats2.olf, until you remove them"))
            << told.toStdString();
        EXPECT_EQ(workFiles(), QStringList());
    }
}

// A kept copy is read with its own memo file, never with the one in use,
// and never taken for what a record says it holds. Beside a memo file in
// use longer than its own, a copy whose memo file was cut stays and is named
// as not reading whole, also where a record lists it as whole and told;
// beside a shorter one, a whole pair reads whole, also where a record lists
// it as damaged. Either holds designs found nowhere else, so it stays
// whatever the record, and the clerk's table goes beside it. Answered "No"
// and "Yes".
TEST_F(Upgrade, AKeptCopyIsReadWithItsOwnMemoFile) {
    const auto designs = [](int count, const char* text) {
        QList<Row> rows;
        for (int n = 1; n <= count; ++n) {
            const QString name = QString("%1 %2").arg(text).arg(n);
            rows.append({{"LODE", name}, {"FOID", "PC01"}, {"OT1", name}});
        }
        return rows;
    };
    enum class Record { None, Earlier, Wrong };
    ASSERT_TRUE(QDir().mkpath(path("older")));
    for (const bool cut : {true, false})
        for (const Record recorded : {Record::None, Record::Earlier, Record::Wrong})
            for (const char* answer : {"no", "yes"}) {
                SCOPED_TRACE(std::string(cut ? "its memo file cut" : "a whole pair") +
                             (recorded == Record::None      ? ", of no record"
                              : recorded == Record::Earlier ? ", an earlier release's own"
                                                            : ", listed as the other") +
                             ", " + answer);
                const bool no = !std::strcmp(answer, "no");
                for (const QString& f : QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden))
                    QFile::remove(path(f));
                test::writeTable(path("older/layout.dbf"), structureOf(data::LAYOUTS::columns()),
                                 designs(cut ? 2 : 6, "kept"));
                ASSERT_TRUE(QFile::copy(path("older/layout.dbf"), path("layout.olf")));
                ASSERT_TRUE(QFile::copy(path("older/layout.dbt"), path("layout.olt")));
                if (cut) {
                    QFile memo(path("layout.olt"));
                    ASSERT_TRUE(memo.resize(512));
                }
                test::writeTable(path("layout.dbf"), structureOf(data::LAYOUTS::columns()),
                                 designs(cut ? 6 : 1, "mine"));
                shippedLayouts();
                if (recorded == Record::Earlier) {
                    ASSERT_TRUE(rt::writeRecord(
                        path(".qfupgrade.record"),
                        R"({"answer":"no","asked":true,"told":true,"tables":{"layout":)"
                        R"({"shipped":"older","kept":true,"placed":true,"done":true}}})"));
                }
                if (recorded == Record::Wrong) {
                    // What the pass that kept it read with the memo file in use.
                    ASSERT_TRUE(rt::writeRecord(
                        path(".qfupgrade.record"),
                        QByteArray(R"({"answer":"no","asked":true,"told":true,"tables":)"
                                   R"({"layout":{"shipped":"older","placed":true,"done":true,)"
                                   R"("copies":[{"file":"layout.olf","holds":")") +
                            (cut ? "whole" : "damaged") +
                            R"(","ours":true,"told":true,"bytes":"","found":false}]}}})"));
                }
                const auto before = snapshot();
                MessageScript script;
                if (no) script.answer(MessageAnswer::Yes);
                answerQuestion(no ? "PUSHBUTTON2" : "PUSHBUTTON1");
                ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
                EXPECT_EQ(test::fileBytes(path("layout2.olf")), before.value("layout.dbf"));
                EXPECT_EQ(test::fileBytes(path("layout2.olt")), before.value("layout.dbt"));
                EXPECT_EQ(test::fileBytes(path("layout.olf")), before.value("layout.olf"));
                EXPECT_EQ(test::fileBytes(path("layout.olt")), before.value("layout.olt"));
                EXPECT_EQ(QDir(dir_.path()).entryList({"layout*.ol?"}, QDir::Files).size(), 4);
                EXPECT_EQ(workFiles(), QStringList());
                ASSERT_FALSE(script.shown().isEmpty());
                const QString told = script.shown().last().text;
                const QString kept =
                    recorded == Record::None
                        ? (cut ? "files that do not read whole as a layouts table, in layout.olf "
                                 "and layout.olt"
                               : "your layouts in layout.olf and layout.olt")
                        : (cut ? "what an earlier upgrade set aside of your layouts, which does "
                                 "not read whole, in layout.olf and layout.olt"
                               : "what an earlier upgrade set aside of your layouts, in "
                                 "layout.olf and layout.olt");
                // The clerk's table gives way to a later one only where its
                // records stayed in use.
                const QString mine =
                    no ? "; your layouts in layout2.olf and layout2.olt. The program"
                       : ", until you remove them; your layouts in layout2.olf and layout2.olt, "
                         "until a later release's upgrade keeps your table of then in their "
                         "place. The program";
                EXPECT_TRUE(told.contains(kept + mine)) << told.toStdString();
                EXPECT_EQ(told.contains("The kept copies of your layouts were there before"),
                          recorded == Record::None)
                    << told.toStdString();
                expectCopiesTrueOf(dir_.path(), told);
            }
}

// For every table, a kept copy holding a record found nowhere else is never
// written over, whatever the answer, across five releases: one there before
// them stays byte for byte, and no record that any table or kept copy held
// before a release is missing from the folder after it, but for records a
// release shipped: a copy holding nothing else gives way.
TEST_F(Upgrade, AKeptCopyHoldingARecordFoundNowhereElseOutlivesEveryRelease) {
    ASSERT_TRUE(QDir().mkpath(path("older")));
    test::writeTable(path("older/layout.dbf"), structureOf(data::LAYOUTS::columns()),
                     {{{"LODE", "Only here"}, {"FOID", "PC01"}, {"OT1", "only here"}}});
    test::writeTable(path("older/formats.dbf"), structureOf(data::FORMATS::columns()),
                     {{{"FOID", "PC01"}, {"FODE", "only here"}}});
    test::writeTable(path("older/prayers.dbf"), structureOf(data::CPPRAYERS::columns()),
                     {{{"PRNAME", "Only here"}, {"PRTEXT", "only here"}}});
    test::writeTable(path("older/maildata.dbf"), structureOf(data::MAILDATA::columns()),
                     {{{"LASTNAME", "Only"}, {"FIRSTNAME", "Here"}, {"CITY", "Troy"}}});
    everyTableOnBothSides();
    const QStringList bases = {"layout", "formats", "prayers", "maildata"};
    for (const QString& base : bases) {
        ASSERT_TRUE(QFile::copy(path("older/" + base + ".dbf"), path(base + ".olf")));
        if (QFile::exists(path("older/" + base + ".dbt"))) {
            ASSERT_TRUE(QFile::copy(path("older/" + base + ".dbt"), path(base + ".olt")));
        }
    }
    const auto kept = snapshot();
    const QMap<QString, QStringList> fields = {{"layout", {"LODE", "FOID", "OT1"}},
                                               {"formats", {"FOID", "FODE", "XDEV"}},
                                               {"prayers", {"PRNAME", "PRTEXT"}},
                                               {"maildata", {"LASTNAME", "FIRSTNAME", "CITY"}}};
    // Every record of the table `base` in use and of its kept copies.
    const auto held = [&](const QString& base) {
        QSet<QString> records;
        for (const QString& f :
             QDir(dir_.path()).entryList({base + ".dbf", base + "*.olf"}, QDir::Files))
            for (const QString& r :
                 recordsOf(path(f), path(f.chopped(1) + "t"), fields.value(base)))
                records.insert(r);
        return records;
    };
    // The records a release shipped: a copy holding nothing else gives way.
    QMap<QString, QSet<QString>> shipped;
    for (int n = 1; n <= 5; ++n) {
        const bool no = n % 2 == 0;
        SCOPED_TRACE(std::to_string(n) + (no ? ", No" : ", Yes"));
        QMap<QString, QSet<QString>> before;
        for (const QString& base : bases) before.insert(base, held(base));
        if (n > 1) {
            shipRelease(QString("Release %1").arg(n));
        }
        for (const QString& base : bases)
            for (const QString& r : recordsOf(path("_" + base + ".dbf"), path("_" + base + ".dbt"),
                                              fields.value(base)))
                shipped[base].insert(r);
        MessageScript script;
        if (no) script.answer(MessageAnswer::Yes);
        answerQuestion(no ? "PUSHBUTTON2" : "PUSHBUTTON1");
        ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
        for (const QString& base : bases) {
            for (const QString& f : {base + ".olf", base + ".olt"})
                EXPECT_EQ(test::fileBytes(path(f)), kept.value(f)) << f.toStdString();
            const QSet<QString> lost = before.value(base) - held(base) - shipped.value(base);
            EXPECT_TRUE(lost.isEmpty()) << QStringList(lost.values()).join(", ").toStdString();
        }
        ASSERT_FALSE(script.shown().isEmpty());
        expectCopiesTrueOf(dir_.path(), script.shown().last().text);
        EXPECT_EQ(workFiles(), QStringList());
    }
}

// Releases answered "No" one after another: a copy holding only what an
// earlier release shipped gives way, so with nothing saved between them at
// most one copy of each table is kept; a design the clerk saved between
// them is in a kept copy from then on, and each copy holding one stays byte
// for byte through every later release.
TEST_F(Upgrade, ReleasesAnsweredNoKeepOnlyTheCopiesHoldingTheClerksRecords) {
    const QStringList bases = {"layout", "formats", "prayers", "maildata"};
    for (const bool saving : {false, true}) {
        SCOPED_TRACE(saving ? "a design saved between releases" : "nothing saved");
        for (const QString& f : QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(path(f));
        QStringList saved;
        QMap<QString, QByteArray> holding;  // copies holding a saved design
        for (int n = 1; n <= 6; ++n) {
            SCOPED_TRACE("release " + std::to_string(n));
            shipRelease(QString("Release %1").arg(n));
            MessageScript script;
            if (n > 1) {
                script.answer(MessageAnswer::Yes);
                answerQuestion("PUSHBUTTON2");
            }
            ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
            if (n > 1) {
                ASSERT_FALSE(script.shown().isEmpty());
                expectCopiesTrueOf(dir_.path(), script.shown().last().text);
            }
            for (auto it = holding.begin(); it != holding.end(); ++it)
                EXPECT_EQ(test::fileBytes(path(it.key())), it.value()) << it.key().toStdString();
            for (const QString& base : bases) {
                const QStringList copies =
                    QDir(dir_.path()).entryList({base + "*.olf"}, QDir::Files);
                if (!saving) {
                    EXPECT_LE(copies.size(), 1) << copies.join(", ").toStdString();
                }
                for (const QString& copy : copies) {
                    const QStringList designs =
                        recordsOf(path(copy), path(copy.chopped(1) + "t"), {"LODE", "OT1"});
                    if (base == "layout" &&
                        std::any_of(saved.begin(), saved.end(),
                                    [&](const QString& d) { return designs.contains(d); }))
                        holding.insert(copy, test::fileBytes(path(copy)));
                }
            }
            for (const QString& design : saved) {
                bool kept = false;
                for (const QString& copy :
                     QDir(dir_.path()).entryList({"layout*.olf"}, QDir::Files))
                    kept =
                        kept || recordsOf(path(copy), path(copy.chopped(1) + "t"), {"LODE", "OT1"})
                                    .contains(design);
                EXPECT_TRUE(kept) << design.toStdString();
            }
            if (saving && n % 2 == 1) {
                rt::Table t;
                ASSERT_TRUE(t.open(path("layout.dbf"), {})) << t.lastError().toStdString();
                ASSERT_TRUE(t.append());
                const QString design = QString("Saved %1").arg(n);
                ASSERT_TRUE(t.fieldPut("LODE", design) && t.fieldPut("FOID", "PC01") &&
                            t.fieldPut("OT1", design));
                ASSERT_TRUE(t.commit() && t.close()) << t.lastError().toStdString();
                saved << design + "|" + design;
            }
        }
        EXPECT_EQ(holding.size(), saving ? 3 : 0);
        EXPECT_EQ(workFiles(), QStringList());
    }
}

// The kept copies an end message promises to stay until they are removed.
QStringList promisedToStay(const QString& text) {
    static const QRegularExpression kept(
        "Your earlier tables are kept, unchanged, in the start folder [^:]*: (.*)\\. The program "
        "does not use them");
    static const QRegularExpression copyName("\\b\\w+\\.(?:ol|dm)f\\b");
    const bool all = text.endsWith("They stay until you remove them.");
    QStringList promised;
    for (const QString& item : kept.match(text).captured(1).split("; "))
        if (all || item.endsWith(", until you remove them"))
            for (auto it = copyName.globalMatch(item); it.hasNext();)
                promised << it.next().captured();
    return promised;
}

// A copy that may give way at a later release is never promised to stay:
// two copies holding only designs in use may each give way; once the clerk
// removes a design the first holds, the second gives way at the next
// release. Each copy promised to stay is there byte for byte after every
// later release.
TEST_F(Upgrade, NoCopyPromisedToStayGivesWayLater) {
    keptLayouts("Jones", "user jones");
    ASSERT_TRUE(QFile::copy(path("layout.olf"), path("layout2.olf")));
    ASSERT_TRUE(QFile::copy(path("layout.olt"), path("layout2.olt")));
    userLayouts();
    QMap<QString, QByteArray> promised;
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE("release " + std::to_string(n));
        const QString name = QString("Release %1").arg(n);
        test::writeTable(path("_layout.dbf"), structureOf(data::LAYOUTS::columns()),
                         {{{"LODE", name}, {"FOID", "FO01"}, {"OT1", name}}});
        MessageScript script;
        answerQuestion("PUSHBUTTON1");
        ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
        for (auto it = promised.begin(); it != promised.end(); ++it)
            EXPECT_EQ(test::fileBytes(path(it.key())), it.value()) << it.key().toStdString();
        ASSERT_FALSE(script.shown().isEmpty());
        const QString told = script.shown().last().text;
        if (n == 1) {
            EXPECT_EQ(promisedToStay(told), QStringList()) << told.toStdString();
        }
        for (const QString& copy : promisedToStay(told))
            promised.insert(copy, test::fileBytes(path(copy)));
        // The clerk removes Smith's design, which only the first copy keeps.
        rt::Table t;
        ASSERT_TRUE(t.open(path("layout.dbf"), {false, false}));
        for (t.goTop(); !t.eof(); t.skip())
            if (t.fieldGet("LODE").toString().trimmed() == "Smith") {
                ASSERT_TRUE(t.deleteRecord());
            }
        ASSERT_TRUE(t.close());
    }
    EXPECT_EQ(recordsOf(path("layout.olf"), path("layout.olt"), {"LODE", "OT1"})
                  .count("Smith|user smith"),
              1);
}

// A pass resumed from its record words each kept copy as it reads now, not
// as the record listed it: a copy listed as whole whose memo file was cut
// is named as not reading whole, and stays.
TEST_F(Upgrade, AResumedPassNamesEachCopyAsItReadsNow) {
    keptLayouts("Older", "kept older");
    {
        QFile memo(path("layout.olt"));
        ASSERT_TRUE(memo.resize(512));
    }
    const QByteArray table = test::fileBytes(path("layout.olf"));
    userLayouts();
    const auto mine = snapshot();
    shippedLayouts();
    const QString shipped = QString::fromLatin1(rt::contentHash(path("_layout.dbf")) + '+' +
                                                rt::contentHash(path("_layout.dbt")));
    ASSERT_TRUE(rt::writeRecord(
        path(".qfupgrade.record"),
        QJsonDocument(
            QJsonObject{{"answer", "yes"},
                        {"asked", true},
                        {"told", false},
                        {"tables",
                         QJsonObject{{"layout", QJsonObject{{"shipped", shipped},
                                                            {"copies", QJsonArray{QJsonObject{
                                                                           {"file", "layout.olf"},
                                                                           {"holds", "whole"},
                                                                           {"found", false}}}}}}}}})
            .toJson(QJsonDocument::Compact)));
    MessageScript script;
    ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
    ASSERT_FALSE(script.shown().isEmpty());
    const QString told = script.shown().last().text;
    EXPECT_TRUE(
        told.contains("what an earlier upgrade set aside of your layouts, which does not read "
                      "whole, in layout.olf and layout.olt"))
        << told.toStdString();
    EXPECT_EQ(test::fileBytes(path("layout.olf")), table);
    EXPECT_EQ(test::fileBytes(path("layout2.olf")), mine.value("layout.dbf"));
    EXPECT_EQ(rows("layout.dbf", {"LODE", "FOID", "OT1"}), mergedLayouts("user smith"));
}

// A table of layouts put by hand under the name of a stock formats copy
// shares the formats' key field but is told apart by its others: it is not
// named as the clerk's stock formats, and it stays.
TEST_F(Upgrade, ALayoutsTableUnderAStockFormatsCopysNameIsNotTakenForOne) {
    ASSERT_TRUE(QDir().mkpath(path("older")));
    test::writeTable(path("older/layout.dbf"), structureOf(data::LAYOUTS::columns()),
                     {{{"LODE", "Placed"}, {"FOID", "PC01"}, {"OT1", "by hand"}}});
    ASSERT_TRUE(QFile::copy(path("older/layout.dbf"), path("formats2.olf")));
    userFormats();
    shippedFormats();
    const auto before = snapshot();
    MessageScript script;
    answerQuestion("PUSHBUTTON1");
    ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
    ASSERT_FALSE(script.shown().isEmpty());
    const QString told = script.shown().last().text;
    EXPECT_TRUE(
        told.contains("files that do not read whole as a stock formats table, in "
                      "formats2.olf."))
        << told.toStdString();
    EXPECT_FALSE(told.contains("your stock formats in formats2.olf")) << told.toStdString();
    EXPECT_EQ(test::fileBytes(path("formats2.olf")), before.value("formats2.olf"));
    EXPECT_EQ(test::fileBytes(path("formats.olf")), before.value("formats.dbf"));
}

// The judge takes a kept copy into its work folder by a hard link, needing
// no room for it: with no room for a copy, a whole kept copy still reads
// whole. Where there is no room for the work copy of the clerk's table, the
// message names that table and what frees its disk, never the work file.
TEST_F(Upgrade, AFullDiskWhileJudgingNamesTheTableAndItsDisk) {
    struct NoRoom {
        explicit NoRoom(std::function<bool(const QString&, const QString&)> when) {
            rt::setCopyFault(std::move(when));
        }
        ~NoRoom() { rt::setCopyFault({}); }
    };
    ASSERT_TRUE(QDir().mkpath(path("older")));
    test::writeTable(path("older/layout.dbf"), structureOf(data::LAYOUTS::columns()),
                     {{{"LODE", "Older"}, {"FOID", "PC01"}, {"OT1", "kept older"}}});
    ASSERT_TRUE(QFile::copy(path("older/layout.dbf"), path("layout.olf")));
    ASSERT_TRUE(QFile::copy(path("older/layout.dbt"), path("layout.olt")));
    userLayouts();
    shippedLayouts();
    {
        NoRoom noRoom([](const QString& from, const QString&) {
            return from.endsWith(".olf") || from.endsWith(".olt");
        });
        MessageScript script;
        answerQuestion("PUSHBUTTON1");
        ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
        ASSERT_FALSE(script.shown().isEmpty());
        const QString told = script.shown().last().text;
        EXPECT_TRUE(told.contains("your layouts in layout.olf and layout.olt"))
            << told.toStdString();
        EXPECT_FALSE(told.contains("could not be read here")) << told.toStdString();
    }
    for (const QString& f : QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden))
        QFile::remove(path(f));
    userLayouts();
    shippedLayouts();
    const auto before = snapshot();
    NoRoom noRoom([&](const QString& from, const QString&) { return from == path("layout.dbf"); });
    MessageScript script;
    answerQuestion("PUSHBUTTON1");
    ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
    ASSERT_EQ(script.shown().size(), 1);
    const QString said = script.shown()[0].text;
    EXPECT_TRUE(said.endsWith("Cannot copy " + path("layout.dbf") +
                              " to work on it: No space left on device.\nMake room on the disk "
                              "that holds " +
                              QDir::cleanPath(dir_.path()) + ", then start the program again."))
        << said.toStdString();
    EXPECT_FALSE(said.contains(".qfstage-")) << said.toStdString();
    EXPECT_EQ(test::fileBytes(path("layout.dbf")), before.value("layout.dbf"));
}

// A disk that fills as the new prayers go in leaves the clerk's prayers and
// their name index as they were (the old index back under its name), and
// says so naming the prayers table and what frees its disk, never the
// pass's work files.
TEST_F(Upgrade, APrayersTableThatDoesNotGoInKeepsItsIndex) {
    userLayouts();
    shippedLayouts();
    userPrayers();
    shippedPrayers();
    {
        rt::Table prayers;
        ASSERT_TRUE(prayers.open(path("prayers.dbf"), {false, false}));
        ASSERT_TRUE(prayers.createIndex(path("prname.ntx"), "PRNAME"));
        ASSERT_TRUE(prayers.close());
    }
    const auto before = snapshot();
    rt::tablereplace::setMarkerFault(
        [](const QString& marker) { return marker.endsWith(".prayers.dbf.replace") ? ENOSPC : 0; });
    const auto unhook = qScopeGuard([] { rt::tablereplace::setMarkerFault({}); });
    MessageScript script;
    answerQuestion("PUSHBUTTON1");
    ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
    QString said;
    for (const auto& m : script.shown())
        if (m.text.startsWith("The shipped prayers could not be")) said = m.text;
    EXPECT_TRUE(said.contains(path("prayers.dbf")) &&
                said.contains("\nMake room on the disk that holds " + QDir::cleanPath(dir_.path()) +
                              ", then start the program again."))
        << said.toStdString();
    EXPECT_FALSE(said.contains(".qfstage-") || said.contains("nustru") || said.contains("temp.dbf"))
        << said.toStdString();
    for (const char* f : {"prayers.dbf", "prayers.dbt", "prname.ntx"})
        EXPECT_EQ(test::fileBytes(path(f)), before.value(f)) << f;
    EXPECT_EQ(QDir(dir_.path()).entryList({".qfindex-*"}, QDir::Files | QDir::Hidden),
              QStringList());
}

namespace {

class UpgradeFlushes : public Upgrade, public ::testing::WithParamInterface<int> {};

// The pass's flush points, sliced as Backup's and Restore's are.
constexpr int kUpgradeFlushSlices = 12;

}  // namespace

// A pass answered "Yes" on a disk that fails once, at one of its flushes
// (each test takes every kUpgradeFlushSlices-th), its final record's that it
// told the kept copies among them, and then goes on: what it tells names the
// disk to bring back, and no table is told brought in as done then; with the
// disk back, the next start finishes the merge.
TEST_P(UpgradeFlushes, EachFailingFlushNamesTheDiskAndTheNextStartFinishes) {
    qf::test::FailingFlush disk;  // once, at failAt
    int& flushes = disk.flushes;
    int& failAt = disk.failAt;
    const auto lay = [&] {
        QDir(dir_.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir_.path()));
        everyTableOnBothSides();
    };
    // What a start's pass tells, answered "Yes" where it asks.
    const auto pass = [&] {
        flushes = 0;
        const QString told = toldByAPassAnsweredYes();
        failAt = 0;
        return told;
    };
    lay();
    pass();
    const int total = flushes;
    ASSERT_GT(total, kUpgradeFlushSlices);
    for (int n = 1 + GetParam(); n <= total; n += kUpgradeFlushSlices) {
        SCOPED_TRACE(QStringLiteral("flush %1 of %2").arg(n).arg(total).toStdString());
        lay();
        failAt = n;
        const QString told = pass();
        EXPECT_TRUE(told.contains("Input/output error") &&
                    told.contains("Bring back the disk that holds"))
            << told.toStdString();
        // The disk back.
        const QString then = pass();
        EXPECT_FALSE(then.contains("Bring back the disk")) << then.toStdString();
        EXPECT_EQ(rows("layout.dbf", {"LODE", "FOID", "OT1"}), mergedLayouts("user smith"));
        EXPECT_EQ(rows("prayers.dbf", {"PRNAME", "PRTEXT"}),
                  QStringList({"Psalm 23|user psalm", "Requiem|shipped requiem"}));
        if (HasFailure()) break;
    }
}

INSTANTIATE_TEST_SUITE_P(Flushes, UpgradeFlushes, ::testing::Range(0, kUpgradeFlushSlices));

// A pass stopped at its very end, after its record said it told the kept
// copies or just before, its answer note left: the next start, with nothing
// shipped, settles it on a disk that fails at each of its flushes in turn,
// once or from then on (the record's that it told the copies, the answer
// note's end). What it tells names the disk to bring back, once; with the
// disk back, the start after it ends the note and tells nothing of a disk.
TEST_F(Upgrade, EachFailingFlushOfAPassStoppedAtItsEndNamesTheDisk) {
    qf::test::FailingFlush disk;
    int& flushes = disk.flushes;
    int& failAt = disk.failAt;
    bool& once = disk.once;
    const QString start = QDir::cleanPath(dir_.path());
    const QTemporaryDir made;
    ASSERT_TRUE(made.isValid());
    const QString stopped = made.path() + "/stopped";
    // What a start tells.
    const auto pass = [&] {
        flushes = 0;
        const QString told = toldByAPassAnsweredYes();
        failAt = 0;
        return told;
    };
    const auto record = [&] {
        const rt::RecordRead read = rt::readRecord(path(".qfupgrade.record"));
        return read.state == rt::RecordRead::Whole ? shell::upgrade::PassRecord::parse(read.body)
                                                   : std::nullopt;
    };
    const auto reset = [&] {
        QDir(start).removeRecursively();
        ASSERT_EQ(QProcess::execute("cp", {"-a", stopped, start}), 0);
    };
    for (const bool told : {true, false}) {
        SCOPED_TRACE(told ? "the copies told" : "the copies not yet told");
        QDir(start).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(start));
        everyTableOnBothSides();
        pass();
        std::optional<shell::upgrade::PassRecord> ended = record();
        ASSERT_TRUE(ended && ended->told);
        const rt::Folder at = rt::openFolder(start);
        QString why;
        ASSERT_TRUE(shell::upgrade::saveAnswerNote(at, *ended, &why)) << why.toStdString();
        if (!told) {
            ended->told = false;
            for (auto& step : ended->tables)
                for (auto& copy : step.copies) copy.told = false;
            ASSERT_TRUE(rt::writeRecord(path(".qfupgrade.record"), ended->body()));
        }
        QDir(stopped).removeRecursively();
        ASSERT_EQ(QProcess::execute("cp", {"-a", start, stopped}), 0);
        reset();
        const QString whole = pass();
        const int total = flushes;
        ASSERT_GT(total, 0) << whole.toStdString();
        EXPECT_EQ(whole.contains("Your earlier tables are kept"), !told) << whole.toStdString();
        for (int n = 1; n <= total; ++n)
            for (const bool failsOnce : {true, false}) {
                SCOPED_TRACE(QStringLiteral("flush %1 of %2%3")
                                 .arg(n)
                                 .arg(total)
                                 .arg(failsOnce ? ", once" : ", from then on")
                                 .toStdString());
                reset();
                once = failsOnce;
                failAt = n;
                const QString said = pass();
                EXPECT_TRUE(said.contains("Input/output error") &&
                            said.contains("Bring back the disk that holds " + start))
                    << said.toStdString();
                // Once, whichever of its notes met the disk first.
                EXPECT_EQ(said.count("Bring back the disk"), 1) << said.toStdString();
                // The disk back.
                const QString then = pass();
                EXPECT_FALSE(then.contains("Bring back the disk")) << then.toStdString();
                EXPECT_FALSE(QFileInfo::exists(path(".qfupgrade.answer")));
                const std::optional<shell::upgrade::PassRecord> now = record();
                EXPECT_TRUE(now && now->told);
                EXPECT_EQ(test::leftBehind(start), QStringList());
                if (HasFailure()) return;
            }
    }
}

// The prayers' index a link or a second name of the address book at the
// release upgrade: the pass is refused before the question, naming the index
// and what frees it, and every file stays byte for byte, the address book
// too; the same pass over a plain index brings the prayers in. So too where
// the start folder is reached through a second view of it (another mount
// shows its files under another device number; an overlay of this test's
// own) and the link is written with the first view's path.
TEST_F(Upgrade, APrayerIndexLedToTheAddressBookRefusesThePassBeforeTheQuestion) {
    const QString start = QDir::cleanPath(dir_.path()) + "/";
    QTemporaryDir views;
    ASSERT_TRUE(views.isValid());
    const QString view = views.filePath("view") + "/";
    const bool viewed = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
                        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    const QString notBrought = "The shipped tables were not brought into your data files. ";
    const QString notAsked =
        " The upgrade question was not asked.\n\nYour tables are unchanged and the upgrade is "
        "tried again at the next start.";
    const struct {
        const char* what;
        std::function<void()> lay;
        QString told;             // empty: brought in
        bool secondView = false;  // the start folder reached through a second view
    } cases[] = {
        {"a link to the address book",
         [&] { ASSERT_EQ(::symlink("maildata.dbf", QFile::encodeName(path("prname.ntx"))), 0); },
         notBrought + "Cannot replace " + start +
             "prname.ntx: it is a link to maildata.dbf, which is " + start +
             "maildata.dbf, the address book of the program.\nRemove the link " + start +
             "prname.ntx, or make it lead to a file that is not one of the program's own files, "
             "then start the program again." +
             notAsked},
        {"a second name of the address book",
         [&] {
             ASSERT_EQ(::link(QFile::encodeName(path("maildata.dbf")),
                              QFile::encodeName(path("prname.ntx"))),
                       0);
         },
         notBrought + "Cannot replace " + start + "prname.ntx: it is " + start +
             "maildata.dbf, the address book of the program.\nRemove the name " + start +
             "prname.ntx: the file keeps its name " + start +
             "maildata.dbf, then start the program again." + notAsked},
        {"a plain index", [&] { writeFile("prname.ntx", "stale"); }, {}},
        {"a link by the first view's path to the address book, through a second view",
         [&] {
             ASSERT_EQ(::symlink(QFile::encodeName(start + "maildata.dbf").constData(),
                                 QFile::encodeName(path("prname.ntx")).constData()),
                       0);
         },
         notBrought + "Cannot replace " + view + "prname.ntx: it is a link to " + start +
             "maildata.dbf, which is " + start +
             "maildata.dbf, the address book of the program.\nRemove the link " + view +
             "prname.ntx, or make it lead to a file that is not one of the program's own files, "
             "then start the program again." +
             notAsked,
         true},
        {"a plain index, through a second view",
         [&] { writeFile("prname.ntx", "stale"); },
         {},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.secondView && !viewed) continue;
        QDir(dir_.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir_.path()));
        userLayouts();
        shippedLayouts();
        userPrayers();
        shippedPrayers();
        userAddresses();
        QFile::remove(path("prname.ntx"));
        c.lay();
        const auto before = snapshot();
        if (c.secondView) {
            for (const char* f : {"view", "lower", "work"})
                ASSERT_TRUE(QDir().mkpath(views.filePath(f)));
            const QByteArray options = QFile::encodeName("lowerdir=" + views.filePath("lower") +
                                                         ",upperdir=" + QDir::cleanPath(start) +
                                                         ",workdir=" + views.filePath("work"));
            ASSERT_EQ(::mount("overlay", QFile::encodeName(views.filePath("view")).constData(),
                              "overlay", 0, options.constData()),
                      0);
            ASSERT_TRUE(rt::setStartFolder(view));
        }
        const auto firstView = qScopeGuard([&] {
            if (!c.secondView) return;
            EXPECT_TRUE(rt::setStartFolder(start));
            ::umount2(QFile::encodeName(views.filePath("view")).constData(), MNT_DETACH);
        });
        MessageScript script;
        answerQuestion("PUSHBUTTON1");
        ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
        test::dropWaitingModalAnswers();
        if (c.told.isEmpty()) {
            EXPECT_EQ(rows("prayers.dbf", {"PRNAME"}), (QStringList{"Psalm 23", "Requiem"}));
            EXPECT_EQ(test::fileBytes(path("maildata.dbf")), before.value("maildata.dbf"));
            continue;
        }
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].text.toStdString(), c.told.toStdString());
        EXPECT_EQ(snapshot(), before);
    }
}

// A kept copy on another file system (a link to it) is copied to be read:
// where there is no room for that, the clerk is told the disk is full and
// what frees it, and the copy stays as it is.
TEST_F(Upgrade, AFullDiskWhileJudgingIsToldAsSuch) {
    QTemporaryDir elsewhere("/dev/shm/qf-upgrade-XXXXXX");
    struct stat here {
    }, there{};
    if (!elsewhere.isValid() || ::stat(QFile::encodeName(dir_.path()), &here) != 0 ||
        ::stat(QFile::encodeName(elsewhere.path()), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    test::writeTable(elsewhere.filePath("layout.dbf"), structureOf(data::LAYOUTS::columns()),
                     {{{"LODE", "Older"}, {"FOID", "PC01"}, {"OT1", "kept older"}}});
    ASSERT_TRUE(QFile::link(elsewhere.filePath("layout.dbf"), path("layout.olf")));
    ASSERT_TRUE(QFile::link(elsewhere.filePath("layout.dbt"), path("layout.olt")));
    const QByteArray table = test::fileBytes(path("layout.olf"));
    userLayouts();
    const auto mine = snapshot();
    shippedLayouts();
    // The copy that stages the kept copy for reading, into a work folder.
    rt::setCopyFault([](const QString&, const QString& to) {
        return to.endsWith("/copy.dbf") || to.endsWith("/copy.dbt");
    });
    MessageScript script;
    answerQuestion("PUSHBUTTON1");
    const bool done = shell::RELEASEUPGRADE(nullptr);
    rt::setCopyFault({});
    ASSERT_TRUE(done);
    ASSERT_FALSE(script.shown().isEmpty());
    const QString told = script.shown().last().text;
    EXPECT_TRUE(
        told.contains("The disk of the start folder was full, so layout.olf and layout.olt could "
                      "not be read here: free room on it. They stay as they are, and the next "
                      "release's upgrade reads them again."))
        << told.toStdString();
    EXPECT_TRUE(told.contains("files that could not be read here, in layout.olf and layout.olt"))
        << told.toStdString();
    EXPECT_EQ(test::fileBytes(path("layout.olf")), table);
    EXPECT_EQ(test::fileBytes(path("layout2.olf")), mine.value("layout.dbf"));
    EXPECT_EQ(workFiles(), QStringList());
}

// A kept copy the clerk made a link to an archived table is read as the
// table it leads to, whether the link is relative or not; it stays where
// the table in use lacks its records, and the archived table is untouched.
// A kept name that leads to a table in use is no copy of it: the clerk's
// tables go under the next free names, which the message names, under "No"
// and "Yes" (where the shipped stock formats take the place of the
// clerk's); symbolic and hard links alike.
TEST_F(Upgrade, AKeptCopyThatIsALinkIsReadAsTheTableItLeadsTo) {
    const struct {
        const char* name;
        bool inUse;  // the links lead to the tables in use, else to an archive
        bool relative;
        const char* answer;
        bool hard = false;  // hard links to the tables in use
    } cases[] = {
        {"relative link to an archive", false, true, "PUSHBUTTON1"},
        {"absolute link to an archive", false, false, "PUSHBUTTON1"},
        {"relative links to the tables in use, No", true, true, "PUSHBUTTON2"},
        {"relative links to the tables in use, Yes", true, true, "PUSHBUTTON1"},
        {"absolute links to the tables in use, No", true, false, "PUSHBUTTON2"},
        {"absolute links to the tables in use, Yes", true, false, "PUSHBUTTON1"},
        {"hard links to the tables in use, No", true, false, "PUSHBUTTON2", true},
        {"hard links to the tables in use, Yes", true, false, "PUSHBUTTON1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool no = !std::strcmp(c.answer, "PUSHBUTTON2");
        for (const QString& f :
             QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System))
            QFile::remove(path(f));
        ASSERT_TRUE(QDir().mkpath(path("archive")));
        test::writeTable(path("archive/layout.dbf"), structureOf(data::LAYOUTS::columns()),
                         {{{"LODE", "Archived"}, {"FOID", "PC01"}, {"OT1", "kept archived"}}});
        const QByteArray table = test::fileBytes(path("archive/layout.dbf"));
        const QByteArray memo = test::fileBytes(path("archive/layout.dbt"));
        const QString to =
            (c.relative ? QString() : dir_.path() + "/") + (c.inUse ? "" : "archive/");
        const QList<std::pair<QString, QString>> links = {{"layout.dbf", "layout.olf"},
                                                          {"layout.dbt", "layout.olt"},
                                                          {"formats.dbf", "formats.olf"}};
        for (const auto& [target, name] : links)
            if (!c.hard && (c.inUse || target != "formats.dbf")) {
                ASSERT_TRUE(QFile::link(to + target, path(name)));
            }
        userLayouts();
        if (c.inUse) userFormats();
        for (const auto& [target, name] : links)
            if (c.hard) {
                ASSERT_EQ(::link(QFile::encodeName(path(target)), QFile::encodeName(path(name))),
                          0);
            }
        const auto mine = snapshot();
        shippedLayouts();
        if (c.inUse) shippedFormats();
        MessageScript script;
        if (no) script.answer(MessageAnswer::Yes);
        answerQuestion(c.answer);
        ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
        ASSERT_FALSE(script.shown().isEmpty());
        const QString told = script.shown().last().text;
        EXPECT_EQ(test::fileBytes(path("layout2.olf")), mine.value("layout.dbf"));
        EXPECT_EQ(test::fileBytes(path("layout2.olt")), mine.value("layout.dbt"));
        if (c.inUse) {
            EXPECT_EQ(test::fileBytes(path("formats2.olf")), mine.value("formats.dbf"));
            EXPECT_TRUE(told.contains("your layouts in layout2.olf and layout2.olt"))
                << told.toStdString();
            EXPECT_TRUE(told.contains("your stock formats in formats2.olf")) << told.toStdString();
            if (c.hard) {
                // A hard link keeps the clerk's table once another takes its
                // name: a copy of its own from then on, named as found.
                EXPECT_EQ(test::fileBytes(path("layout.olf")), mine.value("layout.dbf"));
                EXPECT_EQ(test::fileBytes(path("formats.olf")), mine.value("formats.dbf"));
                EXPECT_TRUE(told.contains("your layouts in layout.olf and layout.olt"))
                    << told.toStdString();
            } else {
                EXPECT_FALSE(told.contains("layout.olf")) << told.toStdString();
                EXPECT_FALSE(told.contains("formats.olf")) << told.toStdString();
                // The links still lead where they did, to the tables now in use.
                EXPECT_EQ(test::fileBytes(path("layout.olf")), test::fileBytes(path("layout.dbf")));
                EXPECT_EQ(test::fileBytes(path("formats.olf")),
                          test::fileBytes(path("formats.dbf")));
            }
            EXPECT_EQ(rows("layout.dbf", {"LODE", "FOID", "OT1"}),
                      no ? QStringList({"Smith|PC01|shipped smith", "Adams|FO01|shipped adams",
                                        "Smith|FO01|shipped smith fo"})
                         : mergedLayouts("user smith"));
        } else {
            EXPECT_TRUE(
                told.contains("your layouts in layout.olf and layout.olt, until you remove "
                              "them; your layouts in layout2.olf and layout2.olt"))
                << told.toStdString();
            EXPECT_EQ(test::fileBytes(path("archive/layout.dbf")), table);
            EXPECT_EQ(test::fileBytes(path("archive/layout.dbt")), memo);
            EXPECT_EQ(QFileInfo(path("layout.olf")).symLinkTarget(),
                      QFileInfo(path("archive/layout.dbf")).absoluteFilePath());
        }
        EXPECT_EQ(workFiles(), QStringList());
        QDir(path("archive")).removeRecursively();
    }
}

// The kept copy written over is the one judged: where another workstation
// puts other records in its place, or a copy under the free name, between
// the judgement and the write, what it put there stays and the clerk's
// table goes beside it. A program that has the copy open and writes into it
// in place after the clerk's table took its name wrote into the copy set
// aside, which stays and is named.
TEST_F(Upgrade, AKeptCopyChangedAfterItWasJudgedIsNotWrittenOver) {
    ASSERT_TRUE(QDir().mkpath(path("other")));
    test::writeTable(path("other/layout.dbf"), structureOf(data::LAYOUTS::columns()),
                     {{{"LODE", "Elsewhere"}, {"FOID", "PC01"}, {"OT1", "only here"}}});
    const QByteArray otherTable = test::fileBytes(path("other/layout.dbf"));
    const QByteArray otherMemo = test::fileBytes(path("other/layout.dbt"));
    const struct {
        const char* name;
        bool free;         // no copy had the name when it was judged
        bool inPlace;      // written in place, after the new copy took the name
        const char* mine;  // where the clerk's table goes
        const char* other;
    } cases[] = {
        {"the name was free", true, false, "layout2.olf", "layout.olf"},
        {"the copy was to give way", false, false, "layout2.olf", "layout.olf"},
        {"the copy was written in place after it was judged", false, true, "layout.olf",
         "layout2.olf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& f : QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(path(f));
        if (!c.free) {
            // An earlier copy whose one design is still in use.
            keptLayouts("Smith", "user smith");
        }
        userLayouts();
        const auto mine = snapshot();
        shippedLayouts();
        // The other program's hold on the copy, taken before the start.
        QFile heldTable(path("layout.olf")), heldMemo(path("layout.olt"));
        if (c.inPlace) {
            ASSERT_TRUE(heldTable.open(QIODevice::ReadWrite));
            ASSERT_TRUE(heldMemo.open(QIODevice::ReadWrite));
        }
        bool changed = false;
        StepHook hook([&](const QString& step, const QString& at) {
            if (changed) return;
            if (c.inPlace && step == "upgrade copy set aside") {
                changed = true;
                for (auto [held, bytes] :
                     {std::pair{&heldTable, otherTable}, {&heldMemo, otherMemo}}) {
                    held->seek(0);
                    held->write(bytes);
                    held->resize(bytes.size());
                    held->flush();
                }
            } else if (!c.inPlace && step == "upgrade copy judged") {
                changed = true;
                EXPECT_EQ(at, path("layout.olf"));
                writeBytes(path("layout.olf"), otherTable);
                writeBytes(path("layout.olt"), otherMemo);
            }
        });
        MessageScript script;
        answerQuestion("PUSHBUTTON1");
        ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
        EXPECT_TRUE(changed);
        const QString other = c.other, at = c.mine;
        EXPECT_EQ(test::fileBytes(path(other)), otherTable);
        EXPECT_EQ(test::fileBytes(path(other.chopped(1) + "t")), otherMemo);
        EXPECT_EQ(test::fileBytes(path(at)), mine.value("layout.dbf"));
        EXPECT_EQ(test::fileBytes(path(at.chopped(1) + "t")), mine.value("layout.dbt"));
        ASSERT_FALSE(script.shown().isEmpty());
        const QString told = script.shown().last().text;
        EXPECT_TRUE(told.contains("your layouts in " + other + " and " + other.chopped(1) + "t"))
            << told.toStdString();
        EXPECT_TRUE(told.contains("your layouts in " + at + " and " + at.chopped(1) + "t"))
            << told.toStdString();
        if (!c.inPlace) {
            EXPECT_TRUE(
                told.contains("your layouts in layout.olf and layout.olt, until you remove "
                              "them; your layouts in layout2.olf and layout2.olt"))
                << told.toStdString();
        }
        EXPECT_EQ(workFiles(), QStringList());
    }
}

// The copy giving way is moved aside, which frees the kept names; links
// put under both names right then, to files outside, are never written
// through: they stay as they are, the clerk's table stays in use, the
// shipped files wait, and the link is named.
TEST_F(Upgrade, ALinkPutAtAKeptNameFreedForTheCopyIsNotWrittenThrough) {
    ASSERT_TRUE(QDir().mkpath(path("outside")));
    writeBytes(path("outside/table"), "outside table");
    writeBytes(path("outside/memo"), "outside memo");
    // An earlier copy whose one design is still in use: it gives way.
    keptLayouts("Smith", "user smith");
    userLayouts();
    const auto mine = snapshot();
    shippedLayouts();
    bool judged = false, linked = false;
    StepHook hook([&](const QString& step, const QString&) {
        if (step == "upgrade copy judged") judged = true;
    });
    rt::setFaultPointHook([&](long) {
        if (!judged || linked || QFileInfo(path("layout.olf")).exists() ||
            QFileInfo(path("layout.olt")).exists())
            return;
        linked = QFile::link(path("outside/table"), path("layout.olf")) &&
                 QFile::link(path("outside/memo"), path("layout.olt"));
    });
    const auto unhook = qScopeGuard([] { rt::setFaultPointHook({}); });
    MessageScript script;
    answerQuestion("PUSHBUTTON1");
    ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
    ASSERT_TRUE(linked);
    EXPECT_EQ(test::fileBytes(path("outside/table")), "outside table");
    EXPECT_EQ(test::fileBytes(path("outside/memo")), "outside memo");
    EXPECT_TRUE(QFileInfo(path("layout.olf")).isSymLink());
    EXPECT_TRUE(QFileInfo(path("layout.olt")).isSymLink());
    EXPECT_EQ(test::fileBytes(path("layout.dbf")), mine.value("layout.dbf"));
    EXPECT_EQ(test::fileBytes(path("layout.dbt")), mine.value("layout.dbt"));
    EXPECT_TRUE(QFile::exists(path("_layout.dbf")));
    ASSERT_FALSE(script.shown().isEmpty());
    const QString told = script.shown().last().text;
    EXPECT_TRUE(
        told.contains("Cannot write the kept copy " + path("layout.olf") + ": it is a link to"))
        << told.toStdString();
}

// Another member swaps each work folder the pass makes, once the clerk's
// table is copied in, for its link to a folder of its own: copies of the
// staged tables there, and at every other name the pass uses in a work
// folder its links to letters of the clerk's. The pass works on in the
// folder it made, through its handle: every letter stays as it was, the
// tables and the message come out as without the swap, and the folder the
// pass made is left empty wherever it was moved.
TEST_F(Upgrade, AWorkFolderSwappedForAMembersLinkIsNeverWrittenThrough) {
    const QString home = path("home"), member = path("member");
    const QStringList linked = {"nustru.dbf", "nustru.dbt", "temp.dbf",  "temp.dbt",
                                "kept.dbf",   "kept.dbt",   "prname.ntx"};
    const QStringList tables[][2] = {{{"layout.dbf"}, {"LODE", "FOID", "OT1"}},
                                     {{"formats.dbf"}, {"FOID", "FODE"}},
                                     {{"prayers.dbf"}, {"PRNAME", "PRTEXT"}},
                                     {{"maildata.dbf"}, {"LASTNAME", "FIRSTNAME", "CITY"}}};
    for (const char* answer : {"PUSHBUTTON1", "PUSHBUTTON2"}) {
        SCOPED_TRACE(answer);
        // The records and the message of a pass nobody meddles with, then
        // those of one whose work folders are swapped.
        QStringList records[2], told[2];
        int swaps = 0;
        for (const bool swapped : {false, true}) {
            for (const QString& f : QDir(dir_.path())
                                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                   QDir::NoDotAndDotDot)) {
                if (!QFileInfo(path(f)).isSymLink() && QFileInfo(path(f)).isDir())
                    QDir(path(f)).removeRecursively();
                else
                    QFile::remove(path(f));
            }
            everyTableOnBothSides();
            const auto before = snapshot();
            ASSERT_TRUE(QDir().mkpath(home));
            for (const QString& f : linked) writeBytes(home + "/" + f + ".txt", f.toUtf8());
            QString made;  // the work folder made last, '/'-terminated
            StepHook hook([&](const QString& step, const QString& at) {
                if (step == "work folder made") made = at;
            });
            rt::setFaultPointHook([&](long) {
                const QDir real(made);
                if (!swapped || made.isEmpty() || !real.exists("user.dbf") ||
                    (real.exists("shipped.dbt") && !real.exists("user.dbt")))
                    return;
                const QString own = member + "/" + QString::number(swaps);
                const QString taken = member + "/taken" + QString::number(swaps);
                ASSERT_TRUE(QDir().mkpath(own));
                EXPECT_EQ(::chmod(QFile::encodeName(own).constData(), 0775), 0);
                for (const QString& f : real.entryList(QDir::Files))
                    ASSERT_TRUE(QFile::copy(made + f, own + "/" + f));
                for (const QString& f : linked) {
                    if (!QFileInfo::exists(own + "/" + f)) {
                        ASSERT_TRUE(QFile::link(home + "/" + f + ".txt", own + "/" + f));
                    }
                }
                for (const QString& f : QDir(own).entryList(QDir::AllEntries | QDir::System))
                    asOtherMember(own + "/" + f);
                asOtherMember(own);
                ASSERT_TRUE(QDir().rename(made.chopped(1), taken));
                ASSERT_TRUE(QFile::link(own, made.chopped(1)));
                asOtherMember(made.chopped(1));
                made.clear();
                ++swaps;
            });
            const auto unhook = qScopeGuard([] { rt::setFaultPointHook({}); });
            MessageScript script;
            script.answer(MessageAnswer::Yes);  // the confirmation of "No"
            answerQuestion(answer);
            ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
            for (const auto& m : script.shown()) told[swapped] << m.text;
            for (const auto& [file, fields] : tables)
                records[swapped] += rows(file.first(), fields);
            for (const char* base : {"layout", "formats", "prayers", "maildata"})
                EXPECT_EQ(test::fileBytes(path(QString(base) + ".olf")),
                          before.value(QString(base) + ".dbf"))
                    << base;
            EXPECT_TRUE(QFile::exists(path("prname.ntx")));
            for (const QString& f : linked) {
                EXPECT_EQ(test::fileBytes(home + "/" + f + ".txt"), f.toUtf8()) << f.toStdString();
                EXPECT_FALSE(QFileInfo(home + "/" + f + ".txt").isSymLink());
            }
            // What is left of each folder the pass made, moved away: nothing.
            for (const QString& f : QDir(member).entryList({"taken*"}, QDir::Dirs))
                EXPECT_EQ(QDir(member + "/" + f)
                              .entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                         QDir::NoDotAndDotDot),
                          QStringList())
                    << f.toStdString();
            // The member's links under the work folders' names are the member's.
            for (const QString& f :
                 QDir(dir_.path())
                     .entryList({".qfstage-*"}, QDir::AllEntries | QDir::Hidden | QDir::System))
                EXPECT_TRUE(QFileInfo(path(f)).isSymLink()) << f.toStdString();
            EXPECT_EQ(workFiles(), QStringList());
        }
        // One swap for each table at least.
        EXPECT_GE(swaps, 4);
        EXPECT_EQ(records[1], records[0]);
        EXPECT_EQ(told[1], told[0]);
    }
}

// A kept copy gives way only to tables holding its records as they are:
// a prayer text or name that differs from the one in use by blanks or a
// line break is the clerk's own, and the copy holding it stays.
TEST_F(Upgrade, AKeptCopyWhoseRecordDiffersOnlyByBlanksStays) {
    const struct {
        const char* name;
        const char* prayer;
        const char* text;
    } kept[] = {
        {"a text indented", "Psalm 23", "  user psalm"},
        {"a text ending in a line break", "Psalm 23", "user psalm\r\n"},
        {"a name that starts with a blank", " Psalm 23", "user psalm"},
    };
    for (const auto& k : kept) {
        SCOPED_TRACE(k.name);
        for (const QString& f : QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(path(f));
        test::writeTable(path("prayers.olf"), structureOf(data::CPPRAYERS::columns()),
                         {{{"PRNAME", k.prayer}, {"PRTEXT", k.text}}});
        ASSERT_TRUE(QFile::rename(path("prayers.dbt"), path("prayers.olt")));
        const QByteArray table = test::fileBytes(path("prayers.olf"));
        const QByteArray memo = test::fileBytes(path("prayers.olt"));
        userPrayers();
        const auto mine = snapshot();
        shippedPrayers();
        MessageScript script;
        ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
        EXPECT_EQ(test::fileBytes(path("prayers.olf")), table);
        EXPECT_EQ(test::fileBytes(path("prayers.olt")), memo);
        EXPECT_EQ(test::fileBytes(path("prayers2.olf")), mine.value("prayers.dbf"));
        EXPECT_EQ(test::fileBytes(path("prayers2.olt")), mine.value("prayers.dbt"));
        const QString told = script.shown().isEmpty() ? QString() : script.shown().last().text;
        EXPECT_TRUE(
            told.contains("your prayers in prayers.olf and prayers.olt, until you remove "
                          "them; your prayers in prayers2.olf and prayers2.olt"))
            << told.toStdString();
    }
}

// A table that has already taken its shipped table's place (an install or a
// "No" stopped before the shipped files went, by a release that kept no
// answer) only loses the shipped files, whatever the answer: its kept copy
// stays, and the question is asked only for a table that still differs.
TEST_F(Upgrade, ATableAlreadyInPlaceOnlyLosesItsShippedFiles) {
    const struct {
        const char* name;
        bool formatsDiffer;  // the stock formats still to be decided
        const char* answer;
    } cases[] = {
        {"a stopped first install", false, "no"},
        {"a stopped No, answered No again", true, "no"},
        {"a stopped No, answered Yes", true, "yes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& f : QDir(dir_.path()).entryList(QDir::Files)) QFile::remove(path(f));
        userLayouts();
        const auto mine = snapshot();
        shippedLayouts();
        ASSERT_TRUE(QFile::remove(path("layout.dbf")) && QFile::remove(path("layout.dbt")));
        ASSERT_TRUE(QFile::copy(path("_layout.dbf"), path("layout.dbf")));
        ASSERT_TRUE(QFile::copy(path("_layout.dbt"), path("layout.dbt")));
        const bool kept = c.formatsDiffer;  // a first install has no kept copy
        if (kept) {
            writeFile("layout.olf", mine.value("layout.dbf"));
            writeFile("layout.olt", mine.value("layout.dbt"));
            userFormats();
            shippedFormats();
        }
        const auto before = snapshot();
        const auto [killed, said] = startProgram(dir_.path(), c.answer);
        ASSERT_FALSE(killed);
        EXPECT_EQ(said.startsWith("asked\n"), c.formatsDiffer) << said.toStdString();
        EXPECT_FALSE(said.contains("message:")) << said.toStdString();
        for (const char* f : {"layout.dbf", "layout.dbt", "layout.olf", "layout.olt"})
            EXPECT_EQ(test::fileBytes(path(f)), before.value(f)) << f;
        if (c.formatsDiffer) {
            EXPECT_EQ(test::fileBytes(path("formats.olf")), before.value("formats.dbf"));
        }
        EXPECT_EQ(workFiles(), QStringList());
    }
}

// A table another workstation has open is left for the next start, with a
// message; what that workstation saves meanwhile is in the table afterwards.
TEST_F(Upgrade, ATableInUseElsewhereIsLeftForTheNextStart) {
    userLayouts();
    shippedLayouts();
    shippedPrayers();
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rt::Table t;
        const bool opened = t.open(path("layout.dbf"), {}) && t.rlock();
        (void)!::write(ready[1], opened ? "1" : "0", 1);
        char c;
        (void)!::read(go[0], &c, 1);
        const bool saved = t.fieldPut("OT1", "saved elsewhere") && t.commit() && t.close();
        ::_exit(saved ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, '1');
    const auto before = snapshot();
    {
        MessageScript script;
        answerQuestion("PUSHBUTTON1");
        ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Upgrade of the data files");
        EXPECT_EQ(script.shown()[0].text,
                  "This workstation did not bring the shipped layouts into your data files: "
                  "layout.dbf is in use on another workstation or in another program. It left "
                  "your table as it is; whatever is left of the upgrade is done at the next "
                  "start.");
    }
    // The prayers went on; the layouts are as they were.
    for (const char* f : {"layout.dbf", "layout.dbt", "_layout.dbf", "_layout.dbt"})
        EXPECT_EQ(test::fileBytes(path(f)), before.value(f)) << f;
    EXPECT_EQ(rows("prayers.dbf", {"PRNAME"}), QStringList({"Requiem", "Psalm 23"}));

    (void)!::write(go[1], "x", 1);
    int status = -1;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
    for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);

    {
        // The next start finishes with the answer given: it asks nothing.
        MessageScript script;
        test::ModalGuard noQuestion;
        ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
        EXPECT_EQ(noQuestion.count, 0);
        EXPECT_TRUE(script.shown().isEmpty());
    }
    EXPECT_EQ(rows("layout.dbf", {"LODE", "FOID", "OT1"}), mergedLayouts("saved elsewhere"));
    EXPECT_EQ(workFiles(), QStringList());
}

// The kept copy may be the only good copy of the user's texts, and a user's
// table that does not read whole the only copy of what was saved since:
// neither is ever lost. "Yes" does not merge such a table, and each start
// asks again; "No" puts the shipped table in its place, keeps the damaged
// pair byte for byte (as the kept copy where there is none yet, else beside
// it) and names it. Rows: a kept copy already there (told of by an ended
// pass, carried from an unrecorded one, or none), and the damaged table.
struct UnreadCase {
    const char* context;  // "told", "carried" or "none"
    const char* kind;     // "LayoutsMemoCut", "LayoutsTableCut" or "PrayersMemoCut"
};

void PrintTo(const UnreadCase& c, std::ostream* os) {
    *os << c.kind << " with kept copy " << c.context;
}

class UpgradeUnread : public Upgrade, public ::testing::WithParamInterface<UnreadCase> {};

TEST_P(UpgradeUnread, AUserTableThatDoesNotReadWholeIsNeverDropped) {
    const UnreadCase c = GetParam();
    const bool prayers = !std::strcmp(c.kind, "PrayersMemoCut");
    const QString base = prayers ? "prayers" : "layout";
    const QString caption = prayers ? "prayers" : "layouts";
    const bool none = !std::strcmp(c.context, "none");
    for (const bool yesFirst : {false, true}) {
        SCOPED_TRACE(yesFirst ? "Yes twice, then No" : "No");
        for (const QString& f : QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(path(f));
        userLayouts();
        shippedLayouts();
        if (prayers) {
            userPrayers();
            shippedPrayers();
        }
        if (!none) {
            writeFile(base + ".olf", "the kept table");
            writeFile(base + ".olt", "the kept texts");
        }
        if (!std::strcmp(c.context, "told")) {
            ASSERT_TRUE(rt::writeRecord(
                path(".qfupgrade.record"),
                QString(R"({"answer":"no","asked":true,"told":true,"tables":{"%1":)"
                        R"({"shipped":"older","kept":true,"placed":true,"done":true}}})")
                    .arg(base)
                    .toUtf8()));
        }
        {
            QFile cut(path(!std::strcmp(c.kind, "LayoutsTableCut") ? "layout.dbf" : base + ".dbt"));
            ASSERT_TRUE(
                cut.resize(!std::strcmp(c.kind, "LayoutsTableCut") ? cut.size() - 20 : 512));
        }
        const auto damaged = snapshot();
        const QStringList pair = {base + ".dbf", base + ".dbt", base + ".olf", base + ".olt"};
        for (int start = 0; yesFirst && start < 2; ++start) {
            SCOPED_TRACE(start + 1);
            MessageScript script;
            answerQuestion("PUSHBUTTON1");
            ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
            // The message names the user's own file and the ways forward.
            ASSERT_EQ(script.shown().size(), 1);
            const QString text = script.shown()[0].text;
            EXPECT_TRUE(text.startsWith("Your " + caption + " table " + path(base + ".dbf") +
                                        " cannot be read whole, so the shipped " + caption +
                                        " were not merged into it."))
                << text.toStdString();
            if (std::strcmp(c.kind, "LayoutsTableCut")) {
                EXPECT_TRUE(text.contains(path(base + ".dbt"))) << text.toStdString();
            }
            EXPECT_FALSE(text.contains(".qfupgrade")) << text.toStdString();
            EXPECT_TRUE(
                text.contains("the next start asks the upgrade question again. To have "
                              "the shipped " +
                              caption +
                              " merged into a good copy of your table: close "
                              "the program on every workstation, move " +
                              base + ".dbf and " + base + ".dbt out of the start folder"))
                << text.toStdString();
            for (const QString& f : pair)
                EXPECT_EQ(test::fileBytes(path(f)), damaged.value(f)) << f.toStdString();
        }
        // "No", the confirmation, and the note on the kept copies.
        MessageScript script;
        script.answer(MessageAnswer::Yes);
        answerQuestion("PUSHBUTTON2");
        ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
        ASSERT_EQ(script.shown().size(), 2);
        const QString told = script.shown()[1].text;
        EXPECT_EQ(test::fileBytes(path(base + ".dbf")), damaged.value("_" + base + ".dbf"));
        EXPECT_EQ(test::fileBytes(path(base + ".dbt")), damaged.value("_" + base + ".dbt"));
        const QString copy = base + (none ? ".ol" : ".dm");
        EXPECT_EQ(test::fileBytes(path(copy + "f")), damaged.value(base + ".dbf"));
        EXPECT_EQ(test::fileBytes(path(copy + "t")), damaged.value(base + ".dbt"));
        if (!none) {
            EXPECT_EQ(test::fileBytes(path(base + ".olf")), "the kept table");
            EXPECT_EQ(test::fileBytes(path(base + ".olt")), "the kept texts");
        }
        EXPECT_TRUE(told.contains("your " + caption +
                                  " table that does not read whole, byte for byte, in " + copy +
                                  "f and " + copy + "t"))
            << told.toStdString();
        EXPECT_TRUE(told.contains("have taken the place of yours, as you answered \"No\"."))
            << told.toStdString();
        // A carried kept copy is named with what it was read to hold, a told
        // one as an earlier upgrade's: neither reads whole.
        EXPECT_EQ(told.contains("files that do not read whole as a " + caption + " table, in " +
                                base + ".olf"),
                  !std::strcmp(c.context, "carried"))
            << told.toStdString();
        EXPECT_EQ(told.contains("what an earlier upgrade set aside of your " + caption +
                                ", which does not read whole, in " + base + ".olf"),
                  !std::strcmp(c.context, "told"))
            << told.toStdString();
        EXPECT_EQ(told.contains("The kept copies of your " + caption + " were there before"),
                  !std::strcmp(c.context, "carried"))
            << told.toStdString();
        EXPECT_EQ(workFiles(), QStringList());
        EXPECT_EQ(test::leftBehind(dir_.path()), QStringList());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, UpgradeUnread,
    ::testing::Values(UnreadCase{"told", "LayoutsMemoCut"}, UnreadCase{"told", "LayoutsTableCut"},
                      UnreadCase{"told", "PrayersMemoCut"}, UnreadCase{"carried", "LayoutsMemoCut"},
                      UnreadCase{"carried", "LayoutsTableCut"},
                      UnreadCase{"carried", "PrayersMemoCut"}, UnreadCase{"none", "LayoutsMemoCut"},
                      UnreadCase{"none", "LayoutsTableCut"}, UnreadCase{"none", "PrayersMemoCut"}),
    [](const ::testing::TestParamInfo<UnreadCase>& info) {
        return std::string(info.param.kind) + "KeptCopy" + info.param.context;
    });

// A release that ships only some tables carries the kept copies of the
// others on in its record. Release 1 answered "No" keeps all four tables;
// release 2 ships only designs and prayers, and the designs in use no longer
// read whole, so "No" keeps them byte for byte beside release 1's copy;
// release 3 ships all four, answered "No": its records alone are in use,
// each copy of the clerk's stays, the damaged pair too, the prayers copy
// holding only release 1's prayers gives way and is said to have, each copy
// holding only a release's stock is said to give way later, and no copy is
// called one that was there before.
TEST_F(Upgrade, AMiddleReleaseShippingSomeTablesKeepsTheOthersCopiesTold) {
    const auto start = [&] {
        MessageScript script;
        script.answer(MessageAnswer::Yes);
        answerQuestion("PUSHBUTTON2");
        EXPECT_TRUE(shell::RELEASEUPGRADE(nullptr));
        return script.shown().isEmpty() ? QString() : script.shown().last().text;
    };
    everyTableOnBothSides();
    const auto first = snapshot();
    start();
    test::writeTable(path("_layout.dbf"), structureOf(data::LAYOUTS::columns()),
                     {{{"LODE", "Second"}, {"FOID", "FO01"}, {"OT1", "release 2"}}});
    test::writeTable(path("_prayers.dbf"), structureOf(data::CPPRAYERS::columns()),
                     {{{"PRNAME", "Second"}, {"PRTEXT", "release 2"}}});
    {
        QFile memo(path("layout.dbt"));
        ASSERT_TRUE(memo.resize(512));
    }
    const auto second = snapshot();
    start();
    EXPECT_EQ(test::fileBytes(path("layout.dmf")), second.value("layout.dbf"));
    test::writeTable(path("_layout.dbf"), structureOf(data::LAYOUTS::columns()),
                     {{{"LODE", "Third"}, {"FOID", "FO01"}, {"OT1", "release 3"}}});
    test::writeTable(path("_formats.dbf"), structureOf(data::FORMATS::columns()),
                     {{{"FOID", "TH01"}, {"FODE", "release 3"}}});
    test::writeTable(path("_prayers.dbf"), structureOf(data::CPPRAYERS::columns()),
                     {{{"PRNAME", "Third"}, {"PRTEXT", "release 3"}}});
    test::writeTable(path("_maildata.dbf"), structureOf(data::MAILDATA::columns()),
                     {{{"LASTNAME", "Third"}, {"FIRSTNAME", "T"}, {"CITY", "release 3"}}});
    const auto third = snapshot();
    const QString told = start();

    EXPECT_EQ(rows("layout.dbf", {"LODE", "OT1"}), QStringList({"Third|release 3"}));
    EXPECT_EQ(rows("formats.dbf", {"FOID", "FODE"}), QStringList({"TH01|release 3"}));
    EXPECT_EQ(rows("prayers.dbf", {"PRNAME", "PRTEXT"}), QStringList({"Third|release 3"}));
    EXPECT_EQ(rows("maildata.dbf", {"LASTNAME", "CITY"}), QStringList({"Third|release 3"}));
    // Each copy of the clerk's holds records found nowhere else, so each
    // stays, the tables in use before the third release going beside them;
    // the second prayers copy held only the first release's prayers.
    const QList<std::pair<const char*, QString>> kept = {{"layout", "layout2.olf"},
                                                         {"formats", "formats2.olf"},
                                                         {"prayers", "prayers2.olf"},
                                                         {"maildata", "maildata2.olf"}};
    for (const auto& [base, copy] : kept) {
        EXPECT_EQ(test::fileBytes(path(QString(base) + ".olf")),
                  first.value(QString(base) + ".dbf"))
            << base;
        EXPECT_EQ(test::fileBytes(path(copy)), third.value(QString(base) + ".dbf")) << base;
    }
    EXPECT_FALSE(QFile::exists(path("prayers3.olf")));
    EXPECT_EQ(test::fileBytes(path("layout.dmf")), second.value("layout.dbf"));
    EXPECT_EQ(test::fileBytes(path("layout.dmt")), second.value("layout.dbt"));
    EXPECT_TRUE(
        told.startsWith("The shipped layouts, stock formats, prayers and addresses have "
                        "taken the place of yours, as you answered \"No\". prayers2.olf held "
                        "only prayers an earlier release shipped, unchanged, and nothing of "
                        "yours: that earlier release's stock was replaced there. Your earlier "
                        "tables are kept"))
        << told.toStdString();
    EXPECT_TRUE(
        told.contains("what an earlier upgrade set aside of your layouts, in layout.olf and "
                      "layout.olt, until you remove them; your layouts in layout2.olf and "
                      "layout2.olt, until a later release's upgrade keeps your table of then in "
                      "their place; your layouts table that did not read whole when an earlier "
                      "upgrade kept it byte for byte, in layout.dmf and layout.dmt, until you "
                      "remove them; what an earlier upgrade set aside of your stock formats, in "
                      "formats.olf, until you remove them; your stock formats in formats2.olf, "
                      "until a later release's upgrade keeps your table of then in their place; "
                      "what an earlier upgrade set aside of your prayers, in prayers.olf and "
                      "prayers.olt, until you remove them; your prayers in prayers2.olf and "
                      "prayers2.olt, until a later release's upgrade keeps your table of then "
                      "in their place; what an earlier upgrade set aside of your addresses, in "
                      "maildata.olf, until you remove them; your addresses in maildata2.olf, "
                      "until a later release's upgrade keeps your table of then in their place. "
                      "The program does not use them"))
        << told.toStdString();
    EXPECT_EQ(workFiles(), QStringList());
}

// Five releases answered "Yes" over a damaged designs table, which waits
// for an answer at each, then "No". The clerk's own values for a stock
// format the release ships (PC01), which the merge gives the release's, are
// in a kept copy that a message has named after every release, and it never
// gives way; the copies of the tables the merges kept whole in use give way
// to the next, so each table merged meanwhile keeps at most one copy beside
// it, and every kept copy in the folder has been named by a message. A sixth
// release answered "No" then keeps the clerk's tables of then in the place
// of each copy the message said a later release's upgrade replaces, adding
// none beside them but the damaged table's.
TEST_F(Upgrade, ReleasesWaitingOnADamagedTableKeepNoCopyUntold) {
    const auto release = [&](int n) {
        const QString name = QString("Release %1").arg(n);
        test::writeTable(path("_layout.dbf"), structureOf(data::LAYOUTS::columns()),
                         {{{"LODE", name}, {"FOID", "FO01"}, {"OT1", name}}});
        test::writeTable(path("_formats.dbf"), structureOf(data::FORMATS::columns()),
                         {{{"FOID", QString("RL%1").arg(n)}, {"FODE", name}}});
        test::writeTable(path("_prayers.dbf"), structureOf(data::CPPRAYERS::columns()),
                         {{{"PRNAME", name}, {"PRTEXT", name}}});
        test::writeTable(path("_maildata.dbf"), structureOf(data::MAILDATA::columns()),
                         {{{"LASTNAME", name}, {"FIRSTNAME", "R"}, {"CITY", name}}});
    };
    QStringList everSaid;
    const auto start = [&](bool no) {
        MessageScript script;
        if (no) script.answer(MessageAnswer::Yes);
        answerQuestion(no ? "PUSHBUTTON2" : "PUSHBUTTON1");
        EXPECT_TRUE(shell::RELEASEUPGRADE(nullptr));
        QStringList said;
        for (const auto& m : script.shown())
            if (!m.text.startsWith("Are you sure?")) said << m.text;
        everSaid << said;
        return said;
    };
    const auto copies = [&] {
        return QDir(dir_.path()).entryList({"*.olf", "*.olt", "*.dmf", "*.dmt"}, QDir::Files);
    };
    // The clerk's values for PC01 are in formats.olf, which a message named.
    const auto clerksFormatNamed = [&] {
        EXPECT_TRUE(rows("formats.olf", {"FOID", "FODE"}).contains("PC01|mine"));
        EXPECT_TRUE(std::any_of(everSaid.begin(), everSaid.end(), [](const QString& text) {
            return text.contains(QRegularExpression("\\bformats\\.olf\\b"));
        }));
    };
    everyTableOnBothSides();
    {
        QFile memo(path("layout.dbt"));
        ASSERT_TRUE(memo.resize(512));
    }
    const auto damaged = snapshot();
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        if (n > 1) release(n);
        const QStringList said = start(false);
        ASSERT_EQ(said.size(), 2);
        EXPECT_TRUE(said[0].contains("cannot be read whole")) << said[0].toStdString();
        EXPECT_TRUE(said[1].contains(
            n == 1 ? "your stock formats in formats.olf, until you remove them"
                   : "what an earlier upgrade set aside of your stock formats, in formats.olf, "
                     "until you remove them; your stock formats in formats2.olf, until a later "
                     "release's upgrade keeps your table of then in their place"))
            << said[1].toStdString();
        expectCopiesTrueOf(dir_.path(), said[1]);
        clerksFormatNamed();
        EXPECT_EQ(copies(), n == 1 ? QStringList({"formats.olf", "maildata.olf", "prayers.olf",
                                                  "prayers.olt"})
                                   : QStringList({"formats.olf", "formats2.olf", "maildata.olf",
                                                  "prayers.olf", "prayers.olt"}));
    }
    const QStringList said = start(true);
    ASSERT_EQ(said.size(), 1);
    const QString told = said[0];
    clerksFormatNamed();
    EXPECT_EQ(test::fileBytes(path("layout.olf")), damaged.value("layout.dbf"));
    EXPECT_EQ(test::fileBytes(path("layout.olt")), damaged.value("layout.dbt"));
    for (const QString& copy : copies())
        EXPECT_TRUE(std::any_of(everSaid.begin(), everSaid.end(),
                                [&](const QString& text) {
                                    return text.contains(QRegularExpression(
                                        "\\b" + QRegularExpression::escape(copy) + "\\b"));
                                }))
            << copy.toStdString() << " never named";
    expectCopiesTrueOf(dir_.path(), told);
    EXPECT_TRUE(rows("prayers.dbf", {"PRNAME", "PRTEXT"}).contains("Psalm 23|user psalm"));
    EXPECT_TRUE(rows("maildata.dbf", {"LASTNAME", "CITY"}).contains("Smith|Boston"));

    // Each whole copy told to give way does, to the table in use then.
    release(6);
    const auto sixth = snapshot();
    start(true);
    clerksFormatNamed();
    for (const char* copy : {"formats2", "prayers", "maildata"})
        EXPECT_EQ(test::fileBytes(path(QString(copy) + ".olf")),
                  sixth.value(QString(copy).remove('2') + ".dbf"))
            << copy;
    EXPECT_EQ(copies(),
              QStringList({"formats.olf", "formats2.olf", "layout.olf", "layout.olt", "layout2.olf",
                           "layout2.olt", "maildata.olf", "prayers.olf", "prayers.olt"}));
    EXPECT_EQ(workFiles(), QStringList());
}

// The work folders of an earlier release (".qfupgrade-<host>-<pid>.<table>"
// with their ".run" lock files) hold whole copies of the clerk's tables, and
// its answer file a stale answer: a start clears each that nothing uses,
// with or without shipped files, and leaves one whose lock is held.
TEST_F(Upgrade, AnEarlierReleasesWorkFoldersGoOnceNothingUsesThem) {
    for (const bool shipping : {false, true}) {
        SCOPED_TRACE(shipping ? "with shipped files" : "nothing shipped");
        for (const char* f : {"stopped.layout", "running.prayers"}) {
            const QString folder = path(QString(".qfupgrade-host-1.") + f);
            ASSERT_TRUE(QDir().mkpath(folder));
            writeFile(QString(".qfupgrade-host-1.") + f + "/user.dbf", "a copy");
            writeFile(QString(".qfupgrade-host-1.") + f + ".run", "");
        }
        writeFile(".qfupgrade-answer", "no\n");
        rt::LiveLock running;
        ASSERT_TRUE(running.acquire(path(".qfupgrade-host-1.running.prayers.run")));
        if (shipping) shippedPrayers();
        MessageScript script;
        ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
        EXPECT_EQ(QDir(dir_.path()).entryList({".qfupgrade-*"}, QDir::AllEntries | QDir::Hidden),
                  QStringList({".qfupgrade-host-1.running.prayers",
                               ".qfupgrade-host-1.running.prayers.run"}));
        running.release();
        QDir(path(".qfupgrade-host-1.running.prayers")).removeRecursively();
    }
}

// The note of the answer is the unfinished pass's alone: it ends when the
// pass is told. The clerk takes the designs back from their kept copy,
// removes the record and lays the same shipped files down again: the
// question comes, and "Yes" keeps the designs in use.
TEST_F(Upgrade, TheSameShippedFilesAgainAfterTheRecordIsRemovedAsk) {
    userLayouts();
    shippedLayouts();
    const auto shipped = snapshot();
    {
        MessageScript script;
        script.answer(MessageAnswer::Yes);
        answerQuestion("PUSHBUTTON2");
        ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
    }
    EXPECT_FALSE(QFile::exists(path(".qfupgrade.answer")));
    ASSERT_TRUE(QFile::remove(path("layout.dbf")) && QFile::remove(path("layout.dbt")));
    ASSERT_TRUE(QFile::copy(path("layout.olf"), path("layout.dbf")));
    ASSERT_TRUE(QFile::copy(path("layout.olt"), path("layout.dbt")));
    ASSERT_TRUE(QFile::remove(path(".qfupgrade.record")));
    for (const char* f : {"_layout.dbf", "_layout.dbt"}) writeBytes(path(f), shipped.value(f));
    MessageScript script;
    bool asked = false;
    test::onNextModal([&](QWidget* w) {
        asked = true;
        w->findChild<QPushButton*>("PUSHBUTTON1")->click();
    });
    ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
    ASSERT_TRUE(asked);
    EXPECT_EQ(rows("layout.dbf", {"LODE", "FOID", "OT1"}), mergedLayouts("user smith"));
}

// The way forward the clerk is given for a damaged table under "Yes",
// followed with a backup made before the release came: the damaged pair
// moved aside, the table alone taken from the backup, "Yes" at the next
// start. The release's designs, prayers and addresses are all in use after
// it, the clerk's from the backup with them, and the damaged pair is whole
// where the clerk put it.
TEST_F(Upgrade, TheWayForwardForADamagedTableUnderYesLosesNothing) {
    userLayouts();
    userFormats();
    userPrayers();
    userAddresses();
    ASSERT_TRUE(QDir().mkpath(path("backup")));
    const shell::SetReport backup = shell::backUpSet(path("backup") + "/");
    ASSERT_TRUE(backup.done) << backup.text.toStdString();
    {
        QFile memo(path("layout.dbt"));
        ASSERT_TRUE(memo.resize(512));
    }
    const auto damaged = snapshot();
    shippedLayouts();
    shippedFormats();
    shippedPrayers();
    shippedAddresses();
    {
        MessageScript script;
        answerQuestion("PUSHBUTTON1");
        ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
        ASSERT_EQ(script.shown().size(), 2);
        // The clerk's stock format whose code the release ships took its values.
        EXPECT_TRUE(script.shown()[1].text.contains(
            "your stock formats in formats.olf, until you remove them"))
            << script.shown()[1].text.toStdString();
        EXPECT_TRUE(script.shown()[0].text.contains(
            "close the program on every workstation, move layout.dbf and layout.dbt out of the "
            "start folder and keep them (what was saved since your last backup is there alone), "
            "copy the files of the same names from your latest backup into the start folder, "
            "and answer \"Yes\" at the next start."))
            << script.shown()[0].text.toStdString();
    }
    // As the message says.
    ASSERT_TRUE(QDir().mkpath(path("aside")));
    for (const char* f : {"layout.dbf", "layout.dbt"}) {
        ASSERT_TRUE(QFile::rename(path(f), path(QString("aside/") + f)));
        ASSERT_TRUE(QFile::copy(path(QString("backup/") + f), path(f)));
    }
    {
        MessageScript script;
        answerQuestion("PUSHBUTTON1");
        ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
        EXPECT_TRUE(script.shown().isEmpty()) << script.shown()[0].text.toStdString();
    }
    EXPECT_EQ(rows("layout.dbf", {"LODE", "FOID", "OT1"}), mergedLayouts("user smith"));
    EXPECT_EQ(rows("prayers.dbf", {"PRNAME", "PRTEXT"}),
              QStringList({"Psalm 23|user psalm", "Requiem|shipped requiem"}));
    EXPECT_EQ(rows("maildata.dbf", {"LASTNAME", "CITY"}),
              QStringList({"Doe|Troy", "Smith|Boston", "Smith|Salem"}));
    EXPECT_EQ(rows("formats.dbf", {"FOID", "FODE"}),
              QStringList({"FO01|folder", "PC01|shipped", "PC99|my own stock"}));
    for (const char* f : {"layout.dbf", "layout.dbt"})
        EXPECT_EQ(test::fileBytes(path(QString("aside/") + f)), damaged.value(f)) << f;
    EXPECT_EQ(workFiles(), QStringList());
}

// An install that an older release stopped between its two renames left the
// shipped table beside the memo file already under the user's name: the
// next start finishes it.
TEST_F(Upgrade, AnInstallLeftHalfIsFinished) {
    shippedLayouts();
    const auto shippedFiles = snapshot();
    ASSERT_TRUE(QFile::rename(path("_layout.dbt"), path("layout.dbt")));
    MessageScript script;
    ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
    EXPECT_TRUE(script.shown().isEmpty());
    EXPECT_EQ(test::fileBytes(path("layout.dbf")), shippedFiles.value("_layout.dbf"));
    EXPECT_EQ(test::fileBytes(path("layout.dbt")), shippedFiles.value("_layout.dbt"));
    EXPECT_EQ(rows("layout.dbf", {"LODE", "OT1"}).size(), 3);
    EXPECT_EQ(workFiles(), QStringList());
}

// Every file the upgrade and the settings repair replace keeps its mode and
// group, so that the other users of a shared folder can still save.
TEST_F(Upgrade, ReplacedFilesKeepTheirModeAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: giving files another group";
    const struct group* users = ::getgrnam("users");
    const gid_t group = users ? users->gr_gid : 100;
    everyTableOnBothSides();
    test::writeTable(path("sysset.dbf"), {{"LPMFEDGE", 'L', 1, 0}, {"LRITEDGE", 'L', 1, 0}},
                     {{{"LPMFEDGE", true}}});
    const QStringList replaced = {"layout.dbf",  "layout.dbt",   "formats.dbf", "prayers.dbf",
                                  "prayers.dbt", "maildata.dbf", "sysset.dbf"};
    for (const QString& f : replaced) {
        const QByteArray name = QFile::encodeName(path(f));
        ASSERT_EQ(::chown(name.constData(), uid_t(-1), group), 0);
        ASSERT_EQ(::chmod(name.constData(), 0664), 0);
    }
    const auto before = snapshot();
    MessageScript script;
    shell::SETTINGSSETUP(nullptr);
    answerQuestion("PUSHBUTTON1");
    ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_TRUE(script.shown()[0].text.contains("your stock formats in formats.olf"));
    for (const QString& f : replaced) {
        EXPECT_NE(test::fileBytes(path(f)), before.value(f)) << f.toStdString();
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(path(f)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0664u) << f.toStdString();
        EXPECT_EQ(st.st_gid, group) << f.toStdString();
    }
}

// Another member of the tables' group upgrades, with the shipped tables
// installed read-only: the merge goes through, and every replaced file keeps
// its mode and group.
TEST_F(Upgrade, AnotherMemberOfTheGroupUpgradesReadOnlyShippedTables) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as another user";
    const struct group* daemon = ::getgrnam("daemon");
    const QString runuser = QStandardPaths::findExecutable("runuser");
    if (!daemon || runuser.isEmpty()) GTEST_SKIP() << "no group daemon or no runuser";
    userLayouts();
    shippedLayouts();
    userPrayers();
    shippedPrayers();
    // The group's folder, where every member may make and rename files.
    ASSERT_EQ(::chown(QFile::encodeName(dir_.path()).constData(), 0, daemon->gr_gid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 02775), 0);
    const QStringList replaced = {"layout.dbf", "layout.dbt", "prayers.dbf", "prayers.dbt"};
    for (const QString& f : QDir(dir_.path()).entryList(QDir::Files)) {
        const QByteArray name = QFile::encodeName(path(f));
        const bool shippedFile = f.startsWith('_');
        ASSERT_EQ(::chown(name.constData(), 0, shippedFile ? 0 : daemon->gr_gid), 0);
        ASSERT_EQ(::chmod(name.constData(), shippedFile ? 0644 : 0664), 0);
    }
    QProcess other;
    other.start(runuser, {"-u", "nobody", "-g", "daemon", "--", QF_UPGRADERUNNER, dir_.path()});
    ASSERT_TRUE(other.waitForFinished(60000));
    const QString said = QString::fromLocal8Bit(other.readAllStandardOutput());
    EXPECT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    EXPECT_FALSE(said.contains("message:")) << said.toStdString();
    EXPECT_EQ(rows("layout.dbf", {"LODE", "FOID", "OT1"}), mergedLayouts("user smith"));
    EXPECT_EQ(rows("prayers.dbf", {"PRNAME"}), QStringList({"Psalm 23", "Requiem"}));
    EXPECT_EQ(workFiles(), QStringList());
    for (const QString& f : replaced) {
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(path(f)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0664u) << f.toStdString();
        EXPECT_EQ(st.st_gid, daemon->gr_gid) << f.toStdString();
    }
}

// A pipe under the name of a kept copy's memo file, at a start with nothing
// shipped and at one with a release to bring in: the start does not wait on
// it and tells the file and what it is.
TEST_F(Upgrade, APipeUnderAKeptCopysNameIsToldAndNotWaitedFor) {
    for (const bool shipped : {false, true}) {
        SCOPED_TRACE(shipped ? "a release shipped" : "nothing shipped");
        for (const QString& f : QDir(dir_.path()).entryList(QDir::Files | QDir::System))
            QFile::remove(path(f));
        userLayouts();
        ASSERT_TRUE(QFile::copy(path("layout.dbf"), path("layout.olf")));
        ASSERT_EQ(::mkfifo(QFile::encodeName(path("layout.olt")).constData(), 0644), 0);
        if (shipped) shippedLayouts();
        MessageScript script;
        if (shipped) answerQuestion("PUSHBUTTON1");
        ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
        ASSERT_FALSE(script.shown().isEmpty());
        const QString told = script.shown().last().text;
        EXPECT_TRUE(
            told.contains("files that do not read whole as a layouts table, in layout.olf "
                          "and layout.olt, which is not an ordinary file but a pipe"))
            << told.toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path("layout.olt")).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
}

// A kept copy's name taken by what is no file (a pipe, a link to nothing, a
// link in a circle, a folder) is left as it is; the clerk's table goes under
// the next free name. What is no copy of a table at all (a folder) is not
// told of; the others are named with what they are, beside the clerk's copy.
TEST_F(Upgrade, AKeptCopysNameTakenByNoFileIsLeftAndTheNextNameUsed) {
    const struct {
        const char* what;
        std::function<int(const QByteArray&)> make;
        QString told;
    } kinds[] = {
        {"a pipe", [](const QByteArray& n) { return ::mkfifo(n.constData(), 0644); },
         "layout.olf, which is not an ordinary file but a pipe"},
        {"a link to nothing",
         [](const QByteArray& n) {
             return ::symlink("/nonexistent-share/layout.olf", n.constData());
         },
         "layout.olf, which is a link to /nonexistent-share/layout.olf, which does not exist"},
        {"a link in a circle",
         [](const QByteArray& n) { return ::symlink("layout.olf", n.constData()); },
         "layout.olf, which is a link in a circle of links that lead to no file"},
        {"a folder", [](const QByteArray& n) { return ::mkdir(n.constData(), 0755); }, ""},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        QDir(dir_.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir_.path()));
        userLayouts();
        shippedLayouts();
        const auto before = snapshot();
        const QByteArray name = QFile::encodeName(path("layout.olf"));
        ASSERT_EQ(k.make(name), 0);
        struct stat was {};
        ASSERT_EQ(::lstat(name.constData(), &was), 0);
        const QString leadsTo = QFileInfo(path("layout.olf")).symLinkTarget();
        MessageScript script;
        answerQuestion("PUSHBUTTON1");
        ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
        EXPECT_EQ(test::dropWaitingModalAnswers(), 0);
        struct stat is {};
        ASSERT_EQ(::lstat(name.constData(), &is), 0);
        EXPECT_EQ(is.st_ino, was.st_ino);
        EXPECT_EQ(is.st_mode, was.st_mode);
        EXPECT_EQ(QFileInfo(path("layout.olf")).symLinkTarget(), leadsTo);
        EXPECT_EQ(test::fileBytes(path("layout2.olf")), before.value("layout.dbf"));
        EXPECT_EQ(test::fileBytes(path("layout2.olt")), before.value("layout.dbt"));
        EXPECT_EQ(rows("layout.dbf", {"LODE", "FOID", "OT1"}), mergedLayouts("user smith"));
        if (k.told.isEmpty()) continue;
        ASSERT_FALSE(script.shown().isEmpty());
        const QString told = script.shown().last().text;
        EXPECT_TRUE(told.contains(k.told)) << told.toStdString();
        EXPECT_TRUE(told.contains("your layouts in layout2.olf and layout2.olt"))
            << told.toStdString();
    }
}

// A name that is no table under the user's layouts or stock formats (a
// pipe, a socket, a link to nothing, a link in a circle, a folder, a link
// to a folder) is taken as the open takes it: the start names it and what it is,
// leaves it as it was and writes nothing under it, and the shipped files
// wait. The other table is brought in meanwhile. Once the name leads to the
// clerk's table again, the next start asks and merges.
TEST_F(Upgrade, ANameThatIsNoTableIsLeftAsItIsAndTheShippedFilesWait) {
    enum Kind { Pipe, Socket, Dangling, Circle, Folder, LinkToFolder };
    const struct {
        const char* what;
        Kind kind;
        QString told;  // what the name is
    } kinds[] = {
        {"a pipe", Pipe, "it is not an ordinary file but a pipe"},
        {"a socket", Socket, "it is not an ordinary file but a socket"},
        {"a link to nothing", Dangling,
         "it is a link to /nonexistent-share/data/NAME, which does not exist"},
        {"a link in a circle", Circle, "it is a link in a circle of links that lead to no file"},
        {"a folder", Folder, "it is not an ordinary file but a folder"},
        {"a link to a folder", LinkToFolder,
         "it is a link to share, which is not an ordinary file but a folder"},
    };
    const struct {
        QString name, caption;
        QStringList shipped;
    } tables[] = {
        {"layout.dbf", "layouts", {"_layout.dbf", "_layout.dbt"}},
        {"formats.dbf", "stock formats", {"_formats.dbf"}},
    };
    for (const auto& t : tables) {
        for (const auto& k : kinds) {
            SCOPED_TRACE(t.name.toStdString() + " is " + k.what);
            QDir(dir_.path()).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(dir_.path()));
            const bool layouts = t.name == "layout.dbf";
            userLayouts();
            userFormats();
            shippedLayouts();
            shippedFormats();
            // The clerk's table, elsewhere.
            ASSERT_TRUE(QDir().mkpath(path("away")));
            for (const QString& f :
                 QDir(dir_.path()).entryList({layouts ? "layout.*" : "formats.*"}))
                ASSERT_TRUE(QFile::rename(path(f), path("away/" + f)));
            const QByteArray name = QFile::encodeName(path(t.name));
            int listener = -1;
            switch (k.kind) {
                case Pipe:
                    ASSERT_EQ(::mkfifo(name.constData(), 0644), 0);
                    break;
                case Socket: {
                    listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
                    sockaddr_un address{};
                    address.sun_family = AF_UNIX;
                    ASSERT_LT(size_t(name.size()), sizeof address.sun_path);
                    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
                    ASSERT_EQ(
                        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
                    break;
                }
                case Dangling:
                    ASSERT_EQ(
                        ::symlink(
                            QByteArray("/nonexistent-share/data/" + t.name.toLatin1()).constData(),
                            name.constData()),
                        0);
                    break;
                case Circle:
                    ASSERT_EQ(::symlink(t.name.toLatin1().constData(), name.constData()), 0);
                    break;
                case Folder:
                    ASSERT_TRUE(QDir().mkpath(path(t.name)));
                    break;
                case LinkToFolder:
                    ASSERT_TRUE(QDir().mkpath(path("share")));
                    ASSERT_EQ(::symlink("share", name.constData()), 0);
                    break;
            }
            const QString told = QString(k.told).replace("NAME", t.name);
            struct stat before {};
            ASSERT_EQ(::lstat(name.constData(), &before), 0);
            const QString leadsTo = QFileInfo(path(t.name)).symLinkTarget();
            const QMap<QString, QByteArray> shippedBytes = [&] {
                QMap<QString, QByteArray> bytes;
                for (const QString& f : t.shipped) bytes.insert(f, test::fileBytes(path(f)));
                return bytes;
            }();
            const QString refusal =
                "The shipped " + t.caption + " were not brought into your data files. " +
                path(t.name) + " is no table file: " + told +
                ". Nothing was written under that name, and the shipped " + t.caption +
                " wait in the start folder for a start that finds your table "
                "there.";
            // Two starts: the first asks about the other table and brings it
            // in, the second asks nothing.
            for (int start = 1; start <= 2; ++start) {
                SCOPED_TRACE(start);
                MessageScript script;
                test::ModalGuard unasked;
                if (start == 1) answerQuestion("PUSHBUTTON1");
                ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
                EXPECT_EQ(test::dropWaitingModalAnswers(), 0);
                EXPECT_EQ(unasked.count, 0);
                ASSERT_FALSE(script.shown().isEmpty());
                EXPECT_EQ(script.shown().first().text, refusal)
                    << script.shown().first().text.toStdString();
                struct stat after {};
                ASSERT_EQ(::lstat(name.constData(), &after), 0);
                EXPECT_EQ(after.st_ino, before.st_ino);
                EXPECT_EQ(after.st_mode, before.st_mode);
                EXPECT_EQ(QFileInfo(path(t.name)).symLinkTarget(), leadsTo);
                for (auto it = shippedBytes.begin(); it != shippedBytes.end(); ++it)
                    EXPECT_EQ(test::fileBytes(path(it.key())), it.value())
                        << it.key().toStdString();
                EXPECT_FALSE(QFileInfo::exists(path(layouts ? "layout.olf" : "formats.olf")));
                // The other table was brought in.
                EXPECT_FALSE(QFileInfo::exists(path(layouts ? "_formats.dbf" : "_layout.dbf")));
                // The open says the same of the name.
                rt::Table table;
                EXPECT_FALSE(table.open(path(t.name), {true, true}));
                EXPECT_TRUE(table.lastError().contains(told)) << table.lastError().toStdString();
            }
            if (k.kind == Folder || k.kind == LinkToFolder) {
                EXPECT_TRUE(QDir(path(k.kind == Folder ? t.name : "share")).isEmpty());
            }
            if (listener >= 0) ::close(listener);

            // The share is back: the name leads to the clerk's table, which is
            // asked about and merged.
            ASSERT_TRUE(QFile::remove(path(t.name)) || QDir().rmdir(path(t.name)));
            for (const QString& f : QDir(path("away")).entryList(QDir::Files))
                ASSERT_TRUE(QFile::rename(path("away/" + f), path(f)));
            MessageScript script;
            answerQuestion("PUSHBUTTON1");
            ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
            EXPECT_EQ(test::dropWaitingModalAnswers(), 0);
            for (const QString& f : t.shipped) EXPECT_FALSE(QFileInfo::exists(path(f)));
            if (layouts)
                EXPECT_EQ(rows("layout.dbf", {"LODE", "FOID", "OT1"}), mergedLayouts("user smith"));
            else
                EXPECT_TRUE(rows("formats.dbf", {"FOID", "FODE"}).contains("PC99|my own stock"));
        }
    }
}

// A workstation whose layouts, stock formats and prayers (with their index)
// are links to the group's tables in another folder (of this disk, or of
// another file system, as a share is): the release start, answered "Yes" or
// "No", writes the files the links lead to and leaves the links as they are;
// the clerk's tables are kept as ever, no work file is left on either side,
// and a design saved afterwards goes into the group's table.
TEST_F(Upgrade, TablesReachedThroughLinksAreWrittenWhereTheLinksLead) {
    const struct {
        const char* name;
        bool yes;
        bool otherDisk;
    } cases[] = {
        {"Yes, a folder of this disk", true, false},
        {"No, a folder of this disk", false, false},
        {"Yes, another file system", true, true},
        {"No, another file system", false, true},
    };
    const QStringList linked = {"formats.dbf", "layout.dbf",  "layout.dbt",
                                "prayers.dbf", "prayers.dbt", "prname.ntx"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir_.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir_.path()));
        QTemporaryDir memory(QStringLiteral("/dev/shm/qf-share-XXXXXX"));
        if (c.otherDisk && !memory.isValid()) GTEST_SKIP() << "no /dev/shm";
        const QString share = c.otherDisk ? memory.path() : path("share");
        ASSERT_TRUE(QDir().mkpath(share));
        userLayouts();
        userFormats();
        userPrayers();
        shippedLayouts();
        shippedFormats();
        shippedPrayers();
        const auto before = snapshot();
        for (const QString& f : linked) {
            ASSERT_TRUE(QFile::copy(path(f), share + "/" + f));
            ASSERT_TRUE(QFile::remove(path(f)));
            ASSERT_TRUE(QFile::link(share + "/" + f, path(f)));
        }
        MessageScript script;
        if (!c.yes) script.answer(MessageAnswer::Yes);
        answerQuestion(c.yes ? "PUSHBUTTON1" : "PUSHBUTTON2");
        ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
        EXPECT_EQ(test::dropWaitingModalAnswers(), 0);
        for (const QString& f : linked)
            EXPECT_EQ(QFileInfo(path(f)).symLinkTarget(), share + "/" + f) << f.toStdString();
        const QString layouts = share + "/layout.dbf", memos = share + "/layout.dbt";
        if (c.yes) {
            EXPECT_EQ(recordsOf(layouts, memos, {"LODE", "FOID", "OT1"}),
                      mergedLayouts("user smith"));
            EXPECT_TRUE(recordsOf(share + "/formats.dbf", {}, {"FOID", "FODE"})
                            .contains("PC99|my own stock"));
        } else {
            EXPECT_EQ(test::fileBytes(layouts), before.value("_layout.dbf"));
            EXPECT_EQ(test::fileBytes(memos), before.value("_layout.dbt"));
            EXPECT_EQ(test::fileBytes(share + "/formats.dbf"), before.value("_formats.dbf"));
        }
        QStringList prayerNames =
            recordsOf(share + "/prayers.dbf", share + "/prayers.dbt", {"PRNAME"});
        prayerNames.sort();
        EXPECT_EQ(prayerNames, QStringList({"Psalm 23", "Requiem"}));
        EXPECT_NE(test::fileBytes(share + "/prname.ntx"), "stale");
        {
            data::CPPRAYERS prayers;
            EXPECT_EQ(prayers.order(), 1);
            for (const char* name : {"Psalm 23", "Requiem"})
                EXPECT_TRUE(prayers.seek(QString(name).leftJustified(30))) << name;
        }
        // The clerk's tables as they were, kept in the start folder.
        for (const auto& [copy, original] : {std::pair{"layout.olf", "layout.dbf"},
                                             {"layout.olt", "layout.dbt"},
                                             {"formats.olf", "formats.dbf"}})
            EXPECT_EQ(test::fileBytes(path(copy)), before.value(original)) << copy;
        ASSERT_FALSE(script.shown().isEmpty());
        const QString told = script.shown().last().text;
        EXPECT_TRUE(told.contains("your layouts in layout.olf and layout.olt"))
            << told.toStdString();
        EXPECT_EQ(QDir(share).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot),
                  linked);
        EXPECT_EQ(workFiles(), QStringList());
        EXPECT_EQ(QDir(dir_.path())
                      .entryList({".*.new", ".*.replace", ".qfstage-*"},
                                 QDir::AllEntries | QDir::Hidden | QDir::System),
                  QStringList());

        // A design saved now is in the group's table.
        rt::Table t;
        ASSERT_TRUE(t.open(path("layout.dbf"), {})) << t.lastError().toStdString();
        ASSERT_TRUE(t.append() && t.fieldPut("LODE", "Saved later") && t.fieldPut("FOID", "PC01") &&
                    t.commit() && t.close())
            << t.lastError().toStdString();
        EXPECT_TRUE(recordsOf(layouts, memos, {"LODE"}).contains("Saved later"));
        EXPECT_TRUE(QFileInfo(path("layout.dbf")).isSymLink());
    }
}

// The clerk's layouts are links to the group's tables; while the pass sets
// the clerk's table aside, the links are turned to another folder: the pass
// writes the files it took when it began, where the links led then, and the
// other folder's files stay byte for byte.
TEST_F(Upgrade, LinksTurnedElsewhereMidPassDoNotMoveTheReplace) {
    userLayouts();
    shippedLayouts();
    const QStringList linked = {"layout.dbf", "layout.dbt"};
    for (const char* folder : {"share", "elsewhere"}) ASSERT_TRUE(QDir().mkpath(path(folder)));
    for (const QString& f : linked) {
        ASSERT_TRUE(QFile::copy(path(f), path("elsewhere/" + f)));
        ASSERT_TRUE(QFile::rename(path(f), path("share/" + f)));
        ASSERT_TRUE(QFile::link(path("share/" + f), path(f)));
    }
    QMap<QString, QByteArray> elsewhere;
    for (const QString& f : linked) elsewhere.insert(f, test::fileBytes(path("elsewhere/" + f)));
    bool turned = false;
    const StepHook hook([&](const QString& step, const QString&) {
        if (step != "upgrade copy judged" || turned) return;
        turned = true;
        for (const QString& f : linked)
            EXPECT_TRUE(QFile::remove(path(f)) && QFile::link(path("elsewhere/" + f), path(f)));
    });
    MessageScript script;
    answerQuestion("PUSHBUTTON1");
    ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
    EXPECT_EQ(test::dropWaitingModalAnswers(), 0);
    ASSERT_TRUE(turned);
    EXPECT_EQ(
        recordsOf(path("share/layout.dbf"), path("share/layout.dbt"), {"LODE", "FOID", "OT1"}),
        mergedLayouts("user smith"));
    for (auto it = elsewhere.begin(); it != elsewhere.end(); ++it)
        EXPECT_EQ(test::fileBytes(path("elsewhere/" + it.key())), it.value())
            << it.key().toStdString();
}

// The copies a "No" says stay until they are removed stay so: the clerk
// copies the earlier layouts and stock formats back into use as the manual
// says and saves one more of each, so that every record of each copy is in
// use again; the next release's upgrade, answered "Yes", writes over neither.
TEST_F(Upgrade, CopiesToldToStayUntilRemovedStayOnceTheirRecordsAreBackInUse) {
    userLayouts();
    userFormats();
    shippedLayouts();
    shippedFormats();
    {
        MessageScript script;
        script.answer(MessageAnswer::Yes);
        answerQuestion("PUSHBUTTON2");
        ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
        ASSERT_FALSE(script.shown().isEmpty());
        EXPECT_TRUE(script.shown().last().text.endsWith("They stay until you remove them."))
            << script.shown().last().text.toStdString();
    }
    const QStringList copies = {"layout.olf", "layout.olt", "formats.olf"};
    QMap<QString, QByteArray> promised;
    for (const QString& f : copies) promised.insert(f, test::fileBytes(path(f)));
    for (const auto& [from, to] : {std::pair<QString, QString>{"layout.olf", "layout.dbf"},
                                   {"layout.olt", "layout.dbt"},
                                   {"formats.olf", "formats.dbf"}}) {
        ASSERT_TRUE(QFile::remove(path(to)));
        ASSERT_TRUE(QFile::copy(path(from), path(to)));
    }
    for (const auto& [table, field, code] :
         {std::tuple<QString, QString, QString>{"layout.dbf", "LODE", "Later"},
          {"formats.dbf", "FODE", "later stock"}}) {
        rt::Table t;
        ASSERT_TRUE(t.open(path(table), {})) << t.lastError().toStdString();
        ASSERT_TRUE(t.append() && t.fieldPut(field, code) && t.fieldPut("FOID", "PC77") &&
                    t.commit() && t.close())
            << t.lastError().toStdString();
    }
    shipRelease("Release 2");
    MessageScript script;
    answerQuestion("PUSHBUTTON1");
    ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
    EXPECT_EQ(test::dropWaitingModalAnswers(), 0);
    for (auto it = promised.begin(); it != promised.end(); ++it)
        EXPECT_EQ(test::fileBytes(path(it.key())), it.value()) << it.key().toStdString();
    EXPECT_TRUE(rows("layout.dbf", {"LODE"}).contains("Later"));
    EXPECT_TRUE(QFile::exists(path("layout2.olf")));
    EXPECT_TRUE(QFile::exists(path("formats2.olf")));
}

// Kept copies an older installation spelled in capitals are named as they
// are spelled, and one beside a copy in small letters is a copy of its own:
// both are named, neither is written over, and the clerk's table goes under
// the next number. Each holds a design found nowhere else.
TEST_F(Upgrade, KeptCopiesInCapitalsAreNamedAsSpelledBesideThoseInSmallLetters) {
    for (const bool small : {false, true}) {
        SCOPED_TRACE(small ? "beside copies in small letters" : "alone");
        QDir(dir_.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir_.path()));
        const auto copy = [&](const QString& design, const QString& table, const QString& memo) {
            test::writeTable(path("copy.dbf"), structureOf(data::LAYOUTS::columns()),
                             {{{"LODE", design}, {"FOID", "PC01"}, {"OT1", design}}});
            ASSERT_TRUE(QFile::rename(path("copy.dbf"), path(table)));
            ASSERT_TRUE(QFile::rename(path("copy.dbt"), path(memo)));
        };
        copy("Capital", "LAYOUT.OLF", "LAYOUT.OLT");
        if (small) copy("Small", "layout.olf", "layout.olt");
        userLayouts();
        shippedLayouts();
        const QMap<QString, QByteArray> before = snapshot();
        MessageScript script;
        answerQuestion("PUSHBUTTON1");
        ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
        EXPECT_EQ(test::dropWaitingModalAnswers(), 0);
        for (const QString& f : before.keys()) {
            if (f.endsWith(".olf", Qt::CaseInsensitive) ||
                f.endsWith(".olt", Qt::CaseInsensitive)) {
                EXPECT_EQ(test::fileBytes(path(f)), before.value(f)) << f.toStdString();
            }
        }
        ASSERT_FALSE(script.shown().isEmpty());
        const QString told = script.shown().last().text;
        EXPECT_TRUE(told.contains("your layouts in LAYOUT.OLF and LAYOUT.OLT"))
            << told.toStdString();
        EXPECT_EQ(told.contains("your layouts in layout.olf and layout.olt"), small)
            << told.toStdString();
        EXPECT_FALSE(told.contains("LAYOUT.OLF and layout.olt")) << told.toStdString();
        expectCopiesTrueOf(dir_.path(), told);
        EXPECT_EQ(recordsOf(path("LAYOUT.OLF"), path("LAYOUT.OLT"), {"LODE", "OT1"}),
                  QStringList{"Capital|Capital"});
        QStringList kept = QDir(dir_.path()).entryList({"layout*.ol?"}, QDir::Files);
        kept.sort(Qt::CaseSensitive);
        EXPECT_EQ(kept,
                  small ? QStringList({"LAYOUT.OLF", "LAYOUT.OLT", "layout.olf", "layout.olt",
                                       "layout2.olf", "layout2.olt"})
                        : QStringList({"LAYOUT.OLF", "LAYOUT.OLT", "layout2.olf", "layout2.olt"}))
            << kept.join(", ").toStdString();
    }
}

// A start folder the clerk may read but not write: the upgrade blames the
// folder, naming it, not a file in it; whether or not another member left
// the pass's lock file there, which the clerk may write. It finds so before
// the question: nothing is asked, and the one message says so in sentences.
TEST_F(Upgrade, AStartFolderTheClerkCannotWriteIsBlamedForIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as another user";
    constexpr uid_t kClerk = 4321;
    constexpr gid_t kUsers = 100;
    const QByteArray folder = QFile::encodeName(dir_.path());
    const QString share = path("share");
    const auto restore = qScopeGuard([&] {
        ::setfsuid(0);
        ::setfsgid(0);
        ::chmod(folder.constData(), 0700);
    });
    const auto lets = [](const QString& folder) {
        return ".\nHave the user root, who owns the folder " + folder +
               ", let this user write in it, then start the program again. The upgrade question "
               "was not asked.\n\nYour "
               "tables are unchanged";
    };
    const struct {
        const char* what;
        bool lockLeft;
        bool linked;  // the layouts linked into a folder this user may not write
        QString told;
    } cases[] = {
        {"no lock file", false, false,
         ": this user may not make or replace files in its folder " + QDir::cleanPath(dir_.path()) +
             lets(QDir::cleanPath(dir_.path()))},
        {"a lock file left", true, false,
         ": this user may not make or replace files in its folder " + QDir::cleanPath(dir_.path()) +
             lets(QDir::cleanPath(dir_.path()))},
        // The start folder may be written, the one its links lead to not.
        {"the layouts linked into a folder this user may not write", false, true,
         "Cannot replace " + path("layout.dbf") + ": it is a link to " + share +
             "/layout.dbf, and this user may not make or replace files in its folder " + share +
             lets(share)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dir_.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir_.path()));
        userLayouts();
        shippedLayouts();
        if (c.lockLeft) {
            writeFile(".qfupgrade.lock", "");
            ASSERT_EQ(::chown(QFile::encodeName(path(".qfupgrade.lock")).constData(), 4322, kUsers),
                      0);
            ASSERT_EQ(::chmod(QFile::encodeName(path(".qfupgrade.lock")).constData(), 0666), 0);
        }
        if (c.linked) {
            ASSERT_TRUE(QDir().mkpath(share));
            // Files this user may write, in a folder it may not write in;
            // the links in a start folder of its own.
            for (const char* f : {"layout.dbf", "layout.dbt"}) {
                ASSERT_TRUE(QFile::rename(path(f), share + "/" + f));
                ASSERT_TRUE(QFile::link(share + "/" + f, path(f)));
                ASSERT_EQ(::chmod(QFile::encodeName(share + "/" + f).constData(), 0666), 0);
            }
            ASSERT_EQ(::chmod(QFile::encodeName(share).constData(), 0755), 0);
            ASSERT_EQ(::chown(folder.constData(), kClerk, kUsers), 0);
        }
        ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
        const QMap<QString, QByteArray> before = snapshot();
        ::setfsgid(kUsers);
        ::setfsuid(kClerk);
        MessageScript script;
        test::ModalGuard unasked;
        ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
        ::setfsuid(0);
        ::setfsgid(0);
        EXPECT_EQ(unasked.count, 0);
        ASSERT_EQ(script.shown().size(), 1);
        const QString told = script.shown()[0].text;
        EXPECT_TRUE(told.startsWith("The shipped tables were not brought into your data files. "))
            << told.toStdString();
        EXPECT_TRUE(told.contains(c.told)) << told.toStdString();
        EXPECT_FALSE(told.contains("  ")) << told.toStdString();
        EXPECT_FALSE(told.contains("Permission denied")) << told.toStdString();
        EXPECT_EQ(snapshot(), before);
        ASSERT_EQ(::chmod(folder.constData(), 0700), 0);
    }
}

// The clerk's own links at the kept names, to an outside copy of the clerk's
// layouts byte for byte, hold none of the clerk's table: under "No" the
// table goes into an ordinary kept file under those names (the links give
// way as the copy they lead to is held there), and the outside copy stays
// byte for byte.
TEST_F(Upgrade, KeptNamesLinkedToACopyOfTheClerksTableHoldNoneOfIt) {
    userLayouts();
    const auto mine = snapshot();
    ASSERT_TRUE(QDir().mkpath(path("outside")));
    for (const char* f : {"layout.dbf", "layout.dbt"})
        ASSERT_TRUE(QFile::copy(path(f), path(QStringLiteral("outside/") + f)));
    ASSERT_TRUE(QFile::link(path("outside/layout.dbf"), path("layout.olf")));
    ASSERT_TRUE(QFile::link(path("outside/layout.dbt"), path("layout.olt")));
    shippedLayouts();
    MessageScript script;
    script.answer(MessageAnswer::Yes);
    answerQuestion("PUSHBUTTON2");
    ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
    EXPECT_EQ(test::fileBytes(path("outside/layout.dbf")), mine.value("layout.dbf"));
    EXPECT_EQ(test::fileBytes(path("outside/layout.dbt")), mine.value("layout.dbt"));
    for (const char* kept : {"layout.olf", "layout.olt"}) {
        SCOPED_TRACE(kept);
        EXPECT_FALSE(QFileInfo(path(kept)).isSymLink());
    }
    EXPECT_EQ(test::fileBytes(path("layout.olf")), mine.value("layout.dbf"));
    EXPECT_EQ(test::fileBytes(path("layout.olt")), mine.value("layout.dbt"));
    EXPECT_FALSE(QFile::exists(path("_layout.dbf")));
    ASSERT_FALSE(script.shown().isEmpty());
    const QString told = script.shown().last().text;
    EXPECT_TRUE(told.contains("your layouts in layout.olf and layout.olt")) << told.toStdString();
    EXPECT_EQ(workFiles(), QStringList());
}

// The copy giving way is moved aside to a free kept name; a link put at that
// name right after the judgement, to a file outside, is never replaced nor
// written through: the move is refused with the names told, the earlier
// copy, the clerk's table and the shipped files stay, and the start after
// the link is gone finishes the pass.
TEST_F(Upgrade, ALinkPutAtTheNameACopyIsMovedAsideToRefusesTheMove) {
    ASSERT_TRUE(QDir().mkpath(path("outside")));
    writeBytes(path("outside/table"), "outside table");
    // An earlier copy whose one design is still in use: it gives way.
    keptLayouts("Smith", "user smith");
    const QByteArray earlier = test::fileBytes(path("layout.olf"));
    const QByteArray earlierMemo = test::fileBytes(path("layout.olt"));
    userLayouts();
    const auto mine = snapshot();
    shippedLayouts();
    bool linked = false;
    StepHook hook([&](const QString& step, const QString&) {
        if (step == "upgrade copy judged" && !linked)
            linked = QFile::link(path("outside/table"), path("layout2.olf"));
    });
    {
        MessageScript script;
        answerQuestion("PUSHBUTTON1");
        ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
        ASSERT_TRUE(linked);
        EXPECT_EQ(test::fileBytes(path("outside/table")), "outside table");
        EXPECT_TRUE(QFileInfo(path("layout2.olf")).isSymLink());
        EXPECT_EQ(test::fileBytes(path("layout.olf")), earlier);
        EXPECT_EQ(test::fileBytes(QFile::exists(path("layout.olt")) ? path("layout.olt")
                                                                    : path("layout2.olt")),
                  earlierMemo);
        EXPECT_EQ(test::fileBytes(path("layout.dbf")), mine.value("layout.dbf"));
        EXPECT_EQ(test::fileBytes(path("layout.dbt")), mine.value("layout.dbt"));
        EXPECT_TRUE(QFile::exists(path("_layout.dbf")));
        ASSERT_FALSE(script.shown().isEmpty());
        const QString told = script.shown().last().text;
        EXPECT_TRUE(told.contains("Cannot rename " + path("layout.olf") + " to " +
                                  path("layout2.olf") + ": the name"))
            << told.toStdString();
    }
    ASSERT_TRUE(QFile::remove(path("layout2.olf")));
    MessageScript script;
    test::ModalGuard unasked;
    ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
    EXPECT_EQ(unasked.count, 0);
    EXPECT_EQ(test::fileBytes(path("outside/table")), "outside table");
    EXPECT_EQ(test::fileBytes(path("layout.olf")), mine.value("layout.dbf"));
    EXPECT_EQ(test::fileBytes(path("layout.olt")), mine.value("layout.dbt"));
    EXPECT_EQ(rows("layout.dbf", {"LODE", "FOID", "OT1"}), mergedLayouts("user smith"));
    EXPECT_FALSE(QFile::exists(path("_layout.dbf")));
    EXPECT_EQ(workFiles(), QStringList());
}

// A pass stopped once its record names its own copy, before the copy is
// written; the clerk's own links put at the copy's names then, to an outside
// copy of the clerk's layouts byte for byte, are no copy of the pass's. The
// next start goes on without asking: the clerk's layouts go into ordinary
// kept files under those names, and the outside copy stays byte for byte.
TEST_F(UpgradeTrial, LinksAtTheNamesOfACopyRecordedButNotWrittenAreNoneOfThePasss) {
    fresh();
    const QByteArray table = test::fileBytes(trial_ + "/layout.dbf");
    const QByteArray memo = test::fileBytes(trial_ + "/layout.dbt");
    startProgramKilledAt(trial_, "no", "upgrade copy judged", "/layout.olf");
    ASSERT_FALSE(QFileInfo(trial_ + "/layout.olf").exists());
    ASSERT_TRUE(QDir().mkpath(path("outside")));
    for (const QString f : {"layout.dbf", "layout.dbt"}) {
        ASSERT_TRUE(QFile::copy(trial_ + "/" + f, path("outside/" + f)));
        ASSERT_TRUE(QFile::link(path("outside/" + f), trial_ + "/layout.ol" + f.back()));
    }
    const auto [asked, said] = startHere("no");
    EXPECT_FALSE(asked);
    EXPECT_EQ(said, QStringList());
    EXPECT_EQ(test::fileBytes(path("outside/layout.dbf")), table);
    EXPECT_EQ(test::fileBytes(path("outside/layout.dbt")), memo);
    for (const char* kept : {"/layout.olf", "/layout.olt"}) {
        SCOPED_TRACE(kept);
        EXPECT_FALSE(QFileInfo(trial_ + kept).isSymLink());
    }
    EXPECT_EQ(test::fileBytes(trial_ + "/layout.olf"), table);
    EXPECT_EQ(test::fileBytes(trial_ + "/layout.olt"), memo);
    EXPECT_TRUE(told_.contains("layout.olf")) << told_.join(' ').toStdString();
    EXPECT_FALSE(QFile::exists(trial_ + "/_layout.dbf"));
}

}  // namespace
