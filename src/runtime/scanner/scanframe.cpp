/*
 * Turns the raw bytes of SANE frames into one QImage and that image into a packed DIB. add() takes
 * one frame at a time: a grey or RGB frame replaces the image, while a red, green or blue frame
 * fills only its own band, so three calls build one page. packedDib() then picks the bit count
 * from the image format and lineArt_, which add() keeps in step.
 */
#include "runtime/scanner/scanframe.h"

#include <QtEndian>
#include <cstring>

#include "runtime/image/packeddib.h"

namespace qf::rt {

namespace {

// One sample of a row as 8 bits: 1-bit samples are MSB first, 16-bit ones in
// the host's byte order (SANE's rule).
uchar sample(const uchar* row, int index, int depth) {
    switch (depth) {
        case 1:
            // Sample 10 is in byte 1 under the mask 0x80 >> 2, that is 0x20.
            return (row[index / 8] & (0x80 >> (index % 8))) ? 255 : 0;
        case 8:
            return row[index];
        default: {
            quint16 v;
            std::memcpy(&v, row + index * 2, 2);
            // Keeps the high byte: 0xABCD becomes 0xAB.
            return uchar(v >> 8);
        }
    }
}

// Entry i is grey level i, so samples can be stored as indexes unchanged.
QList<QRgb> greyTable() {
    QList<QRgb> table(256);
    for (int i = 0; i < 256; ++i) table[i] = qRgb(i, i, i);
    return table;
}

}  // namespace

bool ScanFrameAssembler::add(const SANE_Parameters& p, const QByteArray& bytes) {
    if (p.depth != 1 && p.depth != 8 && p.depth != 16) return false;
    if (p.pixels_per_line <= 0 || p.bytes_per_line <= 0) return false;
    const int w = p.pixels_per_line;
    // Only whole lines count: 1000 bytes at 300 a line give 3 lines. A known line count can only
    // lower this; SANE gives -1 when the height is unknown.
    int h = int(bytes.size() / p.bytes_per_line);
    if (p.lines > 0) h = qMin(h, p.lines);
    if (h <= 0) return false;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());

    if (p.format == SANE_FRAME_GRAY) {
        lineArt_ = p.depth == 1;
        image_ = QImage(w, h, QImage::Format_Indexed8);
        // Line art keeps SANE's meaning of a set bit: black.
        image_.setColorTable(lineArt_ ? QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)}
                                      : greyTable());
        // Rows are found by bytes_per_line on the way in and by scanLine() on the way out, as
        // either side may pad its lines.
        for (int y = 0; y < h; ++y) {
            const uchar* row = data + qsizetype(y) * p.bytes_per_line;
            uchar* out = image_.scanLine(y);
            for (int x = 0; x < w; ++x) {
                const uchar v = sample(row, x, p.depth);
                out[x] = lineArt_ ? (v ? 1 : 0) : v;
            }
        }
        return true;
    }
    if (p.format == SANE_FRAME_RGB) {
        lineArt_ = false;
        image_ = QImage(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
            const uchar* row = data + qsizetype(y) * p.bytes_per_line;
            auto* out = reinterpret_cast<QRgb*>(image_.scanLine(y));
            for (int x = 0; x < w; ++x)
                out[x] = qRgb(sample(row, 3 * x, p.depth), sample(row, 3 * x + 1, p.depth),
                              sample(row, 3 * x + 2, p.depth));
        }
        return true;
    }
    if (p.format == SANE_FRAME_RED || p.format == SANE_FRAME_GREEN || p.format == SANE_FRAME_BLUE) {
        // One band of a three-pass scan; the bands share one size.
        if (image_.format() != QImage::Format_RGB32 || image_.size() != QSize(w, h)) {
            image_ = QImage(w, h, QImage::Format_RGB32);
            image_.fill(qRgb(0, 0, 0));
        }
        lineArt_ = false;
        // Bit position of the band in a QRgb, laid out as 0xAARRGGBB. A green sample of 0x80 put
        // into 0xFF400000 gives 0xFF408000.
        const int shift = p.format == SANE_FRAME_RED ? 16 : p.format == SANE_FRAME_GREEN ? 8 : 0;
        for (int y = 0; y < h; ++y) {
            const uchar* row = data + qsizetype(y) * p.bytes_per_line;
            auto* out = reinterpret_cast<QRgb*>(image_.scanLine(y));
            for (int x = 0; x < w; ++x)
                out[x] = (out[x] & ~(0xFFu << shift)) | (QRgb(sample(row, x, p.depth)) << shift);
        }
        return true;
    }
    return false;
}

QByteArray ScanFrameAssembler::packedDib(int dpi) const {
    if (image_.isNull()) return {};
    const int bits = image_.format() == QImage::Format_Indexed8 ? (lineArt_ ? 1 : 8) : 24;
    QByteArray dib = packDib(image_, bits);
    if (dib.size() >= 40 && dpi > 0) {
        // Pixels per metre, rounded.
        const quint32 ppm = quint32(dpi / 0.0254 + 0.5);
        // Offsets 24 and 28 hold the horizontal and vertical pixels per metre in the 40-byte
        // BITMAPINFOHEADER, stored little-endian. 300 dpi gives 11811.
        qToLittleEndian<quint32>(ppm, dib.data() + 24);
        qToLittleEndian<quint32>(ppm, dib.data() + 28);
    }
    return dib;
}

}  // namespace qf::rt
