// PCX files read line by line in file order.
#include <QIODevice>
#include <QList>
#include <QtEndian>
#include <optional>
#include <vector>

#include "runtime/image/picturebuilder.h"
#include "runtime/image/rowdecoders.h"

namespace qf::rt {

namespace {

// The checked contents of the 128-byte file header. The raw bytes are kept as well, because
// pcxPalette takes its colours from them.
struct PcxLayout {
    QSize size;
    int bits = 0;       // per pixel in each plane
    int planes = 0;     // 1 to 4
    int lineBytes = 0;  // per plane
    bool rle = true;
    uchar header[128] = {};
};

// Reads from the start of the file whatever its position, and gives nothing unless the combination
// of depth and planes is one that readPcx can unpack.
std::optional<PcxLayout> readPcxLayout(QIODevice& file) {
    PcxLayout p;
    uchar* h = p.header;
    if (!file.seek(0) || file.read(reinterpret_cast<char*>(h), 128) != 128) return std::nullopt;
    const int version = h[1];
    if (h[0] != 0x0a || !(version == 0 || (version >= 2 && version <= 5)) || h[2] > 1)
        return std::nullopt;
    p.rle = h[2] == 1;
    p.bits = h[3];
    p.planes = h[65];
    p.lineBytes = qFromLittleEndian<quint16>(h + 66);
    // Both corners belong to the picture, hence the + 1 in the size: 0 to 639 is 640 wide.
    const int xMin = qFromLittleEndian<quint16>(h + 4);
    const int yMin = qFromLittleEndian<quint16>(h + 6);
    const int xMax = qFromLittleEndian<quint16>(h + 8);
    const int yMax = qFromLittleEndian<quint16>(h + 10);
    if (xMax < xMin || yMax < yMin) return std::nullopt;
    p.size = QSize(xMax - xMin + 1, yMax - yMin + 1);
    // Three kinds pass: one plane of packed indexes, 2 to 4 planes giving one index bit each, and
    // 3 or 4 planes of 8-bit colour samples.
    const bool packed = p.planes == 1 && (p.bits == 1 || p.bits == 2 || p.bits == 4 || p.bits == 8);
    const bool bitPlanes = p.bits == 1 && p.planes >= 2 && p.planes <= 4;
    const bool deep = p.bits == 8 && (p.planes == 3 || p.planes == 4);
    if (!packed && !bitPlanes && !deep) return std::nullopt;
    // A line may be longer than its pixels need but not shorter, which keeps readPcx inside its
    // line buffer. A width of 10 at 1 bit needs (10 + 7) / 8 = 2 bytes.
    if (p.lineBytes < (qint64(p.size.width()) * p.bits + 7) / 8) return std::nullopt;
    return p;
}

// The colours of a picture of at most 256: the header's 16, the 256 at the
// end of the file after their mark, or for two colours that the header
// leaves alike, black and white.
QList<QRgb> pcxPalette(QIODevice& file, const PcxLayout& p) {
    // Only for indexed pictures: 4 planes of 1 bit make 1 << 4 = 16 colours. Pictures with colour
    // samples must not come here.
    const int count = 1 << (p.bits * p.planes);
    QList<QRgb> colours;
    if (count == 256) {
        uchar table[769];
        // The table is the mark and 256 times 3 bytes, 769 in all, and must not reach into the
        // header. Looking for it moves the file position.
        const qint64 at = file.size() - 769;
        if (at >= 128 && file.seek(at) && file.read(reinterpret_cast<char*>(table), 769) == 769 &&
            table[0] == 0x0c) {
            for (int i = 0; i < 256; ++i)
                colours.append(qRgb(table[1 + 3 * i], table[2 + 3 * i], table[3 + 3 * i]));
        } else {
            // Without the table each index stands for its own level of grey.
            for (int i = 0; i < 256; ++i) colours.append(qRgb(i, i, i));
        }
        return colours;
    }
    for (int i = 0; i < count; ++i) {
        const uchar* e = p.header + 16 + 3 * i;
        colours.append(qRgb(e[0], e[1], e[2]));
    }
    if (count == 2 && colours[0] == colours[1]) colours = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    return colours;
}

// The bytes of the lines, one after another, with runs that may cross from
// one line into the next.
class LineReader {
public:
    LineReader(QIODevice& file, bool rle) : file_(file), rle_(rle) {}

