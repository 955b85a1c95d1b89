#pragma once

#include <QRect>
#include <QSizeF>

#include "products/calendars/calendarmonths.h"

class QPainter;

namespace qf {

// What a twelve-month calendar draws: its start month and year and the
// months worked out from them.
struct CalendarFace {
    int NSTARTMO = 1;
    int NSTARTYR = 2000;
    CalendarMonths months;
};

// The stand-alone calendar window's larger drawing, in widget coordinates
// with the origin at the client area's top left, the title centred on
// `centre` (NCTR); day cells are printed as stored, "B" included.
void paintCalendarWindow(QPainter& painter, int centre, const CalendarFace& face);

// The calendar object, as it prints and as its window shows it: `window`
// is the calendar window's rectangle, border included, in canvas pixels
// with the origin at the top left of the canvas. Draws with its own pens
// and fonts and leaves the painter's state as it found it.
void METACAL1(QPainter& painter, const QRect& window, const CalendarFace& face);

// The same calendar drawn larger, in the same coordinates, with no day
// marked: every day cell is printed as stored, "B" included.
void METACAL(QPainter& painter, const QRect& window, const CalendarFace& face);

// The rows METACAL1 covers from the window's top, whatever its height: the
// frame's bottom line is the last.
inline constexpr int kMetaCalRows = 318;

// A highlighted day's black box, canvas pixels: a pixel short of the day
// cells' pitch (12 across, 9 down), centred on the day's digits.
inline constexpr QSizeF kDayBox{11, 8};

// The weekday letters over each month's columns, Sunday first.
inline constexpr const char* kWeekdayLetters[7] = {"S", "M", "T", "W", "T", "F", "S"};
// The month's full English name, as every calendar drawing writes it.
QString calendarMonthName(const QDate& first);

// The calendar window's border, one pixel on every side.
inline constexpr int kCalendarBorder = 1;

}  // namespace qf
