// TIFF files read through libtiff: the common kinds scanline by scanline,
// which libtiff decodes as they are asked for also from one large strip, or
// tile by tile, and with planes stored apart plane by plane; the rest
// (YCbCr, CMYK planes) through its RGBA interface one row of tiles or one
// strip at a time.
#include <tiffio.h>

#include <QIODevice>
#include <QList>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "runtime/image/picturebuilder.h"
#include "runtime/image/rowdecoders.h"

namespace qf::rt {

namespace {

// The most libtiff may take at once (a strip's compressed bytes, a tile,
// a band of RGBA rows): beyond it a file is refused rather than read.
constexpr qint64 kMaxChunkBytes = qint64(128) << 20;
// The most rows of tiles are gathered into at once: larger bands are read
// in several passes over their tiles.
constexpr qint64 kMaxBandBytes = qint64(32) << 20;
// The longest scanline read: 256 samples of 16 bits for each of 32767
// pixels, far more than any picture has.
constexpr qint64 kMaxLineBytes = qint64(kMaxPictureSide) * 256 * 2;

QIODevice* device(thandle_t h) {
    return static_cast<QIODevice*>(h);
}

tmsize_t readProc(thandle_t h, void* data, tmsize_t size) {
    return tmsize_t(device(h)->read(static_cast<char*>(data), qint64(size)));
}

tmsize_t writeProc(thandle_t, void*, tmsize_t) {
    return -1;
}

toff_t seekProc(thandle_t h, toff_t offset, int whence) {
    QIODevice* d = device(h);
    const qint64 base = whence == SEEK_CUR ? d->pos() : whence == SEEK_END ? d->size() : 0;
    const qint64 to = base + qint64(offset);
    return to >= 0 && d->seek(to) ? toff_t(to) : toff_t(-1);
}

int closeProc(thandle_t) {
    return 0;
}

toff_t sizeProc(thandle_t h) {
    return toff_t(device(h)->size());
}

int mapProc(thandle_t, void**, toff_t*) {
    return 0;
}

void unmapProc(thandle_t, void*, toff_t) {}

struct TiffFile {
    TIFF* tif = nullptr;
    // What libtiff's errors said of memory: a piece beyond kMaxChunkBytes
    // was refused, or memory ran out.
    bool tooLarge = false;
    bool outOfMemory = false;
    ~TiffFile() {
        if (tif) TIFFClose(tif);
    }
};

// libtiff's messages are never printed: what fails shows in the answers of
// its reading functions, and some of its errors (a tile's byte count larger
// than it needs) leave a good picture. Those about memory are noted, so that
// a refusal can say so; libtiff has no codes for them, only its sentences.
int quiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

int noteError(TIFF*, void* data, const char*, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    const QByteArray message = QByteArray(text).toLower();
    auto* t = static_cast<TiffFile*>(data);
    if (message.contains("limit") || message.contains("threshold"))
        t->tooLarge = true;
    else if (message.contains("memory") || message.contains("no space") ||
             message.contains("allocate"))
        t->outOfMemory = true;
    return 1;
}

std::unique_ptr<TiffFile> openTiff(QIODevice& file) {
    if (!file.seek(0)) return nullptr;
    auto t = std::make_unique<TiffFile>();
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(kMaxChunkBytes));
    TIFFOpenOptionsSetErrorHandlerExtR(options, noteError, t.get());
    TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
    // "m": no memory mapping, which the device does not offer anyway.
    t->tif = TIFFClientOpenExt("picture", "rm", &file, readProc, writeProc, seekProc, closeProc,
                               sizeProc, mapProc, unmapProc, options);
    TIFFOpenOptionsFree(options);
    if (!t->tif) return nullptr;
    return t;
}

QSize sizeOf(TIFF* tif) {
    uint32_t w = 0;
    uint32_t h = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) ||
        w == 0 || h == 0)
        return {};
    // Anything larger is beyond the ceiling too, and is refused as such.
    return QSize(int(qMin<uint32_t>(w, 0x10000)), int(qMin<uint32_t>(h, 0x10000)));
}

