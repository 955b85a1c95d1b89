#pragma once

#include <QPointer>
#include <QWidget>

#include "products/calendars/calendardrawing.h"

namespace qf {

class ContextMenu;

// A stand-alone twelve-month calendar, 321 x 361, larger than the calendar
// object. It keeps no highlighted dates of its own: a day is marked "B" in
// its cells when the owner's INDATELIST(date) answers true. Its months are
// worked out by RECALC and CLEARFORM, not at every paint. A right press
// opens CMENU; only the start month can be chosen there.
class CALENDAR : public QWidget {
    Q_OBJECT

public:
    explicit CALENDAR(QWidget* owner);

    static constexpr QSize kSize{321, 361};

    int NSTARTMO = 1;
    int NSTARTYR = 2000;
    int NCTR = 0;

    const CalendarMonths& months() const { return months_; }
    ContextMenu* menu() const { return menu_; }

    Q_INVOKABLE void RECALC();
    Q_INVOKABLE void CLEARFORM();
    Q_INVOKABLE void MONTHSELECT();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointer<QWidget> owner_;
    CalendarMonths months_;
    ContextMenu* menu_;
};

}  // namespace qf
