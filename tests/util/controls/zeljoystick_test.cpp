/*
 * Tests the joystick control without a device: a named pipe takes the place of the device file,
 * the test writes the driver's records into it, and the control reads them in the event loop and
 * calls the window's methods by name. The pipe has to exist before OPEN, and the loop has to run
 * before the recorded calls are looked at. The scaling and the unpacking of messages are tested
 * apart, with values made by hand.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/joystick.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <vector>

#include "util/controls/zeljoystickctrl.h"

using namespace qf::util;

namespace {

// A window that records the joystick calls it gets.
class JoyWindow : public QWidget {
    Q_OBJECT
public:
    struct Call {
        QString name;
        ZELJOYSTICKEVENT event;
    };
    std::vector<Call> calls;

    // The parameter type is written with its namespace because Qt finds invokable methods by the
    // text of their signature.
    Q_INVOKABLE void ONZELJOYMOVE(const qf::util::ZELJOYSTICKEVENT& e) { record("move", e); }
    Q_INVOKABLE void ONZELJOYZMOVE(const qf::util::ZELJOYSTICKEVENT& e) { record("zmove", e); }
    Q_INVOKABLE void ONZELJOYBUTTONDOWN(const qf::util::ZELJOYSTICKEVENT& e) { record("down", e); }
    Q_INVOKABLE void ONZELJOYBUTTONUP(const qf::util::ZELJOYSTICKEVENT& e) { record("up", e); }

private:
    void record(const char* name, const ZELJOYSTICKEVENT& e) {
        calls.push_back({QLatin1String(name), e});
    }
};

class OwnerWindow : public QWidget {
    Q_OBJECT
};

// A joystick device made of a named pipe: the test writes the driver's
// records into it.
class FakeJoystick {
public:
    FakeJoystick(const QTemporaryDir& dir, int id) {
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("js%1").arg(id)));
        EXPECT_EQ(::mkfifo(path.constData(), 0600), 0);
        // Held open for writing (and reading, so that opening never waits).
        fd_ = ::open(path.constData(), O_RDWR | O_NONBLOCK);
        EXPECT_GE(fd_, 0);
    }
    ~FakeJoystick() {
        if (fd_ >= 0) ::close(fd_);
    }
    void send(unsigned char type, unsigned char number, short value) {
        // The fields of js_event go time, value, type, number, which is not the order of the
        // parameters. A write this small to a pipe goes in whole, so records are not split.
        js_event e{0, value, type, number};
        EXPECT_EQ(::write(fd_, &e, sizeof e), ssize_t(sizeof e));
    }

private:
    int fd_ = -1;
};

// Serves the event loop until `window` has `count` calls, or gives up
// after many passes.
void waitForCalls(const JoyWindow& window, std::size_t count) {
    QEventLoop loop;
    QTimer poll;
    int passes = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // A timer of 0 fires again and again as the loop runs, so the count is looked at between
        // other events. The limit on passes ends the wait if calls stay away, and the check after
        // the loop then fails, as it does for too many calls.
        if (window.calls.size() >= count || ++passes > 100000) loop.quit();
    });
    poll.start(0);
    loop.exec();
    EXPECT_EQ(window.calls.size(), count);
}

}  // namespace

TEST(ZelJoystick, ScalingFollowsTheRangeRule) {
    // Raw 0 lands on the lower bound, but 65535 stays one below the upper: 99 in 0..100 and in
    // -100..100. The middle, 32768, gives 49 and not 50.
    const struct {
        int raw;
        JoyRange range;
        int scaled;
    } cases[] = {
        {65535, {0, 65535}, 65534}, {0, {0, 65535}, 0},       {65535, {0, 100}, 99},
        {0, {-100, 100}, -100},     {65535, {-100, 100}, 99}, {32768, {0, 100}, 49},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scaleJoyPosition(c.raw, c.range), c.scaled)
            << c.raw << " in " << c.range.lower << ".." << c.range.upper;
}

TEST(ZelJoystick, EventsCarryScaledPositionsAndButtons) {
    QWidget owner;
    auto* control = new ZELJOYSTICKCTRL(&owner, QStringLiteral("/nonexistent/js"));
    control->XRANGE({-100, 100});
    control->YRANGE({0, 100});
    control->ZRANGE({0, 10});
    // The low half of lParam is X and the high half Y, so 0xFFFF0000 is raw X 0 and raw Y 65535,
    // scaled to -100 and 99. In a Z message the low half is Z, and a position the message doesn't
    // carry reads -1. The low four bits of wParam are the buttons: 5 is 1 and 3, and 0x102 sets
    // button 2 besides a higher bit.
    const struct {
        std::uint32_t message, wParam, lParam;
        int x, y, z;
        bool b1, b2, b3, b4;
    } cases[] = {
        {MM_JOY1MOVE, 5, 0xFFFF0000, -100, 99, -1, true, false, true, false},
        {MM_JOY2MOVE, 0, 0x0000FFFF, 99, 0, -1, false, false, false, false},
        {MM_JOY1ZMOVE, 8, 0xFFFF, -1, -1, 9, false, false, false, true},
        {MM_JOY2BUTTONDOWN, 0x102, 0, -100, 0, -1, false, true, false, false},
    };
    for (const auto& c : cases) {
        const ZELJOYSTICKEVENT e(c.message, c.wParam, c.lParam, control);
        EXPECT_EQ(e.POSX(), c.x) << std::hex << c.message;
        EXPECT_EQ(e.POSY(), c.y) << std::hex << c.message;
        EXPECT_EQ(e.POSZ(), c.z) << std::hex << c.message;
        EXPECT_EQ(e.BUTTONFLAGS(), c.wParam);
        EXPECT_EQ(e.ISBUTTON1DOWN(), c.b1);
        EXPECT_EQ(e.ISBUTTON2DOWN(), c.b2);
        EXPECT_EQ(e.ISBUTTON3DOWN(), c.b3);
        EXPECT_EQ(e.ISBUTTON4DOWN(), c.b4);
    }
}

TEST(ZelJoystick, WithoutAJoystickEverythingIsNeutral) {
    // An empty directory, so there is no joystick to find. Setting the interval has no effect
    // then: INTERVAL(50) answers 0.
    QTemporaryDir empty;
    QWidget owner;
    ZELJOYSTICKCTRL control(&owner, empty.filePath(QStringLiteral("js")));
    EXPECT_TRUE(control.isHidden());
    EXPECT_FALSE(control.ISDRIVER());
    EXPECT_FALSE(control.ISPLUGGED());
    EXPECT_FALSE(control.OPEN());
    EXPECT_FALSE(control.ISOPEN());
    EXPECT_EQ(control.AXESCOUNT(), 0);
    EXPECT_EQ(control.BUTTONSCOUNT(), 0);
    EXPECT_EQ(control.MAXAXES(), 0);
    EXPECT_EQ(control.MAXBUTTONS(), 0);
    EXPECT_EQ(control.PRODUCTNAME(), "");
    EXPECT_EQ(control.POSX(), 0u);
    EXPECT_FALSE(control.ISBUTTON1DOWN());
    EXPECT_EQ(control.INTERVAL(), 0);
    EXPECT_EQ(control.INTERVAL(50), 0);
    EXPECT_EQ(control.XRANGE(), (JoyRange{0, 65535}));
}

TEST(ZelJoystick, DeviceRecordsReachTheWindowScaled) {
    QTemporaryDir dir;
    FakeJoystick stick(dir, 0);
    JoyWindow window;
    ZELJOYSTICKCTRL control(&window, dir.filePath(QStringLiteral("js")));
    control.XRANGE({0, 100});
    control.YRANGE({-100, 100});
    ASSERT_TRUE(control.ISDRIVER());
    ASSERT_TRUE(control.OPEN());
    EXPECT_EQ(control.IDENTIFIER(), 0);

    // The driver's opening state, then a move right, a move up, Z, and
    // button 3 pressed and released.
    stick.send(JS_EVENT_AXIS | JS_EVENT_INIT, 0, 0);
    stick.send(JS_EVENT_AXIS | JS_EVENT_INIT, 1, 0);
    stick.send(JS_EVENT_AXIS, 0, 32767);
    stick.send(JS_EVENT_AXIS, 1, -32767);
    stick.send(JS_EVENT_AXIS, 2, 32767);
    stick.send(JS_EVENT_BUTTON, 2, 1);
    stick.send(JS_EVENT_BUTTON, 2, 0);
    // Seven records make five calls, since the two opening ones only set the positions. The driver
    // counts axes and buttons from 0, so button number 2 is button 3.
    waitForCalls(window, 5);
    ASSERT_EQ(window.calls.size(), 5u);

    // The driver's 32767 gives 99 for X in 0..100, and -32767 gives -100 for Y in -100..100. Z
    // kept the default range and reads 65534. Moves and button events carry X and Y, the Z event
    // just Z.
    const struct {
        const char* name;
        std::uint32_t message;
        int x, y, z;
        bool button3;
    } expected[] = {
        {"move", MM_JOY1MOVE, 99, 0, -1, false},
        {"move", MM_JOY1MOVE, 99, -100, -1, false},
        {"zmove", MM_JOY1ZMOVE, -1, -1, 65534, false},
        {"down", MM_JOY1BUTTONDOWN, 99, -100, -1, true},
        {"up", MM_JOY1BUTTONUP, 99, -100, -1, false},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        const auto& call = window.calls[i];
        const auto& want = expected[i];
        EXPECT_EQ(call.name, want.name) << i;
        EXPECT_EQ(call.event.message(), want.message) << i;
        EXPECT_EQ(call.event.POSX(), want.x) << i;
        EXPECT_EQ(call.event.POSY(), want.y) << i;
        EXPECT_EQ(call.event.POSZ(), want.z) << i;
        EXPECT_EQ(call.event.ISBUTTON3DOWN(), want.button3) << i;
    }
    EXPECT_EQ(control.POSX(), 99u);
    EXPECT_EQ(control.POSY(), 0u);  // -100 held unsigned reads 0
}

TEST(ZelJoystick, SmallMovesStayBelowTheThreshold) {
    QTemporaryDir dir;
    FakeJoystick stick(dir, 0);
    JoyWindow window;
    ZELJOYSTICKCTRL control(&window, dir.filePath(QStringLiteral("js")));
    EXPECT_EQ(control.INTERVAL(1000), 1000);
    ASSERT_TRUE(control.OPEN());
    stick.send(JS_EVENT_AXIS | JS_EVENT_INIT, 0, 0);
    stick.send(JS_EVENT_AXIS, 0, 200);   // raw moves about 400: kept
    stick.send(JS_EVENT_AXIS, 0, 1000);  // about 1600 from the last report
    stick.send(JS_EVENT_AXIS, 0, 1200);  // about 400 again: kept
    // The button is not held back by the threshold. Its record is written last and read last, so
    // its call also shows that the moves before it were dealt with.
    stick.send(JS_EVENT_BUTTON, 0, 1);
    waitForCalls(window, 2);
    ASSERT_EQ(window.calls.size(), 2u);
    EXPECT_EQ(window.calls[0].name, "move");
    EXPECT_EQ(window.calls[1].name, "down");
    EXPECT_TRUE(window.calls[1].event.ISBUTTON1DOWN());
}

TEST(ZelJoystick, IdentifierRules) {
    QTemporaryDir dir;
    FakeJoystick first(dir, 0);
    FakeJoystick second(dir, 1);
    OwnerWindow window;
    ZELJOYSTICKCTRL control(&window, dir.filePath(QStringLiteral("js")));
    EXPECT_EQ(control.INTERVAL(300), 300);
    // Neither 2 nor -1 is taken, and the answer is the identifier still in force.
    EXPECT_EQ(control.IDENTIFIER(2), 0);
    EXPECT_EQ(control.IDENTIFIER(-1), 0);

    ASSERT_TRUE(control.OPEN(1));
    EXPECT_EQ(control.IDENTIFIER(), 1);
    EXPECT_EQ(control.INTERVAL(), 300);  // the threshold moves with the identifier
    // While a joystick is open the identifier can't be changed, so the answer stays 1; after CLOSE
    // the same call gives 0.
    EXPECT_EQ(control.IDENTIFIER(0), 1);
    // A window without the methods: messages still go on to the widget.
    second.send(JS_EVENT_AXIS, 0, 32767);
    QEventLoop loop;
    // There is no call to wait for here, so the loop just runs until a timer of 0 fires. The
    // control has to stay open although nobody answered its message.
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(control.ISOPEN());

    control.CLOSE();
    EXPECT_FALSE(control.ISOPEN());
    EXPECT_EQ(control.IDENTIFIER(0), 0);
    EXPECT_TRUE(control.OPEN());
}

#include "zeljoystick_test.moc"
