// TIFFs of the kinds libtiff reads beyond the common ones, written here by
// libtiff: read in gm's colours, or refused naming the kind not read.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <vector>

#include "harness/hostilepictures.h"
#include "runtime/image/dibimage.h"

using qf::rt::DibImage;

namespace {

// A TIFF all of one colour: grey 0.2, or red 0.2, green 0.5, blue 0.8, and
// an alpha of 0 when it has one (unassociated, so unset by its writer).
struct TiffKind {
    // Serves as the file name in the test's folder and, up to the dot, as the name of the test
    // case, so that part must be unique and hold only letters, digits or underscores.
    const char* name;
    int width, height;
    // `samples` counts the alpha too, so red, green, blue and alpha make 4. The last three take
    // libtiff's constants.
    uint16_t bits, samples, format, photometric, planar;
    // The edge of a square tile, which TIFF requires to be a multiple of 16.
    uint32_t tile;  // 0: strips of 16 rows
    uint16_t compression;
    bool alpha;
    const char* refusal;  // empty: read
};

// One stored sample of `value` (0 to 1) at `index` of `row`.
void putSample(std::vector<uchar>& row, size_t index, const TiffKind& k, double value) {
    // Floating point is tested before the integer depths, since 32 bits occurs in both. Samples
    // are copied in the machine's own byte order, which is also the order libtiff gives a new file
    // by default.
    if (k.format == SAMPLEFORMAT_IEEEFP && k.bits == 32) {
        const float f = float(value);
        std::memcpy(row.data() + index * 4, &f, 4);
    } else if (k.format == SAMPLEFORMAT_IEEEFP) {
        std::memcpy(row.data() + index * 8, &value, 8);
    } else if (k.bits == 8) {
        // Adding 0.5 rounds to the nearest step: 0.5 x 255 = 127.5 is stored as 128.
        row[index] = uchar(value * 255 + 0.5);
    } else if (k.bits == 16) {
        const uint16_t v = uint16_t(value * 65535 + 0.5);
        std::memcpy(row.data() + index * 2, &v, 2);
    } else if (k.bits == 32) {
        // The sum is done in double, which holds every 32-bit integer exactly; a float would not.
        const uint32_t v = uint32_t(value * 4294967295.0 + 0.5);
        std::memcpy(row.data() + index * 4, &v, 4);
    } else {
        // The remaining depths, 4, 12 and 24 bits, are packed without gaps, highest bit first. At
        // 12 bits, sample 1 starts at bit 12, which is the 0x08 bit of byte 1. Bits are only ever
        // set here, so the row has to start as zeros.
        const uint v = uint(value * ((1 << k.bits) - 1) + 0.5);
        const size_t bit = index * k.bits;
        for (int b = 0; b < k.bits; ++b)
            if (v & (1u << (k.bits - 1 - b))) row[(bit + b) / 8] |= uchar(0x80 >> ((bit + b) % 8));
    }
}

// False when the file cannot be created or a tile or row cannot be written.
bool writeTiff(const QString& path, const TiffKind& k) {
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif) return false;
    // TIFFSetField takes variable arguments and cannot convert them, so each value must already
    // have the type libtiff expects for its tag.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(k.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(k.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, k.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, k.samples);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, k.format);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, k.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, k.planar);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, k.compression);
    if (k.alpha) {
        // This tag takes a count and a pointer. It declares the fourth sample to be an alpha by
        // which the colours have not been multiplied.
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // The tile tags make the file a tiled one; without them it is stored in strips, and it must
    // then be written by rows.
    if (k.tile) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, k.tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, k.tile);
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16u);
    }
    const double values[] = {0.2, 0.5, 0.8};
    const int colours = k.samples - (k.alpha ? 1 : 0);
    // Stored apart, each sample has a plane of its own with one value per pixel; stored together,
    // a single plane holds all the samples of a pixel side by side.
    const bool apart = k.planar == PLANARCONFIG_SEPARATE;
    const int planes = apart ? k.samples : 1;
    const int perPixel = apart ? 1 : k.samples;
    // A tile is filled to its whole width and height, even where it reaches beyond the picture.
    // For strips the buffer is a single row.
    const int across = k.tile ? int(k.tile) : k.width;
    const int rows = k.tile ? int(k.tile) : 1;
    // Rounded up to whole bytes: 16 pixels of three 12-bit samples are 576 bits, so 72 bytes.
    const size_t rowBytes = (size_t(across) * perPixel * k.bits + 7) / 8;
    bool ok = true;
    for (int plane = 0; plane < planes && ok; ++plane) {
        // One tile or row per plane is enough, since the picture has one colour: the same buffer
        // is written at every position.
        std::vector<uchar> data(rowBytes * rows);
        for (int r = 0; r < rows; ++r) {
            std::vector<uchar> row(rowBytes);
            for (int x = 0; x < across; ++x)
                for (int s = 0; s < perPixel; ++s) {
                    // The plane number tells which colour is being written when the samples are
                    // apart; otherwise the position within the pixel does. Samples past the
                    // colours are alpha and get 0.
                    const int sample = apart ? plane : s;
                    putSample(row, size_t(x) * perPixel + s, k,
                              sample < colours ? values[sample % 3] : 0.0);
                }
            std::memcpy(data.data() + rowBytes * r, row.data(), rowBytes);
        }
        if (k.tile) {
            // A 50 x 40 picture with tiles of 16 takes lefts 0, 16, 32 and 48 and tops 0, 16 and
            // 32, twelve tiles, of which those at left 48 show just 2 columns.
            for (int top = 0; top < k.height && ok; top += int(k.tile))
                for (int left = 0; left < k.width && ok; left += int(k.tile))
                    ok = TIFFWriteTile(tif, data.data(), uint32_t(left), uint32_t(top), 0,
                                       uint16_t(plane)) >= 0;
        } else {
            // Rows are written from top to bottom within a plane, and one plane is finished before
            // the next begins.
            for (int y = 0; y < k.height && ok; ++y)
                ok = TIFFWriteScanline(tif, data.data(), uint32_t(y), uint16_t(plane)) >= 0;
        }
    }
    // Reached after a failed write too, so the handle is released either way.
    TIFFClose(tif);
    return ok;
}

