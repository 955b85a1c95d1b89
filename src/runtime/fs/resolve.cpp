#include "runtime/fs/resolve.h"

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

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
    // This user and root are trusted everywhere; the folder's owner only
    // where the walk vouches for the folder, and there, where no one else
    // may write in it, every link in it is the owner's word.
    const uid_t me = uid_t(::setfsuid(uid_t(-1)));
    if (link.owner == me || link.owner == 0) return {};
    const QString subject = subjectOf(folder.pathOf(name), further);
    if (!folder.vouched())
        return QStringLiteral(
                   "%1 a link to %2 that belongs to %3, and its folder %4, which belongs to %5, "
                   "lies where another user could have put it: there only a link of this user or "
                   "of root is followed")
            .arg(subject, link.target, userName(link.owner), folder.path(), userName(dir.st_uid));
    const bool shared = dir.st_mode & (S_ISVTX | S_IWGRP | S_IWOTH);
    if (!shared || link.owner == dir.st_uid) return {};
    return QStringLiteral(
               "%1 a link to %2 that belongs to %3, and in its folder %4, which other users may "
               "write in, only a link of this user, of the folder's owner or of root is followed")
        .arg(subject, link.target, userName(link.owner), folder.path());
}

}  // namespace

QString linkRefusal(const Folder& folder, const QString& name, bool further) {
    return refusalOf(folder, name, folder.describe(name), further);
}

namespace {

// What a walk ends in: the name of a file (which may be missing), a folder,
// or a folder where each missing one of the names asked is made.
enum class End { File, Folder, MadeFolder };

// Where a walk stands between two of its steps. The words call the last
// name "it" (with `lastIsIt`; else the name asked beyond it): a link there
// "it is a link ...", one on the way or past a link "it leads to <link>,
// which is a link ...".
struct Walk {
    Walk(Folder from, QStringList names, End to, bool lastIt, QString* whyOut, QString* aboutOut)
        : at(std::move(from)),
          todo(std::move(names)),
          end(to),
          lastIsIt(lastIt),
          why(whyOut),
          about(aboutOut),
          asked(todo.size()) {}

    Folder at;         // the folder reached so far, trusted as the walk found it
    QStringList todo;  // the names left, a link's text before what was asked after it
    End end;
    bool lastIsIt;
    QString* why;
    QString* about;
    Resolved file;
    QString link, target;     // the last link followed and where it leads, for the words
    bool firstAsked = false;  // whether the first link followed was the name asked itself
    qsizetype asked = 0;      // how many of the names left were asked, not a link's
    bool linkStep = false;    // whether the name taken is one of a link's text
    QString step;             // the name taken
    bool last = false;        // whether it is the last

    // Takes the next name; false when none is left.
    bool takeStep() {
        if (todo.isEmpty()) return false;
        linkStep = todo.size() > asked;
        if (!linkStep) --asked;
        step = todo.takeFirst();
        last = todo.isEmpty();
        return true;
    }
    bool further() const { return !(firstAsked && file.links.size() == 1); }

