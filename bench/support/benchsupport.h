#pragma once

// What the benchmarks share: a photo-like picture, saved as a JPEG file, and
// the peak memory of the process.

#include <sys/resource.h>

#include <QImage>
#include <QSize>
#include <QString>

namespace qf::bench {

// A picture of `size` with the smooth tones and fine detail of a photo.
inline QImage photo(QSize size = QSize(4000, 3000)) {
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] =
                qRgb((x * 255) / size.width(), (y * 255) / size.height(), ((x ^ y) & 0x3f) + 96);
    }
    return img;
}

// The photo of `size` saved as a quality-90 JPEG file at `path`; the path.
inline QString savedPhoto(const QString& path, QSize size = QSize(4000, 3000)) {
    photo(size).save(path, "JPEG", 90);
    return path;
}

// The peak resident memory of the process so far, in megabytes.
inline double peakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;  // kilobytes on Linux
}

}  // namespace qf::bench
