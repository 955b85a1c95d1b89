#pragma once

#include <QSize>

class QIODevice;

namespace qf::rt {

// What the headers of the JPEG in `file` say, read by libjpeg from the
// file's start no further than its first scan, before any buffer of the
// picture is taken. (The picture itself is read by readJpeg, rowdecoders.h.)
struct JpegHeader {
    QSize size;  // empty when there is no frame header
    bool progressive = false;
    bool cmyk = false;
    int bits = 8;  // of each sample; libjpeg reads 8 only
    // The frame marker of a kind libjpeg does not decode (lossless,
    // hierarchical); 0 for the kinds it does.
    int unreadFrame = 0;
    // What libjpeg holds at once whatever the scale it decodes at: every
    // coefficient of the picture when it comes in several scans
    // (progressive, or one colour at a time), else nothing.
    qint64 bufferBytes = 0;
};
// Throws std::bad_alloc when memory runs short for reading the header.
JpegHeader readJpegHeader(QIODevice& file);

}  // namespace qf::rt
