/*
 * Reads Linux joystick records from a device file and turns them into calls of the parent's
 * methods. While the control is open, a socket notifier runs readDevice, which collects bytes and
 * passes whole records to apply; apply updates state_, decides whether the change is reported and
 * posts it. The message travels as a Qt event through DISPATCH, which calls the parent's method if
 * it has one. Position and button queries use state_ while open and otherwise open the device
 * briefly to read the state it reports first. OPEN has to reset the buffer and state before its
 * first read.
 */
#include "util/controls/zeljoystickctrl.h"

#include <fcntl.h>
#include <linux/joystick.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/gui/dispatch.h"

namespace qf::util {

namespace {

constexpr int kRecord = int(sizeof(js_event));

// The window's method for each joystick message.
struct Callback {
    std::uint32_t message;
    const char* method;
};
constexpr Callback kCallbacks[] = {
    {MM_JOY1BUTTONDOWN, "ONZELJOYBUTTONDOWN"},
    {MM_JOY2BUTTONDOWN, "ONZELJOYBUTTONDOWN"},
    {MM_JOY1BUTTONUP, "ONZELJOYBUTTONUP"},
    {MM_JOY2BUTTONUP, "ONZELJOYBUTTONUP"},
    {MM_JOY1MOVE, "ONZELJOYMOVE"},
    {MM_JOY2MOVE, "ONZELJOYMOVE"},
    {MM_JOY1ZMOVE, "ONZELJOYZMOVE"},
    {MM_JOY2ZMOVE, "ONZELJOYZMOVE"},
};

// The driver's -32767..32767 as 0..65535.
int rawPosition(int value) {
    // The product can reach 65534 x 65535, too large for a 32-bit int, hence long long. Adding
    // half the divisor rounds to nearest: -32767 gives 0, 0 gives 32768 (the resting value in
    // State) and 32767 gives 65535.
    const long long v = std::clamp(value, -32767, 32767) + 32767;
    return int((v * 65535 + 32767) / 65534);
}

int openDevice(const QString& path) {
    // Non-blocking mode lets the read loops end with an error once the queue is drained; a
    // blocking descriptor would hang them.
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace

QEvent::Type JoystickMessageEvent::eventType() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

ZELJOYSTICKCTRL::ZELJOYSTICKCTRL(QWidget* owner, const QString& devicePrefix)
    : QWidget(owner), prefix_(devicePrefix) {
    hide();
    for (int id = 0; id < 2; ++id)
        if (QFileInfo::exists(devicePath(id))) ++deviceCount_;
    INTERVAL(0);
}

ZELJOYSTICKCTRL::~ZELJOYSTICKCTRL() {
    CLOSE();
}

QString ZELJOYSTICKCTRL::devicePath(int id) const {
    return prefix_ + QString::number(id);
}

bool ZELJOYSTICKCTRL::OPEN(std::optional<int> id) {
    const int wanted = id.value_or(id_);
    if (wanted != id_) {
        CLOSE();
        IDENTIFIER(wanted);
    }
    if (ISOPEN() || !ISPLUGGED()) return ISOPEN();
    const int fd = openDevice(devicePath(id_));
    if (fd < 0) return false;
    fd_ = fd;
    // An earlier session may have left part of a record behind; kept, it would shift every record
    // read from now on.
    pending_.clear();
    state_ = State();
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readDevice(); });
    reported_ = state_.axes;
    readDevice();  // the driver's first records give the current state
    // The first read may have met the end of the file and closed the control, so the state is
    // asked again.
    return ISOPEN();
}

ZELJOYSTICKCTRL& ZELJOYSTICKCTRL::CLOSE() {
    if (ISOPEN()) {
        // The notifier goes first, so that it never watches a descriptor that is closed or reused.
        notifier_.reset();
        ::close(fd_);
        fd_ = -1;
    }
    return *this;
}

std::optional<ZELJOYSTICKCTRL::Caps> ZELJOYSTICKCTRL::deviceCaps() const {
    if (!ISPLUGGED()) return std::nullopt;
    const int fd = openDevice(devicePath(id_));
    if (fd < 0) return std::nullopt;
    unsigned char axes = 0, buttons = 0;
    // The zeroed buffer and a length one short of its size keep the name terminated, however much
    // the driver copies.
    char name[128] = {};
    const bool ok = ::ioctl(fd, JSIOCGAXES, &axes) == 0 &&
                    ::ioctl(fd, JSIOCGBUTTONS, &buttons) == 0 &&
                    ::ioctl(fd, JSIOCGNAME(sizeof name - 1), name) >= 0;
    ::close(fd);
    if (!ok) return std::nullopt;
    return Caps{axes, buttons, QString::fromLocal8Bit(name)};
}

// The driver reports one count each of axes and buttons; they serve as the
// device's maximum too.
int ZELJOYSTICKCTRL::AXESCOUNT() const {
    const auto caps = deviceCaps();
    return caps ? caps->axes : 0;
}

int ZELJOYSTICKCTRL::BUTTONSCOUNT() const {
    const auto caps = deviceCaps();
    return caps ? caps->buttons : 0;
}

int ZELJOYSTICKCTRL::MAXAXES() const {
    return AXESCOUNT();
}

int ZELJOYSTICKCTRL::MAXBUTTONS() const {
    return BUTTONSCOUNT();
}

QString ZELJOYSTICKCTRL::PRODUCTNAME() const {
    const auto caps = deviceCaps();
    return caps ? caps->name : QString();
}

int ZELJOYSTICKCTRL::IDENTIFIER(int id) {
    if (ISOPEN() || (id != 0 && id != 1)) return id_;
    // Thresholds are held per joystick, so the value is read before the switch and written after
    // it. An unplugged old joystick reads as 0, and an unplugged new one keeps the threshold it
    // had.
    const int threshold = INTERVAL();
    id_ = id;
    INTERVAL(threshold);
    return id_;
}

int ZELJOYSTICKCTRL::INTERVAL() const {
    return ISPLUGGED() ? threshold_[std::size_t(id_)] : 0;
}

int ZELJOYSTICKCTRL::INTERVAL(int threshold) {
    if (!ISPLUGGED() || threshold < 0) return 0;
    threshold_[std::size_t(id_)] = threshold;
    return threshold;
}

bool ZELJOYSTICKCTRL::ISPLUGGED() const {
    if (!ISDRIVER()) return false;
    if (ISOPEN()) return true;
    const int fd = openDevice(devicePath(id_));
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::optional<ZELJOYSTICKCTRL::State> ZELJOYSTICKCTRL::readState() const {
    if (ISOPEN()) return state_;
    if (!ISPLUGGED()) return std::nullopt;
    const int fd = openDevice(devicePath(id_));
    if (fd < 0) return std::nullopt;
    // A newly opened device first reports its current state.
    State state;
    js_event e;
    while (::read(fd, &e, sizeof e) == kRecord) {
        // A record without the init flag is a live event, so the initial state is complete.
        if (!(e.type & JS_EVENT_INIT)) break;
        if ((e.type & ~JS_EVENT_INIT) == JS_EVENT_AXIS && e.number < 3)
            state.axes[e.number] = rawPosition(e.value);
        else if ((e.type & ~JS_EVENT_INIT) == JS_EVENT_BUTTON && e.number < 32 && e.value)
            state.buttons |= 1u << e.number;
    }
    ::close(fd);
    return state;
}

std::uint32_t ZELJOYSTICKCTRL::buttons() const {
    const auto state = readState();
    return state ? state->buttons : 0;
}

std::uint32_t ZELJOYSTICKCTRL::position(int axis, const JoyRange& range) const {
    const auto state = readState();
    if (!state) return 0;
    return std::uint32_t(std::max(0, scaleJoyPosition(state->axes[std::size_t(axis)], range)));
}

void ZELJOYSTICKCTRL::readDevice() {
    char buffer[64 * sizeof(js_event)];
    bool gone = false;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            pending_.append(buffer, qsizetype(n));
            continue;
        }
        // End of file or an error: the device is gone (unplugged, or the
        // writer of a pipe let go).
        gone = !(n < 0 && (errno == EAGAIN || errno == EINTR));
        break;
    }
    // A read can end inside a record, whose bytes then wait for the next call: of 20 bytes, two
    // 8-byte records are applied and 4 bytes stay. ISOPEN is checked each time because a method
    // called through apply may close the control.
    while (pending_.size() >= kRecord && ISOPEN()) {
        js_event e;
        std::memcpy(&e, pending_.constData(), sizeof e);
        pending_.remove(0, kRecord);
        apply(e);
    }
    if (gone) CLOSE();
}

