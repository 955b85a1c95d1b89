#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <functional>

#include "common/settingsvalues.h"
#include "controls/editorprompts.h"
#include "data/tables.h"
#include "dialogs/contextmenus.h"
#include "dialogs/designdialogs.h"
#include "dialogs/sysset.h"
#include "editor/designrenderer.h"
#include "editor/editorlaunch.h"
#include "editor/editorwindow.h"
#include "editor/objectkind.h"
#include "editor/productprofile.h"
#include "editor/selectionframe.h"
#include "editor/shippedfolder.h"
#include "editorshell.h"
#include "harness/modal.h"
#include "harness/startfolderfixture.h"
#include "prayers/prayercommands.h"
#include "prayers/prayerselection.h"
#include "products/prayercards/prayercardsprofile.h"
#include "runtime/fs/startfolder.h"
#include "runtime/gui/dispatch.h"
#include "runtime/gui/messagebox.h"
#include "runtime/richtext/richlayout.h"
#include "runtime/richtext/rtfreader.h"
#include "shell/recentdesigns.h"
#include "shell/shelltoolbar.h"
#include "shell/standardshellmenu.h"

namespace qf {
namespace {

using rt::MessageAnswer;

QString gLastFormat;
QString gLastLayout;

// The prayer-card values the window reads.
const ProductProfile& testProfile() {
    static const ProductProfile p = [] {
        ProductProfile p;
        p.editorClass = "PRAYERCARDS";
        p.prefix = "PC";
        p.defaultFormat = "PC01";
        p.defaultStartKey = "PC010";
        p.shellOpenMethod = "OPENPRAYERCARDS";
        p.menuItem = 28615;
        p.windowName = "PrayerCards";
        p.initialCaption = "PrayerCards";
        p.titlePrefix = "Prayer Card - ";
        p.lastFormatGlobal = &gLastFormat;
        p.lastLayoutGlobal = &gLastLayout;
        p.loadCaptionPrefix = "Prayer Card  -  ";
        p.captionWord = "Prayer Card ";
        p.closeCaption = "Changes to Prayer Cards";
        p.chooserTitle = "Select a prayer card";
        p.canvasMenus = {"DMENU", "DMENU", "DMENU", "DMENU"};
        return p;
    }();
    return p;
}

// A descriptor of `type` at canvas (x, y) of size w x h.
QString descriptor(QChar type, int x, int y, int w, int h, QChar layer = u' ') {
    ObjectDescriptor d;
    d.setType(type);
    d.setBox(QRect(x, y, w, h), ObjectDescriptor::Padding::Zeros);
    if (type == ObjectDescriptor::kPicture) d.setLayer(layer);
    return d.text();
}

using test::ModalGuard;

class EditorWindowTest : public test::EditorShellTest {
protected:
    void SetUp() override {
        EditorShellTest::SetUp();
        gLastFormat.clear();
        gLastLayout.clear();
        openShell(testProfile());
    }

    // Runs the product command with the chooser answered by `choose`.
    EditorWindow* openWith(std::function<void(DLGSELECTLAYOUT&)> choose) {
        bool asked = false;
        test::onNextModal([&](QWidget* w) {
            auto* d = qobject_cast<DLGSELECTLAYOUT*>(w);
            asked = true;
            if (!d) {
                ADD_FAILURE() << "not the chooser";
                return;
            }
            choose(*d);
        });
        shell_->dispatchCommand("OPENPRAYERCARDS");
        EXPECT_TRUE(asked);
        return current();
    }
    static void pick(DLGSELECTLAYOUT& d, const QString& name) {
        for (int i = 0; i < d.designList()->count(); ++i)
            if (d.designList()->item(i)->text().trimmed() == name) d.designList()->setCurrentRow(i);
        d.findChild<QPushButton*>("PUSHBUTTON1")->click();
    }
    EditorWindow* current() const {
        return shell_->ACHILDWINDOWS.isEmpty()
                   ? nullptr
                   : qobject_cast<EditorWindow*>(shell_->ACHILDWINDOWS.last().data());
    }
    bool menuEnabled(int id) const {
        QAction* a = shell_->MENU()->item(id);
        return a && a->isEnabled();
    }
    // A tool-bar item's state; items the bar does not show count as what
    // the test expects of them.
    bool toolEnabled(int id, bool otherwise = false) const {
        QAction* a = shell_->TOOLBAR()->item(id);
        return a ? a->isEnabled() : otherwise;
    }
    QString modeText() const {
        auto* l = shell_->statusBar()->findChild<QLabel*>("PermanentText");
        return l ? l->text() : QString();
    }
};

TEST_F(EditorWindowTest, ChosenDesignOpensAtTheFormatsCanvasAndClosingBringsTheChooserBack) {
    test::addDesign("PC02", "Smith", "2026010110:00:00",
                    {{"OB1", descriptor(u'R', 10, 20, 100, 50)}, {"OT1", "{\\rtf1 In memory}"}});
    EditorWindow* e = openWith([](DLGSELECTLAYOUT& d) {
        EXPECT_EQ(d.windowTitle(), "Select a prayer card");
        EXPECT_EQ(d.FID, "PC02");  // the newest design's format
        pick(d, "Smith");
    });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->objectName(), "PRAYERCARDS");
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(e->mdiArea(), shell_->CANVASAREA());
    EXPECT_EQ(e->CFORMAT, "PC02");
    EXPECT_EQ(e->CLAYOUT, "Smith");
    EXPECT_EQ(e->windowTitle(), "Prayer Card 4 1/4 x 2 3/4 (8 per sheet)  -  Smith");
    EXPECT_EQ(e->CANVAS()->size(), QSize(360, 216));
    EXPECT_EQ(e->canvasSize(), QSize(360, 216));
    // The window fits the canvas: nothing to scroll, no room left over.
    EXPECT_EQ(e->SCROLLAREA()->viewport()->size(), QSize(360, 216));
    EXPECT_EQ(e->APRINTS.NSUB(), 8);
    EXPECT_EQ(e->NKEY, 0);
    EXPECT_EQ(e->NMODE, PreviewMode);
    EXPECT_FALSE(e->LVIEWONLY);
    EXPECT_FALSE(e->LCHANGE);
    EXPECT_EQ(gLastFormat, "PC02");
    EXPECT_EQ(gLastLayout, "Smith");
    EXPECT_FALSE(menuEnabled(28615));
    // The stored object has its control, in canvas coordinates.
    QWidget* rich = e->ALAYOUT.at(1).control;
    ASSERT_TRUE(rich);
    EXPECT_EQ(rich->parentWidget(), e->CANVAS());
    EXPECT_EQ(rich->geometry(), QRect(10, 216 - 20 - 50, 100, 50));
    // The editor holds the design's lock.
    {
        data::LAYOUTS other(true, false);
        other.goTo(e->OLSV->recNo());
        EXPECT_FALSE(other.rlock());
    }

