#include "runtime/fs/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <cstring>

#include "runtime/fs/folder.h"
#include "runtime/fs/heldfolders.h"
#include "runtime/fs/resolve.h"
#include "runtime/fs/startfolder.h"

namespace qf::rt {

namespace {

// The entry of the folder open as `at` equal to `component` ignoring case,
// or empty.
QString findInsensitiveAt(int at, const QString& component) {
    const int fd = ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!listing) {
        if (fd >= 0) ::close(fd);
        return {};
    }
    QString found;
    while (const dirent* e = ::readdir(listing)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        const QString name = QFile::decodeName(e->d_name);
        if (name.compare(component, Qt::CaseInsensitive) == 0) {
            found = name;
            break;
        }
    }
    ::closedir(listing);
    return found;
}

// Where a look-up of `path` starts: the folder held for the run on its way
// and the rest of it below (".": the folder itself), else the path itself
// from the working directory.
struct LookUp {
    Folder held;
    QByteArray name;
    int at() const { return held.isOpen() ? held.fd() : AT_FDCWD; }
};

LookUp lookUp(const QString& path) {
    QStringList rest;
    holdRemovedAgain();
    Folder held = heldFolderOn(cleanPath(path), &rest);
    if (!held.isOpen()) return {{}, QFile::encodeName(path)};
    return {std::move(held),
            rest.isEmpty() ? QByteArray(".") : QFile::encodeName(rest.join(QLatin1Char('/')))};
}

// The same for the folder `dir`.
QString findInsensitive(const QString& dir, const QString& component) {
    const LookUp from = lookUp(dir);
    const int fd = ::openat(from.at(), from.name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {};
    const QString found = findInsensitiveAt(fd, component);
    ::close(fd);
    return found;
}

// Whether anything has the name `path`, a link to nothing too.
bool named(const QString& path) {
    struct stat st {};
    const LookUp from = lookUp(path);
    return ::fstatat(from.at(), from.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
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
        if (part == QLatin1String(".") || part == QLatin1String("..") || named(out + part))
            found = part;
        else
            found = findInsensitive(out, part);
        if (found.isEmpty()) {
            // Not on disk: keep the rest as given, the file name in lower case.
            QStringList rest = parts.mid(i);
            rest.last() = rest.last().toLower();
            return cleanPath(out + rest.join(QLatin1Char('/')));
        }
        out += found;
        if (!last) out += QLatin1Char('/');
    }
    return cleanPath(out);
}

QString nameIn(const Folder& folder, const QString& name) {
    if (folder.describe(name).kind != NameOnDisk::Nothing) return name;
    const QString found = findInsensitiveAt(folder.fd(), name);
    return found.isEmpty() ? name.toLower() : found;
}

bool pathExists(const QString& name, const QString& base) {
    struct stat st {};
    const LookUp from = lookUp(resolvePath(name, base));
    return ::fstatat(from.at(), from.name.constData(), &st, 0) == 0;
}

}  // namespace qf::rt
