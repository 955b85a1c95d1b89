/*
 * Builds a private SANE configuration on disk, points this process at it through an environment
 * variable, and runs the scanimage program to get reference pictures. The object must exist before
 * the code under test starts SANE, and must outlive that use. scanimage is given the same
 * directory in its own environment, so both sides see the same virtual scanners. Pages from either
 * side end up as RGB32 images, which lets a test compare them pixel by pixel.
 */
#include "sanetestbackend.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "runtime/image/packeddib.h"

namespace qf::test {

SaneTestBackend::SaneTestBackend(const QStringList& testConf) {
    QFile dll(dir_.filePath("dll.conf"));
    EXPECT_TRUE(dll.open(QIODevice::WriteOnly));
    dll.write("test\n");
    dll.close();
    QFile conf(dir_.filePath("test.conf"));
    EXPECT_TRUE(conf.open(QIODevice::WriteOnly));
    // The backend's usual settings first: a value it is not given is 0.
    const QStringList defaults = {"number_of_devices 2",
                                  "mode Gray",
                                  "depth 8",
                                  "hand-scanner false",
                                  "three-pass false",
                                  "three-pass-order RGB",
                                  "resolution_min 1.0",
                                  "resolution_max 1200.0",
                                  "resolution_quant 1.0",
                                  "resolution 50.0",
                                  "test-picture \"Solid black\"",
                                  "invert-endianess false",
                                  "read-limit false",
                                  "read-limit-size 1",
                                  "read-delay false",
                                  "read-delay-duration 1000",
                                  "read-status-code \"Default\"",
                                  "fuzzy-parameters false",
                                  "ppl-loss 0",
                                  "non-blocking false",
                                  "select-fd false",
                                  "enable-test-options false",
                                  "geometry_min 0.0",
                                  "geometry_max 200.0",
                                  "geometry_quant 1.0",
                                  "tl_x 0.0",
                                  "tl_y 0.0",
                                  "br_x 80.0",
                                  "br_y 100.0"};
    // The caller's lines come last so that they win over the defaults: for "depth 16" the file
    // holds "depth 8" and, further down, "depth 16".
    conf.write(((defaults + testConf).join('\n') + '\n').toUtf8());
    conf.close();
    // qgetenv() gives an empty array both for an unset variable and for an empty one, so the flag
    // is needed to restore the right state.
    hadPrevious_ = qEnvironmentVariableIsSet("SANE_CONFIG_DIR");
    previous_ = qgetenv("SANE_CONFIG_DIR");
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(dir_.path()));
}

// The body runs before the members are destroyed, so the variable no longer names the directory
// when dir_ deletes it. Objects that overlap must go in reverse order, or an older value comes
// back too early.
SaneTestBackend::~SaneTestBackend() {
    if (hadPrevious_)
        qputenv("SANE_CONFIG_DIR", previous_);
    else
        qunsetenv("SANE_CONFIG_DIR");
}

QList<QImage> SaneTestBackend::scanimage(const QString& device,
                                         const QStringList& arguments) const {
    QTemporaryDir out;
    QProcess p;
    p.setProgram(QStringLiteral("scanimage"));
    // scanimage itself replaces %d with the page number. The caller's arguments follow the fixed
    // ones.
    p.setArguments(QStringList{QStringLiteral("-d"), device, QStringLiteral("--format=pnm"),
                               QStringLiteral("--batch=") + out.filePath("page%d.pnm")} +
                   arguments);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SANE_CONFIG_DIR"), dir_.path());
    // Without it the test backend hangs scanimage now and then.
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(QF_DEFERRED_CANCEL));
    p.setProcessEnvironment(env);
    p.start();
    // A failed start, a crash or more than 60 seconds counts as a failure here. The exit code is
    // not looked at; a run that ends normally is judged by the pages it left.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "scanimage did not run: " << p.errorString().toStdString();
        p.kill();
        p.waitForFinished(5000);
        return {};
    }
    QList<QImage> pages;
    // Numbering starts at 1 and the first file that is absent or unreadable ends the list. Each
    // page is loaded into memory, so it outlives the temporary directory.
    for (int i = 1;; ++i) {
        QImage page(out.filePath(QStringLiteral("page%1.pnm").arg(i)));
        if (page.isNull()) break;
        pages.append(page.convertToFormat(QImage::Format_RGB32));
    }
    if (pages.isEmpty())
        ADD_FAILURE() << "scanimage wrote no page: " << p.readAllStandardError().toStdString();
    return pages;
}

// A packed DIB starts at its info header, so it is made into a BMP file first. Data that Qt cannot
// read gives a null image, not a test failure here.
QImage dibPicture(const QByteArray& dib) {
    return QImage::fromData(qf::rt::bmpFileFromDib(dib), "BMP")
        .convertToFormat(QImage::Format_RGB32);
}

}  // namespace qf::test
