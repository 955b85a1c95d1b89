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
#include <QProcess>
#include <QTemporaryDir>

#include "harness/filebytes.h"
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
    const QString path =
        qf::test::sharedInput(fileName(jpeg), qf::test::jpegWriterVersion(),
                              [&](const QString& to) { return qf::test::writeJpeg(to, jpeg); });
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

using qf::test::limitAddressSpace;

// A photo read whole fits, but its turn does not (turnsShortOfMemory). The
// turn fails for memory, keeps nothing, and with memory back the same cache
// reads and turns it.
TEST(Jpegs, ATurnShortOfMemoryFailsAndIsTriedAgain) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address space cannot be limited under the address sanitizer";
#endif
    const QString path = shared({qf::test::kTurnedPhoto, JpegColours::YCbCr420, false, false});
    for (const qf::test::TurnShortOfMemory& c : qf::test::turnsShortOfMemory()) {
        if (c.step) continue;  // rising rooms: tried through the picture control
        SCOPED_TRACE(testing::Message() << c.degrees << " degrees in " << c.room << " MB");
        const QByteArray said = qf::test::inChild([&] {
            ::alarm(60);
            PictureCache cache(512 * kMB);
            if (!limitAddressSpace(c.room)) return QByteArray("no limit");
            QString why;
            const bool turned = !cache.picture(path, c.degrees, QSize(), &why).isNull();
            const bool held = cache.holds(path, c.degrees);
            if (!limitAddressSpace(-1)) return QByteArray("no lifting");
            const QImage again = cache.picture(path, c.degrees);
            return QByteArray(turned ? "turned" : why.toUtf8()) + '\n' +
                   QByteArray(held ? "held" : "not held") + '\n' +
                   QByteArray::number(again.width()) + 'x' + QByteArray::number(again.height()) +
                   '\n' + QByteArray::number(cache.decodes());
        });
        const QByteArray expected = DibImage::notEnoughMemory().toUtf8() + "\nnot held\n" +
                                    QByteArray::number(c.turned.width()) + 'x' +
                                    QByteArray::number(c.turned.height()) + "\n2";
        EXPECT_EQ(said.toStdString(), expected.toStdString());
    }
}

namespace {

QString writtenBytes(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes) {
    const QString path = folder.filePath(name);
    qf::test::writeAll(path, bytes);
    return path;
}

const QString kDamaged =
    QStringLiteral("The picture is damaged, cut short or of a kind the program does not read.");
const QString kCutShort = QStringLiteral("The picture is damaged: its file is cut short.");

// A progressive JPEG of `side` x `side`, one grey component, coded
// arithmetically: its DC scan given only `data`, then the end of the picture.
QByteArray arithmeticJpeg(int side, const QByteArray& data) {
    QByteArray b("\xff\xd8\xff\xdb", 4);
    b.append('\0').append('\x43').append('\0').append(QByteArray(64, '\1'));
    b.append("\xff\xca\0\x0b\x08", 5);
    b.append(char(side >> 8)).append(char(side & 0xff));
    b.append(char(side >> 8)).append(char(side & 0xff));
    b.append("\x01\x01\x11\x00", 4);
    b.append("\xff\xda\0\x08\x01\x01\x00\x00\x00\x00", 10);
    return b.append(data).append("\xff\xd9", 2);
}

}  // namespace

