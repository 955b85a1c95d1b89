#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

namespace qf::test {

// A private SANE configuration that enables only SANE's own "test" backend,
// with the lines of its test.conf given (for example "test-picture Grid").
// SANE reads SANE_CONFIG_DIR when it starts, so the object points it here
// for its lifetime.
class SaneTestBackend {
public:
    explicit SaneTestBackend(const QStringList& testConf = {});
    ~SaneTestBackend();
    QString dir() const { return dir_.path(); }

    // Runs scanimage on `device` with `arguments` in this configuration and
    // returns the pages it wrote as PNM, each read into a QImage; the calling
    // test fails with scanimage's messages when it cannot run.
    QList<QImage> scanimage(const QString& device, const QStringList& arguments) const;

private:
    QTemporaryDir dir_;
    QByteArray previous_;
    bool hadPrevious_ = false;
};

// The picture of a packed DIB, read by Qt's BMP reader (not ours), in
// Format_RGB32.
QImage dibPicture(const QByteArray& dib);

}  // namespace qf::test
