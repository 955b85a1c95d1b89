#include "runtime/table/tablereplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

#include "runtime/fs/atomicfile.h"
#include "runtime/fs/door.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/fs/filemode.h"
#include "runtime/fs/flushwatch.h"
#include "runtime/fs/heldfiles.h"
#include "runtime/fs/heldnames.h"
#include "runtime/fs/linkrule.h"
#include "runtime/fs/remedies.h"
#include "runtime/table/fileio.h"
#include "runtime/table/tablefiles.h"
#include "runtime/table/tablelocks.h"

namespace qf::rt::tablereplace {

namespace {

constexpr qsizetype kBufferSize = 256 * 1024;

using fileio::sysError;

bool setError(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

// Sets `error` to `text` keeping errno; false.
bool refuse(QString* error, const QString& text) {
    const int cause = errno;
    setError(error, text);
    errno = cause;
    return false;
}

Resolved copyOf(const Resolved& file) {
    Resolved copy;
    copy.folder = file.folder.duplicate();
    copy.name = file.name;
    copy.found = file.found;
    copy.asked = file.asked;
    copy.askedPath = file.askedPath;
    copy.links = file.links;
    copy.linkText = file.linkText;
    copy.folderRights = file.folderRights;
    copy.asItself = file.asItself;
    return copy;
}

// The new file of a table's file beside it, and the marker that commits
// the replace: ".<name>.new", ".<table name>.replace".
const HeldName& kNewFile = held(Held::ReplaceNew);
const HeldName& kMarker = held(Held::ReplaceMarker);

QString workNameOf(const Resolved& target) {
    return kNewFile.prefix() + target.name + kNewFile.suffix();
}

QString markerNameOf(const TableFiles& files) {
    return kMarker.prefix() + files.table.name + kMarker.suffix();
}

// Whether the name `name` of `folder` is the ordinary file open as `fd`,
// asked without following it.
bool names(const Folder& folder, const QString& name, int fd) {
    struct stat named {
    }, held{};
    return ::fstatat(folder.fd(), QFile::encodeName(name).constData(), &named,
                     AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &held) == 0 && S_ISREG(named.st_mode) && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino;
}

// Whether the name of `file` holds an ordinary file now.
bool isFile(const Resolved& file) {
    return file.folder.describe(file.name).kind == NameOnDisk::File;
}

// Copies the open file `in` to the new work file `name` beside the file
// `target` (on another file system), which it is to replace, flushed to
// disk; its descriptor. On failure nothing of it is left and errno holds the
// cause.
Fd copyAcross(int in, const Resolved& target, const QString& name, QString* why) {
    const Folder& folder = target.folder;
    Fd out = openToWrite(target, meantAt(target), {Opening::Afresh, name}, why);
    bool ok = out.valid();
    char buffer[65536];
    for (qint64 at = 0; ok;) {
        const qint64 n = fileio::readSome(in, buffer, sizeof buffer, at);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = fileio::writeAll(out.get(), buffer, n, at);
        at += n;
    }
    ok = ok && syncFile(out.get(), target.path());
    if (ok) return out;
    const int cause = errno;
    if (out) {
        if (why) *why = systemWords(cause);
        out.reset();
        folder.remove(name);
    }
    errno = cause;
    return {};
}

// Moves the work file beside `target` onto it, where the work name holds an
// ordinary file; anything else there (a link put in since) is none of the
// replace's and goes as a name. With `held` the file is first opened,
// without following a link, and locked exclusively, and stays so in `held`.
bool moveIntoPlace(const Resolved& target, Fd* held, QString* error) {
    const QString work = workNameOf(target);
    const NameOnDisk found = target.folder.describe(work);
    QString why;
    if (found.kind == NameOnDisk::Nothing) return true;
    if (found.kind != NameOnDisk::File) {
        if (target.folder.remove(work, &why)) return true;
        return refuse(error, QStringLiteral("Cannot replace %1: its work file %2 is %3, and %4")
                                 .arg(target.asked, target.folder.pathOf(work), found.what(), why));
    }
    if (held) {
        Fd fd = openToWrite(target.folder, work, meantAt(target), {Opening::InPlace}, &why);
        QString locked;
        if (!fd ||
            !tablelock::tryLock(fd.get(), tablelock::openMode(), tablelock::Kind::Write, &locked))
            return setError(error,
                            QStringLiteral("Cannot lock the new file of %1.").arg(target.asked));
        *held = std::move(fd);
    }
    if (target.folder.rename(work, target.name, Folder::Replace::Allowed, &why)) return true;
    return refuse(error, QStringLiteral("Cannot replace %1: %2").arg(target.asked, why));
}

// Why `file` may not be replaced: it leads to a file the program holds
// under another name (a backup folder's link to the live prayers' index).
QString heldRefusal(const Resolved& file) {
    const QString why = heldFileRefusal(file, meantAt(file));
    return why.isEmpty() ? why : QStringLiteral("Cannot replace %1: %2").arg(file.asked, why);
}

std::function<int(const QString&)> gMarkerFault;
std::shared_ptr<OpenPolicy> gPolicy;

}  // namespace

TableFiles TableFiles::duplicate() const {
    return {copyOf(table), copyOf(memo)};
}

FailCause Unreached::failCause() const {
    return writeFailCauseOf(cause);
}

std::optional<TableFiles> reach(const QString& tableFile, const QString& memoFile,
                                Unreached* unreached) {
    TableFiles files;
    for (const auto& [path, file] :
         {std::pair{&tableFile, &files.table}, {&memoFile, &files.memo}}) {
        QString why, at;
        std::optional<Resolved> found = resolve(*path, &why, &at);
        if (!found) {
            const int cause = errno;
            if (unreached) *unreached = {*path, why, at, cause};
            errno = cause;
            return std::nullopt;
        }
        *file = std::move(*found);
    }
    return files;
}

std::optional<TableFiles> reach(const Folder& folder, const QString& table, const QString& memo,
                                Unreached* unreached) {
    TableFiles files;
    for (const auto& [name, file] : {std::pair{&table, &files.table}, {&memo, &files.memo}}) {
        QString why, at;
        std::optional<Resolved> found = resolve(folder, *name, &why, &at);
        if (!found) {
            const int cause = errno;
            if (unreached) *unreached = {folder.pathOf(*name), why, at, cause};
            errno = cause;
            return std::nullopt;
        }
        *file = std::move(*found);
    }
    return files;
}

void setMarkerFault(std::function<int(const QString& marker)> fault) {
    gMarkerFault = std::move(fault);
}

QString workName(const Resolved& target) {
    return workNameOf(target);
}

Leftover leftover(const TableFiles& files) {
    const NameOnDisk marker = files.table.folder.describe(markerNameOf(files));
    if (marker.kind == NameOnDisk::File) return Leftover::Committed;
    if (marker.kind != NameOnDisk::Nothing ||
        files.table.folder.describe(workNameOf(files.table)).kind != NameOnDisk::Nothing ||
        files.memo.folder.describe(workNameOf(files.memo)).kind != NameOnDisk::Nothing)
        return Leftover::WorkFiles;
    return Leftover::None;
}

bool discard(const TableFiles& files, QString* error) {
    const std::pair<const Resolved*, QString> works[] = {{&files.table, workNameOf(files.table)},
                                                         {&files.memo, workNameOf(files.memo)}};
    if (const auto policy = gPolicy)
        for (const auto& [target, work] : works)
            if (target->folder.describe(work).kind != NameOnDisk::Nothing)
                if (const QString why = policy->keeps(target->folder.pathOf(work)); !why.isEmpty())
                    return setError(error, why);
    // Each as a name: a link put under one goes as the link.
    for (const auto& [target, work] : works) target->folder.remove(work);
    const QString marker = markerNameOf(files);
    if (files.table.folder.describe(marker).kind != NameOnDisk::File)
        files.table.folder.remove(marker);
    return true;
}

void setOpenPolicy(std::shared_ptr<OpenPolicy> policy) {
    gPolicy = std::move(policy);
}

QString openRefusal(const QString& tableFile) {
    const auto policy = gPolicy;  // kept alive while it answers
    return policy ? policy->refusal(tableFile) : QString();
}

bool commit(const TableFiles& files, bool* committed, QString* error) {
    *committed = false;
    const Folder& folder = files.table.folder;
    const QString marker = markerNameOf(files);
    const int injected = gMarkerFault ? gMarkerFault(folder.pathOf(marker)) : 0;
    QString why;
    Fd fd;
    if (injected != 0) {
        errno = injected;
        why = systemWords(injected);
    } else {
        // Made anew: what is under its name goes first, never followed.
        fd = openToWrite(folder, marker, heldOf(kMarker), {Opening::Afresh, {}, 0644}, &why);
    }
    const bool made = fd.valid();
    if (!made || ::close(fd.release()) != 0 || !folder.flush(&why)) {
        const int cause = errno;
        if (made) {
            why = why.isEmpty() ? systemWords(cause) : why;
            folder.remove(marker);
        }
        errno = cause;
        return refuse(error, QStringLiteral("Cannot replace %1: %2").arg(files.table.asked, why));
    }
    *committed = true;
    fileio::faultPoint();
    return finish(files, false, error);
}

bool finish(const TableFiles& files, bool lockNewTable, QString* error) {
    // The memo file first: until the table file is in place, a reader that
    // finds no marker would take the old table with the new memo file, and
    // the marker is only removed once both have moved.
    if (!moveIntoPlace(files.memo, nullptr, error)) return false;
    // Held until the marker is gone, so no one packs the new table before.
    Fd held;
    if (!moveIntoPlace(files.table, lockNewTable ? &held : nullptr, error)) return false;
    // The pair is on disk under its names before the marker goes. Where a
    // folder cannot be flushed (a failing disk) the marker stays, so that the
    // next open finishes the replace again, and the pair is told as in place
    // but not flushed.
    QString why;
    for (const Folder* folder : {&files.memo.folder, &files.table.folder})
        if (!folder->flush(&why)) {
            const int cause = errno;
            setError(error, rt::placedUnflushed(*folder, files.table.asked, cause));
            errno = cause;
            return false;
        }
    const Folder& folder = files.table.folder;
    if (!folder.remove(markerNameOf(files), &why))
        return refuse(error,
                      QStringLiteral("Cannot finish replacing %1: %2").arg(files.table.asked, why));
    // The marker's removal is not flushed: a marker that comes back after a
    // stop only makes the next open finish a replace that is done.
    held.reset();
    fileio::faultPoint();
    return true;
}

bool inPlaceUnflushed(const TableFiles& files) {
    return leftover(files) == Leftover::Committed &&
           files.table.folder.describe(workNameOf(files.table)).kind == NameOnDisk::Nothing &&
           files.memo.folder.describe(workNameOf(files.memo)).kind == NameOnDisk::Nothing;
}

namespace {

// A given file: where it is, its work name beside the file it replaces, and
// the new file there, open.
struct GivenAt {
    QString path;
    std::optional<Resolved> at;
    QString unreached;  // why `path` could not be resolved
    const Resolved* target = nullptr;
    QString work;
    Fd fd;
    bool copied = false;  // to another file system: the given file stays until the commit
};

// Why the given files `given` may not go in place of `files`, with their
// targets and work names set: a name that leads to a file the program holds
// as another kind, a link into a folder this user may not write, a given
// file that is no ordinary file. Empty where they may.
QString refusalOfGiven(std::vector<GivenAt>& given, const TableFiles& files) {
    for (const Resolved* file : {&files.table, &files.memo})
        if (const QString why = heldRefusal(*file); !why.isEmpty()) return why;
    // A table reached through a link is replaced where the link leads; where
    // that folder may not be written, nothing is moved.
    for (const Resolved* file : {&files.table, &files.memo})
        if (file->throughLink())
            if (const QString why = replaceRefusal(*file); !why.isEmpty())
                return QStringLiteral("Cannot replace %1: %2").arg(file->asked, why);
    given.front().target = given.size() == 1 ? &files.table : &files.memo;
    given.back().target = &files.table;
    for (GivenAt& g : given) {
        g.work = workNameOf(*g.target);
        QString why = g.unreached;
        if (g.at && (g.at->throughLink() || g.at->found.kind != NameOnDisk::File))
            why = g.at->throughLink() ? QStringLiteral("it is a link") : notAFileWords(*g.at);
        if (!why.isEmpty() || !g.at)
            return QStringLiteral("Cannot move %1 to %2: %3")
                .arg(g.path, g.target->folder.pathOf(g.work), why);
    }
    return {};
}

// Gives the given files that moved back where they came from (before the
// commit they may be the only copy the caller has); a copy across disks
// goes. One that cannot go back is never removed: `error` is told where it
// is. False, errno kept.
bool giveBack(std::vector<GivenAt>& given, QString* error) {
    const int cause = errno;
    for (GivenAt& g : given) {
        if (!g.fd) continue;
        const Folder& folder = g.target->folder;
        const bool ours = names(folder, g.work, g.fd.get());
        QString why;
        if (ours && (g.copied ? folder.remove(g.work, &why)
                              : folder.rename(g.work, g.at->folder, g.at->name,
                                              Folder::Replace::Never, &why)))
            continue;
        if (!ours)
            why = QStringLiteral("the name is taken by %1").arg(folder.describe(g.work).what());
        if (error)
            *error += QStringLiteral("\n%1 could not be moved back and is left as %2: %3")
                          .arg(g.path, folder.pathOf(g.work), why);
    }
    errno = cause;
    return false;
}

// Opens the given file `g` and moves it to its work name beside its target,
// or, where that lies on another file system, copies it there; `readers`
// then holds the rights it was given with. Each failure is told by the file
// it is to replace: the given file and the work name are the program's own.
bool moveBeside(GivenAt& g, Rights* readers, QString* error) {
    const Folder& folder = g.target->folder;
    QString why;
    const auto failed = [&] {
        refuse(error, QStringLiteral("Cannot replace %1: %2").arg(g.target->asked, why));
        g.fd.reset();
        return false;
    };
    // Opened before it moves, so that the name it takes is checked to hold it
    // after.
    g.fd = openToWrite(g.at->folder, g.at->name, meantAt(*g.target), {Opening::InPlace}, &why);
    struct stat was {};
    if (g.fd && ::fstat(g.fd.get(), &was) != 0) why = sysError();
    if (!g.fd || !why.isEmpty()) return failed();
    // Who may read it as it was given, whatever a copy across disks gets.
    *readers = rightsOf(g.fd.get(), was);
    if (!g.at->folder.rename(g.at->name, folder, g.work, Folder::Replace::Never, &why)) {
        if (errno != EXDEV) return failed();
        // Copied where a link leads, on another file system, rather than
        // moved: it stays where it was until the replace is done.
        Fd copy = copyAcross(g.fd.get(), *g.target, g.work, &why);
        if (!copy) return failed();
        g.fd = std::move(copy);
        g.copied = true;
    }
    if (names(folder, g.work, g.fd.get())) return true;
    errno = EAGAIN;
    return refuse(error, QStringLiteral("Cannot replace %1: its work file %2 was replaced by "
                                        "another file")
                             .arg(g.target->asked, folder.pathOf(g.work)));
}

// Gives the new file `g`, at its work name, the rights it keeps, at once, as
// `rights` says (`readers`: who could read it as it was given, such as a
// copy the caller let only the readers of its source read); then flushes
// it, so that it is on disk before the marker commits it.
bool giveKept(const GivenAt& g, const TableFiles& files, const Rights& readers, NewRights rights,
              QString* error) {
    const Resolved& like = g.target == &files.memo && !isFile(files.memo) ? files.table : *g.target;
    struct stat was {};
    const bool hasLike = ::fstatat(like.folder.fd(), QFile::encodeName(like.name).constData(), &was,
                                   AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISREG(was.st_mode);
    QString why;
    bool given = false;
    if (hasLike && rights == NewRights::OfReplaced) {
        // Opened, never followed, to read its access list too.
        const Fd original = like.folder.openFile(like.name, &why);
        given = original && giveSameRights(g.fd.get(), original.get(), &why);
    } else {
        given = giveCopyRights(g.fd.get(), hasLike ? &was : nullptr, g.target->folder.fd(),
                               !hasLike, readers, {}, {}, &why);
    }
    if (!given)
        return refuse(error, QStringLiteral("Cannot give the new file of %1 its permissions: %2")
                                 .arg(g.target->asked, why));
    if (syncFile(g.fd.get(), g.target->asked)) return true;
    return refuse(error, QStringLiteral("Cannot write %1: %2").arg(g.target->asked, sysError()));
}

// The given files `given` (the memo file's first, where there is one) in
// place of `files`, as putInPlace() puts them; `held` the new table after a
// success.
bool putGiven(std::vector<GivenAt>& given, const TableFiles& files, QString* error, Fd* held,
              NewRights rights = NewRights::OfGivenReaders) {
    if (const QString why = refusalOfGiven(given, files); !why.isEmpty()) return refuse(error, why);
    if (!discard(files, error)) return false;
    for (GivenAt& g : given) {
        Rights readers;
        if (!moveBeside(g, &readers, error) || !giveKept(g, files, readers, rights, error))
            return giveBack(given, error);
    }
    // The new table is held from before it takes the name until the marker
    // is gone, as a pack holds its new file.
    GivenAt& table = given.back();
    QString why;
    if (!tablelock::tryLock(table.fd.get(), tablelock::openMode(), tablelock::Kind::Write, &why)) {
        if (why.isEmpty()) errno = EAGAIN;
        refuse(error, QStringLiteral("Cannot hold the new file of %1: %2")
                          .arg(files.table.asked, why.isEmpty() ? systemWords(EAGAIN) : why));
        return giveBack(given, error);
    }
    bool committed = false;
    const bool done = commit(files, &committed, error);
    if (!committed) return giveBack(given, error);
    // Once committed the copies are the new files, moved in or finished by
    // the next open, and the given ones go as a move would have taken them.
    const int cause = errno;
    for (const GivenAt& g : given)
        if (g.copied) g.at->folder.remove(g.at->name);
    errno = cause;
    if (done && held) *held = std::move(table.fd);
    return done;
}

}  // namespace

bool putInPlace(const QString& newTable, const QString& newMemo, const TableFiles& files,
                QString* error, ExclusiveHold* keepHeld) {
    std::vector<GivenAt> given(newMemo.isEmpty() ? 1 : 2);
    given.front().path = newMemo;
    given.back().path = newTable;
    for (GivenAt& g : given) g.at = resolve(g.path, &g.unreached);
    Fd held;
    const bool done = putGiven(given, files, error, keepHeld ? &held : nullptr);
    if (done && keepHeld) keepHeld->fd_ = std::move(held);
    return done;
}

bool putInPlace(const Given& newTable, const Given& newMemo, const TableFiles& files,
                QString* error, ExclusiveHold* keepHeld, NewRights rights) {
    std::vector<GivenAt> given(newMemo.name.isEmpty() ? 1 : 2);
    const Given* const from[] = {&newMemo, &newTable};
    for (size_t i = 0; i < given.size(); ++i) {
        const Given& g = *from[i + 2 - given.size()];
        Resolved at = Resolved::itself(*g.folder, g.name);
        given[i].path = at.asked;
        given[i].at = std::move(at);
    }
    Fd held;
    const bool done = putGiven(given, files, error, keepHeld ? &held : nullptr, rights);
    if (done && keepHeld) keepHeld->fd_ = std::move(held);
    return done;
}

bool putInPlace(const QString& newTable, const QString& newMemo, const QString& tableFile,
                const QString& memoFile, QString* error, ExclusiveHold* keepHeld) {
    Unreached unreached;
    const std::optional<TableFiles> files = reach(tableFile, memoFile, &unreached);
    if (!files)
        return refuse(error,
                      QStringLiteral("Cannot replace %1: %2").arg(unreached.name, unreached.why));
    return putInPlace(newTable, newMemo, *files, error, keepHeld);
}

Taken take(const TableFiles& files, bool shared, bool readOnly) {
    Taken taken;
    const Resolved& table = files.table;
    const QString& file = table.asked;
    const auto failed = [&](const QString& text, FailCause cause) {
        taken.fd.reset();
        taken.error = text;
        taken.cause = cause;
        taken.at = file;
        return std::move(taken);
    };
    const NameOnDisk::Kind now = table.folder.describe(table.name).kind;
    if (now == NameOnDisk::Nothing && !table.throughLink())
        return failed(QStringLiteral("The table file %1 does not exist.").arg(file),
                      FailCause::Damaged);
    // A link to nothing (a share not mounted) leads nowhere: no missing table.
    if (now == NameOnDisk::Nothing)
        return failed(QStringLiteral("The name of the table file %1 leads nowhere: %2.")
                          .arg(file, notAFileWords(table)),
                      FailCause::NotAFile);
    if (now != NameOnDisk::File)
        return failed(
            QStringLiteral("Cannot open the table file %1: %2").arg(file, notAFileWords(table)),
            FailCause::NotAFile);
    reachStep(QStringLiteral("table resolved"), table.path());
    // A few rounds at most: each one follows a replace that put a new file in
    // place meanwhile, or finishes one that was cut short. Each file opened
    // is judged on its own descriptor (Resolved::open).
    for (int round = 0; round < 4; ++round) {
        QString why;
        taken.fd = openToWrite(table, meantAt(table), {Opening::InPlace}, &why);
        // An open to read only that may not write the file reads it, judged
        // as a read: a file the program holds as another kind is not read as
        // this one, but a copy it keeps is read as the table it is (the
        // upgrade reads one through its own copy), which no step writes.
        if (!taken.fd && readOnly && (errno == EACCES || errno == EROFS || errno == EPERM)) {
            const int cause = errno;
            if (!heldFileReached(table, meantAt(table), Reach::Read))
                taken.fd = table.open(&why);
            else
                errno = cause;
        }
        if (!taken.fd) {
            // Made a link or a folder since it was resolved, say.
            const int cause = errno;
            return failed(QStringLiteral("Cannot open the table file %1: %2").arg(file, why),
                          openFailCauseOf(cause, !readOnly));
        }
        const auto refusedOrFailed = [&](const QString& lockError) {
            if (lockError.isEmpty()) {
                taken.fd.reset();
                taken.refused = true;
                return std::move(taken);
            }
            return failed(QStringLiteral("Cannot lock the table file %1: %2").arg(file, lockError),
                          FailCause::Unreached);
        };
        const auto kind = shared ? tablelock::Kind::Read : tablelock::Kind::Write;
        if (!tablelock::tryLock(taken.fd.get(), tablelock::openMode(), kind, &why))
            return refusedOrFailed(why);
        // Holding the file that has the name now, no replace of it is running.
        if (!names(table.folder, table.name, taken.fd.get())) continue;
        switch (leftover(files)) {
            case Leftover::None:
                return taken;
            case Leftover::WorkFiles:
                if (discard(files, &why)) return taken;
                return failed(why, failCauseOf(errno, FailCause::Damaged));
            case Leftover::Committed:
                break;
        }
        // A committed replace is finished by an opener that has the table to itself.
        if (shared && !tablelock::tryLock(taken.fd.get(), tablelock::openMode(),
                                          tablelock::Kind::Write, &why))
            return refusedOrFailed(why);
        const bool finished = finish(files, true, &why);
        const int cause = errno;
        taken.fd.reset();
        if (!finished)
            return failed(QStringLiteral("The table %1 was left half replaced and the replace "
                                         "cannot be finished: %2")
                              .arg(file, why),
                          failCauseOf(cause, FailCause::Damaged));
    }
    return failed(
        QStringLiteral("The table file %1 keeps being replaced while it is opened.").arg(file),
        FailCause::Damaged);
}

bool ExclusiveHold::take(const TableFiles& files, QString* error) {
    release();
    const QString refused = asking_ == Asking::Policy ? openRefusal(files.table.asked) : QString();
    guarded_ = !refused.isEmpty();
    if (guarded_) return setError(error, refused);
    Taken taken = tablereplace::take(files, false, false);
    if (!taken.fd) {
        if (error) *error = taken.error;
        return false;
    }
    fd_ = std::move(taken.fd);
    return true;
}

bool ExclusiveHold::take(const QString& tableFile, const QString& memoFile, QString* error) {
    release();
    Unreached unreached;
    const std::optional<TableFiles> files = reach(tableFile, memoFile, &unreached);
    if (!files)
        return refuse(error, QStringLiteral("Cannot open the %1 %2: %3")
                                 .arg(unreached.name == tableFile ? QStringLiteral("table file")
                                                                  : QStringLiteral("memo file"),
                                      unreached.name, unreached.why));
    return take(*files, error);
}

void ExclusiveHold::release() {
    fd_.reset();
}

WorkFile::WorkFile(const Resolved& target) : target_(copyOf(target)), name_(workNameOf(target)) {}

WorkFile::~WorkFile() {
    // Only the file it made: a name taken by another since stays.
    if (fd_ && !kept_ && names(target_.folder, name_, fd_.get())) target_.folder.remove(name_);
}

QString WorkFile::path() const {
    return target_.folder.pathOf(name_);
}

// Told by the file it is to replace: the work name is the program's own.
bool WorkFile::failed(QString* error) {
    return refuse(error, QStringLiteral("Cannot write %1: %2").arg(target_.asked, sysError()));
}

bool WorkFile::create(QString* error) {
    if (const QString why = heldRefusal(target_); !why.isEmpty()) return refuse(error, why);
    if (target_.throughLink())
        if (const QString why = replaceRefusal(target_); !why.isEmpty())
            return refuse(error, QStringLiteral("Cannot replace %1: %2").arg(target_.asked, why));
    QString why;
    // A name the program makes: what a stopped run left under it goes
    // first, as a name, and a link is never opened.
    fd_ = openToWrite(target_, meantAt(target_), {Opening::Afresh, name_}, &why);
    if (!fd_) {
        // Refused at the work name itself (what another put there stays,
        // or took it again): that name is told, for it is what frees the step.
        const int cause = errno;
        refusedAt_ =
            target_.folder.describe(name_).kind != NameOnDisk::Nothing ? path() : target_.asked;
        errno = cause;
        return refuse(error, QStringLiteral("Cannot write %1: %2").arg(refusedAt_, why));
    }
    if (!target_.folder.giveModeOf(fd_.get(), target_.name, &why))
        return refuse(error, QStringLiteral("Cannot give %1 its permissions: %2").arg(path(), why));
    return true;
}

bool WorkFile::writeBuffer(QString* error) {
    if (buffer_.isEmpty()) return true;
    if (!fileio::writeAll(fd_.get(), buffer_.constData(), buffer_.size(), written_))
        return failed(error);
    written_ += buffer_.size();
    buffer_.clear();
    return true;
}

bool WorkFile::append(QByteArrayView data, QString* error) {
    buffer_.append(data);
    return buffer_.size() < kBufferSize || writeBuffer(error);
}

bool WorkFile::finish(QByteArrayView patch, qint64 offset, QString* error) {
    if (!writeBuffer(error)) return false;
    if (!patch.isEmpty() && !fileio::writeAll(fd_.get(), patch.data(), patch.size(), offset))
        return failed(error);
    if (!syncFile(fd_.get(), target_.asked, true)) return failed(error);
    return true;
}

int WorkFile::keep(bool takeFd) {
    kept_ = true;
    return takeFd ? fd_.release() : fd_.get();
}

}  // namespace qf::rt::tablereplace