    // Closing unchanged asks nothing, frees the menu item, leaves the child
    // list and brings the chooser back on the last format and design.
    QString reopenedFormat, reopenedDesign;
    test::onNextModal([&](QWidget* w) {
        auto* d = qobject_cast<DLGSELECTLAYOUT*>(w);
        ASSERT_TRUE(d);
        reopenedFormat = d->FID;
        reopenedDesign = d->designList()->currentItem()->text().trimmed();
        d->reject();
    });
    rt::MessageScript none;
    e->close();
    settle();
    EXPECT_TRUE(none.shown().isEmpty());
    EXPECT_EQ(reopenedFormat, "PC02");
    EXPECT_EQ(reopenedDesign, "Smith");
    EXPECT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
    EXPECT_TRUE(menuEnabled(28615));
    EXPECT_TRUE(shell_->CANVASAREA()->subWindowList().isEmpty());
    // The lock went with the window.
    data::LAYOUTS other(true, false);
    other.goTop();
    EXPECT_TRUE(other.rlock());
}

// Open on a design another workstation deleted while the chooser was up:
// said once, and the chooser stays, its list read again, for the clerk to
// choose another; the editor then opens on that one.
TEST_F(EditorWindowTest, OpenOnADesignDeletedElsewhereKeepsTheChooser) {
    test::addDesign("PC01", "Jones", "2026010110:00:00");
    const quint32 smith = test::addDesign("PC01", "Smith", "2026010111:00:00");
    rt::MessageScript script;
    bool stayed = false;
    QStringList listed;
    EditorWindow* e = openWith([&](DLGSELECTLAYOUT& d) {
        ASSERT_EQ(d.designList()->currentItem()->text().trimmed(), "Smith");
        {
            data::LAYOUTS other(true, false);
            ASSERT_TRUE(other.goTo(smith) && other.rlock());
            ASSERT_TRUE(other.deleteRecord() && other.commit());
        }
        auto* open = d.findChild<QPushButton*>("PUSHBUTTON1");
        QTest::mouseClick(open, Qt::LeftButton);
        stayed = d.isVisible();
        for (int i = 0; i < d.designList()->count(); ++i)
            listed << d.designList()->item(i)->text().trimmed();
        QTest::mouseClick(open, Qt::LeftButton);
    });
    settle();
    EXPECT_TRUE(stayed);
    EXPECT_EQ(listed, QStringList{"Jones"});
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].caption, "Design not found.");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->CLAYOUT, "Jones");
    test::onNextModal([](QWidget* w) { w->close(); });  // the chooser again
    e->close();
    settle();
    EXPECT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
}

TEST_F(EditorWindowTest, CancelledChooserLeavesNoWindow) {
    EditorWindow* e =
        openWith([](DLGSELECTLAYOUT& d) { d.findChild<QPushButton*>("PUSHBUTTON4")->click(); });
    settle();
    EXPECT_FALSE(e);
    EXPECT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
    EXPECT_TRUE(menuEnabled(28615));
    EXPECT_TRUE(shell_->CANVASAREA()->subWindowList().isEmpty());
}

// What the program gets when the clerk switches to another program and
// back to `window`: the program and its window deactivated, then activated
// again.
void switchAwayAndBack(QWidget* window) {
    QEvent away(QEvent::ApplicationDeactivate);
    QApplication::sendEvent(qApp, &away);
    QApplication::setActiveWindow(nullptr);
    QEvent back(QEvent::ApplicationActivate);
    QApplication::sendEvent(qApp, &back);
    QApplication::setActiveWindow(window);
    QApplication::processEvents();
}

// The chooser that comes back once an editor has closed stands over an
// empty shell, its new window not shown yet: switching to another program
// and back leaves the tool bar away. A design chosen then opens as any
// other, the window active with its tool bar; Cancel leaves the shell
// without one, switched away from and back to again.
TEST_F(EditorWindowTest, ChooserShownAgainKeepsTheToolBarAwayWhenSwitchedBackTo) {
    test::addDesign("PC02", "Smith", "2026010110:00:00");
    for (const bool chosen : {true, false}) {
        SCOPED_TRACE(chosen ? "chosen" : "cancelled");
        gLastFormat.clear();
        gLastLayout.clear();
        EditorWindow* e = openWith([](DLGSELECTLAYOUT& d) { pick(d, "Smith"); });
        ASSERT_TRUE(e);
        settle();
        ASSERT_TRUE(shell_->TOOLBAR()->isVisible());
        bool shownMeanwhile = true;
        test::onNextModal([&](QWidget* chooser) {
            switchAwayAndBack(chooser);
            shownMeanwhile = shell_->TOOLBAR()->isVisible();
            if (chosen)
                pick(*qobject_cast<DLGSELECTLAYOUT*>(chooser), "Smith");
            else
                qobject_cast<QDialog*>(chooser)->reject();
        });
        e->close();
        settle();
        EXPECT_FALSE(shownMeanwhile);
        EditorWindow* again = current();
        EXPECT_EQ(again != nullptr, chosen);
        if (again) {
            EXPECT_TRUE(again->isVisible());
            EXPECT_EQ(shell_->OACTIVE.data(), again);
            EXPECT_EQ(shell_->CANVASAREA()->activeSubWindow(), again);
        }
        switchAwayAndBack(shell_.get());
        EXPECT_EQ(shell_->TOOLBAR()->isVisible(), chosen);
        if (again) {
            shell_->LQUITING = true;  // no chooser after it
            again->close();
            settle();
            shell_->LQUITING = false;
        }
    }
}

TEST_F(EditorWindowTest, UnreachableNetworkFolderIsReportedOncePerCommand) {
    test::addDesign("PC01", "Smith", "2026010111:00:00",
                    {{"OB1", descriptor(u'R', 10, 200, 100, 50)}, {"OT1", "{\\rtf1 In memory}"}});
    const QString saved = GNETPATH;
    GNETPATH = path("gone/");
    rt::MessageScript script;
    EditorWindow* e = openWith([](DLGSELECTLAYOUT& d) { pick(d, "Smith"); });
    GNETPATH = saved;
    ASSERT_TRUE(e);
    EXPECT_EQ(e->CLAYOUT.trimmed(), "Smith");  // read from the start folder
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].caption, "Invalid network path");
}

