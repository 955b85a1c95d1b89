// Pictures made to hurt their reader, each read in every way the program
// reads a file: refused before they take memory or the temp folder. A test
// program of its own, so that its peak memory is its own.
#include <gtest/gtest.h>
#include <magick/api.h>

#include <QFile>
#include <QTemporaryDir>

#include "harness/hostilepictures.h"
#include "runtime/image/dibimage.h"
#include "runtime/image/magick.h"
#include "runtime/image/picturecache.h"

using qf::rt::DibImage;
using qf::rt::PictureCache;

namespace {

const auto* const kTemp = ::testing::AddGlobalTestEnvironment(new qf::test::TempFolderEnvironment);

constexpr qint64 kMB = qint64(1) << 20;

}  // namespace

TEST(HostilePictures, RefusedBeforeTheyTakeMemoryOrTheTempFolder) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString temp = qf::test::testTempFolder();
    for (const qf::test::HostilePicture& picture : qf::test::hostilePictures()) {
        SCOPED_TRACE(picture.name.toStdString());
        const QString path = qf::test::writeHostilePicture(folder.path(), picture);
        const qint64 before = qf::test::diskUsage(temp);
        EXPECT_EQ(DibImage::sizeOfFile(path), picture.header);
        EXPECT_TRUE(DibImage::fromFile(path).isNull());
        EXPECT_TRUE(DibImage::fromFile(path, QSize(300, 200)).isNull());
        PictureCache cache(64 * kMB);
        EXPECT_TRUE(cache.picture(path, 0, QSize(300, 200)).isNull());
        EXPECT_TRUE(cache.picture(path, 90).isNull());
        if (picture.sparseSize == 0) {
            EXPECT_TRUE(DibImage::fromBytes(picture.bytes).isNull());
            EXPECT_TRUE(DibImage::fromBytes(picture.bytes, QSize(300, 200)).isNull());
        }
        EXPECT_LE(qf::test::diskUsage(temp) - before, kMB);
        QFile::remove(path);
    }
    EXPECT_LT(qf::test::peakMemoryBytes(), 300 * kMB);
    // The library may keep no pixel cache on disk at all.
    qf::rt::ensureMagick();
    EXPECT_EQ(GetMagickResourceLimit(DiskResource), 0);
    EXPECT_EQ(GetMagickResourceLimit(MapResource), 0);
    EXPECT_EQ(GetMagickResourceLimit(PixelsResource), qf::rt::kMaxPicturePixels);
}

// The ceiling is exact: up to it a header is taken (and only the header is
// read), one pixel beyond it the file is refused.
TEST(HostilePictures, TheCeilingIsExact) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const struct {
        int width, height;
        bool taken;
    } cases[] = {
        {16384, 16384, true}, {16384, 16385, false}, {qf::rt::kMaxPictureSide, 100, true},
        {32768, 100, false},  {100, 32768, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const QString path = qf::test::writeHostilePicture(
            folder.path(),
            {QStringLiteral("edge.bmp"), qf::test::rleBmp(c.width, c.height), 0, {}});
        EXPECT_EQ(DibImage::sizeOfFile(path), c.taken ? QSize(c.width, c.height) : QSize());
    }
}

// A refused file comes with the reason, for the caller to name it with.
TEST(HostilePictures, EachRefusalSaysWhy) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"deflated.tif", "larger than the program reads"},
        {"rle100k.bmp", "larger than the program reads"},
        {"largest.pcx", "larger than the program reads"},
        {"progressive.jpg", "larger than the program reads"},
        {"nodata.tif", "damaged, cut short"},
        {"truncated.jpg", "damaged"},
        {"sparse.tif", "larger than 1 GiB"},
        {"empty.bmp", "no BMP, JPEG, PCX or TIFF picture"},
        {"text.jpg", "no BMP, JPEG, PCX or TIFF picture"},
    };
    const QList<qf::test::HostilePicture> pictures = qf::test::hostilePictures();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto picture = std::find_if(pictures.begin(), pictures.end(),
                                          [&](const auto& p) { return p.name == c.name; });
        ASSERT_NE(picture, pictures.end());
        const QString path = qf::test::writeHostilePicture(folder.path(), *picture);
        QString why;
        EXPECT_TRUE(DibImage::fromFile(path, QSize(300, 200), &why).isNull());
        EXPECT_TRUE(why.contains(QLatin1String(c.reason))) << why.toStdString();
        QString cached;
        PictureCache cache(64 * kMB);
        EXPECT_TRUE(cache.picture(path, 0, QSize(300, 200), &cached).isNull());
        EXPECT_EQ(cached, why);
    }
    QString why;
    PictureCache cache(64 * kMB);
    EXPECT_TRUE(cache.picture(folder.filePath("missing.bmp"), 0, QSize(), &why).isNull());
    EXPECT_EQ(why, "The file does not exist.");
}