// The layout of one page as far as reading its samples needs it.
struct Layout {
    uint16_t bits = 1;
    uint16_t samples = 1;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t format = SAMPLEFORMAT_UINT;
    int colours = 1;     // samples that make the colour: 1, 3 or 4
    bool alpha = false;  // the first extra sample
    bool premultiplied = false;
};

// What the program does not read of the samples of `l`, said as "the
// picture has ..."; empty when sample8() reads them: unsigned of 1, 2, 4,
// 8, 12, 16 or 32 bits, or 32-bit floating point.
QString unreadSamples(const Layout& l) {
    switch (l.format) {
        case SAMPLEFORMAT_IEEEFP:
            if (l.bits == 32) return {};
            return QStringLiteral("%1-bit floating-point samples").arg(l.bits);
        case SAMPLEFORMAT_INT:
            return QStringLiteral("signed samples");
        case SAMPLEFORMAT_COMPLEXINT:
        case SAMPLEFORMAT_COMPLEXIEEEFP:
            return QStringLiteral("complex samples");
        default:
            break;
    }
    switch (l.bits) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 12:
        case 16:
        case 32:
            return {};
        default:
            return QStringLiteral("%1-bit samples").arg(l.bits);
    }
}

// Sample `i` of a row of `bits`-bit unsigned samples as stored (libtiff
// hands 16 and 32 bits in the machine's byte order). Rows are read into
// buffers with kRowSlack bytes beyond their end, for the window below.
constexpr size_t kRowSlack = 4;
uint rawSample(const uchar* row, size_t i, int bits) {
    switch (bits) {
        case 8:
            return row[i];
        case 16: {
            uint16_t v;
            std::memcpy(&v, row + i * 2, 2);
            return v;
        }
        case 32: {
            uint32_t v;
            std::memcpy(&v, row + i * 4, 4);
            return v;
        }
        default: {
            const size_t bit = i * size_t(bits);
            const uint window =
                uint(row[bit / 8]) << 16 | uint(row[bit / 8 + 1]) << 8 | uint(row[bit / 8 + 2]);
            return (window >> (24 - bits - int(bit % 8))) & ((1u << bits) - 1);
        }
    }
}

// 8 bits of a 16-bit sample, rounded as the picture library does it.
inline uint sample16To8(uint v) {
    return (v + 128) / 257;
}

// Sample `i` of a row of `l` on the 0 to 255 scale, rounded; floating-point
// samples run from 0 to 1.
uint sample8(const uchar* row, size_t i, const Layout& l) {
    if (l.format == SAMPLEFORMAT_IEEEFP) {
        float f;
        std::memcpy(&f, row + i * 4, 4);
        return f >= 1 ? 255 : f > 0 ? uint(f * 255 + 0.5f) : 0;  // NaN too is 0
    }
    const uint v = rawSample(row, i, l.bits);
    switch (l.bits) {
        case 8:
            return v;
        case 16:
            return sample16To8(v);
        case 32:
            return uint((quint64(v) * 255 + 0x7fffffff) / 0xffffffffu);
        default: {
            const uint top = (1u << l.bits) - 1;
            return (v * 255 + top / 2) / top;
        }
    }
}

// The colour map of a palette picture; 8-bit maps written into the 16-bit
// fields, as some programs do, are taken as they are.
QList<QRgb> colourMap(TIFF* tif, int bits) {
    uint16_t* r = nullptr;
    uint16_t* g = nullptr;
    uint16_t* b = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) return {};
    const int count = 1 << bits;
    bool eightBit = true;
    for (int i = 0; i < count; ++i) eightBit = eightBit && r[i] < 256 && g[i] < 256 && b[i] < 256;
    QList<QRgb> map;
    for (int i = 0; i < count; ++i)
        map.append(eightBit ? qRgb(r[i], g[i], b[i])
                            : qRgb(sample16To8(r[i]), sample16To8(g[i]), sample16To8(b[i])));
    return map;
}

// Where alpha is 0 the samples are kept as stored: when it is 0 everywhere
// (unset by the writer) they are the picture's colours.
QRgb unpremultiplied(uint r, uint g, uint b, uint a) {
    if (a == 0) return qRgba(r, g, b, 0);
    return qRgba(qMin(255u, (r * 255 + a / 2) / a), qMin(255u, (g * 255 + a / 2) / a),
                 qMin(255u, (b * 255 + a / 2) / a), a);
}