// A JPEG whose only fault leaves its pixels whole is read in gm's colours:
// stray bytes before a marker of the header, a JFIF header of a later
// version, an Adobe header with an unknown colour transform, a baseline scan
// that leaves its spectral range at 0, a Huffman-coded file that lacks only
// its final mark (a progressive one too, in any colours). Damaged data is refused, saying
// "cut short" where the file ends first: a wrong byte in the data (the
// decoder then finishes before the data does, or stumbles), a file cut in
// its last bytes, an arithmetic-coded one cut anywhere, even of its end
// mark alone, and a progressive one that ends between its scans.
TEST(Jpegs, HarmlessQuirksAreReadInGmsColours) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray plain =
        qf::test::readAll(written(folder, {QSize(61, 37), JpegColours::YCbCr420, false, true}));
    const qsizetype jfif = plain.indexOf(QByteArrayLiteral("JFIF\0"));
    const qsizetype huffman = plain.indexOf(QByteArrayLiteral("\xff\xc4"));
    const qsizetype scan = plain.indexOf(QByteArrayLiteral("\xff\xda"));
    ASSERT_TRUE(jfif == 6 && huffman > 0 && scan > 0);
    ASSERT_TRUE(plain.endsWith("\xff\xd9"));
    // The scan's header: marker, length, 3 components of 2 bytes, then the
    // first and last coefficient of its spectral range.
    const qsizetype spectralEnd = scan + 2 + 2 + 1 + 3 * 2 + 1;
    ASSERT_EQ(plain[spectralEnd], char(63));
    QByteArray noSpectralRange = plain;
    noSpectralRange[spectralEnd] = 0;
    const qsizetype data = scan + 2 + 12;
    // Bits changed in one byte of the data, no marker made or unmade, where
    // gm shows the picture garbled and libjpeg's only word is of bytes left
    // over after the scan's data.
    QByteArray flipped;
    for (qsizetype at = data + 40; flipped.isEmpty() && at < plain.size() - 40; at += 37) {
        QByteArray bytes = plain;
        bytes[at] = char(plain[at] ^ 0x24);
        if (plain[at - 1] == char(0xff) || plain[at] == char(0xff) || bytes[at] == char(0xff))
            continue;
        QProcess gm;
        gm.start(QStringLiteral("gm"), {QStringLiteral("convert"),
                                        writtenBytes(folder, QStringLiteral("flip.jpg"), bytes),
                                        QStringLiteral("ppm:/dev/null")});
        ASSERT_TRUE(gm.waitForFinished(20000));
        const QByteArray said = gm.readAllStandardError();
        if (gm.exitCode() == 0 && said.contains("extraneous bytes before marker 0xd9") &&
            said.count('\n') == 1)
            flipped = bytes;
    }
    ASSERT_FALSE(flipped.isEmpty());
    const QByteArray arithmetic = qf::test::readAll(
        written(folder, {QSize(40, 24), JpegColours::YCbCr420, true, true, true}));
    QByteArray laterJfif = plain;
    laterJfif[jfif + 5] = 2;
    laterJfif[jfif + 6] = 1;
    // Adobe's header, colour transform 7, in place of the JFIF one.
    const QByteArray adobe = QByteArrayLiteral(
                                 "\xff\xd8\xff\xee\0\x0e"
                                 "Adobe\0\x64\0\0\0\0\x07") +
                             plain.mid(4 + 16);
    QByteArray corrupt = plain;
    corrupt.insert(scan + 400, QByteArrayLiteral("\xff\xd3"));
    // An arithmetic-coded picture in one scan, noise in three rows of blocks
    // of some 8 KB each, whose decoder would take what a cut leaves out of
    // its last row for zeros.
    const QByteArray arithmetic1 = qf::test::readAll(
        written(folder, {QSize(200, 48), JpegColours::YCbCr420, false, true, true}));
    ASSERT_TRUE(arithmetic1.endsWith("\xff\xd9"));
    // A progressive one, cut where its last scan starts and where the data
    // of the scan before ends (its next marker).
    const QByteArray progressive =
        qf::test::readAll(written(folder, {QSize(61, 37), JpegColours::YCbCr420, true, true}));
    const qsizetype lastScan = progressive.lastIndexOf(QByteArrayLiteral("\xff\xda"));
    qsizetype scanBefore = progressive.lastIndexOf(QByteArrayLiteral("\xff\xda"), lastScan - 1);
    ASSERT_GT(scanBefore, 0);
    qsizetype dataEnd =
        scanBefore + 2 +
        (uchar(progressive[scanBefore + 2]) << 8 | uchar(progressive[scanBefore + 3]));
    while (!(progressive[dataEnd] == char(0xff) && progressive[dataEnd + 1] != 0 &&
             (uchar(progressive[dataEnd + 1]) & 0xf8) != 0xd0))
        ++dataEnd;
    ASSERT_LT(dataEnd, lastScan);
    // Flat progressive ones in grey and inks, whose last scans take so few
    // bytes that the decoder reads ahead to the file's end rows before their
    // last.
    const auto flatProgressive = [&](JpegColours colours) {
        return qf::test::readAll(written(folder, {QSize(61, 37), colours, true, false}));
    };
    const struct {
        const char* name;
        QByteArray bytes;
        QString reason;  // empty: read as gm reads it
    } cases[] = {
        {"stray-before-huffman.jpg", QByteArray(plain).insert(huffman, "\x01\x02\x03"), {}},
        {"stray-before-scan.jpg", QByteArray(plain).insert(scan, "abc"), {}},
        {"jfif-2.01.jpg", laterJfif, {}},
        {"adobe-transform-7.jpg", adobe, {}},
        {"spectral-end-0.jpg", noSpectralRange, {}},
        {"no-end-mark.jpg", plain.chopped(2), {}},
        {"arithmetic.jpg", arithmetic, {}},
        {"corrupt-data.jpg", corrupt, kDamaged},
        {"stray-after-scan.jpg", QByteArray(plain).insert(plain.size() - 2, QByteArray(100, 'a')),
         kDamaged},
        {"flipped-data.jpg", flipped, kDamaged},
        {"cut-in-last-row.jpg", plain.chopped(6), kCutShort},
        {"cut-in-half.jpg", plain.left(plain.size() / 2), kCutShort},
        {"arithmetic-one-scan.jpg", arithmetic1, {}},
        // Arithmetic data that ends early is taken for zeros: no cut passes.
        {"arithmetic-no-end-mark.jpg", arithmetic1.chopped(2), kCutShort},
        {"arithmetic-cut-10.jpg", arithmetic1.chopped(10), kCutShort},
        {"arithmetic-cut-20.jpg", arithmetic1.chopped(20), kCutShort},
        {"arithmetic-cut-50.jpg", arithmetic1.chopped(50), kCutShort},
        {"progressive-no-end-mark.jpg", progressive.chopped(2), {}},
        {"progressive-grey-no-end-mark.jpg", flatProgressive(JpegColours::Grey).chopped(2), {}},
        {"progressive-cmyk-no-end-mark.jpg", flatProgressive(JpegColours::Cmyk).chopped(2), {}},
        {"progressive-ycck-no-end-mark.jpg", flatProgressive(JpegColours::Ycck).chopped(2), {}},
        {"progressive-ends-before-last-scan.jpg", progressive.left(lastScan), kCutShort},
        {"progressive-ends-after-a-scan.jpg", progressive.left(dataEnd), kCutShort},
        {"progressive-cut-in-last-scan.jpg", progressive.chopped(8), kCutShort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writtenBytes(folder, QLatin1String(c.name), c.bytes);
        QString why;
        const DibImage picture = DibImage::fromFile(path, QSize(), &why);
        const DibImage preview = DibImage::fromFile(path, QSize(30, 20));
        if (!c.reason.isEmpty()) {
            EXPECT_TRUE(picture.isNull());
            EXPECT_TRUE(preview.isNull());
            EXPECT_EQ(why.toStdString(), c.reason.toStdString());
            continue;
        }
        EXPECT_FALSE(picture.isNull()) << why.toStdString();
        EXPECT_FALSE(preview.isNull());
        if (picture.isNull()) continue;
        const QImage expected = qf::test::readByGm(path);
        ASSERT_EQ(expected.size(), picture.image().size());
        EXPECT_EQ(picture.image().convertToFormat(QImage::Format_RGB32), expected);
    }
}

