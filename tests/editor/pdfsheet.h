#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QSizeF>
#include <QString>

namespace qf::test {

// Page `page` (1-based) of a PDF rasterised by pdftoppm in grey at `dpi`;
// a null image when the tool fails.
QImage rasterisePdf(const QString& pdf, int dpi, int page = 1);
// The same in colour (Format_RGB32).
QImage rasterisePdfInColour(const QString& pdf, int dpi, int page = 1);

// Bounding boxes of the connected areas of dark pixels (below mid grey),
// ordered top to bottom, then left to right.
QList<QRect> darkAreas(const QImage& image);

// What pdfinfo says: the number of pages and the first page's size in points.
struct PdfInfo {
    int pages = 0;
    QSizeF pageSize;
};
PdfInfo pdfInfo(const QString& pdf);

// The length in bytes of each stream of a PDF written by Qt (its pages, its
// pictures, its fonts), read from the file itself (a reader's raster may
// fill an empty one from elsewhere); empty when it cannot be read.
QList<qsizetype> streamLengths(const QString& pdf);

}  // namespace qf::test