// `buffer` sized for `bytes` and the slack, when there is memory for it;
// else false with the failure told to `into`.
bool sized(std::vector<uchar>& buffer, uint64_t bytes, PictureBuilder& into) {
    try {
        buffer.resize(size_t(bytes) + kRowSlack);
    } catch (const std::bad_alloc&) {
        into.fail(PictureBuilder::Failure::OutOfMemory);
        return false;
    }
    return true;
}

// Rows whose samples of a pixel lie together, as `l` lays them out,
// handed to the builder as indexes or as pixels.
class RowReader {
public:
    RowReader(const Layout& l, int width) : l_(l), width_(width) {}

    // Starts `into` on a picture of `size`; false when a palette picture has
    // no colour map or the builder cannot start.
    bool start(TIFF* tif, const QSize& size, PictureBuilder& into) {
        indexed_ =
            l_.photometric == PHOTOMETRIC_PALETTE ||
            (l_.colours == 1 && !l_.alpha && l_.bits <= 8 && l_.format != SAMPLEFORMAT_IEEEFP);
        QList<QRgb> palette;
        if (l_.photometric == PHOTOMETRIC_PALETTE) {
            palette = colourMap(tif, l_.bits);
            if (palette.isEmpty()) return false;
        } else if (indexed_) {
            const int top = (1 << l_.bits) - 1;
            for (int i = 0; i <= top; ++i) {
                const int v = i * 255 / top;
                palette.append(l_.photometric == PHOTOMETRIC_MINISWHITE
                                   ? qRgb(255 - v, 255 - v, 255 - v)
                                   : qRgb(v, v, v));
            }
        }
        try {
            if (indexed_)
                indexes_.resize(size_t(width_));
            else
                pixels_.resize(size_t(width_));
        } catch (const std::bad_alloc&) {
            into.fail(PictureBuilder::Failure::OutOfMemory);
            return false;
        }
        into_ = &into;
        return into.start(size, palette, l_.alpha);
    }

    // Row `y` from `row` (with kRowSlack bytes beyond it).
    void row(int y, const uchar* row) {
        if (indexed_ && l_.bits == 8 && l_.samples == 1) {
            into_->indexRow(y, row);
            return;
        }
        if (indexed_) {
            for (int x = 0; x < width_; ++x)
                indexes_[size_t(x)] = uchar(rawSample(row, size_t(x) * l_.samples, l_.bits));
            into_->indexRow(y, indexes_.data());
            return;
        }
        const auto sample = [&](int x, int s) {
            return sample8(row, size_t(x) * l_.samples + size_t(s), l_);
        };
        for (int x = 0; x < width_; ++x) {
            uint r, g, b;
            if (l_.colours == 1) {
                r = g = b =
                    l_.photometric == PHOTOMETRIC_MINISWHITE ? 255 - sample(x, 0) : sample(x, 0);
            } else if (l_.colours == 3) {
                r = sample(x, 0);
                g = sample(x, 1);
                b = sample(x, 2);
            } else {  // CMYK inks
                const uint k = 255 - sample(x, 3);
                r = ((255 - sample(x, 0)) * k + 127) / 255;
                g = ((255 - sample(x, 1)) * k + 127) / 255;
                b = ((255 - sample(x, 2)) * k + 127) / 255;
            }
            const uint a = l_.alpha ? sample(x, l_.colours) : 255;
            pixels_[size_t(x)] = l_.premultiplied ? unpremultiplied(r, g, b, a) : qRgba(r, g, b, a);
        }
        into_->pixelRow(y, pixels_.data());
    }

private:
    const Layout& l_;
    int width_;
    bool indexed_ = false;
    PictureBuilder* into_ = nullptr;
    std::vector<uchar> indexes_;
    std::vector<QRgb> pixels_;
};

