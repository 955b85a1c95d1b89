/*
 * Builds picture files byte by byte (TIFF, BMP, PCX and JPEG) whose headers, data or length put a
 * reader's limits to the test, and measures what reading them costs. Small builders make the
 * bytes, the list functions pair them with names and expected results, and writeHostilePicture
 * puts one on disk. The rest runs work in a forked child, limits or uses up its memory, reads
 * memory and disk use from the system, and decodes a picture with gm for comparison. The address
 * space limit, the environment and Qt's allocation limit are state of the whole process, so a
 * change to one lasts beyond the call.
 */
#include "harness/hostilepictures.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdlib>

namespace qf::test {

namespace {

void put16(QByteArray& b, quint16 v) {
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}

void put32(QByteArray& b, quint32 v) {
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}

// A one-strip grey TIFF of `bits` per pixel whose header says `width` x
// `height`; `strip` follows the header, `stripBytes` is what the header says
// it holds.
QByteArray tiff(quint32 width, quint32 height, quint16 compression, const QByteArray& strip,
                quint32 stripBytes, quint16 bits = 8) {
    QByteArray b("II*\0", 4);
    put32(b, 8);
    // The strip's offset (tag 273) is the 8-byte header, a 2-byte count, nine entries of 12 bytes
    // and the 4-byte link to a next directory: 122. An entry more or less changes the nine here
    // and in the count written below.
    const struct {
        quint16 tag, type;
        quint32 value;
    } entries[] = {
        {256, 4, width},       {257, 4, height}, {258, 3, bits},
        {259, 3, compression}, {262, 3, 1},      {273, 4, 8 + 2 + 9 * 12 + 4},
        {277, 3, 1},           {278, 4, height}, {279, 4, stripBytes},
    };
    put16(b, 9);
    for (const auto& e : entries) {
        put16(b, e.tag);
        put16(b, e.type);
        put32(b, 1);
        // A SHORT fills the first two bytes of the 4-byte value field, so two zero bytes follow
        // it.
        if (e.type == 3) {
            put16(b, quint16(e.value));
            put16(b, 0);
        } else {
            put32(b, e.value);
        }
    }
    put32(b, 0);
    return b + strip;
}

// One entry of a TIFF directory: SHORT (3) or LONG (4) values.
struct TiffTag {
    quint16 tag;
    quint16 type;
    QList<quint32> values;
};

// A little-endian TIFF of `data` right after its 8-byte header, then the
// directory of `tags` (in tag order) and the values that do not fit in it.
QByteArray tiffOf(const QByteArray& data, const QList<TiffTag>& tags) {
    QByteArray b("II*\0", 4);
    // The directory must begin at an even offset: 5 bytes of data put it at 8 + 5 + 1 = 14, with
    // one byte of padding written after the data.
    const quint32 directory = quint32(8 + data.size() + (data.size() & 1));
    put32(b, directory);
    b += data;
    if (data.size() & 1) b.append('\0');
    QByteArray outside;
    const quint32 outsideAt = directory + 2 + 12 * quint32(tags.size()) + 4;
    put16(b, quint16(tags.size()));
    for (const TiffTag& t : tags) {
        put16(b, t.tag);
        put16(b, t.type);
        put32(b, quint32(t.values.size()));
        QByteArray values;
        for (const quint32 v : t.values) t.type == 3 ? put16(values, quint16(v)) : put32(values, v);
        // Up to 4 bytes of values stand in the entry itself; more go after the directory and the
        // entry holds their offset. Three SHORTs take 6 bytes and go outside, a single LONG stays
        // in.
        if (values.size() <= 4) {
            b += values.leftJustified(4, '\0');
        } else {
            put32(b, outsideAt + quint32(outside.size()));
            outside += values;
        }
    }
    put32(b, 0);
    return b + outside;
}

// A zlib stream of `size` bytes of `value`, made a megabyte at a time.
QByteArray deflatedRun(qint64 size, char value) {
    z_stream z{};
    deflateInit(&z, 9);
    const QByteArray run(1 << 20, value);
    QByteArray out;
    char buffer[1 << 16];
    // For 6000 x 6000 bytes this feeds 34 whole megabytes and then the last 348,416 bytes with
    // Z_FINISH, which closes the stream. The inner loop repeats while deflate fills the buffer,
    // since more output may then be waiting.
    for (qint64 left = size; left >= 0; left -= run.size()) {
        const bool last = left <= run.size();
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(run.constData()));
        z.avail_in = uInt(qMin<qint64>(left, run.size()));
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
        if (last) break;
    }
    deflateEnd(&z);
    return out;
}

// Enough RLE codes of `code` (each moving `step` columns) to pass 2^31
// columns on a row, then the end of the bitmap.
QByteArray pastTwoToThe31(const QByteArray& code, int step) {
    // With a step of 255 this is 8,421,504 + 1 codes, which move 2,147,483,775 columns, 127 past
    // 2^31. The division rounds down, so without the added one they would fall short.
    const qint64 count = (qint64(1) << 31) / step + 1;
    return code.repeated(qsizetype(count)) + QByteArray("\0\1", 2);
}

}  // namespace

