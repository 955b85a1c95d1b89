/*
 * Checks a timer that delivers its ticks to an owner object, and a hidden control that turns such
 * ticks into calls of its window's ONZELTIMER. Ids come from a counter shared by the whole
 * process, so the first test has to run before another ZELTIMER is made. The control starts its
 * timer again after a call unless the answer is the bool false. Some tests run a real event loop;
 * others hand a ZelTimerEvent straight to the control through sendTick, which fixes the number of
 * ticks exactly.
 */
#include "util/controls/zeltimer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

#include "util/controls/zeltimercontrol.h"

using qf::util::ZELTIMER;
using qf::util::ZELTIMERCONTROL;
using qf::util::ZelTimerEvent;

namespace {

// A window with ONZELTIMER: counts the calls, notes whether the control's
// timer was stopped during each, and answers `answer` (false once `limit`
// calls have been made, when a limit is set).
class TimerWindow : public QWidget {
    Q_OBJECT
public:
    int calls = 0;
    int limit = 0;
    // Starts true and is and-ed on each call, so it tells something only together with a check
    // that calls is above zero.
    bool stoppedDuringCall = true;
    QVariant answer = true;

    Q_INVOKABLE QVariant ONZELTIMER(qf::util::ZELTIMERCONTROL* control) {
        ++calls;
        stoppedDuringCall = stoppedDuringCall && !control->RUNNING();
        if (limit && calls >= limit) {
            emit done();
            return false;
        }
        return answer;
    }

signals:
    void done();
};

class PlainWindow : public QWidget {
    Q_OBJECT
};

// Counts the events that reach the widget's own handling.
class WatchedControl : public ZELTIMERCONTROL {
public:
    using ZELTIMERCONTROL::ZELTIMERCONTROL;
    int passedOn = 0;

protected:
    // QObject::event routes custom event types here, so the count covers just the events the
    // control did not take itself.
    void customEvent(QEvent*) override { ++passedOn; }
};

bool sendTick(QObject* to, int id) {
    // Ids are 16 bits wide; the mask turns an id one past 0xFFFF into 0 instead of leaving the
    // range.
    ZelTimerEvent e(std::uint16_t(id & 0xFFFF));
    return QCoreApplication::sendEvent(to, &e);
}

}  // namespace

TEST(ZelTimer, IdsRunFrom2032AndWrapAfterTheLast) {
    QObject owner;
    auto first = std::make_unique<ZELTIMER>(&owner);
    EXPECT_EQ(first->ID(), 2032);
    // Freeing 2032 does not hand it out again: the next timer gets 2033.
    first.reset();
    ZELTIMER second(&owner);
    EXPECT_EQ(second.ID(), 2033);

    std::vector<std::unique_ptr<ZELTIMER>> rest;
    for (int id = 2034; id <= 0xFFFF; ++id) rest.push_back(std::make_unique<ZELTIMER>(&owner));
    EXPECT_EQ(rest.back()->ID(), 0xFFFF);
    rest.clear();
    ZELTIMER wrapped(&owner);
    EXPECT_EQ(wrapped.ID(), 2032);
    EXPECT_EQ(wrapped.INTERVAL(), 1000);
}

TEST(ZelTimer, StartStopAndAssigns) {
    QObject owner;
    ZELTIMER timer(&owner);
    EXPECT_TRUE(timer.START());
    EXPECT_FALSE(timer.START());
    EXPECT_TRUE(timer.RUNNING());

    EXPECT_EQ(timer.INTERVAL(250), 250);
    EXPECT_TRUE(timer.RUNNING());
    // A text is not taken as an interval, so 250 stays; 70000 on the next line is cut to the
    // 16-bit maximum.
    EXPECT_EQ(timer.INTERVAL(QStringLiteral("500")), 250);
    EXPECT_EQ(timer.INTERVAL(70000), 65535);

    QObject other;
    EXPECT_EQ(timer.OWNER(&other), &other);
    EXPECT_TRUE(timer.RUNNING());
    // A null owner is refused and the former one stays.
    EXPECT_EQ(timer.OWNER(nullptr), &other);

    timer.STOP();
    EXPECT_FALSE(timer.RUNNING());
    EXPECT_EQ(timer.INTERVAL(40), 40);
    EXPECT_FALSE(timer.RUNNING());

    ZELTIMER orphan(nullptr);
    EXPECT_FALSE(orphan.START());
    EXPECT_FALSE(orphan.RUNNING());
}

