#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <vector>

#include "runtime/image/dibimage.h"

namespace qf::rt {

// A new bitmap of 32 bits per pixel, null when there is no memory for it.
// Big ones ask for transparent huge pages: touching fresh memory page by page
// is a large part of the time spent on a photo otherwise.
QImage newImage32(int w, int h, QImage::Format format);

// Makes the picture a reader asked for from the rows a decoder hands over
// in file order, so that only the result is ever held whole: the whole
// picture at its own depth, or, when it must shrink to fit a bound, each
// pixel of the result the average of the source pixels it covers, summed as
// the rows come. Rows may come top-down or bottom-up, but each row once and
// in order.
class PictureBuilder {
public:
    // `bound` empty: the whole picture. With `shape` Qt::IgnoreAspectRatio
    // each side is reduced to the bound's on its own.
    explicit PictureBuilder(const QSize& bound, Qt::AspectRatioMode shape = Qt::KeepAspectRatio)
        : bound_(bound), shape_(shape) {}

    // The size a picture of `size` is made at: no larger than the bound,
    // its proportions kept unless told otherwise, never larger than itself.
    QSize target(const QSize& size) const;

    // Why a reading gave no picture.
    enum class Failure {
        Damaged,         // damaged, cut short or of a kind not read
        OutOfMemory,     // memory ran out
        LayoutTooLarge,  // the file comes in pieces larger than a reader takes at once
        KindNotRead,     // a kind of picture the program does not read (see reason())
    };

    // The picture's size and kind: `palette` for one of at most 256 colours
    // (rows of indexes), empty for rows of QRgb with `alpha` telling whether
    // their alpha counts; an alpha that is 0 in every pixel does not (the
    // writer left it unset), and the picture is opaque. False when the
    // bitmap cannot be had.
    bool start(const QSize& size, const QList<QRgb>& palette, bool alpha);
    // Row `y` (0 at the top) as indexes into the palette (an index beyond it
    // takes its last colour) or as pixels.
    void indexRow(int y, const uchar* indexes);
    void pixelRow(int y, const QRgb* pixels);
    // For planes stored apart, instead: row `y` of one channel (0 red,
    // 1 green, 2 blue, 3 alpha) as 8-bit samples, all rows of a channel in
    // order before the next channel. Reduced, each channel is averaged on
    // its own.
    void channelRow(int y, int channel, const uchar* samples);
    // A whole picture of pixels without alpha keeps 32 bits per pixel when
    // its file has them.
    void setFileDepth(int bitsPerPixel) { fileDepth_ = bitsPerPixel; }
    // The picture; null before start(). A whole picture of a palette keeps
    // it, with 1, 4 or 8 bits per pixel by the palette's size; any other
    // has 24 bits, or 32 with alpha or as the file's depth.
    DibImage finish();
    // Why the reader that answered false failed: out of memory when start()
    // found no memory for the bitmap, else what the reader said, else
    // damaged.
    Failure failure() const { return failure_; }
    // `reason`, when given, is the sentence the reader says instead of the
    // failure's own, naming what it does not read or what to do.
    void fail(Failure why, const QString& reason = QString()) {
        failure_ = why;
        reason_ = reason;
    }
    const QString& reason() const { return reason_; }
    bool outOfMemory() const { return failure_ == Failure::OutOfMemory; }

private:
    void addRow(int y, const QRgb* pixels);
    void flush();

    QSize bound_;
    Qt::AspectRatioMode shape_;
    QSize size_;
    QList<QRgb> palette_;
    bool alpha_ = false;
    bool seenAlpha_ = false;  // some pixel's alpha is not 0
    int fileDepth_ = 0;
    Failure failure_ = Failure::Damaged;
    QString reason_;
    QImage image_;
    // Reducing: the result's column of each source column, the result's row
    // being summed and its sums (with alpha: the alphas, the colours
    // weighted by them and the colours as they are, for when no alpha is
    // seen).
    bool reducing_ = false;
    int channel_ = -1;  // the channel being read, -1 for whole pixels
    std::vector<int> column_;
    std::vector<quint32> columnWidth_;
    int row_ = -1;
    quint32 rowsSummed_ = 0;
    std::vector<quint64> sums_;
    std::vector<QRgb> line_;
};

}  // namespace qf::rt
