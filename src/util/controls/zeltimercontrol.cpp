/*
 * Turns the ticks of its timer into method calls on its parent. Ticks reach the hidden widget as
 * events, and event() passes them through DISPATCH, which matches the timer id and drives the
 * stop, call and restart.
 */
#include "util/controls/zeltimercontrol.h"

#include "runtime/gui/dispatch.h"

namespace qf::util {

ZELTIMERCONTROL::ZELTIMERCONTROL(QWidget* owner)
    : QWidget(owner), timer_(std::make_unique<ZELTIMER>(this, 100)) {
    hide();
}

ZELTIMERCONTROL::~ZELTIMERCONTROL() {
    STOP();
}

void ZELTIMERCONTROL::START() {
    timer_->START();
}

void ZELTIMERCONTROL::STOP() {
    timer_->STOP();
}

bool ZELTIMERCONTROL::RUNNING() const {
    return timer_->RUNNING();
}

bool ZELTIMERCONTROL::DISPATCH(QEvent* event) {
    if (event->type() == ZelTimerEvent::eventType() &&
        static_cast<ZelTimerEvent*>(event)->timerId() == TIMER().ID()) {
        QObject* owner = parent();
        if (rt::hasMethod(owner, "ONZELTIMER")) {
            STOP();
            // The answer can arrive as a variant inside a variant; unwrapping it lets the type
            // test see the inner value. Only a bool false blocks the restart, so an int 0
            // restarts.
            QVariant answer;
            rt::invokeMethod(owner, "ONZELTIMER", {QVariant::fromValue(this)}, &answer);
            if (answer.metaType() == QMetaType::fromType<QVariant>())
                answer = answer.value<QVariant>();
            if (answer.typeId() != QMetaType::Bool || answer.toBool()) START();
        }
        return true;
    }
    return QWidget::event(event);
}

bool ZELTIMERCONTROL::event(QEvent* event) {
    return DISPATCH(event);
}

}  // namespace qf::util
