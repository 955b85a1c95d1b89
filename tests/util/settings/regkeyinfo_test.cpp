/*
 * Checks the conversion of packed DOS date and time words, and ZELREGKEYINFO, which takes its last
 * write in UTC and shows it as local date and time. The words limit the results to two-second
 * steps and to the years 1980 to 2107.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include "util/settings/zelregkeyinfo.h"

using namespace qf::util;

namespace {

// Seconds are stored halved in the low five bits, so 29 stands for 58.
quint16 timeWord(int hours, int minutes, int halfSeconds) {
    return quint16(hours << 11 | minutes << 5 | halfSeconds);
}

// The year field counts from 1980: 37 means 2017, and its seven bits end at 2107.
quint16 dateWord(int yearField, int month, int day) {
    return quint16(yearField << 9 | month << 5 | day);
}

}  // namespace

TEST(RegKeyInfo, DosWordsConvert) {
    EXPECT_EQ(DOSTIMETOSTRING(timeWord(13, 5, 29)), "13:05:58");
    EXPECT_EQ(DOSTIMETOSTRING(0), "00:00:00");
    EXPECT_EQ(DOSTIMETOSTRING(timeWord(23, 59, 29)), "23:59:58");

    const struct {
        quint16 word;
        QDate date;
    } dates[] = {
        {dateWord(37, 12, 31), QDate(2017, 12, 31)},
        {dateWord(0, 1, 1), QDate(1980, 1, 1)},
        {dateWord(127, 12, 31), QDate(2107, 12, 31)},
        {dateWord(44, 2, 29), QDate(2024, 2, 29)},
        {dateWord(43, 2, 29), QDate()},  // no such day
        {dateWord(37, 13, 1), QDate()},
        {0, QDate()},  // left by a failed conversion
    };
    for (const auto& c : dates) EXPECT_EQ(DOSDATETODATE(c.word), c.date) << c.word;
}

TEST(RegKeyInfo, FiguresAndLastWriteInLocalTime) {
    const QDateTime local(QDate(2017, 12, 31), QTime(13, 5, 59));
    const ZELREGKEYINFO info(3, 12, 0, 0, 0x80000000u, local.toUTC());
    EXPECT_EQ(info.SUBKEYS(), 3);
    EXPECT_EQ(info.MAXSUBKEYLEN(), 12);
    EXPECT_EQ(info.VALUES(), 0);
    EXPECT_EQ(info.MAXVALUENAMELEN(), 0);
    EXPECT_EQ(info.MAXVALUELEN(), -2147483647 - 1);  // read back as signed
    EXPECT_EQ(info.LASTWRITEDATE(), QDate(2017, 12, 31));
    // The odd second is lost: 59 halves to 29, which reads back as 58.
    EXPECT_EQ(info.LASTWRITETIME(), "13:05:58");

    // One year before the range, one after it, and an invalid time.
    for (const QDateTime& outside : {QDateTime(QDate(1979, 6, 1), QTime(12, 0)),
                                     QDateTime(QDate(2108, 6, 1), QTime(12, 0)), QDateTime()}) {
        const ZELREGKEYINFO none(0, 0, 0, 0, 0, outside.toUTC());
        EXPECT_EQ(none.LASTWRITETIME(), "00:00:00");
        EXPECT_FALSE(none.LASTWRITEDATE().isValid());
    }
}
