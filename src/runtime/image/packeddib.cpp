/*
 * Turns packed DIBs into BMP files and QImages into packed DIBs, reading and writing the
 * little-endian fields at fixed byte offsets. readDibHeader checks that the header lies inside the
 * block, and dibPaletteBytes tells how far the pixel rows lie behind it. bmpFileFromDib joins the
 * two into the file header's pixel offset, and writeBmpFile puts the result on disk. packDib goes
 * the other way and builds its block from nothing. No state is kept between calls.
 */
#include "runtime/image/packeddib.h"

#include <QImage>
#include <QtEndian>
#include <cstring>

#include "runtime/fs/atomicfile.h"

namespace qf::rt {

namespace {

constexpr quint32 kBiBitfields = 3;

// Reads at any byte offset, aligned or not, without a bounds check: the caller must know that `at`
// + 4 lies within the block.
quint32 u32(const QByteArray& b, int at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint16 u16(const QByteArray& b, int at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}

void put32(QByteArray& b, int at, quint32 v) {
    qToLittleEndian<quint32>(v, b.data() + at);
}
void put16(QByteArray& b, int at, quint16 v) {
    qToLittleEndian<quint16>(v, b.data() + at);
}

}  // namespace

std::optional<DibHeader> readDibHeader(const QByteArray& dib) {
    // The size field alone takes four bytes and must be there before it can be read.
    if (dib.size() < 4) return std::nullopt;
    DibHeader h;
    h.headerSize = u32(dib, 0);
    if (h.headerSize != 12 && h.headerSize < 40) return std::nullopt;
    // This check keeps the reads below in bounds: a core header is read up to byte 12, a longer
    // one up to byte 36 of at least 40.
    if (h.headerSize > quint32(dib.size())) return std::nullopt;
    if (h.isCore()) {
        h.width = u16(dib, 4);
        h.height = u16(dib, 6);
        h.bitCount = u16(dib, 10);
    } else {
        // The sides are signed here, so a negative height is passed on as it stands.
        h.width = qint32(u32(dib, 4));
        h.height = qint32(u32(dib, 8));
        h.bitCount = u16(dib, 14);
        h.compression = u32(dib, 16);
        h.colorsUsed = u32(dib, 32);
    }
    return h;
}

quint32 dibColorCount(const DibHeader& header) {
    if (!header.isCore() && header.colorsUsed != 0) return header.colorsUsed;
    switch (header.bitCount) {
        case 1:
            return 2;
        case 4:
            return 16;
        case 8:
            return 256;
        default:
            return 0;
    }
}

quint32 dibPaletteBytes(const DibHeader& header) {
    // Computed in 64 bits: a damaged colours-used value must not wrap around.
    quint64 bytes = quint64(dibColorCount(header)) * (header.isCore() ? 3 : 4);
    // Longer headers hold the masks within their own size, so only the 40-byte one has 12 bytes
    // more. With 256 colours and no masks the result is 1024.
    if (header.headerSize == 40 && header.compression == kBiBitfields) bytes += 12;
    // A value cut to the 32-bit maximum still ends far beyond an ordinary block, so bmpFileFromDib
    // refuses it.
    return quint32(qMin<quint64>(bytes, 0xffffffffu));
}

QByteArray bmpFileFromDib(const QByteArray& dib) {
    const std::optional<DibHeader> h = readDibHeader(dib);
    if (!h) return {};
    const quint64 offset = 14ull + h->headerSize + dibPaletteBytes(*h);
    // An offset right at the end passes, so a header and table without rows still make a file.
    if (offset > 14ull + quint64(dib.size())) return {};
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    put32(file, 2, quint32(dib.size() + 14));
    put32(file, 10, quint32(offset));
    return file + dib;
}

bool writeBmpFile(const QString& path, const QByteArray& dib, QString* error) {
    const QByteArray file = bmpFileFromDib(dib);
    // Nothing is written for a damaged picture, so a file already at `path` stays as it was.
    if (file.isEmpty()) {
        if (error) *error = QStringLiteral("The picture data is damaged.");
        return false;
    }
    return atomicWrite(path, file, error);
}

QByteArray packDib(const QImage& image, int bitCount) {
    const bool indexed = bitCount == 1 || bitCount == 4 || bitCount == 8;
    if (image.isNull() || (!indexed && bitCount != 24 && bitCount != 32)) return {};
    // Indexed pictures are not converted, as that could renumber their colours. The others become
    // 32-bit pixels, which lie in little-endian memory as blue, green, red, alpha, the order the
    // DIB wants.
    QImage src = indexed ? image
                         : image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                         : QImage::Format_RGB32);
    if (indexed && src.format() != QImage::Format_Indexed8) return {};