QByteArray bmpFile(qint32 width, qint32 height, quint16 bits, quint32 compression,
                   const QList<QRgb>& palette, const QByteArray& pixels, quint32 offset) {
    // The pixels follow the 14-byte file header, the 40-byte info header and 4 bytes for each
    // palette colour, so two colours put them at 62. An `offset` other than 0 is written in the
    // header instead, while the pixels stay where they are.
    const quint32 start = 14 + 40 + 4 * quint32(palette.size());
    QByteArray b("BM");
    put32(b, start + quint32(pixels.size()));
    put32(b, 0);
    put32(b, offset ? offset : start);
    put32(b, 40);
    put32(b, quint32(width));
    put32(b, quint32(height));
    put16(b, 1);
    put16(b, bits);
    put32(b, compression);
    put32(b, quint32(pixels.size()));
    put32(b, 2835);
    put32(b, 2835);
    put32(b, quint32(palette.size()));
    put32(b, 0);
    for (const QRgb c : palette)
        b.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append('\0');
    return b + pixels;
}

QByteArray flatProgressiveJpeg(quint16 width, quint16 height, int components, int h, int v) {
    const auto big16 = [](QByteArray& b, quint16 value) {
        b.append(char(value >> 8)).append(char(value & 0xff));
    };
    QByteArray b("\xff\xd8", 2);
    if (components == 4) {  // Adobe's marker: CMYK as it is
        b.append("\xff\xee", 2);
        big16(b, 14);
        b.append("Adobe", 5);
        big16(b, 100);
        big16(b, 0);
        big16(b, 0);
        b.append('\0');
    }
    b.append("\xff\xdb", 2);  // every quantiser 1
    big16(b, 67);
    b.append('\0').append(QByteArray(64, '\1'));
    b.append("\xff\xc2", 2);  // progressive frame
    big16(b, quint16(8 + 3 * components));
    b.append('\x08');
    big16(b, height);
    big16(b, width);
    b.append(char(components));
    // Only the first component takes the sampling h x v; the others are 1 x 1 (0x11). All of them
    // use quantiser table 0.
    for (int c = 0; c < components; ++c)
        b.append(char(c + 1)).append(char(c == 0 ? h << 4 | v : 0x11)).append('\0');
    b.append("\xff\xc4", 2);  // a DC table whose one code, "0", says "no change"
    big16(b, 2 + 1 + 16 + 1);
    b.append('\0').append('\1').append(QByteArray(15, '\0')).append('\0');
    b.append("\xff\xda", 2);  // the DC scan of all components
    big16(b, quint16(6 + 2 * components));
    b.append(char(components));
    for (int c = 0; c < components; ++c) b.append(char(c + 1)).append('\0');
    // Coefficients 0 to 0 at full precision: the scan carries the DC values alone, and no scan of
    // the others follows.
    b.append('\0').append('\0').append('\0');
    // Each unit holds h * v blocks of the first component and one of each other, and a block costs
    // one zero bit. For 8000 x 8000 with three components at 2 x 2 that is 500 * 500 units of 6
    // bits, or 187,500 bytes. With no change of DC anywhere, every sample stays at the middle
    // value, 128.
    const qint64 units = qint64((width + 8 * h - 1) / (8 * h)) * ((height + 8 * v - 1) / (8 * v));
    const qint64 bits = units * (h * v + components - 1);
    b.append(QByteArray(qsizetype(bits / 8), '\0'));
    // With 3 bits left over the byte is 0xff >> 3 = 0x1f: three zero codes, then ones. It is at
    // most 0x7f, so the data never holds a 0xff that would need a zero byte stuffed after it.
    if (bits % 8) b.append(char(0xff >> (bits % 8)));  // padded with ones
    return b.append("\xff\xd9", 2);
}

