/*
 * Checks the list of the five latest saved designs and what GETLAST5 rebuilds around it: GALAST5,
 * the recent items of the menu, and the tool bar. A test stores designs with chosen save times,
 * builds a shell, calls GETLAST5 and reads the results. As each call rebuilds the tool bar,
 * TOOLBAR() has to be asked for again afterwards. Other tests make the index file read-only for
 * the user, fail single disk flushes, or change the edition and network settings that decide which
 * items are present and enabled.
 */
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScopeGuard>
#include <QToolBar>
#include <QToolButton>

#include "common/settingsvalues.h"
#include "controls/fonthelpers.h"
#include "harness/failingflush.h"
#include "harness/filebytes.h"
#include "harness/othermember.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/gui/messagebox.h"
#include "shell/recentdesigns.h"
#include "shell/recentfixture.h"
#include "shell/shelltoolbar.h"
#include "shell/standardshellmenu.h"

using namespace qf::shell;

namespace {

class Recent : public qf::test::RecentTest {};

// Fills a name with blanks to 40 characters, so "Smith" gets 35 of them. GALAST5 keeps this
// padding, while the menu captions are trimmed.
QString padded(const QString& name) {
    return name.leftJustified(40, QLatin1Char(' '));
}

// The captions as the menu shows them, key-letter marks taken out.
QStringList recentCaptions(STANDARDSHELLMENU* menu) {
    // iconText() is what removes the marks: when none has been set, Qt derives it from the
    // caption, dropping a single & and turning && into one &.
    QStringList out;
    for (QAction* a : menu->item(28621)->menu()->actions())
        if (!a->isSeparator()) out << a->iconText();
    return out;
}

// A child window with the editing commands the tool bar reaches.
class Editor : public QWidget {
    Q_OBJECT
public:
    // The class has only two of the commands that the tool bar can send, so a button for another
    // one finds no receiver here.
    QStringList calls;
    Q_INVOKABLE void SAVE() { calls << "SAVE"; }
    Q_INVOKABLE void FONTBOLD() { calls << "FONTBOLD"; }
};

}  // namespace

TEST_F(Recent, NewestSavesOfEveryProductFirst) {
    // Dates are given as yyyymmdd and times as hh:mm:ss, so plain text order is also time order.
    saveDesign("PC01", padded("Smith"), "20260105", "10:00:00");
    saveDesign("FO02", padded("  Jones family"), "20260310", "09:30:00");
    saveDesign("YZ01", padded("Cohen"), "20260310", "09:30:00");  // same second, later record
    saveDesign("ZZ09", padded("Odd code"), "20260201", "12:00:00");
    // The December date is the latest of all, so this design would come first if deleted records
    // were counted.
    saveDesign("GM01", padded("Deleted"), "20261201", "12:00:00", true);
    STANDARDSHELLWINDOW* shell = makeShell();
    shell->GETLAST5();

    // Four designs remain, and one entry of single blanks fills the list up to its fixed length of
    // five.
    const QList<RecentDesign> expected = {{"YZ01", padded("Cohen")},
                                          {"FO02", padded("  Jones family")},
                                          {"ZZ09", padded("Odd code")},
                                          {"PC01", padded("Smith")},
                                          {" ", " "}};
    EXPECT_EQ(GALAST5, expected);
    STANDARDSHELLMENU* menu = shell->MENU();
    // The start of the format code decides the word before the dash, as FO02 gives "Folder". ZZ09
    // matches no product and shows its name alone. The blanks around "  Jones family" are trimmed.
    EXPECT_EQ(recentCaptions(menu), (QStringList{"Yahrzeit - Cohen", "Folder - Jones family",
                                                 "Odd code", "Prayer Card - Smith"}));
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(menu->hyperLabel(13000 + n).name, "OPENITEM" + QByteArray::number(n));
        EXPECT_EQ(menu->hyperLabel(13000 + n).description, menu->item(13000 + n)->text());
    }
    // The fifth entry is blank, so it gets no menu item. The placeholder 28622 has to be gone too.
    EXPECT_EQ(menu->item(13005), nullptr);
    EXPECT_EQ(menu->item(28622), nullptr);
    EXPECT_TRUE(QFileInfo::exists(path("last5.ntx")));

    // A later save of another product goes to the top after the rebuild.
    saveDesign("BK03", padded("Rivers"), "20260311", "08:00:00");
    shell->GETLAST5();
    EXPECT_EQ(GALAST5.first(), (RecentDesign{"BK03", padded("Rivers")}));
    EXPECT_EQ(recentCaptions(shell->MENU()).first(), "Bookmark - Rivers");
    // With BK03 there are five real designs: the blank entry has gone and the oldest design takes
    // the last place.
    EXPECT_EQ(GALAST5.last(), (RecentDesign{"PC01", padded("Smith")}));
}

