/*
 * Turns a PDF into things a test can measure. The external tools pdftoppm and pdfinfo supply page
 * images and page facts, while stream lengths come straight from the file's bytes. The dark-area
 * search works on the grey image, which has one byte per pixel. Failures give a null image, a
 * default PdfInfo or an empty list, so callers should check for those first.
 */
#include "editor/pdfsheet.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>

namespace qf::test {

namespace {

// The page by pdftoppm, in grey or in colour.
QImage rasterised(const QString& pdf, int dpi, int page, bool grey) {
    // The directory and the image file in it vanish on return, so the image is loaded completely
    // before that.
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("page"));
    // With -singlefile the tool adds no page number to the name, so the result is exactly page.pgm
    // or page.ppm.
    QStringList arguments = {QStringLiteral("-r"),         QString::number(dpi),
                             QStringLiteral("-f"),         QString::number(page),
                             QStringLiteral("-l"),         QString::number(page),
                             QStringLiteral("-singlefile")};
    if (grey) arguments.prepend(QStringLiteral("-gray"));
    QProcess tool;
    tool.start(QStringLiteral("pdftoppm"), arguments << pdf << base);
    // A tool that cannot be started also ends here, because waitForFinished then returns false.
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0) return {};
    return grey ? QImage(base + QStringLiteral(".pgm")).convertToFormat(QImage::Format_Grayscale8)
                : QImage(base + QStringLiteral(".ppm")).convertToFormat(QImage::Format_RGB32);
}

}  // namespace

QImage rasterisePdf(const QString& pdf, int dpi, int page) {
    return rasterised(pdf, dpi, page, true);
}

QImage rasterisePdfInColour(const QString& pdf, int dpi, int page) {
    return rasterised(pdf, dpi, page, false);
}

QList<QRect> darkAreas(const QImage& image) {
    const int w = image.width(), h = image.height();
    std::vector<uchar> seen(size_t(w) * size_t(h), 0);
    // A value of 127 is dark and 128 is not. Indexing by x needs one byte per pixel, so an RGB32
    // image would give wrong areas.
    auto dark = [&](int x, int y) { return image.constScanLine(y)[x] < 128; };
    QList<QRect> areas;
    std::vector<QPoint> stack;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (seen[size_t(y) * w + x] || !dark(x, y)) continue;
            int x0 = x, x1 = x, y0 = y, y1 = y;
            stack.push_back({x, y});
            // Pixels are marked when pushed, not when popped, so none enters the stack twice.
            seen[size_t(y) * w + x] = 1;
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                x0 = std::min(x0, p.x()), x1 = std::max(x1, p.x());
                y0 = std::min(y0, p.y()), y1 = std::max(y1, p.y());
                // Only side neighbours join: dark pixels at (0,0) and (1,1) make two areas.
                const QPoint next[] = {
                    {p.x() + 1, p.y()}, {p.x() - 1, p.y()}, {p.x(), p.y() + 1}, {p.x(), p.y() - 1}};
                for (const QPoint& q : next) {
                    if (q.x() < 0 || q.y() < 0 || q.x() >= w || q.y() >= h) continue;
                    uchar& s = seen[size_t(q.y()) * w + q.x()];
                    if (s || !dark(q.x(), q.y())) continue;
                    s = 1;
                    stack.push_back(q);
                }
            }
            // Both corners are inclusive, so x0 = 2 and x1 = 4 give a width of 3.
            areas << QRect(QPoint(x0, y0), QPoint(x1, y1));
        }
    }
    // The scan meets areas by their first pixel in the top row, but a shape may reach further left
    // lower down, so the left edges still need sorting.
    std::sort(areas.begin(), areas.end(), [](const QRect& a, const QRect& b) {
        return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
    });
    return areas;
}

PdfInfo pdfInfo(const QString& pdf) {
    QProcess tool;
    tool.start(QStringLiteral("pdfinfo"), {pdf});
    PdfInfo info;
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0) return info;
    const QString out = QString::fromLocal8Bit(tool.readAllStandardOutput());
    const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
    if (pages.hasMatch()) info.pages = pages.captured(1).toInt();
    const auto size =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(out);
    // "Page size: 612 x 792 pts" gives 612 by 792; a line that does not match leaves the default.
    if (size.hasMatch())
        info.pageSize = QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
    return info;
}

QList<qsizetype> streamLengths(const QString& pdf) {
    QFile file(pdf);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    QList<qsizetype> lengths;
    // After its dictionary on a line of its own; "endstream" is not one.
    const QByteArray opening = "\nstream\n";
    for (qsizetype at = bytes.indexOf(opening); at >= 0; at = bytes.indexOf(opening, at + 1)) {
        const qsizetype start = at + opening.size();
        const qsizetype end = bytes.indexOf("endstream", start);
        // A stream without an end discards the lengths already found, so a partial list is never
        // returned.
        if (end < 0) return {};
        // The stream's data, without the line break before "endstream".
        qsizetype last = end;
        // The test against start keeps an empty stream at 0: when "endstream" follows at once, the
        // line break before it belongs to the opening, and taking it off would give -1.
        if (last > start && bytes[last - 1] == '\n') --last;
        lengths.append(last - start);
    }
    return lengths;
}

}  // namespace qf::test