QList<OverrunPicture> overrunPictures() {
    const QRgb red = qRgb(200, 40, 40);
    const QRgb green = qRgb(40, 160, 60);
    const QRgb blue = qRgb(30, 120, 200);
    const QRgb grey = qRgb(128, 128, 128);
    const QString tooLarge = QStringLiteral("laid out in parts too large");
    // A 32767-pixel line of `samples` samples of `bits`; no strip data.
    const auto wideSamples = [](quint32 samples, quint32 bits) {
        // The strip's length is worked out in 64 bits, as the product with `bits` passes 2^32
        // before the division by 8. For 65535 samples of 16 bits the result is 4,294,770,690,
        // which just fits the 32-bit field.
        return tiffOf({}, {{256, 4, {32767}},
                           {257, 4, {1}},
                           {258, 3, {bits}},
                           {259, 3, {1}},
                           {262, 3, {1}},
                           {273, 4, {8}},
                           {277, 3, {samples}},
                           {278, 4, {1}},
                           {279, 4, {quint32(quint64(32767) * samples * bits / 8)}}});
    };
    // 6000 x 6000 RGB, each plane one deflated strip.
    const QByteArray planeR = deflatedRun(qint64(6000) * 6000, char(qRed(red)));
    const QByteArray planeG = deflatedRun(qint64(6000) * 6000, char(qGreen(red)));
    const QByteArray planeB = deflatedRun(qint64(6000) * 6000, char(qBlue(red)));
    // The three strips lie one after another from byte 8, where tiffOf puts its data. Tag 284 set
    // to 2 says that each holds one whole colour plane.
    const quint32 g = quint32(8 + planeR.size());
    const quint32 bAt = g + quint32(planeG.size());
    const QByteArray planes =
        tiffOf(planeR + planeG + planeB,
               {{256, 4, {6000}},
                {257, 4, {6000}},
                {258, 3, {8, 8, 8}},
                {259, 3, {8}},
                {262, 3, {2}},
                {273, 4, {8, g, bAt}},
                {277, 3, {3}},
                {278, 4, {6000}},
                {279, 4, {quint32(planeR.size()), quint32(planeG.size()), quint32(planeB.size())}},
                {284, 3, {2}}});
    QByteArray bgrx;
    for (int i = 0; i < 64 * 64; ++i)
        bgrx.append(char(qBlue(blue)))
            .append(char(qGreen(blue)))
            .append(char(qRed(blue)))
            .append('\0');
    // At 4 bits a pixel each run code names two palette entries; 0x11 paints entry 1 in both,
    // which is why runs4.bmp comes out blue.
    QList<QRgb> sixteen(16, qRgb(0, 0, 0));
    sixteen[1] = blue;
    // An entry has either the colour its picture must show or the words of its refusal, never
    // both. The deltas of deltas.bmp move 255 columns and paint nothing, so its pixel keeps
    // palette entry 0, green; the red run stands after the end of the bitmap. The file of
    // offset.bmp is 16,438 bytes long, yet its header puts the pixels at 1,048,576. A progressive
    // JPEG's coefficients must be kept until its last scan, so its frame size decides the memory
    // needed, however short the file is.
    return {
        {{"runs.bmp",
          bmpFile(1, 1, 8, 1, {qRgb(0, 0, 0), red}, pastTwoToThe31(QByteArray("\xff\x01"), 255)), 0,
          QSize(1, 1)},
         red,
         {}},
        {{"runs4.bmp", bmpFile(1, 1, 4, 2, sixteen, pastTwoToThe31(QByteArray("\xff\x11"), 255)), 0,
          QSize(1, 1)},
         blue,
         {}},
        {{"deltas.bmp",
          bmpFile(1, 1, 8, 1, {green, red},
                  pastTwoToThe31(QByteArray("\0\2\xff\0", 4), 255) + QByteArray("\x01\x01")),
          0, QSize(1, 1)},
         green,
         {}},
        {{"bgrx32.bmp", bmpFile(64, 64, 32, 0, {}, bgrx), 0, QSize(64, 64)}, blue, {}},
        {{"offset.bmp", bmpFile(64, 64, 32, 0, {}, bgrx, 1 << 20), 0, QSize(64, 64)},
         0,
         QStringLiteral("damaged, cut short")},
        {{"samples.tif", wideSamples(65535, 16), 0, QSize(32767, 1)}, 0, tooLarge},
        {{"samples4096.tif", wideSamples(4096, 16), 0, QSize(32767, 1)}, 0, tooLarge},
        {{"bits32.tif", wideSamples(8192, 32), 0, QSize(32767, 1)}, 0, tooLarge},
        {{"planes.tif", planes, 0, QSize(6000, 6000)}, red, {}},
        {{"progressive420.jpg", flatProgressiveJpeg(16000, 16000, 3, 2, 2), 0, {}},
         0,
         QStringLiteral("a progressive JPEG too large")},
        {{"progressive444.jpg", flatProgressiveJpeg(16000, 16000, 3), 0, {}},
         0,
         QStringLiteral("a progressive JPEG too large")},
        {{"progressivecmyk.jpg", flatProgressiveJpeg(16000, 16000, 4), 0, {}},
         0,
         QStringLiteral("a progressive CMYK JPEG too large")},
        {{"progressive8000.jpg", flatProgressiveJpeg(8000, 8000, 3, 2, 2), 0, QSize(8000, 8000)},
         grey,
         {}},
    };
}

