/*
 * Runs the hebcal command and turns its text output into Qt dates, so that tests can compare their
 * own results with it. Both public functions build an argument list, pass it to one shared process
 * runner and pick the lines they understand out of what it returns. Failures are recorded as
 * non-fatal expectations, so parsing goes on and a caller may get a short or empty result.
 */
#include "hebcaltool.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace qf::test {

namespace {

QStringList runHebcal(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral("hebcal"), arguments);
    const bool finished = tool.waitForFinished(60000);
    EXPECT_TRUE(finished && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0)
        << "hebcal " << arguments.join(u' ').toStdString() << ": "
        << tool.readAllStandardError().toStdString();
    return QString::fromUtf8(tool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// hebcal's month names against our numbers from Nisan. Its "Adar" is the
// Adar of a common year, "Adar I" that of a leap year.
int monthNumber(const QString& name) {
    static const QHash<QString, int> months{
        {"Nisan", 1},   {"Iyyar", 2},   {"Sivan", 3},    {"Tamuz", 4},   {"Av", 5},
        {"Elul", 6},    {"Tishrei", 7}, {"Cheshvan", 8}, {"Kislev", 9},  {"Tevet", 10},
        {"Sh'vat", 11}, {"Adar", 12},   {"Adar I", 12},  {"Adar II", 13}};
    // An unknown name gives 0, which hebcalDays reports as a failure.
    return months.value(name, 0);
}

}  // namespace

QMap<QDate, rt::HebrewDate> hebcalDays(int from, int to) {
    static const QRegularExpression line(
        QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d) (\\d+)\\w\\w of ([A-Za-z' ]+), (\\d+)$"));
    QMap<QDate, rt::HebrewDate> days;
    // The tool takes a count of years before the first year: 1582 to 1799 is passed as 218 and
    // 1582.
    for (const QString& text : runHebcal({"-d", "-h", "-x", "-g", "--years",
                                          QString::number(to - from + 1), QString::number(from)})) {
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch()) continue;  // an event hebcal adds despite -h
        // "2024-10-17 15th of Tishrei, 5785" becomes {5785, 7, 15}: year, month, day.
        const rt::HebrewDate h{m.captured(4).toInt(), monthNumber(m.captured(3)),
                               m.captured(2).toInt()};
        EXPECT_GT(h.month, 0) << text.toStdString();
        days.insert(QDate::fromString(m.captured(1), Qt::ISODate), h);
    }
    return days;
}

QList<QDate> hebcalYahrzeits(const QDate& death, int startYear, int years) {
    // Must outlive the hebcal run, since its destructor deletes the folder with the input file.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("deaths.txt"));
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(death.toString(QStringLiteral("M d yyyy")).toLatin1() + " Y\n");
    // Closing flushes the buffered line, so that the separate process can read it.
    out.close();
    QList<QDate> dates;
    for (const QString& text : runHebcal({"-h", "-x", "-g", "-Y", file, "--years",
                                          QString::number(years), QString::number(startYear)})) {
        const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
        // Keeps only lines that are an ISO date followed by exactly the name "Y" written above.
        if (date.isValid() && text.mid(10) == QStringLiteral(" Y")) dates.append(date);
    }
    return dates;
}

}  // namespace qf::test