void ZELJOYSTICKCTRL::apply(const js_event& e) {
    const bool init = e.type & JS_EVENT_INIT;
    const int type = e.type & ~JS_EVENT_INIT;
    const std::uint32_t joystick = std::uint32_t(id_);
    State& state = state_;
    if (type == JS_EVENT_AXIS && e.number < 3) {
        const std::size_t axis = e.number;
        state.axes[axis] = rawPosition(e.value);
        if (init) {
            reported_[axis] = state.axes[axis];
            return;
        }
        const int threshold = threshold_[std::size_t(id_)];
        const auto moved = [&](std::size_t a) {
            // The distance is taken from the last report, not the last reading, so slow drift adds
            // up. With threshold 100 and 32768 reported, 32868 stays silent and 32869 is reported.
            return std::abs(state.axes[a] - reported_[a]) > threshold;
        };
        if (axis == 2) {
            if (!moved(2)) return;
            reported_[2] = state.axes[2];
            post(MM_JOY1ZMOVE + joystick, state.buttons & 0xF, std::uint32_t(state.axes[2]));
        } else {
            if (!moved(0) && !moved(1)) return;
            // The message carries both positions, so both baselines advance even when only one
            // axis passed the threshold.
            reported_[0] = state.axes[0];
            reported_[1] = state.axes[1];
            post(MM_JOY1MOVE + joystick, state.buttons & 0xF,
                 std::uint32_t(state.axes[0]) | std::uint32_t(state.axes[1]) << 16);
        }
    } else if (type == JS_EVENT_BUTTON && e.number < 32) {
        const std::uint32_t bit = 1u << e.number;
        state.buttons = e.value ? state.buttons | bit : state.buttons & ~bit;
        if (init) return;
        // As the window system does: the changed button in the second byte.
        const std::uint32_t changed = e.number < 4 ? 0x100u << e.number : 0;
        post((e.value ? MM_JOY1BUTTONDOWN : MM_JOY1BUTTONUP) + joystick,
             (state.buttons & 0xF) | changed,
             std::uint32_t(state.axes[0]) | std::uint32_t(state.axes[1]) << 16);
    }
}

void ZELJOYSTICKCTRL::post(std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam) {
    JoystickMessageEvent e(message, wParam, lParam);
    // Delivery is synchronous: the parent's method has finished before this returns, so the event
    // can live on the stack.
    QCoreApplication::sendEvent(this, &e);
}

bool ZELJOYSTICKCTRL::DISPATCH(QEvent* event) {
    if (event->type() == JoystickMessageEvent::eventType()) {
        const auto* m = static_cast<JoystickMessageEvent*>(event);
        const char* callback = nullptr;
        for (const auto& c : kCallbacks)
            if (c.message == m->message()) callback = c.method;
        if (callback && rt::hasMethod(parent(), callback)) {
            const ZELJOYSTICKEVENT joy(m->message(), m->wParam(), m->lParam(), this);
            rt::invokeMethod(parent(), callback, {QVariant::fromValue(joy)});
        }
    }
    return QWidget::event(event);
}

bool ZELJOYSTICKCTRL::event(QEvent* event) {
    return DISPATCH(event);
}

}  // namespace qf::util
