/*
 * Samples the override cursor from an event filter on the application object, which sees an event
 * before its receiver does.
 */
#include "harness/busypointer.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

namespace qf::test {

Qt::CursorShape shownPointer() {
    const QCursor* pointer = QGuiApplication::overrideCursor();
    return pointer ? pointer->shape() : Qt::ArrowCursor;
}

PointerAtEvents::PointerAtEvents(std::function<bool(QObject*, QEvent*)> watch)
    : watch_(std::move(watch)) {
    QCoreApplication::instance()->installEventFilter(this);
}

PointerAtEvents::~PointerAtEvents() {
    QCoreApplication::instance()->removeEventFilter(this);
}

bool PointerAtEvents::eventFilter(QObject* watched, QEvent* event) {
    if (watch_(watched, event)) seen_.append(shownPointer());
    // False passes the event on; true would keep it from its receiver.
    return false;
}

}  // namespace qf::test