// Preferences that change the network folder while a design and the prayer
// library are open: the clerk is told that both keep the folder they came
// from, and a save goes there, beside the lock the editor holds, never over
// the other folder's design of the same name.
TEST_F(EditorWindowTest, PreferencesTellWhichOpenWindowsKeepTheirFolder) {
    prayers::registerCommands();
    test::addDesign("PC01", "Smith", "2026010111:00:00");
    ASSERT_TRUE(QDir().mkpath(path("net")));
    ASSERT_TRUE(test::copyShippedData(path("net")));
    GNETPATH = path("net/");
    test::addDesign("PC01", "Smith", "2025010109:00:00");
    GNETPATH.clear();
    EditorWindow* e = openWith([](DLGSELECTLAYOUT& d) { pick(d, "Smith"); });
    ASSERT_TRUE(e);
    shell_->dispatchCommand("OPENPRAYERSEDIT");
    auto* library = qobject_cast<prayers::PRAYERSELECTION*>(shell_->ACHILDWINDOWS.last().data());
    ASSERT_TRUE(library);
    const auto preferences = [this](const QString& folder) {
        bool asked = false;
        test::onNextModal([&](QWidget* w) {
            asked = qobject_cast<SYSSET*>(w);
            auto* field = w->findChild<QLineEdit*>("SINGLELINEEDIT1");
            field->selectAll();
            QTest::keyClicks(field, folder);
            QTest::mouseClick(w->findChild<QPushButton*>("PUSHBUTTON1"), Qt::LeftButton);
        });
        rt::MessageScript script;
        shell_->dispatchCommand("SYSTEMSET");
        EXPECT_TRUE(asked);
        return script.shown();
    };
    const QList<rt::ShownMessage> told = preferences(path("net"));
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].caption, "Preferences");
    EXPECT_EQ(
        told[0].text.toStdString(),
        QStringLiteral("Designs, prayers and addresses now come from %1/.\n\nThese open "
                       "windows keep the folder they were opened from until they are "
                       "closed, and save there:\n%2: %3\n%4: %3")
            .arg(path("net"), e->windowTitle().trimmed(), rt::startFolder(), library->windowTitle())
            .toStdString());
    EXPECT_TRUE(preferences(path("net")).isEmpty());  // no change: nothing to tell

    e->LCHANGE = true;
    test::onNextModal([](QWidget* w) {
        auto* s = qobject_cast<DLGSAVELAYOUT*>(w);
        ASSERT_TRUE(s);
        QTest::mouseClick(s->findChild<QPushButton*>("PUSHBUTTON1"), Qt::LeftButton);
    });
    {
        rt::MessageScript script;
        script.answer(MessageAnswer::Ok);  // the design is overwritten
        ASSERT_TRUE(QMetaObject::invokeMethod(e, "SAVE"));
    }
    EXPECT_FALSE(e->LCHANGE);
    const auto stampOfSmith = [](const QString& file) {
        rt::Table t;
        if (!t.open(file, {true, true})) return QString("not opened");
        for (t.goTop(); !t.eof(); t.skip())
            if (t.fieldGet("LODE").toString().trimmed() == "Smith")
                return t.fieldGet("DSTAMP").toString();
        return QString("none");
    };
    EXPECT_EQ(stampOfSmith(path("layout.dbf")), QDate::currentDate().toString("yyyyMMdd"));
    EXPECT_EQ(stampOfSmith(path("net/layout.dbf")), "20250101");
    e->LCHANGE = false;
    GNETPATH.clear();
}

TEST_F(EditorWindowTest, NewDesignOpensInSelectModeAndQuittingNeverReopens) {
    EditorWindow* e =
        openWith([](DLGSELECTLAYOUT& d) { d.findChild<QPushButton*>("PUSHBUTTON5")->click(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->CLAYOUT, "");
    EXPECT_EQ(e->windowTitle(), "Prayer Card  -  ");
    EXPECT_EQ(e->NMODE, SelectMode);
    EXPECT_EQ(e->CONTEXTMENU, "DMENU");
    // The add menu is up at the canvas's top left.
    auto* menu = e->findChild<ContextMenu*>();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->menuClass(), "DMENU");
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->pos(), e->CANVAS()->mapToGlobal(QPoint(10, 0)));
    menu->close();
    ModalGuard guard;
    shell_->LQUITING = true;
    e->close();
    settle();
    EXPECT_EQ(guard.count, 0);
    EXPECT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
}

TEST_F(EditorWindowTest, RecentDesignOpensWithoutChooserIsTrackedAndDoesNotReopen) {
    test::addDesign("PC01", "Jones", "2026010110:00:00");
    test::addDesign("PC01", "Smith", "2026010111:00:00");
    shell_->GETLAST5();
    ASSERT_EQ(shell::GALAST5[0].name.trimmed(), "Smith");
    ASSERT_TRUE(menuEnabled(13001));

    ModalGuard guard;
    shell_->dispatchCommand("OPENITEM2");
    EditorWindow* e = current();
    ASSERT_TRUE(e);
    EXPECT_EQ(guard.count, 0);
    EXPECT_EQ(e->NKEY, 2);
    EXPECT_EQ(e->CFORMAT, "PC01");
    EXPECT_EQ(e->CLAYOUT, "Jones");
    EXPECT_EQ(e->CANVAS()->size(), QSize(192, 360));
    EXPECT_EQ(shell_->ACHILDWINDOWS.size(), 1);
    // Every prayer-card recent item is grey while the editor is open.
    EXPECT_FALSE(menuEnabled(13001));
    EXPECT_FALSE(menuEnabled(13002));

    e->close();
    settle();
    EXPECT_EQ(guard.count, 0);  // no chooser after a recent design
    EXPECT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
    EXPECT_TRUE(menuEnabled(13001));
    EXPECT_TRUE(menuEnabled(13002));
}

// A recent design that another workstation deleted or renamed after the
// list was built: said so, and no editor opens under its name.
TEST_F(EditorWindowTest, RecentDesignGoneElsewhereIsReportedAndOpensNothing) {
    const struct {
        const char* change;
        std::function<void(data::LAYOUTS&)> apply;
    } cases[] = {
        {"deleted", [](data::LAYOUTS& t) { EXPECT_TRUE(t.deleteRecord()); }},
        {"renamed",
         [](data::LAYOUTS& t) { EXPECT_TRUE(t.fieldPut(QStringLiteral("LODE"), "Smith-Jones")); }},
    };
    test::addDesign("PC01", "Jones", "2026010110:00:00");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        const quint32 recno = test::addDesign("PC01", "Smith", "2026010111:00:00");
        shell_->GETLAST5();
        ASSERT_EQ(shell::GALAST5[0].name.trimmed(), "Smith");
        ASSERT_EQ(shell::GALAST5[1].name.trimmed(), "Jones");
        {
            data::LAYOUTS elsewhere(true, false);
            ASSERT_TRUE(elsewhere.goTo(recno) && elsewhere.rlock());
            c.apply(elsewhere);
            ASSERT_TRUE(elsewhere.commit());
        }
        ModalGuard guard;
        rt::MessageScript script;
        shell_->dispatchCommand("OPENITEM1");
        settle();
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Design not found.");
        EXPECT_TRUE(script.shown()[0].text.contains("\"Smith\" is no longer in the layouts table"))
            << script.shown()[0].text.toStdString();
        EXPECT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
        EXPECT_TRUE(shell_->CANVASAREA()->subWindowList().isEmpty());
        EXPECT_TRUE(menuEnabled(28615));
        EXPECT_EQ(guard.count, 0);  // no chooser either

        // It has left the list and its menu; the next design moved up.
        EXPECT_EQ(shell::GALAST5[0].name.trimmed(), "Jones");
        EXPECT_TRUE(shell::GALAST5[1].name.trimmed().isEmpty());
        ASSERT_NE(shell_->MENU()->item(13001), nullptr);
        EXPECT_EQ(shell_->MENU()->item(13001)->text(), "Prayer Card - Jones");
        EXPECT_TRUE(menuEnabled(13001));
        EXPECT_EQ(shell_->MENU()->item(13002), nullptr);
        shell_->MENU()->item(13001)->trigger();
        ASSERT_NE(current(), nullptr);
        EXPECT_EQ(current()->CLAYOUT, "Jones");
        EXPECT_EQ(script.shown().size(), 1);
        current()->close();
        settle();
    }
}

