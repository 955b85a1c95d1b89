#pragma once

#include <QByteArray>
#include <QCursor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QEventLoop;

namespace qf::util {

using WindowList = QList<QPointer<QWidget>>;

// The application's top-level widgets, shown or not.
WindowList ZELENUMTHREADWINDOWS();
// Disables each window of `windows` that still exists, is visible and
// enabled and is not in `exceptions`; answers those it disabled.
WindowList ZELDISABLEWINDOWS(const WindowList& windows, const WindowList& exceptions);
// Enables each window of `windows` that still exists and is not in
// `exceptions`.
void ZELENABLEWINDOWS(const WindowList& windows, const WindowList& exceptions);
// Puts the arrow in force over the application and answers the cursor that
// was in force before it (none: the widgets' own cursors). restoreCursor()
// takes that answer back.
std::optional<QCursor> ZELCURSORARROW();
void restoreCursor(const std::optional<QCursor>& before);

// Makes one window modal with an event loop of its own: the application's
// other top-level windows are disabled, and input meant for any window but
// the modal one (or, unless `windowOnly`, its child widgets) is dropped.
// Paint, timer and Qt's own object events always pass. On leaving, the
// cursor, the disabled windows, focus and activation are put back.
//
// The loop ends at STOPMODAL() (or STOP set by a handler), when the window
// is destroyed, or when the application quits: the quit is left to end the
// application's loop as well.
class ZELMESSAGEPUMP : public QObject {
public:
    explicit ZELMESSAGEPUMP(QWidget* window, bool windowOnly = false);
    ~ZELMESSAGEPUMP() override;

    ZELMESSAGEPUMP& DOMODAL();
    ZELMESSAGEPUMP& STOPMODAL();
    ZELMESSAGEPUMP& PREMODAL();
    ZELMESSAGEPUMP& POSTMODAL();
    // True drops the event. A subclass may filter otherwise.
    virtual bool FILTERMESSAGE(QObject* receiver, QEvent* event);

    QWidget* WINDOWHANDLE() const { return window_; }
    bool WINDOWONLY() const { return windowOnly_; }
    const WindowList& DISABLEDWINDOWS() const { return disabled_; }

    bool STOP = false;
    // Gets focus and activation when the loop ends; the window active at
    // the start unless set before DOMODAL.
    QPointer<QWidget> ACTIVEWINDOW;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    bool windowOnly_;
    std::optional<QCursor> savedCursor_;
    WindowList disabled_;
    QEventLoop* loop_ = nullptr;
};

// A description of a hook on a window: the window, the handler that runs
// for its events, and the object and method to call, the handler first or
// last. Nothing here installs it.
class ZELHOOKWND {
public:
    using WindowProc = std::function<bool(QObject*, QEvent*)>;

    ZELHOOKWND(QWidget* handle, WindowProc winProc, QObject* object, QByteArray method,
               bool defaultFirst)
        : HANDLE(handle),
          WINPROC(std::move(winProc)),
          _OBJECT(object),
          _METHOD(std::move(method)),
          DEFAULTFIRST(defaultFirst) {}

    QPointer<QWidget> HANDLE;
    WindowProc WINPROC;
    QPointer<QObject> _OBJECT;
    QByteArray _METHOD;
    bool DEFAULTFIRST;
};

}  // namespace qf::util