// The data is the end code alone, so the file is 14 + 40 + 1024 + 2 = 1080 bytes whatever size its
// header claims.
QByteArray rleBmp(qint32 width, qint32 height) {
    const QByteArray data("\0\1", 2);  // end of the bitmap
    QByteArray b("BM");
    put32(b, 14 + 40 + 1024 + quint32(data.size()));
    put32(b, 0);
    put32(b, 14 + 40 + 1024);
    put32(b, 40);
    put32(b, quint32(width));
    put32(b, quint32(height));
    put16(b, 1);
    put16(b, 8);
    put32(b, 1);  // RLE8
    put32(b, quint32(data.size()));
    put32(b, 2835);
    put32(b, 2835);
    put32(b, 256);
    put32(b, 0);
    for (int i = 0; i < 256; ++i) b.append(char(i)).append(char(i)).append(char(i)).append('\0');
    return b + data;
}

namespace {

// An 8-bit PCX of `width` x `height` with a few runs of data, or with all
// of it when `whole` (black), and its palette.
QByteArray pcx(quint16 width, quint16 height, bool whole = false) {
    QByteArray b;
    b.append('\x0a').append('\x05').append('\x01').append('\x08');
    put16(b, 0);
    put16(b, 0);
    // The header gives the last column and row, not the size, so a width of 65535 is written as
    // 65534.
    put16(b, quint16(width - 1));
    put16(b, quint16(height - 1));
    put16(b, 300);
    put16(b, 300);
    b.append(QByteArray(48, '\0'));
    b.append('\0').append('\1');
    put16(b, width);
    put16(b, 1);
    b.append(QByteArray(128 - b.size(), '\0'));
    if (!whole) {
        // A byte with its top two bits set holds a run's length in the other six, so 63 is the
        // longest. These 64 runs cover only 4032 pixels, whatever size the header says.
        for (int i = 0; i < 64; ++i) b.append('\xff').append('\0');  // runs of 63 zeros
    } else {
        // Each line is coded by itself, so no run crosses into the next. A width of 16384 takes
        // 260 runs of 63 and one of 4, or 522 bytes a line.
        QByteArray line;
        for (int left = width; left > 0; left -= 63)
            line.append(char(0xc0 | qMin(left, 63))).append('\0');
        b.append(line.repeated(height));
    }
    b.append('\x0c');
    for (int i = 0; i < 256; ++i) b.append(char(i)).append(char(i)).append(char(i));
    return b;
}

// A small progressive JPEG whose frame header is made to say `width` x
// `height`.
QByteArray progressiveJpeg(quint16 width, quint16 height) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(qRgb(90, 140, 200));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(image));
    QByteArray b = buffer.data();
    const qsizetype sof = b.indexOf(QByteArray("\xff\xc2", 2));
    EXPECT_GT(sof, 0) << "no progressive frame header";
    // After the 2-byte marker come the length (2 bytes) and the precision (1), so the height
    // stands at 5 and the width at 7, both big-endian. The scans still hold data for 16 x 16
    // pixels only.
    qToBigEndian(height, b.data() + sof + 5);
    qToBigEndian(width, b.data() + sof + 7);
    return b;
}

QByteArray jpeg(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    // The colours rise by 4 a pixel, up to 252 at a side of 64; a larger side would wrap round.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) image.setPixel(x, y, qRgb(x * 4, y * 4, 128));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return buffer.data();
}

}  // namespace

