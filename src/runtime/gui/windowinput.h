#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>

class QEvent;
class QWidget;
class QWindow;

namespace qf::rt {

// What a clerk does to a window, or the window system asks of it: mouse,
// keys, text an input method composed, wheel, touch, shortcuts, drag and
// drop, and a close of the window system's. A wait or a modal loop keeps these from every window
// but its own.
bool isWindowInput(const QEvent* event);

// While it lives, what the clerk does reaches none of the windows shown as
// it began but `open` (a print's own box): a print under way is the one
// print of the program, and no window starts another meanwhile. Windows
// shown since (what the print opens over itself) get it as ever.
class WindowsHeld : public QObject {
public:
    explicit WindowsHeld(QWidget* open);
    ~WindowsHeld() override;
    WindowsHeld(const WindowsHeld&) = delete;
    WindowsHeld& operator=(const WindowsHeld&) = delete;

protected:
    bool eventFilter(QObject* to, QEvent* e) override;

private:
    QSet<QWindow*> held_;
};

}  // namespace qf::rt
