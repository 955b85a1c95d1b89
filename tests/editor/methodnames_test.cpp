// Menus, tool bars, context menus and owner callbacks name the method they
// call. A mistyped name only greys an item or does nothing, so every name is
// resolved here on the class that receives it.

#include <gtest/gtest.h>

#include <QAction>
#include <QDirIterator>
#include <QFile>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QSet>

#include "app/programcommands.h"
#include "controls/picturecontrols.h"
#include "controls/richtextcontrols.h"
#include "dialogs/contextmenus.h"
#include "editor/layouteditor.h"
#include "editor/sheetprinter.h"
#include "editorshell.h"
#include "imaging/zelpaintlibctrl.h"
#include "prayers/prayerselection.h"
#include "products/calendars/calendar1.h"
#include "products/postcards/postcards.h"
#include "products/prayercards/prayercardsprofile.h"
#include "products/programs/programs.h"
#include "products/regbook/regbook.h"
#include "products/yahrzeit/yahrzeit.h"
#include "runtime/gui/dispatch.h"
#include "runtime/richtext/richedit.h"
#include "shell/shelltoolbar.h"
#include "shell/standardshellmenu.h"

namespace qf {
namespace {

bool answers(const QMetaObject& receiver, const QString& name) {
    for (int i = 0; i < receiver.methodCount(); ++i)
        if (QString::fromLatin1(receiver.method(i).name()) == name) return true;
    return false;
}

bool answersAny(const QList<const QMetaObject*>& receivers, const QString& name) {
    for (const QMetaObject* receiver : receivers)
        if (answers(*receiver, name)) return true;
    return false;
}

// Items of the products' menus that have no operation: they show disabled
// and nothing answers them.
const QSet<QString> kWithoutOperation = {
    "ADDNUMBERFIELD", "ADDNUMBERFIELD270", "ADDNUMBERFIELD90", "REVERSESTUB", "NUMCHANGE",
};

// The classes of the products that answer their own menus' items: editor
// subclasses, and the calendar object for its own menu.
const QList<const QMetaObject*> kProductEditors = {
    &POSTCARDS::staticMetaObject, &REGBOOK::staticMetaObject,   &PROGRAMS::staticMetaObject,
    &YAHRZEIT::staticMetaObject,  &CALENDAR1::staticMetaObject,
};

// The edit items every window offers: without the owner's method they act
// on the rich-text control with the focus.
bool focusAnswers(const QString& name) {
    if (name == u"CLEAR") return true;  // deleteSelection()
    return answers(rt::RichEdit::staticMetaObject, name.toLower());
}

TEST(MethodNames, EveryContextMenuItemIsAnsweredByTheEditor) {
    const QStringList classes = ContextMenu::menuClasses();
    ASSERT_FALSE(classes.isEmpty());
    QSet<QString> unanswered;
    QSet<QString> named;
    for (const QString& menuClass : classes) {
        ContextMenu menu(menuClass, nullptr);
        ASSERT_TRUE(menu.isValid()) << menuClass.toStdString();
        for (int id : menu.itemIds()) {
            const QString method = menu.method(id);
            if (method.isEmpty()) continue;  // a submenu
            named.insert(method);
            const bool answered = answers(LayoutEditor::staticMetaObject, method) ||
                                  focusAnswers(method) || answersAny(kProductEditors, method);
            if (kWithoutOperation.contains(method))
                EXPECT_FALSE(answered) << method.toStdString() << " is answered: off the list";
            else if (!answered)
                unanswered.insert(menuClass + ": " + method);
        }
    }
    EXPECT_TRUE(unanswered.isEmpty()) << QStringList(unanswered.values()).join(", ").toStdString();
    for (const QString& m : kWithoutOperation)
        EXPECT_TRUE(named.contains(m)) << m.toStdString() << " is in no menu: off the list";
}

// Every string literal handed to invokeMethod or hasMethod in the program,
// by file, with the classes that receive it.
struct NamedCall {
    const char* file;
    const char* name;
    QList<const QMetaObject*> receivers;  // empty: an owner callback no window takes yet
};

const QList<NamedCall>& namedCalls() {
    const QMetaObject* editor = &LayoutEditor::staticMetaObject;
    const QMetaObject* picture = &ACONTROL::staticMetaObject;
    const QMetaObject* frame = &TCONTROL::staticMetaObject;
    const QMetaObject* rich = &MULTIRICH::staticMetaObject;
    static const QList<NamedCall> calls = {
        {"src/editor/editorwindow.cpp", "FORMATNOTIFY", {rich}},
        {"src/editor/editorinteraction.cpp", "FILENAME", {picture, frame}},
        {"src/controls/richtextcontrols.cpp", "__REDRAW", {editor}},
        {"src/controls/picturedrawing.cpp", "IMAGEWIDTH", {picture, frame}},
        {"src/controls/picturedrawing.cpp", "IMAGEHEIGHT", {picture, frame}},
        {"src/shell/quickhelpcommand.cpp", "QUICKHELP", {editor}},
        {"src/shell/standardshellwindow.cpp",
         "ACTIVATE",
         {editor, &prayers::PRAYERSELECTION::staticMetaObject}},
        {"src/shell/systemsetcommand.cpp",
         "tablesFolder",
         {editor, &prayers::PRAYERSELECTION::staticMetaObject}},
        {"src/shell/fontstate.cpp", "RTFSETFONT", {editor}},
        {"src/imaging/zelpaintlib.cpp", "ONZELPAINTLIB", {&ZELPAINTLIBCTRL::staticMetaObject}},
        {"src/dialogs/printdialog.cpp", "UPFORMAT", {editor}},
        {"src/addresses/mergedialog.cpp", "UPFORMAT", {editor}},
        {"src/dialogs/printabort.cpp", "ABORT", {&SheetPrinter::staticMetaObject}},
        {"src/products/calendars/calendar1.cpp", "EDITCHANGE", {editor}},
        // Owner callbacks, made only when the owner has them; the windows
        // that take them (the Hebrew dates, address book, picture and scan
        // dialogs of later products) are not built yet.
        {"src/controls/datepicker.cpp", "UPDATEAFTERDATEPICK", {}},
        // The stand-alone calendar asks its owner; no window of the program
        // makes one.
        {"src/products/calendars/calendarwindow.cpp", "INDATELIST", {}},
        // Asked, not called: the post-card editor answers it.
        {"src/editor/objectkind.cpp", "MERGEINSERT", {&POSTCARDS::staticMetaObject}},
        // The merge selection's print hand-over to the post-card editor.
        {"src/addresses/mergedialog.cpp", "MERGEPRINT", {&POSTCARDS::staticMetaObject}},
        // The page the merge selection's printer set-up opens on.
        {"src/addresses/mergedialog.cpp", "MERGEPAGE", {&POSTCARDS::staticMetaObject}},
        {"src/controls/smallcontrols.cpp", "OPENEDIT", {}},
        {"src/imaging/zelmultipage.cpp", "ONZELPAINTLIBMULTI", {}},
        {"src/imaging/zelpaintlibctrl.cpp", "ONZELPAINTLIB", {}},
        {"src/imaging/zelpaintlibctrl.cpp", "ONTRACKSELECTION", {}},
        {"src/runtime/scanner/zeltwain.cpp", "ONTWAINSTATECHANGE", {}},
        {"src/runtime/scanner/zeltwain.cpp", "ONTWAINSOURCEOPEN", {}},
        {"src/runtime/scanner/zeltwain.cpp", "ONTWAINDIBACQUIRE", {}},
        {"src/runtime/scanner/zeltwain.cpp", "ONTWAINERROR", {}},
        {"src/util/controls/zeltimercontrol.cpp", "ONZELTIMER", {}},
    };
    return calls;
}

// (file, name) of every literal the sources hand to invokeMethod or
// hasMethod as the method name, the alternatives of a ?: included.
QSet<QString> literalsInSources() {
    const QString root =
        qEnvironmentVariable("QF_SOURCE_DIR", QStringLiteral(QF_SOURCE_DIR_DEFAULT));
    static const QRegularExpression call(
        QStringLiteral(R"((?:invokeMethod|hasMethod)\(\s*[^,()]+(?:\([^()]*\))?\s*,\s*([^,)]*))"));
    static const QRegularExpression literal(QStringLiteral(R"re("(\w+)")re"));
    QSet<QString> found;
    QDirIterator it(root + QStringLiteral("/src"), {QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(file.readAll());
        const QString relative = path.mid(root.size() + 1);
        for (auto m = call.globalMatch(text); m.hasNext();) {
            const QString argument = m.next().captured(1);
            for (auto l = literal.globalMatch(argument); l.hasNext();)
                found.insert(relative + u':' + l.next().captured(1));
        }
    }
    return found;
}

TEST(MethodNames, EveryNamedCallIsListedAndAnsweredByItsReceiver) {
    const QSet<QString> inSources = literalsInSources();
    ASSERT_FALSE(inSources.isEmpty()) << "sources not found under QF_SOURCE_DIR";
    QSet<QString> listed;
    for (const NamedCall& c : namedCalls()) {
        const QString key = QString::fromLatin1(c.file) + u':' + QLatin1String(c.name);
        listed.insert(key);
        EXPECT_TRUE(inSources.contains(key)) << key.toStdString() << " is called no more";
        if (!c.receivers.isEmpty()) {
            EXPECT_TRUE(answersAny(c.receivers, QLatin1String(c.name))) << key.toStdString();
        }
    }
    for (const QString& key : inSources)
        EXPECT_TRUE(listed.contains(key)) << key.toStdString() << " has no receiver listed here";
}

// The shell's menu and tool bar with the program's commands registered as
// at start: each item's name is a method of the shell, a command registered
// with it, a method of an editor it hands the command to, or a window class.
class ShellMethodNames : public test::EditorShellTest {
protected:
    void SetUp() override {
        EditorShellTest::SetUp();
        registerProgramCommands();
        openShell(prayerCardsProfile());
    }
    bool resolves(const QByteArray& name) const {
        return rt::hasMethod(shell_.get(), name.constData()) ||
               shell::STANDARDSHELLWINDOW::hasCommand(name) ||
               answers(LayoutEditor::staticMetaObject, QString::fromLatin1(name)) ||
               answersAny(kProductEditors, QString::fromLatin1(name)) || name == "HELPABOUT";
    }
};

TEST_F(ShellMethodNames, EveryMenuAndToolBarItemResolves) {
    shell::STANDARDSHELLMENU* menu = shell_->MENU();
    ASSERT_NE(menu, nullptr);
    QStringList unresolved;
    for (int id : menu->itemIds()) {
        const QByteArray name = menu->hyperLabel(id).name;
        if (name.isEmpty() || name.startsWith('_')) continue;  // a submenu
        if (!resolves(name)) unresolved << QString::number(id) + u' ' + QLatin1String(name);
    }
    EXPECT_TRUE(unresolved.isEmpty()) << unresolved.join(", ").toStdString();

    shell::MYTOOLBAR* bar = shell_->TOOLBAR();
    ASSERT_NE(bar, nullptr);
    int buttons = 0;
    for (QAction* a : bar->findChildren<QAction*>()) {
        bool isId = false;
        const int id = a->data().toInt(&isId);
        if (!isId || id == 0 || bar->item(id) != a) continue;
        ++buttons;
        const QByteArray name = menu->hyperLabel(id).name;
        EXPECT_FALSE(name.isEmpty()) << "tool-bar item " << id << " has no menu registration";
        EXPECT_TRUE(name.isEmpty() || resolves(name)) << id << ' ' << name.constData();
    }
    EXPECT_GT(buttons, 0);
}

}  // namespace
}  // namespace qf
