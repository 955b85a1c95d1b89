#pragma once

#include <QByteArray>
#include <QEvent>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "util/controls/zeljoystickevent.h"

class QSocketNotifier;
struct js_event;

namespace qf::util {

// A joystick message on its way to the control.
class JoystickMessageEvent : public QEvent {
public:
    JoystickMessageEvent(std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam)
        : QEvent(eventType()), message_(message), wParam_(wParam), lParam_(lParam) {}
    std::uint32_t message() const { return message_; }
    std::uint32_t wParam() const { return wParam_; }
    std::uint32_t lParam() const { return lParam_; }
    static QEvent::Type eventType();

private:
    std::uint32_t message_, wParam_, lParam_;
};

// An invisible control that reads joystick 0 or 1 (the device files
// `<devicePrefix>0` and `<devicePrefix>1`) and, while open, calls the
// optional methods ONZELJOYMOVE, ONZELJOYZMOVE, ONZELJOYBUTTONDOWN and
// ONZELJOYBUTTONUP of the window that holds it, each with a
// ZELJOYSTICKEVENT. Axes are raw positions from 0 to 65535; a move is
// reported once an axis has moved by more than INTERVAL since the last
// report. Properties read the device each time; a device that cannot be
// read gives 0, false or an empty text.
class ZELJOYSTICKCTRL : public QWidget {
    Q_OBJECT
public:
    explicit ZELJOYSTICKCTRL(QWidget* owner,
                             const QString& devicePrefix = QStringLiteral("/dev/input/js"));
    ~ZELJOYSTICKCTRL() override;

    // Starts reading joystick `id` (left out: IDENTIFIER); answers whether
    // the control is open. A failure leaves the open state as it was.
    bool OPEN(std::optional<int> id = std::nullopt);
    ZELJOYSTICKCTRL& CLOSE();

    int AXESCOUNT() const;
    int BUTTONSCOUNT() const;
    int MAXAXES() const;
    int MAXBUTTONS() const;
    QString PRODUCTNAME() const;

    int IDENTIFIER() const { return id_; }
    // Takes 0 or 1 while closed, carrying the threshold over; answers the
    // identifier held.
    int IDENTIFIER(int id);
    int INTERVAL() const;
    // Answers the threshold set, or 0 when the joystick is not plugged in.
    int INTERVAL(int threshold);

    bool ISDRIVER() const { return deviceCount_ != 0; }
    bool ISPLUGGED() const;
    bool ISOPEN() const { return fd_ >= 0; }
    bool ISBUTTON1DOWN() const { return buttons() & 1; }
    bool ISBUTTON2DOWN() const { return buttons() & 2; }
    bool ISBUTTON3DOWN() const { return buttons() & 4; }
    bool ISBUTTON4DOWN() const { return buttons() & 8; }
    // Scaled positions; one below 0 reads 0.
    std::uint32_t POSX() const { return position(0, xRange_); }
    std::uint32_t POSY() const { return position(1, yRange_); }
    std::uint32_t POSZ() const { return position(2, zRange_); }

    JoyRange XRANGE() const { return xRange_; }
    JoyRange YRANGE() const { return yRange_; }
    JoyRange ZRANGE() const { return zRange_; }
    JoyRange XRANGE(const JoyRange& r) { return xRange_ = r; }
    JoyRange YRANGE(const JoyRange& r) { return yRange_ = r; }
    JoyRange ZRANGE(const JoyRange& r) { return zRange_ = r; }

    // Calls the window's method for a joystick message; every event, that
    // one too, then goes on to the widget.
    bool DISPATCH(QEvent* event);

protected:
    bool event(QEvent* event) override;

private:
    struct State {
        std::array<int, 3> axes{32768, 32768, 32768};
        std::uint32_t buttons = 0;
    };
    struct Caps {
        int axes = 0;
        int buttons = 0;
        QString name;
    };

    QString devicePath(int id) const;
    std::optional<State> readState() const;
    std::optional<Caps> deviceCaps() const;
    std::uint32_t buttons() const;
    std::uint32_t position(int axis, const JoyRange& range) const;
    void readDevice();
    void apply(const js_event& e);
    void post(std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam);

    QString prefix_;
    int deviceCount_ = 0;
    int id_ = 0;
    std::array<int, 2> threshold_{0, 0};
    JoyRange xRange_, yRange_, zRange_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    QByteArray pending_;
    State state_;
    std::array<int, 3> reported_{32768, 32768, 32768};
};

}  // namespace qf::util
