/*
 * Gives picture tests a decoder independent of the program: a short Python script run as a child
 * process opens the file with PIL and sends the size and raw pixels back through standard output.
 * The reply is checked for its exact length before it becomes a QImage, which the tests then
 * compare with their own picture. Trouble with the child or its reply is recorded as a test
 * failure, and the caller goes on with a null image.
 */
#include "pilreference.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>

#include "harness/startfolderfixture.h"

namespace qf::test {

namespace {

// Debian's interpreter is the one python3-pil installs for; another python3
// first in PATH may lack it.
QString python() {
    const QString debian = QStringLiteral("/usr/bin/python3");
    return QFileInfo(debian).isExecutable() ? debian : QStringLiteral("python3");
}

// The reply is a text line such as "13 9" and then 13 x 9 x 3 = 351 bytes without row padding. The
// doubled backslash leaves the newline escape for Python to read.
const char* kScript =
    "import sys\n"
    "from PIL import Image\n"
    "im = Image.open(sys.argv[1]).convert('RGB')\n"
    "sys.stdout.buffer.write(b'%d %d\\n' % im.size + im.tobytes())\n";

// Gives access to the harness's fixture folder.
struct FixtureFolder : StartFolderTest {
    using StartFolderTest::fixturePath;
};

}  // namespace

QString imageFixture(const QString& name) {
    return FixtureFolder::fixturePath(QStringLiteral("image/") + name);
}

QImage pilDecode(const QString& file) {
    QProcess p;
    p.start(python(), {QStringLiteral("-c"), QString::fromLatin1(kScript), file});
    // waitForFinished also returns false when the interpreter could not be started, so a missing
    // python3 ends here too.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "python3-pil could not decode " << file.toStdString()
                      << " (install python3-pil): " << p.readAllStandardError().toStdString();
        return {};
    }
    const QByteArray out = p.readAllStandardOutput();
    // Only the first newline separates; a pixel byte may have the value 10 as well.
    const qsizetype eol = out.indexOf('\n');
    const QList<QByteArray> size = out.left(eol).split(' ');
    const int w = size.value(0).toInt();
    const int h = size.value(1).toInt();
    // Missing or unreadable numbers come out as 0 and are refused here. Widening `w` first keeps
    // the product from overflowing an int.
    if (eol < 0 || w <= 0 || h <= 0 || out.size() - eol - 1 != qsizetype(w) * h * 3) {
        ADD_FAILURE() << "unexpected output from python3-pil for " << file.toStdString();
        return {};
    }
    QImage img(w, h, QImage::Format_RGB32);
    const uchar* rgb = reinterpret_cast<const uchar*>(out.constData()) + eol + 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, rgb += 3) img.setPixel(x, y, qRgb(rgb[0], rgb[1], rgb[2]));
    return img;
}

std::string pixelDifference(const QImage& actual, const QImage& expected, int tolerance) {
    // Sizes come first, since the loops read both images at the same coordinates.
    if (actual.size() != expected.size())
        return "size " + std::to_string(actual.width()) + "x" + std::to_string(actual.height()) +
               ", expected " + std::to_string(expected.width()) + "x" +
               std::to_string(expected.height());
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y);
            const QRgb e = expected.pixel(x, y);
            // Alpha is left out of the comparison, and of the printed values below.
            if (qAbs(qRed(a) - qRed(e)) > tolerance || qAbs(qGreen(a) - qGreen(e)) > tolerance ||
                qAbs(qBlue(a) - qBlue(e)) > tolerance) {
                char buf[160];
                snprintf(buf, sizeof buf, "pixel (%d,%d) is %06x, expected %06x", x, y,
                         unsigned(a & 0xffffff), unsigned(e & 0xffffff));
                return buf;
            }
        }
    return {};
}

}  // namespace qf::test
