/*
 * Unpacks a joystick message into positions once, at construction, so a later change of the
 * control's ranges leaves an existing event as it was.
 */
#include "util/controls/zeljoystickevent.h"

#include "util/controls/zeljoystickctrl.h"

namespace qf::util {

int scaleJoyPosition(int raw, const JoyRange& range) {
    const double p = double(raw) / 65535.0;
    // For a range of 0 to 1000, raw 32768 gives 499 and raw 65535 gives 999.
    return int(p * (double(range.upper) - range.lower - 1) + range.lower);
}

ZELJOYSTICKEVENT::ZELJOYSTICKEVENT(std::uint32_t message, std::uint32_t wParam,
                                   std::uint32_t lParam, const ZELJOYSTICKCTRL* window)
    : message_(message), wParam_(wParam), lParam_(lParam), window_(window) {
    const JoyRange x = window ? window->XRANGE() : JoyRange();
    const JoyRange y = window ? window->YRANGE() : JoyRange();
    const JoyRange z = window ? window->ZRANGE() : JoyRange();
    if (message == MM_JOY1ZMOVE || message == MM_JOY2ZMOVE) {
        z_ = scaleJoyPosition(int(lParam & 0xFFFF), z);
    } else {
        // Button messages take this path too, since they carry X and Y.
        x_ = scaleJoyPosition(int(lParam & 0xFFFF), x);
        y_ = scaleJoyPosition(int(lParam >> 16), y);
    }
}

}  // namespace qf::util
