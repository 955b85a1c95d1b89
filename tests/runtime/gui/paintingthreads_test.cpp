// Painting where the address space is nearly used up: no thread of the usual
// stack fits, and Qt's painting still ends.
#include "runtime/gui/paintingthreads.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <QPainter>

#include "harness/hostilepictures.h"

// A large picture drawn smoothly scaled and converted, as the Graphics
// Manager's preview does, with 6 MB of address space left: both end, the
// conversion perhaps short of memory. (The child is killed after twenty
// seconds, so that a painting that waits for ever fails.)
TEST(PaintingThreads, PaintingEndsWhereNoThreadOfTheUsualStackFits) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address space cannot be limited under the address sanitizer";
#endif
    const QByteArray said = qf::test::inChild([] {
        ::alarm(20);
        qf::rt::keepPaintingThreadsStartable(0);
        QImage picture(2000, 2000, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QImage preview(1000, 1000, QImage::Format_RGB32);
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly)) return QByteArray("no statm");
        const qint64 pages = statm.readAll().split(' ').value(0).toLongLong();
        const rlim_t room = rlim_t(pages * ::sysconf(_SC_PAGESIZE) + (qint64(6) << 20));
        const rlimit limit{room, room};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return QByteArray("no limit");
        QPainter painter(&preview);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(preview.rect(), picture);
        painter.end();
        (void)picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return QByteArray::number(preview.pixel(500, 500), 16);
    });
    EXPECT_EQ(said.toStdString(), QByteArray::number(QColor(Qt::red).rgb(), 16).toStdString());
}
