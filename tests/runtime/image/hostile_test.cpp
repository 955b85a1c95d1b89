// Pictures made to hurt their reader, each read in every way the program
// reads a file: refused before they take memory or the temp folder. A test
// program of its own, so that its peak memory is its own.
#include <gtest/gtest.h>
#include <magick/api.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>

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
    // Nor any thread of its own, which may fail to start.
    EXPECT_EQ(GetMagickResourceLimit(ThreadsResource), 1);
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
        EXPECT_EQ(cached, why) << cached.toStdString() << " / " << why.toStdString();
    }
    QString why;
    PictureCache cache(64 * kMB);
    EXPECT_TRUE(cache.picture(folder.filePath("missing.bmp"), 0, QSize(), &why).isNull());
    EXPECT_EQ(why, "The file does not exist.");
}

namespace {

int messages = 0;

void countMessage(QtMsgType, const QMessageLogContext&, const QString&) {
    ++messages;
}

// In a process of its own, `path` read no larger than `bound`: the peak
// memory of that, and "1" when the picture read is `colour` all over or
// the reason it was refused; then its `bytes` read alike: whether that gave
// a picture and how many messages were printed on the way.
QList<QByteArray> readInChild(const QString& path, const QByteArray& bytes, const QSize& bound,
                              QRgb colour) {
    return qf::test::inChild([&] {
               QString why;
               const DibImage picture = DibImage::fromFile(path, bound, &why);
               bool all = !picture.isNull();
               const QImage image = picture.image().convertToFormat(QImage::Format_ARGB32);
               for (int y = 0; all && y < image.height(); ++y)
                   for (int x = 0; all && x < image.width(); ++x) all = image.pixel(x, y) == colour;
               const qint64 peak = qf::test::peakMemoryBytes();
               qInstallMessageHandler(countMessage);
               const bool fromBytes = !DibImage::fromBytes(bytes, bound).isNull();
               return QByteArray::number(peak) + '\n' +
                      (picture.isNull() ? why.toUtf8() : QByteArray::number(all)) + '\n' +
                      QByteArray::number(fromBytes) + ' ' + QByteArray::number(messages);
           })
        .split('\n');
}

class OverrunsOfAFormat : public ::testing::TestWithParam<const char*> {};

}  // namespace

