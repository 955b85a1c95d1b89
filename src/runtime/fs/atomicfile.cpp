#include "runtime/fs/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "runtime/fs/door.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/fs/filemode.h"
#include "runtime/fs/flushwatch.h"
#include "runtime/fs/heldfiles.h"
#include "runtime/fs/heldnames.h"
#include "runtime/fs/pathtext.h"
#include "runtime/fs/resolve.h"

namespace qf::rt {

namespace {

// The work files of this write and of a new whole file.
const HeldName& kWriteWork = held(Held::WriteWork);
const HeldName& kNewWork = held(Held::NewWork);

void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

// Sets `error` to "<verb> <shown>: <why>" and answers false, errno kept.
bool told(QString* error, const char* verb, const QString& shown, const QString& why) {
    const int cause = errno;
    setError(error, QStringLiteral("%1 %2: %3").arg(QLatin1String(verb), shown, why));
    errno = cause;
    return false;
}

QByteArray nativeOf(const QString& name) {
    return QFile::encodeName(name);
}

// Sets `error` to the words of a new file that could not be given the mode
// of `shown`, the file it is to replace; false, errno kept.
bool modeRefused(QString* error, const QString& shown, const QString& why) {
    const int cause = errno;
    setError(error,
             QStringLiteral("Cannot give the new file of %1 its permissions: %2").arg(shown, why));
    errno = cause;
    return false;
}

// The folder that holds `path`, opened once; on failure "Cannot <verb> <path>: <why>".
Folder folderHolding(const QString& path, const char* verb, QString* error) {
    QString why;
    // A name on the way to the file, its folder too: "it leads to ...".
    Folder folder = walkToFolder(folderOf(path), &why, nullptr, false, false);
    if (!folder.isOpen()) told(error, verb, path, why);
    return folder;
}

// The work file of the file `target` (in its folder, to take its name), for
// a step that means `meant`, its failures told for `shown`; it gets the mode
// and owner of `replaced`, the ordinary file it is to replace as the walk
// found it, or, with none, those of a new file of the folder; a record that
// tells of files whose rights are `described`, a record's rights
// (giveRecordRights).
QString makeWorkFile(const Resolved& target, const NameOnDisk* replaced, const QString& shown,
                     const HeldName& kind, Meant meant, const QByteArray& data, QString* error,
                     const std::vector<Rights>* described = nullptr) {
    const Folder& folder = target.folder;
    clearStaleWorkFiles(folder, kind);
    const QString work =
        kind.workName(QStringLiteral("-%1").arg(QRandomGenerator::global()->generate(), 0, 36));
    QString why;
    // Made for this user alone, then given the mode the file will have, all
    // before its first byte: a work file of an owner-only file never shows
    // its bytes to others, also where a stop leaves it.
    Fd fd = openToWrite(target, meant, {Opening::New, work, 0600}, &why);
    if (!fd) return told(error, "Cannot write", shown, why), QString();
    // Nothing of it is left where it fails.
    const auto failed = [&](bool given) {
        const int cause = errno;
        if (given)
            told(error, "Cannot write", shown, systemWords(cause));
        else
            modeRefused(error, shown, why);
        fd.reset();
        folder.remove(work);
        errno = cause;
        return QString();
    };
    struct stat original {};
    if (replaced && replaced->kind == NameOnDisk::File) {
        original.st_uid = replaced->owner;
        original.st_gid = replaced->group;
        original.st_mode = replaced->mode;
    }
    if (!(described          ? giveRecordRights(fd.get(), folder.fd(), *described, &why)
          : original.st_mode ? giveFileMode(fd.get(), &original, -1, &why)
                             : folder.giveNewFileMode(fd.get(), &why)))
        return failed(false);
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd.get(), data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = ENOSPC;
        if (n <= 0) return failed(true);
        done += n;
    }
    if (!syncFile(fd.get(), shown)) return failed(true);
    fd.reset();
    reachStep(QStringLiteral("work file written"), folder.pathOf(work));
    return work;
}

// Puts the finished file `work` of `from` in place of `name` of `to`, its
// failures told for `shown`: flushed, given the mode and owner of an
// ordinary file `name` there unless it was made with them (`modeGiven`),
// renamed onto the name itself. A rename of its own, with no fault point of
// the crash harness's: the counts of the kill sweeps stay what they were.
// The folder is not flushed here.
bool placeWork(const Folder& from, const QString& work, const Folder& to, const QString& name,
               const QString& shown, bool modeGiven, QString* error) {
    QString why;
    // One swapped for another name since it was written is not put in place.
    const auto swapped = [&] {
        errno = EAGAIN;
        return told(error, "Cannot replace", shown,
                    QStringLiteral("its work file %1 was replaced by %2 before it was put in place")
                        .arg(from.pathOf(work), from.describe(work).what()));
    };
    // Read-only is enough to give the mode and flush, and works for a file
    // without write permission; a link is not opened.
    const Fd fd = from.openFile(work, &why);
    if (!fd && (errno == ELOOP || errno == EISDIR || errno == EINVAL)) return swapped();
    // Told by the file it is to become, never by the work file.
    if (!fd) return told(error, "Cannot write", shown, why);
    if (!modeGiven && to.describe(name).kind == NameOnDisk::File &&
        !to.giveModeOf(fd.get(), name, &why))
        return modeRefused(error, shown, why);
    struct stat written {};
    if (!syncFile(fd.get(), shown) || ::fstat(fd.get(), &written) != 0)
        return told(error, "Cannot write", shown, systemWords(errno));
    // The name is taken as it is just before the rename.
    const NameOnDisk now = from.describe(work);
    if (now.kind != NameOnDisk::File || now.device != written.st_dev || now.inode != written.st_ino)
        return swapped();
    if (::renameat(from.fd(), nativeOf(work).constData(), to.fd(), nativeOf(name).constData()) !=
        0) {
        const int cause = errno;
        const QString words = writeRefusal(to, name, cause);
        errno = cause;
        return told(error, "Cannot replace", shown, words);
    }
    return true;
}

// Flushes `folder` once a file `shown` took its name there: false, with
// placedUnflushed's words, where it cannot be (a failing disk).
// With `remedy`, what frees the cause follows on a line of its own.
bool flushedPlaced(const Folder& folder, const QString& shown, QString* error, bool remedy) {
    if (folder.flush()) return true;
    const int cause = errno;
    const QString words = placedUnflushed(folder, shown, cause);
    setError(error, remedy ? withRemedy(words, failCauseOf(cause), folder.path()) : words);
    errno = cause;
    return false;
}

// Each failure of a whole-file write told with what frees its cause at
// `where`; false, errno kept.
bool refusedWrite(QString* error, const QString& why, const QString& where,
                  FailCause otherwise = FailCause::Unreached) {
    const int cause = errno;
    const FailCause freed =
        otherwise == FailCause::HeldName ? otherwise : failCauseOf(cause, otherwise);
    setError(error, withRemedy(why, freed, where));
    errno = cause;
    return false;
}

// Writes `data` as the whole file the walk reached: `file`, or why it
// reached none (`why`, about `where`). `asked` names it as the caller gave
// it. Every step acts on the folder's handle and the name there, as the walk
// found them: the name is never walked or described again.
bool writeWhole(std::optional<Resolved> file, const QString& asked, const QString& why,
                const QString& where, const QByteArray& data, Meant meant, QString* error) {
    // A link is written through, to the file it leads to, where the link
    // rule lets it be followed; one to nothing makes the file where it
    // points. One that leads nowhere a file can be made is told as a name
    // that holds no file.
    if (!file)
        return refusedWrite(error, QStringLiteral("Cannot write %1: %2").arg(asked, why), where,
                            FailCause::NotAFile);
    file->asked = asked;
    const QString target = file->path();
    QString at;
    FailCause held = FailCause::NoRight;
    if (const QString table = wholeFileRefusal(*file, &at, &held, meant); !table.isEmpty())
        return refusedWrite(error, QStringLiteral("Cannot write %1: %2").arg(asked, table), at,
                            held);
    // Told by the name the clerk knows, and where a link led.
    const QString shown = file->shown();
    const Folder& folder = file->folder;
    // Only a regular file this user may write is replaced: the rename would
    // put a file in the place of a pipe or a device, and of a file only its
    // owner may write wherever the folder may be written.
    const NameOnDisk& found = file->found;
    if (found.kind != NameOnDisk::Nothing && found.kind != NameOnDisk::File) {
        errno = found.isFolder() ? EISDIR : EINVAL;
        return refusedWrite(
            error, QStringLiteral("Cannot write %1: %2").arg(asked, file->notAFile()), asked);
    }
    // One removed by another workstation meanwhile is simply made anew.
    if (found.kind == NameOnDisk::File &&
        ::faccessat(folder.fd(), nativeOf(file->name).constData(), W_OK,
                    AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 &&
        errno != ENOENT) {
        const int cause = errno;
        const QString words = writeRefusal(folder, file->name, cause);
        errno = cause;
        return refusedWrite(error, QStringLiteral("Cannot write %1: %2").arg(shown, words), target);
    }
    reachStep(QStringLiteral("whole file resolved"), target);
    QString failure;
    const QString work = makeWorkFile(*file, &found, shown, kWriteWork, meant, data, &failure);
    if (work.isEmpty()) return refusedWrite(error, failure, target);
    if (!placeWork(folder, work, folder, file->name, shown, true, &failure)) {
        const int cause = errno;
        folder.remove(work);
        errno = cause;
        return refusedWrite(error, failure, target);
    }
    return flushedPlaced(folder, shown, error, true);
}

}  // namespace

QString wholeFileRefusal(const Resolved& file, QString* where, FailCause* cause, Meant meant) {
    const auto refusedHeld = [&](const QString& name) -> const HeldName* {
        const HeldName* held = heldNameOf(name);
        return held && (!meant || heldOf(*held) != *meant) ? held : nullptr;
    };
    const auto refuse = [&](const QString& at, FailCause freed, const QString& words) {
        if (where) *where = at;
        if (cause) *cause = freed;
        errno = EPERM;
        return words;
    };
    // The name asked is one the program reads as what it holds, wherever
    // it leads: another name is chosen.
    const QString& askedPath = file.askedPath.isEmpty() ? file.path() : file.askedPath;
    const QString asked = askedPath.section(QLatin1Char('/'), -1);
    if (const HeldName* held = refusedHeld(asked))
        return refuse(file.throughLink() ? askedPath : file.path(), FailCause::HeldName,
                      QStringLiteral("%1 is %2").arg(asked, held->what()));
    // Past a link: the file it leads to, or a link on the way, that is one.
    const HeldName* held = file.throughLink() ? refusedHeld(file.name) : nullptr;
    for (qsizetype i = 1; !held && i < file.links.size(); ++i)
        held = refusedHeld(fileNameOf(file.links[i]));
    if (held)
        return refuse(
            file.links.first(), FailCause::NoRight,
            QStringLiteral("it is a link to %1, which is %2").arg(file.linkText, held->what()));
    // A file the program holds, under a name of no held kind.
    if (const QString words = heldFileRefusal(file, meant); !words.isEmpty())
        return file.throughLink() ? refuse(file.links.first(), FailCause::NoRight, words)
                                  : refuse(file.path(), FailCause::HeldName, words);
    return {};
}

bool atomicWrite(const Folder& folder, const QString& name, const QByteArray& data, QString* error,
                 Meant meant) {
    QString why, where;
    std::optional<Resolved> file = resolve(folder, name, &why, &where, Reach::Replace);
    return writeWhole(std::move(file), folder.pathOf(name), why, where, data, meant, error);
}

bool atomicWrite(const QString& path, const QByteArray& data, QString* error, Meant meant) {
    // The path walked once, to its folder's handle and its last name there;
    // the words are about the file, its folder a name on the way to it ("it
    // leads to <folder>, which is a link ...").
    QString why, where;
    std::optional<Resolved> file = resolve(path, &why, &where, Reach::Replace);
    return writeWhole(std::move(file), path, why, where, data, meant, error);
}

int openRegularFile(const QString& path, QString* reason) {
    // The path walked once, each link judged by the link rule, to the
    // file's folder and its name there, which is opened through that handle.
    QString why;
    const std::optional<Resolved> file = resolve(path, &why, nullptr, Reach::Read);
    if (!file) {
        const int cause = errno;
        setError(reason, why);
        errno = cause;
        return -1;
    }
    const NameOnDisk& found = file->found;
    if (found.kind == NameOnDisk::Nothing) {
        setError(reason, systemWords(ENOENT));
        errno = ENOENT;
        return -1;
    }
    if (found.kind != NameOnDisk::File) {
        setError(reason, file->notAFile());
        errno = found.isFolder() ? EISDIR : EINVAL;
        return -1;
    }
    Fd fd = file->open(&why);
    if (!fd) {
        const int cause = errno;
        setError(reason, why);
        errno = cause;
        return -1;
    }
    return fd.release();
}

std::optional<QByteArray> readRegularFile(const QString& path, QString* reason, qint64 limit) {
    const int fd = openRegularFile(path, reason);
    if (fd < 0) return std::nullopt;
    const auto tooLarge = [&] {
        ::close(fd);
        setError(reason, QStringLiteral("it holds more than %1 bytes").arg(limit));
        errno = EFBIG;
        return std::nullopt;
    };
    struct stat st {};
    if (limit > 0 && ::fstat(fd, &st) == 0 && st.st_size > limit) return tooLarge();
    QByteArray data("", 0);  // an empty file reads as empty, not null
    char buffer[65536];
    for (;;) {
        if (limit > 0 && data.size() > limit) return tooLarge();
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int cause = errno;
            ::close(fd);
            setError(reason, systemWords(cause));
            errno = cause;
            return std::nullopt;
        }
        if (n == 0) break;
        data.append(buffer, n);
    }
    ::close(fd);
    return data;
}