std::vector<TiffKind> tiffKinds() {
    constexpr uint16_t kUint = SAMPLEFORMAT_UINT;
    constexpr uint16_t kFloat = SAMPLEFORMAT_IEEEFP;
    constexpr uint16_t kGrey = PHOTOMETRIC_MINISBLACK;
    constexpr uint16_t kRgb = PHOTOMETRIC_RGB;
    constexpr uint16_t kTogether = PLANARCONFIG_CONTIG;
    constexpr uint16_t kApart = PLANARCONFIG_SEPARATE;
    constexpr uint16_t kNone = COMPRESSION_NONE;
    // The 10000 x 4500 picture needs 3 x 2 tiles of 4096 x 4096 x 3 bytes, about 50 MB each and
    // 300 MB together; deflate keeps its file small, as it has a single colour.
    return {
        {"tiles16.tif", 50, 40, 8, 3, kUint, kRgb, kTogether, 16, kNone, false, ""},
        {"tiles16grey.tif", 50, 40, 8, 1, kUint, kGrey, kTogether, 16, kNone, false, ""},
        {"tiles4096.tif", 10000, 4500, 8, 3, kUint, kRgb, kTogether, 4096,
         COMPRESSION_ADOBE_DEFLATE, false, ""},
        {"grey12.tif", 64, 48, 12, 1, kUint, kGrey, kTogether, 0, kNone, false, ""},
        {"grey32.tif", 64, 48, 32, 1, kUint, kGrey, kTogether, 0, kNone, false, ""},
        {"greyfloat.tif", 64, 48, 32, 1, kFloat, kGrey, kTogether, 0, kNone, false, ""},
        {"rgbfloat.tif", 64, 48, 32, 3, kFloat, kRgb, kTogether, 0, kNone, false, ""},
        {"rgbfloatplanes.tif", 64, 48, 32, 3, kFloat, kRgb, kApart, 0, kNone, false, ""},
        {"rgb4.tif", 64, 48, 4, 3, kUint, kRgb, kTogether, 0, kNone, false, ""},
        {"rgb12tiles.tif", 64, 48, 12, 3, kUint, kRgb, kTogether, 16, kNone, false, ""},
        {"alpha0.tif", 64, 48, 8, 4, kUint, kRgb, kTogether, 0, kNone, true, ""},
        {"alpha0tiles.tif", 64, 48, 8, 4, kUint, kRgb, kTogether, 16, kNone, true, ""},
        {"alpha0planes.tif", 64, 48, 8, 4, kUint, kRgb, kApart, 0, kNone, true, ""},
        {"greydouble.tif", 64, 48, 64, 1, kFloat, kGrey, kTogether, 0, kNone, false,
         "The picture has 64-bit floating-point samples, which the program does not read."},
        {"signed.tif", 64, 48, 16, 1, SAMPLEFORMAT_INT, kGrey, kTogether, 0, kNone, false,
         "The picture has signed samples, which the program does not read."},
        {"grey24.tif", 64, 48, 24, 1, kUint, kGrey, kTogether, 0, kNone, false,
         "The picture has 24-bit samples, which the program does not read."},
    };
}

