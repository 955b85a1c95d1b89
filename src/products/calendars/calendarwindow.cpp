#include "products/calendars/calendarwindow.h"

#include <QMouseEvent>
#include <QPainter>

#include "dialogs/contextmenus.h"
#include "products/calendars/calendardialogs.h"
#include "runtime/gui/dispatch.h"

namespace qf {

CALENDAR::CALENDAR(QWidget* owner) : QWidget(owner), owner_(owner) {
    setObjectName(QStringLiteral("CALENDAR"));
    setWindowTitle(QStringLiteral("DataWindow Caption"));
    setAutoFillBackground(true);
    NSTARTMO = 1;
    NSTARTYR = QDate::currentDate().year();
    resize(kSize);
    RECALC();
    menu_ = new ContextMenu(QStringLiteral("CMENU"), this, this);
}

void CALENDAR::RECALC() {
    NCTR = width() / 2;
    months_ = monthTable(NSTARTMO, NSTARTYR, [this](const QDate& date) {
        QVariant answer;
        return owner_ && rt::invokeMethod(owner_, "INDATELIST", {date}, &answer) && answer.toBool();
    });
}

void CALENDAR::CLEARFORM() {
    RECALC();
    update();
}

void CALENDAR::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCalendarWindow(painter, NCTR, {NSTARTMO, NSTARTYR, months_});
}

void CALENDAR::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (event->button() == Qt::RightButton) menu_->SHOWASPOPUP(event->globalPosition().toPoint());
}

void CALENDAR::MONTHSELECT() {
    SELECTMONTH dialog(this);
    dialog.exec();
    if (dialog.RESULT != 1) return;
    NSTARTMO = dialog.SDATE.month();
    NSTARTYR = dialog.SDATE.year();
    CLEARFORM();
}

}  // namespace qf
