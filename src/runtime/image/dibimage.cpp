/*
 * Holds a picture as a QImage, indexed or 32-bit, together with the bit depth it stands for and
 * its EXIF tags, and reads, changes and writes it. A read checks the header against the known
 * formats and the limits before a PictureBuilder receives any row, and a failure leaves a reason
 * and a flag telling whether it may pass. Changes of colour, size and odd angles run on a 32-bit
 * GraphicsMagick copy, and the result replaces the picture once the library has succeeded. Writing
 * encodes the whole file in memory first.
 */
#include "runtime/image/dibimage.h"

#include <Magick++.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "runtime/fs/atomicfile.h"
#include "runtime/fs/paths.h"
#include "runtime/image/jpegread.h"
#include "runtime/image/magick.h"
#include "runtime/image/packeddib.h"
#include "runtime/image/picturebuilder.h"
#include "runtime/image/rowdecoders.h"

namespace qf::rt {

namespace {

bool isBmp(const QByteArray& b) {
    return b.startsWith("BM");
}

bool isJpeg(const QByteArray& b) {
    return b.startsWith(QByteArrayLiteral("\xff\xd8\xff"));
}

bool isTiff(const QByteArray& b) {
    // Both signatures hold a zero byte; QByteArrayLiteral takes its length from the literal, where
    // a plain C string would end at that byte.
    return b.startsWith(QByteArrayLiteral("II*\0")) || b.startsWith(QByteArrayLiteral("MM\0*"));
}

// Manufacturer 10, a known version, RLE or no encoding, 1 to 8 bits.
bool isPcx(const QByteArray& b) {
    // The length is tested first because bytes 0 to 3 are read below.
    if (b.size() < 4 || b[0] != 0x0a) return false;
    const int v = uchar(b[1]);
    const int bits = uchar(b[3]);
    return (v == 0 || v == 2 || v == 3 || v == 4 || v == 5) && uchar(b[2]) <= 1 &&
           (bits == 1 || bits == 2 || bits == 4 || bits == 8);
}

QSize jpegSize(QIODevice& file) {
    return readJpegHeader(file).size;
}

// The formats pictures are written to, with GraphicsMagick's coder for
// each; those the program reads with how: their files known by the first
// bytes, the size read from the header, and the rows read by a reader of
// our own. Outside files reach the library only for a JPEG's EXIF tags.
struct PictureFormat {
    ImageFormat format;
    const char* coder;
    bool (*is)(const QByteArray& firstBytes);  // nullptr: written only
    // Null in the written-only rows too. formatOf returns no row without `is`, so neither this nor
    // `read` is called through a null pointer when a header is read.
    QSize (*size)(QIODevice& file);
    bool (*read)(QIODevice& file, PictureBuilder& into);  // nullptr: written only
};

constexpr PictureFormat kFormats[] = {
    {ImageFormat::Bmp, "BMP", isBmp, bmpSize, readBmp},
    {ImageFormat::Jpeg, "JPEG", isJpeg, jpegSize, readJpeg},
    {ImageFormat::Pcx, "PCX", isPcx, pcxSize, readPcx},
    {ImageFormat::Tiff, "TIFF", isTiff, tiffSize, readTiff},
    {ImageFormat::Png, "PNG", nullptr, nullptr, nullptr},
    {ImageFormat::Gif, "GIF", nullptr, nullptr, nullptr},
};

// The format the first bytes of a file name, of those the program reads.
const PictureFormat* formatOf(const QByteArray& firstBytes) {
    for (const PictureFormat& f : kFormats)
        if (f.is && f.is(firstBytes)) return &f;
    return nullptr;
}

const char* coderFor(ImageFormat format) {
    for (const PictureFormat& f : kFormats)
        if (f.format == format) return f.coder;
    return "BMP";
}

// The library's own scaling of a sample to 8 bits.
uchar to8(Magick::Quantum q) {
    return ScaleQuantumToChar(q);
}

// Takes the picture back from the library in one of three shapes: indexed when it has a colour map
// of at most 256 entries and no alpha, black and white when it is one bit deep, and 32-bit pixels
// otherwise. A null result means an empty picture, no memory for the copy, or pixels the library
// did not hand out.
DibImage fromMagick(Magick::Image& im) {
    const int w = int(im.columns());
    const int h = int(im.rows());
    if (w <= 0 || h <= 0) return {};
    const bool alpha = im.matte();
    // A picture with alpha is kept off this path because the table below is built with qRgb, which
    // makes every entry opaque.
    const bool palette = im.classType() == Magick::PseudoClass && !alpha && im.colorMapSize() > 0 &&
                         im.colorMapSize() <= 256;
    if (palette) {
        const int colors = int(im.colorMapSize());
        QImage out(w, h, QImage::Format_Indexed8);
        if (out.isNull()) return {};
        QList<QRgb> table(colors);
        for (int i = 0; i < colors; ++i) {
            const Magick::Color c = im.colorMap(unsigned(i));
            table[i] = qRgb(to8(c.redQuantum()), to8(c.greenQuantum()), to8(c.blueQuantum()));
        }
        out.setColorTable(table);
        for (int y = 0; y < h; ++y) {
            // The indexes belong to the pixel region fetched last, so each row must be fetched
            // before getConstIndexes is asked for them.
            im.getConstPixels(0, y, unsigned(w), 1);
            const Magick::IndexPacket* idx = im.getConstIndexes();
            if (!idx) return {};
            uchar* line = out.scanLine(y);
            // An index past the colour map is brought down to the last colour, so no pixel points
            // outside the QImage's table.
            for (int x = 0; x < w; ++x) line[x] = uchar(qMin<int>(idx[x], colors - 1));
        }
        // The smallest DIB depth that holds the colours: 2 colours give 1 bit, 5 give 4 bits and
        // 17 give 8.
        const int bits = colors <= 2 ? 1 : colors <= 16 ? 4 : 8;
        return DibImage(out, bits);
    }
    if (!alpha && im.depth() == 1) {
        // A bilevel picture held without a colour map (1-bit TIFF): black and white.
        QImage out(w, h, QImage::Format_Indexed8);
        if (out.isNull()) return {};
        out.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        for (int y = 0; y < h; ++y) {
            const Magick::PixelPacket* p = im.getConstPixels(0, y, unsigned(w), 1);
            if (!p) return {};
            uchar* line = out.scanLine(y);
            // One channel is enough to tell black from white; the result is the index into the
            // two-colour table set above.
            for (int x = 0; x < w; ++x) line[x] = p[x].red > MaxRGB / 2 ? 1 : 0;
        }
        return DibImage(out, 1);
    }
    QImage out = newImage32(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (out.isNull()) return {};
    const Magick::PixelPacket* pixels = im.getConstPixels(0, 0, unsigned(w), unsigned(h));
    if (!pixels) return {};
    for (int y = 0; y < h; ++y) {
        // The library's block has no padding between rows, so row y starts y * w pixels in; the
        // product is taken as qsizetype, since it could outgrow an int. The QImage side goes
        // through scanLine, which knows its own row length.
        const Magick::PixelPacket* p = pixels + qsizetype(y) * w;
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        if (alpha) {
            // The library stores opacity, the reverse of alpha: opacity 0 becomes alpha 255, fully
            // opaque.
            for (int x = 0; x < w; ++x)
                line[x] =
                    qRgba(to8(p[x].red), to8(p[x].green), to8(p[x].blue), 255 - to8(p[x].opacity));
        } else {
            for (int x = 0; x < w; ++x)
                line[x] = qRgb(to8(p[x].red), to8(p[x].green), to8(p[x].blue));
        }
    }
    return DibImage(out, alpha ? 32 : 24);
}

// A 32-bit GraphicsMagick image of `image` (any QImage format); throws
// std::bad_alloc when there is no memory for the copy it is made from.
Magick::Image toMagick(const QImage& image) {
    // Rows of 32-bit pixels follow each other without padding, which the constructor below needs,
    // as it is given no row length. Their bytes lie in memory as blue, green, red, alpha on a
    // little-endian machine, hence the "BGRA" map.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    if (argb.isNull()) throw std::bad_alloc();
    Magick::Image im(unsigned(argb.width()), unsigned(argb.height()), "BGRA", Magick::CharPixel,
                     argb.constBits());
    // The copy was made from four channels whatever the source had. Setting the flag from the
    // source keeps an opaque picture from coming back through fromMagick as one with alpha.
    im.matte(image.hasAlphaChannel());
    return im;
}

// The lines of one of the library's EXIF listings ("name=value").
QList<QPair<QString, QString>> exifListing(Magick::Image& im, const char* which) {
    QList<QPair<QString, QString>> out;
    const QString text = QString::fromStdString(im.attribute(which));
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The split is at the first equals sign, so a value may hold more of them: "A=b=c" gives
        // "A" and "b=c". Lines with no name before the sign are dropped.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0) out.append({line.left(eq), line.mid(eq + 1)});
    }
    return out;
}

// The EXIF tags of a picture just read: the listing by name and the one by
// number come in the same order.
QList<ExifTag> exifTags(Magick::Image& im) {
    const auto named = exifListing(im, "EXIF:*");
    const auto numbered = exifListing(im, "EXIF:!");
    QList<ExifTag> tags;
    // The two listings are paired by position alone, so with different lengths no pair could be
    // relied on and no tag is given.
    if (named.size() != numbered.size()) return tags;
    for (qsizetype i = 0; i < named.size(); ++i) {
        bool ok = false;
        // The first character is skipped and the rest read as hexadecimal: "#0112" gives 0x0112.
        // What does not parse, or does not fit the 16 bits of a tag number, is left out without
        // upsetting the pairs after it.
        const uint number = numbered[i].first.mid(1).toUInt(&ok, 16);
        if (!ok || number > 0xffff) continue;
        tags.append({quint16(number), named[i].first, named[i].second});
    }
    return tags;
}

// `image` changed by `change` on its GraphicsMagick copy, at 32 bits per
// pixel with its alpha channel kept; null when the library fails.
template <typename Change>
QImage changedByMagick(const QImage& image, Change&& change) {
    // Declared before the library's objects, so it is destroyed after them, also when an exception
    // leaves the block.
    const MagickUse use;
    try {
        Magick::Image im = toMagick(image);
        change(im);
        const DibImage changed = fromMagick(im);
        if (changed.isNull()) return {};
        // fromMagick may return an indexed picture when the change left a colour map. Converting
        // by the alpha of the original, not of the result, gives callers the same 32-bit format in
        // each case.
        return changed.image().convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                       : QImage::Format_RGB32);
    } catch (const Magick::Exception&) {
        return {};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// `image` (32 bits per pixel) turned clockwise by `quarters` quarter turns,
// copied in tiles so that reads and writes both stay in the cache.
QImage turnQuarters(const QImage& image, int quarters) {
    const int w = image.width();
    const int h = image.height();
    QImage out =
        quarters == 2 ? newImage32(w, h, image.format()) : newImage32(h, w, image.format());
    if (out.isNull()) return {};
    // Row lengths counted in pixels rather than bytes, to match the QRgb pointers below.
    const qsizetype inStride = image.bytesPerLine() / 4;
    const qsizetype outStride = out.bytesPerLine() / 4;
    const QRgb* in = reinterpret_cast<const QRgb*>(image.constBits());
    QRgb* dst = reinterpret_cast<QRgb*>(out.bits());
    if (quarters == 2) {  // (x, y) goes to (w - 1 - x, h - 1 - y)
        for (int y = 0; y < h; ++y) {
            const QRgb* row = in + y * inStride;
            // Points at the last pixel of the mirrored row, which is then filled from right to
            // left. In a picture of 4 by 3, the pixel (1, 0) lands at (2, 2).
            QRgb* turned = dst + (h - 1 - y) * outStride + (w - 1);
            for (int x = 0; x < w; ++x) turned[-x] = row[x];
        }
        return out;
    }
    // A quarter turn writes down a column, touching another output row with each pixel. Tiles of
    // 64 by 64 pixels, 16 KB of data, let the same few rows be used again before they leave the
    // cache.
    constexpr int kTile = 64;
    for (int ty = 0; ty < h; ty += kTile) {
        const int yEnd = qMin(ty + kTile, h);
        for (int tx = 0; tx < w; tx += kTile) {
            const int xEnd = qMin(tx + kTile, w);
            for (int y = ty; y < yEnd; ++y) {
                const QRgb* row = in + y * inStride;
                if (quarters == 1) {  // (x, y) goes to (h - 1 - y, x)
                    // The first input row becomes the last output column: with h = 2, the pixel
                    // (0, 0) goes to column 1 of row 0, from top left to top right.
                    QRgb* col = dst + (h - 1 - y);
                    for (int x = tx; x < xEnd; ++x) col[x * outStride] = row[x];
                } else {  // three quarters: (x, y) goes to (y, w - 1 - x)
                    QRgb* col = dst + y;
                    for (int x = tx; x < xEnd; ++x) col[(w - 1 - x) * outStride] = row[x];
                }
            }
        }
    }
    return out;
}

bool withinCeiling(const QSize& size) {
    // The sides and the area are separate limits: by the figures in the refusal below, a square of
    // 32,767 pixels a side passes the first but has about four times the pixels allowed.
    return !size.isEmpty() && size.width() <= kMaxPictureSide && size.height() <= kMaxPictureSide &&
           qint64(size.width()) * size.height() <= kMaxPicturePixels;
}

bool refuse(QString* why, const QString& reason) {
    if (why) *why = reason;
    return false;
}

// A progressive JPEG (or one stored in several scans) is read only when
// libjpeg's buffer of all its coefficients fits in this.
constexpr qint64 kMaxJpegBufferBytes = qint64(256) << 20;

// The format of the picture in `file`, with the size its header gives (read
// no further), when it is one the program reads and can read within its
// limits.
const PictureFormat* readPictureHeader(QIODevice& file, QSize& size, QString* why) {
    // Peeking leaves the position where it was, and 8 bytes cover the longest signature tested,
    // which is 4 bytes.
    const PictureFormat* format = formatOf(file.peek(8));
    if (!format) {
        refuse(why, QStringLiteral("The file is no BMP, JPEG, PCX or TIFF picture."));
        return nullptr;
    }
    // Stays at its defaults for the other formats, which run through the same checks below. Those
    // defaults must therefore keep `unreadFrame` at 0, `bits` at 8 and `bufferBytes` within the
    // limit, or BMP, PCX and TIFF files would be refused as JPEGs.
    JpegHeader jpeg;
    if (format->format == ImageFormat::Jpeg) {
        jpeg = readJpegHeader(file);
        size = jpeg.size;
    } else {
        size = format->size(file);
    }
    // Asked before the size, so that a JPEG of an unread kind is named as such even if no size
    // came with it, rather than called damaged.
    if (jpeg.unreadFrame != 0) {
        // Frame markers 0xc3 and 0xcb: lossless; 0xc5 to 0xc7 and 0xcd to
        // 0xcf: hierarchical.
        const int process = jpeg.unreadFrame & 0x7;
        // The low three bits join each pair of marker groups: 0xc3 and 0xcb both give 3, 0xc5 and
        // 0xcd both give 5.
        const QString kind = process == 3   ? QStringLiteral("a lossless JPEG")
                             : process >= 5 ? QStringLiteral("a hierarchical JPEG")
                                            : QStringLiteral("a JPEG of an unknown kind");
        refuse(why,
               QStringLiteral("The picture is %1, which the program does not read.").arg(kind));
        return nullptr;
    }
    if (size.isEmpty()) {
        refuse(why, QStringLiteral("The file is damaged: its picture header cannot be read."));
        return nullptr;
    }
    if (!withinCeiling(size)) {
        refuse(why, QStringLiteral("The picture is larger than the program reads: at most "
                                   "268 megapixels (2^28 pixels) and 32,767 pixels either way."));
        return nullptr;
    }
    if (jpeg.bits != 8) {
        refuse(why, QStringLiteral("The picture is a JPEG of %1-bit samples, which the program "
                                   "does not read.")
                        .arg(jpeg.bits));
        return nullptr;
    }
    if (jpeg.bufferBytes > kMaxJpegBufferBytes) {
        const QString kind = !jpeg.progressive ? QStringLiteral("a JPEG stored in several scans")
                             : jpeg.cmyk       ? QStringLiteral("a progressive CMYK JPEG")
                                               : QStringLiteral("a progressive JPEG");
        // The need is rounded up to whole megabytes: one byte over 256 MB reads as 257, so the
        // sentence does not claim that 256 is more than 256.
        refuse(why, QStringLiteral("The picture is %1 too large for the program to read: it would "
                                   "take %2 MB at once, and at most %3 MB are allowed. Save it "
                                   "as a standard (baseline) JPEG.")
                        .arg(kind)
                        .arg((jpeg.bufferBytes + (1 << 20) - 1) >> 20)
                        .arg(kMaxJpegBufferBytes >> 20));
        return nullptr;
    }
    return format;
}

// The EXIF tags of the JPEG in `file` (a file or the bytes of one), read by
// the picture library's reading of the headers alone, which decodes no
// pixel; none when it fails.
QList<ExifTag> jpegExif(QIODevice& file) {
    ensureMagick();
    MagickLib::ImageInfo* info = MagickLib::CloneImageInfo(nullptr);
    if (!info) return {};
    // The coder is named both here and in the file name's prefix, so the library takes the data
    // for a JPEG instead of choosing a coder itself.
    std::snprintf(info->magick, sizeof info->magick, "JPEG");
    std::snprintf(info->filename, sizeof info->filename, "JPEG:");
    MagickLib::ExceptionInfo exception;
    MagickLib::GetExceptionInfo(&exception);
    MagickLib::Image* image = nullptr;
    std::FILE* stream = nullptr;
    if (auto* f = qobject_cast<QFile*>(&file)) {
        // The stream gets a duplicate of the descriptor, so that fclose below closes the copy and
        // leaves the QFile open. When fdopen fails, no stream owns the duplicate and it is closed
        // by hand.
        const int fd = dup(f->handle());
        stream = fd >= 0 ? fdopen(fd, "rb") : nullptr;
        if (!stream && fd >= 0) close(fd);
        // The copy shares the file's position, which the reading so far moved.
        if (stream && std::fseek(stream, 0, SEEK_SET) == 0) {
            info->file = stream;
            image = MagickLib::PingImage(info, &exception);
        }
    } else if (auto* b = qobject_cast<QBuffer*>(&file)) {
        image =
            MagickLib::PingBlob(info, b->data().constData(), size_t(b->data().size()), &exception);
    }
    QList<ExifTag> tags;
    if (image) {
        // The Magick++ object takes over the image and frees it at the end of this block, so there
        // is no separate call to destroy it, and it is gone before the stream closes.
        Magick::Image im(image);
        tags = exifTags(im);
    }
    if (stream) std::fclose(stream);
    MagickLib::DestroyExceptionInfo(&exception);
    MagickLib::DestroyImageInfo(info);
    return tags;
}

// A read or a header read that found no memory: refused for now, as memory
// may be found next time. (The sentence takes no memory of its own.)
void shortOfMemory(QString* why, bool* passing) {
    if (passing) *passing = true;
    refuse(why, DibImage::notEnoughMemory());
}

// Why reading `file` failed in the device rather than in its content (a
// read error of the disk or of a network folder); empty when it did not.
QString deviceFailure(const QIODevice& file) {
    // A buffer in memory is no QFileDevice and so reports no device failure.
    const auto* f = qobject_cast<const QFileDevice*>(&file);
    if (!f || f->error() == QFileDevice::NoError) return {};
    return QStringLiteral("The file cannot be read: %1").arg(f->errorString());
}

}  // namespace

// Brings image and depth into agreement: 1, 4 and 8 bits go with an indexed image, and other
// depths with a 32-bit one. With alpha the depth becomes 32; without it, anything but 32 becomes
// 24, so a request for 16 ends as 24. A null image gets depth 0.
DibImage::DibImage(const QImage& image, int bitsPerPixel) : image_(image), bits_(bitsPerPixel) {
    const bool indexed = bits_ == 1 || bits_ == 4 || bits_ == 8;
    if (image_.isNull()) {
        bits_ = 0;
    } else if (indexed) {
        if (image_.format() != QImage::Format_Indexed8 || image_.colorCount() > (1 << bits_))
            image_ = image_.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
        // Converting an image that is indexed already does not reduce its colours. One of 200
        // colours asked for at 4 bits is still over the 16 allowed, so the depth goes up to 8
        // instead.
        if (image_.colorCount() > (1 << bits_)) bits_ = 8;
    } else {
        if (image_.hasAlphaChannel()) {
            image_ = image_.convertToFormat(QImage::Format_ARGB32);
            bits_ = 32;
        } else {
            image_ = image_.convertToFormat(QImage::Format_RGB32);
            if (bits_ != 32) bits_ = 24;
        }
    }
}

DibImage DibImage::fromFile(const QString& name) {
    return fromFile(name, QSize());
}

DibImage DibImage::fromBytes(const QByteArray& fileBytes) {
    return fromBytes(fileBytes, QSize());
}

DibImage DibImage::fromFile(const PictureFile& file, const QSize& bound, QString* why,
                            bool* passing, Qt::AspectRatioMode shape) {
    // Set before the file is opened, so that a failure to open it counts as one that may pass;
    // read() sets it back to false once there is a device to read from.
    if (passing) *passing = true;
    try {
        QFile device;
        if (!file.read(device, why)) return {};
        return read(device, bound, shape, why, passing);
    } catch (const std::bad_alloc&) {
        shortOfMemory(why, passing);
        return {};
    }
}

DibImage DibImage::fromFile(const QString& name, const QSize& bound, QString* why, bool* passing,
                            Qt::AspectRatioMode shape) {
    // Covers PictureFile::open and the making of its argument, which run outside the try block of
    // the overload called here.
    try {
        return fromFile(PictureFile::open(name), bound, why, passing, shape);
    } catch (const std::bad_alloc&) {
        shortOfMemory(why, passing);
        return {};
    }
}

DibImage DibImage::fromBytes(const QByteArray& fileBytes, const QSize& bound) {
    QBuffer buffer;
    buffer.setData(fileBytes);
    buffer.open(QIODevice::ReadOnly);
    return read(buffer, bound, Qt::KeepAspectRatio, nullptr, nullptr);
}

// Checks the header, lets the format's reader fill the builder, and on failure settles `why` and
// `passing`. The return inside the try block is the one that hands out a finished builder's
// picture; the other ways out give a null picture.
DibImage DibImage::read(QIODevice& file, const QSize& bound, Qt::AspectRatioMode shape,
                        QString* why, bool* passing) {
    if (passing) *passing = false;
    QSize whole;
    const PictureFormat* format = nullptr;
    try {
        format = readPictureHeader(file, whole, why);
    } catch (const std::bad_alloc&) {
        shortOfMemory(why, passing);
        return {};
    }
    if (format) {
        PictureBuilder builder(bound, shape);
        try {
            if (format->read(file, builder)) {
                DibImage picture = builder.finish();
                // EXIF tags are read when no bound was given, so a picture read to fit a bound
                // carries none. The rows are finished by now, so it does no harm that the tag
                // reading moves the file's position.
                if (bound.isEmpty() && format->format == ImageFormat::Jpeg)
                    picture.exif_ = jpegExif(file);
                return picture;
            }
        } catch (const std::bad_alloc&) {
            // Recorded in the builder, so that running out of memory here and a shortage the
            // builder met itself are reported by the same code below.
            builder.fail(PictureBuilder::Failure::OutOfMemory);
        }
        if (passing) *passing = builder.failure() == PictureBuilder::Failure::OutOfMemory;
        // A reason the builder gives is more exact than the general sentences below and goes
        // before them.
        if (!builder.reason().isEmpty()) {
            refuse(why, builder.reason());
        } else {
            switch (builder.failure()) {
                case PictureBuilder::Failure::OutOfMemory:
                    refuse(why, notEnoughMemory());
                    break;
                case PictureBuilder::Failure::LayoutTooLarge:
                    refuse(why, QStringLiteral("The picture's file is laid out in parts too large "
                                               "for the program to read. Save it again with a "
                                               "picture program."));
                    break;
                case PictureBuilder::Failure::Damaged:
                case PictureBuilder::Failure::KindNotRead:
                    refuse(why, QStringLiteral("The picture is damaged, cut short or of a kind "
                                               "the program does not read."));
                    break;
            }
        }
    }
    // What the device failed to read may read next time.
    const QString failure = deviceFailure(file);
    // Comes last and replaces the reason set so far, because a disk error while reading looks like
    // a damaged or cut-short picture to the format readers. It also covers a header that was
    // refused.
    if (!failure.isEmpty()) {
        if (passing) *passing = true;
        refuse(why, failure);
    }
    return {};
}

QString DibImage::notEnoughMemory() {
    return QStringLiteral("There is not enough memory for the picture.");
}

QSize DibImage::sizeOfFile(const QString& name, QString* why, bool* passing) {
    try {
        return sizeOfFile(PictureFile::open(name), why, passing);
    } catch (const std::bad_alloc&) {
        shortOfMemory(why, passing);
        return {};
    }
}

QSize DibImage::sizeOfFile(const PictureFile& file, QString* why, bool* passing) {
    if (passing) *passing = true;
    try {
        QFile device;
        QSize size;
        if (!file.read(device, why)) return {};
        const bool read = readPictureHeader(device, size, why);
        // The device is asked after a refused header alone; `passing` then tells a read error from
        // content that will be refused again.
        const QString failure = read ? QString() : deviceFailure(device);
        if (passing) *passing = !failure.isEmpty();
        if (read) return size;
        if (!failure.isEmpty()) refuse(why, failure);
    } catch (const std::bad_alloc&) {
        shortOfMemory(why, passing);
    }
    return {};
}

DibImage DibImage::fromPackedDib(const QByteArray& dib) {
    // The DIB is given a file header and goes through the ordinary BMP reader, so the limits on
    // size apply to it as well. An empty result gives a null picture.
    const QByteArray file = bmpFileFromDib(dib);
    return file.isEmpty() ? DibImage() : fromBytes(file);
}

DibImage DibImage::to32Bit() const {
    if (isNull()) return {};
    DibImage deep(image_.convertToFormat(image_.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                  : QImage::Format_RGB32),
                  32);
    // The constructor starts with no tags, so they are carried over by hand.
    deep.exif_ = exif_;
    return deep;
}

// The picture goes to 32 bits first, even for a turn of 0, and stays so if the turn itself then
// fails. A null picture counts as turned.
bool DibImage::rotate(double degrees, QRgb background) {
    if (isNull()) return true;
    DibImage deep = to32Bit();
    if (deep.isNull()) return false;
    *this = std::move(deep);
    // fmod keeps the sign of its argument, so a negative rest is moved up by a full turn: 450
    // becomes 90, and -90 becomes 270.
    double turn = std::fmod(degrees, 360.0);
    if (turn < 0) turn += 360.0;
    if (turn == 0) return true;
    // Exact quarter turns move whole pixels and lose nothing. Other angles are resampled by the
    // library, which enlarges the picture and fills the new corners with the background colour.
    if (turn == 90 || turn == 180 || turn == 270) {
        const QImage turned = turnQuarters(image_, int(turn) / 90);
        if (turned.isNull()) return false;
        image_ = turned;
        return true;
    }
    const MagickUse use;
    try {
        Magick::Image im = toMagick(image_);
        // ColorRGB takes each channel from 0 to 1, hence the division by 255.
        im.backgroundColor(Magick::ColorRGB(qRed(background) / 255.0, qGreen(background) / 255.0,
                                            qBlue(background) / 255.0));
        im.rotate(turn);
        const bool alpha = image_.hasAlphaChannel();
        const DibImage turned = fromMagick(im);
        if (turned.isNull()) return false;
        const QImage changed =
            turned.image_.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (changed.isNull()) return false;
        takeChanged(changed);
        return true;
    } catch (const Magick::Exception&) {
        // The library could not turn it; the picture stays as it was.
    } catch (const std::bad_alloc&) {
    }
    return false;
}

// The tags are moved out first, because the assignment replaces the whole object with one that has
// none. A null `changed`, the sign of a failed change, leaves picture and tags untouched.
void DibImage::takeChanged(const QImage& changed) {
    if (changed.isNull()) return;
    QList<ExifTag> tags = std::move(exif_);
    *this = DibImage(changed, 32);
    exif_ = std::move(tags);
}

void DibImage::grayscale() {
    if (isNull()) return;
    const QImage changed =
        changedByMagick(image_, [](Magick::Image& im) { im.type(Magick::GrayscaleType); });
    takeChanged(changed);
}

void DibImage::invert() {
    if (isNull()) return;
    const QImage changed = changedByMagick(image_, [](Magick::Image& im) { im.negate(); });
    takeChanged(changed);
}

void DibImage::resize(const QSize& size, ResizeFilter filter, double blur) {
    // Written as !(blur > 0) so that a NaN is turned away too, which blur <= 0 would let through.
    if (isNull() || size.isEmpty() || !(blur > 0)) return;
    Magick::FilterTypes type = Magick::TriangleFilter;
    switch (filter) {
        case ResizeFilter::Bilinear:
            type = Magick::TriangleFilter;
            break;
        case ResizeFilter::Box:
            type = Magick::BoxFilter;
            break;
        case ResizeFilter::Gaussian:
            type = Magick::GaussianFilter;
            break;
        case ResizeFilter::Hamming:
            type = Magick::HammingFilter;
            break;
    }
    const QImage changed = changedByMagick(image_, [&](Magick::Image& im) {
        Magick::Geometry geometry(unsigned(size.width()), unsigned(size.height()));
        // Tells the library to take the size as it is instead of keeping the proportions: 100 by
        // 50 resized to 80 by 80 becomes 80 by 80, not 80 by 40.
        geometry.aspect(true);
        im.resize(geometry, type, blur);
    });
    takeChanged(changed);
}

void DibImage::level(double black, double gamma, double white) {
    // Needs a positive gamma and a white point above the black one; NaN fails these tests as well,
    // and the picture then stays unchanged.
    if (isNull() || !(gamma > 0) || !(white > black)) return;
    // Percentages, so the points mean the same at any quantum depth.
    const QByteArray levels = QByteArray::number(black / 2.55, 'g', 10) + "%," +
                              QByteArray::number(gamma, 'g', 10) + "," +
                              QByteArray::number(white / 2.55, 'g', 10) + "%";
    const QImage changed = changedByMagick(image_, [&](Magick::Image& im) {
        // LevelImage works on the C image in place, so modifyImage first makes sure that no other
        // Magick++ object shares it. The C call throws nothing itself; throwImageException turns
        // its error into the exception that changedByMagick catches.
        im.modifyImage();
        MagickLib::LevelImage(im.image(), levels.constData());
        im.throwImageException();
    });
    takeChanged(changed);
}

void DibImage::lighten(double percent) {
    if (isNull()) return;
    const QImage changed = changedByMagick(
        image_, [&](Magick::Image& im) { im.modulate(std::max(0.0, 100 + percent), 100, 100); });
    takeChanged(changed);
}

bool DibImage::paste(const DibImage& other, const QPoint& at) {
    if (isNull() || other.isNull()) return false;
    // `at` may be negative or partly outside; the paste is refused just when no pixel of `other`
    // would fall on the picture, whose size does not change.
    if (!QRect(at, other.image_.size()).intersects(image_.rect())) return false;
    const QImage changed = changedByMagick(image_, [&](Magick::Image& im) {
        im.composite(toMagick(other.image_), at.x(), at.y(), Magick::OverCompositeOp);
    });
    if (changed.isNull()) return false;
    takeChanged(changed);
    return true;
}

void DibImage::flatten(const DibImage& background, const QColor& colour) {
    if (isNull()) return;
    // A fresh opaque image takes the background, stretched to the picture's size or replaced by
    // `colour` when there is none, and then the picture over it by its alpha. The result is 24
    // bits deep and keeps the tags.
    QImage laid(image_.size(), QImage::Format_RGB32);
    if (laid.isNull()) return;
    QPainter p(&laid);
    if (background.isNull())
        laid.fill(colour);
    else
        p.drawImage(laid.rect(), background.image_);
    p.drawImage(0, 0, image_);
    // Painting has to end before the image is handed on, so that no painter is still active on it
    // when it is copied.
    p.end();
    QList<ExifTag> tags = std::move(exif_);
    *this = DibImage(laid, 24);
    exif_ = std::move(tags);
}

void DibImage::crop(const QRect& rect) {
    // Cut down to what lies inside the picture: 50 columns asked for from x = 80 of a picture 100
    // wide give 20. With no overlap the picture stays whole.
    const QRect part = rect & image_.rect();
    if (isNull() || part.isEmpty()) return;
    image_ = image_.copy(part);
}

QByteArray DibImage::packedDib() const {
    // The depth goes along because an indexed QImage holds a byte per pixel whether the picture
    // stands for 1, 4 or 8 bits.
    return isNull() ? QByteArray() : packDib(image_, bits_);
}

QByteArray DibImage::encoded(ImageFormat format) const {
    if (isNull()) return {};
    if (format == ImageFormat::Bmp) return bmpFileFromDib(packedDib());
    const MagickUse use;
    try {
        Magick::Image im = toMagick(image_);
        // toMagick made 32-bit pixels even of an indexed picture, so the palette is asked for
        // again here. JPEG has no palette and is left out.
        if (bits_ <= 8 && format != ImageFormat::Jpeg) im.type(Magick::PaletteType);
        if (format == ImageFormat::Jpeg) im.quality(90);
        Magick::Blob blob;
        im.write(&blob, coderFor(format));
        // The bytes are copied, as the blob that owns them ends with this block.
        return QByteArray(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
    } catch (const Magick::Exception&) {
        return {};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

bool DibImage::save(const QString& path, ImageFormat format, QString* error) const {
    // Encoding comes before any work on the file, so a picture that cannot be encoded leaves
    // whatever is at `path` as it was.
    const QByteArray bytes = encoded(format);
    if (bytes.isEmpty()) {
        if (error) *error = QStringLiteral("The picture cannot be written in that format.");
        return false;
    }
    return atomicWrite(resolvePath(path), bytes, error);
}

}  // namespace qf::rt
