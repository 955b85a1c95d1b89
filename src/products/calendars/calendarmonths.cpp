#include "products/calendars/calendarmonths.h"

#include <QRegularExpression>

namespace qf {

CalendarMonths monthTable(int startMonth, int startYear, const HighlightTest& highlighted) {
    CalendarMonths months;
    int m = startMonth;
    int y = startYear;
    for (int i = 0; i < 12; ++i, ++m) {
        if (m > 12) {
            m -= 12;
            ++y;
        }
        const QDate first(y, m, 1);
        months.ARAMO[i] = first;
        // QDate counts Monday 1 .. Sunday 7; the grid starts on Sunday.
        const int firstColumn = first.isValid() ? first.dayOfWeek() % 7 : 42;
        QDate day = first;
        for (int j = 0; j < 42; ++j) {
            if (j < firstColumn || !day.isValid() || day.month() != m) {
                months.ARA[i][j] = QStringLiteral(" ");
                continue;
            }
            QString cell = QStringLiteral("%1").arg(day.day(), 2);
            if (highlighted && highlighted(day)) cell.prepend(u'B');
            months.ARA[i][j] = cell;
            day = day.addDays(1);
        }
    }
    return months;
}

QString calendarTitle(int startMonth, int startYear) {
    const QString year = QStringLiteral("%1").arg(startYear, 4);
    if (startMonth <= 1) return year;
    return year + QStringLiteral(" / ") + QStringLiteral("%1").arg(startYear + 1, 4);
}

bool isHighlightedCell(const QString& cell) {
    return cell.trimmed().startsWith(u'B');
}

QString calendarDateText(const QDate& date) {
    return date.toString(QStringLiteral("MM/dd/yyyy"));
}

QString highlightedDatesText(const QList<QDate>& dates) {
    QString text;
    for (const QDate& date : dates) text += calendarDateText(date) + QStringLiteral("\r\n");
    return text;
}

QList<QDate> highlightedDatesFrom(const QString& text) {
    static const QRegularExpression dateLine(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    QList<QDate> dates;
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        const QRegularExpressionMatch match = dateLine.match(line.trimmed());
        if (!match.hasMatch()) continue;
        const QDate date(match.captured(3).toInt(), match.captured(1).toInt(),
                         match.captured(2).toInt());
        if (date.isValid()) dates.append(date);
    }
    return dates;
}

}  // namespace qf
