#include "products/postcards/addresslist.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

namespace qf {

namespace {

// Layout units of 1/300 inch.
constexpr int kHeaderDrop = 70;
constexpr int kHeadingsDrop = 100;
constexpr int kLineDrop = 50;
constexpr int kRuleDrop = 40;
constexpr int kRowDrop = 120;
constexpr int kFooterY = 50;
// The top of the page number's line: the header font's 10 points (42 units)
// and their leading over the footer's Y. No row's second line comes below it.
constexpr int kFooterTop = 100;
constexpr int kTitleX = 1200;
constexpr int kTimeX = 1900;

struct Column {
    int x;
    const char* heading;
};
constexpr Column kFirstLine[] = {
    {50, "Code"}, {300, "Last Name"}, {750, "First NAme"}, {1200, "Company"}, {1800, "Address 1"}};
constexpr Column kSecondLine[] = {
    {50, "Address 2"}, {700, "City"}, {1000, "State"}, {1200, "Zip"}, {1500, "Phone"}};

int units(int n, double scale) {
    return static_cast<int>(n * scale);
}

// The Y of the rule under the headings, counted up from the bottom.
int ruleY(int height, double scale) {
    return height - units(kHeaderDrop, scale) - units(kHeadingsDrop, scale) -
           units(kLineDrop, scale) - units(kRuleDrop, scale);
}

// Whether an addressee whose first line drops from `y` keeps its second line
// clear of the page number.
bool rowFits(int y, double scale) {
    return y - units(kRowDrop, scale) - units(kLineDrop, scale) >= units(kFooterTop, scale);
}

QFont headerFont() {
    return QFont(QStringLiteral("Arial"), 10);
}

QFont listFont() {
    return QFont(QStringLiteral("Arial"), 8);
}

}  // namespace

PLPRINTER::PLPRINTER(QPrinter& device, QList<ListRecord> rows, QObject* parent)
    : QObject(parent),
      device_(device),
      rows_(std::move(rows)),
      clock_([] { return QDateTime::currentDateTime(); }),
      job_(device) {
    job_.onSending([this](qint64 left, qint64 size) { emit sent(left, size); });
}

void PLPRINTER::ABORT() {
    job_.cancel();
}

int PLPRINTER::rowsPerPage(int height, int dpi) {
    const double scale = dpi / 300.0;
    const int step = units(kRowDrop, scale) + units(kLineDrop, scale);
    int fit = 0;
    for (int y = ruleY(height, scale); rowFits(y, scale); y -= step) ++fit;
    return fit;
}

int PLPRINTER::px(int n) const {
    return units(n, scale_);
}

bool PLPRINTER::START() {
    if (job_.isRunning()) return false;
    const int dpi = device_.logicalDpiY();
    scale_ = dpi / 300.0;
    height_ = device_.height();
    return job_.run([this, dpi] {
        if (rowsPerPage(height_, dpi) < 1) {
            // Page after page of headings and no addressee: refused at once.
            job_.fail(
                tr("The printable page is too short for an address between the list's "
                   "heading and the page number; nothing was printed."));
            return;
        }
        printPages();
    });
}

void PLPRINTER::printPages() {
    const QFont head = headerFont();
    const QFont list = listFont();
    const int total = int(rows_.size());
    int page = 0;
    int y = 0;
    for (int done = 0; done < total;) {
        job_.letCancelIn();
        if (job_.stopped()) return;
        QPainter* painter = job_.painter();
        if (!painter) return;
        // A page is begun with the addressee that goes on it, and numbered
        // as it is begun, so a stopped list ends on a numbered page of its
        // own.
        if (page == 0 || !rowFits(y, scale_)) {
            if (page > 0 && !job_.newPage()) return;
            ++page;
            header(*painter, head, list, y);
            footer(*painter, head, page);
        }
        const ListRecord& row = rows_[done];
        y -= px(kRowDrop);
        for (int i = 0; i < 5; ++i)
            printAt(*painter, row.value(i), px(kFirstLine[i].x), y, list, true);
        y -= px(kLineDrop);
        for (int i = 0; i < 5; ++i)
            printAt(*painter, row.value(5 + i), px(kSecondLine[i].x), y, list, true);
        ++done;
        job_.itemDone();
        emit progress(done, total);
    }
}

void PLPRINTER::header(QPainter& painter, const QFont& headerFont, const QFont& listFont,
                       int& y) const {
    // Taken afresh for every page.
    const QDateTime now = clock_();
    y = height_ - px(kHeaderDrop);
    printAt(painter, QStringLiteral("Date: ") + now.date().toString(QStringLiteral("MM/dd/yyyy")),
            0, y, headerFont, false);
    printCentred(painter, QStringLiteral("Postcard Print List"), px(kTitleX), y, headerFont, true);
    printAt(painter, QStringLiteral("Time: ") + now.time().toString(QStringLiteral("HH:mm:ss")),
            px(kTimeX), y, headerFont, false);
    y -= px(kHeadingsDrop);
    for (const Column& c : kFirstLine)
        printAt(painter, QLatin1String(c.heading), px(c.x), y, listFont, true);
    y -= px(kLineDrop);
    for (const Column& c : kSecondLine)
        printAt(painter, QLatin1String(c.heading), px(c.x), y, listFont, true);
    y -= px(kRuleDrop);
    printAt(painter, QString(150, u'_'), 0, y, headerFont, false);
}

void PLPRINTER::footer(QPainter& painter, const QFont& headerFont, int page) const {
    // Whole, however many digits.
    printCentred(painter, QStringLiteral("Page ") + QString::number(page), px(kTitleX),
                 px(kFooterY), headerFont, false);
}

void PLPRINTER::printAt(QPainter& painter, const QString& text, int x, int y, const QFont& font,
                        bool bold) const {
    if (text.isEmpty()) return;
    QFont f = font;
    f.setBold(bold);
    painter.setFont(f);
    const QFontMetrics metrics(f, &device_);
    painter.drawText(QPoint(x, height_ - y - metrics.descent()), text);
}

void PLPRINTER::printCentred(QPainter& painter, const QString& text, int x, int y,
                             const QFont& font, bool bold) const {
    QFont f = font;
    f.setBold(bold);
    const int width = QFontMetrics(f, &device_).horizontalAdvance(text);
    printAt(painter, text, x - width / 2, y, font, bold);
}

}  // namespace qf
