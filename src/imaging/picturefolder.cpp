#include "imaging/picturefolder.h"

#include <sys/stat.h>

#include <QCollator>
#include <cerrno>
#include <mutex>
#include <optional>

#include "runtime/fs/atomicfile.h"
#include "runtime/fs/failcause.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/fs/folder.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/remedies.h"
#include "runtime/fs/resolve.h"
#include "runtime/fs/startfolder.h"

namespace qf {

namespace {

const char* suffixOf(PictureType t) {
    switch (t) {
        case PictureType::Bmp:
            return "bmp";
        case PictureType::Jpg:
            return "jpg";
        case PictureType::Pcx:
            return "pcx";
        case PictureType::Tif:
            return "tif";
    }
    return "";
}

// What follows the last '.' of a name; empty without one.
QString extensionOf(const QString& name) {
    return name.contains(QLatin1Char('.')) ? name.section(QLatin1Char('.'), -1) : QString();
}

bool refuse(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

// The picture folder as the walk from the root reached it, held while the
// start folder stays the same, so that every later step acts on the folder
// first reached, whatever is put under its name meanwhile. A folder removed
// since is reached anew.
struct HeldFolder {
    std::mutex mutex;
    QString start;
    rt::Folder folder;
};

HeldFolder& held() {
    static HeldFolder h;
    return h;
}

bool removed(const rt::Folder& folder) {
    struct stat st {};
    return ::fstat(folder.fd(), &st) != 0 || st.st_nlink == 0;
}

// A handle on the picture folder, reached to read its pictures; with
// `make`, the folder made where it is missing, for every member of the start
// folder's group as its files are. A step that writes in it (`reach` Write)
// is judged again by the link rule, which may let a link lead there to read
// and not to write. An invalid one where it cannot be reached, errno the
// cause, `why` and `at` as openFolder gives them, the folder a name on the
// way to the picture.
rt::Folder pictureFolderHandle(bool make, QString* why, QString* at,
                               rt::Reach reach = rt::Reach::Read) {
    HeldFolder& h = held();
    const std::lock_guard<std::mutex> lock(h.mutex);
    const QString start = rt::startFolder();
    if (h.start != start || !h.folder.isOpen() || removed(h.folder)) {
        const QString path = pictureFolder().chopped(1);
        if (at) *at = path;
        h.folder = rt::walkToFolder(path, why, at, make, false, rt::Reach::Read);
        if (!h.folder.isOpen()) {
            const int cause = errno;
            h.start.clear();
            errno = cause;
            return {};
        }
        h.start = start;
    }
    if (reach == rt::Reach::Write)
        if (const QString refused = rt::reachRefusal(h.folder, reach, at); !refused.isEmpty()) {
            if (why) *why = refused;
            errno = EPERM;
            return {};
        }
    return h.folder.duplicate(why);
}

// The cause of a step that reads the picture folder, refused with errno
// `cause`: a link the rule refuses is one to read through.
rt::FailCause readCauseOf(int cause) {
    return cause == EPERM ? rt::FailCause::NoRightToRead
                          : rt::failCauseOf(cause, rt::FailCause::NotAFile);
}

// The handle for a step on `name`: false with `error` set to why the picture
// folder cannot be reached and what frees it, the file named as the step
// would name it. A step that reads ("Cannot read") reaches it to read, any
// other to write.
bool reachFolder(rt::Folder* folder, const QString& name, bool make, const char* verb,
                 QString* error) {
    QString why, at;
    const bool reads = qstrcmp(verb, "Cannot read") == 0;
    *folder = pictureFolderHandle(make, &why, &at, reads ? rt::Reach::Read : rt::Reach::Write);
    if (folder->isOpen()) return true;
    const int cause = errno;
    refuse(error,
           rt::withRemedy(
               QStringLiteral("%1 %2: %3").arg(QLatin1String(verb), pictureFolder() + name, why),
               reads ? readCauseOf(cause) : rt::failCauseOf(cause, rt::FailCause::NotAFile),
               at.isEmpty() ? pictureFolder().chopped(1) : at));
    errno = cause;
    return false;
}

// The picture name `name` converted (fromWindowsPath) to a bare name, or
// empty with `error` set.
QString bareName(const QString& name, QString* error) {
    const QString bare = rt::fromWindowsPath(name);
    if (bare.isEmpty() || bare == QLatin1String(".") || bare == QLatin1String("..") ||
        bare.contains(QLatin1Char('/')) || bare.contains(QChar(0))) {
        refuse(error, QStringLiteral("\"%1\" is not a file name of the picture folder: a picture "
                                     "name has no folder, no \"..\", no backslash and no NUL.")
                          .arg(shownPictureName(name.trimmed())));
        return {};
    }
    return bare;
}

bool sameFolder(const rt::Folder& a, const rt::Folder& b) {
    struct stat sa {
    }, sb{};
    return ::fstat(a.fd(), &sa) == 0 && ::fstat(b.fd(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Where the link `onDisk` of the picture folder leads, each link judged by
// the link rule, where that is a file of this folder itself; nullopt with
// `error` set else: for a picture read, copy it into the folder; for one
// `writing`, the link named by its path, save it under another name.
std::optional<rt::Resolved> linkWithin(const rt::Folder& folder, const QString& onDisk,
                                       const QString& asked, QString* error, bool writing = false) {
    auto found = rt::resolve(folder, onDisk);
    if (found && found->found.kind == rt::NameOnDisk::File && sameFolder(found->folder, folder))
        return found;
    const QString shown = shownPictureName(asked.trimmed());
    refuse(error,
           writing ? QStringLiteral("Cannot write %1: it is a link to a file outside the picture "
                                    "folder, and a picture is written only into that folder.\n"
                                    "Save the picture under another name, or remove the link "
                                    "%1, then try again.")
                         .arg(folder.pathOf(onDisk))
                   : QStringLiteral("\"%1\" is a link to a file outside the picture folder; "
                                    "copy the picture into the folder instead.")
                         .arg(shown));
    return std::nullopt;
}

// Whether the name `onDisk` of the picture folder may be taken as a picture
// of it: anything but a link is; a link only where it leads to a file of
// this folder itself (linkWithin).
bool withinFolder(const rt::Folder& folder, const QString& onDisk, const QString& asked,
                  QString* error, bool writing = false) {
    return folder.describe(onDisk).kind != rt::NameOnDisk::Link ||
           linkWithin(folder, onDisk, asked, error, writing).has_value();
}

// The picture `name` of `folder` under its name on disk, which must be an
// ordinary file or a link within the folder; empty with `error` set else.
QString existing(const rt::Folder& folder, const QString& name, QString* error) {
    const QString bare = bareName(name, error);
    if (bare.isEmpty()) return {};
    const QString onDisk = rt::nameIn(folder, bare);
    if (!withinFolder(folder, onDisk, name, error)) return {};
    if (folder.describe(onDisk).reachesFile()) return onDisk;
    refuse(error, QStringLiteral("The file %1 does not exist.").arg(name.trimmed()));
    return {};
}

}  // namespace

QString pictureFolder() {
    return rt::resolvePath(QStringLiteral("assets"), rt::startFolder()) + QLatin1Char('/');
}

QString picturePath(const QString& name, QString* error) {
    const QString bare = bareName(name, error);
    if (bare.isEmpty()) return {};
    QString why, at;
    const rt::Folder folder = pictureFolderHandle(false, &why, &at);
    if (!folder.isOpen()) {
        // Without a picture folder, the name a new picture would get there.
        if (errno == ENOENT) return pictureFolder() + bare.toLower();
        refuse(error,
               rt::withRemedy(QStringLiteral("Cannot read %1: %2").arg(pictureFolder() + bare, why),
                              readCauseOf(errno), at));
        return {};
    }
    const QString onDisk = rt::nameIn(folder, bare);
    if (!withinFolder(folder, onDisk, name, error)) return {};
    return folder.pathOf(onDisk);
}

rt::PictureFile openPicture(const QString& name) {
    QString error;
    const QString bare = bareName(name, &error);
    if (bare.isEmpty()) return rt::PictureFile::refused(name, error);
    const auto notFound = [](const QString& path) {
        return rt::PictureFile::refused(path, QStringLiteral("The file cannot be found."));
    };
    QString why, at;
    const rt::Folder folder = pictureFolderHandle(false, &why, &at);
    if (!folder.isOpen()) {
        const int cause = errno;
        const QString path = pictureFolder() + bare;
        if (cause == ENOENT) return notFound(path);
        return rt::PictureFile::refused(
            path, rt::withRemedy(QStringLiteral("Cannot read %1: %2").arg(path, why),
                                 readCauseOf(cause), at));
    }
    const QString onDisk = rt::nameIn(folder, bare);
    const QString path = folder.pathOf(onDisk);
    // Opened without following a link: a name that became a link since it
    // was looked at (or a link's file that did) is looked at again, as the
    // link it is now.
    for (int look = 0;; ++look) {
        const rt::NameOnDisk found = folder.describe(onDisk);
        if (found.kind == rt::NameOnDisk::Nothing) return notFound(path);
        std::optional<rt::Resolved> target;
        if (found.kind == rt::NameOnDisk::Link &&
            !(target = linkWithin(folder, onDisk, name, &error)))
            return rt::PictureFile::refused(path, error);
        rt::reachStep(QStringLiteral("picture judged"), path);
        rt::PictureFile file = target ? rt::PictureFile::open(target->folder, target->name, path)
                                      : rt::PictureFile::open(folder, onDisk);
        if (file.cause() != ELOOP || look > 0) return file;
    }
}

bool pictureExists(const QString& name) {
    rt::Folder folder;
    return reachFolder(&folder, QString(), false, "Cannot read", nullptr) &&
           !existing(folder, name, nullptr).isEmpty();
}

bool pictureNameTaken(const QString& name) {
    const QString bare = bareName(name, nullptr);
    rt::Folder folder;
    if (bare.isEmpty() || !reachFolder(&folder, QString(), false, "Cannot read", nullptr))
        return false;
    const QString onDisk = rt::nameIn(folder, bare);
    const rt::NameOnDisk found = folder.describe(onDisk);
    if (found.kind == rt::NameOnDisk::Link) return withinFolder(folder, onDisk, name, nullptr);
    return found.kind != rt::NameOnDisk::Nothing;
}

bool isPictureFile(const QString& file) {
    rt::Folder folder;
    if (!reachFolder(&folder, QString(), false, "Cannot read", nullptr)) return false;
    // The folder that holds the file named, reached by the walk, must be the
    // picture folder itself, and the name one of its pictures.
    const rt::Folder holder = rt::openFolder(rt::folderOf(rt::absolutePath(file)));
    const QString name = rt::fileNameOf(file);
    return holder.isOpen() && sameFolder(holder, folder) &&
           holder.describe(name).kind != rt::NameOnDisk::Nothing && pictureNameTaken(name);
}

QString shownPictureName(const QString& name) {
    QString shown;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            shown += QStringLiteral("\\x%1").arg(uint(c.unicode()), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

QString pictureLine(const QString& name, const QString& why) {
    const QString shown = shownPictureName(name);
    return why.isEmpty() ? shown : shown + QStringLiteral(": ") + why;
}

QStringList listPictures(const QList<PictureType>& types) {
    const rt::Folder folder = pictureFolderHandle(false, nullptr, nullptr);
    const auto all = folder.isOpen() ? folder.names() : std::nullopt;
    if (!all) return {};
    QStringList files;
    for (const QString& name : *all) {
        const rt::NameOnDisk found = folder.describe(name);
        if (found.kind == rt::NameOnDisk::File ||
            (found.reachesFile() && withinFolder(folder, name, name, nullptr)))
            files.append(name);
    }
    QStringList names;
    for (PictureType t : types)
        for (const QString& f : files)
            if (extensionOf(f).compare(QLatin1String(suffixOf(t)), Qt::CaseInsensitive) == 0)
                names.append(f);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), collator);
    return names;
}

bool renamePicture(const QString& name, const QString& newName, QString* error) {
    rt::Folder folder;
    if (!reachFolder(&folder, name.trimmed(), false, "Cannot rename", error)) return false;
    const QString from = existing(folder, name, error);
    if (from.isEmpty()) return false;
    const QString to = bareName(newName, error);
    if (to.isEmpty()) return false;
    // The same file under another letter case is a rename of its own; any
    // other name taken (a link to nothing too), also in other letter case,
    // is refused, and the rename itself never replaces one taken meanwhile.
    const QString taken = rt::nameIn(folder, to);
    if (taken != from && folder.describe(taken).kind != rt::NameOnDisk::Nothing)
        return refuse(error, QStringLiteral("A file named %1 exists already.").arg(to));
    if (to == from) return true;
    rt::reachStep(QStringLiteral("picture rename judged"), folder.pathOf(to));
    QString why;
    if (!folder.rename(from, to, rt::Folder::Replace::Never, &why)) {
        const int cause = errno;
        if (cause == EEXIST)
            return refuse(error, QStringLiteral("A file named %1 exists already.").arg(to));
        return refuse(
            error,
            rt::withRemedy(
                QStringLiteral("Cannot rename %1 to %2: %3").arg(folder.pathOf(from), to, why),
                rt::failCauseOf(cause, rt::FailCause::NotAFile), folder.pathOf(from)));
    }
    folder.flush();
    return true;
}

bool deletePicture(const QString& name, QString* error) {
    rt::Folder folder;
    if (!reachFolder(&folder, name.trimmed(), false, "Cannot delete", error)) return false;
    const QString onDisk = existing(folder, name, error);
    if (onDisk.isEmpty()) return false;
    QString why;
    if (!folder.remove(onDisk, &why)) {
        const int cause = errno;
        return refuse(
            error,
            rt::withRemedy(QStringLiteral("Cannot delete %1: %2").arg(folder.pathOf(onDisk), why),
                           rt::failCauseOf(cause, rt::FailCause::NotAFile), folder.pathOf(onDisk)));
    }
    folder.flush();
    return true;
}

QString scannedPictureName(const QString& chosen) {
    QString name = rt::fromWindowsPath(chosen).section(QLatin1Char('/'), -1).trimmed();
    const QString suffix = extensionOf(name).toLower();
    if (suffix == QLatin1String("bmp") || suffix == QLatin1String("jpg") ||
        suffix == QLatin1String("jpeg") || suffix == QLatin1String("pcx") ||
        suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
        name.chop(suffix.size() + 1);
    name = name.trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?')))
        return {};
    return name + QStringLiteral(".bmp");
}

bool writePicture(const QString& name, const QByteArray& bytes, bool replace, bool* exists,
                  QString* error) {
    if (exists) *exists = false;
    const QString bare = bareName(name, error);
    if (bare.isEmpty()) return false;
    rt::Folder folder;
    if (!reachFolder(&folder, bare, true, "Cannot write", error)) return false;
    const QString target = rt::nameIn(folder, bare);
    if (!withinFolder(folder, target, name, error, true)) return false;
    if (replace) return rt::atomicWrite(folder, target, bytes, error);
    if (folder.describe(target).kind != rt::NameOnDisk::Nothing) {
        if (exists) *exists = true;
        return false;
    }
    // Written beside it and given the name whole, only while no file has it,
    // also if one appeared since anyone looked; a refusal comes with what
    // frees it.
    return rt::createWhole(folder, target, bytes, exists, error);
}

}  // namespace qf
