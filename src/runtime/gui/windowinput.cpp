/*
 * Tells user input from other events and, while a WindowsHeld lives, swallows that input for the
 * windows it recorded at construction, through a filter on the whole application.
 */
#include "runtime/gui/windowinput.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace qf::rt {

bool isWindowInput(const QEvent* event) {
    if (event->isInputEvent()) return true;
    switch (event->type()) {
        // Text an input method composed (a dead key, a compose sequence)
        // comes as an event of its own, not as keys.
        case QEvent::InputMethod:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
            return true;
        case QEvent::Close:
            // A close() call by the program is not spontaneous and passes; the window system's own
            // request counts as input.
            return event->spontaneous();
        default:
            return false;
    }
}

WindowsHeld::WindowsHeld(QWidget* open) {
    // Windows first shown later are not recorded and keep their input.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != open && w->windowHandle()) held_.insert(w->windowHandle());
    qApp->installEventFilter(this);
}

WindowsHeld::~WindowsHeld() {
    qApp->removeEventFilter(this);
}

bool WindowsHeld::eventFilter(QObject* to, QEvent* e) {
    if (!isWindowInput(e)) return false;
    QWindow* window = nullptr;
    // A child widget's event is judged by its top-level window.
    if (to->isWidgetType())
        window = static_cast<QWidget*>(to)->window()->windowHandle();
    else if (to->isWindowType())
        window = static_cast<QWindow*>(to);
    return window && held_.contains(window);
}

}  // namespace qf::rt
