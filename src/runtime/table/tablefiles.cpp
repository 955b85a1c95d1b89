#include "runtime/table/tablefiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <cerrno>

#include "runtime/fs/atomicfile.h"
#include "runtime/fs/filemode.h"
#include "runtime/fs/folder.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/remedies.h"
#include "runtime/fs/resolve.h"
#include "runtime/fs/startfolder.h"
#include "runtime/table/fileio.h"

namespace qf::rt {

namespace {

// `name` with `extension` added where its file name has none.
QString withExtension(const QString& name, const QString& extension) {
    const QString file = fileNameOf(name);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return dot < 0 || dot == file.size() - 1 ? name + extension : name;
}

}  // namespace

QString resolveFile(const QString& name) {
    const QString path = resolvePath(name);
    return cleanPath(path.startsWith(QLatin1Char('/')) ? path
                                                       : startFolder() + QLatin1Char('/') + path);
}

QString tableFilePath(const QString& name) {
    return resolveFile(withExtension(name.trimmed(), QStringLiteral(".dbf")));
}

QString indexFilePath(const QString& name) {
    return resolveFile(withExtension(name.trimmed(), QStringLiteral(".ntx")));
}

QString memoFilePath(const QString& tableFile) {
    return resolveFile(folderOf(tableFile) + QLatin1Char('/') + baseNameOf(tableFile) +
                       QStringLiteral(".dbt"));
}

QString baseNameOf(const QString& path) {
    const QString file = fileNameOf(path);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? file : file.left(dot);
}

QString notAFileWords(const Resolved& file) {
    const NameOnDisk now = file.folder.describe(file.name);
    if (now.kind == NameOnDisk::File) return {};
    const QString what = now.kind == NameOnDisk::Nothing
                             ? QStringLiteral("does not exist")
                             : QStringLiteral("is not an ordinary file but %1").arg(now.what());
    return file.throughLink()
               ? QStringLiteral("it is a link to %1, which %2").arg(file.linkText, what)
               : QStringLiteral("it %1").arg(what);
}

bool fileExists(const QString& name) {
    const std::optional<Resolved> file = resolve(resolveFile(name));
    return file && file->found.kind == NameOnDisk::File;
}

bool fileErase(const QString& name) {
    const QString path = resolveFile(name);
    const Folder folder = openFolder(folderOf(path));
    const QString file = fileNameOf(path);
    return folder.isOpen() && folder.describe(file).reachesFile() && folder.remove(file);
}

namespace {

// Why a write failed, with a full disk said plainly.
QString writeFailure() {
    if (errno == ENOSPC || errno == EDQUOT)
        return QStringLiteral("the disk is full (%1)").arg(fileio::sysError());
    return fileio::sysError();
}

std::function<bool(const QString&, const QString&)> gCopyFault;

// A name for a copy while it is made: ".copy-<host>-<process>-<random>",
// which clearStaleWorkFiles clears once its process is gone.
const HeldName& kCopyWork = held(Held::TableCopy);

QString copyWorkName() {
    return kCopyWork.workName(
        QStringLiteral("-%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
}

// A new file in the folder `target` lies in, without a name until it is
// whole, so that a stop leaves nothing of it (`name` empty); where the file
// system makes no such file, one under a copy's work name (copyWorkName),
// after what stopped processes left under such names there is cleared.
Fd copyFileBeside(const Resolved& target, QString* name, QString* why) {
    name->clear();
    Fd fd(::openat(target.folder.fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd) madeByThisRun(fd.get());
    if (fd || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        if (!fd && why) *why = writeRefusal(target.folder, target.name, errno);
        return fd;
    }
    clearStaleWorkFiles(target.folder, kCopyWork);
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = copyWorkName();
        fd = target.folder.createFile(*name, Folder::Make::New, why);
        if (fd || errno != EEXIST) return fd;
    }
    return {};
}

// Gives the whole copy open as `fd` (unnamed where `name` is empty) the name
// of the file `target` stands for, replacing it, or with `replace` false
// only where nothing has it (EEXIST else); the folder flushed.
bool nameCopy(int fd, const Resolved& target, QString* name, QString* why, bool replace = true) {
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
    const QByteArray to = QFile::encodeName(target.name);
    if (!replace) {
        const auto taken = [&] {
            const int cause = errno;
            if (why)
                *why = cause == EEXIST ? QStringLiteral("the name is taken by %1")
                                             .arg(target.folder.describe(target.name).what())
                                       : writeRefusal(target.folder, target.name, cause);
            errno = cause;
            return false;
        };
        if (name->isEmpty()) {
            if (::linkat(AT_FDCWD, proc.constData(), target.folder.fd(), to.constData(),
                         AT_SYMLINK_FOLLOW) != 0)
                return taken();
            return target.folder.flush(why);
        }
        const QByteArray work = QFile::encodeName(*name);
        bool named = ::renameat2(target.folder.fd(), work.constData(), target.folder.fd(),
                                 to.constData(), RENAME_NOREPLACE) == 0;
        if (!named && (errno == EINVAL || errno == ENOSYS)) {
            named = ::linkat(target.folder.fd(), work.constData(), target.folder.fd(),
                             to.constData(), 0) == 0;
            if (named) ::unlinkat(target.folder.fd(), work.constData(), 0);
        }
        if (!named) {
            const int cause = errno;
            taken();
            target.folder.remove(*name);
            errno = cause;
            return false;
        }
        return target.folder.flush(why);
    }
    for (int attempt = 0; name->isEmpty() && attempt < 100; ++attempt) {
        const QString made = copyWorkName();
        if (::linkat(AT_FDCWD, proc.constData(), target.folder.fd(),
                     QFile::encodeName(made).constData(), AT_SYMLINK_FOLLOW) == 0)
            *name = made;
        else if (errno != EEXIST)
            break;
    }
    if (name->isEmpty()) {
        if (why) *why = writeRefusal(target.folder, target.name, errno);
        return false;
    }
    // Not the harness's failing rename, which stands for moves: copies fail
    // by setCopyFault.
    if (::renameat(target.folder.fd(), QFile::encodeName(*name).constData(), target.folder.fd(),
                   to.constData()) != 0) {
        const int cause = errno;
        if (why) *why = writeRefusal(target.folder, target.name, cause);
        target.folder.remove(*name);
        errno = cause;
        return false;
    }
    return target.folder.flush(why);
}

// Copies the open file `in` (whose status is `source`) into a new file
// beside `target`, flushed, with the modification time of the source and
// the mode of the file it is to replace, or of `modeOf` where given (a new
// one: the source's), read left only to those who could read the source
// (with `way` and `readWay`, the folders on the way to the source and to
// the folder the copy is read in, also who could reach it: keptForReaders);
// not yet named where the file system allows it (`work` empty, else its
// name). On failure nothing of it is left, `error` says why.
Fd copyBeside(int in, const struct stat& source, const Resolved& target, const QString& from,
              const QString& to, QString* work, QString* error, const Resolved* modeOf = nullptr,
              const std::vector<Rights>& way = {}, const std::vector<Rights>& readWay = {}) {
    QString why;
    Fd out = copyFileBeside(target, work, &why);
    if (!out) {
        fileio::fail(error, QStringLiteral("Cannot write beside %1: %2").arg(to, why));
        return {};
    }
    const auto failed = [&](const QString& text) {
        const int cause = errno;
        fileio::fail(error, text);
        out.reset();
        if (!work->isEmpty()) target.folder.remove(*work);
        errno = cause;
        return Fd();
    };
    char buf[1 << 16];
    for (qint64 at = 0;;) {
        const qint64 n = fileio::readSome(in, buf, sizeof buf, at);
        if (n < 0)
            return failed(
                QStringLiteral("Cannot copy %1 to %2: %3").arg(from, to, fileio::sysError()));
        if (n == 0) break;
        if (!fileio::writeAll(out.get(), buf, n, at))
            return failed(QStringLiteral("Cannot copy %1 to %2: %3").arg(from, to, writeFailure()));
        at += n;
    }
    // The copy keeps the time of the file copied, as a copy on the desktop
    // does, so dates still compare the contents' age.
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (::futimens(out.get(), times) != 0)
        return failed(QStringLiteral("Cannot date the copy of %1: %2").arg(to, fileio::sysError()));
    // A new file gets the source's permissions and what any file made in
    // its folder gets (sharedFileBits); one put in place of another keeps
    // that file's; but whoever could not read the source reads no copy of
    // it (a private file moved onto a table's name by another).
    const Resolved& like = modeOf ? *modeOf : target;
    bool given = false;
    if (modeOf || like.folder.describe(like.name).kind == NameOnDisk::File) {
        given = like.folder.giveModeOf(out.get(), like.name, &why);
    } else {
        struct stat dir {};
        struct stat now {};
        given = ::fstat(target.folder.fd(), &dir) == 0;
        if (given) (void)!::fchown(out.get(), uid_t(-1), dir.st_gid);  // where this user may
        given =
            given && ::fstat(out.get(), &now) == 0 &&
            ::fchmod(out.get(), (source.st_mode & 07777) | sharedFileBits(dir, now.st_gid)) == 0;
    }
    struct stat made {};
    if (given && ::fstat(out.get(), &made) == 0) {
        const Rights copy = rightsOf(out.get(), made);
        given =
            giveRights(out.get(), copy, keptForReaders(copy, rightsOf(in, source), way, readWay));
    }
    if (!given)
        return failed(QStringLiteral("Cannot give the copy of %1 its permissions: %2")
                          .arg(to, why.isEmpty() ? fileio::sysError() : why));
    if (::fsync(out.get()) != 0)
        return failed(QStringLiteral("Cannot write %1: %2").arg(to, writeFailure()));
    return out;
}

}  // namespace

bool fileRename(const QString& from, const QString& to) {
    const std::optional<Resolved> source = resolve(resolveFile(from));
    const std::optional<Resolved> target = resolve(resolveFile(to));
    if (!source || source->throughLink() || source->found.kind != NameOnDisk::File || !target ||
        target->found.kind != NameOnDisk::Nothing)
        return false;
    if (source->folder.rename(source->name, target->folder, target->name, Folder::Replace::Never))
        return target->folder.flush();
    if (errno != EXDEV) return false;
    // A link to another disk: the file is copied there, then goes here.
    const Fd in = source->open(Folder::Access::Read);
    struct stat st {};
    QString work;
    if (!in || ::fstat(in.get(), &st) != 0) return false;
    const Fd copy =
        copyBeside(in.get(), st, *target, source->path(), target->path(), &work, nullptr);
    // Never over a file made there meanwhile.
    if (!copy || target->folder.describe(target->name).kind != NameOnDisk::Nothing ||
        !nameCopy(copy.get(), *target, &work, nullptr))
        return false;
    return source->folder.remove(source->name);
}

void setCopyFault(std::function<bool(const QString& from, const QString& to)> fault) {
    gCopyFault = std::move(fault);
}

bool fileCopy(const QString& from, const QString& to, QString* error) {
    const QString source = resolveFile(from);
    const QString target = resolveFile(to);
    if (gCopyFault && gCopyFault(source, target)) {
        errno = ENOSPC;
        return fileio::fail(
            error, QStringLiteral("Cannot copy %1 to %2: %3").arg(source, target, writeFailure()));
    }
    QString why;
    const std::optional<Resolved> in = resolve(source, &why);
    if (in && in->found.kind != NameOnDisk::File) why = notAFileWords(*in);
    const Fd fd =
        in && in->found.kind == NameOnDisk::File ? in->open(Folder::Access::Read, &why) : Fd();
    struct stat st {};
    if (fd && ::fstat(fd.get(), &st) != 0) why = fileio::sysError();
    if (!why.isEmpty())
        return fileio::fail(error, QStringLiteral("Cannot read %1: %2").arg(source, why));
    const std::optional<Resolved> out = resolve(target, &why);
    if (out && out->found.kind != NameOnDisk::Nothing && out->found.kind != NameOnDisk::File)
        why = notAFileWords(*out);
    if (!why.isEmpty())
        return fileio::fail(error,
                            QStringLiteral("Cannot copy %1 to %2: %3").arg(source, target, why));
    QString work;
    const Fd copy = copyBeside(fd.get(), st, *out, source, target, &work, error);
    if (!copy) return false;
    // The copy takes its name only now, whole.
    if (!nameCopy(copy.get(), *out, &work, &why))
        return fileio::fail(error,
                            QStringLiteral("Cannot copy %1 to %2: %3").arg(source, target, why));
    return true;
}

bool copyFile(const Folder& from, const QString& name, const Folder& to, const QString& toName,
              Folder::Replace replace, QString* error, const Resolved* modeOf,
              const Folder* readIn) {
    const QString source = from.pathOf(name), target = to.pathOf(toName);
    if (gCopyFault && gCopyFault(source, target)) {
        errno = ENOSPC;
        return fileio::fail(
            error, QStringLiteral("Cannot copy %1 to %2: %3").arg(source, target, writeFailure()));
    }
    QString why;
    const Fd fd = from.openFile(name, Folder::Access::Read, &why);
    struct stat st {};
    if (fd && ::fstat(fd.get(), &st) != 0) why = fileio::sysError();
    if (!fd || !why.isEmpty()) {
        const int cause = errno;
        fileio::fail(error, QStringLiteral("Cannot read %1: %2").arg(source, why));
        errno = cause;
        return false;
    }
    Resolved out;
    out.folder = to.duplicate(&why);
    out.name = toName;
    out.asked = target;
    if (!out.folder.isOpen())
        return fileio::fail(error,
                            QStringLiteral("Cannot copy %1 to %2: %3").arg(source, target, why));
    QString work;
    const Fd copy = readIn ? copyBeside(fd.get(), st, out, source, target, &work, error, modeOf,
                                        foldersOnTheWay(from.fd()), foldersOnTheWay(readIn->fd()))
                           : copyBeside(fd.get(), st, out, source, target, &work, error, modeOf);
    if (!copy) return false;
    if (!nameCopy(copy.get(), out, &work, &why, replace == Folder::Replace::Allowed)) {
        const int cause = errno;
        fileio::fail(error, QStringLiteral("Cannot copy %1 to %2: %3").arg(source, target, why));
        errno = cause;
        return false;
    }
    return true;
}

QDateTime fileChanged(const QString& name) {
    const std::optional<Resolved> file = resolve(resolveFile(name));
    struct stat st {};
    if (!file || file->found.kind != NameOnDisk::File ||
        ::fstatat(file->folder.fd(), QFile::encodeName(file->name).constData(), &st,
                  AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 +
                                          st.st_mtim.tv_nsec / 1000000);
}

}  // namespace qf::rt
