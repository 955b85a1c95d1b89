// Several product editors open in the program's shell at once, as a clerk
// works: which window stays the active one, where the next tool-bar command
// goes, and the tool bar itself after the menu is rebuilt by a chooser.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QPushButton>
#include <QSet>
#include <QStatusBar>
#include <QTest>
#include <functional>
#include <memory>

#include "app/programcommands.h"
#include "controls/editorprompts.h"
#include "dialogs/designdialogs.h"
#include "dialogs/printdialog.h"
#include "editor/editormode.h"
#include "editor/layouteditor.h"
#include "editor/objectdescriptor.h"
#include "editor/shippedfolder.h"
#include "harness/modal.h"
#include "harness/startfolderfixture.h"
#include "runtime/gui/childwindowkeys.h"
#include "runtime/gui/messagebox.h"
#include "shell/recentdesigns.h"
#include "shell/shelltoolbar.h"
#include "shell/standardshellmenu.h"
#include "shell/standardshellwindow.h"

namespace qf {
namespace {

// A design of `format` holding one rich text of `points` points.
void addTextDesign(const QString& format, const QString& name, const QString& stamp, int points) {
    ObjectDescriptor d;
    d.setType(ObjectDescriptor::kRichText);
    d.setBox(QRect(10, 100, 150, 60), ObjectDescriptor::Padding::Zeros);
    const QString text =
        QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Serif;}}\\f0\\fs%1 %2\\par}")
            .arg(points * 2)
            .arg(name);
    ASSERT_NE(test::addDesign(format, name, stamp, {{"OB1", d.text()}, {"OT1", text}}), 0u);
}

// The program's shell, shown and active, with every product registered.
class EditorsInShellTest : public test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        ASSERT_TRUE(test::copyShippedData(dir_.path()));
        shell::GALAST5.clear();
        registerProgramCommands();
        {
            rt::MessageScript quiet;  // whatever the set-up asks
            shell_ = std::make_unique<shell::STANDARDSHELLWINDOW>();
            shell_->startPrinter();
        }
        shell_->resize(1000, 800);
        shell_->show();
        shell_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(shell_.get()));
        shell_->PRINTER()->setOutputFormat(QPrinter::PdfFormat);
        shell_->PRINTER()->setOutputFileName(path(QStringLiteral("sheet.pdf")));
    }
    void TearDown() override {
        if (shell_) shell_->LQUITING = true;
        shell_.reset();
        StartFolderTest::TearDown();
    }

    // Opens entry n of the recent list from its menu item.
    LayoutEditor* openRecent(int n) {
        QAction* item = shell_->MENU()->item(13000 + n);
        EXPECT_NE(item, nullptr) << n;
        if (!item) return nullptr;
        item->trigger();
        settle();
        return qobject_cast<LayoutEditor*>(shell_->ACHILDWINDOWS.last().data());
    }

    // Clicks the tool-bar button of `id` with the mouse.
    void clickTool(int id) {
        shell::MYTOOLBAR* bar = shell_->TOOLBAR();
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(bar->isVisible());
        QAction* action = bar->item(id);
        ASSERT_NE(action, nullptr) << id;
        ASSERT_TRUE(action->isEnabled()) << id;
        QWidget* button = bar->widgetForAction(action);
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    // Text mode with the caret put into the design's text by a click.
    void typeIn(LayoutEditor& e) {
        e.activateWindow();
        shell_->CANVASAREA()->setActiveSubWindow(&e);
        settle();
        clickTool(TextModeButton);
        QWidget* text = e.ALAYOUT.at(1).control;
        ASSERT_NE(text, nullptr);
        ASSERT_TRUE(text->isVisible());
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(20, 10));
        settle();
        ASSERT_TRUE(text->hasFocus());
    }

    // The shell activated again by the window system: after a dialog of its
    // own, or with another window active in between.
    void comeBack() {
        settle();
        if (QApplication::activeWindow() == shell_.get()) {
            QWidget elsewhere;
            elsewhere.show();
            elsewhere.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        }
        shell_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(shell_.get()));
        settle();
    }

    QMdiSubWindow* active() const { return shell_->CANVASAREA()->activeSubWindow(); }

    // The caption of the print dialog the tool bar's Print button opens now;
    // the dialog is cancelled.
    QString nextPrintCaption() {
        QString caption;
        test::onNextModal([&caption](QWidget* w) {
            caption = w->windowTitle();
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        });
        clickTool(PrintItem);
        return caption;
    }

    // Closes every editor without questions and without a chooser.
    void closeAll() {
        shell_->LQUITING = true;
        for (const QPointer<QWidget>& w : QList<QPointer<QWidget>>(shell_->ACHILDWINDOWS))
            if (auto* e = qobject_cast<LayoutEditor*>(w.data())) {
                e->LCHANGE = false;
                e->close();
            }
        settle();
        shell_->LQUITING = false;
    }

    std::unique_ptr<shell::STANDARDSHELLWINDOW> shell_;
};