// A start folder where the program once ran as another user: its
// last5.ntx is that user's, and the clerk may only read it. The recent
// designs are still listed newest first, nothing is said, and the file
// stays byte for byte.
TEST_F(Recent, AnotherUsersIndexFileIsLeftAndTheListStillReads) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: acting as another user";
    // These ids need no accounts on the machine, because the system calls used here take bare
    // numbers.
    constexpr uid_t kClerk = 4321, kOther = 4322;
    constexpr gid_t kGroup = 100;
    saveDesign("PC01", padded("Smith"), "20260105", "10:00:00");
    STANDARDSHELLWINDOW* shell = makeShell();
    shell->GETLAST5();
    saveDesign("FO02", padded("Jones"), "20260310", "09:30:00");  // after the file was built
    const QByteArray folder = QFile::encodeName(dir_.path());
    const qf::test::RootAgainAtEnd asRoot(folder.toStdString());
    // The clerk owns the folder and both layout files, so the index file is the only one of these
    // that belongs to someone else. Its mode 0644 lets the clerk read it but not write it.
    ASSERT_EQ(::chown(folder.constData(), kClerk, kGroup), 0);
    ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    for (const char* f : {"layout.dbf", "layout.dbt"})
        ASSERT_EQ(::chown(QFile::encodeName(path(f)).constData(), kClerk, kGroup), 0);
    const QByteArray index = QFile::encodeName(path("last5.ntx"));
    ASSERT_EQ(::chown(index.constData(), kOther, kGroup), 0);
    ASSERT_EQ(::chmod(index.constData(), 0644), 0);
    const QByteArray before = qf::test::readAll(path("last5.ntx"));
    // Only the listing runs as the clerk. Root returns before the checks, and work that follows
    // them may need its rights.
    qf::test::actAs(kClerk, kGroup);
    qf::rt::MessageScript script;
    shell->GETLAST5();
    qf::test::actAs(0, 0);
    EXPECT_TRUE(script.shown().isEmpty());
    // FO02 was saved after the index file was written, so its first place shows that the order was
    // not simply taken from the old file.
    EXPECT_EQ(GALAST5.mid(0, 2),
              (QList<RecentDesign>{{"FO02", padded("Jones")}, {"PC01", padded("Smith")}}));
    // As owner of the folder the clerk could delete or replace the file despite its mode, so the
    // unchanged bytes show that the shell left it alone.
    EXPECT_EQ(qf::test::readAll(path("last5.ntx")), before);
}

