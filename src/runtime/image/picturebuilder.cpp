/*
 * Builds a picture from rows given as palette indexes, whole pixels or single channels, reducing
 * it on the way so that the full size need not be held. start comes first and settles the target
 * size and the image; the row methods follow, and finish closes the work. When reducing, rows are
 * added up per target column, and flush writes their means once a row for another target row or
 * channel arrives. Rows of one target row must therefore come together.
 */
#include "runtime/image/picturebuilder.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace qf::rt {

namespace {

// Sums kept for each column of the result while reducing.
constexpr size_t kSums = 7;

}  // namespace

// Gives a 32-bit image whose pixels are not initialised, or a null one when there is no memory.
// From 8 MB on, the buffer is aligned to 2 MB so that the kernel can back it with huge pages.
QImage newImage32(int w, int h, QImage::Format format) {
    constexpr size_t kHugePage = size_t(2) << 20;
    const size_t bytes = size_t(w) * size_t(h) * 4;
    if (w <= 0 || h <= 0) return {};
    if (bytes < 4 * kHugePage) return QImage(w, h, format);
    // aligned_alloc wants a multiple of the alignment: 1500 x 1500 pixels are 9,000,000 bytes,
    // rounded up to 5 pages or 10,485,760.
    const size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* data = std::aligned_alloc(kHugePage, size);
    if (!data) return {};
    // This is only advice to the kernel; the image works without it, so the result is not looked
    // at.
    madvise(data, size, MADV_HUGEPAGE);
    return QImage(
        static_cast<uchar*>(data), w, h, qsizetype(w) * 4, format, [](void* p) { std::free(p); },
        data);
}

