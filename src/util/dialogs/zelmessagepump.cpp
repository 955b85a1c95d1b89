/*
 * Makes a window modal by running a nested event loop. DOMODAL prepares with PREMODAL, runs the
 * loop under an application-wide event filter and ends with POSTMODAL, which restores the cursor,
 * enabled windows and activation from the state PREMODAL saved. Other top-level windows are
 * disabled, and the filter swallows input that still heads outside the modal window. STOPMODAL or
 * the destruction of the window ends the loop.
 */
#include "util/dialogs/zelmessagepump.h"

#include <QApplication>
#include <QEventLoop>
#include <QWindow>

#include "runtime/gui/windowinput.h"

namespace qf::util {

namespace {

// The widget an event addressed to `receiver` is meant for: the widget
// itself, or the top-level widget of a window.
QWidget* widgetOf(QObject* receiver) {
    if (!receiver) return nullptr;
    if (receiver->isWidgetType()) return static_cast<QWidget*>(receiver);
    if (!receiver->isWindowType()) return nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == receiver) return top;
    return nullptr;
}

bool contains(const WindowList& list, const QWidget* w) {
    for (const QPointer<QWidget>& p : list)
        if (p == w) return true;
    return false;
}

}  // namespace

WindowList ZELENUMTHREADWINDOWS() {
    WindowList windows;
    for (QWidget* w : QApplication::topLevelWidgets()) windows.append(w);
    return windows;
}

WindowList ZELDISABLEWINDOWS(const WindowList& windows, const WindowList& exceptions) {
    WindowList disabled;
    for (const QPointer<QWidget>& w : windows) {
        // Only windows switched off here enter the result, so enabling that list later does not
        // wake a window that was disabled before.
        if (!w || !w->isVisible() || !w->isEnabled() || contains(exceptions, w)) continue;
        w->setEnabled(false);
        disabled.append(w);
    }
    return disabled;
}

void ZELENABLEWINDOWS(const WindowList& windows, const WindowList& exceptions) {
    for (const QPointer<QWidget>& w : windows)
        if (w && !contains(exceptions, w)) w->setEnabled(true);
}

std::optional<QCursor> ZELCURSORARROW() {
    const QCursor* current = QGuiApplication::overrideCursor();
    std::optional<QCursor> before;
    // Qt keeps override cursors on a stack. An existing top entry is copied and changed in place;
    // otherwise one is pushed. The answer tells restoreCursor whether to change back or pop, so
    // each call needs exactly one matching restore.
    if (current) {
        before = *current;
        QGuiApplication::changeOverrideCursor(Qt::ArrowCursor);
    } else {
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    return before;
}

void restoreCursor(const std::optional<QCursor>& before) {
    if (before)
        QGuiApplication::changeOverrideCursor(*before);
    else
        QGuiApplication::restoreOverrideCursor();
}

ZELMESSAGEPUMP::ZELMESSAGEPUMP(QWidget* window, bool windowOnly)
    : window_(window), windowOnly_(windowOnly) {}

ZELMESSAGEPUMP::~ZELMESSAGEPUMP() = default;

ZELMESSAGEPUMP& ZELMESSAGEPUMP::DOMODAL() {
    PREMODAL();
    // A STOP left over from an earlier run would end the loop at the first filtered event.
    STOP = false;
    QEventLoop loop;
    loop_ = &loop;
    const auto gone = window_ ? connect(window_, &QObject::destroyed, &loop,
                                        [this] {
                                            STOP = true;
                                            loop_->exit();
                                        })
                              : QMetaObject::Connection();
    qApp->installEventFilter(this);
    // Without a window the loop is skipped, but the preparation and the restoring still run.
    if (window_) loop.exec();
    qApp->removeEventFilter(this);
    disconnect(gone);
    // The loop is a local object; clearing the pointer keeps a later STOPMODAL from reaching it.
    loop_ = nullptr;
    return POSTMODAL();
}

ZELMESSAGEPUMP& ZELMESSAGEPUMP::STOPMODAL() {
    STOP = true;
    if (loop_) loop_->exit();
    return *this;
}

ZELMESSAGEPUMP& ZELMESSAGEPUMP::PREMODAL() {
    // Whoever holds the mouse or shows a popup lets go, as a cancelled drag.
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();

    savedCursor_ = ZELCURSORARROW();
    const WindowList windows = ZELENUMTHREADWINDOWS();
    // Taken before the modal window is shown, since showing it can change the active window. A
    // value set beforehand is kept.
    if (!ACTIVEWINDOW) ACTIVEWINDOW = QApplication::activeWindow();

    // Qt disables the child windows of a disabled widget, so the modal
    // window's own parents stay enabled; the filter still keeps their input.
    WindowList keep;
    for (QWidget* w = window_; w; w = w->parentWidget()) keep.append(w);
    disabled_ = ZELDISABLEWINDOWS(windows, keep);

    if (window_ && !window_->isVisible()) window_->showNormal();
    return *this;
}

ZELMESSAGEPUMP& ZELMESSAGEPUMP::POSTMODAL() {
    restoreCursor(savedCursor_);
    // Windows are enabled before the activation below, because a disabled window cannot take the
    // focus.
    ZELENABLEWINDOWS(disabled_, {});
    if (ACTIVEWINDOW) {
        ACTIVEWINDOW->activateWindow();
        if (!ACTIVEWINDOW->focusWidget()) ACTIVEWINDOW->setFocus();
    }
    savedCursor_.reset();
    ACTIVEWINDOW.clear();
    disabled_.clear();
    return *this;
}

bool ZELMESSAGEPUMP::FILTERMESSAGE(QObject* receiver, QEvent* event) {
    // These pass for every receiver, so blocked windows still repaint and timers keep running.
    if (event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest ||
        event->type() == QEvent::Timer)
        return false;
    QWidget* target = widgetOf(receiver);
    if (!target) return false;  // Qt's own objects: timers, queued calls, the application
    if (target == window_) return false;
    // isAncestorOf holds only within one window, so a separate dialog owned by the modal window is
    // not let through here. With windowOnly_ set, child widgets go on to the input test as well.
    if (!windowOnly_ && window_ && window_->isAncestorOf(target)) return false;
    return rt::isWindowInput(event);
}

bool ZELMESSAGEPUMP::eventFilter(QObject* watched, QEvent* event) {
    // Ends the loop at the next event when STOP was set without STOPMODAL.
    if (STOP && loop_) loop_->exit();
    return FILTERMESSAGE(watched, event);
}

}  // namespace qf::util