namespace {

void big16(QByteArray& b, int value) {
    b.append(char(value >> 8)).append(char(value & 0xff));
}

// A progressive grey JPEG of `side` x `side`, grey 128, in `scans` scans: the
// DC one, then its AC coefficients sent again and again, each scan a few
// end-of-band runs of 32767 blocks. `al` is the precision each AC scan
// claims: at 0 every repetition is one libjpeg takes without a word, at 1
// each after the first is a progression it warns about.
QByteArray manyScanJpeg(int side, int scans, int al) {
    QByteArray b("\xff\xd8\xff\xdb", 4);  // every quantiser 1
    big16(b, 67);
    b.append('\0').append(QByteArray(64, '\1'));
    b.append("\xff\xc2", 2);
    big16(b, 11);
    b.append('\x08');
    big16(b, side);
    big16(b, side);
    b.append("\x01\x01\x11\x00", 4);
    // DC table 0: the one code "0", no change; AC table 0: the one code "0",
    // a run of 2^14 and more blocks with nothing, told in 14 bits.
    b.append("\xff\xc4", 2);
    big16(b, 2 + 2 * 17 + 2);
    b.append('\0').append('\1').append(QByteArray(15, '\0')).append('\0');
    b.append('\x10').append('\1').append(QByteArray(15, '\0')).append('\xe0');
    const qint64 blocks = qint64((side + 7) / 8) * ((side + 7) / 8);
    const auto scan = [&](int ss, int se, int table, qint64 bits, quint16 pattern) {
        b.append("\xff\xda\0\x08\x01\x01", 6).append(char(table));
        b.append(char(ss)).append(char(se)).append(char(ss == 0 ? 0 : al));
        // `bits` bits: codes of 15 bits, "0" and 14 ones, when `pattern` is
        // 0x7fff; padded with ones.
        QByteArray data;
        quint32 acc = 0;
        int have = 0;
        for (qint64 i = 0; i < bits; ++i) {
            acc = acc << 1 | ((pattern >> (14 - i % 15)) & 1);
            if (++have == 8) {
                data.append(char(acc));
                if (char(acc) == char(0xff)) data.append('\0');
                acc = 0;
                have = 0;
            }
        }
        if (have) {
            acc = acc << (8 - have) | (0xffu >> have);
            data.append(char(acc));
            if (char(acc) == char(0xff)) data.append('\0');
        }
        b.append(data);
    };
    scan(0, 0, 0x00, blocks, 0);
    const qint64 runs = (blocks + 32766) / 32767;
    for (int i = 1; i < scans; ++i) scan(1, 63, 0x00, runs * 15, 0x3fff);
    return b.append("\xff\xd9", 2);
}

}  // namespace

