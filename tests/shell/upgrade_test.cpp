// The release upgrade: shipped _layout, _formats, _prayers and _maildata
// tables brought into the user's, with the question when layouts or stock
// formats meet; and the rebuild of a missing prayer index.

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>

#include "common/settingsvalues.h"
#include "data/dbfreadtool.h"
#include "data/tables.h"
#include "harness/modal.h"
#include "harness/startfolderfixture.h"
#include "runtime/gui/messagebox.h"
#include "shell/datafiles.h"
#include "shell/releaseupgrade.h"
#include "shell/settingstable.h"
#include "shell/standardshellwindow.h"

namespace {

using namespace qf;
using qf::rt::MessageAnswer;
using qf::rt::MessageScript;
using qf::test::Row;

QList<rt::FieldDef> structureOf(const QList<data::Column>& columns) {
    return data::toStructure(columns);
}

// Answers the upgrade question with one of its buttons, or closes it.
void answerQuestion(const char* button) {
    // The handler has to be set before the code under test opens the window, because the answer is
    // given from inside that call. An ASSERT in here leaves just this handler; the test body goes
    // on after it.
    test::onNextModal([button](QWidget* w) {
        ASSERT_EQ(w->windowTitle(), "WARNING!!!");
        if (!button) {
            w->close();
            return;
        }
        // Buttons are found by object name. PUSHBUTTON1 is "&Yes" and PUSHBUTTON2 is "&No", as
        // ClosingTheQuestionChangesNoFile checks.
        auto* b = w->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr);
        b->click();
    });
}

// A test fills the start folder with the user...() and shipped...() writers, runs the upgrade,
// then looks at the result through rows(), snapshot() and workFiles(). The writers overlap on
// purpose: each pair shares one key and has at least one key of its own on the shipped side, so a
// result shows which side won and whether new records came in. Changing a record here changes the
// expected lists and counts of several tests.
class Upgrade : public qf::test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        // The deleted "Gone" layout of userLayouts() must not turn up in a merged table. The
        // upgrade runner sets the same before it upgrades.
        rt::Table::setDeletedHidden(true);
    }
    void TearDown() override {
        // GNETPATH is a global that outlives the test. Left set, it would point the next test at a
        // folder of this one.
        GNETPATH.clear();
        StartFolderTest::TearDown();
    }

    // Three live records and a deleted one. Smith/PC01 meets a shipped layout, while the two
    // Jones/PC01 records share a key among themselves and must both survive a merge.
    void userLayouts() {
        test::writeTable(path("layout.dbf"), structureOf(data::LAYOUTS::columns()),
                         {{{"LODE", "Smith"}, {"FOID", "PC01"}, {"OT1", "user smith"}},
                          {{"LODE", "Jones"}, {"FOID", "PC01"}, {"OT1", "user jones"}},
                          {{"LODE", "Jones"}, {"FOID", "PC01"}, {"OT1", "user jones again"}},
                          {{"LODE", "Gone"}, {"FOID", "PC01"}, {"_DELETED", true}}});
    }
    // Written out of key order, so that the sorted result of a merge cannot come from plain
    // copying. Smith/PC01 is also the user's; Adams/FO01 and Smith/FO01 are new.
    void shippedLayouts(bool withMemo = true) {
        test::writeTable(path("_layout.dbf"), structureOf(data::LAYOUTS::columns()),
                         {{{"LODE", "Smith"}, {"FOID", "PC01"}, {"OT1", "shipped smith"}},
                          {{"LODE", "Adams"}, {"FOID", "FO01"}, {"OT1", "shipped adams"}},
                          {{"LODE", "Smith"}, {"FOID", "FO01"}, {"OT1", "shipped smith fo"}}});
        // The table is written whole first and then loses its memo file, so its records stay
        // readable but the OT1 texts are gone.
        if (!withMemo) QFile::remove(path("_layout.dbt"));
    }
    // PC01 is in both tables and PC99 only here. XDEV is 5 here and 0 in the shipped PC01, which
    // tells the two records apart after a merge.
    void userFormats() {
        // An older structure: one column more than the release has.
        auto old = structureOf(data::FORMATS::columns());
        old.append({"OLDCOL", 'C', 5, 0});
        test::writeTable(path("formats.dbf"), old,
                         {{{"FOID", "PC01"}, {"FODE", "mine"}, {"XDEV", 5}, {"OLDCOL", "x"}},
                          {{"FOID", "PC99"}, {"FODE", "my own stock"}}});
    }
    // FO01 leaves XDEV out while PC01 sets it to 0, so a merge that turned blank into zero, or
    // zero into blank, would show in rows().
    void shippedFormats() {
        test::writeTable(path("_formats.dbf"), structureOf(data::FORMATS::columns()),
                         {{{"FOID", "PC01"}, {"FODE", "shipped"}, {"XDEV", 0}},
                          {{"FOID", "FO01"}, {"FODE", "folder"}}});
    }
    void userPrayers() {
        test::writeTable(path("prayers.dbf"), structureOf(data::CPPRAYERS::columns()),
                         {{{"PRNAME", "Psalm 23"}, {"PRTEXT", "user psalm"}}});
        // Plain text in place of an index. It only has to be there, so that a test can see whether
        // the upgrade removed it or left it alone.
        writeFile("prname.ntx", "stale");
    }
    void shippedPrayers() {
        test::writeTable(path("_prayers.dbf"), structureOf(data::CPPRAYERS::columns()),
                         {{{"PRNAME", "Requiem"}, {"PRTEXT", "shipped requiem"}},
                          {{"PRNAME", "Psalm 23"}, {"PRTEXT", "shipped psalm"}}});
    }
    // Two records with the same name and different cities: both have to stay, and the shipped John
    // Smith of Dover has to give way to them. With Jane Doe added, a merge gives 3 records.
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
        // Holds for finished tables only: a merged or installed table must carry no deleted
        // records. userLayouts() writes one, so reading its untouched file through here would
        // fail.
        EXPECT_EQ(t["deleted"].toInt(), 0) << file.toStdString();
        for (const QJsonValue& v : t["records"].toArray()) {
            QStringList values;
            // A blank value becomes empty text and a number its digits, so a format without XDEV
            // ends in "|" and one with zero in "|0". A misspelt field name also gives empty text,
            // not an error.
            for (const QString& f : fields) values << v.toObject()[f].toVariant().toString();
            out << values.join('|');
        }
        return out;
    }
    // File names with their whole contents, so comparing two snapshots finds a file that was
    // added, removed or altered. Subfolders are not entered.
    QMap<QString, QByteArray> snapshot() const {
        QMap<QString, QByteArray> files;
        for (const QString& f : QDir(dir_.path()).entryList(QDir::Files))
            files.insert(f, test::fileBytes(path(f)));
        return files;
    }
    QStringList workFiles() const {
        // The pattern "_*" also catches shipped tables not yet used up, so an empty list means
        // both that the work files are cleared away and that each shipped file was consumed.
        return QDir(dir_.path()).entryList({"nustru.*", "temp.*", "lname.ntx", "_*"}, QDir::Files);
    }
};

