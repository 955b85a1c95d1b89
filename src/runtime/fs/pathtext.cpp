/*
 * Turns stored names into '/' paths, then cleans, splits and joins them as strings. The other path
 * functions rest on cleanPath(): folderOf() goes through absolutePath() and so answers absolutely,
 * while fileNameOf() and pathIn() leave the working folder out.
 */
#include "runtime/fs/pathtext.h"

#include <unistd.h>

#include <QFile>
#include <QStringList>

namespace qf::rt {

QString fromWindowsPath(const QString& stored) {
    QString p = stored.trimmed();
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool drive = p.size() >= 2 && p[1] == QLatin1Char(':') && p[0].isLetter();
    if (drive) return QStringLiteral("assets/") + p.section(QLatin1Char('/'), -1);
    return p;
}

QString cleanPath(const QString& path) {
    if (path.isEmpty()) return path;
    const bool absolute = path.startsWith(QLatin1Char('/'));
    QStringList kept;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) {
            // A ".." already kept must not be cancelled by the next one: "../../a" stays as it is,
            // and "a/../../b" gives "../b".
            if (!kept.isEmpty() && kept.last() != QLatin1String("..")) {
                kept.removeLast();
                continue;
            }
            if (absolute) continue;  // nothing is above "/"
        }
        kept.append(part);
    }
    const QString joined = kept.join(QLatin1Char('/'));
    if (absolute) return QLatin1Char('/') + joined;
    return joined.isEmpty() ? QStringLiteral(".") : joined;
}

QString absolutePath(const QString& path) {
    if (path.startsWith(QLatin1Char('/'))) return cleanPath(path);
    char here[4096];
    // When getcwd() fails, "/" stands in, so the result still starts with a slash.
    const QString working =
        ::getcwd(here, sizeof here) ? QFile::decodeName(here) : QStringLiteral("/");
    return cleanPath(path.isEmpty() ? working : working + QLatin1Char('/') + path);
}

QString folderOf(const QString& path) {
    const QString absolute = absolutePath(path);
    const qsizetype slash = absolute.lastIndexOf(QLatin1Char('/'));
    // For "/x" the slash is at 0 and left(0) would be empty, so "/" is given outright.
    return slash <= 0 ? QStringLiteral("/") : absolute.left(slash);
}

QString fileNameOf(const QString& path) {
    return cleanPath(path).section(QLatin1Char('/'), -1);
}

QString pathIn(const QString& folder, const QString& name) {
    const QString clean = cleanPath(folder);
    // Once cleaned, only "/" still ends in a slash: "/" and "x" give "/x", not "//x".
    return clean.endsWith(QLatin1Char('/')) ? clean + name : clean + QLatin1Char('/') + name;
}

}  // namespace qf::rt