// With a bound of 1000 x 1000, a 4000 x 100 picture becomes 1000 x 100 when the ratio is ignored
// and 1000 x 25 when it is kept. A kept ratio may also give a target larger than the picture,
// which start does not use.
QSize PictureBuilder::target(const QSize& size) const {
    if (bound_.isEmpty()) return size;
    if (shape_ == Qt::IgnoreAspectRatio) return size.boundedTo(bound_);
    return size.scaled(bound_, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// On false no rows can be taken. failure_ is set here only when memory ran short, not for an empty
// size or too many colours.
bool PictureBuilder::start(const QSize& size, const QList<QRgb>& palette, bool alpha) {
    if (size.isEmpty() || palette.size() > 256) return false;
    size_ = size;
    palette_ = palette;
    alpha_ = alpha && palette.isEmpty();
    const QSize target = this->target(size);
    reducing_ = target.width() < size.width() || target.height() < size.height();
    try {
        if (!reducing_) {
            if (!palette_.isEmpty()) {
                image_ = QImage(size, QImage::Format_Indexed8);
                image_.setColorTable(palette_);
            } else {
                image_ = newImage32(size.width(), size.height(),
                                    alpha_ ? QImage::Format_ARGB32 : QImage::Format_RGB32);
            }
            if (image_.isNull()) failure_ = Failure::OutOfMemory;
            return !image_.isNull();
        }
        // A reduced picture has 32-bit pixels even when it came with a palette, since a mean of
        // colours need not be in the palette.
        image_ = QImage(target, alpha_ ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (image_.isNull()) {
            failure_ = Failure::OutOfMemory;
            return false;
        }
        image_.fill(0);
        column_.resize(size_t(size.width()));
        columnWidth_.assign(size_t(target.width()), 0);
        // Spreads the source columns over the target ones: 10 columns into 4 go to
        // 0,0,0,1,1,2,2,2,3,3, so the widths are 3, 2, 3, 2. flush needs these widths to divide
        // by.
        for (int x = 0; x < size.width(); ++x) {
            const int to = int(qint64(x) * target.width() / size.width());
            column_[size_t(x)] = to;
            ++columnWidth_[size_t(to)];
        }
        sums_.assign(size_t(target.width()) * kSums, 0);
        line_.resize(size_t(size.width()));
    } catch (const std::bad_alloc&) {
        // A null image makes the row methods return at once and finish give an empty result.
        image_ = QImage();
        failure_ = Failure::OutOfMemory;
        return false;
    }
    return true;
}

// For pictures started with a palette. An index beyond its end is taken as the last colour.
void PictureBuilder::indexRow(int y, const uchar* indexes) {
    if (image_.isNull() || y < 0 || y >= size_.height()) return;
    const int last = int(palette_.size()) - 1;
    if (!reducing_) {
        uchar* out = image_.scanLine(y);
        for (int x = 0; x < size_.width(); ++x) out[x] = uchar(qMin<int>(indexes[x], last));
        return;
    }
    const QRgb* colours = palette_.constData();
    for (int x = 0; x < size_.width(); ++x) line_[size_t(x)] = colours[qMin<int>(indexes[x], last)];
    addRow(y, line_.data());
}

void PictureBuilder::pixelRow(int y, const QRgb* pixels) {
    if (image_.isNull() || y < 0 || y >= size_.height()) return;
    if (!reducing_) {
        auto* out = reinterpret_cast<QRgb*>(image_.scanLine(y));
        if (!alpha_) {
            for (int x = 0; x < size_.width(); ++x) out[x] = pixels[x] | 0xff000000;
            return;
        }
        QRgb any = 0;
        // OR-ing the pixels shows in one pass whether any has alpha; finish turns the picture
        // opaque when none had.
        for (int x = 0; x < size_.width(); ++x) any |= out[x] = pixels[x];
        seenAlpha_ = seenAlpha_ || qAlpha(any) != 0;
        return;
    }
    addRow(y, pixels);
}

// Channels 0 to 3 are red, green, blue and alpha, at shifts 16, 8, 0 and 24. Each call changes its
// own byte of the pixels and keeps the other three.
void PictureBuilder::channelRow(int y, int channel, const uchar* samples) {
    if (image_.isNull() || y < 0 || y >= size_.height() || channel < 0 || channel > 3) return;
    // channel_ is negative until the first channel row, so this fill runs once and does not wipe
    // channels already written.
    if (channel_ < 0) image_.fill(0xff000000);  // opaque until an alpha channel comes
    const int shift = channel == 3 ? 24 : 16 - 8 * channel;
    if (!reducing_) {
        channel_ = channel;
        auto* out = reinterpret_cast<QRgb*>(image_.scanLine(y));
        const QRgb keep = ~(QRgb(0xff) << shift);
        uchar any = 0;
        for (int x = 0; x < size_.width(); ++x) {
            out[x] = (out[x] & keep) | QRgb(samples[x]) << shift;
            any |= samples[x];
        }
        seenAlpha_ = seenAlpha_ || (channel == 3 && any != 0);
        return;
    }
    const int row = int(qint64(y) * image_.height() / size_.height());
    // The sums hold one channel at a time, so a change of channel also ends the group. flush
    // replaces the byte rather than adding to it, so a channel's rows for one target row must not
    // be split.
    if (row != row_ || channel != channel_) {
        flush();
        row_ = row;
        channel_ = channel;
    }
    ++rowsSummed_;
    quint64* sums = sums_.data();
    const int* column = column_.data();
    for (int x = 0; x < size_.width(); ++x) sums[size_t(column[x]) * kSums] += samples[x];
}

void PictureBuilder::addRow(int y, const QRgb* pixels) {
    const int row = int(qint64(y) * image_.height() / size_.height());
    if (row != row_) {
        flush();
        row_ = row;
    }
    ++rowsSummed_;
    quint64* sums = sums_.data();
    const int* column = column_.data();
    // The colours are summed twice, weighted by alpha in s[1] to s[3] and plain in s[4] to s[6],
    // because only flush can tell whether the whole cell is clear.
    if (alpha_) {
        for (int x = 0; x < size_.width(); ++x) {
            const QRgb p = pixels[x];
            quint64* s = sums + size_t(column[x]) * kSums;
            const uint a = qAlpha(p);
            s[0] += a;
            s[1] += qRed(p) * a;
            s[2] += qGreen(p) * a;
            s[3] += qBlue(p) * a;
            s[4] += qRed(p);
            s[5] += qGreen(p);
            s[6] += qBlue(p);
        }
        return;
    }
    for (int x = 0; x < size_.width(); ++x) {
        const QRgb p = pixels[x];
        quint64* s = sums + size_t(column[x]) * kSums;
        s[1] += qRed(p);
        s[2] += qGreen(p);
        s[3] += qBlue(p);
    }
}

void PictureBuilder::flush() {
    // Nothing is waiting before the first row or right after a flush.
    if (row_ < 0 || rowsSummed_ == 0) return;
    auto* out = reinterpret_cast<QRgb*>(image_.scanLine(row_));
    if (channel_ >= 0) {
        const int shift = channel_ == 3 ? 24 : 16 - 8 * channel_;
        const QRgb keep = ~(QRgb(0xff) << shift);
        for (int x = 0; x < image_.width(); ++x) {
            quint64& sum = sums_[size_t(x) * kSums];
            // The source pixels in one target pixel: 3 columns by 2 rows are 6. A sum of 500 gives
            // (500 + 3) / 6 = 83, the added half rounding to the nearest value.
            const quint64 count = quint64(columnWidth_[size_t(x)]) * rowsSummed_;
            if (count == 0) continue;
            out[x] = (out[x] & keep) | QRgb((sum + count / 2) / count) << shift;
            seenAlpha_ = seenAlpha_ || (channel_ == 3 && sum != 0);
            sum = 0;
        }
        rowsSummed_ = 0;
        return;
    }
    for (int x = 0; x < image_.width(); ++x) {
        quint64* s = sums_.data() + size_t(x) * kSums;
        const quint64 count = quint64(columnWidth_[size_t(x)]) * rowsSummed_;
        if (count == 0) continue;
        const auto mean = [&](quint64 sum, quint64 of) { return int((sum + of / 2) / of); };
        if (!alpha_) {
            out[x] = qRgb(mean(s[1], count), mean(s[2], count), mean(s[3], count));
        } else if (s[0] == 0) {
            // Clear, with the colours kept for when no pixel has alpha.
            out[x] = qRgba(mean(s[4], count), mean(s[5], count), mean(s[6], count), 0);
        } else {
            seenAlpha_ = true;
            // Dividing by the alpha sum keeps clear pixels from tinting the result: one opaque red
            // and one clear blue pixel give red 255, blue 0 and alpha (255 + 1) / 2 = 128.
            out[x] = qRgba(mean(s[1], s[0]), mean(s[2], s[0]), mean(s[3], s[0]), mean(s[0], count));
        }
        std::fill_n(s, kSums, 0);
    }
    rowsSummed_ = 0;
}

// Call it once after the last row. The result is empty when start failed.
DibImage PictureBuilder::finish() {
    if (image_.isNull()) return {};
    // No further row comes to push out the last target row, so its sums are written here.
    if (reducing_) flush();
    if (alpha_ && !seenAlpha_) {
        // No pixel has alpha: the colours, opaque.
        for (int y = 0; y < image_.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
            for (int x = 0; x < image_.width(); ++x) line[x] |= 0xff000000;
        }
        // Both formats lay out their pixels alike, so with alpha now 255 throughout only the label
        // changes.
        image_.reinterpretAsFormat(QImage::Format_RGB32);
        alpha_ = false;
    }
    if (reducing_) return DibImage(image_, alpha_ ? 32 : 24);
    if (palette_.isEmpty()) return DibImage(image_, alpha_ || fileDepth_ == 32 ? 32 : 24);
    const qsizetype colours = palette_.size();
    // The depth told is the smallest that holds the palette, so 5 colours give 4, while the image
    // itself stays at one byte a pixel.
    return DibImage(image_, colours <= 2 ? 1 : colours <= 16 ? 4 : 8);
}

}  // namespace qf::rt
