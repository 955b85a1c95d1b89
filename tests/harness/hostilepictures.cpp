#include "harness/hostilepictures.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>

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

}  // namespace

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
        for (int i = 0; i < 64; ++i) b.append('\xff').append('\0');  // runs of 63 zeros
    } else {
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
    qToBigEndian(height, b.data() + sof + 5);
    qToBigEndian(width, b.data() + sof + 7);
    return b;
}

QByteArray jpeg(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) image.setPixel(x, y, qRgb(x * 4, y * 4, 128));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return buffer.data();
}

// A zlib stream of `size` zero bytes, made a megabyte at a time.
QByteArray deflatedZeros(qint64 size) {
    z_stream z{};
    deflateInit(&z, 9);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    char buffer[1 << 16];
    for (qint64 left = size; left >= 0; left -= zeros.size()) {
        const bool last = left <= zeros.size();
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        z.avail_in = uInt(qMin<qint64>(left, zeros.size()));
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

}  // namespace

QList<HostilePicture> largePictures() {
    const QByteArray grey = deflatedZeros(qint64(16384) * 16384);
    const QByteArray bilevel = deflatedZeros(qint64(32767 + 7) / 8 * 8192);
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
    QByteArray said;
    char buffer[4096];
    for (ssize_t n; pid > 0 && (n = ::read(answer[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, qsizetype(n));
    ::close(answer[0]);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return said;
}

QList<HostilePicture> hostilePictures() {
    const QByteArray zeros = qCompress(QByteArray(4 << 20, '\0'), 9).mid(4);  // zlib, no length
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
    file.flush();
    if (picture.sparseSize > 0 && ::ftruncate(file.handle(), picture.sparseSize) != 0)
        ADD_FAILURE() << "cannot stretch " << path.toStdString();
    return path;
}

qint64 peakMemoryBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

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