QString printCaption(const char* dialogClass) {
    const PrintDialogKind* kind = printDialogKind(QString::fromLatin1(dialogClass));
    return kind ? kind->caption : QString();
}

// The editor a clerk works in stays the active window, whatever the command
// from text mode does to its text: the bookmark editor opened before it
// (and a folder before that) keep their place, so the tool bar's next Print
// goes to the prayer card, and the size box shows the prayer card's text.
TEST_F(EditorsInShellTest, EditorWorkedInFromTextModeStaysActive) {
    addTextDesign("FO01", "Folder", "2026010109:00:00", 16);
    addTextDesign("BK01", "Bookmark", "2026010110:00:00", 20);
    addTextDesign("PC01", "Card", "2026010111:00:00", 12);
    const QString cardPrint = printCaption("PCPRINTDLG");
    ASSERT_FALSE(cardPrint.isEmpty());
    ASSERT_NE(cardPrint, printCaption("BKPRINTDLG"));

    const struct Case {
        const char* what;
        bool folder;  // a third editor, opened first
        std::function<void()> act;
        int mode;  // the prayer card's afterwards
    } cases[] = {
        {"printed to a file", false,
         [this] {
             test::onNextModal([](QWidget* w) {
                 auto* d = qobject_cast<PrintDialog*>(w);
                 ASSERT_NE(d, nullptr);
                 d->countField()->setText(QStringLiteral("8"));
                 d->findChild<QPushButton*>(QStringLiteral("PUSHBUTTON1"))->click();
             });
             clickTool(PrintItem);
             EXPECT_TRUE(QFileInfo(path(QStringLiteral("sheet.pdf"))).size() > 0);
         },
         PreviewMode},
        {"printed with a third editor open", true,
         [this] {
             test::onNextModal([](QWidget* w) {
                 w->findChild<QPushButton*>(QStringLiteral("PUSHBUTTON1"))->click();
             });
             clickTool(PrintItem);
         },
         PreviewMode},
        {"print cancelled", false,
         [this] {
             test::onNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
             clickTool(PrintItem);
         },
         TextMode},
        {"previewed", true, [this] { clickTool(PreviewModeButton); }, PreviewMode},
        {"back to select mode", false, [this] { clickTool(SelectModeButton); }, SelectMode},
        {"saved", true,
         [this] {
             test::onNextModal([](QWidget* w) {
                 auto* d = qobject_cast<DLGSAVELAYOUT*>(w);
                 ASSERT_NE(d, nullptr);
                 test::clickInNextModal(QStringLiteral("OK"));  // over the stored design
                 d->findChild<QPushButton*>(QStringLiteral("PUSHBUTTON1"))->click();
             });
             clickTool(SaveItem);
         },
         TextMode},
        {"a message box closed", false,
         [this] {
             test::clickInNextModal(QStringLiteral("No"));  // no background added
             clickTool(BackgroundModeButton);
         },
         TextMode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shell_->GETLAST5();
        if (c.folder) {
            LayoutEditor* folder = openRecent(3);
            ASSERT_NE(folder, nullptr);
            typeIn(*folder);
        }
        LayoutEditor* bookmark = openRecent(2);
        ASSERT_NE(bookmark, nullptr);
        typeIn(*bookmark);
        ASSERT_EQ(shell_->O_SIZECB->currentText(), "20");
        LayoutEditor* card = openRecent(1);
        ASSERT_NE(card, nullptr);
        typeIn(*card);
        ASSERT_EQ(active(), card);
        ASSERT_EQ(shell_->O_SIZECB->currentText(), "12");

        c.act();
        // The window system gives the shell back its activation once a
        // dialog has gone, and again when the clerk comes back from another
        // program.
        comeBack();
        comeBack();
        EXPECT_EQ(active(), card);
        EXPECT_EQ(shell_->OACTIVE, card);
        EXPECT_EQ(card->NMODE, c.mode);
        EXPECT_EQ(bookmark->NMODE, TextMode);
        EXPECT_EQ(shell_->O_SIZECB->currentText(), "12");
        EXPECT_EQ(nextPrintCaption(), cardPrint);
        EXPECT_EQ(active(), card);
        closeAll();
        ASSERT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
    }
}

// A chooser that deletes or renames a design rebuilds the shell's menu and
// tool bar while other editors are open, whether it comes back as a post
// card editor closes or opens for a new folder, and whether the clerk then
// opens a design or cancels: the tool bar stays up with the state of the
// window worked in, and comes along when the clerk switches editors.
TEST_F(EditorsInShellTest, ToolBarStaysUpAfterAChooserRebuildsTheMenu) {
    const struct Case {
        const char* what;
        bool closing;  // the chooser of a closing post card editor, else a new folder's
        bool rename;   // else delete
        bool open;     // a design is opened from the chooser, else it is cancelled
    } cases[] = {
        {"delete as a post card editor closes", true, false, false},
        {"rename as a post card editor closes", true, true, false},
        {"delete in a new folder's chooser", false, false, false},
        {"rename in a new folder's chooser, then open", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& f : {QStringLiteral("layout.dbf"), QStringLiteral("layout.dbt")})
            QFile::remove(path(f));
        ASSERT_TRUE(test::copyShippedData(dir_.path()));
        addTextDesign("FO01", "Old Folder", "2026010108:00:00", 16);
        addTextDesign("PO01", "Old Card", "2026010109:00:00", 16);
        addTextDesign("BK01", "Bookmark", "2026010110:00:00", 20);
        addTextDesign("PC01", "Card", "2026010111:00:00", 12);
        shell_->GETLAST5();
        LayoutEditor* bookmark = openRecent(2);
        ASSERT_NE(bookmark, nullptr);
        LayoutEditor* card = openRecent(1);
        ASSERT_NE(card, nullptr);
        typeIn(*card);

        const QString designName = QString::fromLatin1(c.closing ? "Old Card" : "Old Folder");
        const QString renamed = QStringLiteral("Renamed");
        // The chooser: the design deleted or renamed, then cancelled or opened.
        rt::MessageScript confirm;
        confirm.answer(rt::MessageAnswer::Ok);
        bool chosen = false;
        const auto answerChooser = [&](QWidget* w) {
            auto* chooser = qobject_cast<DLGSELECTLAYOUT*>(w);
            ASSERT_NE(chooser, nullptr);
            chosen = true;
            QListWidget* designs = chooser->designList();
            for (int i = 0; i < designs->count(); ++i)
                if (designs->item(i)->text().trimmed() == designName) designs->setCurrentRow(i);
            ASSERT_EQ(designs->currentItem()->text().trimmed(), designName);
            if (c.rename) {
                test::onNextModal([&](QWidget* r) {
                    auto* dialog = qobject_cast<DLGRENAMELAYOUT*>(r);
                    ASSERT_NE(dialog, nullptr);
                    dialog->nameField()->setText(renamed);
                    dialog->findChild<QPushButton*>(QStringLiteral("PUSHBUTTON1"))->click();
                });
                chooser->findChild<QPushButton*>(QStringLiteral("PUSHBUTTON2"))->click();
            } else {
                chooser->findChild<QPushButton*>(QStringLiteral("PUSHBUTTON3"))->click();
            }
            chooser
                ->findChild<QPushButton*>(
                    QString::fromLatin1(c.open ? "PUSHBUTTON1" : "PUSHBUTTON4"))
                ->click();
        };
        if (c.closing) {
            // A new post card, closed: its chooser comes back.
            bool opened = false;
            test::onNextModal([&opened](QWidget* w) {
                opened = true;
                w->findChild<QPushButton*>(QStringLiteral("PUSHBUTTON5"))->click();
            });
            shell_->MENU()->item(28614)->trigger();
            settle();
            ASSERT_TRUE(opened);
            auto* postCard = qobject_cast<LayoutEditor*>(shell_->ACHILDWINDOWS.last().data());
            ASSERT_NE(postCard, nullptr);
            ASSERT_EQ(postCard->objectName(), "POSTCARDS");
            if (auto* menu = postCard->findChild<QMenu*>()) menu->close();
            postCard->LCHANGE = false;
            test::onNextModal(answerChooser);
            postCard->close();
        } else {
            test::onNextModal(answerChooser);
            shell_->MENU()->item(28617)->trigger();
        }
        settle();
        ASSERT_TRUE(chosen);
        comeBack();

        // The design is gone or renamed in the rebuilt recent list.
        QStringList recent;
        for (int n = 1; n <= 5; ++n)
            if (QAction* item = shell_->MENU()->item(13000 + n)) recent << item->text();
        EXPECT_FALSE(recent.join(u'|').contains(designName)) << recent.join(u'|').toStdString();
        EXPECT_EQ(recent.join(u'|').contains(renamed), c.rename) << recent.join(u'|').toStdString();

        LayoutEditor* worked = card;
        if (c.open) {
            worked = qobject_cast<LayoutEditor*>(shell_->ACHILDWINDOWS.last().data());
            ASSERT_NE(worked, nullptr);
            EXPECT_EQ(worked->objectName(), "FOLDERS");
            EXPECT_EQ(worked->CLAYOUT, renamed);
        }
        shell::MYTOOLBAR* bar = shell_->TOOLBAR();
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(active(), worked);
        EXPECT_EQ(shell_->OACTIVE, worked);
        EXPECT_EQ(WINSTATUS(bar), worked->NMODE == TextMode
                                      ? "TEXT MODE - Click '?' for options"
                                      : "PREVIEW MODE - Click '?' for options");
        EXPECT_EQ(shell_->statusBar()->currentMessage(), WINSTATUS(bar));

        // Switching editors keeps it up, with each one's mode.
        for (LayoutEditor* e : {bookmark, card}) {
            shell_->CANVASAREA()->setActiveSubWindow(e);
            settle();
            ASSERT_EQ(shell_->TOOLBAR(), bar);
            EXPECT_TRUE(bar->isVisible()) << e->objectName().toStdString();
            EXPECT_EQ(bar->item(TextModeButton)->isEnabled(), e->NMODE != TextMode);
            EXPECT_EQ(bar->item(PreviewModeButton)->isEnabled(), e->NMODE != PreviewMode);
        }
        EXPECT_EQ(nextPrintCaption(), printCaption("PCPRINTDLG"));
        closeAll();
        ASSERT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
        EXPECT_FALSE(shell_->TOOLBAR()->isVisible());
    }
}

// The status bar tells the state of the window that is active: the prayer
// library's own when it opens over an editor or alone, the editor's again
// when the clerk goes back to it, and nothing of a window that has gone or
// of a chooser that was cancelled.
TEST_F(EditorsInShellTest, StatusBarTellsTheActiveWindowsState) {
    const QString select = QStringLiteral("SELECT MODE - Click '?' for options");
    const QString text = QStringLiteral("TEXT MODE - Click '?' for options");
    const auto permanent = [this] {
        auto* label = shell_->statusBar()->findChild<QLabel*>(QStringLiteral("PermanentText"));
        return label ? label->text() : QString();
    };
    const auto message = [this] { return shell_->statusBar()->currentMessage(); };
    const auto library = [this] {
        for (QMdiSubWindow* w : shell_->CANVASAREA()->subWindowList())
            if (w->objectName() == "PRAYERSELECTION") return w;
        return static_cast<QMdiSubWindow*>(nullptr);
    };
    addTextDesign("BK01", "Bookmark", "2026010110:00:00", 20);
    shell_->GETLAST5();
    LayoutEditor* bookmark = openRecent(1);
    ASSERT_NE(bookmark, nullptr);
    clickTool(SelectModeButton);
    ASSERT_EQ(permanent(), select);
    ASSERT_EQ(message(), select);

    // The library opens over the editor in select mode.
    shell_->MENU()->item(28629)->trigger();
    settle();
    ASSERT_NE(library(), nullptr);
    EXPECT_EQ(active(), library());
    EXPECT_EQ(permanent(), text);
    EXPECT_EQ(message(), text);

    // Back to the editor, and to the library again.
    shell_->CANVASAREA()->setActiveSubWindow(bookmark);
    settle();
    EXPECT_EQ(permanent(), select);
    EXPECT_EQ(message(), select);
    shell_->CANVASAREA()->setActiveSubWindow(library());
    settle();
    EXPECT_EQ(permanent(), text);

    // A new folder's chooser cancelled leaves the library's state.
    test::onNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    shell_->MENU()->item(28617)->trigger();
    settle();
    comeBack();
    EXPECT_EQ(active(), library());
    EXPECT_EQ(permanent(), text);
    EXPECT_EQ(message(), text);

    // The editor closed behind the library leaves it too; the library closed
    // last leaves nothing.
    bookmark->LCHANGE = false;
    shell_->LQUITING = true;  // no chooser
    bookmark->close();
    settle();
    shell_->LQUITING = false;
    EXPECT_EQ(permanent(), text);
    EXPECT_EQ(message(), text);
    library()->close();
    settle();
    EXPECT_EQ(permanent().trimmed(), "");
    EXPECT_EQ(message().trimmed(), "");

    // The library opened alone.
    shell_->MENU()->item(28629)->trigger();
    settle();
    EXPECT_EQ(permanent(), text);
    EXPECT_EQ(message(), text);
    library()->close();
    settle();
}

// A child window's controls take their Alt keys, but not the menu bar's:
// for every kind of child window, each key its buttons and labels carry acts
// on that control unless the menu bar carries it too, and no two of them
// share a key. A key of the menu bar opens its menu, as it does with the
// focus outside.
TEST_F(EditorsInShellTest, AltKeysOfEveryChildWindowReachItsOwnControls) {
    auto* keys = shell_->CANVASAREA()->findChild<rt::ChildWindowKeys*>();
    ASSERT_NE(keys, nullptr);
    QMap<int, QString> menuKeys;
    for (QAction* a : shell_->menuBar()->actions())
        if (const QKeySequence k = QKeySequence::mnemonic(a->text()); !k.isEmpty())
            menuKeys[k[0].key()] = a->text();
    ASSERT_TRUE(menuKeys.contains(Qt::Key_S));

    // What each kind of window carries; checked against the menu bar's.
    const auto check = [&](QMdiSubWindow* child, const QString& what) -> QStringList {
        SCOPED_TRACE(what.toStdString());
        comeBack();
        shell_->CANVASAREA()->setActiveSubWindow(child);
        settle();
        if (!child->isAncestorOf(QApplication::focusWidget())) child->setFocus();
        EXPECT_TRUE(child->isAncestorOf(QApplication::focusWidget()) ||
                    QApplication::focusWidget() == child);
        QMap<int, QString> seen;
        for (QWidget* w : child->findChildren<QWidget*>()) {
            QWidget* target = nullptr;
            QString text;
            if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                target = button;
                text = button->text();
            } else if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy()) {
                target = label->buddy();
                text = label->text();
            }
            if (!target || !w->isVisibleTo(child) || !w->isEnabled()) continue;
            const QKeySequence key = QKeySequence::mnemonic(text);
            if (key.isEmpty()) continue;
            const int k = key[0].key();
            EXPECT_FALSE(seen.contains(k))
                << text.toStdString() << " and " << seen.value(k).toStdString();
            seen[k] = text;
            EXPECT_EQ(keys->controlFor(k), menuKeys.contains(k) ? nullptr : target)
                << text.toStdString();
        }
        // A key of the menu bar: its menu opens.
        for (auto it = menuKeys.cbegin(); it != menuKeys.cend(); ++it)
            EXPECT_EQ(keys->controlFor(it.key()), nullptr) << it.value().toStdString();
        return seen.values();
    };

    const char* formats[] = {"AK01", "BK01", "CA01", "FO01", "GM01", "HA01",
                             "PC01", "PG01", "PO01", "RB01", "YZ01"};
    int stamp = 10;
    for (const char* format : formats) {
        addTextDesign(QLatin1String(format), QStringLiteral("Keys %1").arg(QLatin1String(format)),
                      QStringLiteral("20260101%1:00:00").arg(stamp++), 12);
        shell_->GETLAST5();
        LayoutEditor* editor = openRecent(1);
        ASSERT_NE(editor, nullptr) << format;
        check(editor, QLatin1String(format));
        // Alt+S opens the menu.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << format;
        EXPECT_EQ(menu->title(), "&Selection");
        menu->close();
        settle();
        closeAll();
    }

    // The prayer library: its buttons' keys, Alt+S and Alt+R among them.
    shell_->MENU()->item(28629)->trigger();
    settle();
    QMdiSubWindow* library = active();
    ASSERT_NE(library, nullptr);
    ASSERT_EQ(library->objectName(), "PRAYERSELECTION");
    QStringList carried = check(library, QStringLiteral("prayer library"));
    carried.sort();
    EXPECT_EQ(carried,
              (QStringList{"&Cancel changes", "&Delete", "&Edit", "&New", "&Return", "&Save"}));

    // Wherever the focus is in the main window while the library is the
    // active child window (on the window area, in the tool bar's size box),
    // its keys press its buttons and the menu bar's open its menus: Alt+S
    // opens "Selection", never the library's Save.
    QSet<int> libraryKeys;
    for (const QString& text : carried) libraryKeys.insert(QKeySequence::mnemonic(text)[0].key());
    for (QWidget* focus : {static_cast<QWidget*>(shell_->CANVASAREA()),
                           static_cast<QWidget*>(shell_->O_SIZECB.data())}) {
        ASSERT_NE(focus, nullptr);
        comeBack();
        focus->setFocus();
        settle();
        EXPECT_EQ(keys->controlFor(Qt::Key_E),
                  library->findChild<QPushButton*>(QStringLiteral("PUSHBUTTON5")));
        for (auto it = menuKeys.cbegin(); it != menuKeys.cend(); ++it)
            EXPECT_EQ(keys->controlFor(it.key()), nullptr) << it.value().toStdString();
        QTest::keyClick(focus, Qt::Key_S, Qt::AltModifier);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->title(), "&Selection");
        menu->close();
        settle();
    }
}

}  // namespace
}  // namespace qf