// Progressive JPEGs of more scans than any picture program writes are
// refused as what they are before a scan is decoded: scans libjpeg takes
// without a word, and ones it would warn about at the second; fewer of
// those are refused as damaged. (Read to the end, the two of 20,000 would
// keep the reader busy for a minute.)
TEST(Jpegs, ManyScansAreRefusedBeforeTheyAreRead) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString many = QStringLiteral(
        "The picture is a JPEG stored in more than 100 scans, which the program does not read. "
        "Save it as a standard (baseline) JPEG.");
    const struct {
        int scans;
        int al;
        QString reason;  // empty: read, grey 128 all over
    } cases[] = {
        {100, 0, {}}, {101, 0, many}, {20000, 0, many}, {20000, 1, many}, {50, 1, kDamaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scans << " scans at " << c.al);
        const QString path =
            writtenBytes(folder, QStringLiteral("scans.jpg"), manyScanJpeg(4096, c.scans, c.al));
        for (const QSize& bound : {kPreview, QSize()}) {
            QString why;
            const DibImage picture = DibImage::fromFile(path, bound, &why);
            if (!c.reason.isEmpty()) {
                EXPECT_TRUE(picture.isNull());
                EXPECT_EQ(why.toStdString(), c.reason.toStdString());
                continue;
            }
            ASSERT_FALSE(picture.isNull()) << why.toStdString();
            const QImage& image = picture.image();
            EXPECT_EQ(image.pixel(0, 0), qRgb(128, 128, 128));
            EXPECT_EQ(image.pixel(image.width() - 1, image.height() - 1), qRgb(128, 128, 128));
        }
    }
}

