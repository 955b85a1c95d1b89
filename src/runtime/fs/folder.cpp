/*
 * Makes, opens, renames, lists and removes names relative to an open folder descriptor, so that a
 * step stays in the folder it began in even when the path to it changes. rootFolder opens the
 * first handle, and openFolderAt goes down from one to the next, handing on the link makers. The
 * steps of Folder take one plain name, act by an *at call without following a final link, and on
 * failure leave errno set and words in `why`. Those that change names also raise a process-wide
 * counter as they end.
 */
#include "runtime/fs/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "runtime/fs/failcause.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/fs/filemode.h"
#include "runtime/fs/flushwatch.h"

namespace qf::rt {

namespace {

// errno is set last, since storing the text may change it. The fixed false lets a caller refuse in
// one return, and a null `why` loses only the words.
bool refuseAs(QString* why, int cause, const QString& text) {
    if (why) *why = text;
    errno = cause;
    return false;
}

bool refuse(QString* why, int cause) {
    return refuseAs(why, cause, systemWords(cause));
}

// Names made, renamed or removed through a folder handle (namesChangedHere).
std::atomic<unsigned>& namesChanged() {
    // Built at first use, so the order of static initialisation does not matter. The count wraps,
    // so only a difference between two readings says anything.
    static std::atomic<unsigned> count{0};
    return count;
}

// Counts a change of names once the step that may make it is over, done or
// not, so that a look begun before it is looked at again.
struct ChangingNames {
    ChangingNames() = default;
    ChangingNames(const ChangingNames&) = delete;
    ChangingNames& operator=(const ChangingNames&) = delete;
    // Runs on each way out, a refused name included, so the count may rise though nothing changed;
    // that costs only a needless second look. It leaves the errno of the step as it was.
    ~ChangingNames() { ++namesChanged(); }
};

// A folder opened without following a final link: to read (to list and
// flush it) where this user may, else only to reach names in it.
int openFolderFd(int at, const QByteArray& name) {
    const int fd = ::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A folder of mode 0711 gives EACCES here to a user who is not its owner, though that user may
    // pass through it. An O_PATH handle needs no read permission and still serves as the base of
    // *at calls.
    if (fd >= 0 || errno != EACCES) return fd;
    return ::openat(at, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Why the name `name` (its path `path`) of the folder `at` could not be
// opened as a folder (errno `cause` from the open), and the cause to tell.
int folderRefusal(int at, const QString& name, const QString& path, int cause, QString* why) {
    // With O_DIRECTORY and O_NOFOLLOW together, a link may be refused by either of these two
    // numbers, so the look below decides what is told: ELOOP for a link, ENOTDIR for other things.
    // Any other cause already says enough.
    if (cause != ELOOP && cause != ENOTDIR) return refuse(why, cause), cause;
    reachStep(QStringLiteral("folder not opened"), path);
    const NameOnDisk found = nameOnDiskAt(at, name);
    if (found.kind == NameOnDisk::Nothing) return refuse(why, ENOENT), ENOENT;
    // A folder again: swapped between the open and the look.
    if (found.isFolder())
        return refuseAs(why, EAGAIN,
                        QStringLiteral("it was replaced by another while it was opened")),
               EAGAIN;
    const int told = found.kind == NameOnDisk::Link ? ELOOP : ENOTDIR;
    refuseAs(why, told, QStringLiteral("it is %1, not a folder of its own").arg(found.what()));
    return told;
}

// Removes everything in the folder open as `fd` (taken), entering only real
// folders, each opened without following a link; false with errno at the
// first thing that stays.
bool emptyFolderFd(int fd) {
    // From here the stream owns `fd` and closedir closes it; only where fdopendir fails must it be
    // closed by hand.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int cause = errno;
        ::close(fd);
        errno = cause;
        return false;
    }
    // Listed before anything goes, so that removing does not disturb the listing.
    std::vector<QByteArray> names;
    while (const dirent* e = ::readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    // Borrowed from the stream, so it is good only until closedir.
    const int at = ::dirfd(dir);
    bool emptied = true;
    int cause = 0;
    for (const QByteArray& name : names) {
        // The look does not follow links, so a link to a folder goes to the unlink branch: the
        // link is removed and what it leads to is left alone.
        struct stat st {};
        if (::fstatat(at, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // A name that went since the listing counts as removed, here and at the unlink.
            if (errno == ENOENT) continue;
        } else if (!S_ISDIR(st.st_mode)) {
            if (::unlinkat(at, name.constData(), 0) == 0 || errno == ENOENT) continue;
        } else {
            // The call below takes `sub` and closes it, emptied or not. Each level keeps its own
            // stream open while the next one works, so a deep tree needs one descriptor a level.
            const int sub =
                ::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0 && emptyFolderFd(sub) &&
                ::unlinkat(at, name.constData(), AT_REMOVEDIR) == 0)
                continue;
        }
        // The loop goes on after something stays, so the rest is still removed, and errno ends as
        // the cause of the last thing that stayed.
        emptied = false;
        cause = errno;
    }
    ::closedir(dir);
    errno = cause;
    return emptied;
}

}  // namespace

unsigned namesChangedHere() {
    return namesChanged();
}

Folder rootFolder(QString* why) {
    const int fd = openFolderFd(AT_FDCWD, "/");
    if (fd < 0) {
        refuse(why, errno);
        return {};
    }
    return Folder(Fd(fd), QStringLiteral("/"), {});
}

// The open goes by `name` under the handle `at`; `path` is what the new Folder shows and what
// hooks are told. Whether the name is plain is not checked here: Folder::folder does that before
// it calls.
Folder openFolderAt(const Folder& at, const QString& name, const QString& path, QString* why) {
    const int fd = openFolderFd(at.fd(), QFile::encodeName(name));
    if (fd < 0) {
        folderRefusal(at.fd(), name, path, errno, why);
        return {};
    }
    return Folder(Fd(fd), path, at.makers_);
}

void carryLinkMakers(Folder* folder, const LinkMakers& makers) {
    carryOn(&folder->makers_, makers);
}

QString Folder::pathOf(const QString& name) const {
    // The root's path already ends in a slash: "/" and "a" give "/a", while "/data" and "a" give
    // "/data/a".
    return path_ == QLatin1String("/") ? path_ + name : path_ + QLatin1Char('/') + name;
}

// Asks the system where the open folder is now, which differs from path_ once a folder above it
// was renamed or when path_ went through a link. Where /proc gives no answer, path_ stands in.
QString Folder::realPath() const {
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd_.get());
    char real[PATH_MAX];
    // readlink writes no closing zero, so its count gives the length.
    const ssize_t n = ::readlink(link.constData(), real, sizeof real - 1);
    return n > 0 ? QFile::decodeName(QByteArray(real, int(n))) : path_;
}

// The steps below rest on this check: a slash or ".." would lead out of the folder, and a zero
// character would end the encoded name early, so that "a", zero, "b" would act on "a".
bool Folder::plainName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

Folder Folder::duplicate(QString* why) const {
    // The duplicate shares its read position with the original, which does no harm to listing,
    // since names() opens the folder anew each time.
    const int fd = ::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        refuse(why, errno);
        return {};
    }
    return Folder(Fd(fd), path_, makers_);
}

Folder Folder::folder(const QString& name, QString* why) const {
    if (!plainName(name)) {
        refuseAs(why, EINVAL, QStringLiteral("it is not a name of a file in a folder"));
        return {};
    }
    return openFolderAt(*this, name, pathOf(name), why);
}

NameOnDisk Folder::describe(const QString& name) const {
    if (!plainName(name)) return {};
    return nameOnDiskAt(fd_.get(), name);
}

// A link is looked at as itself and so is no regular file. A missing name, a link, a folder and a
// failed look all give nullopt, which differs from the 0 of an empty file.
std::optional<qint64> Folder::fileSize(const QString& name) const {
    struct stat st {};
    if (!plainName(name) ||
        ::fstatat(fd_.get(), QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
        return std::nullopt;
    return qint64(st.st_size);
}

Fd Folder::openFile(const QString& name, QString* why) const {
    return openFileAs(name, Use::Read, why);
}

// Opens first and judges by fstat on the handle, so that what is judged is what was opened, even
// if the name is swapped meanwhile. `state` is filled only when a file is returned.
Fd Folder::openFileAs(const QString& name, Use use, QString* why, struct stat* state) const {
    if (!plainName(name)) {
        refuseAs(why, EINVAL, QStringLiteral("it is not a name of a file in a folder"));
        return {};
    }
    // Not waiting: a pipe opens at once (and is refused below), a device
    // that would wait for a carrier too.
    Fd fd(::openat(fd_.get(), QFile::encodeName(name).constData(),
                   (use == Use::Read    ? O_RDONLY
                    : use == Use::Write ? O_WRONLY
                                        : O_RDWR) |
                       O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd) {
        const int cause = errno;
        // A link, or what the open of a folder to write refused.
        if (cause == ELOOP || cause == EISDIR || cause == ENXIO) {
            // errno alone is too vague to tell: ENXIO, for one, comes from a socket or from a pipe
            // opened to write that nobody reads. If the name is an ordinary file or gone by the
            // time of this look, the first cause is told.
            const NameOnDisk found = describe(name);
            if (found.kind == NameOnDisk::Link) {
                refuseAs(why, ELOOP, QStringLiteral("it is %1").arg(found.what()));
                return {};
            }
            if (found.kind != NameOnDisk::Nothing && found.kind != NameOnDisk::File) {
                refuseAs(why, found.isFolder() ? EISDIR : EINVAL, found.notAFile());
                return {};
            }
        }
        refuse(why, cause);
        return {};
    }
    if (::fstat(fd.get(), &st) != 0) {
        refuse(why, errno);
        return {};
    }
    // Opening a folder or a pipe to read succeeds, so those are refused here and not by the open.
    if (!S_ISREG(st.st_mode)) {
        refuseAs(why, S_ISDIR(st.st_mode) ? EISDIR : EINVAL, nameOnDiskOf(st).notAFile());
        return {};
    }
    // O_NONBLOCK was only for the open, so the caller gets a descriptor without it. A failure to
    // take it off does not refuse the file.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags != -1) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    if (state) *state = st;
    return fd;
}

Fd Folder::createFile(const QString& name, Make make, QString* why, mode_t mode) const {
    const ChangingNames changing;
    if (!plainName(name)) {
        refuseAs(why, EINVAL, QStringLiteral("it is not a name of a file in a folder"));
        return {};
    }
    // Make::Afresh removes whatever bears the name, a folder with all its contents included.
    // O_EXCL below still refuses a name that someone makes between the two steps.
    if (make == Make::Afresh && !clear(name, why)) return {};
    Fd fd(::openat(fd_.get(), QFile::encodeName(name).constData(),
                   O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd) {
        madeByThisRun(fd.get());
        return fd;
    }
    // Kept before the words are made, since describe and writeRefusal make system calls of their
    // own.
    const int cause = errno;
    if (cause == EEXIST)
        refuseAs(why, cause, QStringLiteral("the name is taken by %1").arg(describe(name).what()));
    else
        refuseAs(why, cause, writeRefusal(*this, name, cause));
    return {};
}

bool Folder::giveNewFileMode(int fd, QString* why) const {
    return giveFileMode(fd, nullptr, fd_.get(), why);
}

// Only a regular file lends its mode. A link is looked at as itself, and its bits say nothing of a
// file's, so a link, a folder or a missing name gets what a new file of this folder gets.
bool Folder::giveModeOf(int fd, const QString& name, QString* why) const {
    struct stat original {};
    if (plainName(name) &&
        ::fstatat(fd_.get(), QFile::encodeName(name).constData(), &original, AT_SYMLINK_NOFOLLOW) ==
            0 &&
        S_ISREG(original.st_mode))
        return giveFileMode(fd, &original, -1, why);
    return giveNewFileMode(fd, why);
}

// With Replace::Allowed one renameat puts the file in place of any old one. Otherwise up to three
// ways are tried until one can refuse a taken name: renameat2, then a second name with the old one
// removed, then a look followed by a plain rename.
bool Folder::rename(const QString& from, const Folder& to, const QString& toName, Replace replace,
                    QString* why) const {
    const ChangingNames changing;
    if (!plainName(from) || !plainName(toName))
        return refuseAs(why, EINVAL, QStringLiteral("it is not a name of a file in a folder"));
    if (renameFaulted(pathOf(from), to.pathOf(toName))) return refuse(why, EIO);
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(toName);
    bool done = false;
    if (replace == Replace::Allowed) {
        done = ::renameat(fd_.get(), source.constData(), to.fd(), target.constData()) == 0;
    } else {
        done = ::renameat2(fd_.get(), source.constData(), to.fd(), target.constData(),
                           RENAME_NOREPLACE) == 0;
        // A file system without the flag answers EINVAL and a kernel without the call ENOSYS. Any
        // other error, such as EEXIST or EACCES, is already the answer and must not start another
        // try.
        if (!done && (errno == EINVAL || errno == ENOSYS)) {
            // The file system cannot refuse a taken name in the rename: a
            // second name refuses it too, else a look just before.
            done = ::linkat(fd_.get(), source.constData(), to.fd(), target.constData(), 0) == 0;
            if (done) {
                ::unlinkat(fd_.get(), source.constData(), 0);
            } else if (errno == EPERM || errno == EOPNOTSUPP) {
                // A folder comes this way too, since it can have no second name and linkat answers
                // EPERM for it. If the look fails for another reason than ENOENT, nothing is
                // renamed and that errno is told.
                struct stat st {};
                if (::fstatat(to.fd(), target.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                    errno = EEXIST;
                else if (errno == ENOENT)
                    done =
                        ::renameat(fd_.get(), source.constData(), to.fd(), target.constData()) == 0;
            }
        }
    }
    if (!done) {
        const int cause = errno;
        if (cause == EEXIST)
            return refuseAs(why, cause,
                            QStringLiteral("the name %1 is taken by %2")
                                .arg(to.pathOf(toName), to.describe(toName).what()));
        // Told by the folder or file that refused, the new name's first.
        QString told = writeRefusal(to, toName, cause);
        // The plain system words mean that the new name's side explained nothing. Moving a file
        // out of a folder this user may not write, into one they may, gives EACCES, and only the
        // second question names the right folder.
        if (told == systemWords(cause)) told = writeRefusal(*this, from, cause);
        return refuseAs(why, cause, told);
    }
    faultPoint();
    return true;
}

bool Folder::secondName(const QString& from, const Folder& to, const QString& toName,
                        QString* why) const {
    const ChangingNames changing;
    if (!plainName(from) || !plainName(toName))
        return refuseAs(why, EINVAL, QStringLiteral("it is not a name of a file in a folder"));
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(toName);
    // Kept to compare with the new name afterwards: device and inode number together tell whether
    // both names are one file.
    struct stat looked {};
    if (::fstatat(fd_.get(), source.constData(), &looked, AT_SYMLINK_NOFOLLOW) != 0)
        return refuse(why, errno);
    if (S_ISLNK(looked.st_mode))
        return refuseAs(why, ELOOP, QStringLiteral("it is %1").arg(describe(from).what()));
    if (!S_ISREG(looked.st_mode))
        return refuseAs(why, S_ISDIR(looked.st_mode) ? EISDIR : EINVAL,
                        nameOnDiskOf(looked).notAFile());
    if (linkFaulted(pathOf(from), to.pathOf(toName))) return refuse(why, EPERM);
    // Without following: a link swapped in meanwhile gets a second name as
    // itself, which the look after finds.
    if (::linkat(fd_.get(), source.constData(), to.fd(), target.constData(), 0) != 0) {
        const int cause = errno;
        if (cause == EEXIST)
            return refuseAs(why, cause,
                            QStringLiteral("the name %1 is taken by %2")
                                .arg(to.pathOf(toName), to.describe(toName).what()));
        return refuseAs(why, cause, writeRefusal(to, toName, cause));
    }
    // If `from` was swapped between the look and the link, the new name is on another file than
    // the one judged. It is then taken away again and the step ends with EAGAIN.
    struct stat made {};
    if (::fstatat(to.fd(), target.constData(), &made, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(made.st_mode) || made.st_dev != looked.st_dev || made.st_ino != looked.st_ino) {
        ::unlinkat(to.fd(), target.constData(), 0);
        return refuseAs(why, EAGAIN,
                        QStringLiteral("it was replaced by another file while a second name "
                                       "of it was made"));
    }
    faultPoint();
    return true;
}

bool Folder::remove(const QString& name, QString* why) const {
    const ChangingNames changing;
    if (!plainName(name))
        return refuseAs(why, EINVAL, QStringLiteral("it is not a name of a file in a folder"));
    const QByteArray native = QFile::encodeName(name);
    // A link is removed itself, never what it leads to. A name that is not there counts as
    // success, so the call may be repeated.
    if (::unlinkat(fd_.get(), native.constData(), 0) == 0 || errno == ENOENT) return true;
    const int cause = errno;
    // Linux answers EISDIR for the unlink of a folder, where POSIX names EPERM.
    if (cause == EISDIR) return refuseAs(why, cause, QStringLiteral("it is a folder"));
    return refuseAs(why, cause, writeRefusal(*this, name, cause));
}

bool Folder::removeFolder(const QString& name, QString* why) const {
    const ChangingNames changing;
    if (!plainName(name))
        return refuseAs(why, EINVAL, QStringLiteral("it is not a name of a file in a folder"));
    const QByteArray native = QFile::encodeName(name);
    // Opened to read, with no O_PATH instead, because the contents must be listed before they can
    // go.
    const int fd =
        ::openat(fd_.get(), native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) return true;
    if (fd < 0) return folderRefusal(fd_.get(), name, pathOf(name), errno, why), false;
    // emptyFolderFd closes `fd` whatever it answers. The folder itself then goes by its name,
    // which the system refuses if something was put in it meanwhile. After a failure part of the
    // contents may already be gone.
    if (emptyFolderFd(fd) &&
        (::unlinkat(fd_.get(), native.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT))
        return true;
    const int cause = errno;
    return refuseAs(why, cause, writeRefusal(*this, name, cause));
}

bool Folder::removeEmptyFolder(const QString& name, QString* why) const {
    const ChangingNames changing;
    if (!plainName(name))
        return refuseAs(why, EINVAL, QStringLiteral("it is not a name of a file in a folder"));
    if (::unlinkat(fd_.get(), QFile::encodeName(name).constData(), AT_REMOVEDIR) == 0 ||
        errno == ENOENT)
        return true;
    const int cause = errno;
    // A system may tell a folder that still holds something as ENOTEMPTY or as EEXIST; both leave
    // here as ENOTEMPTY, so a caller tests for one number.
    if (cause == ENOTDIR || cause == ENOTEMPTY || cause == EEXIST)
        return refuseAs(
            why, cause == EEXIST ? ENOTEMPTY : cause,
            cause == ENOTDIR
                ? QStringLiteral("it is %1, not a folder of its own").arg(describe(name).what())
                : QStringLiteral("it is not empty"));
    return refuseAs(why, cause, writeRefusal(*this, name, cause));
}

bool Folder::clear(const QString& name, QString* why) const {
    // Each call refuses the other's kind: remove answers EISDIR for a folder and removeFolder
    // ENOTDIR for a file. A change between the look and the call therefore ends in a refusal,
    // while a missing name is a success.
    return describe(name).isFolder() ? removeFolder(name, why) : remove(name, why);
}

bool Folder::makeFolder(const QString& name, QString* why) const {
    const ChangingNames changing;
    if (!plainName(name))
        return refuseAs(why, EINVAL, QStringLiteral("it is not a name of a file in a folder"));
    const QByteArray native = QFile::encodeName(name);
    // Where this folder has a default access list, the system gives the new
    // one its entries (the umask then counts for nothing); else only its
    // owner may use it until it is given its rights below, whatever the
    // umask.
    const bool listed = inheritedFileMode(fd_.get()).has_value();
    if (::mkdirat(fd_.get(), native.constData(), listed ? 0777 : 0700) != 0) {
        const int cause = errno;
        if (cause == EEXIST)
            return refuseAs(why, cause,
                            QStringLiteral("the name is taken by %1").arg(describe(name).what()));
        return refuseAs(why, cause, writeRefusal(*this, name, cause));
    }
    // Given its group through a handle on it, never by its name again.
    const Fd made(
        ::openat(fd_.get(), native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat parent {
    }, st{};
    // A failure here or at the fchmod below answers false with the new folder left in place.
    if (!made || ::fstat(fd_.get(), &parent) != 0 || ::fstat(made.get(), &st) != 0)
        return refuse(why, errno);
    // The new folder may have this user's group instead of the parent's. Where the change is not
    // permitted, st keeps the group it really has, and the bits below are reckoned for that one.
    if (st.st_gid != parent.st_gid && ::fchown(made.get(), uid_t(-1), parent.st_gid) == 0)
        st.st_gid = parent.st_gid;
    // Who may use it is who may use this folder, never more: whoever may
    // rename names here may write in the one made here too (its group, and
    // everyone where this folder lets everyone); who may read this one may
    // read it; in a sticky one it keeps each name for its owner as this one
    // does. The umask of whoever runs the program takes no part.
    const mode_t sameGroup = st.st_gid == parent.st_gid ? S_IRWXG : S_IRGRP | S_IXGRP;
    // Without an access list, a parent of mode 2775 gives 2775 when the group is the same and the
    // new folder came with the set-group bit. A parent of 0775 whose group could not be given
    // yields 0755, since a different group gets no write.
    mode_t mode = listed ? st.st_mode & 07777
                         : S_IRWXU | (st.st_mode & S_ISGID) | (parent.st_mode & sameGroup) |
                               (parent.st_mode & (S_IROTH | S_IXOTH));
    // On a folder with an access list the group bits of the mode are the list's mask, so this
    // opens the mask.
    if (listed && st.st_gid == parent.st_gid && (parent.st_mode & S_IWGRP)) mode |= S_IRWXG;
    // A parent of 1777 with the same group gives 1775: sticky, and no write for everyone. One of
    // 0777 gives 0777.
    if (parent.st_mode & S_ISVTX)
        mode |= S_ISVTX;
    else if (parent.st_mode & S_IWOTH)
        mode |= S_IRWXO;
    // fchmod is not cut by the umask as the mode of mkdirat is, so the folder ends with just these
    // bits.
    if (mode != (st.st_mode & 07777) && ::fchmod(made.get(), mode) != 0) return refuse(why, errno);
    return true;
}

std::optional<QStringList> Folder::names(QString* why) const {
    // Opened anew through ".", since the handle held may be one only to pass through, and a new
    // one starts at the first entry.
    const int fd = ::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        const int cause = errno;
        if (fd >= 0) ::close(fd);
        refuse(why, cause);
        return std::nullopt;
    }
    QStringList names;
    // readdir answers null both at the end and on an error, and only a changed errno tells them
    // apart. A list broken off by an error is not returned in part.
    errno = 0;
    while (const dirent* e = ::readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.append(QFile::decodeName(e->d_name));
    const int cause = errno;
    ::closedir(dir);
    if (cause != 0) {
        refuse(why, cause);
        return std::nullopt;
    }
    return names;
}

bool Folder::flush(QString* why) const {
    if (!flushFaulted(path_)) {
        // fsync on the folder makes its names last: a file made or renamed in it may otherwise be
        // lost in a crash though its bytes were flushed.
        if (::fsync(fd_.get()) == 0) return true;
    } else {
        errno = EIO;
    }
    // Noted for the watches before the refusal, so that a FlushWatch on this thread knows of it
    // even if the caller passes over the false.
    noteFailedFlush(path_, errno);
    return refuse(why, errno);
}

bool Folder::mayWrite() const {
    // Making or removing a name needs both write and search permission on the folder. AT_EACCESS
    // asks for the effective user, as the real steps do, and a read-only file system answers no as
    // well.
    return ::faccessat(fd_.get(), ".", W_OK | X_OK, AT_EACCESS) == 0;
}

// Looks for the reason behind EACCES or EPERM from the outside in: the folder's permission, then
// its sticky bit, then the file's own. Other causes, such as ENOSPC, keep the system's words, and
// so does a name that is not there.
QString writeRefusal(const Folder& folder, const QString& name, int cause) {
    if (cause != EACCES && cause != EPERM) return systemWords(cause);
    const QString& shown = folder.path();
    if (!folder.mayWrite())
        return QStringLiteral("this user may not make or replace files in its folder %1")
            .arg(shown);
    const NameOnDisk found = folder.describe(name);
    struct stat dir {};
    if (found.kind == NameOnDisk::Nothing || ::fstat(folder.fd(), &dir) != 0)
        return systemWords(cause);
    const uid_t me = fileSystemUser();
    // In a folder of mode 1777 owned by root, user 1000 may not replace a file of user 1001. The
    // file's owner, the folder's owner and root are exempt.
    if ((dir.st_mode & S_ISVTX) && found.owner != me && dir.st_uid != me && me != 0)
        return QStringLiteral(
                   "it belongs to %1, and its folder %2 lets only the owner of a file replace or "
                   "remove it")
            .arg(userName(found.owner), shown);
    // Asked last, since replacing or removing a name needs permission on the folder and not on the
    // file.
    if (::faccessat(folder.fd(), QFile::encodeName(name).constData(), W_OK, AT_EACCESS) != 0)
        return QStringLiteral("this user may not write it");
    // These unchanged words also tell Folder::rename that no reason was found here, and it then
    // asks about the old name.
    return systemWords(cause);
}

}  // namespace qf::rt
