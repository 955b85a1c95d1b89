#pragma once

#include <QWidget>
#include <memory>

#include "util/controls/zeltimer.h"

namespace qf::util {

// An invisible control that calls `ONZELTIMER(control)` on the window that
// holds it at every tick of its timer (100 ms unless changed through
// TIMER()). The timer is stopped while the window's method runs, so the next
// tick comes one interval after it returns; an answer of false leaves it
// stopped, any other answer (or none) starts it again.
class ZELTIMERCONTROL : public QWidget {
    Q_OBJECT
public:
    explicit ZELTIMERCONTROL(QWidget* owner);
    ~ZELTIMERCONTROL() override;

    virtual void START();
    virtual void STOP();
    virtual bool RUNNING() const;
    virtual ZELTIMER& TIMER() const { return *timer_; }

    // Handles the control's own ticks (answers true: they go no further) and
    // hands every other event to the widget.
    bool DISPATCH(QEvent* event);

protected:
    bool event(QEvent* event) override;

private:
    std::unique_ptr<ZELTIMER> timer_;
};

}  // namespace qf::util