bool readScanlines(TIFF* tif, const Layout& l, const QSize& size, PictureBuilder& into) {
    std::vector<uchar> line;
    RowReader rows(l, size.width());
    if (!sized(line, TIFFScanlineSize64(tif), into) || !rows.start(tif, size, into)) return false;
    for (int y = 0; y < size.height(); ++y) {
        if (TIFFReadScanline(tif, line.data(), uint32_t(y), 0) < 0) return false;
        rows.row(y, line.data());
    }
    return true;
}

// Tiles read as libtiff decodes them, a row of tiles at a time gathered into
// rows of the whole width. When such a band would take more than
// kMaxBandBytes, each row of tiles is read in several passes, each keeping
// a part of its rows: large tiles cost time rather than memory.
bool readTiles(TIFF* tif, const Layout& l, const QSize& size, PictureBuilder& into) {
    uint32_t tileW = 0;
    uint32_t tileH = 0;
    if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileW) ||
        !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileH) || tileW == 0 || tileH == 0)
        return false;
    const uint64_t tileBytes = uint64_t(TIFFTileSize64(tif));
    const uint64_t tileRowBytes = uint64_t(TIFFTileRowSize64(tif));
    const uint64_t lineBytes = uint64_t(TIFFScanlineSize64(tif));
    if (tileBytes == 0 || tileRowBytes == 0 || lineBytes == 0) return false;
    if (tileBytes > uint64_t(kMaxChunkBytes)) {
        into.fail(PictureBuilder::Failure::LayoutTooLarge);
        return false;
    }
    const uint32_t pass = uint32_t(qBound<uint64_t>(1, uint64_t(kMaxBandBytes) / lineBytes, tileH));
    std::vector<uchar> tile;
    std::vector<uchar> band;
    RowReader rows(l, size.width());
    if (!sized(tile, tileBytes, into) || !sized(band, lineBytes * pass, into) ||
        !rows.start(tif, size, into))
        return false;
    const int h = size.height();
    const int w = size.width();
    for (int top = 0; top < h; top += int(tileH)) {
        const int count = qMin(int(tileH), h - top);
        for (int first = 0; first < count; first += int(pass)) {
            const int kept = qMin(int(pass), count - first);
            for (int left = 0; left < w; left += int(tileW)) {
                if (TIFFReadTile(tif, tile.data(), uint32_t(left), uint32_t(top), 0, 0) < 0)
                    return false;
                // Tiles are a multiple of 16 pixels wide: each starts on a byte.
                const uint64_t offset = tileRowBytes * uint64_t(left) / tileW;
                const uint64_t across = qMin(tileRowBytes, lineBytes - offset);
                for (int r = 0; r < kept; ++r)
                    std::memcpy(band.data() + size_t(r) * lineBytes + offset,
                                tile.data() + size_t(first + r) * tileRowBytes, size_t(across));
            }
            for (int r = 0; r < kept; ++r)
                rows.row(top + first + r, band.data() + size_t(r) * lineBytes);
        }
    }
    return true;
}

// Planes stored apart, grey or RGB with or without alpha: each plane read
// scanline by scanline, one after the other, into its channel (averaged
// down on its own, alpha too).
bool readPlanes(TIFF* tif, const Layout& l, const QSize& size, PictureBuilder& into) {
    const int w = size.width();
    std::vector<uchar> line;
    if (!sized(line, TIFFScanlineSize64(tif), into) || !into.start(size, {}, l.alpha)) return false;
    std::vector<uchar> samples(static_cast<size_t>(w));
    // The plane of each channel: grey is read once for each colour.
    QList<int> planeOf = l.colours == 1 ? QList<int>{0, 0, 0} : QList<int>{0, 1, 2};
    if (l.alpha) planeOf.append(l.colours);
    Layout plane = l;
    plane.samples = 1;
    for (int channel = 0; channel < int(planeOf.size()); ++channel) {
        const bool inverted = channel < 3 && l.photometric == PHOTOMETRIC_MINISWHITE;
        for (int y = 0; y < size.height(); ++y) {
            if (TIFFReadScanline(tif, line.data(), uint32_t(y), uint16_t(planeOf[channel])) < 0)
                return false;
            for (int x = 0; x < w; ++x) {
                const uint v = sample8(line.data(), size_t(x), plane);
                samples[size_t(x)] = uchar(inverted ? 255 - v : v);
            }
            into.channelRow(y, channel, samples.data());
        }
    }
    return true;
}