// The menu rebuilt by a save greys the recent items of the product whose
// editor is open, the saved design's own item among them, as its product
// item is; closing the editor enables them again.
TEST_F(EditorWindowTest, RecentItemsStayGreyAfterASaveWhileTheEditorIsOpen) {
    test::addDesign("PC01", "Jones", "2026010110:00:00");
    test::addDesign("PC01", "Smith", "2026010111:00:00");
    shell_->GETLAST5();
    shell_->dispatchCommand("OPENITEM2");
    EditorWindow* e = current();
    ASSERT_TRUE(e);
    ASSERT_EQ(e->CLAYOUT, "Jones");
    e->LCHANGE = true;
    test::onNextModal([](QWidget* w) {
        auto* s = qobject_cast<DLGSAVELAYOUT*>(w);
        ASSERT_TRUE(s);
        s->findChild<QPushButton*>("PUSHBUTTON1")->click();
    });
    rt::MessageScript script;
    script.answer(MessageAnswer::Ok);  // the design is overwritten
    ASSERT_TRUE(QMetaObject::invokeMethod(e, "SAVE"));
    settle();
    ASSERT_EQ(shell::GALAST5[0].name.trimmed(), "Jones");
    EXPECT_FALSE(menuEnabled(28615));
    EXPECT_FALSE(menuEnabled(13001));
    EXPECT_FALSE(menuEnabled(13002));

    shell_->LQUITING = true;
    e->close();
    settle();
    EXPECT_TRUE(menuEnabled(13001));
    EXPECT_TRUE(menuEnabled(13002));
}

// A new design saved under a name while its editor stays open: its recent
// item is grey, whether or not the product greys its other designs' items,
// so that it cannot be opened a second time, view-only behind its lock.
TEST_F(EditorWindowTest, RecentItemOfADesignOpenInItsEditorIsGreyAfterTheFirstSave) {
    static const ProductProfile nonGreying = [] {
        ProductProfile p = testProfile();
        p.greysRecentItems = false;  // as procession tags and yahrzeit calendars
        return p;
    }();
    test::addDesign("PC01", "Jones", "2026010110:00:00");
    const struct {
        const char* product;
        const ProductProfile* profile;
        bool othersGrey;  // the product's other recent items
    } cases[] = {
        {"greying its recent items", &testProfile(), true},
        {"leaving its recent items", &nonGreying, false},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.product);
        registerProductEditor(*c.profile);
        EditorWindow* e =
            openWith([](DLGSELECTLAYOUT& d) { d.findChild<QPushButton*>("PUSHBUTTON5")->click(); });
        ASSERT_TRUE(e);
        if (auto* menu = e->findChild<QMenu*>()) menu->hide();
        e->LCHANGE = true;
        const QString name = QStringLiteral("Brown %1").arg(++round);
        test::onNextModal([&](QWidget* w) {
            auto* s = qobject_cast<DLGSAVELAYOUT*>(w);
            ASSERT_TRUE(s);
            s->nameField()->setText(name);
            s->findChild<QPushButton*>("PUSHBUTTON1")->click();
        });
        ASSERT_TRUE(QMetaObject::invokeMethod(e, "SAVE"));
        settle();
        ASSERT_EQ(shell::GALAST5[0].name.trimmed(), name);
        ASSERT_EQ(shell_->MENU()->item(13001)->text(), "Prayer Card - " + name);
        EXPECT_FALSE(menuEnabled(13001));
        const int jones = round + 1;  // the older designs follow
        EXPECT_EQ(shell::GALAST5[jones - 1].name.trimmed(), "Jones");
        EXPECT_EQ(menuEnabled(13000 + jones), !c.othersGrey);

        // Chosen all the same, it opens nothing and asks nothing.
        rt::MessageScript script;
        shell_->MENU()->item(13001)->trigger();
        settle();
        EXPECT_TRUE(script.shown().isEmpty());
        EXPECT_EQ(shell_->ACHILDWINDOWS.size(), 1);

        shell_->LQUITING = true;
        e->close();
        settle();
        shell_->LQUITING = false;
        EXPECT_TRUE(menuEnabled(13001));
        EXPECT_TRUE(menuEnabled(13000 + jones));
    }
}

TEST_F(EditorWindowTest, UnknownFormatIsReportedAndEndsTheEditor) {
    test::addDesign("PC99", "Lost", "2026010111:00:00");
    shell_->GETLAST5();
    ModalGuard guard;
    rt::MessageScript script;
    shell_->dispatchCommand("OPENITEM1");
    settle();
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].caption, "Format not found.");
    EXPECT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
    EXPECT_TRUE(menuEnabled(28615));
    EXPECT_TRUE(shell_->CANVASAREA()->subWindowList().isEmpty());
    EXPECT_EQ(guard.count, 0);
}

TEST_F(EditorWindowTest, StartKeysDecideFormatAndChooser) {
    struct Case {
        const char* key;
        bool chooser;        // the chooser is shown (and answered New)
        const char* format;  // format of the opened editor
        int nkey;
    } cases[] = {
        {"PC027", false, "PC02", 7},  // digits 6..9: a new design, no chooser
        {"FO010", true, "PC01", 0},   // another product's key: the default format
        {"PC04", true, "PC04", -1},   // a bare format, as closing passes it
    };
    for (const Case& c : cases) {
        gLastLayout = "none";  // so the chooser keeps the key's format
        ModalGuard guard;      // rejects anything but the scripted chooser
        bool asked = false;
        if (c.chooser)
            test::onNextModal([&](QWidget* w) {
                auto* d = qobject_cast<DLGSELECTLAYOUT*>(w);
                ASSERT_TRUE(d);
                asked = true;
                EXPECT_EQ(d->FID, c.format) << c.key;
                d->findChild<QPushButton*>("PUSHBUTTON5")->click();
            });
        EditorWindow* e = openProductEditor(*shell_, testProfile(), c.key);
        ASSERT_TRUE(e) << c.key;
        EXPECT_EQ(asked, c.chooser) << c.key;
        EXPECT_EQ(guard.count, 0) << c.key;
        EXPECT_EQ(e->CFORMAT, c.format) << c.key;
        EXPECT_EQ(e->CLAYOUT, "") << c.key;
        EXPECT_EQ(e->NKEY, c.nkey) << c.key;
        EXPECT_EQ(e->NMODE, SelectMode) << c.key;
        shell_->LQUITING = true;  // no chooser afterwards
        e->close();
        settle();
        shell_->LQUITING = false;
    }
}

