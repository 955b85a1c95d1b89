// JPEGs of every kind made at run time, small and beyond 100 megapixels,
// read as the program reads them: in gm's colours, and each read in a
// process of its own in the memory of its result and libjpeg's buffers. A
// test program of its own, so that its peak memory is its own.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <QMap>
#include <QTemporaryDir>

#include "harness/hostilepictures.h"
#include "harness/jpegwriter.h"
#include "harness/sharedinput.h"
#include "runtime/image/dibimage.h"
#include "runtime/image/picturecache.h"

using qf::rt::DibImage;
using qf::rt::PictureCache;
using qf::test::JpegColours;
using qf::test::MadeJpeg;

namespace {

const auto* const kTemp = ::testing::AddGlobalTestEnvironment(new qf::test::TempFolderEnvironment);

constexpr qint64 kMB = qint64(1) << 20;

// The sizes pictures are read at: the picture chooser's preview, a design
// on the screen, and a letter page printed at 600 dpi.
const QSize kPreview(180, 200);
const QSize kCanvas(816, 1056);
const QSize kPage(5100, 6600);

const char* nameOf(JpegColours colours) {
    switch (colours) {
        case JpegColours::Grey:
            return "grey";
        case JpegColours::YCbCr420:
            return "420";
        case JpegColours::YCbCr444:
            return "444";
        case JpegColours::Cmyk:
            return "cmyk";
        case JpegColours::Ycck:
            return "ycck";
    }
    return "";
}

QString fileName(const MadeJpeg& jpeg) {
    return QStringLiteral("%1-%2-%3x%4%5.jpg")
        .arg(QLatin1String(nameOf(jpeg.colours)),
             QLatin1String(jpeg.progressive ? "progressive" : "baseline"))
        .arg(jpeg.size.width())
        .arg(jpeg.size.height())
        .arg(QLatin1String(jpeg.noise ? "-noise" : ""));
}

QString written(const QTemporaryDir& folder, const MadeJpeg& jpeg) {
    const QString path = folder.filePath(fileName(jpeg));
    if (!QFile::exists(path)) {
        EXPECT_TRUE(qf::test::writeJpeg(path, jpeg)) << path.toStdString();
    }
    return path;
}

// A large JPEG, made once for the build tree's tests.
QString shared(const MadeJpeg& jpeg) {
    const QString path = qf::test::sharedInput(
        fileName(jpeg), [&](const QString& to) { return qf::test::writeJpeg(to, jpeg); });
    EXPECT_FALSE(path.isEmpty()) << fileName(jpeg).toStdString();
    return path;
}

int largestDifference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

const JpegColours kEveryKind[] = {JpegColours::Grey, JpegColours::YCbCr420, JpegColours::YCbCr444,
                                  JpegColours::Cmyk, JpegColours::Ycck};

}  // namespace

// Noise in every kind, baseline and progressive, read whole: gm's picture
// pixel for pixel, CMYK and YCCK inks inverted as Adobe's programs store them.
TEST(Jpegs, ReadWholeInGmsColours) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const JpegColours colours : kEveryKind) {
        for (const bool progressive : {false, true}) {
            const MadeJpeg jpeg{QSize(61, 37), colours, progressive, true};
            const QString path = written(folder, jpeg);
            SCOPED_TRACE(fileName(jpeg).toStdString());
            const QImage expected = qf::test::readByGm(path);
            ASSERT_EQ(expected.size(), jpeg.size);
            const DibImage picture = DibImage::fromFile(path);
            ASSERT_FALSE(picture.isNull());
            EXPECT_EQ(picture.bitsPerPixel(), colours == JpegColours::Grey ? 8 : 24);
            const QImage got = picture.image().convertToFormat(QImage::Format_RGB32);
            int differing = 0;
            for (int y = 0; y < got.height(); ++y)
                for (int x = 0; x < got.width(); ++x)
                    differing += got.pixel(x, y) != expected.pixel(x, y);
            EXPECT_EQ(differing, 0);
        }
    }
}

