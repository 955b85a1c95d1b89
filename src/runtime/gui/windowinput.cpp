#include "runtime/gui/windowinput.h"

#include <QEvent>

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
            return event->spontaneous();
        default:
            return false;
    }
}

}  // namespace qf::rt
