#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <cstdint>

namespace qf::util {

// A tick of a ZELTIMER, sent to the timer's owner like a window-system timer
// message: the receiver tells its timers apart by `timerId()`.
class ZelTimerEvent : public QEvent {
public:
    explicit ZelTimerEvent(std::uint16_t id) : QEvent(eventType()), id_(id) {}
    std::uint16_t timerId() const { return id_; }
    static QEvent::Type eventType();

private:
    std::uint16_t id_;
};

// One periodic timer bound to an owner object. Each timer of the process
// takes the next id from 2032 on; after 65535 the ids start again at 2032.
// Destroying a running timer stops it.
class ZELTIMER {
public:
    static constexpr std::uint16_t kFirstId = 2032;

    explicit ZELTIMER(QObject* owner, int interval = 1000);
    ~ZELTIMER();
    ZELTIMER(const ZELTIMER&) = delete;
    ZELTIMER& operator=(const ZELTIMER&) = delete;

    // Arms the timer; false when it already runs or has no owner.
    bool START();
    ZELTIMER& STOP();

    int ID() const { return id_; }
    bool RUNNING() const { return running_; }

    int INTERVAL() const { return interval_; }
    // A number (clamped to 0..65535) becomes the interval; anything else is
    // ignored. A running timer restarts with the new interval. Answers the
    // interval now held.
    int INTERVAL(const QVariant& interval);

    QObject* OWNER() const { return owner_; }
    // Likewise for the owner: a null object is ignored.
    QObject* OWNER(QObject* owner);

private:
    void tick();

    QPointer<QObject> owner_;
    std::uint16_t id_;
    std::uint16_t interval_;
    bool running_ = false;
    QTimer timer_;
};

}  // namespace qf::util
