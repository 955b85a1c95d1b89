#include "runtime/image/picturebuilder.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace qf::rt {

QImage newImage32(int w, int h, QImage::Format format) {
    constexpr size_t kHugePage = size_t(2) << 20;
    const size_t bytes = size_t(w) * size_t(h) * 4;
    if (w <= 0 || h <= 0) return {};
    if (bytes < 4 * kHugePage) return QImage(w, h, format);
    const size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* data = std::aligned_alloc(kHugePage, size);
    if (!data) return {};
    madvise(data, size, MADV_HUGEPAGE);
    return QImage(
        static_cast<uchar*>(data), w, h, qsizetype(w) * 4, format, [](void* p) { std::free(p); },
        data);
}

bool PictureBuilder::start(const QSize& size, const QList<QRgb>& palette, bool alpha) {
    if (size.isEmpty() || palette.size() > 256) return false;
    size_ = size;
    palette_ = palette;
    alpha_ = alpha && palette.isEmpty();
    const QSize target =
        bound_.isEmpty() ? size : size.scaled(bound_, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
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
            outOfMemory_ = image_.isNull();
            return !outOfMemory_;
        }
        image_ = QImage(target, alpha_ ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (image_.isNull()) return !(outOfMemory_ = true);
        image_.fill(0);
        column_.resize(size_t(size.width()));
        columnWidth_.assign(size_t(target.width()), 0);
        for (int x = 0; x < size.width(); ++x) {
            const int to = int(qint64(x) * target.width() / size.width());
            column_[size_t(x)] = to;
            ++columnWidth_[size_t(to)];
        }
        sums_.assign(size_t(target.width()) * 4, 0);
        line_.resize(size_t(size.width()));
    } catch (const std::bad_alloc&) {
        image_ = QImage();
        outOfMemory_ = true;
        return false;
    }
    return true;
}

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
        const QRgb opaque = alpha_ ? 0 : 0xff000000;
        for (int x = 0; x < size_.width(); ++x) out[x] = pixels[x] | opaque;
        return;
    }
    addRow(y, pixels);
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
    if (alpha_) {
        for (int x = 0; x < size_.width(); ++x) {
            const QRgb p = pixels[x];
            quint64* s = sums + size_t(column[x]) * 4;
            const uint a = qAlpha(p);
            s[0] += a;
            s[1] += qRed(p) * a;
            s[2] += qGreen(p) * a;
            s[3] += qBlue(p) * a;
        }
        return;
    }
    for (int x = 0; x < size_.width(); ++x) {
        const QRgb p = pixels[x];
        quint64* s = sums + size_t(column[x]) * 4;
        s[1] += qRed(p);
        s[2] += qGreen(p);
        s[3] += qBlue(p);
    }
}

void PictureBuilder::flush() {
    if (row_ < 0 || rowsSummed_ == 0) return;
    auto* out = reinterpret_cast<QRgb*>(image_.scanLine(row_));
    for (int x = 0; x < image_.width(); ++x) {
        quint64* s = sums_.data() + size_t(x) * 4;
        const quint64 count = quint64(columnWidth_[size_t(x)]) * rowsSummed_;
        if (count == 0) continue;
        const auto mean = [&](quint64 sum, quint64 of) { return int((sum + of / 2) / of); };
        if (!alpha_)
            out[x] = qRgb(mean(s[1], count), mean(s[2], count), mean(s[3], count));
        else if (s[0] == 0)
            out[x] = 0;
        else
            out[x] = qRgba(mean(s[1], s[0]), mean(s[2], s[0]), mean(s[3], s[0]), mean(s[0], count));
        s[0] = s[1] = s[2] = s[3] = 0;
    }
    rowsSummed_ = 0;
}

DibImage PictureBuilder::finish() {
    if (image_.isNull()) return {};
    if (reducing_) {
        flush();
        return DibImage(image_, alpha_ ? 32 : 24);
    }
    if (palette_.isEmpty()) return DibImage(image_, alpha_ ? 32 : 24);
    const qsizetype colours = palette_.size();
    return DibImage(image_, colours <= 2 ? 1 : colours <= 16 ? 4 : 8);
}

}  // namespace qf::rt
