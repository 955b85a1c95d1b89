// Start to first paint: the program's own start (products registered, the
// shell shown, the start-up wait) in the current folder, which must be a
// prepared start folder. Prints the wall-clock time of the shell's first
// paint in milliseconds since the epoch and ends once the event loop runs;
// the caller takes the time it was launched from it. Run it on a real X
// server (Xvfb).
#include <QDateTime>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "editor/editorlaunch.h"
#include "prayers/prayercommands.h"
#include "products/prayercards/prayercardsprofile.h"
#include "shell/app.h"

namespace {

class FirstPaint : public QObject {
public:
    qint64 at = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (at == 0 && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            at = QDateTime::currentMSecsSinceEpoch();
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    qf::registerProductEditor(qf::prayerCardsProfile());
    qf::prayers::registerCommands();
    qf::shell::APP app(argc, argv);
    FirstPaint watch;
    app.installEventFilter(&watch);
    QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
    app.START();
    std::printf("first_paint_epoch_ms %lld\n", static_cast<long long>(watch.at));
    return watch.at > 0 ? 0 : 1;
}
