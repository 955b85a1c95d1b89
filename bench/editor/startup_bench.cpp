// Start to first paint: the program's own start (products registered, the
// shell shown, the start-up wait) in the current folder, which must be a
// prepared start folder. Prints the wall-clock time of the shell's first
// paint in milliseconds since the epoch and ends there; the caller takes
// the time it was launched from it. A shell not painted within 30 seconds
// (a message box waiting for an answer) ends it with a failure. Run it on a
// real X server (Xvfb).
#include <QDateTime>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "app/programcommands.h"
#include "shell/app.h"
#include "shell/standardshellwindow.h"

namespace {

// The first paint of the shell window itself, not of a box it shows.
class FirstPaint : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched == qf::shell::GOSHELL.data()) {
            std::printf("first_paint_epoch_ms %lld\n",
                        static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
            std::fflush(stdout);
            std::_Exit(0);  // nothing after the first paint is measured
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    qf::registerProgramCommands();
    qf::shell::APP app(argc, argv);
    FirstPaint watch;
    app.installEventFilter(&watch);
    QTimer::singleShot(30000, [] {
        std::fprintf(stderr, "bench_startup: the shell was not painted within 30 seconds\n");
        std::_Exit(1);
    });
    app.START();
    std::fprintf(stderr, "bench_startup: the program ended before its shell was painted\n");
    return 1;
}