// One band of rows at a time from libtiff's RGBA interface, which hands
// each strip or tile over bottom row first; it premultiplies alpha declared
// as such and passes an undeclared one as it is.
bool readRgba(TIFF* tif, const QSize& size, bool alpha, bool premultiplied, PictureBuilder& into) {
    char message[1024];
    if (!TIFFRGBAImageOK(tif, message)) {
        into.fail(PictureBuilder::Failure::KindNotRead,
                  QStringLiteral("The picture is of a kind the program does not read (%1).")
                      .arg(QString::fromLocal8Bit(message)));
        return false;
    }
    const int w = size.width();
    const int h = size.height();
    const bool tiled = TIFFIsTiled(tif);
    uint32_t tileW = uint32_t(w);
    uint32_t band = 0;
    if (tiled) {
        if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileW) ||
            !TIFFGetField(tif, TIFFTAG_TILELENGTH, &band) || tileW == 0 || band == 0)
            return false;
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
        band = qMin<uint32_t>(qMax<uint32_t>(band, 1), uint32_t(h));
    }
    const qint64 bandBytes = qint64(qMax<uint32_t>(tileW, uint32_t(w))) * band * 4;
    if (bandBytes > kMaxChunkBytes || qint64(tileW) * band * 4 > kMaxChunkBytes) {
        into.fail(PictureBuilder::Failure::LayoutTooLarge);
        return false;
    }
    if (!into.start(size, {}, alpha)) return false;
    std::vector<uint32_t> rows;
    std::vector<uint32_t> tile;
    std::vector<QRgb> pixels(static_cast<size_t>(w));
    try {
        rows.resize(size_t(w) * band);
        if (tiled) tile.resize(size_t(tileW) * band);
    } catch (const std::bad_alloc&) {
        into.fail(PictureBuilder::Failure::OutOfMemory);
        return false;
    }
    for (int top = 0; top < h; top += int(band)) {
        const int count = qMin(int(band), h - top);
        // Row r of the band (from its top) at rows[r * w].
        if (tiled) {
            for (int left = 0; left < w; left += int(tileW)) {
                if (!TIFFReadRGBATileExt(tif, uint32_t(left), uint32_t(top), tile.data(), 0))
                    return false;
                const int across = qMin(int(tileW), w - left);
                for (int r = 0; r < count; ++r)
                    std::copy_n(tile.data() + size_t(band - 1 - r) * tileW, across,
                                rows.data() + size_t(r) * w + left);
            }
        } else {
            if (!TIFFReadRGBAStripExt(tif, uint32_t(top), rows.data(), 0)) return false;
            for (int r = 0; r < count / 2; ++r)
                std::swap_ranges(rows.data() + size_t(r) * w, rows.data() + size_t(r + 1) * w,
                                 rows.data() + size_t(count - 1 - r) * w);
        }
        for (int r = 0; r < count; ++r) {
            const uint32_t* in = rows.data() + size_t(r) * w;
            for (int x = 0; x < w; ++x) {
                const uint32_t p = in[x];
                pixels[size_t(x)] =
                    premultiplied
                        ? unpremultiplied(TIFFGetR(p), TIFFGetG(p), TIFFGetB(p), TIFFGetA(p))
                        : qRgba(TIFFGetR(p), TIFFGetG(p), TIFFGetB(p), alpha ? TIFFGetA(p) : 255);
            }
            into.pixelRow(top + r, pixels.data());
        }
    }
    return true;
}

}  // namespace

QSize tiffSize(QIODevice& file) {
    const std::unique_ptr<TiffFile> t = openTiff(file);
    return t ? sizeOf(t->tif) : QSize();
}

