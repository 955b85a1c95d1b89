/*
 * Builds small device-independent bitmaps by hand or from fixtures and checks them in both
 * directions: wrapped into a BMP file image, and decoded to pixels. The hand-built blocks hold
 * just the header fields, colour table and rows a case needs, so expected offsets can be worked
 * out from their sizes. Fixture pictures go through a packed block and a file on disk, and are
 * compared there with PIL's decoding as an outside judge. Damaged blocks must be refused by the
 * wrapper, the decoder and the file writer alike.
 */
#include "runtime/image/packeddib.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>

#include "harness/startfolderfixture.h"
#include "pilreference.h"
#include "runtime/image/dibimage.h"

using namespace qf::rt;

namespace {

// Reads without a bounds check, so `at` + 4 must lie inside the array; the tests assert the size
// before they use it.
quint32 u32(const QByteArray& b, int at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint16 u16(const QByteArray& b, int at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}

// A 40-byte information header with the given fields and `extra` bytes of
// colour table and pixels behind it.
QByteArray infoDib(quint16 bits, quint32 compression, quint32 colorsUsed, int extra) {
    // The zero fill stands for the fields not set below and for the colour table and pixels.
    QByteArray d(40 + extra, '\0');
    qToLittleEndian<quint32>(40, d.data());
    // The picture is 2 x 2, and rows are padded to 4 bytes: 8 bytes of pixels at 8 bits or less,
    // 16 at 24 bits or 32 bits.
    qToLittleEndian<qint32>(2, d.data() + 4);
    qToLittleEndian<qint32>(2, d.data() + 8);
    qToLittleEndian<quint16>(1, d.data() + 12);
    qToLittleEndian<quint16>(bits, d.data() + 14);
    qToLittleEndian<quint32>(compression, d.data() + 16);
    qToLittleEndian<quint32>(colorsUsed, d.data() + 32);
    return d;
}

// The core header has 16-bit sizes and no compression or colours-used field, so an 8-bit block
// carries the full table: 256 entries of 3 bytes, 768.
QByteArray coreDib(quint16 bits, int extra) {
    QByteArray d(12 + extra, '\0');
    qToLittleEndian<quint32>(12, d.data());
    qToLittleEndian<quint16>(2, d.data() + 4);
    qToLittleEndian<quint16>(2, d.data() + 6);
    qToLittleEndian<quint16>(1, d.data() + 8);
    qToLittleEndian<quint16>(bits, d.data() + 10);
    return d;
}

// A suite name of its own, because googletest does not let TEST and TEST_F share one.
class PackedDibTest : public qf::test::StartFolderTest {};

}  // namespace

// The file header: "BM", the block size + 14, and the pixel offset past the
// header and the colour table of either header kind.
TEST(PackedDib, BmpFileHeaderFields) {
    // Each offset is 14 + header + table. Colours used 0 means a full table, 256 x 4 = 1024 bytes
    // at 8 bits, while 20 colours take 80. Compression 3 puts three 4-byte masks, 12 bytes, behind
    // the header.
    const struct {
        const char* what;
        QByteArray dib;
        quint32 offset;
    } cases[] = {
        {"8 bits, colours used 0", infoDib(8, 0, 0, 1024 + 8), 14 + 40 + 1024},
        {"8 bits, 20 colours used", infoDib(8, 0, 20, 80 + 8), 14 + 40 + 80},
        {"1 bit", infoDib(1, 0, 0, 8 + 8), 14 + 40 + 8},
        {"4 bits", infoDib(4, 0, 0, 64 + 8), 14 + 40 + 64},
        {"24 bits", infoDib(24, 0, 0, 16), 14 + 40},
        {"32 bits with colour masks", infoDib(32, 3, 0, 12 + 16), 14 + 40 + 12},
        {"core header, 8 bits", coreDib(8, 768 + 8), 14 + 12 + 768},
        {"core header, 24 bits", coreDib(24, 16), 14 + 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray file = bmpFileFromDib(c.dib);
        ASSERT_EQ(file.size(), c.dib.size() + 14);
        EXPECT_EQ(file.left(2), QByteArray("BM"));
        EXPECT_EQ(u32(file, 2), quint32(c.dib.size() + 14));
        EXPECT_EQ(u32(file, 6), 0u);
        EXPECT_EQ(u32(file, 10), c.offset);
        EXPECT_EQ(file.mid(14), c.dib);
    }
}

TEST(PackedDib, DamagedHeadersGiveNoFile) {
    // Sound in everything but its size field, so a refusal can come from that field alone.
    QByteArray oddSize = infoDib(24, 0, 0, 16);
    qToLittleEndian<quint32>(20, oddSize.data());
    // The colours-used case guards the size arithmetic: 0xffffffff entries of 4 bytes wrap to
    // 0xfffffffc in 32 bits, which is -4 when signed and would seem to fit the block.
    const struct {
        const char* what;
        QByteArray dib;
    } cases[] = {
        {"empty", QByteArray()},
        {"shorter than its header", infoDib(24, 0, 0, 0).left(30)},
        {"header size 20", oddSize},
        {"colour table beyond the block", infoDib(8, 0, 0, 100)},
        {"huge colours-used value", infoDib(8, 0, 0xffffffffu, 16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(bmpFileFromDib(c.dib).isEmpty());
        EXPECT_TRUE(DibImage::fromPackedDib(c.dib).isNull());
    }
}

// Our packed DIBs at every depth: the header fields, and the file made of
// them reads back in PIL and in our reader with the same pixels and depth.
TEST_F(PackedDibTest, PackedDibsAtEveryDepthReadBack) {
    for (const char* name : {"bmp1.bmp", "bmp4.bmp", "bmp8.bmp", "bmp24.bmp", "arrow.bmp"}) {
        SCOPED_TRACE(name);
        const DibImage src = DibImage::fromFile(qf::test::imageFixture(name));
        ASSERT_FALSE(src.isNull());
        for (const DibImage& img : {src, src.to32Bit()}) {
            const QByteArray dib = img.packedDib();
            const int bits = img.bitsPerPixel();
            ASSERT_GE(dib.size(), 40);
            EXPECT_EQ(u32(dib, 0), 40u);
            EXPECT_EQ(qint32(u32(dib, 4)), img.width());
            EXPECT_EQ(qint32(u32(dib, 8)), img.height());
            EXPECT_EQ(u16(dib, 14), bits);
            // Rows are rounded up to whole 32-bit words: 13 pixels at 24 bits are 312 bits, so 10
            // words or 40 bytes.
            const int stride = ((img.width() * bits + 31) / 32) * 4;
            // A full table of 4-byte entries is expected at 8 bits or less, 4 << 4 = 64 bytes for
            // 4 bits, whatever number of colours the picture uses.
            const int table = bits <= 8 ? 4 << bits : 0;
            EXPECT_EQ(dib.size(), 40 + table + stride * img.height());

            ASSERT_TRUE(writeBmpFile(path("out.bmp"), dib));
            EXPECT_EQ(qf::test::pixelDifference(qf::test::pilDecode(path("out.bmp")), img.image()),
                      "");
            const DibImage back = DibImage::fromPackedDib(dib);
            EXPECT_EQ(back.bitsPerPixel(), bits);
            EXPECT_EQ(qf::test::pixelDifference(back.image(), img.image()), "");
        }
    }
}

// A scanner may hand over the old core header; its colour entries are three
// bytes each.
TEST(PackedDib, CoreHeaderDibsDecode) {
    QFile f(qf::test::imageFixture("os2.bmp"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Without the 14-byte file header there is no pixel offset left, so the decoder has to find
    // the rows from the DIB header.
    const QByteArray dib = f.readAll().mid(14);
    const std::optional<DibHeader> h = readDibHeader(dib);
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->isCore());
    EXPECT_EQ(h->width, 13);
    EXPECT_EQ(h->height, 9);
    EXPECT_EQ(h->bitCount, 24);
    const DibImage img = DibImage::fromPackedDib(dib);
    EXPECT_EQ(qf::test::pixelDifference(img.image(),
                                        qf::test::pilDecode(qf::test::imageFixture("os2.bmp"))),
              "");

    // An 8-bit core DIB: RGB triples, then the rows.
    QByteArray pal = coreDib(8, 768 + 8);
    for (int i = 0; i < 256; ++i) {
        pal[12 + i * 3] = char(i);            // blue
        pal[12 + i * 3 + 1] = char(255 - i);  // green
        pal[12 + i * 3 + 2] = char(7);        // red
    }
    pal[12 + 768] = 1;  // bottom row: entries 1 and 2
    pal[12 + 768 + 1] = 2;
    // Two 8-bit pixels are padded to a 4-byte row, so the second stored row starts at +4; rows are
    // stored bottom-up, which makes it the top one.
    pal[12 + 768 + 4] = 3;  // top row: entries 3 and 4
    pal[12 + 768 + 5] = 4;
    const DibImage eight = DibImage::fromPackedDib(pal);
    ASSERT_FALSE(eight.isNull());
    // Entry 3 holds blue 3, green 255 - 3 = 252 and red 7. Reading the entries as four bytes, or
    // the rows top-down, would give other colours.
    EXPECT_EQ(eight.image().pixel(0, 0), qRgb(7, 252, 3));
    EXPECT_EQ(eight.image().pixel(1, 1), qRgb(7, 253, 2));
}

TEST_F(PackedDibTest, WriteBmpFileRefusesDamagedDibAndLeavesOldFile) {
    writeFile("keep.bmp", "old");
    QString error;
    // The length is given because the literal contains zero bytes, at which a plain conversion
    // would stop.
    EXPECT_FALSE(writeBmpFile(path("keep.bmp"), QByteArray("\x05\0\0\0", 4), &error));
    EXPECT_FALSE(error.isEmpty());
    QFile f(path("keep.bmp"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
}