// A disk that fails a flush of the recent designs' order (its bytes, or its
// folder's names once it took its name), from then on or once: each listing
// tells it with the disk to bring back, a second one too, and never keeps
// the order in memory unsaid; with the disk back the designs are listed.
TEST_F(Recent, EachFailingFlushOfTheOrderIsToldEveryTime) {
    saveDesign("PC01", padded("Smith"), "20260105", "10:00:00");
    STANDARDSHELLWINDOW* shell = makeShell();
    qf::test::FailingFlush disk;
    // Short names for the switches inside `disk`: flushes counts the flushes so far, failAt is the
    // number of the one that fails, with 0 for none, and once limits the failure to that single
    // flush.
    int& flushes = disk.flushes;
    int& failAt = disk.failAt;
    bool& once = disk.once;
    // Runs one listing and returns the texts of the messages it showed. The counter starts at 0
    // each time, so failAt is counted from the start of that listing.
    const auto listed = [&] {
        qf::rt::MessageScript script;
        flushes = 0;
        shell->GETLAST5();
        QStringList told;
        for (const auto& m : script.shown()) told << m.text;
        return told;
    };
    // This run without a failure measures how many flushes one listing makes. With 2, the loops
    // below try flush 1 and flush 2, each failing once and then lastingly, which makes four cases.
    ASSERT_EQ(listed(), QStringList());
    const int points = flushes;
    ASSERT_GE(points, 2);
    for (int n = 1; n <= points; ++n)
        for (const bool failsOnce : {true, false}) {
            SCOPED_TRACE(QStringLiteral("flush %1 of %2%3")
                             .arg(n)
                             .arg(points)
                             .arg(failsOnce ? ", once" : ", from then on")
                             .toStdString());
            once = failsOnce;
            // The second pass checks that a failed listing is not taken as done: the same failure
            // has to be reported again.
            for (int time = 0; time < 2; ++time) {
                failAt = n;
                const QStringList told = listed();
                // Exactly one message is expected, even when every flush after the first failing
                // one fails as well.
                ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
                EXPECT_TRUE(told[0].contains("Input/output error") &&
                            told[0].contains("\nBring back the disk that holds "))
                    << told[0].toStdString();
            }
            // Turns the failures off, after which a listing must be silent and correct again, with
            // nothing left over from the failed ones.
            failAt = 0;
            EXPECT_EQ(listed(), QStringList());
            EXPECT_EQ(GALAST5.first(), (RecentDesign{"PC01", padded("Smith")}));
        }
}

TEST_F(Recent, ListEndsAtTheFirstDesignWithoutSaveTime) {
    saveDesign("PC01", padded("Oldest"), "20260101", "10:00:00");
    saveDesign("PC01", padded("No time"), "20260102", "");
    saveDesign("AK01", padded("Newest"), "20260103", "10:00:00");
    makeShell()->GETLAST5();
    // In date order the design without a time comes second and ends the list there. "Oldest" has a
    // time but lies behind it, so it is left out as well.
    EXPECT_EQ(GALAST5,
              (QList<RecentDesign>{
                  {"AK01", padded("Newest")}, {" ", " "}, {" ", " "}, {" ", " "}, {" ", " "}}));
    EXPECT_EQ(recentCaptions(shell_->MENU()), QStringList{"Acknowledgment - Newest"});
}

TEST_F(Recent, AnAmpersandInADesignNameShowsAsTyped) {
    // Qt takes a single & in a caption as the mark of a key letter, so the name shows as typed
    // only if the menu stores it doubled.
    saveDesign("PC01", padded("Smith & Sons"), "20260101", "10:00:00");
    saveDesign("FO01", padded("A&B"), "20260102", "10:00:00");
    makeShell()->GETLAST5();
    EXPECT_EQ(recentCaptions(shell_->MENU()),
              (QStringList{"Folder - A&B", "Prayer Card - Smith & Sons"}));
    // The status line describes the item with the name as stored.
    EXPECT_EQ(shell_->MENU()->hyperLabel(13002).description, "Prayer Card - Smith & Sons");
}

TEST_F(Recent, EmptyOrMissingTableGivesFiveEmptyEntries) {
    STANDARDSHELLWINDOW* shell = makeShell();
    shell->GETLAST5();
    // Empty entries hold a single blank in both fields, not an empty string, and code that looks
    // for them has to compare with that.
    EXPECT_EQ(GALAST5, QList<RecentDesign>(5, RecentDesign{" ", " "}));
    EXPECT_TRUE(recentCaptions(shell->MENU()).isEmpty());
}