// Pictures whose counters run past their limits, each read in a process of
// its own for a preview: shown in their colour, or refused with the
// sentence that says why; either way in little more memory than a small
// picture takes, or what the README allows a progressive JPEG. Shown ones
// read whole and from their bytes show the same.
TEST_P(OverrunsOfAFormat, ShownOrRefusedWithTheirReason) {
    const QString format = QLatin1Char('.') + QLatin1String(GetParam());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QList<qf::test::OverrunPicture> pictures = qf::test::overrunPictures();
    // What reading a small picture takes, the children sharing all else.
    const QString small = qf::test::writeHostilePicture(
        folder.path(), {QStringLiteral("small.bmp"), qf::test::rleBmp(64, 64), 0, {}});
    const QList<QByteArray> baseline =
        readInChild(small, QByteArray(), QSize(300, 200), qRgb(0, 0, 0));
    ASSERT_EQ(baseline.value(1), "1");
    const qint64 base = baseline[0].toLongLong();
    for (const qf::test::OverrunPicture& o : pictures) {
        const QString name = o.picture.name;
        // Each picture is of one of the formats tested.
        EXPECT_TRUE(std::any_of(std::begin(qf::test::kOverrunFormats),
                                std::end(qf::test::kOverrunFormats),
                                [&](const char* f) { return name.endsWith(QLatin1String(f)); }))
            << name.toStdString();
        if (!name.endsWith(format)) continue;
        SCOPED_TRACE(name.toStdString());
        const QString path = qf::test::writeHostilePicture(folder.path(), o.picture);
        EXPECT_EQ(DibImage::sizeOfFile(path), o.picture.header);
        const QList<QByteArray> said =
            readInChild(path, o.picture.bytes, QSize(300, 200), o.colour);
        ASSERT_EQ(said.size(), 3);
        const qint64 peak = said[0].toLongLong() - base;
        // A progressive JPEG holds all its coefficients, at most 256 MB.
        EXPECT_LT(peak, (name.startsWith("progressive") ? 300 : 40) * kMB);
        if (o.reason.isEmpty()) {
            EXPECT_EQ(said[1], "1") << "not shown in its colour";
        } else {
            EXPECT_TRUE(said[1].contains(o.reason.toUtf8())) << said[1].toStdString();
            QString cached;
            PictureCache cache(64 * kMB);
            EXPECT_TRUE(cache.picture(path, 0, QSize(300, 200), &cached).isNull());
            EXPECT_EQ(cached.toUtf8(), said[1]);
        }
        // From the bytes alike, and nothing printed on the way.
        EXPECT_EQ(said[2], o.reason.isEmpty() ? "1 0" : "0 0");
        if (!o.reason.isEmpty() || o.picture.header.width() > 64) {
            QFile::remove(path);
            continue;
        }
        for (const DibImage& picture :
             {DibImage::fromFile(path), DibImage::fromBytes(o.picture.bytes)}) {
            ASSERT_FALSE(picture.isNull());
            EXPECT_EQ(picture.image().size(), o.picture.header);
            EXPECT_FALSE(picture.image().hasAlphaChannel());
            EXPECT_EQ(picture.image().pixel(0, 0), o.colour);
            EXPECT_EQ(picture.image().pixel(picture.width() - 1, picture.height() - 1), o.colour);
        }
        QFile::remove(path);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, OverrunsOfAFormat, ::testing::ValuesIn(qf::test::kOverrunFormats),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// Memory that runs out while a picture is read is said to be the reason,
// in every reader; when libjpeg's buffer of a progressive JPEG's
// coefficients is what does not fit, the JPEG is named for what it is. (The address sanitizer's
// shadow memory needs an address space without a limit.)
TEST(HostilePictures, RunningOutOfMemoryIsSaidSo) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address space cannot be limited under the address sanitizer";
#endif
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QList<qf::test::OverrunPicture> pictures = qf::test::overrunPictures();
    const auto file = [&](const char* name) {
        for (const auto& o : pictures)
            if (o.picture.name == QLatin1String(name))
                return qf::test::writeHostilePicture(folder.path(), o.picture);
        ADD_FAILURE() << name;
        return QString();
    };
    const QString noMemory = QStringLiteral("There is not enough memory for the picture.");
    const QString cmyk = qf::test::writeHostilePicture(
        folder.path(), {QStringLiteral("cmyk.jpg"), qf::test::flatProgressiveJpeg(5600, 5600, 4), 0,
                        QSize(5600, 5600)});
    const struct {
        QString path;
        QSize bound;
        QString reason;
    } cases[] = {
        {file("planes.tif"), QSize(), noMemory},
        {file("progressive8000.jpg"), QSize(7999, 7999), noMemory},
        {file("progressive8000.jpg"), QSize(), noMemory},
        {cmyk, QSize(300, 200),
         QStringLiteral("The picture is a progressive CMYK JPEG that the program cannot read in "
                        "the memory it has. Save it as a standard (baseline) JPEG.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path.toStdString() << " at " << c.bound.width());
        const QByteArray why = qf::test::inChild([&] {
            // Room for 96 MB more than the process takes now.
            QFile statm(QStringLiteral("/proc/self/statm"));
            if (!statm.open(QIODevice::ReadOnly)) return QByteArray("no statm");
            const qint64 pages = statm.readAll().split(' ').value(0).toLongLong();
            const rlim_t room = rlim_t(pages * ::sysconf(_SC_PAGESIZE) + 96 * kMB);
            const rlimit limit{room, room};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) return QByteArray("no limit");
            QString reason;
            const DibImage picture = DibImage::fromFile(c.path, c.bound, &reason);
            return picture.isNull() ? reason.toUtf8() : QByteArray("read");
        });
        EXPECT_EQ(QString::fromUtf8(why), c.reason);
    }
}

// A header read that finds no memory, in each way a file is read (its size,
// a read, the cache that the picture controls and print read through),
// answers as a read short of memory does, for the time being: the same
// cache reads the picture once memory is back.
TEST(HostilePictures, AHeaderReadShortOfMemoryIsSaidSo) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address space cannot be limited under the address sanitizer";
#endif
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage small(64, 48, QImage::Format_RGB32);
    small.fill(QColor(40, 90, 160));
    const QString baseline = folder.filePath(QStringLiteral("baseline.jpg"));
    const QString bmp = folder.filePath(QStringLiteral("small.bmp"));
    ASSERT_TRUE(small.save(baseline, "JPEG") && small.save(bmp, "BMP"));
    const QString progressive = qf::test::writeHostilePicture(
        folder.path(), {QStringLiteral("progressive.jpg"), qf::test::flatProgressiveJpeg(64, 48, 3),
                        0, QSize(64, 48)});
    const QSize preview(32, 24);
    const struct {
        const char* way;
        std::function<QString(const QString& path, bool* passing)> read;
    } ways[] = {
        {"size",
         [](const QString& path, bool* passing) {
             QString why;
             return DibImage::sizeOfFile(path, &why, passing).isEmpty() ? why : "a size";
         }},
        {"read",
         [&](const QString& path, bool* passing) {
             QString why;
             return DibImage::fromFile(path, preview, &why, passing).isNull() ? why : "a picture";
         }},
    };
    const QByteArray noMemory = DibImage::notEnoughMemory().toUtf8();
    for (const QString& path : {baseline, progressive, bmp}) {
        for (const auto& w : ways) {
            SCOPED_TRACE(testing::Message() << w.way << " of " << path.toStdString());
            const QByteArray said = qf::test::inChild([&] {
                if (!qf::test::limitAddressSpace(0)) return QByteArray("no limit");
                bool passing = false;
                QString why;
                {
                    qf::test::AllMemoryTaken taken;
                    why = w.read(path, &passing);
                }
                return why.toUtf8() + (passing ? " (passing)" : "");
            });
            EXPECT_EQ(said.toStdString(), (noMemory + " (passing)").toStdString());
        }
        SCOPED_TRACE(testing::Message() << "the cache of " << path.toStdString());
        const QByteArray said = qf::test::inChild([&] {
            PictureCache cache(kMB);
            if (!qf::test::limitAddressSpace(0)) return QByteArray("no limit");
            QString why;
            {
                qf::test::AllMemoryTaken taken;
                if (!cache.picture(path, 0, preview, &why).isNull()) why = QStringLiteral("read");
            }
            if (!qf::test::limitAddressSpace(-1)) return QByteArray("no lifting");
            const QImage again = cache.picture(path, 0, preview);
            return why.toUtf8() + '\n' + QByteArray::number(again.width()) + 'x' +
                   QByteArray::number(again.height());
        });
        EXPECT_EQ(said.toStdString(), (noMemory + "\n32x24").toStdString());
    }
}

// A name that is no ordinary file is refused without being opened, saying
// what it is instead.
TEST(HostilePictures, NoOrdinaryFileIsNamedForWhatItIs) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pipe = folder.filePath(QStringLiteral("pipe.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder.bmp")));
    const struct {
        QString path;
        const char* what;
    } cases[] = {
        {pipe, "a pipe"},
        {folder.filePath(QStringLiteral("folder.bmp")), "a folder"},
        {QStringLiteral("/dev/null"), "a device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string said = QStringLiteral(
                                     "The file is no ordinary file but %1, which the "
                                     "program does not read.")
                                     .arg(QLatin1String(c.what))
                                     .toStdString();
        QString why;
        EXPECT_TRUE(DibImage::sizeOfFile(c.path, &why).isEmpty());
        EXPECT_EQ(why.toStdString(), said);
        EXPECT_TRUE(DibImage::fromFile(c.path, QSize(300, 200), &why).isNull());
        EXPECT_EQ(why.toStdString(), said);
        PictureCache cache(kMB);
        EXPECT_TRUE(cache.picture(c.path, 0, QSize(300, 200), &why).isNull());
        EXPECT_EQ(why.toStdString(), said);
    }
}
