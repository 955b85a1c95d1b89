#include "runtime/gui/toolkitthreads.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QThread>

#include "runtime/gui/paintingthreads.h"

// Qt's session bus starts a thread of its own with its first use, and waits
// for that thread for ever as it connects. This definition takes the place
// of Qt's own in every program built here (the build exports it from each
// program, ahead of the library's): where no thread can start then, the
// program goes without the bus (a connection that is not connected, which
// the toolkit's users of the bus, its accessibility bridge among them, take
// as no bus), and it never starts the bus's thread later.
QDBusConnection QDBusConnection::sessionBus() {
    static const bool startable = qf::rt::startableThreads(1) == 1;
    using SessionBus = QDBusConnection (*)();
    static const auto qtSessionBus =
        reinterpret_cast<SessionBus>(::dlsym(RTLD_NEXT, "_ZN15QDBusConnection10sessionBusEv"));
    if (!startable || !qtSessionBus) return QDBusConnection(QString());
    return qtSessionBus();
}

namespace qf::rt {

namespace {

// The name the X platform's event reader, a QThread, runs under.
const char kEventReader[] = "QXcbEventQueue";

bool aThreadIsNamed(const QByteArray& name) {
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name) return true;
    }
    return false;
}

}  // namespace

bool windowSystemReaderRuns() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
    // The reader names itself as it starts, a moment after it was made.
    const QDeadlineTimer deadline(2000);
    while (!aThreadIsNamed(kEventReader)) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(10);
    }
    return true;
}

QString tooFewProcessesAllowed() {
    return QCoreApplication::translate(
        "qf::rt::ToolkitThreads",
        "Quillfern cannot start: this user may not start the processes its window needs (the "
        "limit of processes per user, ulimit -u, is too low). Raise the limit and start "
        "Quillfern again.");
}

}  // namespace qf::rt
