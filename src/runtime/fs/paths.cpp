#include "runtime/fs/paths.h"

#include <QDir>
#include <QFileInfo>

#include "runtime/fs/startfolder.h"

namespace qf::rt {

QString fromWindowsPath(const QString& stored) {
    QString p = stored.trimmed();
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool drive = p.size() >= 2 && p[1] == QLatin1Char(':') && p[0].isLetter();
    if (drive) return QStringLiteral("assets/") + p.section(QLatin1Char('/'), -1);
    return p;
}

namespace {

// The entry of `dir` equal to `component` ignoring case, or empty.
QString findInsensitive(const QString& dir, const QString& component) {
    const QStringList entries =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& e : entries)
        if (e.compare(component, Qt::CaseInsensitive) == 0) return e;
    return {};
}

}  // namespace

QString resolvePath(const QString& name, const QString& base) {
    QString p = fromWindowsPath(name);
    QString dir;
    if (p.startsWith(QLatin1Char('/'))) {
        dir = QStringLiteral("/");
    } else {
        dir = base.isEmpty() ? startFolder() : base;
        if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    }
    const QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString out = dir;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        const bool last = i + 1 == parts.size();
        QString found;
        if (part == QLatin1String(".") || part == QLatin1String("..") ||
            QFileInfo::exists(out + part))
            found = part;
        else
            found = findInsensitive(out, part);
        if (found.isEmpty()) {
            // Not on disk: keep the rest as given, the file name in lower case.
            QStringList rest = parts.mid(i);
            rest.last() = rest.last().toLower();
            return QDir::cleanPath(out + rest.join(QLatin1Char('/')));
        }
        out += found;
        if (!last) out += QLatin1Char('/');
    }
    return QDir::cleanPath(out);
}

bool pathExists(const QString& name, const QString& base) {
    return QFileInfo::exists(resolvePath(name, base));
}

}  // namespace qf::rt
