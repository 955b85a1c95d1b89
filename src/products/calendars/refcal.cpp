#include "products/calendars/refcal.h"

#include <QCalendarWidget>
#include <QTextCharFormat>

#include "controls/datepicker.h"
#include "runtime/gui/dialogunits.h"
#include "shell/standardshellwindow.h"

namespace qf {

MonthCalendars::MonthCalendars(QWidget* parent, const QSize& size) : QWidget(parent) {
    setObjectName(QStringLiteral("MONTHCALENDAR1"));
    resize(size);
    // A month as large as it wants to be with the short weekday names.
    QCalendarWidget probe;
    probe.setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    const QSize month = probe.sizeHint();
    const int columns = std::max(1, size.width() / month.width());
    const int rows = std::max(1, size.height() / month.height());
    const QDate today = QDate::currentDate();
    QTextCharFormat marked;
    marked.setFontWeight(QFont::Bold);
    marked.setForeground(Qt::red);
    const int count = columns * rows;
    for (int i = 0; i < count; ++i) {
        auto* calendar = new QCalendarWidget(this);
        setUpMonthCalendar(*calendar);
        // Every month shown lies in the years 1 to 9999: each calendar's
        // pages stop where one of the others would leave them, and its year
        // box refuses a year beyond.
        calendar->setDateRange(QDate(1, 1, 1).addMonths(i),
                               QDate(9999, 12, 31).addMonths(i - (count - 1)));
        takeTypedYears(*calendar);
        // The whole months share the whole area, so no strip is left over
        // at the right or the bottom.
        const int c = i % columns;
        const int r = i / columns;
        const QPoint from(c * size.width() / columns, r * size.height() / rows);
        const QPoint to((c + 1) * size.width() / columns, (r + 1) * size.height() / rows);
        calendar->setGeometry(QRect(from, to - QPoint(1, 1)));
        calendar->setDateTextFormat(today, marked);
        const QDate page = today.addMonths(i);
        calendar->setCurrentPage(page.year(), page.month());
        connect(calendar, &QCalendarWidget::currentPageChanged, this,
                [this, i](int year, int month) { turn(i, year, month); });
        months_.append(calendar);
    }
}

void MonthCalendars::turn(int index, int year, int month) {
    if (turning_) return;
    turning_ = true;
    const QDate shown(year, month, 1);
    for (int i = 0; i < months_.size(); ++i) {
        const QDate page = shown.addMonths(i - index);
        months_[i]->setCurrentPage(page.year(), page.month());
    }
    turning_ = false;
}

DLGREFCAL::DLGREFCAL(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("DLGREFCAL"));
    setWindowTitle(QStringLiteral("Calendar Reference"));
    // A window of its owner's: the window system keeps it above the shell
    // and its editors, and every dialog or message the program opens later
    // above it. Above everything, it would hide them and seem to freeze.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    const rt::DialogUnits du(font());
    resize(du.size(315, 285));
    calendar_ = new MonthCalendars(this, du.size(312, 281));
    calendar_->move(du.point(2, 1));
}

void registerCalendarCommands() {
    shell::STANDARDSHELLWINDOW::registerCommand(
        "OPENREFCAL", [](shell::STANDARDSHELLWINDOW& shell) { (new REFCAL(&shell))->show(); });
}

}  // namespace qf
