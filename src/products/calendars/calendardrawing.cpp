#include "products/calendars/calendardrawing.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>

#include "controls/fonthelpers.h"

namespace qf {

namespace {

// Fonts are sized in canvas pixels at the design's fixed resolution, so the
// drawing is the same on the screen, in the design picture and on paper.
QFont calendarFont(const char* family, int points, bool bold) {
    QFont font{QString::fromLatin1(family)};
    font.setPixelSize(qRound(points * double(kCanvasDpi) / 72.0));
    font.setBold(bold);
    return font;
}

int halfWidth(const QFont& font, const QString& text) {
    return QFontMetrics(font).horizontalAdvance(text) / 2;
}

// Text with the lower left corner of its line at (x, bottom), as the
// stand-alone window's drawing places it.
void textAbove(QPainter& painter, int x, int bottom, const QString& text) {
    painter.drawText(QPoint(x, bottom - painter.fontMetrics().descent()), text);
}

// Text with its top left corner at (x, top), as the design drawing places it.
void textBelow(QPainter& painter, int x, int top, const QString& text) {
    painter.drawText(QPoint(x, top + painter.fontMetrics().ascent()), text);
}

}  // namespace

QString calendarMonthName(const QDate& first) {
    return QLocale(QLocale::English, QLocale::UnitedStates).monthName(first.month());
}

void paintCalendarWindow(QPainter& painter, int centre, const CalendarFace& face) {
    // Fixed to the top left corner as well: the canvas lengths below the
    // top are the widget rows.
    painter.save();
    painter.setPen(QPen(Qt::black, 4));
    painter.drawLine(-1, 4, 321, 4);
    painter.setPen(QPen(Qt::black, 1));

    const QFont title = calendarFont("Arial", 14, true);
    painter.setFont(title);
    const QString heading = calendarTitle(face.NSTARTMO, face.NSTARTYR);
    textAbove(painter, centre - halfWidth(title, heading), 27, heading);

    const QFont name = calendarFont("Arial", 8, true);
    const QFont days = calendarFont("Arial Narrow", 7, true);
    painter.setBrush(painter.background());
    for (int i = 0; i < 12; ++i) {
        const int r = i / 3;
        const int A = 106 * (i % 3);
        const int h = 40 + 80 * r;  // the month's base line, as a row
        const int bottom = h + 80;
        const int high = r == 0 ? 93 : 81;
        painter.drawRect(A, bottom - high, 107, high);
        painter.drawRect(A, bottom - 68, 107, 68);
        painter.setFont(name);
        const QString month = calendarMonthName(face.months.ARAMO[i]);
        textAbove(painter, A + 53 - halfWidth(name, month), h + 14, month);
        painter.setFont(days);
        for (int j = 0; j < 42; ++j)
            textAbove(painter, A + 4 + 15 * (j % 7), h + 25 + 11 * (j / 7), face.months.ARA[i][j]);
    }
    painter.setFont(calendarFont("Arial Narrow", 7, false));
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 7; ++k)
            textAbove(painter, 4 + 105 * c + 15 * k, 42, QString::fromLatin1(kWeekdayLetters[k]));
    painter.restore();
}

