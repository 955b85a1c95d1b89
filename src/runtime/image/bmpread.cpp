// BMP files read row by row in file order.
#include <QIODevice>
#include <QList>
#include <QtEndian>
#include <bit>
#include <optional>
#include <vector>

#include "runtime/image/picturebuilder.h"
#include "runtime/image/rowdecoders.h"

namespace qf::rt {

namespace {

constexpr quint32 kRgb = 0;
constexpr quint32 kRle8 = 1;
constexpr quint32 kRle4 = 2;
constexpr quint32 kBitFields = 3;
constexpr quint32 kAlphaBitFields = 6;
// The header size from which the alpha mask is part of the header.
constexpr quint32 kV4Header = 108;

struct BmpLayout {
    QSize size;
    bool topDown = false;
    int bits = 0;
    quint32 compression = kRgb;
    quint32 masks[4] = {};  // red, green, blue, alpha
    QList<QRgb> palette;
    qint64 pixels = 0;  // where the rows start
};

quint32 u32(const uchar* p) {
    return qFromLittleEndian<quint32>(p);
}

quint16 u16(const uchar* p) {
    return qFromLittleEndian<quint16>(p);
}

std::optional<BmpLayout> readBmpLayout(QIODevice& file) {
    uchar head[14 + 124 + 16] = {};
    if (!file.seek(0) || file.read(reinterpret_cast<char*>(head), 18) != 18) return std::nullopt;
    if (head[0] != 'B' || head[1] != 'M') return std::nullopt;
    const quint32 headerSize = u32(head + 14);
    const bool core = headerSize == 12;
    if (!core && (headerSize < 16 || headerSize > 124)) return std::nullopt;
    const qint64 rest = qint64(headerSize) - 4;
    if (file.read(reinterpret_cast<char*>(head + 18), rest) != rest) return std::nullopt;
    BmpLayout b;
    qint64 width = 0;
    qint64 height = 0;
    if (core) {
        width = u16(head + 18);
        height = u16(head + 20);
        b.bits = u16(head + 24);
    } else {
        width = qint32(u32(head + 18));
        height = qint32(u32(head + 22));
        b.bits = u16(head + 28);
        if (headerSize >= 20) b.compression = u32(head + 30);
    }
    const quint32 colorsUsed = !core && headerSize >= 36 ? u32(head + 46) : 0;
    // The OS/2 header of 64 bytes numbers its Huffman and RLE24 coding 3 and 4.
    if (headerSize == 64 && b.compression >= 3) return std::nullopt;
    if (height < 0) {
        b.topDown = true;
        height = -height;
    }
    if (width <= 0 || height <= 0) return std::nullopt;
    // Anything larger is beyond the ceiling too, and is refused as such.
    b.size = QSize(int(qMin<qint64>(width, 0x10000)), int(qMin<qint64>(height, 0x10000)));
    qint64 at = 14 + headerSize;
    if (b.compression == kBitFields || b.compression == kAlphaBitFields) {
        const int count = b.compression == kAlphaBitFields ? 4 : 3;
        if (headerSize >= 52) {
            for (int i = 0; i < 3; ++i) b.masks[i] = u32(head + 54 + 4 * i);
            // From 56 bytes on the header holds the alpha mask; after one of
            // 52 it follows, as after one of 40, when the coding has one.
            if (headerSize >= 56) {
                b.masks[3] = u32(head + 66);
            } else if (count == 4) {
                if (file.read(reinterpret_cast<char*>(head + 66), 4) != 4) return std::nullopt;
                b.masks[3] = u32(head + 66);
                at += 4;
            }
        } else {
            uchar masks[16];
            if (file.read(reinterpret_cast<char*>(masks), count * 4) != count * 4)
                return std::nullopt;
            for (int i = 0; i < count; ++i) b.masks[i] = u32(masks + 4 * i);
            at += count * 4;
        }
    } else if (b.bits == 16) {
        b.masks[0] = 0x7c00;
        b.masks[1] = 0x03e0;
        b.masks[2] = 0x001f;
    } else if (b.bits == 24 || b.bits == 32) {
        b.masks[0] = 0xff0000;
        b.masks[1] = 0x00ff00;
        b.masks[2] = 0x0000ff;
        // The fourth byte of a 32-bit pixel is alpha only where a V4 or V5
        // header says so; most writers leave it 0 and mean nothing by it.
        if (b.bits == 32 && headerSize >= kV4Header) b.masks[3] = u32(head + 66);
    }
    const qint64 headersEnd = at;
    const bool known = (b.compression == kRgb && (b.bits == 1 || b.bits == 4 || b.bits == 8 ||
                                                  b.bits == 16 || b.bits == 24 || b.bits == 32)) ||
                       (b.compression == kRle8 && b.bits == 8 && !b.topDown) ||
                       (b.compression == kRle4 && b.bits == 4 && !b.topDown) ||
                       ((b.compression == kBitFields || b.compression == kAlphaBitFields) &&
                        (b.bits == 16 || b.bits == 32) && b.masks[0] && b.masks[1] && b.masks[2]);
    if (!known) return std::nullopt;
    if (b.bits <= 8) {
        const quint32 most = 1u << b.bits;
        const quint32 count = colorsUsed == 0 || colorsUsed > most ? most : colorsUsed;
        const int entry = core ? 3 : 4;
        std::vector<uchar> table(size_t(count) * entry);
        if (!file.seek(at) || file.read(reinterpret_cast<char*>(table.data()),
                                        qint64(table.size())) != qint64(table.size()))
            return std::nullopt;
        for (quint32 i = 0; i < count; ++i) {
            const uchar* e = table.data() + size_t(i) * entry;
            b.palette.append(qRgb(e[2], e[1], e[0]));
        }
        at += qint64(table.size());
    }
    const quint32 offset = u32(head + 10);
    // Pixels that would start inside the headers (or their masks) are no
    // pixels: the file is damaged.
    if (offset != 0 && offset < headersEnd) return std::nullopt;
    b.pixels = offset != 0 ? offset : at;
    return b;
}

// One sample of a bit-fields pixel, brought to 8 bits.
struct Field {
    quint32 mask = 0;
    int shift = 0;
    quint32 top = 0;  // the largest value of the field

