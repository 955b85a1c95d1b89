/*
 * Sends the owner an event carrying the timer's id at each timeout. Changing the interval or the
 * owner stops the timer and restarts it only if it was running, so a stopped timer stays stopped.
 */
#include "util/controls/zeltimer.h"

#include <QCoreApplication>
#include <algorithm>

#include "util/collections/valuetext.h"

namespace qf::util {

namespace {

// The last id given out; the first timer takes 2032.
std::uint16_t lastTimerId = ZELTIMER::kFirstId - 1;

std::uint16_t nextTimerId() {
    // After 65535 the numbering wraps to kFirstId, so ids below that are not given out.
    lastTimerId = lastTimerId == 0xFFFF ? ZELTIMER::kFirstId : std::uint16_t(lastTimerId + 1);
    return lastTimerId;
}

std::uint16_t toInterval(qlonglong ms) {
    // Out-of-range values are pinned rather than wrapped: -5 becomes 0 and 70000 becomes 65535.
    return std::uint16_t(std::clamp<qlonglong>(ms, 0, 0xFFFF));
}

}  // namespace

QEvent::Type ZelTimerEvent::eventType() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

ZELTIMER::ZELTIMER(QObject* owner, int interval)
    : owner_(owner), id_(nextTimerId()), interval_(toInterval(interval)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
}

ZELTIMER::~ZELTIMER() {
    STOP();
}

bool ZELTIMER::START() {
    // A second START is refused and leaves the running countdown undisturbed.
    if (running_ || !owner_) return false;
    timer_.start(interval_);
    running_ = true;
    return true;
}

ZELTIMER& ZELTIMER::STOP() {
    if (running_) {
        timer_.stop();
        running_ = false;
    }
    return *this;
}

int ZELTIMER::INTERVAL(const QVariant& interval) {
    if (!isNumber(interval)) return interval_;
    const bool wasRunning = running_;
    STOP();
    // The conversion drops any fraction, so 99.9 becomes 99.
    interval_ = toInterval(qlonglong(interval.toDouble()));
    if (wasRunning) START();
    return interval_;
}

QObject* ZELTIMER::OWNER(QObject* owner) {
    if (!owner) return owner_;
    const bool wasRunning = running_;
    STOP();
    owner_ = owner;
    if (wasRunning) START();
    return owner_;
}

void ZELTIMER::tick() {
    if (!owner_) {
        STOP();
        return;
    }
    ZelTimerEvent e(id_);
    QCoreApplication::sendEvent(owner_, &e);
}

}  // namespace qf::util