// A JPEG of 12-bit samples, which libjpeg here does not decode, is refused
// naming them, from its header on.
TEST(Jpegs, TwelveBitSamplesAreNamed) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = written(folder, {QSize(64, 48), JpegColours::YCbCr420, false, false});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype frame = bytes.indexOf(QByteArrayLiteral("\xff\xc0"));
    ASSERT_GT(frame, 0);
    bytes[frame + 4] = 12;  // the frame's sample precision
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    const QString said =
        QStringLiteral("The picture is a JPEG of 12-bit samples, which the program does not read.");
    QString why;
    EXPECT_TRUE(DibImage::sizeOfFile(path, &why).isEmpty());
    EXPECT_EQ(why, said);
    for (const QSize& bound : {QSize(), kPreview}) {
        EXPECT_TRUE(DibImage::fromFile(path, bound, &why).isNull());
        EXPECT_EQ(why, said);
    }
}

namespace {

// What one read in a child did: the memory it took above what the child
// held before, the size read and its centre pixel, or the reason.
struct ChildRead {
    qint64 took = -1;
    QSize size;
    QRgb centre = 0;
    QString why;
};

ChildRead readInChild(const QString& path, const QSize& bound) {
    const QList<QByteArray> said =
        qf::test::inChild([&] {
            const qint64 before = qf::test::restartPeakMemory();
            QString why;
            const DibImage picture = DibImage::fromFile(path, bound, &why);
            const qint64 took = qf::test::peakMemoryBytes() - before;
            const QImage& image = picture.image();
            const QRgb centre =
                picture.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 2);
            return QByteArray::number(before < 0 ? -1 : took) + '\n' +
                   QByteArray::number(image.width()) + '\n' + QByteArray::number(image.height()) +
                   '\n' + QByteArray::number(centre) + '\n' + why.toUtf8();
        }).split('\n');
    if (said.size() != 5) return {};
    return {said[0].toLongLong(), QSize(said[1].toInt(), said[2].toInt()), QRgb(said[3].toUInt()),
            QString::fromUtf8(said[4])};
}

}  // namespace

namespace {

// A JPEG read at a size, and libjpeg's buffer of all its coefficients that
// a progressive one is allowed.
struct SizedRead {
    MadeJpeg jpeg;
    qint64 buffer;
    QSize bound;
};

std::vector<SizedRead> everyKindAtEverySize() {
    const struct {
        MadeJpeg jpeg;
        qint64 buffer;
    } rows[] = {
        {{QSize(640, 480), JpegColours::Grey, false, false}, 0},
        {{QSize(640, 480), JpegColours::YCbCr420, true, false}, 0},
        {{QSize(640, 480), JpegColours::Cmyk, true, false}, 0},
        {{QSize(640, 480), JpegColours::Ycck, false, false}, 0},
        {{QSize(12000, 12000), JpegColours::Grey, false, false}, 0},
        {{QSize(12000, 12000), JpegColours::YCbCr420, false, false}, 0},
        {{QSize(10240, 10240), JpegColours::YCbCr444, false, false}, 0},
        {{QSize(12000, 12000), JpegColours::Cmyk, false, false}, 0},
        {{QSize(12000, 12000), JpegColours::Ycck, false, false}, 0},
        // Progressive ones at the most libjpeg may hold of them.
        {{QSize(11264, 11264), JpegColours::Grey, true, false}, qint64(11264) * 11264 * 2},
        {{QSize(9440, 9472), JpegColours::YCbCr420, true, false}, qint64(9440) * 9472 * 3},
        {{QSize(5600, 5600), JpegColours::Cmyk, true, false}, qint64(5600) * 5600 * 8},
    };
    std::vector<SizedRead> reads;
    for (const auto& row : rows)
        for (const QSize& bound : {kPreview, kCanvas, kPage})
            reads.push_back({row.jpeg, row.buffer, bound});
    return reads;
}

std::string nameOf(const SizedRead& r) {
    return QStringLiteral("%1_%2_%3x%4_at_%5")
        .arg(QLatin1String(nameOf(r.jpeg.colours)),
             QLatin1String(r.jpeg.progressive ? "progressive" : "baseline"))
        .arg(r.jpeg.size.width())
        .arg(r.jpeg.size.height())
        .arg(r.bound.width())
        .toStdString();
}

void PrintTo(const SizedRead& r, std::ostream* out) {
    *out << nameOf(r);
}

class JpegsAtEverySize : public ::testing::TestWithParam<SizedRead> {};

}  // namespace