TEST_F(Upgrade, YesMergesEveryTableKeepingCopies) {
    everyTableOnBothSides();
    const auto before = snapshot();

    MessageScript script;
    answerQuestion("PUSHBUTTON1");
    ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
    // The script records message boxes, not the question itself, so an empty list means that the
    // merge reported no trouble.
    EXPECT_TRUE(script.shown().isEmpty());

    // One record per key across the sources, in key order; the user's wins,
    // and the user's own records that share a key all stay.
    EXPECT_EQ(rows("layout.dbf", {"LODE", "FOID", "OT1"}),
              QStringList({"Adams|FO01|shipped adams", "Jones|PC01|user jones",
                           "Jones|PC01|user jones again", "Smith|FO01|shipped smith fo",
                           "Smith|PC01|user smith"}));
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
    // Equal bytes show that the old tables were kept whole, with their deleted records and old
    // structure, and not written anew from what was read.
    for (const auto& [copy, original] : kept)
        EXPECT_EQ(test::fileBytes(path(copy)), before.value(original)) << copy;
    EXPECT_EQ(workFiles(), QStringList());
    // An index made for the old records would not fit the merged ones. It is removed here and
    // comes back through REBUILDPRAYERINDEX below.
    EXPECT_FALSE(QFile::exists(path("prname.ntx")));

    // The next start: nothing left to ask or merge; the prayer index returns.
    const auto after = snapshot();
    // No answer is set up for this call: the first run used up the shipped files, so there is
    // nothing to ask about.
    ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
    EXPECT_EQ(snapshot(), after);
    shell::REBUILDPRAYERINDEX(nullptr);
    data::CPPRAYERS prayers;
    // Order 1 shows that the rebuilt index was opened along with the table, which the seek depends
    // on.
    EXPECT_EQ(prayers.order(), 1);
    // The name is padded with blanks to 30 characters before it is looked up.
    EXPECT_TRUE(prayers.seek(QString("Requiem").leftJustified(30)));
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
    // Queued ahead, since the confirmation comes up while the click on "No" is still being handled
    // inside RELEASEUPGRADE.
    script.answer(MessageAnswer::Yes);
    answerQuestion("PUSHBUTTON2");
    ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
    // An ASSERT, because the lines below index the first message.
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].caption, "WARNING!!");
    EXPECT_EQ(script.shown()[0].text,
              "Are you sure? This action will permanently delete all layouts you may have "
              "entered and Saved");
    EXPECT_EQ(script.shown()[0].buttons, rt::MessageButtons::YesNo);

    // The shipped files are compared under their new names with their bytes from before, so "No"
    // puts them in place unchanged and does not merge.
    EXPECT_EQ(test::fileBytes(path("layout.dbf")), before.value("_layout.dbf"));
    EXPECT_EQ(test::fileBytes(path("layout.dbt")), before.value("_layout.dbt"));
    EXPECT_EQ(test::fileBytes(path("formats.dbf")), before.value("_formats.dbf"));
    EXPECT_EQ(test::fileBytes(path("layout.olf")), before.value("layout.dbf"));
    EXPECT_EQ(test::fileBytes(path("layout.olt")), before.value("layout.dbt"));
    EXPECT_EQ(test::fileBytes(path("formats.olf")), before.value("formats.dbf"));
    // Nothing was shipped for these two tables, so even the stale prayer index has to stay: its
    // table has not changed.
    for (const char* f : {"prayers.dbf", "prayers.dbt", "prname.ntx", "maildata.dbf"})
        EXPECT_EQ(test::fileBytes(path(f)), before.value(f)) << f;
    EXPECT_EQ(workFiles(), QStringList());
}