namespace {

// What `read` gave in a child, and the memory it took above what the child
// held before: "<MB> <width>x<height> <centre>", or the reason.
QByteArray cachedReadInChild(const std::function<QImage(QString*)>& read) {
    return qf::test::inChild([&] {
        const qint64 before = qf::test::restartPeakMemory();
        QString why;
        const QImage image = read(&why);
        const qint64 took = qf::test::peakMemoryBytes() - before;
        if (image.isNull()) return why.toUtf8();
        return QByteArray::number(before < 0 ? -1 : took / kMB) + ' ' +
               QByteArray::number(image.width()) + 'x' + QByteArray::number(image.height()) + ' ' +
               QByteArray::number(image.pixel(image.width() / 2, image.height() / 2), 16);
    });
}

}  // namespace

// A wide picture stretched into a tall print box, as print draws it, turned
// by quarters or not: decoded no larger than the box each way, in the
// memory of that (and of the turned copy), in its own colour; turned by an
// angle, in about the box's pixels.
TEST(Jpegs, AStretchedPictureIsDecodedAtItsDrawnSize) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QImage small =
        qf::test::readByGm(written(folder, {QSize(64, 64), JpegColours::YCbCr420, false, false}));
    ASSERT_FALSE(small.isNull());
    const QByteArray inner = QByteArray::number(small.pixel(32, 32), 16);
    const QString path = shared({QSize(16000, 4000), JpegColours::YCbCr420, false, false});
    const struct {
        int degrees;
        QSize box;
        QSize drawn;
        int copies;  // of the decoded picture held at once
    } cases[] = {
        {0, kPage, QSize(5100, 4000), 1},
        {0, QSize(3000, 3000), QSize(3000, 3000), 1},
        {90, kPage, QSize(4000, 6600), 2},
        {270, QSize(6600, 5100), QSize(4000, 5100), 2},
        // By an angle its proportions stay for the turn: in no more pixels
        // than the box. The picture library turning it holds copies of its
        // own at 16 bits a sample.
        {17, QSize(2550, 3300), QSize(4037, 2084), 6},
    };
    const QByteArray baseline = cachedReadInChild([&](QString* why) {
        return PictureCache(kMB).picture(
            written(folder, {QSize(64, 64), JpegColours::YCbCr420, false, false}), 0, kPreview, why,
            Qt::IgnoreAspectRatio);
    });
    const qint64 base = baseline.split(' ').value(0).toLongLong();
    ASSERT_GE(base, 0) << baseline.toStdString();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.degrees << " degrees in " << c.box.width() << " x " << c.box.height());
        const QList<QByteArray> said = cachedReadInChild([&](QString* why) {
                                           return PictureCache(512 * kMB).picture(
                                               path, c.degrees, c.box, why, Qt::IgnoreAspectRatio);
                                       }).split(' ');
        ASSERT_EQ(said.size(), 3) << said.join(' ').toStdString();
        EXPECT_EQ(said[1].toStdString(),
                  (QByteArray::number(c.drawn.width()) + 'x' + QByteArray::number(c.drawn.height()))
                      .toStdString());
        EXPECT_EQ(said[2].toStdString(), inner.toStdString());
        qint64 allowed = c.copies * (qint64(c.drawn.width()) * c.drawn.height() * 4 / kMB);
#if defined(__SANITIZE_ADDRESS__)
        // Turning by an angle, the picture library frees copies as it goes,
        // which the sanitizer keeps in its quarantine: that row's memory is
        // measured by the build without it.
        if (c.degrees % 90 != 0) continue;
        allowed += allowed / 8;  // the address sanitizer's shadow of what is allocated
#endif
        EXPECT_LT(said[0].toLongLong() - base, allowed + 24);
    }
}