TEST_F(Recent, RebuiltToolBarIsHiddenWithOnlyHebrewDatesDisabled) {
    STANDARDSHELLWINDOW* shell = makeShell();
    shell->GETLAST5();
    MYTOOLBAR* bar = shell->TOOLBAR();
    ASSERT_NE(bar, nullptr);
    // Leave marks on the old bar; none may survive the rebuild.
    bar->DISABLEITEM(13115);
    // 13130 is pressed and 13120 enabled, the opposite of how a new bar starts, so either mark
    // would show if the old bar were kept.
    bar->CLICKITEM(13130);
    bar->ENABLEITEM(13120);
    shell->GETLAST5();
    bar = shell->TOOLBAR();
    ASSERT_NE(bar, nullptr);
    // The shell itself is not shown in this test, so isVisible() would be false in any case.
    // isVisibleTo() tells whether the bar would appear together with the shell.
    EXPECT_FALSE(bar->isVisibleTo(shell));

    const struct {
        int id;
        const char* tip;
    } buttons[] = {
        {13115, "Save Changes"},
        {13117, "Print"},
        {13121, "Select object"},
        {13122, "Edit Text"},
        {13124, "Select background"},
        {13123, "Preview"},
        {13119, "Select Prayer"},
        {13120, "Calculate Hebrew dates"},
        {13133, "Color"},
        {13130, "Bold"},
        {13131, "Italic"},
        {13132, "Underline"},
        {13111, "Left Align Text"},
        {13112, "Center Text"},
        {13113, "Right Align Text"},
        {13114, "Justify Text"},
        {13109, "Quick Help"},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.id);
        QAction* a = bar->item(b.id);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->toolTip(), QString::fromLatin1(b.tip));
        // Only 13120 starts disabled, although it was enabled on the previous bar; 13115 was
        // disabled there and is enabled again.
        EXPECT_EQ(a->isEnabled(), b.id != 13120);
        EXPECT_FALSE(bar->ISCLICKED(b.id));
    }
    EXPECT_EQ(bar->item(13119)->text(), "Prayers");

    // Bands in order: main strip, face box, size box, formatting strip.
    ASSERT_NE(bar->band("FNAME"), nullptr);
    ASSERT_NE(bar->band("FSIZE"), nullptr);
    ASSERT_NE(bar->band("SUBTOOLBAR"), nullptr);
    QList<QWidget*> order;
    // Ordinary buttons have widgets too, but those carry no object name, so this filter keeps just
    // the named bands.
    for (QAction* a : bar->actions())
        if (QWidget* w = bar->widgetForAction(a); w && !w->objectName().isEmpty()) order << w;
    EXPECT_EQ(order,
              (QList<QWidget*>{bar->band("FNAME"), bar->band("FSIZE"), bar->band("SUBTOOLBAR")}));
    EXPECT_EQ(bar->actions().indexOf(bar->item(13120)), 8) << "the main strip comes first";
    // The shell keeps its own pointers to the two boxes, and these have to follow to the new bar,
    // because the old boxes go with the old one.
    EXPECT_EQ(shell->O_FACECB.data(), bar->faceBox());
    EXPECT_EQ(shell->O_SIZECB.data(), bar->sizeBox());
    EXPECT_EQ(bar->faceBox()->toolTip(), "Font name");
    EXPECT_EQ(bar->sizeBox()->toolTip(), "Font size");
    EXPECT_EQ(bar->faceBox()->count(), qf::GAFONTS.size());
    EXPECT_EQ(bar->sizeBox()->count(), 26);
    EXPECT_EQ(bar->sizeBox()->itemText(14), "20");
    EXPECT_EQ(bar->sizeBox()->itemText(25), "72");
    EXPECT_TRUE(bar->faceBox()->currentText().isEmpty());
    EXPECT_TRUE(bar->sizeBox()->currentText().isEmpty());
}

