/*
 * Runs two picture commands on a real shell window and checks who owns the dialog each one opens,
 * and that the dialog is destroyed afterwards. Each test hands onNextModal a callback before it
 * starts the command; the callback checks the dialog while it is up and then ends it. A QPointer
 * filled there turns null once the dialog is destroyed, which the test reads after the command.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QPushButton>

#include "harness/modal.h"
#include "harness/startfolderfixture.h"
#include "imaging/dlgimages.h"
#include "runtime/gui/messagebox.h"
#include "shell/standardshellwindow.h"

using qf::DLGIMAGES;
using qf::shell::STANDARDSHELLWINDOW;

namespace {

class PictureCommandsTest : public qf::test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        // Set before the shell is built, so that SANE finds this folder from the start.
        qputenv("SANE_CONFIG_DIR", QFile::encodeName(dir_.filePath("no-sane")));
        shell_ = std::make_unique<STANDARDSHELLWINDOW>();
    }
    void TearDown() override {
        // The shell goes while its start folder and environment still stand.
        shell_.reset();
        qunsetenv("SANE_CONFIG_DIR");
        StartFolderTest::TearDown();
    }
    static void flushDeletes() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Constructed with the fixture, so already there when SetUp builds the shell.
    qf::rt::MessageScript quiet_;  // the shell's start-up questions
    std::unique_ptr<STANDARDSHELLWINDOW> shell_;
};

TEST_F(PictureCommandsTest, GraphicsManagerIsKeptInOimgrWhileItLives) {
    // The dialog ends destroyed, which empties OIMGR, so the command after
    // it builds a fresh one with a fresh list.
    for (int round = 0; round < 2; ++round) {
        QPointer<QWidget> shown;
        qf::test::onNextModal([&](QWidget* w) {
            shown = w;
            EXPECT_TRUE(qobject_cast<DLGIMAGES*>(w));
            EXPECT_EQ(shell_->OIMGR.data(), w);
            EXPECT_EQ(w->parentWidget(), nullptr);
            // While it is up, the command shows it rather than a second one.
            const QWidgetList windows = QApplication::topLevelWidgets();
            // A dialog left over from round 0 would make this 2 in round 1.
            EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                                    [](QWidget* t) { return qobject_cast<DLGIMAGES*>(t); }),
                      1);
            qobject_cast<DLGIMAGES*>(w)->PUSHBUTTON3->click();
        });
        shell_->dispatchCommand("OPENIMAGES");
        flushDeletes();
        EXPECT_FALSE(shown) << round;
        EXPECT_FALSE(shell_->OIMGR) << round;
    }
}

TEST_F(PictureCommandsTest, ViewImagesMakesANewOneOwnedByTheShellAndDestroysIt) {
    QPointer<QWidget> shown;
    qf::test::onNextModal([&](QWidget* w) {
        shown = w;
        EXPECT_EQ(w->parentWidget(), shell_.get());
        w->hide();
    });
    shell_->VIEWIMAGES();
    // Without flushDeletes: the dialog must be gone when VIEWIMAGES returns, though its parent
    // lives on.
    EXPECT_FALSE(shown);
    EXPECT_FALSE(shell_->OIMGR);
}

}  // namespace
