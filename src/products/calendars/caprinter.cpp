#include "products/calendars/caprinter.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include "products/calendars/calendar1.h"
#include "products/calendars/calendardrawing.h"

namespace qf {

namespace {

// Font sizes on the page are scaled down from their points so that the
// printed calendar keeps the proportions of the canvas.
constexpr double kFontFactor = 0.65;

}  // namespace

CAPRINTER::CAPRINTER(const PrintPlan& plan, const QPaintDevice& device)
    : NSC(plan.scale), scaleFactor(plan.scale * device.logicalDpiY() / 300.0 * plan.canvasScale) {}

void CAPRINTER::CAEXPOSE(QPainter& page, const CALENDAR1& calendar) const {
    const double f = scaleFactor;
    const auto font = [this](const char* family, int points, bool bold) {
        QFont font{QString::fromLatin1(family)};
        font.setPointSizeF(points * kFontFactor * NSC);
        font.setBold(bold);
        return font;
    };
    // Text with its top left corner at the canvas point (x, y); `centred`
    // centres it on x instead.
    const auto text = [&page, f](double x, double y, const QString& s, bool centred = false) {
        const QFontMetricsF metrics = page.fontMetrics();
        const double left = centred ? x * f - metrics.horizontalAdvance(s) / 2 : x * f;
        page.drawText(QPointF(left, y * f + metrics.ascent()), s);
    };

    const QRect box = calendar.geometry();
    const CalendarFace face = calendar.face();
    const int T = box.top();
    const int xc = box.left() + box.width() / 2;
    const int G = xc - 160;  // the grid's left edge
    // The first month row's reference line; the first row's boxes reach 12
    // higher, for the weekday letters.
    const int L0 = T + 42;

    page.save();
    page.setPen(QPen(Qt::black, f));
    page.setBrush(Qt::white);
    page.setFont(font("Arial", 14, true));
    text(xc, T + 4, calendarTitle(face.NSTARTMO, face.NSTARTYR), true);

    for (int i = 0; i < 12; ++i) {
        const int r = i / 3;
        const int A = G + 106 * (i % 3);
        const int L = L0 + 80 * r;
        // 107 wide, 93 high in the first row and 81 below it: neighbours
        // share their edges.
        const int top = r == 0 ? L - 12 : L;
        page.drawRect(QRectF(A * f, top * f, 106 * f, (L + 80 - top) * f));
        page.drawLine(QPointF(A * f, (L + 13) * f), QPointF((A + 106) * f, (L + 13) * f));
        page.setFont(font("Arial", 8, true));
        text(A + 53, L, calendarMonthName(face.months.ARAMO[i]), true);
        page.setFont(font("Arial Narrow", 7, true));
        for (int j = 0; j < 42; ++j)
            text(A + 4 + 15 * (j % 7), L + 13 + 11 * (j / 7), face.months.ARA[i][j]);
    }
    page.setFont(font("Arial Narrow", 7, false));
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 7; ++k)
            text(G + 4 + 106 * c + 15 * k, L0 - 11, QString::fromLatin1(kWeekdayLetters[k]));
    page.restore();
}

}  // namespace qf