TEST(ZelTimer, ATimerWhoseOwnerIsGoneStopsAtItsNextTick) {
    auto owner = std::make_unique<QObject>();
    // With interval 0 the timer is due on the first pass of the loop, ahead of the quit timer that
    // is started after it.
    ZELTIMER timer(owner.get(), 0);
    ASSERT_TRUE(timer.START());
    owner.reset();
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(timer.RUNNING());
}

TEST(ZelTimerControl, TicksCallTheWindowUntilItAnswersFalse) {
    TimerWindow window;
    window.limit = 3;
    auto* control = new ZELTIMERCONTROL(&window);
    EXPECT_TRUE(control->isHidden());
    EXPECT_EQ(control->TIMER().INTERVAL(), 100);
    EXPECT_FALSE(control->RUNNING());
    control->TIMER().INTERVAL(1);
    control->START();

    QEventLoop loop;
    // Queued, because done is emitted inside ONZELTIMER, before it has returned its false to the
    // control.
    QObject::connect(&window, &TimerWindow::done, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    // A guard so a control that never ticks ends the test instead of hanging.
    QTimer guard;
    int guardTicks = 0;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (++guardTicks > 100000) loop.quit();
    });
    guard.start(0);
    loop.exec();

    EXPECT_EQ(window.calls, 3);
    EXPECT_TRUE(window.stoppedDuringCall);
    EXPECT_FALSE(control->RUNNING());
}

TEST(ZelTimerControl, AnswersOtherThanFalseRestartTheTimer) {
    // Only a bool false keeps the timer stopped. The int 0 would convert to false, yet it restarts
    // the timer, so the type of the answer counts too.
    const struct {
        QVariant answer;
        bool running;
    } cases[] = {
        {QVariant(true), true},
        {QVariant(false), false},
        {QVariant(), true},
        {QVariant(0), true},
        {QVariant(QStringLiteral("no")), true},
    };
    for (const auto& c : cases) {
        TimerWindow window;
        window.answer = c.answer;
        auto* control = new ZELTIMERCONTROL(&window);
        control->START();
        EXPECT_TRUE(sendTick(control, control->TIMER().ID()));
        EXPECT_EQ(window.calls, 1);
        EXPECT_EQ(control->RUNNING(), c.running) << c.answer.toString().toStdString();
    }
}

TEST(ZelTimerControl, TicksStopAtTheControlAndOtherIdsPassOn) {
    PlainWindow window;
    auto* control = new ZELTIMERCONTROL(&window);
    control->START();
    // This window has no ONZELTIMER; the tick is still taken and the timer goes on running.
    EXPECT_TRUE(sendTick(control, control->TIMER().ID()));
    EXPECT_TRUE(control->RUNNING());

    TimerWindow counting;
    auto* counted = new WatchedControl(&counting);
    counted->START();
    sendTick(counted, counted->TIMER().ID());
    EXPECT_EQ(counted->passedOn, 0);
    EXPECT_EQ(counting.calls, 1);
    sendTick(counted, counted->TIMER().ID() + 1);
    EXPECT_EQ(counted->passedOn, 1);
    EXPECT_EQ(counting.calls, 1);
    EXPECT_TRUE(counted->RUNNING());

    delete counted;
    EXPECT_EQ(counting.calls, 1);
}

#include "zeltimer_test.moc"
