#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <functional>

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
        visible = GOSHELL->isVisible() && GOSHELL->isMaximized();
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

// The shell opens as large as the screen allows, maximised the first time,
// and as the user left it the time before.
TEST_F(Start, TheShellOpensAsTheUserLeftIt) {
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    struct Run {
        std::function<void(STANDARDSHELLWINDOW&)> leave;
        bool maximised;  // as it opens
    } runs[] = {
        {[](STANDARDSHELLWINDOW& w) { w.showNormal(); }, true},
        {[](STANDARDSHELLWINDOW& w) { w.showMaximized(); }, false},
        {[](STANDARDSHELLWINDOW&) {}, true},
    };
    int n = 0;
    for (const Run& r : runs) {
        SCOPED_TRACE(n++);
        bool maximised = false;
        QSize size;
        QTimer::singleShot(1, [&] {
            maximised = GOSHELL->isMaximized();
            size = GOSHELL->size();
            r.leave(*GOSHELL);
            GOSHELL->FILEEXIT();
        });
        EXPECT_EQ(APP::START(), 0);
        EXPECT_EQ(maximised, r.maximised);
        EXPECT_LE(size.width(), screen.width());
        EXPECT_LE(size.height(), screen.height());
        EXPECT_GE(size.width(), screen.width() * 9 / 10);
        EXPECT_GE(size.height(), screen.height() * 9 / 10);
    }
}
