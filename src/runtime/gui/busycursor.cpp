/*
 * Each guard pushes one cursor onto the application's override stack and pops it once, through
 * reset() or the destructor.
 */
#include "runtime/gui/busycursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace qf::rt {

BusyCursor::BusyCursor(Qt::CursorShape shape) {
    QGuiApplication::setOverrideCursor(QCursor(shape));
}

BusyCursor::~BusyCursor() {
    reset();
}

void BusyCursor::reset() {
    if (on_) QGuiApplication::restoreOverrideCursor();
    on_ = false;
}

}  // namespace qf::rt
