#include "shell/app.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QPointer>
#include <QThread>
#include <QWindow>
#include <cstdio>

#include "runtime/fs/startfolder.h"
#include "runtime/gui/barebox.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/onelinefields.h"
#include "runtime/gui/paintingthreads.h"
#include "runtime/gui/toolkitsettings.h"
#include "runtime/gui/toolkitthreads.h"
#include "runtime/table/table.h"
#include "shell/qflogo.h"
#include "shell/standardshellwindow.h"

namespace qf::shell {

namespace {

// Paints a window just shown before the caller blocks the event loop: the
// window system exposes it asynchronously, so wait for that first, within a
// bound (a window that is never exposed is simply not painted early). Timers
// and user input wait for the event loop.
void paintNow(QWidget* window) {
    constexpr auto flags = QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers;
    const QPointer<QWidget> guard(window);
    const QDeadlineTimer deadline(1000);
    while (guard && guard->windowHandle() && !guard->windowHandle()->isExposed() &&
           !deadline.hasExpired()) {
        QCoreApplication::processEvents(flags);
        QThread::msleep(5);
    }
    QCoreApplication::processEvents(flags);
    if (guard) guard->repaint();
}

}  // namespace

APP::APP(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Quillfern"));
    // Every window, also a box shown without an owner, carries the icon.
    setWindowIcon(QFLOGO());
    setFont(rt::dialogFont());
    rt::installOneLineFieldKeys();
    rt::keepNoToolkitSettings();
}

int APP::START() {
    // Without its event reader the window would never be drawn nor answer:
    // the start says why on the error output, and in a box of its own where
    // the clerk sees it, and ends.
    if (!rt::windowSystemReaderRuns()) {
        const QString why = rt::tooFewProcessesAllowed();
        std::fprintf(stderr, "%s\n", qPrintable(why));
        std::fflush(stderr);
        rt::showBareBox(QStringLiteral("Quillfern"), why);
        return 1;
    }
    // Qt starts threads of its own once the start has begun, and waits for
    // each to run for ever: on a desktop the accessibility bridge's D-Bus
    // thread with the first widget, and the window system's event reader on
    // a platform that starts it with the first window. Before anything is
    // painted the painting threads leave room for those; where that room is
    // all there is, they take what is left once the shell is shown. Where
    // there is none for the session bus's, the program goes without the bus
    // (toolkitthreads.h).
    const bool painting = rt::keepPaintingThreadsStartable(rt::kToolkitThreads);
    // The working directory is the start folder: every file named without a
    // folder is found and created there.
    rt::setStartFolder(QDir::currentPath());
    rt::Table::setDeletedHidden(true);

    GOSHELL = new STANDARDSHELLWINDOW(qApp);
    if (GOSHELL->ended()) {  // ended by its set-up: nothing is shown
        delete GOSHELL.data();
        return 0;
    }
    GOSHELL->setAttribute(Qt::WA_DeleteOnClose);
    GOSHELL->showAtStart();
    // A window manager maximises the window before exposing it; that resize
    // is over before the splash, which a resize takes down, is up.
    paintNow(GOSHELL);
    GOSHELL->showSplash();
    paintNow(GOSHELL);  // the user sees the shell, not a blank window, during the wait
    if (!painting) rt::keepPaintingThreadsStartable(0);
    QThread::msleep(500);
    // The printer is looked up from the event loop, once the shell is made
    // and shown: the shell is painted while the printing service is waited
    // for, and whatever runs meanwhile meets a whole shell.
    QMetaObject::invokeMethod(
        GOSHELL.data(), [] { GOSHELL->startPrinter(); }, Qt::QueuedConnection);
    return exec();
}

}  // namespace qf::shell
