#include <QThread>
#include <QTimer>

#include "runtime/table/table.h"
#include "shell/app.h"
#include "shell/shellfixture.h"
#include "shell/splashwindow.h"

using namespace qf::shell;

namespace {

class Start : public qf::test::ShellTest {};

}  // namespace

// The start builds the one shell, shows it with its splash, and returns when
// the shell has ended.
TEST_F(Start, ShowsTheShellAndReturnsWhenItEnds) {
    installProgramImage("two_translations");
    writeSettings("Edition=Harwick\n");
    EXPECT_TRUE(GOSHELL.isNull());
    QString caption;
    bool visible = false;
    bool splash = false;
    // A paint outside any event loop is one done before the start's wait.
    struct PaintWatch : QObject {
        bool paintedEarly = false;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint && o == GOSHELL.data() &&
                QThread::currentThread()->loopLevel() == 0)
                paintedEarly = true;
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    QTimer::singleShot(1, [&] {  // in the event loop, after the start's wait
        ASSERT_FALSE(GOSHELL.isNull());
        caption = GOSHELL->windowTitle();
        visible = GOSHELL->isVisible() && !GOSHELL->isMinimized() && !GOSHELL->isMaximized();
        splash = qobject_cast<OPENSHOW*>(GOSHELL->OOMSG.data()) != nullptr;
        GOSHELL->FILEEXIT();
    });
    EXPECT_EQ(APP::START(), 0);
    qApp->removeEventFilter(&watch);
    EXPECT_TRUE(watch.paintedEarly);
    EXPECT_EQ(caption,
              QStringLiteral("Quillfern - (Version 1.20.0022), The Harwick Company Edition"));
    EXPECT_TRUE(visible);
    EXPECT_TRUE(splash);
    EXPECT_TRUE(qf::rt::Table::deletedHidden());
}