class TiffKinds : public ::testing::TestWithParam<TiffKind> {};

// Googletest finds this by the argument's namespace and shows the kind's name in its messages;
// otherwise it would print the bytes of the struct.
void PrintTo(const TiffKind& k, std::ostream* out) {
    *out << k.name;
}

}  // namespace

// Tiles padded to their full size at the picture's edges and stored without
// compression, tiles of 4096 x 4096 across a picture wider than two of them,
// 4-, 12- and 32-bit samples, 32-bit floating point, and an unassociated
// alpha that is 0 everywhere (read in strips, tiles and planes): shown in
// gm's colours (within the rounding of 12 bits), opaque. Kinds the program
// does not read say which.
TEST_P(TiffKinds, ReadInGmsColoursOrRefusedNamingTheKind) {
    const TiffKind& k = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QLatin1String(k.name));
    ASSERT_TRUE(writeTiff(path, k));
    // gm is asked only about the kinds that should be read; for a refused one the message is the
    // whole expectation.
    const QImage gm = *k.refusal ? QImage() : qf::test::readByGm(path);
    // Each kind is read whole and again within a bound, and a refusal must give the same reason
    // both times.
    for (const QSize bound : {QSize(), QSize(40, 30)}) {
        QString why;
        const DibImage picture = DibImage::fromFile(path, bound, &why);
        if (*k.refusal) {
            EXPECT_TRUE(picture.isNull());
            EXPECT_EQ(why, QLatin1String(k.refusal));
            // Goes on to the other bound; there are no pixels to compare for a refused kind.
            continue;
        }
        ASSERT_FALSE(picture.isNull()) << why.toStdString();
        const QImage& image = picture.image();
        EXPECT_FALSE(image.hasAlphaChannel());
        // gm truncates where 12 bits are scaled to 8; they are rounded here.
        const QRgb got = image.pixel(image.width() / 2, image.height() / 2);
        ASSERT_FALSE(gm.isNull());
        // The centres are compared, so the two pictures may differ in size, as they can when a
        // bound was given.
        const QRgb expected = gm.pixel(gm.width() / 2, gm.height() / 2);
        // A step of 1 is allowed per channel: 0.5 is stored as 2048 in 12 bits, and 2048 x 255 /
        // 4095 = 127.5 and a little, which is 128 rounded but 127 truncated.
        EXPECT_LE(std::max({std::abs(qRed(got) - qRed(expected)),
                            std::abs(qGreen(got) - qGreen(expected)),
                            std::abs(qBlue(got) - qBlue(expected))}),
                  1)
            << std::hex << got << " " << expected;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TiffKinds, ::testing::ValuesIn(tiffKinds()),
                         [](const ::testing::TestParamInfo<TiffKind>& info) {
                             // Googletest does not accept a dot in a parameter's name, so
                             // "grey12.tif" becomes "grey12".
                             const std::string name = info.param.name;
                             return name.substr(0, name.find('.'));
                         });
