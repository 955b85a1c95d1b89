#include "runtime/table/tablefiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>

#include "runtime/fs/atomicfile.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/startfolder.h"
#include "runtime/table/fileio.h"

namespace qf::rt {

QString resolveFile(const QString& name) {
    const QString resolved = resolvePath(name);
    return QDir::cleanPath(QDir(startFolder()).absoluteFilePath(resolved));
}

QString tableFilePath(const QString& name) {
    QString file = name.trimmed();
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".dbf");
    return resolveFile(file);
}

QString memoFilePath(const QString& tableFile) {
    const QFileInfo fi(tableFile);
    return resolveFile(fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() +
                       QStringLiteral(".dbt"));
}

bool fileExists(const QString& name) {
    return QFileInfo(resolveFile(name)).isFile();
}

bool fileErase(const QString& name) {
    const QString path = resolveFile(name);
    return QFileInfo(path).isFile() && QFile::remove(path);
}

bool fileRename(const QString& from, const QString& to) {
    const QString source = resolveFile(from);
    const QString target = resolveFile(to);
    if (!QFileInfo(source).isFile() || QFileInfo::exists(target)) return false;
    return QFile::rename(source, target);
}

namespace {

// Why a write failed, with a full disk said plainly.
QString writeFailure() {
    if (errno == ENOSPC || errno == EDQUOT)
        return QStringLiteral("the disk is full (%1)").arg(fileio::sysError());
    return fileio::sysError();
}

std::function<bool(const QString&, const QString&)> gCopyFault;

}  // namespace

void setCopyFault(std::function<bool(const QString& from, const QString& to)> fault) {
    gCopyFault = std::move(fault);
}

bool fileCopy(const QString& from, const QString& to, QString* error) {
    const QString source = resolveFile(from);
    const QString target = resolveFile(to);
    if (gCopyFault && gCopyFault(source, target)) {
        errno = ENOSPC;
        return fileio::fail(
            error, QStringLiteral("Cannot copy %1 to %2: %3").arg(source, target, writeFailure()));
    }
    QString reason;
    const int in = openRegularFile(source, false, &reason);
    struct stat st;
    if (in < 0 || ::fstat(in, &st) != 0) {
        const QString why = in < 0 ? reason : fileio::sysError();
        if (in >= 0) ::close(in);
        return fileio::fail(error, QStringLiteral("Cannot read %1: %2").arg(source, why));
    }
    QTemporaryFile out(QFileInfo(target).absolutePath() + QStringLiteral("/.copy-XXXXXX"));
    if (!out.open()) {
        ::close(in);
        return fileio::fail(
            error, QStringLiteral("Cannot write beside %1: %2").arg(target, out.errorString()));
    }
    const auto failed = [&](const QString& why) {
        ::close(in);
        return fileio::fail(error,
                            QStringLiteral("Cannot copy %1 to %2: %3").arg(source, target, why));
    };
    char buf[1 << 16];
    for (qint64 at = 0;;) {
        const qint64 n = fileio::readSome(in, buf, sizeof buf, at);
        if (n < 0) return failed(fileio::sysError());
        if (n == 0) break;
        if (!fileio::writeAll(out.handle(), buf, n, at)) return failed(writeFailure());
        at += n;
    }
    ::close(in);
    // The copy keeps the time of the file copied, as a copy on the desktop
    // does, so dates still compare the contents' age.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(out.handle(), times) != 0)
        return fileio::fail(
            error, QStringLiteral("Cannot date %1: %2").arg(out.fileName(), fileio::sysError()));
    // A new file gets the source's permissions; one put in place of another
    // keeps that file's (atomicReplace).
    if (!QFileInfo::exists(target) && ::fchmod(out.handle(), st.st_mode & 07777) != 0)
        return fileio::fail(error, QStringLiteral("Cannot give %1 its permissions: %2")
                                       .arg(out.fileName(), fileio::sysError()));
    if (::fsync(out.handle()) != 0)
        return fileio::fail(error,
                            QStringLiteral("Cannot write %1: %2").arg(target, writeFailure()));
    // An unnamed copy (a stop leaves nothing of it) gets its name only now;
    // where the folder cannot give it one, that is what failed.
    const QString named = out.fileName();
    if (named.isEmpty())
        return fileio::fail(error,
                            QStringLiteral("Cannot copy %1 to %2: the copy cannot be given a "
                                           "name beside it (%3)")
                                .arg(source, target, fileio::sysError()));
    if (!atomicReplace(named, target, error)) return false;
    out.setAutoRemove(false);
    return true;
}

QDateTime fileChanged(const QString& name) {
    const QFileInfo fi(resolveFile(name));
    return fi.isFile() ? fi.lastModified() : QDateTime();
}

}  // namespace qf::rt
