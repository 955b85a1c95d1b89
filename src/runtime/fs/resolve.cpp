#include "runtime/fs/resolve.h"

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

#include "runtime/fs/failcause.h"
#include "runtime/fs/heldfolders.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/remedies.h"

namespace qf::rt {

namespace {

constexpr int kMostLinks = 40;

std::optional<Resolved> refusedAs(QString* why, int cause, const QString& text) {
    if (why) *why = text;
    errno = cause;
    return std::nullopt;
}

// The link the words are about: the name asked ("it is") or one reached
// past it ("it leads to <link>, which is").
QString subjectOf(const QString& link, bool further) {
    return further ? QStringLiteral("it leads to %1, which is").arg(link) : QStringLiteral("it is");
}

}  // namespace

QString Resolved::shown() const {
    return throughLink() ? QStringLiteral("%1 (a link to %2)").arg(asked, path()) : asked;
}

namespace {

// The link rule applied to `link`, what the name `name` of `folder` was
// found to be: judged on that one look, so that the link judged is the link
// followed.
QString refusalOf(const Folder& folder, const QString& name, const NameOnDisk& link, bool further) {
    struct stat dir {};
    if (link.kind != NameOnDisk::Link || ::fstat(folder.fd(), &dir) != 0) return {};
    // Others may put a link here: only one its writer, the folder's owner or
    // root made is followed, as the system follows links in a folder open
    // to all, applied to every shared folder.
    const bool shared = dir.st_mode & (S_ISVTX | S_IWGRP | S_IWOTH);
    const uid_t me = uid_t(::setfsuid(uid_t(-1)));
    if (!shared || link.owner == me || link.owner == dir.st_uid || link.owner == 0) return {};
    return QStringLiteral(
               "%1 a link to %2 that belongs to %3, and in its folder %4, which other users may "
               "write in, only a link of this user, of the folder's owner or of root is followed")
        .arg(subjectOf(folder.pathOf(name), further), link.target, userName(link.owner),
             folder.path());
}

}  // namespace

QString linkRefusal(const Folder& folder, const QString& name, bool further) {
    return refusalOf(folder, name, folder.describe(name), further);
}

namespace {

// What a walk ends in: the name of a file (which may be missing), a folder,
// or a folder where each missing one of the names asked is made.
enum class End { File, Folder, MadeFolder };

// Walks the names `todo` from the folder `at` to the last: a folder on the
// way opened without following a link swapped in, each link judged by the
// link rule where it lies, then its target walked the same way, from its own
// folder or from the root. The words call the last name "it" (with
// `lastIsIt`; else the name asked beyond it): a link there "it is a link
// ...", one on the way or past a link "it leads to <link>, which is a link
// ...".
std::optional<Resolved> walk(Folder at, QStringList todo, End end, QString* why, QString* about,
                             bool lastIsIt = true) {
    Resolved file;
    // The last link followed and where it leads, for the words; whether the
    // first was the name asked itself.
    QString link, target;
    bool firstAsked = false;
    const auto further = [&] { return !(firstAsked && file.links.size() == 1); };
    // How many of the names left were asked, not a link's; whether the step
    // is one of a link's.
    qsizetype asked = todo.size();
    bool linkStep = false;
    const auto unreached = [&](int cause) {
        if (!linkStep) return refusedAs(why, cause, systemWords(cause));
        if (about) *about = link;
        const QString what = cause == ENOENT || cause == ENOTDIR
                                 ? QStringLiteral("a link to %1, which does not exist").arg(target)
                                 : QStringLiteral("a link to %1, which cannot be reached: %2")
                                       .arg(target, systemWords(cause));
        return refusedAs(why, cause, QStringLiteral("%1 %2").arg(subjectOf(link, further()), what));
    };
    // Past a link, "it is a link to <target>, which is not <wanted> but <found>".
    const auto notWanted = [&](int cause, const char* wanted, const QString& found) {
        if (!linkStep)
            return refusedAs(
                why, cause,
                QStringLiteral("it is not %1 but %2").arg(QLatin1String(wanted), found));
        if (about) *about = link;
        return refusedAs(
            why, cause,
            QStringLiteral("%1 a link to %2, which is not %3 but %4")
                .arg(subjectOf(link, further()), target, QLatin1String(wanted), found));
    };
    while (!todo.isEmpty()) {
        linkStep = todo.size() > asked;
        if (!linkStep) --asked;
        const QString step = todo.takeFirst();
        const bool last = todo.isEmpty();
        if (step == QLatin1String(".") || step == QLatin1String("..")) {
            if (last && end == End::File)
                return notWanted(EISDIR, "an ordinary file", QStringLiteral("a folder"));
            if (step == QLatin1String("..")) {
                at = openFolderAt(at.fd(), step, folderOf(at.realPath()));
                if (!at.isOpen()) return unreached(errno);
            }
            if (!last) continue;
            file.folder = std::move(at);
            return file;
        }
        if (!last || end != End::File) {
            // A folder on the way: opened at once, without following a
            // link; only a name that is no folder is looked at.
            QString words;
            Folder next = openFolderAt(at.fd(), step, at.pathOf(step), &words);
            if (!next.isOpen() && errno == ENOENT && end == End::MadeFolder && !linkStep) {
                if (!at.makeFolder(step, &words) && errno != EEXIST) {
                    // The folder it could not make, in the one it is missing from.
                    const int cause = errno;
                    if (about) *about = at.pathOf(step);
                    return refusedAs(why, cause, words);
                }
                next = openFolderAt(at.fd(), step, at.pathOf(step), &words);
            }
            if (next.isOpen() && !last) {
                at = std::move(next);
                continue;
            }
            if (next.isOpen()) {
                file.folder = std::move(next);
                return file;
            }
            if (errno != ELOOP) {
                if (!last || errno == ENOENT) return unreached(errno);
                if (errno != ENOTDIR) return refusedAs(why, errno, words);
                return notWanted(ENOTDIR, "a folder", at.describe(step).what());
            }
        }
        const NameOnDisk found = at.describe(step);
        if (found.kind != NameOnDisk::Link) {
            if (end == End::File && last) {
                file.folder = std::move(at);
                file.name = step;
                file.found = found;
                return file;
            }
            // No link a moment ago: swapped meanwhile.
            return refusedAs(why, EAGAIN,
                             QStringLiteral("%1 was replaced by another while it was opened")
                                 .arg(at.pathOf(step)));
        }
        if (file.links.size() >= kMostLinks)
            return refusedAs(why, ELOOP,
                             QStringLiteral("it is a link in a circle of links that lead to no "
                                            "file"));
        const bool itself = lastIsIt && last && file.links.isEmpty();
        if (const QString refused = refusalOf(at, step, found, !itself); !refused.isEmpty()) {
            if (about) *about = at.pathOf(step);
            return refusedAs(why, EPERM, refused);
        }
        link = at.pathOf(step);
        target = found.target;
        if (file.links.isEmpty()) {
            file.linkText = target;
            firstAsked = itself;
        }
        file.links.append(link);
        QStringList next = target.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (target.startsWith(QLatin1Char('/'))) {
            at = openFolderAt(AT_FDCWD, QStringLiteral("/"), QStringLiteral("/"), why);
            if (!at.isOpen()) return std::nullopt;
        }
        // A link to "/" or to "" leads to no file.
        if (next.isEmpty()) next.append(QStringLiteral("."));
        todo = next + todo;
    }
    return refusedAs(why, EINVAL, QStringLiteral("it is not a name of a file"));
}

}  // namespace

Folder walkToFolder(const QString& path, QString* why, QString* about, bool make, bool itself) {
    // From the configured folder held on the way, else from the root.
    QStringList names;
    Folder from = heldFolderOn(path, &names);
    if (from.isOpen() && names.isEmpty()) {
        from.renamedTo(path);
        return from;
    }
    if (!from.isOpen()) {
        from = openFolderAt(AT_FDCWD, QStringLiteral("/"), QStringLiteral("/"), why);
        names = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    }
    if (names.isEmpty() || !from.isOpen()) return from;
    std::optional<Resolved> reached =
        walk(std::move(from), names, make ? End::MadeFolder : End::Folder, why, about, itself);
    if (!reached) return {};
    reached->folder.renamedTo(path);
    return std::move(reached->folder);
}

std::optional<Resolved> resolve(const QString& path, QString* why, QString* at) {
    const QString clean = cleanPath(path);
    if (at) *at = clean;
    if (path.isEmpty() || !Folder::plainName(fileNameOf(clean)))
        return refusedAs(why, EINVAL, QStringLiteral("it is not a name of a file"));
    // The words are about the file: its folder is a name on the way.
    Folder folder = walkToFolder(folderOf(clean), why, at, false, false);
    if (!folder.isOpen()) return std::nullopt;
    std::optional<Resolved> file = resolve(folder, fileNameOf(clean), why, at);
    if (file) file->asked = path;
    return file;
}

std::optional<Resolved> resolve(const Folder& start, const QString& name, QString* why,
                                QString* about) {
    if (about) *about = start.pathOf(name);
    if (!Folder::plainName(name))
        return refusedAs(why, EINVAL, QStringLiteral("it is not a name of a file in a folder"));
    Folder at = start.duplicate(why);
    if (!at.isOpen()) return std::nullopt;
    std::optional<Resolved> file = walk(std::move(at), {name}, End::File, why, about);
    if (file) file->asked = start.pathOf(name);
    return file;
}

bool tableFileName(const QString& name) {
    for (const char* extension : {".dbf", ".dbt", ".ntx"})
        if (name.endsWith(QLatin1String(extension), Qt::CaseInsensitive)) return true;
    return false;
}

QString replaceRefusal(const Resolved& file) {
    if (file.folder.mayWrite()) return {};
    const int cause = errno;
    const QString words = writeRefusal(file.folder, file.name, cause);
    const QString why = file.throughLink()
                            ? QStringLiteral("it is a link to %1, and %2").arg(file.path(), words)
                            : words;
    errno = cause;
    return why;
}

}  // namespace qf::rt