void METACAL1(QPainter& painter, const QRect& window, const CalendarFace& face) {
    const QSize client = window.size() - QSize(2 * kCalendarBorder, 2 * kCalendarBorder);
    const int X = window.left();
    const int X0 = X + 2;
    // 33 below the top of the window: its bottom is at the canvas top less
    // Y, its client area 2 lower than the window's border.
    const int L0 = window.bottom() + 1 - (2 + client.height()) + 33;
    const int xc = X + client.width() / 2;

    painter.save();
    const QFont title = calendarFont("Arial", 12, true);
    painter.setFont(title);
    painter.setPen(QPen(Qt::black, 3));
    painter.drawLine(X0, L0 - 29, X0 + 264, L0 - 29);
    const QString heading = calendarTitle(face.NSTARTMO, face.NSTARTYR);
    painter.setPen(QPen(Qt::black, 1));
    textBelow(painter, xc - halfWidth(title, heading), L0 - 25, heading);

    // The frame takes the white of a fresh drawing surface.
    painter.setBrush(Qt::white);
    const QRect frame(X0, L0 - 7, 264 - 1, 292 - 1);
    painter.drawRect(frame);
    for (int y : {4, 74, 144, 214}) painter.drawLine(X0, L0 + y, X0 + 264, L0 + y);
    // The column rules run from the frame's top line to its bottom line, past
    // the boxes of a sixth week's days.
    const int frameBottom = frame.top() + frame.height();
    for (int x : {88, 176}) painter.drawLine(X0 + x, frame.top(), X0 + x, frameBottom);

    const QFont name = calendarFont("Arial", 8, true);
    const QFont days = calendarFont("Arial", 7, true);
    const QFontMetricsF dayMetrics(days);
    // The digits' ink lies between the cap line and the base line.
    const double inkMiddle = dayMetrics.ascent() - dayMetrics.capHeight() / 2;
    // Every day's box covers the place of two digits, a day below 10 too.
    const double twoDigits = dayMetrics.horizontalAdvance(QStringLiteral("00"));
    for (int i = 0; i < 12; ++i) {
        const int x0 = X0 + 88 * (i % 3);
        const int L = L0 + 70 * (i / 3);
        painter.setFont(name);
        const QString month = calendarMonthName(face.months.ARAMO[i]);
        textBelow(painter, x0 + 44 - halfWidth(name, month), L + 5, month);
        painter.setFont(days);
        for (int j = 0; j < 42; ++j) {
            const QString& cell = face.months.ARA[i][j];
            const int x = x0 + 3 + 12 * (j % 7);
            const int y = L + 17 + 9 * (j / 7);
            if (!isHighlightedCell(cell)) {
                textBelow(painter, x, y, cell);
                continue;
            }
            // A black box centred on the day's digits, a pixel short of
            // the cell's pitch each way: a neighbour's box, number or the
            // month's lines never touch it.
            const QString day = cell.right(2);
            const QPointF middle(x + twoDigits / 2, y + inkMiddle);
            painter.save();
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::black);
            painter.drawRect(
                QRectF(middle - QPointF(kDayBox.width(), kDayBox.height()) / 2, kDayBox));
            painter.setPen(Qt::white);
            textBelow(painter, x, y, day);
            painter.restore();
        }
    }
    painter.setFont(calendarFont("Arial Narrow", 6, false));
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 7; ++k)
            textBelow(painter, X + 7 + 88 * c + 12 * k, L0 - 6,
                      QString::fromLatin1(kWeekdayLetters[k]));
    painter.restore();
}

void METACAL(QPainter& painter, const QRect& window, const CalendarFace& face) {
    const QSize client = window.size() - QSize(2 * kCalendarBorder, 2 * kCalendarBorder);
    const int X = window.left();
    const int X0 = X + 2;
    const int T = window.top();
    const int xc = X + client.width() / 2;
    // The first month row's reference line; the first row's boxes reach 24
    // higher, for the weekday letters.
    const int L0 = T + 60;

    painter.save();
    painter.setPen(QPen(Qt::black, 3));
    painter.drawLine(X0, T + 4, X0 + 321, T + 4);
    painter.setPen(QPen(Qt::black, 1));
    const QFont title = calendarFont("Arial", 16, true);
    painter.setFont(title);
    const QString heading = calendarTitle(face.NSTARTMO, face.NSTARTYR);
    textBelow(painter, xc - halfWidth(title, heading), T + 8, heading);

    painter.setBrush(Qt::white);
    const QFont name = calendarFont("Arial", 8, true);
    const QFont days = calendarFont("Arial", 7, true);
    for (int i = 0; i < 12; ++i) {
        const int r = i / 3;
        const int A = X0 + 106 * (i % 3);
        const int L = L0 + 80 * r;
        // 107 wide, 105 high in the first row and 81 below it: neighbours
        // share their edges.
        const int top = r == 0 ? L - 24 : L;
        painter.drawRect(A, top, 106, L + 80 - top);
        painter.drawLine(A, L + 15, A + 106, L + 15);
        painter.setFont(name);
        const QString month = calendarMonthName(face.months.ARAMO[i]);
        textBelow(painter, A + 53 - halfWidth(name, month), L + 1, month);
        painter.setFont(days);
        for (int j = 0; j < 42; ++j)
            textBelow(painter, A + 4 + 15 * (j % 7), L + 15 + 11 * (j / 7), face.months.ARA[i][j]);
    }
    painter.setFont(calendarFont("Arial Narrow", 7, false));
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 7; ++k)
            textBelow(painter, X0 + 4 + 105 * c + 15 * k, L0 - 20,
                      QString::fromLatin1(kWeekdayLetters[k]));
    painter.restore();
}

}  // namespace qf
