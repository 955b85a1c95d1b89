#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "shell/shellfixture.h"
#include "shell/standardshellmenu.h"

using namespace qf::shell;

namespace {

class Exit : public qf::test::ShellTest {};

// A child that records the quitting flag when asked to close and may refuse,
// as an editor does when the user cancels its save question.
class Child : public QWidget {
public:
    explicit Child(STANDARDSHELLWINDOW* shell) : shell_(shell) {}
    bool refuse = false;
    QList<bool> quittingAtClose;

protected:
    void closeEvent(QCloseEvent* e) override {
        quittingAtClose << shell_->LQUITING;
        e->setAccepted(!refuse);
    }

private:
    STANDARDSHELLWINDOW* shell_;
};

// A tracked window that takes itself off the shell's list as it goes.
class Tracked : public QWidget {
public:
    explicit Tracked(STANDARDSHELLWINDOW* shell) : shell_(shell) {}
    ~Tracked() override { shell_->REMOVECHILD(this); }

private:
    STANDARDSHELLWINDOW* shell_;
};

}  // namespace

TEST_F(Exit, ARefusingChildStopsTheExitAndTheProgramRunsOn) {
    showShell();
    auto* saved = new Child(shell_.get());
    auto* unsaved = new Child(shell_.get());
    unsaved->refuse = true;
    shell_->CANVASAREA()->addSubWindow(saved)->show();
    shell_->CANVASAREA()->addSubWindow(unsaved)->show();

    shell_->MENU()->item(28624)->trigger();  // Exit
    EXPECT_EQ(saved->quittingAtClose, QList<bool>{true});
    EXPECT_EQ(unsaved->quittingAtClose, QList<bool>{true});
    EXPECT_TRUE(shell_->isVisible());
    EXPECT_FALSE(shell_->LQUITING);  // back to running

    // The close box does the same.
    EXPECT_FALSE(shell_->close());
    EXPECT_TRUE(shell_->isVisible());
    EXPECT_EQ(unsaved->quittingAtClose.size(), 2);

    unsaved->refuse = false;
    EXPECT_TRUE(shell_->close());
    EXPECT_FALSE(shell_->isVisible());
    EXPECT_TRUE(shell_->LQUITING);
    EXPECT_EQ(unsaved->quittingAtClose, (QList<bool>{true, true, true}));

    // An ended shell ends once: further requests change nothing.
    shell_->FILEEXIT();
    EXPECT_TRUE(shell_->close());
    EXPECT_EQ(saved->quittingAtClose.size(), 1);
    EXPECT_EQ(unsaved->quittingAtClose.size(), 3);
}

TEST_F(Exit, CloseBoxErasesTheMarkerFileThenExits) {
    for (bool marker : {true, false}) {
        if (marker) writeFile("TW_INIT.DAT", "x");
        showShell();
        EXPECT_TRUE(shell_->close());
        EXPECT_TRUE(shell_->LQUITING);
        EXPECT_FALSE(QFile::exists(path("TW_INIT.DAT")));
        shell_.reset();
    }
}

TEST_F(Exit, CloseAllEmptiesTheChildListEvenWhenAChildDoesNotLeaveIt) {
    makeShell();
    // One window takes itself off the list when destroyed; one does not.
    auto* polite = new Tracked(shell_.get());
    auto* silent = new QWidget;
    auto* last = new Tracked(shell_.get());
    QPointer<QWidget> watch = silent;
    shell_->ACHILDWINDOWS << polite << silent << last;
    shell_->REMOVECHILD(new QWidget(shell_.get()));  // not in the list: no change
    ASSERT_EQ(shell_->ACHILDWINDOWS.size(), 3);
    shell_->CLOSEALL();
    EXPECT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
    EXPECT_TRUE(watch.isNull());
}