    // Fills `out` with `count` bytes, or returns false when the file ends first. What remains of a
    // run stays in left_ and value_ for the next call, so one reader must serve all the lines.
    bool read(uchar* out, int count) {
        if (!rle_) return file_.read(reinterpret_cast<char*>(out), count) == count;
        for (int i = 0; i < count;) {
            if (left_ == 0) {
                uchar c;
                if (!file_.getChar(reinterpret_cast<char*>(&c))) return false;
                // Two high bits set mark a run with its length in the low six: 0xC5 0x20 gives
                // five bytes of 0x20. Other bytes stand for themselves. A run of length 0 gives
                // nothing, and the loop goes on to the next code.
                if ((c & 0xc0) == 0xc0) {
                    left_ = c & 0x3f;
                    if (!file_.getChar(reinterpret_cast<char*>(&value_))) return false;
                } else {
                    left_ = 1;
                    value_ = c;
                }
                continue;
            }
            const int n = qMin(left_, count - i);
            std::fill(out + i, out + i + n, value_);
            i += n;
            left_ -= n;
        }
        return true;
    }

private:
    QIODevice& file_;
    bool rle_;
    // Bytes of the current run not yet handed out.
    int left_ = 0;
    uchar value_ = 0;
};

}  // namespace

QSize pcxSize(QIODevice& file) {
    const std::optional<PcxLayout> p = readPcxLayout(file);
    return p ? p->size : QSize();
}

// Returns false also when the data ends early; the rows before that have then already gone to
// `into`.
bool readPcx(QIODevice& file, PictureBuilder& into) {
    const std::optional<PcxLayout> p = readPcxLayout(file);
    if (!p) return false;
    const bool deep = p->bits == 8 && p->planes >= 3;
    // The seek must come after pcxPalette, which may have left the file at its end.
    if (!into.start(p->size, deep ? QList<QRgb>() : pcxPalette(file, *p), p->planes == 4 && deep) ||
        !file.seek(128))
        return false;
    const int w = p->size.width();
    const int bpl = p->lineBytes;
    // Holds one line with its planes one behind the other, plane n starting at n * bpl.
    std::vector<uchar> line(size_t(bpl) * size_t(p->planes));
    std::vector<uchar> indexes(deep ? 0 : size_t(w));
    std::vector<QRgb> pixels(deep ? size_t(w) : 0);
    LineReader reader(file, p->rle);
    for (int y = 0; y < p->size.height(); ++y) {
        if (!reader.read(line.data(), int(line.size()))) return false;
        const uchar* l = line.data();
        if (deep) {
            for (int x = 0; x < w; ++x)
                pixels[size_t(x)] =
                    qRgba(l[x], l[bpl + x], l[2 * bpl + x], p->planes == 4 ? l[3 * bpl + x] : 255);
            into.pixelRow(y, pixels.data());
            continue;
        }
        // Such a line already has one index per byte, and indexRow reads just the picture's width,
        // so padding is passed over.
        if (p->planes == 1 && p->bits == 8) {
            into.indexRow(y, l);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            int index = 0;
            if (p->planes == 1) {
                // The leftmost pixel sits in the highest bits. At 2 bits, x = 5 is in byte 1 with
                // a shift of 8 - 2 * 2 = 4.
                const int perByte = 8 / p->bits;
                const int shift = 8 - p->bits * (x % perByte + 1);
                index = (l[x / perByte] >> shift) & ((1 << p->bits) - 1);
            } else {
                // Plane 0 gives the lowest bit of the index: a pixel set in planes 0 and 2 has
                // index 1 + 4 = 5.
                for (int plane = 0; plane < p->planes; ++plane)
                    index |= ((l[plane * bpl + (x >> 3)] >> (7 - (x & 7))) & 1) << plane;
            }
            indexes[size_t(x)] = uchar(index);
        }
        into.indexRow(y, indexes.data());
    }
    return true;
}

}  // namespace qf::rt
