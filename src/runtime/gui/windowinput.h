#pragma once

class QEvent;

namespace qf::rt {

// What a clerk does to a window, or the window system asks of it: mouse,
// keys, text an input method composed, wheel, touch, shortcuts, drag and
// drop, and a close of the window system's. A wait or a modal loop keeps these from every window
// but its own.
bool isWindowInput(const QEvent* event);

}  // namespace qf::rt
