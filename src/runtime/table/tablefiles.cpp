#include "runtime/table/tablefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include "runtime/fs/atomicfile.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/startfolder.h"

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

bool fileCopy(const QString& from, const QString& to, QString* error) {
    const QString source = resolveFile(from);
    const QString target = resolveFile(to);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("Cannot read %1: %2").arg(source, in.errorString());
        return false;
    }
    QTemporaryFile out(QFileInfo(target).absolutePath() + QStringLiteral("/.copy-XXXXXX"));
    if (!out.open()) {
        if (error)
            *error = QStringLiteral("Cannot write beside %1: %2").arg(target, out.errorString());
        return false;
    }
    char buf[1 << 16];
    for (;;) {
        const qint64 n = in.read(buf, sizeof buf);
        if (n < 0 || (n > 0 && out.write(buf, n) != n)) {
            if (error)
                *error = QStringLiteral("Cannot copy %1 to %2: %3")
                             .arg(source, target, n < 0 ? in.errorString() : out.errorString());
            return false;
        }
        if (n == 0) break;
    }
    if (!out.flush()) {
        if (error) *error = QStringLiteral("Cannot write %1: %2").arg(target, out.errorString());
        return false;
    }
    // A new file gets the source's permissions; one put in place of another
    // keeps that file's (atomicReplace).
    if (!QFileInfo::exists(target)) out.setPermissions(in.permissions());
    if (!atomicReplace(out.fileName(), target, error)) return false;
    out.setAutoRemove(false);
    return true;
}

QDateTime fileChanged(const QString& name) {
    const QFileInfo fi(resolveFile(name));
    return fi.isFile() ? fi.lastModified() : QDateTime();
}

}  // namespace qf::rt
