#include "runtime/fs/nameondisk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "runtime/fs/failcause.h"
#include "runtime/fs/faultpoint.h"

namespace qf::rt {

namespace {

NameOnDisk::Kind kindOf(mode_t mode) {
    return S_ISREG(mode)   ? NameOnDisk::File
           : S_ISDIR(mode) ? NameOnDisk::Folder
           : S_ISLNK(mode) ? NameOnDisk::Link
                           : NameOnDisk::Other;
}

bool sameName(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_uid == b.st_uid &&
           a.st_mode == b.st_mode;
}

// Whether the link `path` of the folder `at`, which the system gave up on
// (ELOOP), starts a chain of more links than it follows rather than a
// circle: its texts followed one link at a time, each from the link's own
// folder, till the system reaches what one leads to (a chain) or a link is
// met again (a circle).
bool longChain(int at, QByteArray path) {
    std::vector<std::pair<dev_t, ino_t>> seen;
    for (;;) {
        struct stat link {};
        if (::fstatat(at, path.constData(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(link.st_mode) ||
            std::find(seen.begin(), seen.end(), std::pair{link.st_dev, link.st_ino}) != seen.end())
            return false;
        seen.emplace_back(link.st_dev, link.st_ino);
        char text[4096];
        const ssize_t n = ::readlinkat(at, path.constData(), text, sizeof text - 1);
        if (n <= 0) return false;
        const QByteArray target(text, int(n));
        const qsizetype slash = path.lastIndexOf('/');
        path = target.startsWith('/') || slash < 0 ? target : path.left(slash + 1) + target;
        struct stat st {};
        if (::fstatat(at, path.constData(), &st, 0) == 0) return true;
        if (errno != ELOOP) return false;
    }
}

// What is under `native` relative to the folder `at`, never following it.
NameOnDisk describeAt(int at, const QByteArray& native) {
    NameOnDisk name;
    struct stat own {};
    if (native.isEmpty() || ::fstatat(at, native.constData(), &own, AT_SYMLINK_NOFOLLOW) != 0)
        return name;
    QByteArray target;
    // A link's owner and where it leads are read in two steps: another may
    // swap the link between them. Only a look where both are of one link
    // counts; a name that keeps changing is told as a link of nobody's, which
    // the link rule follows only in a folder no other user may write in.
    for (int look = 0; S_ISLNK(own.st_mode); ++look) {
        reachStep(QStringLiteral("link looked at"), QFile::decodeName(native));
        char text[4096];
        const ssize_t n = ::readlinkat(at, native.constData(), text, sizeof text - 1);
        struct stat again {};
        if (::fstatat(at, native.constData(), &again, AT_SYMLINK_NOFOLLOW) != 0) return name;
        target = QByteArray(text, int(n > 0 ? n : 0));
        if (n >= 0 && sameName(own, again)) break;
        own = again;
        if (look == 8) {
            own.st_uid = uid_t(-1);
            break;
        }
    }
    name = nameOnDiskOf(own);
    if (name.kind != NameOnDisk::Link) return name;
    name.target = QFile::decodeName(target);
    struct stat st {};
    if (::fstatat(at, native.constData(), &st, 0) == 0) {
        name.reached = st.st_mode;
        name.leadsTo = kindOf(st.st_mode);
    } else {
        name.unreached = errno;
        name.longChain = name.unreached == ELOOP && longChain(at, native);
    }
    return name;
}

}  // namespace

NameOnDisk nameOnDiskOf(const struct stat& st) {
    NameOnDisk name;
    name.mode = st.st_mode;
    name.owner = st.st_uid;
    name.group = st.st_gid;
    name.device = st.st_dev;
    name.inode = st.st_ino;
    name.kind = kindOf(st.st_mode);
    return name;
}

NameOnDisk nameOnDiskAt(int at, const QString& name) {
    return describeAt(at, QFile::encodeName(name));
}

QString NameOnDisk::what() const {
    switch (kind) {
        case Nothing:
            return QStringLiteral("nothing");
        case File:
        case Folder:
        case Other:
            return fileKind(mode);
        case Link:
            break;
    }
    if (leadsTo != Nothing)
        return QStringLiteral("a link to %1, which is %2").arg(target, fileKind(reached));
    if (unreached == ELOOP && longChain)
        return QStringLiteral(
            "a link in a chain of more than 40 links, more than the system "
            "follows");
    if (unreached == ELOOP)
        return QStringLiteral("a link in a circle of links that lead to no file");
    if (unreached == ENOENT || unreached == ENOTDIR)
        return QStringLiteral("a link to %1, which does not exist").arg(target);
    return QStringLiteral("a link to %1, which cannot be reached: %2")
        .arg(target, systemWords(unreached));
}

QString NameOnDisk::notAFile() const {
    if (kind == Nothing || reachesFile()) return {};
    if (kind != Link)
        return QStringLiteral("it is not an ordinary file but %1").arg(fileKind(mode));
    if (leadsTo != Nothing)
        return QStringLiteral("it is a link to %1, which is not an ordinary file but %2")
            .arg(target, fileKind(reached));
    return QStringLiteral("it is ") + what();
}

NameOnDisk NameOnDisk::reachedBy(const QString& text) const {
    NameOnDisk link;
    link.kind = Link;
    link.target = text;
    link.leadsTo = kind;
    link.reached = mode;
    return link;
}

QString fileKind(mode_t mode) {
    return S_ISDIR(mode)                    ? QStringLiteral("a folder")
           : S_ISFIFO(mode)                 ? QStringLiteral("a pipe")
           : S_ISCHR(mode) || S_ISBLK(mode) ? QStringLiteral("a device")
           : S_ISSOCK(mode)                 ? QStringLiteral("a socket")
                                            : QStringLiteral("a file");
}

}  // namespace qf::rt
