/*
 * Drives modal loops from inside themselves. DOMODAL blocks its caller, so each test first queues
 * its steps with the zero-delay timers of `soon` and `when`, then enters the loop, and the steps
 * run while it turns. One of them ends the loop through STOPMODAL, by deleting the window or by
 * quitting the application. Once DOMODAL has returned, the tests check what it must put back:
 * enabled states, activation and the cursor. The filter and the window functions are also called
 * directly, with no loop running.
 */
#include "util/dialogs/zelmessagepump.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

using qf::util::WindowList;
using qf::util::ZELDISABLEWINDOWS;
using qf::util::ZELENABLEWINDOWS;
using qf::util::ZELMESSAGEPUMP;

namespace {

// A top-level window with one button that counts its clicks.
struct ButtonWindow {
    // Declared before `button`, because members initialize in this order and the button needs its
    // parent. The window owns the button and deletes it.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QPushButton* button = new QPushButton(QStringLiteral("Press"), window.get());
    int clicks = 0;

    // The click handler captures `this`, so a ButtonWindow must stay where it was built; a moved
    // one would count into the old object.
    ButtonWindow() {
        window->resize(200, 80);
        // The button ends at x 110 and y 40, which leaves free window area for a click at (150,
        // 60).
        button->setGeometry(10, 10, 100, 30);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    }
    void show() {
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
};

// Runs `step` from the event loop once `ready` holds, polling at each pass
// of the loop; gives up (and fails) after many passes, so a loop that never
// serves timers cannot hang the test.
void when(std::function<bool()> ready, std::function<void()> step, int passes = 100000) {
    // Everything is captured by value, because the caller has usually returned before the timer
    // fires. Re-arming a timer, rather than looping here, lets the event loop serve other events
    // between two polls.
    QTimer::singleShot(0, qApp, [=] {
        if (ready()) {
            step();
        } else if (passes > 0) {
            when(ready, step, passes - 1);
        } else {
            ADD_FAILURE() << "condition never held";
            // The step still runs after the failure, since it may be the one that ends the modal
            // loop; without it DOMODAL would not return.
            step();
        }
    });
}

// The step does not run at once but at the next turn of an event loop, so it has to be queued
// before the blocking call.
void soon(std::function<void()> step) {
    when([] { return true; }, std::move(step));
}

}  // namespace

TEST(ZelMessagePump, OtherWindowsGetNoInputButTheirTimersRun) {
    ButtonWindow other;
    other.show();
    int otherTicks = 0;
    QTimer otherTimer(other.window.get());
    QObject::connect(&otherTimer, &QTimer::timeout, [&] { ++otherTicks; });
    // An interval of 0 fires whenever the loop has handled its pending events, which makes the
    // ticks a sign that the loop still serves timers.
    otherTimer.start(0);

    QWidget alreadyDisabled;
    alreadyDisabled.show();
    // Disabled before the pump starts, so the pump must neither count this window as its own work
    // nor enable it afterwards.
    alreadyDisabled.setEnabled(false);

    ButtonWindow modal;  // hidden: the pump shows it
    ZELMESSAGEPUMP pump(modal.window.get());
    QObject::connect(modal.button, &QPushButton::clicked, [&] { pump.STOPMODAL(); });

    bool otherEnabledInside = true;
    bool modalShownInside = false;
    soon([&] {
        modalShownInside = modal.window->isVisible();
        otherEnabledInside = other.window->isEnabled();
        QTest::mouseClick(other.button, Qt::LeftButton);
        const int ticksAtClick = otherTicks;
        // `ticksAtClick` is copied because it dies with the outer step, while the test's locals
        // outlive the loop. With 5 ticks at the click, the wait ends at 8.
        when([&, ticksAtClick] { return otherTicks > ticksAtClick + 2; },
             [&] { QTest::mouseClick(modal.button, Qt::LeftButton); });
    });
    pump.DOMODAL();

    EXPECT_TRUE(modalShownInside);
    EXPECT_FALSE(otherEnabledInside);
    EXPECT_EQ(other.clicks, 0);
    EXPECT_EQ(modal.clicks, 1);
    EXPECT_GT(otherTicks, 2);
    EXPECT_TRUE(other.window->isEnabled());
    EXPECT_FALSE(alreadyDisabled.isEnabled());
    EXPECT_TRUE(pump.DISABLEDWINDOWS().isEmpty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Input reaches the other window again.
    QTest::mouseClick(other.button, Qt::LeftButton);
    EXPECT_EQ(other.clicks, 1);
}

TEST(ZelMessagePump, WindowOnlyKeepsInputFromTheModalWindowsChildren) {
    ButtonWindow modal;
    modal.show();
    // With `true` the window itself still gets input but its children do not, so the step below
    // has to call STOPMODAL instead of clicking the button.
    ZELMESSAGEPUMP pump(modal.window.get(), true);
    soon([&] {
        QTest::mouseClick(modal.button, Qt::LeftButton);
        QTest::mouseClick(modal.window.get(), Qt::LeftButton, {}, QPoint(150, 60));
        pump.STOPMODAL();
    });
    pump.DOMODAL();
    EXPECT_EQ(modal.clicks, 0);

    // The filter itself: what passes and what is dropped.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                      Qt::LeftButton, {});
    QEvent paint(QEvent::Paint);
    QEvent timer(QEvent::Timer);
    ButtonWindow other;
    // Not a widget, so even a mouse press sent to it passes.
    QObject plain;
    ZELMESSAGEPUMP children(modal.window.get(), false);
    const struct {
        ZELMESSAGEPUMP* pump;
        QObject* receiver;
        QEvent* event;
        bool dropped;
    } cases[] = {
        {&pump, modal.window.get(), &press, false},
        {&pump, modal.button, &press, true},
        {&children, modal.button, &press, false},
        {&pump, other.button, &press, true},
        {&pump, other.button, &paint, false},
        {&pump, other.window.get(), &timer, false},
        {&pump, &plain, &press, false},
    };
    int row = 0;
    for (const auto& c : cases)
        EXPECT_EQ(c.pump->FILTERMESSAGE(c.receiver, c.event), c.dropped) << "row " << row++;
}

TEST(ZelMessagePump, FocusAndActivationGoToTheChosenWindow) {
    ButtonWindow first, chosen, modal;
    first.show();
    chosen.show();
    first.window->activateWindow();
    // Activation arrives asynchronously from the window system; without the wait the pump could
    // start before `first` is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(first.window.get()));

    ZELMESSAGEPUMP pump(modal.window.get());
    pump.ACTIVEWINDOW = chosen.window.get();
    soon([&] { pump.STOPMODAL(); });
    pump.DOMODAL();
    EXPECT_TRUE(QTest::qWaitForWindowActive(chosen.window.get()));
    // The choice holds for one run and is cleared by it, which is why `again` has to fall back on
    // the window active at its start, here `chosen`.
    EXPECT_TRUE(pump.ACTIVEWINDOW.isNull());

    // Without a choice the window active at the start gets activation back.
    ZELMESSAGEPUMP again(modal.window.get());
    soon([&] { again.STOPMODAL(); });
    again.DOMODAL();
    EXPECT_TRUE(QTest::qWaitForWindowActive(chosen.window.get()));
}

TEST(ZelMessagePump, EndsWhenTheWindowIsDestroyed) {
    // A raw pointer, because the step deletes the window while the loop runs. No STOPMODAL
    // follows, so the deletion alone must end DOMODAL.
    auto* modal = new QWidget;
    ButtonWindow other;
    other.show();
    ZELMESSAGEPUMP pump(modal);
    soon([&] { delete modal; });
    pump.DOMODAL();
    EXPECT_EQ(pump.WINDOWHANDLE(), nullptr);
    EXPECT_TRUE(other.window->isEnabled());
}

TEST(ZelMessagePump, QuitEndsTheModalLoopAndTheApplicationsLoop) {
    ButtonWindow modal;
    ZELMESSAGEPUMP pump(modal.window.get());
    bool modalReturned = false;
    int passes = 0;
    QTimer guard;
    // Safety net: if quit ends neither loop, the guard stops both after 100000 ticks, and exit
    // code 1 also fails the check on exec().
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (++passes > 100000) {
            ADD_FAILURE() << "quit did not end the loops";
            pump.STOPMODAL();
            QCoreApplication::exit(1);
        }
    });
    soon([&] {
        guard.start(0);
        // Queued before DOMODAL, so the quit arrives in the inner loop and has to travel on to the
        // outer one.
        soon([] { QCoreApplication::quit(); });
        pump.DOMODAL();
        modalReturned = true;
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(modalReturned);
    EXPECT_TRUE(modal.window->isEnabled());
}

TEST(ZelMessagePump, WindowFunctions) {
    EXPECT_TRUE(ZELDISABLEWINDOWS({}, {}).isEmpty());

    QWidget shown, hidden, excepted, disabled;
    shown.show();
    excepted.show();
    disabled.show();
    disabled.setEnabled(false);
    auto* gone = new QWidget;
    gone->show();
    // Two of the five qualify: `hidden` is not visible, `excepted` is on the exception list and
    // `disabled` is already off. The result keeps the order of the input.
    const WindowList all{&shown, &hidden, &excepted, &disabled, gone};
    const WindowList done = ZELDISABLEWINDOWS(all, {&excepted});
    ASSERT_EQ(done.size(), 2);
    EXPECT_EQ(done[0], &shown);
    EXPECT_EQ(done[1], gone);
    EXPECT_FALSE(shown.isEnabled());
    EXPECT_TRUE(excepted.isEnabled());

    // Deleted while `done` still has an entry for it; enabling must cope with that and still reach
    // `shown`.
    delete gone;
    ZELENABLEWINDOWS(done, {});
    EXPECT_TRUE(shown.isEnabled());

    shown.setEnabled(false);
    ZELENABLEWINDOWS({&shown}, {&shown});
    EXPECT_FALSE(shown.isEnabled());

    EXPECT_TRUE(qf::util::ZELENUMTHREADWINDOWS().contains(&hidden));

    // No override cursor was set, so the saved value is empty, and restoring an empty value
    // removes the arrow again.
    const auto before = qf::util::ZELCURSORARROW();
    EXPECT_FALSE(before.has_value());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    qf::util::restoreCursor(before);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