// Closing the question, also after taking back a "No", touches nothing.
TEST_F(Upgrade, ClosingTheQuestionChangesNoFile) {
    userLayouts();
    shippedLayouts();
    // The user has no prayers table, so this one could be installed without a question. It must
    // still wait when the question is closed.
    shippedPrayers();
    const auto before = snapshot();
    MessageScript script;
    // Answers the confirmation that follows "No", which takes the "No" back.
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
        // The click returns only after the confirmation has been answered, so this sees the state
        // after the "No" was taken back. It has to be read before close().
        stayedOpen = w->isVisible();
        w->close();
    });
    // False tells the caller not to go on with the start; a merge, a replacement or an
    // installation gives true.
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
        // The cases share one start folder, so the files left by the case before are cleared
        // first.
        for (const QString& f : QDir(dir_.path()).entryList(QDir::Files)) QFile::remove(path(f));
        // Prayers and addresses meet in each case and are merged without a question of their own,
        // so the checks on them below hold whether or not one was asked.
        userPrayers();
        shippedPrayers();
        userAddresses();
        shippedAddresses();
        if (c.layoutsMeet) {
            userLayouts();
            shippedLayouts(c.shippedMemo);
        }
        // Compared only in the case without the shipped memo; in the first case there is no layout
        // table at all.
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
        // The user's two John Smiths and the shipped Jane Doe; the shipped John Smith is dropped.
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
    // A damaged shipped table does not stop the start: the result is still true, and the trouble
    // is told in a message.
    ASSERT_TRUE(shell::RELEASEUPGRADE(nullptr));
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_TRUE(script.shown()[0].text.startsWith("The shipped stock formats could not be merged"));
    EXPECT_EQ(test::fileBytes(path("formats.dbf")), formatsBefore);
    // Only the damaged file is left. The shipped prayers were used up, and the failed merge left
    // no work file behind.
    EXPECT_EQ(workFiles(), QStringList({"_formats.dbf"}));
    // The other tables go on.
    EXPECT_EQ(rows("prayers.dbf", {"PRNAME"}), QStringList({"Psalm 23", "Requiem"}));
}