    std::nullopt_t refused(int cause, const QString& text) const {
        refusedAs(why, cause, text);
        return std::nullopt;
    }
    // A folder on the way that is not there or cannot be opened: past a
    // link, "it is a link to <target>, which does not exist".
    std::nullopt_t unreached(int cause) const {
        if (!linkStep) return refused(cause, systemWords(cause));
        if (about) *about = link;
        const QString what = cause == ENOENT || cause == ENOTDIR
                                 ? QStringLiteral("a link to %1, which does not exist").arg(target)
                                 : QStringLiteral("a link to %1, which cannot be reached: %2")
                                       .arg(target, systemWords(cause));
        return refused(cause, QStringLiteral("%1 %2").arg(subjectOf(link, further()), what));
    }
    // The end is not what is wanted: past a link, "it is a link to <target>,
    // which is not <wanted> but <found>".
    std::nullopt_t notWanted(int cause, const char* wanted, const QString& found) const {
        if (!linkStep)
            return refused(cause,
                           QStringLiteral("it is not %1 but %2").arg(QLatin1String(wanted), found));
        if (about) *about = link;
        return refused(cause,
                       QStringLiteral("%1 a link to %2, which is not %3 but %4")
                           .arg(subjectOf(link, further()), target, QLatin1String(wanted), found));
    }
};

// What a step leaves the walk to do.
enum class Next {
    On,       // the next name
    AtName,   // the name taken is no folder to enter: a link to judge, or the file
    Reached,  // the end: `file` holds it
    Refused,  // `why` says why
};

// "." or "..": where the walk stays, or the folder it came from.
Next upOrStay(Walk& w) {
    if (w.last && w.end == End::File)
        return w.notWanted(EISDIR, "an ordinary file", QStringLiteral("a folder")), Next::Refused;
    if (w.step == QLatin1String("..")) {
        Folder up = openFolderAt(w.at, w.step, folderOf(w.at.realPath()));
        if (!up.isOpen()) return w.unreached(errno), Next::Refused;
        w.at = std::move(up);
    }
    if (!w.last) return Next::On;
    w.file.folder = std::move(w.at);
    return Next::Reached;
}

// Into the folder under the name taken, opened at once without following a
// link (made first where the walk makes what it asked for and it is
// missing); only a name that is no folder is looked at.
Next intoFolder(Walk& w) {
    QString words;
    Folder next = openFolderAt(w.at, w.step, w.at.pathOf(w.step), &words);
    if (!next.isOpen() && errno == ENOENT && w.end == End::MadeFolder && !w.linkStep) {
        if (!w.at.makeFolder(w.step, &words) && errno != EEXIST) {
            // The folder it could not make, in the one it is missing from.
            const int cause = errno;
            if (w.about) *w.about = w.at.pathOf(w.step);
            return w.refused(cause, words), Next::Refused;
        }
        next = openFolderAt(w.at, w.step, w.at.pathOf(w.step), &words);
    }
    if (next.isOpen()) {
        if (!w.last) {
            w.at = std::move(next);
            return Next::On;
        }
        w.file.folder = std::move(next);
        return Next::Reached;
    }
    if (errno == ELOOP) return Next::AtName;
    if (!w.last || errno == ENOENT) return w.unreached(errno), Next::Refused;
    if (errno != ENOTDIR) return w.refused(errno, words), Next::Refused;
    return w.notWanted(ENOTDIR, "a folder", w.at.describe(w.step).what()), Next::Refused;
}

// Past the link under the name taken, where the link rule follows it: its
// text is walked next, from the link's own folder or from the root.
Next pastLink(Walk& w, const NameOnDisk& found) {
    if (w.file.links.size() >= kMostLinks)
        return w.refused(ELOOP, QStringLiteral("it is a link in a circle of links that lead to "
                                               "no file")),
               Next::Refused;
    const bool itself = w.lastIsIt && w.last && w.file.links.isEmpty();
    if (const QString refused = refusalOf(w.at, w.step, found, !itself); !refused.isEmpty()) {
        if (w.about) *w.about = w.at.pathOf(w.step);
        return w.refused(EPERM, refused), Next::Refused;
    }
    w.link = w.at.pathOf(w.step);
    w.target = found.target;
    if (w.file.links.isEmpty()) {
        w.file.linkText = w.target;
        w.firstAsked = itself;
    }
    w.file.links.append(w.link);
    QStringList next = w.target.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (w.target.startsWith(QLatin1Char('/'))) {
        w.at = rootFolder(w.why);
        if (!w.at.isOpen()) return Next::Refused;
    }
    // A link to "/" or to "" leads to no file.
    if (next.isEmpty()) next.append(QStringLiteral("."));
    w.todo = next + w.todo;
    return Next::On;
}

// The name taken, which is no folder to enter: the file the walk ends in, or
// a link to go past.
Next atName(Walk& w) {
    const NameOnDisk found = w.at.describe(w.step);
    if (found.kind == NameOnDisk::Link) return pastLink(w, found);
    if (w.end == End::File && w.last) {
        w.file.folder = std::move(w.at);
        w.file.name = w.step;
        w.file.found = found;
        return Next::Reached;
    }
    // No link a moment ago: swapped meanwhile.
    return w.refused(EAGAIN, QStringLiteral("%1 was replaced by another while it was opened")
                                 .arg(w.at.pathOf(w.step))),
           Next::Refused;
}

// Walks the names `todo` from the folder `at` to the last, each folder on
// the way entered without following a link swapped in, each link judged by
// the link rule where it lies (with whom the walk trusts there), then its
// text walked the same way.
std::optional<Resolved> walk(Folder at, QStringList todo, End end, QString* why, QString* about,
                             bool lastIsIt = true) {
    Walk w{std::move(at), std::move(todo), end, lastIsIt, why, about};
    while (w.takeStep()) {
        Next next;
        if (w.step == QLatin1String(".") || w.step == QLatin1String(".."))
            next = upOrStay(w);
        else if (!w.last || end != End::File)
            next = intoFolder(w);
        else
            next = Next::AtName;
        if (next == Next::AtName) next = atName(w);
        if (next == Next::Reached) return std::move(w.file);
        if (next == Next::Refused) return std::nullopt;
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
        from = rootFolder(why);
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