    explicit Field(quint32 m) : mask(m) {
        if (!m) return;
        shift = std::countr_zero(m);
        top = m >> shift;
        // Only the lowest contiguous run of bits counts.
        top &= ~(top + 1);
        mask = top << shift;
    }
    uint of(quint32 pixel) const {
        if (!top) return 0;
        return uint((quint64((pixel & mask) >> shift) * 255 + top / 2) / top);
    }
};

bool readRows(QIODevice& file, const BmpLayout& b, PictureBuilder& into) {
    const int w = b.size.width();
    const int h = b.size.height();
    const qint64 rowBytes = (qint64(w) * b.bits + 31) / 32 * 4;
    std::vector<uchar> row(static_cast<size_t>(rowBytes));
    std::vector<uchar> indexes(b.bits <= 8 ? size_t(w) : 0);
    std::vector<QRgb> pixels(b.bits > 8 ? size_t(w) : 0);
    const Field red(b.masks[0]), green(b.masks[1]), blue(b.masks[2]), alpha(b.masks[3]);
    for (int i = 0; i < h; ++i) {
        if (file.read(reinterpret_cast<char*>(row.data()), rowBytes) != rowBytes) return false;
        const int y = b.topDown ? i : h - 1 - i;
        const uchar* r = row.data();
        switch (b.bits) {
            case 1:
                for (int x = 0; x < w; ++x) indexes[size_t(x)] = (r[x >> 3] >> (7 - (x & 7))) & 1;
                break;
            case 4:
                for (int x = 0; x < w; ++x)
                    indexes[size_t(x)] = (x & 1) ? r[x >> 1] & 15 : r[x >> 1] >> 4;
                break;
            case 8:
                std::copy(r, r + w, indexes.begin());
                break;
            default:
                for (int x = 0; x < w; ++x) {
                    const quint32 p =
                        b.bits == 16   ? u16(r + 2 * x)
                        : b.bits == 24 ? quint32(r[3 * x] | r[3 * x + 1] << 8 | r[3 * x + 2] << 16)
                                       : u32(r + 4 * x);
                    pixels[size_t(x)] =
                        qRgba(red.of(p), green.of(p), blue.of(p), b.masks[3] ? alpha.of(p) : 255);
                }
                break;
        }
        if (b.bits <= 8)
            into.indexRow(y, indexes.data());
        else
            into.pixelRow(y, pixels.data());
    }
    return true;
}

// RLE8 and RLE4: rows bottom-up; what the codes skip or leave out is
// colour 0.
bool readRle(QIODevice& file, const BmpLayout& b, PictureBuilder& into) {
    const int w = b.size.width();
    const int h = b.size.height();
    const bool four = b.compression == kRle4;
    std::vector<uchar> row(size_t(w), 0);
    int x = 0;
    int line = 0;  // counted from the bottom
    const auto next = [&] {
        into.indexRow(h - 1 - line, row.data());
        std::fill(row.begin(), row.end(), 0);
        x = 0;
        return ++line < h;
    };
    // The column never passes the row's end: what runs beyond it is dropped.
    const auto room = [&](int count) { return qMin(count, w - x); };
    const auto byte = [&file](uchar& c) { return file.getChar(reinterpret_cast<char*>(&c)); };
    for (;;) {
        uchar count, value;
        if (!byte(count) || !byte(value)) return false;
        if (count > 0) {
            const int n = room(count);
            for (int i = 0; i < n; ++i)
                row[size_t(x + i)] = four ? (i & 1 ? value & 15 : value >> 4) : value;
            x += n;
            continue;
        }
        if (value == 0) {  // end of the line
            if (!next()) return true;
        } else if (value == 1) {  // end of the picture: the rest stays colour 0
            while (next()) {
            }
            return true;
        } else if (value == 2) {  // move right and up
            uchar dx, dy;
            if (!byte(dx) || !byte(dy)) return false;
            const int toX = x + room(dx);
            for (int i = 0; i < dy; ++i)
                if (!next()) return true;
            x = toX;
        } else {  // `value` pixels as they are, padded to 16 bits
            const int bytes = four ? (value + 1) / 2 : value;
            uchar data[256];
            const int padded = (bytes + 1) & ~1;
            if (file.read(reinterpret_cast<char*>(data), padded) != padded) return false;
            const int n = room(value);
            for (int i = 0; i < n; ++i)
                row[size_t(x + i)] = four ? (i & 1 ? data[i / 2] & 15 : data[i / 2] >> 4) : data[i];
            x += n;
        }
    }
}

}  // namespace

QSize bmpSize(QIODevice& file) {
    const std::optional<BmpLayout> b = readBmpLayout(file);
    return b ? b->size : QSize();
}

bool readBmp(QIODevice& file, PictureBuilder& into) {
    const std::optional<BmpLayout> b = readBmpLayout(file);
    // Pixels that would start at or past the end are cut off.
    if (!b || b->pixels >= file.size() || !into.start(b->size, b->palette, b->masks[3] != 0) ||
        !file.seek(b->pixels))
        return false;
    into.setFileDepth(b->bits);
    if (b->compression == kRle8 || b->compression == kRle4) return readRle(file, *b, into);
    return readRows(file, *b, into);
}

}  // namespace qf::rt
