#include "products/calendars/calendar1.h"

#include <QMouseEvent>
#include <QPainter>

#include "controls/canvascontrol.h"
#include "dialogs/contextmenus.h"
#include "products/calendars/calendardialogs.h"
#include "runtime/gui/dispatch.h"

namespace qf {

CALENDAR1::CALENDAR1(QObject* owner, QWidget* parent) : QFrame(parent), owner_(owner) {
    setObjectName(QStringLiteral("CALENDAR1"));
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(kCalendarBorder);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);
    setAutoFillBackground(true);
    NSTARTMO = 1;
    NSTARTYR = QDate::currentDate().year();
    resize(kSize);
    RECALC();
    OCMENU = new ContextMenu(QStringLiteral("CMENU"), this, this);
    passMouseWhileDisabled(this);
}

void CALENDAR1::RECALC() {
    NCTR = contentsRect().width() / 2;
    months_ = monthTable(NSTARTMO, NSTARTYR, [this](const QDate& d) { return INDATELIST(d); });
}

void CALENDAR1::CLEARFORM() {
    RECALC();
    update();
}

void CALENDAR1::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    RECALC();
    // The window shows the calendar as it prints, inside its border.
    QPainter painter(this);
    painter.setClipRect(contentsRect());
    METACAL1(painter, rect(), face());
}

void CALENDAR1::mousePressEvent(QMouseEvent* event) {
    QFrame::mousePressEvent(event);
    if (event->button() == Qt::RightButton) OCMENU->SHOWASPOPUP(event->globalPosition().toPoint());
}

void CALENDAR1::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) passMouseWhileDisabled(this);
}

void CALENDAR1::MONTHSELECT() {
    SELECTMONTH dialog(this);
    dialog.exec();
    if (dialog.RESULT != 1) return;
    NSTARTMO = dialog.SDATE.month();
    NSTARTYR = dialog.SDATE.year();
    // A new start month is a change to the design like any other: closing
    // must offer to save it.
    if (owner_) rt::invokeMethod(owner_, "EDITCHANGE");
    CLEARFORM();
}

void CALENDAR1::HIGHLIGHTDATES() {
    SELECTDATES dialog(this, NSTARTMO, NSTARTYR, AHIDATES);
    dialog.exec();
    if (dialog.RESULT != 1) return;
    AHIDATES = dialog.AHDATES;
    if (owner_) rt::invokeMethod(owner_, "EDITCHANGE");
    CLEARFORM();
}

bool CALENDAR1::INDATELIST(const QDate& date) const {
    return AHIDATES.contains(date);
}

QString CALENDAR1::GETHDATES() const {
    return highlightedDatesText(AHIDATES);
}

void CALENDAR1::SETHDATES(const QString& text) {
    AHIDATES = highlightedDatesFrom(text);
}

}  // namespace qf
