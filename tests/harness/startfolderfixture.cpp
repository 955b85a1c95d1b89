/*
 * Gives each test a working folder of its own: SetUp remembers the current folder and moves the
 * start folder to a temporary one, and TearDown goes back, so an override has to call both.
 */
#include "harness/startfolderfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "runtime/fs/startfolder.h"

namespace qf::test {

void StartFolderTest::SetUp() {
    ASSERT_TRUE(dir_.isValid());
    previous_ = QDir::currentPath();
    ASSERT_TRUE(qf::rt::setStartFolder(dir_.path()));
}

void StartFolderTest::TearDown() { qf::rt::setStartFolder(previous_); }

QString StartFolderTest::path(const QString& name) const { return dir_.filePath(name); }

QString StartFolderTest::writeFile(const QString& name, const QByteArray& data) const {
    const QString p = path(name);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    // ASSERT macros need a void function; here the failure is recorded and the path still
    // returned.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) ADD_FAILURE() << "cannot write " << p.toStdString();
    return p;
}

QString StartFolderTest::fixturePath(const QString& name) {
    const QString root = qEnvironmentVariable("QF_SOURCE_DIR", QStringLiteral(QF_SOURCE_DIR_DEFAULT));
    return root + QStringLiteral("/tests/fixtures/") + name;
}

void StartFolderTest::settle() {
    // Handling one event may post another, hence the rounds.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace qf::test
