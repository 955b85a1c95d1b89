#include "runtime/hebrew/hebrewcalendar.h"

#include <gtest/gtest.h>
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <memory>

#include "hebcaltool.h"

namespace qf::rt {
void PrintTo(const HebrewDate& h, std::ostream* os) {
    *os << h.day << '.' << h.month << '.' << h.year;
}
}  // namespace qf::rt

namespace {

using qf::rt::HebrewDate;

TEST(HebrewCalendar, KnownDatesBothWays) {
    struct Case {
        QDate civil;
        HebrewDate hebrew;
    };
    // Measured with ICU 72 and read back from hebcal (the last one from hebcal).
    const Case cases[] = {
        {{2024, 10, 17}, {5785, 7, 15}},  // Tishri 15
        {{2024, 2, 23}, {5784, 12, 14}},  // Adar I 14
        {{2024, 3, 24}, {5784, 13, 14}},  // Adar II 14
        {{2025, 3, 14}, {5785, 12, 14}},  // Adar 14 of a common year
        {{2025, 1, 15}, {5785, 10, 15}},  // Tevet 15
        {{2024, 12, 1}, {5785, 8, 30}},   // 30 Heshvan
        {{2024, 10, 3}, {5785, 7, 1}},    // New Year
        {{2025, 9, 22}, {5785, 6, 29}},   // its last day
        {{1584, 1, 1}, {5344, 10, 17}},   // Gregorian before ICU's switch
        {{1583, 1, 1}, {5343, 10, 7}},   {{2046, 10, 1}, {5807, 7, 1}},  // ICU 72 says Elul 29
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qf::rt::hebrewFromCivil(c.civil), c.hebrew) << c.civil.toString().toStdString();
        EXPECT_EQ(qf::rt::civilFromHebrew(c.hebrew), c.civil) << c.civil.toString().toStdString();
    }
    EXPECT_FALSE(qf::rt::hebrewFromCivil(QDate()).isValid());
    EXPECT_FALSE(qf::rt::civilFromHebrew({5785, 14, 1}).isValid());
}

// Every day from 1582 to 2999, three centuries (the first from 1582) a test.
class HebrewCalendarCenturies : public ::testing::TestWithParam<int> {};

TEST_P(HebrewCalendarCenturies, AgreesWithHebcalOnEveryDay) {
    const int from = std::max(GetParam(), 1582);
    const int to = GetParam() + 299;
    const auto days = qf::test::hebcalDays(from, to);
    ASSERT_EQ(days.size(), QDate(from, 1, 1).daysTo(QDate(to, 12, 31)) + 1);
    for (auto it = days.cbegin(); it != days.cend(); ++it) {
        ASSERT_EQ(qf::rt::hebrewFromCivil(it.key()), it.value())
            << it.key().toString(Qt::ISODate).toStdString();
        ASSERT_EQ(qf::rt::civilFromHebrew(it.value()), it.key())
            << it.key().toString(Qt::ISODate).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(From1582To2999, HebrewCalendarCenturies, ::testing::Range(1500, 3000, 300),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(std::max(info.param, 1582)) + "to" +
                                    std::to_string(info.param + 299);
                         });

// ICU's Hebrew calendar, a second opinion: the Hebrew date of a civil day,
// entered as noon UTC of its Julian day.
class IcuHebrew {
public:
    IcuHebrew() {
        UErrorCode status = U_ZERO_ERROR;
        calendar_.reset(icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(),
                                                      icu::Locale("en@calendar=hebrew"), status));
        EXPECT_TRUE(U_SUCCESS(status));
    }
    HebrewDate operator()(const QDate& date) {
        UErrorCode status = U_ZERO_ERROR;
        calendar_->setTime((double(date.toJulianDay()) - 2440588 + 0.5) * 86400000.0, status);
        const int year = calendar_->get(UCAL_EXTENDED_YEAR, status);
        const int m = calendar_->get(UCAL_MONTH, status);  // 0 Tishri ... 12 Elul
        const int month = m >= 7                           ? m - 6
                          : m <= 4                         ? m + 7
                          : m == 5                         ? 12
                          : qf::rt::isHebrewLeapYear(year) ? 13
                                                           : 12;
        const HebrewDate h{year, month, calendar_->get(UCAL_DATE, status)};
        EXPECT_TRUE(U_SUCCESS(status));
        return h;
    }

private:
    std::unique_ptr<icu::Calendar> calendar_;
};

TEST(HebrewCalendar, AgreesWithIcuBesideTheYearsIcuStartsLate) {
    // ICU 72 puts off the new year of these years by one more day than the
    // calendar's rules (and hebcal) do.
    const QList<int> late{5462, 5560, 5807, 6054, 6399, 6646};
    IcuHebrew icu;
    QList<int> differing;
    for (QDate day(1584, 1, 1); day.year() < 3000; day = day.addDays(1)) {
        const HebrewDate ours = qf::rt::hebrewFromCivil(day);
        const HebrewDate theirs = icu(day);
        if (ours == theirs) continue;
        // Only the year ICU lengthens and the one it shortens can differ.
        const int y = late.contains(ours.year) ? ours.year : ours.year + 1;
        ASSERT_TRUE(late.contains(y)) << day.toString(Qt::ISODate).toStdString();
        if (ours.month == 7 && ours.day == 1) differing << ours.year;
    }
    // ICU's Hebrew calendar may be mended one day; then nothing differs.
    if (!differing.isEmpty()) {
        EXPECT_EQ(differing, late);
    }
}

TEST(HebrewCalendar, LeapYearsAndMonthLengths) {
    // Years 3, 6, 8, 11, 14, 17 and 19 of each cycle of nineteen are leap years.
    for (int year = 5700; year < 5800; ++year) {
        const int inCycle = (year - 1) % 19 + 1;
        const bool leap = QList<int>{3, 6, 8, 11, 14, 17, 19}.contains(inCycle);
        EXPECT_EQ(qf::rt::isHebrewLeapYear(year), leap) << year;
        // Adar II exists only in a leap year: there it follows Adar I.
        const QDate adarII = qf::rt::civilFromHebrew({year, 13, 1});
        const QDate adar = qf::rt::civilFromHebrew({year, 12, 1});
        EXPECT_EQ(adar.daysTo(adarII), leap ? 30 : 0) << year;
    }
    struct Case {
        int year, month, length;
    };
    const Case lengths[] = {{5785, 8, 30},  {5786, 8, 29},  {5785, 9, 30},  {5784, 9, 29},
                            {5784, 12, 30}, {5785, 12, 29}, {5784, 13, 29}, {5785, 1, 30}};
    for (const Case& c : lengths)
        EXPECT_EQ(qf::rt::hebrewMonthLength(c.year, c.month), c.length) << c.year << ' ' << c.month;
    // A day past the month's end runs on into the next month.
    EXPECT_EQ(qf::rt::civilFromHebrew({5786, 8, 30}), qf::rt::civilFromHebrew({5786, 9, 1}));
}

}  // namespace