QList<HostilePicture> largePictures() {
    const QByteArray grey = deflatedRun(qint64(16384) * 16384, '\0');
    // A row of 32767 one-bit pixels rounds up to 4096 bytes, so 8192 rows take 32 MB.
    const QByteArray bilevel = deflatedRun(qint64(32767 + 7) / 8 * 8192, '\0');
    QImage black(64, 64, QImage::Format_RGB32);
    black.fill(Qt::black);
    QBuffer small;
    small.open(QIODevice::WriteOnly);
    black.save(&small, "JPEG", 90);
    return {
        {"large.tif", tiff(16384, 16384, 8, grey, quint32(grey.size())), 0, QSize(16384, 16384)},
        {"bilevel.tif", tiff(32767, 8192, 8, bilevel, quint32(bilevel.size()), 1), 0,
         QSize(32767, 8192)},
        {"large.bmp", rleBmp(16384, 16384), 0, QSize(16384, 16384)},
        {"large.pcx", pcx(16384, 16384, true), 0, QSize(16384, 16384)},
        {"padded.jpg", small.data(), (qint64(1) << 30) - 1, QSize(64, 64)},
    };
}

// Limits that `work` sets and memory it takes end with the child, and the parent gets only the
// bytes it returns. An empty result may also mean that the pipe or the fork failed, or that the
// child died before it answered. The child leaves by _exit, so static objects copied from the
// parent, such as testTempFolder's folder, are not destroyed there.
QByteArray inChild(const std::function<QByteArray()>& work) {
    int answer[2];
    if (::pipe(answer) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(answer[0]);
        const QByteArray said = work();
        (void)!::write(answer[1], said.constData(), size_t(said.size()));
        ::_exit(0);
    }
    ::close(answer[1]);
    // The parent has closed its own writing end, or the read would never see the end of the data.
    // It reads everything before waiting for the child, which would otherwise block on an answer
    // larger than the pipe holds.
    QByteArray said;
    char buffer[4096];
    for (ssize_t n; pid > 0 && (n = ::read(answer[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, qsizetype(n));
    ::close(answer[0]);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return said;
}

// A thread's own malloc arena reserves 64 MB of address space that it has
// not used yet: limitAddressSpaceKB counts it as held, yet malloc falls back
// on it once the main heap finds no room, so a child forked under a limit
// would have that much more room than it was given. The programs that limit
// their address space keep every thread on the main heap, from before their
// first thread starts.
[[maybe_unused]] const bool kOneHeap = ::mallopt(M_ARENA_MAX, 1) == 1;

bool limitAddressSpace(qint64 roomMB) {
    return limitAddressSpaceKB(roomMB < 0 ? -1 : roomMB << 10);
}

bool limitAddressSpaceKB(qint64 roomKB) {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return false;
    const qint64 pages = statm.readAll().split(' ').value(0).toLongLong();
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0) return false;
    // The first number in statm is the address space in use, in pages, so the limit is that plus
    // the room: 50,000 pages of 4096 bytes and 65,536 KB give 271,908,864 bytes. Only the soft
    // limit changes, which lets a negative room raise it to the hard one again.
    limit.rlim_cur =
        roomKB < 0 ? limit.rlim_max : rlim_t(pages * ::sysconf(_SC_PAGESIZE) + (roomKB << 10));
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

QList<TurnShortOfMemory> turnsShortOfMemory() {
    return {
        {90, 40, QSize(2000, 3000)},
        {17, 40, QSize(3454, 2790)},
        {17, 70, QSize(3454, 2790)},
        {17, 64, QSize(3454, 2790), 2},
    };
}

// Takes blocks from 1 GB downwards, halving the size each time malloc fails, so that even small
// gaps fill up. Each block's first bytes point to the block taken before it, so the list needs no
// memory of its own. Only malloc's failure ends a round, so a limit on the address space should be
// set first.
AllMemoryTaken::AllMemoryTaken() {
    for (size_t size = size_t(1) << 30; size >= 2 * sizeof(void*); size /= 2)
        while (void* block = std::malloc(size)) {
            *static_cast<void**>(block) = last_;
            last_ = block;
        }
}

AllMemoryTaken::~AllMemoryTaken() {
    while (last_) {
        // The link lies inside the block, so it is read before the block is freed.
        void* before = *static_cast<void**>(last_);
        std::free(last_);
        last_ = before;
    }
}

QList<HostilePicture> hostilePictures() {
    const QByteArray zeros = qCompress(QByteArray(4 << 20, '\0'), 9).mid(4);  // zlib, no length
    // The deflated TIFFs carry 4 MB of zeros, where 20000 x 20000 pixels need 400 million bytes.
    // The header of nodata.tif promises 12 million bytes and none follow; it is the only entry
    // here with a size to expect. 100000 x 100000 pixels are 10^10, more than 32 bits can count.
    return {
        {"deflated.tif", tiff(20000, 20000, 8, zeros, quint32(zeros.size())), 0, {}},
        {"deflated100k.tif", tiff(100000, 100000, 8, zeros, quint32(zeros.size())), 0, {}},
        {"rle.bmp", rleBmp(20000, 20000), 0, {}},
        {"rle100k.bmp", rleBmp(100000, 100000), 0, {}},
        {"rle.pcx", pcx(20000, 20000), 0, {}},
        {"largest.pcx", pcx(65535, 65535), 0, {}},
        {"progressive.jpg", progressiveJpeg(20000, 20000), 0, {}},
        // The largest a JPEG frame header can say; 100000 has no 16-bit form.
        {"largest.jpg", progressiveJpeg(65535, 65535), 0, {}},
        {"nodata.tif", tiff(4000, 3000, 1, {}, 4000u * 3000u), 0, QSize(4000, 3000)},
        {"sparse.tif", tiff(640, 480, 1, {}, 640u * 480u), qint64(1) << 40, {}},
        {"truncated.jpg", jpeg(64).left(400), 0, {}},
        {"empty.bmp", {}, 0, {}},
        {"text.jpg", "This is no picture: only a line of text named like one.\n", 0, {}},
    };
}

QString writeHostilePicture(const QString& folder, const HostilePicture& picture) {
    const QString path = folder + QLatin1Char('/') + picture.name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(picture.bytes) != picture.bytes.size()) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return path;
    }
    // QFile buffers what it writes, while ftruncate works on the descriptor beneath, so the bytes
    // go out before the length is set. The stretch adds a hole that reads as zeros and, where the
    // file system supports holes, takes no disk blocks.
    file.flush();
    if (picture.sparseSize > 0 && ::ftruncate(file.handle(), picture.sparseSize) != 0)
        ADD_FAILURE() << "cannot stretch " << path.toStdString();
    return path;
}

namespace {

// A "Vm..." line of /proc/self/status, in bytes; -1 when missing.
qint64 statusBytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    // A line such as "VmRSS:   1234 kB" loses its field name and blanks, and its first word times
    // 1024 gives 1,263,616 bytes. `field` must include the colon.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong() *
                   1024;
    return -1;
}

}  // namespace

