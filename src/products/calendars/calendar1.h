#pragma once

#include <QDate>
#include <QFrame>
#include <QList>
#include <QPointer>

#include "products/calendars/calendardrawing.h"

namespace qf {

class ContextMenu;

// The calendar object: a small bordered window that keeps a start month and
// year and a list of highlighted dates and paints the twelve months from
// them. A right press opens CMENU, whose items choose the start month and
// the highlighted dates. The owner (the editor) is told of a change by its
// EDITCHANGE.
class CALENDAR1 : public QFrame {
    Q_OBJECT

public:
    // Starts at January of this year with no highlighted dates, 271 x 301.
    CALENDAR1(QObject* owner, QWidget* parent);

    static constexpr QSize kSize{271, 301};

    int NSTARTMO = 1;
    int NSTARTYR = 2000;
    int NCTR = 0;
    QList<QDate> AHIDATES;

    // The months as last worked out (ARAMO, ARA).
    const CalendarMonths& months() const { return months_; }
    // What the design drawing needs, from the last working-out.
    CalendarFace face() const { return {NSTARTMO, NSTARTYR, months_}; }
    ContextMenu* menu() const { return OCMENU; }

    Q_INVOKABLE void RECALC();
    Q_INVOKABLE void CLEARFORM();
    Q_INVOKABLE void MONTHSELECT();
    Q_INVOKABLE void HIGHLIGHTDATES();
    Q_INVOKABLE bool INDATELIST(const QDate& date) const;
    Q_INVOKABLE QString GETHDATES() const;
    Q_INVOKABLE void SETHDATES(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPointer<QObject> owner_;
    CalendarMonths months_;
    ContextMenu* OCMENU;
};

}  // namespace qf
