#include "common/datehelpers.h"

#include <QRegularExpression>

namespace qf {

namespace {

// The latest year ending in `twoDigits` that is not after `year`.
int yearAtOrBefore(int twoDigits, int year) {
    return year - ((year - twoDigits) % 100 + 100) % 100;
}

// The year ending in `twoDigits` that `rule` picks for month/day.
int centuryYear(int twoDigits, int month, int day, const QDate& today, TwoDigitYear rule) {
    if (rule == TwoDigitYear::Near) return nearYear(twoDigits, today);
    const int year = yearAtOrBefore(twoDigits, today.year());
    const QDate date(year, month, day);
    // The first such day after today: when it comes within a year, a
    // century back was hardly meant.
    const QDate coming = date.isValid() && date > today ? date : QDate(year + 100, month, day);
    if (coming.isValid() && coming <= today.addYears(1)) return coming.year();
    // A day not yet reached this century (or no such day in it, as 29
    // February of 2100) belongs to the one before.
    return date.isValid() && date <= today ? year : year - 100;
}

}  // namespace

int nearYear(int twoDigits, const QDate& today) {
    return yearAtOrBefore(twoDigits, today.year() + 49);
}

QDate readDate(const QString& text, const QDate& today, TwoDigitYear rule, bool* twoDigitYear) {
    static const QRegularExpression monthFirst(
        QStringLiteral(R"(^(\d{1,2})([/.-])(\d{1,2})\2(\d{4}|\d{2})$)"));
    static const QRegularExpression yearFirst(QStringLiteral(R"(^(\d{4})-(\d{1,2})-(\d{1,2})$)"));
    const QString t = text.trimmed();
    if (twoDigitYear) *twoDigitYear = false;
    if (const QRegularExpressionMatch m = yearFirst.match(t); m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QRegularExpressionMatch m = monthFirst.match(t);
    if (!m.hasMatch()) return {};
    const int month = m.captured(1).toInt();
    const int day = m.captured(3).toInt();
    int year = m.captured(4).toInt();
    if (m.captured(4).size() == 2) {
        year = centuryYear(year, month, day, today, rule);
        if (twoDigitYear) *twoDigitYear = true;
    }
    return QDate(year, month, day);
}

QDate EOM(const QDate& date) {
    if (!date.isValid()) return {};
    return QDate(date.year(), date.month(), date.daysInMonth());
}

QDate EOW(const QDate& date) {
    if (!date.isValid()) return {};
    return date.addDays((Qt::Saturday - date.dayOfWeek() + 7) % 7);
}

int __GETYEARS(const QDate& from, const QDate& to) {
    if (!from.isValid() || !to.isValid() || to < from) return 0;
    int years = to.year() - from.year();
    if (to.month() < from.month() || (to.month() == from.month() && to.day() < from.day())) --years;
    return years;
}

QString JDAYC(const QString& hebrewDate) {
    const qsizetype start = hebrewDate.mid(1, 1) == u"/" ? 2 : 3;
    QString day = hebrewDate.mid(start, 2);
    if (day.mid(1, 1) == u"/") day.truncate(1);
    return day;
}

QString JMONC(const QString& hebrewDate) {
    static const char* const kMonths[] = {"Tishri", "Heshvan", "Kislev", "Tevet", "Shevat",
                                          "Adar",   "Nisan",   "Iyar",   "Sivan", "Tammuz",
                                          "Av",     "Elul",    "Adar II"};
    const QString number = hebrewDate.mid(1, 1) == u"/" ? hebrewDate.left(1) : hebrewDate.left(2);
    bool ok = false;
    const int month = number.toInt(&ok);
    return ok && month >= 1 && month <= 13 ? QString::fromLatin1(kMonths[month - 1])
                                           : QStringLiteral(" ");
}

QString JYERC(const QString& hebrewDate) {
    return hebrewDate.trimmed().right(4);
}

QString SHOWTIMEA(const QString& time) {
    if (time.startsWith(QStringLiteral("0000"))) return {};
    QString t = time;
    while (t.endsWith(u' ')) t.chop(1);
    const QChar half = t.size() == 5 ? t.at(4).toLower() : QChar();
    if (half != u'a' && half != u'p') return {};
    QString shown = t.left(2) + u':' + t.mid(2, 2) + u' ' + t.at(4) + u'm';
    if (shown.startsWith(u'0')) shown.remove(0, 1);
    return shown;
}

}  // namespace qf