// A canvas the shell cannot show whole scrolls, and every pixel of it can
// be scrolled to: a window as tall as the shell grows by the vertical bar
// rather than hide the canvas's right columns under it, and scrolls across
// as well when the shell is too narrow for that.
TEST_F(EditorWindowTest, CanvasLargerThanTheShellScrollsToEveryPixel) {
    test::addDesign("PC01", "Tall", "2026010110:00:00");
    const struct {
        QSize shell;
        bool down, across;
    } cases[] = {{{700, 300}, true, false}, {{700, 800}, false, false}, {{200, 300}, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shell.width() << "x" << c.shell.height());
        shell_->GETLAST5();
        shell_->resize(c.shell);
        shell_->dispatchCommand("OPENITEM1");
        EditorWindow* e = current();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->CANVAS()->size(), QSize(192, 360));  // stored coordinates keep their canvas
        EXPECT_LE(e->height(), shell_->CANVASAREA()->viewport()->height());
        EXPECT_LE(e->width(), shell_->CANVASAREA()->viewport()->width());
        QScrollArea* area = e->SCROLLAREA();
        EXPECT_EQ(area->verticalScrollBar()->isVisible(), c.down);
        EXPECT_EQ(area->horizontalScrollBar()->isVisible(), c.across);
        // What the viewport shows plus how far the bars go is the canvas.
        const QSize view = area->viewport()->size();
        EXPECT_GE(view.width() + area->horizontalScrollBar()->maximum(), 192);
        EXPECT_GE(view.height() + area->verticalScrollBar()->maximum(), 360);
        if (!c.across) {
            EXPECT_GE(view.width(), 192);
        }
        if (!c.down) {
            EXPECT_GE(view.height(), 360);
        }
        EXPECT_FALSE(e->LBSBAR);
        EXPECT_FALSE(e->LRSBAR);
        e->close();  // opened from the recent list: no chooser comes back
        settle();
        ASSERT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
    }
}

TEST_F(EditorWindowTest, LockHeldElsewhereAsksRetryOrCancelAndCancelOpensViewOnly) {
    const quint32 recno = test::addDesign("PC01", "Smith", "2026010111:00:00");
    shell_->GETLAST5();
    data::LAYOUTS other(true, false);
    ASSERT_TRUE(other.goTo(recno));
    ASSERT_TRUE(other.rlock());

    {  // Retry while still held, then Cancel: view only.
        rt::MessageScript script;
        script.answer(MessageAnswer::Retry).answer(MessageAnswer::Cancel);
        shell_->dispatchCommand("OPENITEM1");
        ASSERT_EQ(script.shown().size(), 2);
        EXPECT_EQ(script.shown()[0].caption, "Network lock unattainable");
        EXPECT_EQ(script.shown()[0].text, "Press Cancel to view/print but not edit");
        EXPECT_EQ(script.shown()[0].buttons, rt::MessageButtons::RetryCancel);
    }
    EditorWindow* e = current();
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->LVIEWONLY);
    EXPECT_EQ(e->NMODE, PreviewMode);
    for (int id : {13121, 13122, 13123, 13124, 13115}) EXPECT_FALSE(toolEnabled(id)) << id;
    EXPECT_EQ(modeText(), "PREVIEW MODE - Click '?' for options");
    e->close();
    settle();

    {  // Released meanwhile: Retry takes the lock.
        rt::MessageScript script;
        script.answer(MessageAnswer::Retry);
        QTimer::singleShot(0, [&] { other.unlock(); });
        QTest::qWait(1);
        shell_->dispatchCommand("OPENITEM1");
        EXPECT_LE(script.shown().size(), 1);
    }
    e = current();
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->LVIEWONLY);
    EXPECT_TRUE(toolEnabled(13115));
    EXPECT_FALSE(other.rlock());  // now the editor holds it
}

// A design held at another workstation, which that workstation deletes or
// renames while the clerk waits on its lock: the Retry that gets the lock
// reads it again as Open in the chooser does, says it is gone, opens no
// editor and keeps no lock; the chooser comes back for another choice, a
// recent design leaves the list. One only changed there opens as it is now.
TEST_F(EditorWindowTest, RetryOnADesignGoneElsewhereSaysSoAndOpensNoEditor) {
    const struct {
        const char* what;
        std::function<void(data::LAYOUTS&)> change;
        bool gone;
        bool recent;
    } rows[] = {
        {"deleted, chosen", [](data::LAYOUTS& t) { EXPECT_TRUE(t.deleteRecord()); }, true, false},
        {"renamed, chosen",
         [](data::LAYOUTS& t) { EXPECT_TRUE(t.fieldPut("LODE", "Smith-Jones")); }, true, false},
        {"deleted, recent", [](data::LAYOUTS& t) { EXPECT_TRUE(t.deleteRecord()); }, true, true},
        {"renamed, recent",
         [](data::LAYOUTS& t) { EXPECT_TRUE(t.fieldPut("LODE", "Smith-Jones")); }, true, true},
        {"changed, chosen",
         [](data::LAYOUTS& t) {
             EXPECT_TRUE(t.fieldPut("OB1", descriptor(u'R', 10, 200, 100, 50)) &&
                         t.fieldPut("OT1", "{\\rtf1 Changed there}"));
         },
         false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(test::copyShippedData(dir_.path()));
        test::addDesign("PC01", "Jones", "2026010110:00:00");
        const quint32 recno = test::addDesign("PC01", "Smith", "2026010111:00:00");
        shell_->GETLAST5();
        ASSERT_EQ(shell::GALAST5[0].name.trimmed(), "Smith");
        data::LAYOUTS other(true, false);
        ASSERT_TRUE(other.goTo(recno) && other.rlock());

        rt::MessageScript script;
        script.answer(MessageAnswer::Retry, [&] {
            row.change(other);
            ASSERT_TRUE(other.commit());
            other.unlock();
        });
        QStringList listedAgain;
        if (!row.recent || !row.gone) {
            // The chooser, and where the design was gone, the chooser again.
            openWith([&](DLGSELECTLAYOUT& d) {
                if (row.gone)
                    test::onNextModal([&](QWidget* w) {
                        auto* again = qobject_cast<DLGSELECTLAYOUT*>(w);
                        ASSERT_TRUE(again);
                        for (int i = 0; i < again->designList()->count(); ++i)
                            listedAgain << again->designList()->item(i)->text().trimmed();
                        again->reject();
                    });
                pick(d, "Smith");
            });
        } else {
            ModalGuard noChooser;
            shell_->dispatchCommand("OPENITEM1");
            EXPECT_EQ(noChooser.count, 0);
        }
        settle();
        ASSERT_EQ(script.shown().size(), row.gone ? 2 : 1);
        EXPECT_EQ(script.shown()[0].caption, "Network lock unattainable");
        if (row.gone) {
            EXPECT_EQ(script.shown()[1].caption, "Design not found.");
            EXPECT_TRUE(
                script.shown()[1].text.contains("\"Smith\" is no longer in the layouts table"));
            EXPECT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
            if (row.recent)
                EXPECT_EQ(shell::GALAST5[0].name.trimmed(), "Jones");
            else
                EXPECT_FALSE(listedAgain.isEmpty());
            EXPECT_FALSE(listedAgain.contains("Smith"));
            // No lock left on the record that held it.
            EXPECT_TRUE(other.goTo(recno) && other.rlock());
            other.unlock();
        } else {
            EditorWindow* e = current();
            ASSERT_TRUE(e);
            EXPECT_FALSE(e->LVIEWONLY);
            ASSERT_TRUE(e->ALAYOUT.at(1).control);
            EXPECT_FALSE(other.rlock());  // the editor holds it
            e->close();
            test::onNextModal([](QWidget* w) { w->close(); });  // the chooser again
            settle();
        }
        shell_->GETLAST5();
    }
}

TEST_F(EditorWindowTest, ModesSwitchToolBarAndControls) {
    test::addDesign("PC01", "Smith", "2026010111:00:00",
                    {{"OB1", descriptor(u'R', 10, 200, 100, 50)},
                     {"OT1", "{\\rtf1 In memory}"},
                     {"OB2", descriptor(u'I', 0, 0, 192, 360, u'B')},
                     {"OT2", "  missing.bmp  "},
                     {"OB3", descriptor(u'I', 20, 20, 50, 50)},
                     {"OT3", "rose.bmp"}});
    shell_->GETLAST5();
    shell_->dispatchCommand("OPENITEM1");
    EditorWindow* e = current();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ALAYOUT.at(2).text, "missing.bmp");  // picture names trimmed
    QWidget* rich = e->ALAYOUT.at(1).control;
    QWidget* background = e->ALAYOUT.at(2).control;
    QWidget* picture = e->ALAYOUT.at(3).control;
    ASSERT_TRUE(rich && background && picture);

    const QList<int> modeButtons = {13121, 13122, 13123, 13124};
    const QList<int> textItems = {13119, 13110, 13111, 13112, 13113,
                                  13114, 13130, 13131, 13132, 13133};
    struct Case {
        const char* method;
        int mode;
        int disabledButton;
        bool textItemsOn;
        const char* text;
        bool richShown, richEnabled, backgroundShown, pictureShown;
    } cases[] = {
        {"EDITLAYOUT", SelectMode, 13121, false, "SELECT MODE - Click '?' for options", true, false,
         false, true},
        {"EDITFORM", TextMode, 13122, true, "TEXT MODE - Click '?' for options", true, true, false,
         true},
        {"EDITBACK", BackgroundMode, 13124, false, "BACKGROUND MODE - Click '?' for options", false,
         false, true, false},
        {"FORMVIEW", PreviewMode, 13123, false, "PREVIEW MODE - Click '?' for options", false, true,
         false, false},
    };
    for (const Case& c : cases) {
        e->ORECT = qf::SelectionFrame{QRect(1, 1, 5, 5)};
        ASSERT_TRUE(QMetaObject::invokeMethod(e, c.method));
        EXPECT_EQ(e->NMODE, c.mode) << c.method;
        EXPECT_EQ(e->LEDLAY, c.mode == SelectMode || c.mode == BackgroundMode) << c.method;
        EXPECT_EQ(e->LTEDIT, c.mode == TextMode) << c.method;
        for (int id : modeButtons)
            EXPECT_EQ(toolEnabled(id), id != c.disabledButton) << c.method << id;
        for (int id : textItems)
            EXPECT_EQ(toolEnabled(id, c.textItemsOn), c.textItemsOn) << c.method << id;
        EXPECT_TRUE(toolEnabled(13115)) << c.method;
        EXPECT_EQ(modeText(), c.text);
        EXPECT_EQ(rich->isVisible(), c.richShown) << c.method;
        EXPECT_EQ(rich->isEnabled(), c.richEnabled) << c.method;
        EXPECT_EQ(background->isVisible(), c.backgroundShown) << c.method;
        EXPECT_FALSE(background->isEnabled()) << c.method;
        EXPECT_EQ(picture->isVisible(), c.pictureShown) << c.method;
        EXPECT_FALSE(picture->isEnabled()) << c.method;
        // A switch drops the selection; background mode selects its picture.
        EXPECT_EQ(e->ORECT.has_value(), c.mode == BackgroundMode) << c.method;
        // A rich text without colour is opaque only while it has the focus.
        EXPECT_EQ(qobject_cast<QTextEdit*>(rich)->viewport()->autoFillBackground(),
                  c.mode == TextMode)
            << c.method;
        if (c.mode != TextMode) {
            EXPECT_FALSE(shell_->O_FACECB->isEnabled()) << c.method;
        } else {
            EXPECT_TRUE(shell_->O_FACECB->isEnabled());
            EXPECT_EQ(e->OSELEDIT.data(), rich);  // the first rich text has the focus
        }
    }

    // Activation re-enters the mode: text mode's tool bar comes back.
    ASSERT_TRUE(QMetaObject::invokeMethod(e, "EDITFORM"));
    shell_->TOOLBAR()->ENABLEITEM(13122);
    e->ACTIVATE();
    EXPECT_FALSE(toolEnabled(13122));
    EXPECT_EQ(shell_->OACTIVE.data(), e);

    // Typing marks the design changed.
    e->LCHANGE = false;
    qobject_cast<QTextEdit*>(rich)->insertPlainText("x");
    EXPECT_TRUE(e->LCHANGE);
}

