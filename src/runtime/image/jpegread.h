#pragma once

#include <QImage>
#include <QSize>
#include <optional>

class QIODevice;

namespace qf::rt {

// Both read `file` from its start, as libjpeg asks for more, never whole.

// The JPEG picture in `file` decoded by libjpeg at the smallest of its
// scales n/8 (n from 1 to 8) that still covers the picture fitted into
// `bound` with its proportions kept; Format_RGB32. When less than half is
// left to shrink, the lines are brought to the fitted size by nearest pixel
// as they are decoded; else the scaled picture is answered. Nothing when the picture
// fits the bound already or its colours are not YCbCr, RGB or grey (CMYK),
// so the caller reads it the general way; a null image when it is damaged
// or truncated (libjpeg warned), or too large to hold.
// `outOfMemory`, when given, tells whether a null image means that memory
// ran out rather than that the file is damaged.
std::optional<QImage> readJpegReduced(QIODevice& file, const QSize& bound,
                                      bool* outOfMemory = nullptr);

// What the headers of a JPEG say, read by libjpeg no further than its first
// scan. (The picture library's own header read starts the decompression,
// which for a progressive JPEG takes memory for the whole picture.)
struct JpegHeader {
    QSize size;  // empty when there is no frame header
    bool progressive = false;
    bool cmyk = false;
    // What libjpeg holds at once whatever the scale it decodes at: every
    // coefficient of the picture when it comes in several scans
    // (progressive, or one colour at a time), else nothing.
    qint64 bufferBytes = 0;
};
JpegHeader readJpegHeader(QIODevice& file);

}  // namespace qf::rt