// Each kind small and large, read for the preview, the canvas and a page at
// 600 dpi: the fitted size, the centre in the colour gm reads there, and in
// no more memory than the result and, for a progressive JPEG, libjpeg's
// buffer of all its coefficients (within the 256 MB allowed) take.
TEST_P(JpegsAtEverySize, ReadInTheMemoryOfItsResult) {
    const SizedRead& row = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The inner colour gm reads of this kind (flat, so that any size
    // decodes alike there).
    const QImage small =
        qf::test::readByGm(written(folder, {QSize(64, 64), row.jpeg.colours, false, false}));
    ASSERT_FALSE(small.isNull());
    const QRgb inner = small.pixel(32, 32);
    // What a small read takes, the children sharing all else.
    const ChildRead baseline = readInChild(
        written(folder, {QSize(64, 64), JpegColours::YCbCr420, false, false}), kPreview);
    ASSERT_GE(baseline.took, 0) << "no /proc/self/clear_refs";
    const QString path = shared(row.jpeg);
    const ChildRead read = readInChild(path, row.bound);
    const QSize fitted =
        row.jpeg.size.scaled(row.bound, Qt::KeepAspectRatio).boundedTo(row.jpeg.size);
    ASSERT_EQ(read.size, fitted) << read.why.toStdString();
    EXPECT_LE(largestDifference(read.centre, inner), 0);
    const qint64 result = qint64(fitted.width()) * fitted.height() * 4;
    qint64 allowed = result + row.buffer;
#if defined(__SANITIZE_ADDRESS__)
    allowed += allowed / 8;  // the address sanitizer's shadow of what is allocated
#endif
    EXPECT_LT(read.took - baseline.took, allowed + 24 * kMB);
}

INSTANTIATE_TEST_SUITE_P(Kinds, JpegsAtEverySize, ::testing::ValuesIn(everyKindAtEverySize()),
                         [](const ::testing::TestParamInfo<SizedRead>& info) {
                             return nameOf(info.param);
                         });

namespace {

class JpegsShortOfAddressSpace : public ::testing::TestWithParam<qint64> {};

}  // namespace

// A 268-megapixel JPEG read (and turned by an angle) under an address-space
// limit, from barely more than the process holds up to room for a page's
// picture: each read answers with the picture or "not enough memory", and
// the program goes on (no read or turn waits for a thread that cannot
// start); without a limit (-1) it is read at every size, whole too, in
// 1 GB. The children are killed after a minute, far beyond any read, so
// that a hang fails instead of stopping the run. (The address sanitizer's
// shadow memory needs an address space without a limit.)
TEST_P(JpegsShortOfAddressSpace, EachReadAnswers) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address space cannot be limited under the address sanitizer";
#endif
    const qint64 room = GetParam();
    const QString path = shared({QSize(16384, 16384), JpegColours::YCbCr420, false, false});
    for (const QSize& bound : {kPreview, kPage, QSize()}) {
        SCOPED_TRACE(testing::Message() << room << " MB at " << bound.width());
        const QByteArray said = qf::test::inChild([&] {
            ::alarm(60);
            QFile statm(QStringLiteral("/proc/self/statm"));
            if (!statm.open(QIODevice::ReadOnly)) return QByteArray("no statm");
            const qint64 pages = statm.readAll().split(' ').value(0).toLongLong();
            const rlim_t limit = rlim_t(pages * ::sysconf(_SC_PAGESIZE) + room * kMB);
            const rlimit address{limit, limit};
            if (room >= 0 && ::setrlimit(RLIMIT_AS, &address) != 0) return QByteArray("no limit");
            // Turned by an angle, as print turns it, through the library.
            if (bound == kPreview) (void)PictureCache(kMB).picture(path, 30, bound);
            QString why;
            const DibImage picture = DibImage::fromFile(path, bound, &why);
            if (picture.isNull()) return why.toUtf8();
            const QSize fitted = bound.isEmpty()
                                     ? QSize(16384, 16384)
                                     : QSize(16384, 16384).scaled(bound, Qt::KeepAspectRatio);
            return QByteArray(picture.image().size() == fitted ? "shown" : "wrong size");
        });
        if (room < 0)
            EXPECT_EQ(said, "shown");
        else
            EXPECT_TRUE(said == "shown" || said == DibImage::notEnoughMemory().toUtf8())
                << said.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Rooms, JpegsShortOfAddressSpace,
                         ::testing::Values(0, 16, 48, 96, 160, 320, 480, -1),
                         [](const ::testing::TestParamInfo<qint64>& info) {
                             return info.param < 0 ? std::string("unlimited")
                                                   : std::to_string(info.param) + "MB";
                         });