    const int w = src.width();
    const int h = src.height();
    // Rows are rounded up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, so (120 + 31) /
    // 32 = 4 words, 16 bytes.
    const int stride = ((w * bitCount + 31) / 32) * 4;
    const int colors = indexed ? (1 << bitCount) : 0;
    // Alpha is told by the masks of a V5 header: the fourth byte of a
    // 40-byte header's pixels means nothing to a reader.
    const bool alpha = bitCount == 32 && src.hasAlphaChannel();
    const int headerSize = alpha ? 124 : 40;
    const int headerBytes = headerSize + colors * 4;
    // The zero fill is needed: the 1 and 4 bit rows are only OR-ed in, and the row padding, unused
    // colour entries and header fields not set below must be 0.
    QByteArray dib(headerBytes + qsizetype(stride) * h, '\0');
    put32(dib, 0, quint32(headerSize));
    put32(dib, 4, quint32(w));
    put32(dib, 8, quint32(h));
    put16(dib, 12, 1);
    put16(dib, 14, quint16(bitCount));
    put32(dib, 20, quint32(stride) * quint32(h));
    if (alpha) {
        put32(dib, 16, kBiBitfields);
        put32(dib, 40, 0x00ff0000);
        put32(dib, 44, 0x0000ff00);
        put32(dib, 48, 0x000000ff);
        put32(dib, 52, 0xff000000);
        put32(dib, 56, 0x73524742);  // LCS_sRGB
        put32(dib, 108, 4);          // LCS_GM_IMAGES
    }

    if (indexed) {
        const QList<QRgb> table = src.colorTable();
        for (int i = 0; i < colors && i < table.size(); ++i) {
            uchar* e = reinterpret_cast<uchar*>(dib.data()) + headerSize + i * 4;
            e[0] = uchar(qBlue(table[i]));
            e[1] = uchar(qGreen(table[i]));
            e[2] = uchar(qRed(table[i]));
        }
    }
    uchar* rows = reinterpret_cast<uchar*>(dib.data()) + headerBytes;
    for (int y = 0; y < h; ++y) {
        // The image's top row goes last: of 3 rows, y = 0 is written at row 2.
        uchar* out = rows + qsizetype(h - 1 - y) * stride;  // bottom-up
        const uchar* in = src.constScanLine(y);
        switch (bitCount) {
            // The leftmost pixel takes the highest bit: x = 10 sets 0x20 in byte 1.
            case 1:
                for (int x = 0; x < w; ++x)
                    if (in[x] & 1) out[x / 8] |= uchar(0x80 >> (x % 8));
                break;
            // Two pixels share a byte, the even x in the high half.
            case 4:
                for (int x = 0; x < w; ++x) out[x / 2] |= uchar((in[x] & 15) << (x % 2 ? 0 : 4));
                break;
            case 8:
                memcpy(out, in, size_t(w));
                break;
            case 24:
                for (int x = 0; x < w; ++x) memcpy(out + x * 3, in + x * 4, 3);
                break;
            case 32:
                memcpy(out, in, size_t(w) * 4);
                break;
        }
    }
    return dib;
}

}  // namespace qf::rt