// The prayer window greys every tool-bar item it has no command for (the
// editors' modes, Print, the prayer picker, Hebrew dates) and keeps those
// it answers; the editor made active again gives back Print and its mode's
// items, each time.
TEST_F(EditorWindowTest, PrayerWindowGreysWhatDoesNothingThereAndTheEditorGetsItBack) {
    prayers::registerCommands();
    EditorWindow* e =
        openWith([](DLGSELECTLAYOUT& d) { d.findChild<QPushButton*>("PUSHBUTTON5")->click(); });
    ASSERT_TRUE(e);
    e->EDITFORM();
    shell_->dispatchCommand("OPENPRAYERSEDIT");
    auto* library = qobject_cast<prayers::PRAYERSELECTION*>(shell_->ACHILDWINDOWS.last().data());
    ASSERT_TRUE(library);
    const struct {
        int id;
        bool inLibrary, inEditor;  // the editor in text mode
    } items[] = {
        {PrintItem, false, true},        {PreviewModeButton, false, true},
        {SelectModeButton, false, true}, {BackgroundModeButton, false, true},
        {TextModeButton, false, false},  {SelectPrayerItem, false, true},
        {HebrewDatesItem, false, false}, {SaveItem, true, true},
        {BoldItem, true, true},          {JustifyItem, true, true},
        {QuickHelpItem, true, true},
    };
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        shell_->CANVASAREA()->setActiveSubWindow(library);
        library->ACTIVATE();
        for (const auto& item : items)
            EXPECT_EQ(toolEnabled(item.id), item.inLibrary) << "library, item " << item.id;
        // Nothing enabled does nothing: each enabled item's command is answered.
        const shell::MYTOOLBAR* bar = shell_->TOOLBAR();
        for (int id : bar->itemIds()) {
            if (!bar->item(id)->isEnabled()) continue;
            const QByteArray name = shell_->MENU()->hyperLabel(id).name;
            EXPECT_TRUE(rt::hasMethod(library, name.constData()) ||
                        rt::hasMethod(shell_.get(), name.constData()))
                << name.constData();
        }
        EXPECT_EQ(shell_->statusBar()->currentMessage(), "TEXT MODE - Click '?' for options");
        shell_->CANVASAREA()->setActiveSubWindow(e);
        e->ACTIVATE();
        for (const auto& item : items)
            EXPECT_EQ(toolEnabled(item.id), item.inEditor) << "editor, item " << item.id;
    }
    e->LCHANGE = false;
}