TEST_F(Upgrade, ShippedTablesAreInstalledWhereTheUserHasNone) {
    shippedLayouts();
    shippedFormats();
    shippedPrayers();
    shippedAddresses();
    // The shipped memo file has to replace this one. Beside the installed layout table, the old
    // file would give its records the wrong texts.
    writeFile("layout.dbt", "orphan memo");  // no table of its own
    const auto before = snapshot();
    MessageScript script;
    // No answer is set up, as no user table meets a shipped one.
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
    // A second, empty prayers table in the start folder. An index built beside the wrong table
    // would appear here and fail the check below.
    test::writeTable(path("prayers.dbf"), structureOf(data::CPPRAYERS::columns()), {});
    GNETPATH = path("net/");
    MessageScript script;
    shell::REBUILDPRAYERINDEX(nullptr);
    EXPECT_TRUE(script.shown().isEmpty());
    EXPECT_TRUE(QFile::exists(path("net/prname.ntx")));
    EXPECT_FALSE(QFile::exists(path("prname.ntx")));
    data::CPPRAYERS prayers;
    // Zeta was written first, so Alpha as the first record shows that the table is read in index
    // order.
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
    // The settings table is left out because the shell repairs it before it asks, so it may change
    // even when the question is closed.
    const auto dataFiles = [this] {
        auto files = snapshot();
        files.remove("sysset.dbf");
        return files;
    };
    const auto untouched = dataFiles();
    {
        // The shell runs its post-set-up while it is constructed, so the answer has to be ready
        // before the object is declared. The block ends the first shell before the second one
        // starts on the same folder.
        answerQuestion(nullptr);
        shell::STANDARDSHELLWINDOW shell;
        EXPECT_TRUE(shell.ended());
        EXPECT_FALSE(shell.isVisible());
    }
    EXPECT_EQ(dataFiles(), untouched);
    {
        answerQuestion("PUSHBUTTON1");
        shell::STANDARDSHELLWINDOW shell;
        EXPECT_FALSE(shell.ended());
    }
    // The first shell changed nothing, so the second meets the same tables: PC01 from both sides
    // becomes one record, PC99 is the user's and FO01 is shipped.
    EXPECT_EQ(rows("formats.dbf", {"FOID"}), QStringList({"FO01", "PC01", "PC99"}));
    // The table started with three columns; the repair brings it to nine.
    EXPECT_EQ(test::dbfreadFields(test::readWithDbfread(path("sysset.dbf"))).size(), 9);
    EXPECT_EQ(workFiles(), QStringList());
}

// The whole post-set-up on a start folder of an older release: an old
// settings table, the user's four tables and the four shipped ones.
TEST_F(Upgrade, ShellUpgradesAnOlderStartFolder) {
    // Both answers run on the same starting files, so the differing counts at the end come from
    // the answer alone.
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        for (const QString& f : QDir(dir_.path()).entryList(QDir::Files)) QFile::remove(path(f));
        test::writeTable(path("sysset.dbf"), {{"LPMFEDGE", 'L', 1, 0}, {"LRITEDGE", 'L', 1, 0}},
                         {{{"LPMFEDGE", false}}});
        everyTableOnBothSides();
        const auto before = snapshot();
        MessageScript script;
        // Only "No" asks for a confirmation, so only then is an answer queued.
        if (!yes) script.answer(MessageAnswer::Yes);
        answerQuestion(yes ? "PUSHBUTTON1" : "PUSHBUTTON2");
        {
            shell::STANDARDSHELLWINDOW shell;
            EXPECT_FALSE(shell.ended());
        }
        EXPECT_EQ(test::dbfreadFields(test::readWithDbfread(path("sysset.dbf"))).size(), 9);
        // The false written to the old settings table has to survive the repair and reach the
        // global.
        EXPECT_FALSE(GLPMFEDGE);
        // Each of the four tables has a shipped counterpart here, so each old one is kept whether
        // it was merged or replaced.
        for (const char* base : {"layout", "formats", "prayers", "maildata"})
            EXPECT_EQ(test::fileBytes(path(QString(base) + ".olf")),
                      before.value(QString(base) + ".dbf"))
                << base;
        EXPECT_EQ(QDir(dir_.path())
                      .entryList({"nustru.*", "temp.*", "lname.ntx", "_*", "oldsys.*", "sysnew.*"},
                                 QDir::Files),
                  QStringList());
        EXPECT_TRUE(QFile::exists(path("prname.ntx")));
        // "Yes" gives the user's 3 live layouts and the 2 shipped ones with new keys, 5 in all;
        // "No" leaves just the 3 shipped.
        EXPECT_EQ(rows("layout.dbf", {"LODE"}).size(), yes ? 5 : 3);
        EXPECT_EQ(rows("maildata.dbf", {"LASTNAME"}).size(), yes ? 3 : 2);
        // "Yes" gives PC01, PC99 and FO01; "No" leaves the shipped PC01 and FO01, and the user's
        // own PC99 remains only in the kept copy.
        EXPECT_EQ(rows("formats.dbf", {"FOID"}).size(), yes ? 3 : 2);
    }
}

}  // namespace
