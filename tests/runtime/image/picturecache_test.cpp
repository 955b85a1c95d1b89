#include "runtime/image/picturecache.h"

#include <gtest/gtest.h>

#include <QFile>

#include "harness/startfolderfixture.h"
#include "runtime/image/dibimage.h"

using qf::rt::DibImage;
using qf::rt::ImageFormat;
using qf::rt::PictureCache;

namespace {

class PictureCacheTest : public qf::test::StartFolderTest {
protected:
    static void write(const QString& name, QSize size, QRgb colour, ImageFormat format) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(DibImage(image, 24).save(name, format));
    }
};

}  // namespace

TEST_F(PictureCacheTest, SamePictureUntilTheFileIsReplaced) {
    write("photo.jpg", {400, 200}, qRgb(200, 0, 0), ImageFormat::Jpeg);
    PictureCache cache(64 << 20);
    const QImage first = cache.picture("photo.jpg", 0);
    ASSERT_EQ(first.size(), QSize(400, 200));
    EXPECT_EQ(cache.picture("photo.jpg", 0).cacheKey(), first.cacheKey());
    EXPECT_EQ(cache.picture("PHOTO.JPG", 0).cacheKey(), first.cacheKey());  // one file
    EXPECT_EQ(cache.decodes(), 1);

    // Turned: another picture, turned; the unturned one is still kept.
    const QImage turned = cache.picture("photo.jpg", 90);
    EXPECT_EQ(turned.size(), QSize(200, 400));
    EXPECT_NE(turned.cacheKey(), first.cacheKey());
    EXPECT_EQ(cache.picture("photo.jpg", 0).cacheKey(), first.cacheKey());

    // Replaced by a file of the same size and name: read anew.
    write("photo.jpg", {400, 200}, qRgb(0, 0, 200), ImageFormat::Jpeg);
    const QImage replaced = cache.picture("photo.jpg", 0);
    EXPECT_NE(replaced.cacheKey(), first.cacheKey());
    EXPECT_GT(qBlue(replaced.pixel(10, 10)), 150);
    EXPECT_EQ(cache.picture("photo.jpg", 90).size(), QSize(200, 400));
    EXPECT_GT(qBlue(cache.picture("photo.jpg", 90).pixel(10, 10)), 150);

    // Removed: nothing, and nothing of it kept.
    ASSERT_TRUE(QFile::remove("photo.jpg"));
    EXPECT_TRUE(cache.picture("photo.jpg", 0).isNull());
    EXPECT_EQ(cache.bytes(), 0);
    EXPECT_TRUE(cache.picture("nofile.bmp", 0).isNull());
}

// Asked to cover a box, the cache decodes no more than needed, turn
// included, and never more than the file holds.
TEST_F(PictureCacheTest, DecodesAsLargeAsTheBoxNeeds) {
    write("wide.jpg", {1200, 600}, qRgb(0, 120, 0), ImageFormat::Jpeg);
    write("wide.bmp", {1200, 600}, qRgb(0, 120, 0), ImageFormat::Bmp);
    const struct {
        const char* file;
        int degrees;
        QSize cover;
        QSize expected;
    } cases[] = {
        {"wide.jpg", 0, {300, 100}, {300, 150}},    // the width decides
        {"wide.jpg", 0, {100, 100}, {200, 100}},    // the height decides
        {"wide.jpg", 90, {100, 300}, {300, 150}},   // turned, then covering
        {"wide.bmp", 180, {600, 300}, {600, 300}},  // not only JPEG
        {"wide.jpg", 0, {2400, 100}, {1200, 600}},  // never more than the file
        {"wide.jpg", 0, {}, {1200, 600}},           // the whole picture
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.degrees));
        PictureCache cache(64 << 20);
        const QImage image = cache.picture(c.file, c.degrees, c.cover);
        const QSize turned = c.degrees % 180 ? c.expected.transposed() : c.expected;
        EXPECT_EQ(image.size(), turned);
    }
}

