#pragma once

#include <QMetaType>
#include <QPointer>
#include <cstdint>

namespace qf::util {

class ZELJOYSTICKCTRL;

// Joystick messages, numbered as the window system numbers them: one of
// each kind for the first joystick and the next for the second.
enum JoystickMessage : std::uint32_t {
    MM_JOY1MOVE = 0x3A0,
    MM_JOY2MOVE = 0x3A1,
    MM_JOY1ZMOVE = 0x3A2,
    MM_JOY2ZMOVE = 0x3A3,
    MM_JOY1BUTTONDOWN = 0x3B5,
    MM_JOY2BUTTONDOWN = 0x3B6,
    MM_JOY1BUTTONUP = 0x3B7,
    MM_JOY2BUTTONUP = 0x3B8,
};

// The range an axis is reported in.
struct JoyRange {
    int lower = 0;
    int upper = 65535;
    bool operator==(const JoyRange&) const = default;
};

// A raw axis position (0 to 65535) in `range`: raw / 65535 x (U - L - 1)
// + L, cut to a whole number, so the full deflection gives U - 1.
int scaleJoyPosition(int raw, const JoyRange& range);

// One joystick message with its positions scaled to the ranges of the
// control it came from: X and Y from the low and high word of `lParam`
// (Z from the low word for a Z move); an axis the message does not carry
// reads -1. `wParam` holds the buttons, bit 0 for button 1.
class ZELJOYSTICKEVENT {
public:
    ZELJOYSTICKEVENT() = default;
    ZELJOYSTICKEVENT(std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam,
                     const ZELJOYSTICKCTRL* window);

    std::uint32_t message() const { return message_; }
    std::uint32_t wParam() const { return wParam_; }
    std::uint32_t lParam() const { return lParam_; }
    const ZELJOYSTICKCTRL* window() const { return window_; }

    int POSX() const { return x_; }
    int POSY() const { return y_; }
    int POSZ() const { return z_; }
    std::uint32_t BUTTONFLAGS() const { return wParam_; }
    bool ISBUTTON1DOWN() const { return wParam_ & 1; }
    bool ISBUTTON2DOWN() const { return wParam_ & 2; }
    bool ISBUTTON3DOWN() const { return wParam_ & 4; }
    bool ISBUTTON4DOWN() const { return wParam_ & 8; }

private:
    std::uint32_t message_ = 0;
    std::uint32_t wParam_ = 0;
    std::uint32_t lParam_ = 0;
    const ZELJOYSTICKCTRL* window_ = nullptr;
    int x_ = -1;
    int y_ = -1;
    int z_ = -1;
};

}  // namespace qf::util

Q_DECLARE_METATYPE(qf::util::ZELJOYSTICKEVENT)