TEST_F(EditorWindowTest, StatusBarTellsOneModeAndTheSelectionsPlaceOnlyWhileThereIsOne) {
    test::addDesign("PC01", "Smith", "2026010111:00:00",
                    {{"OB1", descriptor(u'R', 10, 200, 100, 50)},
                     {"OT1", "{\\rtf1 In memory}"},
                     {"OB2", descriptor(u'I', 20, 20, 50, 50)},
                     {"OT2", "rose.bmp"}});
    shell_->GETLAST5();
    shell_->dispatchCommand("OPENITEM1");
    EditorWindow* e = current();
    ASSERT_TRUE(e);
    const auto message = [this] { return shell_->statusBar()->currentMessage(); };
    for (const char* method : {"EDITFORM", "FORMVIEW", "EDITLAYOUT"}) {
        ASSERT_TRUE(QMetaObject::invokeMethod(e, method));
        EXPECT_EQ(message(), modeText()) << method;
    }
    // A press on the text field (canvas units, from the bottom left) selects
    // it, then a press on empty canvas drops it.
    e->MOUSEBUTTONDOWN(QPoint(30, 220), Qt::LeftButton, 0);
    ASSERT_TRUE(e->ORECT.has_value());
    EXPECT_TRUE(message().startsWith("Position: ")) << message().toStdString();
    e->MOUSEBUTTONUP(QPoint(30, 220), Qt::LeftButton, 0);
    e->MOUSEBUTTONDOWN(QPoint(200, 20), Qt::LeftButton, 0);
    EXPECT_FALSE(e->ORECT.has_value());
    EXPECT_EQ(message(), "SELECT MODE - Click '?' for options");
    EXPECT_EQ(modeText(), message());
}

// A field added is selected at once, and the status bar gives its place
// and size, not those of the object selected before it.
TEST_F(EditorWindowTest, StatusBarGivesTheAddedFieldsPlace) {
    test::addDesign("PC01", "Smith", "2026010111:00:00",
                    {{"OB1", descriptor(u'R', 10, 200, 100, 50)}, {"OT1", "{\\rtf1 In memory}"}});
    shell_->GETLAST5();
    shell_->dispatchCommand("OPENITEM1");
    EditorWindow* e = current();
    ASSERT_TRUE(e);
    const auto message = [this] { return shell_->statusBar()->currentMessage(); };
    ASSERT_TRUE(QMetaObject::invokeMethod(e, "EDITLAYOUT"));
    e->MOUSEBUTTONDOWN(QPoint(30, 220), Qt::LeftButton, 0);
    e->MOUSEBUTTONUP(QPoint(30, 220), Qt::LeftButton, 0);
    const QString before = message();
    ASSERT_TRUE(before.startsWith("Position: ")) << before.toStdString();
    e->OADPOINT = QPoint(200, 60);
    ASSERT_TRUE(QMetaObject::invokeMethod(e, "ADDRTEXTFIELD"));
    ASSERT_TRUE(e->ORECT.has_value());
    EXPECT_NE(e->OSELEDIT, e->ALAYOUT.at(1).control);
    EXPECT_EQ(message(), positionText(e->ORECT->rect));
    EXPECT_NE(message(), before);
}

TEST_F(EditorWindowTest, RichTextBreaksItsLinesOnScreenWhereItPrints) {
    const QString rtf = QStringLiteral(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs44 John Michael Smith\\par}");
    QTextDocument probe;
    rt::setDocumentText(probe, rtf);
    // The narrowest width at which print keeps the name on one line.
    int fits = 60;
    while (fits < 400 && rt::RichLayout(probe, fits).lineCount() > 1) ++fits;
    ASSERT_LT(fits, 400);
    const QMargins margins = kRichTextMargins;
    const int boxWidth = fits + margins.left() + margins.right();
    test::addDesign("PC01", "Smith", "2026010111:00:00",
                    {{"OB1", descriptor(u'R', 10, 200, boxWidth, 80)}, {"OT1", rtf}});
    shell_->GETLAST5();
    shell_->dispatchCommand("OPENITEM1");
    EditorWindow* e = current();
    ASSERT_TRUE(e);
    auto* rich = qobject_cast<QTextEdit*>(e->ALAYOUT.at(1).control.data());
    ASSERT_TRUE(rich);
    const auto shownLines = [rich] {
        QTextDocument* doc = rich->document();
        doc->documentLayout()->blockBoundingRect(doc->lastBlock());  // lays it out
        QStringList lines;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            for (int i = 0; i < b.layout()->lineCount(); ++i) {
                const QTextLine line = b.layout()->lineAt(i);
                lines << b.text().mid(line.textStart(), line.textLength()).trimmed();
            }
        return lines;
    };
    for (const char* method : {"EDITLAYOUT", "EDITFORM", "EDITLAYOUT"}) {
        ASSERT_TRUE(QMetaObject::invokeMethod(e, method));
        EXPECT_EQ(shownLines(), QStringList{"John Michael Smith"}) << method;
        EXPECT_EQ(rich->viewport()->width(), fits) << method;
    }
    // Disabled in select mode, the text keeps its colour.
    ASSERT_TRUE(QMetaObject::invokeMethod(e, "EDITLAYOUT"));
    EXPECT_FALSE(rich->isEnabled());
    EXPECT_EQ(rich->palette().color(QPalette::Disabled, QPalette::Text),
              rich->palette().color(QPalette::Active, QPalette::Text));
}

TEST_F(EditorWindowTest, FocusMovingWhileAndAfterTheWindowGoesReachesNoEditor) {
    // The rich text has the focus when its window goes: deleted as the
    // shell's close-all does, closed, or with the whole shell. A sanitizer
    // build stops at any call into the half-destroyed window.
    test::addDesign("PC01", "Smith", "2026010111:00:00",
                    {{"OB1", descriptor(u'R', 10, 200, 100, 50)}, {"OT1", "{\\rtf1 In memory}"}});
    shell_->GETLAST5();
    auto* elsewhere = new QLineEdit(shell_.get());
    shell_->statusBar()->addPermanentWidget(elsewhere);
    for (const char* way : {"deleted", "closed", "with the shell"}) {
        shell_->dispatchCommand("OPENITEM1");
        const QPointer<EditorWindow> e = current();
        ASSERT_TRUE(e) << way;
        ASSERT_TRUE(QMetaObject::invokeMethod(e, "EDITFORM"));
        QWidget* rich = e->ALAYOUT.at(1).control;
        ASSERT_TRUE(rich && rich->hasFocus()) << way;
        ASSERT_EQ(e->OSELEDIT.data(), rich) << way;
        if (way == std::string("deleted")) {
            delete e.data();
        } else if (way == std::string("closed")) {
            e->close();
            settle();
        } else {
            shell_->LQUITING = true;
            shell_.reset();
            settle();
        }
        EXPECT_TRUE(e.isNull()) << way;
        if (shell_) {
            elsewhere->setFocus();
            EXPECT_TRUE(elsewhere->hasFocus()) << way;
        }
    }
    QLineEdit outside;
    outside.show();
    outside.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&outside));
    outside.setFocus();
    EXPECT_TRUE(outside.hasFocus());
}

TEST_F(EditorWindowTest, BackgroundModeWithoutBackgroundAsksFirst) {
    EditorWindow* e =
        openWith([](DLGSELECTLAYOUT& d) { d.findChild<QPushButton*>("PUSHBUTTON5")->click(); });
    ASSERT_TRUE(e);
    {
        rt::MessageScript script;
        script.answer(MessageAnswer::No);
        EXPECT_FALSE(e->EDITBACK());
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "No background image currently selected.");
        EXPECT_EQ(script.shown()[0].text, "Add a background image?");
        EXPECT_EQ(e->NMODE, SelectMode);
    }
    {
        rt::MessageScript script;
        e->OUTOFOBJECTS = true;
        EXPECT_FALSE(e->EDITBACK());
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Background can not be selected.");
        EXPECT_EQ(script.shown()[0].text, "No image objects available.");
        EXPECT_EQ(e->NMODE, SelectMode);
    }
}