TEST_F(Recent, ToolBarButtonsReachTheActiveWindowThroughTheMenu) {
    showShell();
    shell_->GETLAST5();
    auto* editor = new Editor;
    QMdiSubWindow* sub = shell_->CANVASAREA()->addSubWindow(editor);
    sub->show();
    shell_->CANVASAREA()->setActiveSubWindow(sub);
    shell_->TOOLBAR()->show();
    // The button carries only an id; the menu's hyperlabel for that id gives the method to call,
    // here SAVE for 13115 and FONTBOLD for 13130.
    shell_->TOOLBAR()->item(13115)->trigger();
    shell_->TOOLBAR()->item(13130)->trigger();
    shell_->TOOLBAR()->item(13121)->trigger();  // no EDITLAYOUT here: nothing happens
    EXPECT_EQ(editor->calls, (QStringList{"SAVE", "FONTBOLD"}));
}

TEST_F(Recent, RebuildKeepsDisabledItemsAndDropsEditionItems) {
    // Each row lists items that must be there and items that must be gone. 28644 to 28646 appear
    // only with the edition set, 28647 and 28650 only without it, and 28648 and 28659 in both
    // cases.
    struct Case {
        QByteArray ini;
        QList<int> kept;
        QList<int> gone;
    } cases[] = {
        {"", {28647, 28648, 28650, 28659}, {28644, 28645, 28646}},
        {"Edition=Harwick\n",
         {28644, 28645, 28646, 28648, 28659},
         {28647, 28650, 28651, 28652, 28653, 28654, 28655, 28656, 28657, 28658}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini.toStdString());
        // The settings are written before the shell is built, so that each round starts with its
        // own edition.
        writeSettings(c.ini);
        STANDARDSHELLWINDOW* shell = makeShell();
        shell->MENU()->DISABLEITEM(28615);  // an open product's item
        shell->GETLAST5();
        for (int id : c.kept) EXPECT_NE(shell->MENU()->item(id), nullptr) << id;
        for (int id : c.gone) EXPECT_EQ(shell->MENU()->item(id), nullptr) << id;
        // The disabled state has to be carried over the rebuild. The neighbour 28616 was not
        // touched and shows that nothing else was disabled along with it.
        EXPECT_FALSE(shell->MENU()->item(28615)->isEnabled());
        EXPECT_TRUE(shell->MENU()->item(28616)->isEnabled());
        EXPECT_TRUE(shell->MENU()->item(28635)->isEnabled());
        // Editing commands have no item but reach their method.
        EXPECT_EQ(shell->MENU()->hyperLabel(13122).name, "EDITFORM");
        EXPECT_EQ(shell->MENU()->hyperLabel(13120).description, "Calculate Hebrew dates");
        // An id without a label gives an empty name, so a caller can ask for any id.
        EXPECT_EQ(shell->MENU()->hyperLabel(13116).name, "");
    }
    // GNETPATH is a global that GETLAST5 takes into account, so it is cleared right after the call
    // and doesn't reach later tests.
    qf::GNETPATH = path("elsewhere");
    {
        qf::rt::MessageScript script;  // the folder is out of reach: local tables, with a warning
        shell_->GETLAST5();
    }
    qf::GNETPATH.clear();
    EXPECT_FALSE(shell_->MENU()->item(28635)->isEnabled()) << "reindex with a network folder";
}

TEST_F(Recent, ToolBarHiddenWhenTheLastChildGoes) {
    showShell();
    shell_->GETLAST5();
    // The child has no parent and is only entered in the shell's list. REMOVECHILD takes it out of
    // the list without deleting it, which is why the test does so at the end.
    auto* child = new QWidget;
    shell_->ACHILDWINDOWS.append(child);
    shell_->TOOLBAR()->show();
    // The bar was shown just before and this was the only entry, so emptying the list is what
    // hides it.
    shell_->REMOVECHILD(child);
    EXPECT_FALSE(shell_->TOOLBAR()->isVisible());
    delete child;
}

#include "recent_test.moc"