QString flushedWorkFile(const Folder& folder, const QString& name, const HeldName& work,
                        const QByteArray& data, Meant meant, QString* error,
                        const std::vector<Rights>* described) {
    QString why;
    const Resolved target = Resolved::itself(folder, name, &why);
    if (!target.folder.isOpen())
        return told(error, "Cannot write", folder.pathOf(name), why), QString();
    return makeWorkFile(target, &target.found, target.asked, work, meant, data, error, described);
}

bool createWhole(const Folder& folder, const QString& name, const QByteArray& data, bool* exists,
                 QString* error) {
    if (exists) *exists = false;
    const QString shown = folder.pathOf(name);
    if (const HeldName* held = heldNameOf(name)) {
        errno = EPERM;
        setError(
            error,
            withRemedy(QStringLiteral("Cannot write %1: %2 is %3").arg(shown, name, held->what()),
                       FailCause::HeldName, shown));
        return false;
    }
    // Under a name of this process's own, with a new file's mode whatever
    // may be in the way; what a stopped one left goes.
    QString failure;
    const Resolved target = Resolved::itself(folder, name, &failure);
    if (!target.folder.isOpen()) return refusedWrite(error, failure, shown);
    const QString work =
        makeWorkFile(target, nullptr, shown, kNewWork, std::nullopt, data, &failure);
    if (work.isEmpty()) return refusedWrite(error, failure, shown);
    QString why;
    // Given the name only while nothing has it.
    const bool placed = folder.rename(work, name, Folder::Replace::Never, &why);
    const int cause = errno;
    folder.remove(work);  // after a rename nothing has that name any more
    if (!placed) {
        if (exists) *exists = cause == EEXIST;
        errno = cause;
        told(&failure, "Cannot write", shown, why);
        // A name taken is the caller's to ask about.
        if (cause == EEXIST) return told(error, "Cannot write", shown, why);
        return refusedWrite(error, failure, shown);
    }
    return flushedPlaced(folder, shown, error, true);
}