TEST_F(EditorWindowTest, ClosingWithChangesAsksAndCancelKeepsTheWindow) {
    EditorWindow* e =
        openWith([](DLGSELECTLAYOUT& d) { d.findChild<QPushButton*>("PUSHBUTTON5")->click(); });
    ASSERT_TRUE(e);
    e->LCHANGE = true;
    {
        rt::MessageScript script;
        script.answer(MessageAnswer::Cancel);
        e->close();
        settle();
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, "Changes to Prayer Cards");
        EXPECT_EQ(script.shown()[0].text, "Save those changes?");
        EXPECT_EQ(script.shown()[0].buttons, rt::MessageButtons::YesNoCancel);
    }
    ASSERT_EQ(current(), e);
    EXPECT_TRUE(e->isVisible());
    EXPECT_FALSE(menuEnabled(28615));

    {  // A running print job keeps it open without a question.
        rt::MessageScript script;
        QObject job;
        e->OPRNTR = &job;
        e->close();
        EXPECT_TRUE(script.shown().isEmpty());
        EXPECT_EQ(current(), e);
        e->OPRNTR = nullptr;
    }
    {
        rt::MessageScript script;
        script.answer(MessageAnswer::No);
        shell_->LQUITING = true;
        e->close();
        settle();
        EXPECT_EQ(script.shown().size(), 1);
    }
    EXPECT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
    EXPECT_TRUE(menuEnabled(28615));
}

TEST_F(EditorWindowTest, ClosingWithChangesAnsweredYesSavesFirst) {
    EditorWindow* e =
        openWith([](DLGSELECTLAYOUT& d) { d.findChild<QPushButton*>("PUSHBUTTON5")->click(); });
    ASSERT_TRUE(e);
    if (auto* menu = e->findChild<QMenu*>()) menu->hide();
    e->LCHANGE = true;
    const QString format = e->CFORMAT;
    bool saved = false;
    test::onNextModal([&](QWidget* w) {
        auto* s = qobject_cast<DLGSAVELAYOUT*>(w);
        ASSERT_TRUE(s);
        saved = true;
        s->nameField()->setText("Kept");
        s->findChild<QPushButton*>("PUSHBUTTON1")->click();
    });
    rt::MessageScript script;
    script.answer(MessageAnswer::Yes);
    shell_->LQUITING = true;
    e->close();
    settle();
    EXPECT_TRUE(saved);
    EXPECT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
    data::LAYOUTS table(true, true);
    table.goTop();
    EXPECT_TRUE(table.locate([&](rt::Table&) {
        return table.FOID().toString().trimmed() == format &&
               table.LODE().toString().trimmed() == "Kept";
    }));
}

TEST_F(EditorWindowTest, LoaderBuildsRotatedTextsFromTheBackAndRichTextsFromTheFront) {
    ObjectDescriptor d3, d7;
    d3.setType(u'D');
    d3.setBox(QRect(10, 10, 40, 40), ObjectDescriptor::Padding::Zeros);
    d7 = d3;
    test::addDesign("PC01", "Order", "2026010111:00:00",
                    {{"OB3", d3.text()},
                     {"OT3", "three"},
                     {"OB7", d7.text()},
                     {"OT7", "seven  "},
                     {"OB4", descriptor(u'R', 10, 100, 50, 50)},
                     {"OB9", descriptor(u'R', 10, 200, 50, 50)},
                     {"OB5", QString(79, u' ') + "X"},
                     {"OT5", "kept"}});
    shell_->GETLAST5();
    shell_->dispatchCommand("OPENITEM1");
    EditorWindow* e = current();
    ASSERT_TRUE(e);
    QList<int> ids;
    for (QObject* child : e->CANVAS()->children())
        if (child->isWidgetType()) ids.append(child->property(kWindowIdProperty).toInt());
    EXPECT_EQ(ids, (QList<int>{3307, 3303, 4004, 4009}));
    EXPECT_EQ(e->ALAYOUT.at(7).text, "seven  ");  // rotated texts as stored
    EXPECT_FALSE(e->ALAYOUT.at(5).control);       // an unknown letter gets none
    EXPECT_EQ(e->ALAYOUT.at(5).descriptor.type(), u'X');
}

// The program's own registration: the menu item opens the chooser on the
// shipped prayer-card formats, and closing brings it back.
TEST_F(EditorWindowTest, PrayerCardsFromTheMenuOpenTheChooserAndComeBack) {
    registerProductEditor(prayerCardsProfile());
    QStringList formats;
    test::onNextModal([&](QWidget* w) {
        auto* d = qobject_cast<DLGSELECTLAYOUT*>(w);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle(), "Select a prayer card");
        for (int i = 0; i < d->formatList()->count(); ++i)
            formats.append(d->formatList()->item(i)->data(Qt::UserRole).toString().trimmed());
        for (int i = 0; i < d->formatList()->count(); ++i)
            if (formats[i] == "PC04") d->formatList()->setCurrentRow(i);
        d->findChild<QPushButton*>("PUSHBUTTON5")->click();
    });
    shell_->MENU()->item(28615)->trigger();
    EXPECT_EQ(formats, (QStringList{"PC01", "PC04", "PC02", "PC03"}));  // by description
    EditorWindow* e = current();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->CFORMAT, "PC04");
    EXPECT_EQ(e->CANVAS()->size(), QSize(304, 360));
    EXPECT_EQ(e->windowTitle(), "Prayer Card  -  ");
    EXPECT_FALSE(shell_->MENU()->item(28615)->isEnabled());
    if (auto* menu = e->findChild<QMenu*>()) menu->hide();

    QString reopened;
    test::onNextModal([&](QWidget* w) {
        auto* d = qobject_cast<DLGSELECTLAYOUT*>(w);
        ASSERT_TRUE(d);
        reopened = d->FID;
        d->reject();
    });
    e->close();
    settle();
    // No design was saved, so the chooser comes back as at the first opening.
    EXPECT_EQ(reopened, "PC01");
    EXPECT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
    EXPECT_TRUE(shell_->MENU()->item(28615)->isEnabled());
}

TEST(EditorCanvas, PointsConvertPixelForPixel) {
    EditorWindow e(testProfile(), "PC010", nullptr);
    e.setCanvasSize(QSize(240, 264));
    // A box at canvas (10, 20) of 100 x 50 covers widget rows 194..243: its
    // top row is canvas y 69, its bottom row canvas y 20.
    const struct {
        QPoint widget, canvas;
    } cases[] = {
        {{10, 194}, {10, 69}}, {{10, 243}, {10, 20}}, {{0, 263}, {0, 0}}, {{239, 0}, {239, 263}}};
    for (const auto& c : cases) {
        EXPECT_EQ(e.CANVAS()->toCanvas(c.widget), c.canvas) << c.widget.y();
        EXPECT_EQ(e.CANVAS()->toWidget(c.canvas), c.widget) << c.canvas.y();
    }
}

}  // namespace
}  // namespace qf