QImage readByGm(const QString& path) {
    QProcess gm;
    gm.start(QStringLiteral("gm"),
             {QStringLiteral("convert"), path, QStringLiteral("-colorspace"), QStringLiteral("rgb"),
              QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("ppm:-")});
    // The wait has no time limit. A gm that cannot start, crashes or reports an error gives a null
    // image.
    if (!gm.waitForFinished(-1) || gm.exitCode() != 0) return {};
    // Qt's readers refuse pictures beyond 128 MB unless told otherwise.
    QImageReader::setAllocationLimit(0);
    return QImage::fromData(gm.readAllStandardOutput(), "PPM")
        .convertToFormat(QImage::Format_RGB32);
}

qint64 peakMemoryBytes() {
    // The process's own peak: getrusage would answer a parent's across exec.
    return statusBytes("VmHWM:");
}

// Writing 5 sets the peak back to the memory now resident, which is returned as the base. Call it
// before the work and peakMemoryBytes after it; the difference is what the work added.
qint64 restartPeakMemory() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) return -1;
    // Closing sends the buffered byte to the kernel, so the peak is reset before the resident size
    // is read.
    clear.close();
    return statusBytes("VmRSS:");
}

// Blocks are counted in units of 512 bytes whatever the file system's own block size, so holes in
// a stretched file add nothing. A file removed between the listing and the stat is left out.
qint64 diskUsage(const QString& folder) {
    qint64 bytes = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        struct stat st {};
        if (::stat(QFile::encodeName(it.next()).constData(), &st) == 0)
            bytes += qint64(st.st_blocks) * 512;
    }
    return bytes;
}

}  // namespace qf::test

namespace qf::test {

// The first call makes the folder and points both variables at it; later calls only return its
// path. Programs started afterwards inherit the variables, so make the first call before anything
// that should use the folder. The folder is removed when the process exits normally.
QString testTempFolder() {
    static const QString folder = [] {
        static QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.path());
        qputenv("TMPDIR", path);
        qputenv("MAGICK_TMPDIR", path);
        return dir.path();
    }();
    return folder;
}

}  // namespace qf::test
