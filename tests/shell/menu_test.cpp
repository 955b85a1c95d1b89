/*
 * Checks the shell's menus and old-style tool bars: the items they are built with, and the command
 * each one sends when triggered. A menu item's id leads to a hyperlabel, whose name is the
 * command. In a full shell that name is tried on the shell's own methods, then on the registered
 * commands, then on the active child window. Tests of a menu alone watch its chosen signal, while
 * tests of the shell use child windows that record their calls. The numeric ids tie items, labels
 * and tool bar buttons together, so they have to agree wherever they are used.
 */
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

#include "harness/fakedesktop.h"
#include "harness/modal.h"
#include "runtime/gui/messagebox.h"
#include "shell/emptyshellmenu.h"
#include "shell/shellfixture.h"
#include "shell/shelltoolbar.h"
#include "shell/standardshellmenu.h"

using namespace qf::shell;

namespace {

class Menu : public qf::test::ShellTest {};

// An editor-like child window with commands of its own.
class CommandChild : public QWidget {
    Q_OBJECT
public:
    // Each method adds its own name, so the list shows which commands arrived and in what order.
    QStringList calls;
    // Q_INVOKABLE enters the method in the meta-object, so it can be called by its name at run
    // time. As the class is declared in a source file, the generated moc file has to be included
    // at the end.
    Q_INVOKABLE void EDITLAYOUT() { calls << "EDITLAYOUT"; }
    Q_INVOKABLE void SAVE() { calls << "SAVE"; }
};

// Leaves out separators and returns the captions as stored, with their & marks and any shortcut
// text after a tab.
QStringList captions(const QList<QAction*>& actions) {
    QStringList out;
    for (QAction* a : actions)
        if (!a->isSeparator()) out << a->text();
    return out;
}

}  // namespace

