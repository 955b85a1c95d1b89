#pragma once

#include <QDate>

namespace qf::rt {

// Hebrew months numbered from Nisan, as the yahrzeit texts count them:
// 1 Nisan ... 6 Elul, 7 Tishri ... 11 Shevat, 12 Adar (Adar I in a leap
// year), 13 Adar II (leap years only).
struct HebrewDate {
    int year = 0;
    int month = 0;
    int day = 0;

    bool isValid() const { return year > 0 && month >= 1 && month <= 13 && day >= 1; }
    friend bool operator==(const HebrewDate&, const HebrewDate&) = default;
};

// The months of HebrewDate::month that the calculations name.
inline constexpr int kNisan = 1;
inline constexpr int kIyar = 2;
inline constexpr int kTammuz = 4;
inline constexpr int kElul = 6;
inline constexpr int kTishri = 7;
inline constexpr int kHeshvan = 8;
inline constexpr int kKislev = 9;
inline constexpr int kTevet = 10;
inline constexpr int kShevat = 11;
inline constexpr int kAdar = 12;  // Adar I in a leap year
inline constexpr int kAdarII = 13;

// Seven years in each cycle of nineteen have a thirteenth month.
bool isHebrewLeapYear(int year);

// The Hebrew date of a civil date (the day from its sunset before to its
// sunset); an invalid one for an invalid date.
HebrewDate hebrewFromCivil(const QDate& date);

// The civil date of a Hebrew date. A day beyond the end of its month runs on
// into the next month (30 Heshvan of a year with a short Heshvan is 1 Kislev);
// Adar II of a common year is its Adar. Invalid for an invalid Hebrew date.
QDate civilFromHebrew(const HebrewDate& date);

// The number of days of the month in that year (29 or 30).
int hebrewMonthLength(int year, int month);

}  // namespace qf::rt