// What the cache answers without reading the file, and what it must read
// for: a picture kept at the size asked, a missing file and one known to hold
// no picture answer at once; another size, another turn, a replaced file
// and a file not yet seen are read.
TEST_F(PictureCacheTest, HoldsWhatItAnswersWithoutReading) {
    write("wide.bmp", {1200, 600}, qRgb(0, 120, 0), ImageFormat::Bmp);
    QFile text("text.bmp");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    ASSERT_GT(text.write("no picture"), 0);
    text.close();
    PictureCache cache(64 << 20);
    EXPECT_FALSE(cache.holds("wide.bmp", 0, {300, 150}));
    ASSERT_FALSE(cache.picture("wide.bmp", 0, {300, 150}).isNull());
    EXPECT_TRUE(cache.picture("text.bmp", 0).isNull());
    const struct {
        const char* file;
        int degrees;
        QSize cover;
        bool held;
    } cases[] = {
        {"wide.bmp", 0, {300, 150}, true},    // as read
        {"WIDE.BMP", 0, {300, 150}, true},    // one file
        {"wide.bmp", 0, {300, 100}, true},    // the same decode covers it
        {"wide.bmp", 0, {600, 300}, false},   // larger
        {"wide.bmp", 0, {}, false},           // whole
        {"wide.bmp", 90, {150, 300}, false},  // turned
        {"text.bmp", 0, {}, true},            // no picture: answered at once
        {"missing.bmp", 0, {}, true},         // no file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.cover.width()));
        EXPECT_EQ(cache.holds(c.file, c.degrees, c.cover), c.held);
    }
    const int decodes = cache.decodes();
    cache.picture("wide.bmp", 0, {300, 100});
    EXPECT_EQ(cache.decodes(), decodes);
    write("wide.bmp", {1200, 600}, qRgb(0, 0, 120), ImageFormat::Bmp);  // replaced
    EXPECT_FALSE(cache.holds("wide.bmp", 0, {300, 150}));
}

TEST_F(PictureCacheTest, KeepsWithinItsLimitDroppingTheOldest) {
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
        write(name, {256, 256}, qRgb(1, 2, 3), ImageFormat::Bmp);  // 256 KB each at 32 bits
    PictureCache cache(600 << 10);
    const qint64 a = cache.picture("a.bmp", 0).cacheKey();
    const qint64 b = cache.picture("b.bmp", 0).cacheKey();
    cache.picture("a.bmp", 0);  // a is now the most recent
    cache.picture("c.bmp", 0);  // b goes
    EXPECT_LE(cache.bytes(), cache.limit());
    EXPECT_EQ(cache.picture("a.bmp", 0).cacheKey(), a);
    EXPECT_EQ(cache.decodes(), 3);
    EXPECT_NE(cache.picture("b.bmp", 0).cacheKey(), b);
    EXPECT_EQ(cache.decodes(), 4);

    int made = 0;
    const auto make = [&made] {
        ++made;
        return QImage(8, 8, QImage::Format_ARGB32);
    };
    const qint64 derived = cache.derived("layer", make).cacheKey();
    EXPECT_EQ(cache.derived("layer", make).cacheKey(), derived);
    EXPECT_EQ(made, 1);
    cache.clear();
    EXPECT_EQ(cache.bytes(), 0);
}

// A file whose header reads but whose pixels do not is decoded once at a
// size while it is unchanged (a sheet of its cards asks again and again),
// with the same reason each time; replaced, it is read anew.
TEST_F(PictureCacheTest, AFileThatCannotBeDecodedIsNotTriedAgainUntilItChanges) {
    write("cut.bmp", {400, 200}, qRgb(200, 0, 0), ImageFormat::Bmp);
    QFile file("cut.bmp");
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() / 2));
    file.close();
    PictureCache cache(64 << 20);
    for (int i = 0; i < 3; ++i) {
        QString why;
        EXPECT_TRUE(cache.picture("cut.bmp", 0, QSize(100, 50), &why).isNull());
        EXPECT_EQ(why, "The picture is damaged, cut short or of a kind the program does not read.");
    }
    EXPECT_EQ(cache.decodes(), 1);
    EXPECT_TRUE(cache.picture("cut.bmp", 0, QSize(200, 100)).isNull());
    EXPECT_EQ(cache.decodes(), 2);
    write("cut.bmp", {400, 200}, qRgb(0, 0, 200), ImageFormat::Bmp);
    EXPECT_FALSE(cache.picture("cut.bmp", 0, QSize(100, 50)).isNull());
    EXPECT_EQ(cache.decodes(), 3);
}

// A file the disk or the network fails to read may read next time: the
// failure is said, and not remembered as the file's content would be. (This
// process's own memory, read from where nothing is mapped, is such a file.)
TEST_F(PictureCacheTest, AFileThatFailsToReadIsTriedAgain) {
    const QString failing = QStringLiteral("/proc/self/mem");
    write("text.bmp", {4, 4}, qRgb(0, 0, 0), ImageFormat::Bmp);
    QFile text("text.bmp");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_GT(text.write("no picture"), 0);
    text.close();
    PictureCache cache(64 << 20);
    for (int i = 0; i < 2; ++i) {
        QString why;
        EXPECT_TRUE(cache.picture(failing, 0, QSize(100, 50), &why).isNull());
        EXPECT_TRUE(why.startsWith("The file cannot be read: ")) << why.toStdString();
        EXPECT_FALSE(cache.holds(failing, 0, QSize(100, 50)));
        EXPECT_TRUE(cache.picture("text.bmp", 0, QSize(100, 50), &why).isNull());
        EXPECT_EQ(why, "The file is no BMP, JPEG, PCX or TIFF picture.");
        EXPECT_TRUE(cache.holds("text.bmp", 0, QSize(100, 50)));
    }
}