TEST_F(Menu, BarItemsAndAccelerators) {
    STANDARDSHELLMENU built(makeShell());  // as built, before the shell's rebuild
    STANDARDSHELLMENU* menu = &built;
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(captions(menu->actions()), (QStringList{"&Selection", "&Utilities", "&Help", "&About",
                                                      "&Online", "O&rder Blank Stationery"}));
    EXPECT_EQ(captions(menu->item(28628)->menu()->actions()),
              (QStringList{"&View\\Edit Prayers", "&Print Prayers"}));
    // The recent designs submenu still holds its single placeholder here, as no design has been
    // listed in this menu.
    EXPECT_EQ(captions(menu->item(28621)->menu()->actions()), QStringList{"selections"});

    // Empty braces stand for no shortcut. Ids 28644 and 28657 share the name WEB8, so a command
    // name doesn't identify one item; the id does.
    struct Case {
        int id;
        QByteArray name;
        QKeySequence key;
        QString description;
    } cases[] = {
        {28624, "FILEEXIT", QKeySequence(Qt::ALT | Qt::Key_F4), "End of application"},
        {28638, "HELPCONTENTS", QKeySequence(Qt::Key_F1), "Index of help"},
        {28615, "OPENPRAYERCARDS", {}, ""},
        {28644, "WEB8", {}, ""},
        {28657, "WEB8", {}, ""},
        {28642, "HELPABOUT", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(menu->hyperLabel(c.id).name, c.name);
        EXPECT_EQ(menu->item(c.id)->shortcut(), c.key);
        EXPECT_EQ(menu->item(c.id)->statusTip(), c.description);
    }
    // The key after the tab is display text only; the shortcut that works is the one checked in
    // the loop.
    EXPECT_EQ(menu->item(28624)->text(), QStringLiteral("E&xit\tAlt+F4"));
    EXPECT_EQ(menu->hyperLabel(28608).helpContext, QStringLiteral("File"));
}

TEST_F(Menu, CommandsGoToTheShellThenTheActiveChildElseNowhere) {
    showShell();
    STANDARDSHELLWINDOW* shell = shell_.get();
    STANDARDSHELLMENU* menu = shell->MENU();
    // The MDI area takes over the child widgets through their subwindows, so the test doesn't
    // delete them.
    auto* first = new CommandChild;
    auto* second = new CommandChild;
    shell->CANVASAREA()->addSubWindow(first)->show();
    QMdiSubWindow* active = shell->CANVASAREA()->addSubWindow(second);
    active->show();
    // Sets the active window explicitly, so the result doesn't depend on which window happened to
    // get the focus.
    shell->CANVASAREA()->setActiveSubWindow(active);

    // A shell method: the manual, missing here, is reported by the shell.
    qf::rt::MessageScript script;
    menu->item(28639)->trigger();
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_TRUE(script.shown()[0].text.contains("qf_manual.pdf"));

    // A child method: only the active child runs it.
    menu->REGISTERITEM(28609, {"EDITLAYOUT", "&Bookmarks", {}, {}});
    // Both children have EDITLAYOUT, so the untouched list of the first one shows that inactive
    // windows are not tried.
    menu->item(28609)->trigger();
    EXPECT_EQ(second->calls, QStringList{"EDITLAYOUT"});
    EXPECT_TRUE(first->calls.isEmpty());

    // Neither has it: nothing at all happens.
    menu->REGISTERITEM(28610, {"HEBREWDATES", "&Calendars", {}, {}});
    menu->item(28610)->trigger();
    shell->dispatchCommand("SELECTIONS");  // the recent placeholder's name
    shell->CANVASAREA()->setActiveSubWindow(nullptr);
    // The same item worked a moment ago; with no active child its command finds no receiver, and
    // the list stays at one call.
    menu->item(28609)->trigger();
    EXPECT_EQ(second->calls, QStringList{"EDITLAYOUT"});
    // This is still the message about the manual: a command without a receiver is not reported to
    // the user.
    EXPECT_EQ(script.shown().size(), 1);
}

TEST_F(Menu, RegisteredCommandsRunAfterShellMethodsAndBeforeChildren) {
    showShell();
    QStringList ran;
    // Commands are registered for the class and not for one shell, so the handler is given the
    // shell that dispatched the command.
    STANDARDSHELLWINDOW::registerCommand("OPENREGISTERTEST", [&](STANDARDSHELLWINDOW& s) {
        EXPECT_EQ(&s, shell_.get());
        ran << "registered";
    });
    // A registered name that is also a shell method: the method wins.
    STANDARDSHELLWINDOW::registerCommand("WINDOWCASCADE",
                                         [&](STANDARDSHELLWINDOW&) { ran << "cascade"; });
    shell_->dispatchCommand("OPENREGISTERTEST");
    shell_->dispatchCommand("WINDOWCASCADE");
    EXPECT_EQ(ran, QStringList{"registered"});
    EXPECT_TRUE(STANDARDSHELLWINDOW::hasCommand("OPENREGISTERTEST"));
    EXPECT_FALSE(STANDARDSHELLWINDOW::hasCommand("OPENNOTHING"));
}

TEST_F(Menu, AcceleratorsReachHelpIndexAndExit) {
    // Gives F1 a help file to open. Its content doesn't matter, as only the recorded call is
    // checked.
    writeFile("QF_Help.chm", "help");
    qf::test::FakeDesktop desktop;
    showShell();
    QTest::keyClick(shell_.get(), Qt::Key_F1);
    // The call may be recorded after the key event has returned, so the test waits before it reads
    // the list.
    ASSERT_TRUE(desktop.waitForCalls(1));
    EXPECT_EQ(desktop.calls(),
              QStringList("xchm file:" + path("QF_Help.chm") + "#xchm:/contents.html"));
    EXPECT_TRUE(shell_->isVisible());
    // The key event goes straight to the widget and not through a window manager, so it is the
    // program's own shortcut that ends the shell.
    QTest::keyClick(shell_.get(), Qt::Key_F4, Qt::AltModifier);
    EXPECT_TRUE(shell_->LQUITING);
    EXPECT_FALSE(shell_->isVisible());
}

// On a machine without a printer the program's printer is the PDF file a
// print set-up shows as chosen, so the first print opens it without the
// set-up having been visited.
TEST_F(Menu, WithoutAPrinterThePrinterIsTheFileTheSetupShows) {
    if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "a printer is installed";
    // HOME points into the test folder while the shell is built, because the printer's file name
    // is settled then. It is put back before the printer is checked, and the name still lies in
    // the test folder.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", path("home").toLocal8Bit());
    ASSERT_TRUE(QDir().mkpath(path("home")));
    QPrinter* printer = makeShell()->PRINTER();
    qputenv("HOME", home);
    EXPECT_EQ(printer->outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(printer->outputFileName(), path("home/print.pdf"));
    QString shown;
    QString file;
    // Reads the print dialog while it is open and then rejects it, so nothing in it is applied.
    // The widgets are found by the object names Qt gives them, which are not part of its public
    // interface and could change with Qt.
    qf::test::onNextModal([&](QWidget* w) {
        shown = w->findChild<QComboBox*>(QStringLiteral("printers"))->currentText();
        file = w->findChild<QLineEdit*>(QStringLiteral("filename"))->text();
        qobject_cast<QDialog*>(w)->reject();
    });
    QPrintDialog setup(printer, shell_.get());
    setup.exec();
    EXPECT_EQ(shown, "Print to File (PDF)");
    EXPECT_EQ(file, printer->outputFileName());
    QPainter page;
    // begin() opens the output file and end() finishes it, so a file with content shows that
    // printing works although the set-up was never accepted.
    ASSERT_TRUE(page.begin(printer));
    page.end();
    EXPECT_TRUE(QFileInfo(path("home/print.pdf")).size() > 0);
}

TEST_F(Menu, ItemOperationsById) {
    STANDARDSHELLMENU built(makeShell());  // with its placeholder
    STANDARDSHELLMENU* menu = &built;
    QSignalSpy chosen(menu, &STANDARDSHELLMENU::chosen);

    // The last argument is the id of the item to insert before. 28622 is the placeholder, so the
    // new item lands ahead of it in the same submenu.
    ASSERT_TRUE(menu->INSERTITEM(13001, "&1 PC01 Rose", 28622));
    EXPECT_FALSE(menu->INSERTITEM(13001, "again", 28622));  // id taken
    // No item has the id 99999, so there is no place to insert at and the call is refused.
    EXPECT_FALSE(menu->INSERTITEM(13002, "nowhere", 99999));
    QMenu* recent = menu->item(28621)->menu();
    EXPECT_EQ(captions(recent->actions()), (QStringList{"&1 PC01 Rose", "selections"}));
    menu->item(13001)->trigger();
    EXPECT_EQ(chosen.count(), 0);  // no hyperlabel yet
    menu->REGISTERITEM(13001, {"OPENITEM1", "&1 PC01 Rose", {}, {}});
    menu->item(13001)->trigger();
    ASSERT_EQ(chosen.count(), 1);
    // Argument 0 of the signal is the item id and argument 1 is the command name.
    EXPECT_EQ(chosen[0][1].toByteArray(), QByteArray("OPENITEM1"));
    // Takes away only the label. The item stays and can be triggered, but it sends nothing.
    menu->UNREGISTERITEM(13001);
    menu->item(13001)->trigger();
    EXPECT_EQ(chosen.count(), 1);

    menu->DELETEITEM(28622);
    EXPECT_EQ(menu->item(28622), nullptr);
    EXPECT_EQ(captions(recent->actions()), QStringList{"&1 PC01 Rose"});

    menu->DISABLEITEM(28628);  // a whole submenu
    EXPECT_FALSE(menu->item(28628)->isEnabled());
    menu->ENABLEITEM(28628);
    EXPECT_TRUE(menu->item(28628)->isEnabled());
    menu->DISABLEITEM(28615);
    EXPECT_FALSE(menu->item(28615)->isEnabled());

    // Item 13001 sits inside this submenu, so its id has to stop resolving as well.
    menu->DELETEITEM(28621);  // a submenu with its items
    EXPECT_EQ(menu->item(28621), nullptr);
    EXPECT_EQ(menu->item(13001), nullptr);
}

TEST(EmptyShellMenu, ItemsAcceleratorsAndToolBarChooseTheirCommands) {
    QWidget window;
    // The window is the parent and deletes the menu.
    auto* menu = new EMPTYSHELLMENU(&window);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(captions(menu->actions()), QStringList({"&File", "&Help"}));
    EXPECT_EQ(captions(menu->actions()[0]->menu()->actions()),
              QStringList({"&Open...\tCtrl+O", "P&rint Setup...", "&Send...", "E&xit\tAlt+F4"}));
    EXPECT_EQ(captions(menu->actions()[1]->menu()->actions()),
              QStringList({"&Index\tF1", "&Using Help", "&About..."}));
    const struct {
        int id;
        const char* name;
        const char* description;
        const char* context;
    } items[] = {
        {32001, "FILEOPEN", "Open a file", "File_Open"},
        {16696, "FILEPRINTERSETUP", "Setup printer options", "File_Printer_Setup"},
        {16698, "MAILDLG", "Send Mail via MS Exchange", ""},
        {16700, "FILEEXIT", "End of application", "File_Exit"},
        {16702, "HELPINDEX", "Index of help", "Help_Index"},
        {16703, "HELPUSINGHELP", "How to use help", "Help_UsingHelp"},
        {32031, "HELPABOUT", "About application", ""},
    };
    for (const auto& i : items) {
        const HYPERLABEL label = menu->hyperLabel(i.id);
        EXPECT_EQ(label.name, QByteArray(i.name)) << i.id;
        EXPECT_EQ(label.description, i.description) << i.id;
        EXPECT_EQ(label.helpContext, i.context) << i.id;
        ASSERT_NE(menu->item(i.id), nullptr) << i.id;
        EXPECT_EQ(menu->item(i.id)->statusTip(), i.description) << i.id;
    }

    QSignalSpy chosen(menu, &STANDARDSHELLMENU::chosen);
    window.show();
    window.activateWindow();
    // Shortcuts work only in the active window, so keys sent before the activation could be lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_F1);
    QTest::keyClick(&window, Qt::Key_F4, Qt::AltModifier);
    // No shell is connected to this menu, so FILEEXIT is merely signalled and the window stays
    // open for the checks that follow.
    ASSERT_EQ(chosen.size(), 3);
    EXPECT_EQ(chosen[0][1].toByteArray(), "FILEOPEN");
    EXPECT_EQ(chosen[1][1].toByteArray(), "HELPINDEX");
    EXPECT_EQ(chosen[2][1].toByteArray(), "FILEEXIT");

    const QList<QAction*> buttons = menu->toolBar()->actions();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->toolTip(), "Open File");
    EXPECT_EQ(buttons[1]->toolTip(), "Help");
    EXPECT_FALSE(buttons[0]->icon().isNull());
    // The buttons are pressed in reverse order, so the signals show which button sent which
    // command. Three came from the keys, so these two are entries 3 and 4.
    buttons[1]->trigger();
    buttons[0]->trigger();
    ASSERT_EQ(chosen.size(), 5);
    // The Help button sends HELPABOUT, whereas the F1 key sent HELPINDEX.
    EXPECT_EQ(chosen[3][0].toInt(), 32031);
    EXPECT_EQ(chosen[3][1].toByteArray(), "HELPABOUT");
    EXPECT_EQ(chosen[4][1].toByteArray(), "FILEOPEN");
}

TEST(OldToolBar, InsertsButtonsAndSeparatorsByPlace) {
    MYOLDTOOLBAR bar(nullptr);
    bar.APPENDITEM(13115, toolPicture(ToolPicture::Save), "Save Changes");
    bar.APPENDITEM(13117, toolPicture(ToolPicture::Print), "Print");
    QToolBar* sub = bar.ADDSUBTOOLBARBAND("SUBTOOLBAR", 230);
    // Lists a strip as ids with 0 for a separator. An action without an id in its data, such as
    // the widget action of a band, also gives 0.
    auto ids = [](const QToolBar* strip) {
        QList<int> out;
        for (QAction* a : strip->actions()) out << (a->isSeparator() ? 0 : a->data().toInt());
        return out;
    };

    // The rows build on each other. From 13115, 13117 the first gives 13115, 13121, 13117 and the
    // second puts a separator in front. The band follows at index 4, and 13122 and 13123 come
    // after it. State 4 leaves a button enabled and 0 disables it; state 5 with style 2 gives a
    // checkable button that starts pressed.
    const struct {
        int button, command, before, state, style;
        const char* bar;
        bool inserted;
    } cases[] = {
        {2, 13121, 2, 4, 0, "", true},             // before the second: 1-based
        {0, 0, 1, 4, 0, "", true},                 // a separator first
        {3, 13122, -1, 0, 0, "", true},            // at the end, disabled
        {10, 13130, 1, 5, 2, "SUBTOOLBAR", true},  // a pressed check button
        {4, 13123, 99, 4, 0, "", true},            // past the end: at the end
        {1, 13124, 1, 4, 0, "NOBAR", false},
        {18, 13125, 1, 4, 0, "", false},  // no such picture
        {-1, 13125, 1, 4, 0, "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bar.INSERTITEM(c.button, c.command, c.before, c.state, c.style, c.bar),
                  c.inserted)
            << c.button << " " << c.bar;
    // The main strip also holds the sub-tool-bar band's widget action.
    EXPECT_EQ(ids(&bar).mid(0, 4), QList<int>({0, 13115, 13121, 13117}));
    EXPECT_EQ(ids(&bar).mid(5), QList<int>({13122, 13123}));
    EXPECT_EQ(ids(sub), QList<int>({13130}));
    EXPECT_TRUE(bar.item(13121)->isEnabled());
    EXPECT_FALSE(bar.item(13122)->isEnabled());
    EXPECT_TRUE(bar.item(13130)->isCheckable());
    EXPECT_TRUE(bar.ISCLICKED(13130));
    EXPECT_FALSE(bar.item(13121)->icon().isNull());

    QSignalSpy chosen(&bar, &MYTOOLBAR::commandChosen);
    bar.item(13121)->trigger();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].toInt(), 13121);
}

#include "menu_test.moc"