bool createWhole(const QString& path, const QByteArray& data, bool* exists, QString* error) {
    if (exists) *exists = false;
    const Folder folder = folderHolding(path, "Cannot write", error);
    return folder.isOpen() && createWhole(folder, fileNameOf(path), data, exists, error);
}

bool atomicReplace(const Folder& folder, const QString& from, const QString& to, QString* error,
                   Meant meant, bool rightsGiven) {
    const QString shown = folder.pathOf(to);
    if (const HeldName* held = heldNameOf(to); held && (!meant || heldOf(*held) != *meant)) {
        errno = EPERM;
        return told(error, "Cannot replace", shown,
                    QStringLiteral("%1 is %2").arg(to, held->what()));
    }
    if (!placeWork(folder, from, folder, to, shown, rightsGiven, error)) return false;
    return flushedPlaced(folder, shown, error, false);
}

bool atomicReplace(const QString& from, const QString& to, QString* error) {
    const Folder target = folderHolding(to, "Cannot replace", error);
    if (!target.isOpen()) return false;
    const QString source = folderOf(from);
    const Folder other =
        source == target.path() ? Folder() : folderHolding(from, "Cannot flush", error);
    if (source != target.path() && !other.isOpen()) return false;
    const Folder& holder = other.isOpen() ? other : target;
    if (!placeWork(holder, fileNameOf(from), target, fileNameOf(to), to, false, error))
        return false;
    return flushedPlaced(target, to, error, false);
}

bool makeSharedFolder(const QString& path, QString* error) {
    const Folder parent = folderHolding(path, "Cannot make the folder", error);
    QString why;
    if (!parent.isOpen()) return false;
    return parent.makeFolder(fileNameOf(path), &why) ||
           told(error, "Cannot make the folder", path, why);
}

QString placedUnflushed(const Folder& folder, const QString& shown, int cause) {
    const QString text = QStringLiteral(
                             "%1 was written, but its folder %2 could not be flushed to its "
                             "disk, so it may be lost if the computer stops: %3")
                             .arg(shown, folder.path(), systemWords(cause));
    errno = cause;
    return text;
}

}  // namespace qf::rt