// A JPEG of 9000 x 9000 cut off after 2 KB is refused as damaged before the
// picture's memory is taken, even where there is no room for it, and so is
// one in arithmetic coding of a few hundred bytes, as of a kind not read;
// one just large enough for its blocks, a bit each, is read.
TEST(Jpegs, ACutOffPictureIsRefusedBeforeItsMemoryIsTaken) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address space cannot be limited under the address sanitizer";
#endif
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray flat = qf::test::flatProgressiveJpeg(9000, 9000, 3, 2, 2);
    const QByteArray baseline =
        qf::test::readAll(shared({QSize(9000, 9000), JpegColours::Grey, false, false}));
    const QString arithmeticKind = QStringLiteral(
        "The picture is a JPEG in arithmetic coding of more than 1,000 pixels a byte, of a kind "
        "the program does not read. Save it as a standard (baseline) JPEG.");
    const struct {
        const char* name;
        QByteArray bytes;
        bool read;
        QString reason;  // of one not read
    } cases[] = {
        {"baseline-cut.jpg", baseline.left(2048), false, kDamaged},
        {"progressive-cut.jpg", flat.left(2048), false, kDamaged},
        {"progressive.jpg", flat, true, {}},
        {"arithmetic-9000.jpg", arithmeticJpeg(9000, QByteArray(500, '\x55')), false,
         arithmeticKind},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writtenBytes(folder, QLatin1String(c.name), c.bytes);
        for (const QSize& bound : {kPreview, QSize()}) {
            if (c.read && bound.isEmpty()) continue;  // whole, it takes half a gigabyte
            const QByteArray said = qf::test::inChild([&] {
                if (!c.read && !limitAddressSpace(64)) return QByteArray("no limit");
                QString why;
                const DibImage picture = DibImage::fromFile(path, bound, &why);
                return picture.isNull() ? why.toUtf8()
                                        : QByteArray::number(picture.image().pixel(0, 0), 16);
            });
            EXPECT_EQ(said.toStdString(),
                      c.read ? QByteArray::number(qRgb(128, 128, 128), 16).toStdString()
                             : c.reason.toStdString());
        }
    }
}

// JPEGs of the kinds libjpeg does not decode, and one wider than it reads,
// are refused naming the kind or the ceiling, from the header on.
TEST(Jpegs, KindsNotReadAreNamed) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray plain =
        qf::test::readAll(written(folder, {QSize(64, 48), JpegColours::YCbCr420, false, false}));
    const qsizetype frame = plain.indexOf(QByteArrayLiteral("\xff\xc0"));
    ASSERT_GT(frame, 0);
    const auto withFrame = [&](char marker, quint16 width) {
        QByteArray bytes = plain;
        bytes[frame + 1] = marker;
        bytes[frame + 7] = char(width >> 8);
        bytes[frame + 8] = char(width & 0xff);
        return bytes;
    };
    const QString ceiling = QStringLiteral(
        "The picture is larger than the program reads: at most 268 megapixels (2^28 pixels) and "
        "32,767 pixels either way.");
    const struct {
        const char* name;
        QByteArray bytes;
        QString reason;
    } cases[] = {
        {"lossless.jpg", withFrame('\xc3', 64),
         QStringLiteral("The picture is a lossless JPEG, which the program does not read.")},
        {"hierarchical.jpg", withFrame('\xc5', 64),
         QStringLiteral("The picture is a hierarchical JPEG, which the program does not read.")},
        {"wide.jpg", withFrame('\xc0', 65535), ceiling},
        {"wider-than-read.jpg", withFrame('\xc0', 32768), ceiling},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writtenBytes(folder, QLatin1String(c.name), c.bytes);
        QString why;
        EXPECT_TRUE(DibImage::sizeOfFile(path, &why).isEmpty());
        EXPECT_EQ(why.toStdString(), c.reason.toStdString());
        for (const QSize& bound : {QSize(), kPreview}) {
            EXPECT_TRUE(DibImage::fromFile(path, bound, &why).isNull());
            EXPECT_EQ(why.toStdString(), c.reason.toStdString());
        }
    }
}