bool readTiff(QIODevice& file, PictureBuilder& into) {
    const std::unique_ptr<TiffFile> t = openTiff(file);
    if (!t) return false;
    TIFF* tif = t->tif;
    const QSize size = sizeOf(tif);
    if (size.isEmpty()) return false;
    Layout l;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t format = SAMPLEFORMAT_UINT;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t inks = INKSET_CMYK;
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inks);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    // libjpeg turns JPEG-coded YCbCr into RGB itself, line by line.
    if (compression == COMPRESSION_JPEG && l.photometric == PHOTOMETRIC_YCBCR &&
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
        l.photometric = PHOTOMETRIC_RGB;
    switch (l.photometric) {
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_PALETTE:
            l.colours = 1;
            break;
        case PHOTOMETRIC_RGB:
        case PHOTOMETRIC_YCBCR:
            l.colours = 3;
            break;
        case PHOTOMETRIC_SEPARATED:
            l.colours = inks == INKSET_CMYK ? 4 : 0;
            break;
        default:
            l.colours = 0;
    }
    l.alpha = l.colours > 0 && l.samples > l.colours && l.photometric != PHOTOMETRIC_PALETTE;
    l.premultiplied = l.alpha && extraCount > 0 && extra[0] == EXTRASAMPLE_ASSOCALPHA;
    l.format = format;
    const QString unread = unreadSamples(l);
    const bool tiled = TIFFIsTiled(tif);
    // Samples of a pixel together, in a layout the row reader turns into
    // pixels itself.
    const bool together = (planar == PLANARCONFIG_CONTIG || l.samples == 1) && l.colours > 0 &&
                          l.samples >= l.colours && l.photometric != PHOTOMETRIC_YCBCR &&
                          unread.isEmpty() &&
                          (l.photometric != PHOTOMETRIC_PALETTE ||
                           (l.samples == 1 && l.bits <= 8 && format != SAMPLEFORMAT_IEEEFP));
    // With alpha, the RGBA interface weighs the colours by it when they are
    // averaged down: planes are read apart only when its bands of one strip
    // would be too large, or it does not read the samples (floating point).
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    char refused[1024];
    const bool bandsFit =
        qint64(size.width()) * qMin<qint64>(rowsPerStrip, size.height()) * 4 <= kMaxChunkBytes &&
        TIFFRGBAImageOK(tif, refused);
    const bool planes = !tiled && planar == PLANARCONFIG_SEPARATE && l.samples > 1 &&
                        unread.isEmpty() && (l.colours == 1 || l.colours == 3) &&
                        l.samples >= l.colours && l.photometric != PHOTOMETRIC_YCBCR &&
                        l.photometric != PHOTOMETRIC_PALETTE && !l.premultiplied &&
                        (!l.alpha || !bandsFit);
    // Whatever reads it, no line of gigabytes.
    if (TIFFScanlineSize64(tif) > uint64_t(kMaxLineBytes)) {
        into.fail(PictureBuilder::Failure::LayoutTooLarge);
        return false;
    }
    bool read = false;
    if (together) {
        read = tiled ? readTiles(tif, l, size, into) : readScanlines(tif, l, size, into);
    } else if (planes) {
        read = readPlanes(tif, l, size, into);
    } else if (!unread.isEmpty()) {
        into.fail(
            PictureBuilder::Failure::KindNotRead,
            QStringLiteral("The picture has %1, which the program does not read.").arg(unread));
        return false;
    } else {
        // The RGBA interface premultiplies an unassociated alpha, which
        // would leave nothing of the colours where it is 0 (and it may be 0
        // everywhere, unset by its writer): said to be associated, the
        // samples come as stored.
        bool premultiplied = l.alpha && extraCount > 0 && extra[0] == EXTRASAMPLE_ASSOCALPHA;
        if (l.alpha && extraCount > 0 && extra[0] == EXTRASAMPLE_UNASSALPHA) {
            std::vector<uint16_t> stored(extra, extra + extraCount);
            stored[0] = EXTRASAMPLE_ASSOCALPHA;
            if (!TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, extraCount, stored.data()))
                premultiplied = true;
        }
        read = readRgba(tif, size, l.alpha, premultiplied, into);
    }
    if (!read && into.failure() == PictureBuilder::Failure::Damaged) {
        if (t->tooLarge)
            into.fail(PictureBuilder::Failure::LayoutTooLarge);
        else if (t->outOfMemory)
            into.fail(PictureBuilder::Failure::OutOfMemory);
    }
    return read;
}

}  // namespace qf::rt
