#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <optional>

#include "runtime/fs/nameondisk.h"
#include "runtime/fs/remedies.h"

namespace qf::rt {

// Writes `data` as the whole file `path`: to a work file of this process
// beside it (flushedWorkFile: every byte written by the system's write, each
// call checked, then flushed to disk), which is then renamed over `path`, so
// readers see the old file or the new one, never a part. A `path` that is a
// link writes the file it leads to (resolve: each link judged by the link
// rule), a link to nothing makes the file where it points; the link stays.
// A link the rule refuses, or a chain that leads nowhere, writes nothing.
// Only a regular file this user may write is replaced: a pipe, device or
// folder under that name is refused ("Cannot write <path>: it is not an
// ordinary file but a pipe"), as is a file only others may write. A file it
// replaces keeps its mode and owner, a new one gets those of a new file of
// its folder (see keepFileMode).
// On failure at any step (a full disk, a file-size limit, a failed flush or
// rename) it answers false, `path` holds what it held before, no work file is
// left, `error` says why naming `path` (and, past a link, the file it leads
// to: "<path> (a link to <file>)"), then on a line of its own what frees the
// cause (withRemedy), and errno holds the cause. The caller shows the
// message as it is.
bool atomicWrite(const QString& path, const QByteArray& data, QString* error = nullptr);

// Opens the file `path` by name, for reading or, with `writable`, for reading
// and writing, without waiting on it: a pipe without a writer or a device
// is not waited for. Answers the descriptor (close-on-exec, blocking again)
// of a regular file, links followed. Anything else is refused at once: -1,
// `reason` saying what it is ("it is not an ordinary file but a pipe", a
// folder, a device, a socket; a link named with where it leads, as
// notAnOrdinaryFile tells it) and errno EINVAL (EISDIR for a folder); a file
// that cannot be opened gives -1, `reason` the system's words and errno its
// cause (ENOENT for a missing file). The caller names the file in its
// message ("Cannot open the table file <path>: <reason>") and shows it.
int openRegularFile(const QString& path, bool writable, QString* reason = nullptr);

// The bytes of the regular file `path` (never null, also when it is
// empty), opened by openRegularFile; nullopt
// on failure, with `reason` and errno as openRegularFile gives them, or the
// system's words when a read fails. With `limit` (0 none), a file of more
// bytes is not read: nullopt, errno EFBIG, and `reason` "it holds more than
// <limit> bytes", judged on the file opened, also one that grows meanwhile.
std::optional<QByteArray> readRegularFile(const QString& path, QString* reason = nullptr,
                                          qint64 limit = 0);

// Writes `data` as the new file `path`: to a temporary file beside it, flushed
// to disk, which then takes the name only when no file has it, so that a stop
// at any point leaves no part under that name and another file is never
// replaced. It gets the mode and group of a new file of its folder
// (newFileMode). On failure nothing is left, `exists` (when given) says whether a
// file of that name was in the way and `error` says why.
bool createWhole(const QString& path, const QByteArray& data, bool* exists = nullptr,
                 QString* error = nullptr);

// Writes `data` to a new work file of this process beside `path`
// (processWorkFile with `prefix`, after what stopped processes left under
// it is cleared), flushed to disk. From before its first byte it has the
// mode and group of the file `path` (keepFileMode), or of a new file of its
// folder where there is none (newFileMode). Its path; on failure empty,
// nothing left, `error` saying why and errno the cause.
QString flushedWorkFile(const QString& path, const QString& prefix, const QByteArray& data,
                        QString* error = nullptr);

// Flushes the folder entry of `file` (a name made, renamed or removed);
// false with errno set when that fails.
bool flushFolderOf(const QString& file);

// Flushes the finished file `from` to disk and renames it over `to` (same
// folder), then flushes the folder entry. A file it replaces keeps its mode
// and owner (see keepFileMode); without one, `from` keeps its own.
bool atomicReplace(const QString& from, const QString& to, QString* error = nullptr);

// Gives the open new file `fd` the permission bits of the file `original` and,
// where the system allows it, its owner and group, so that a file rebuilt
// under another name stays open to the users of a shared folder. When
// `original` does not exist, `fd` gets what a file made anew in its folder
// gets (newFileMode). False with `error` set only when the permission bits
// cannot be set.
bool keepFileMode(int fd, const QString& original, QString* error = nullptr);

// What the process's umask leaves of read and write for all. The mask is
// read, not set and set back, so that no file another thread creates
// meanwhile is made without it.
mode_t umaskFileMode();

// Gives the open file `fd`, made anew in `folder`, the folder's group (where
// the process may) and the umask's mode, with read and write for that group
// when the folder lets its group write: every member of the group of a
// shared folder can then replace or remove it.
bool newFileMode(int fd, const QString& folder, QString* error = nullptr);

// Makes the folder `path` (its parent exists) with the parent's group and,
// where the parent lets its group write, full use for that group, so that
// any member can clear what another left in it.
bool makeSharedFolder(const QString& path, QString* error = nullptr);

// The path of a work file of this process in `folder`: `prefix`, this
// host's name, '-' and the process id, then `suffix`. What a stopped
// process left under such names is cleared by clearStaleWorkFiles.
QString processWorkFile(const QString& folder, const QString& prefix, const QString& suffix);

// Removes the work files and folders named by processWorkFile with
// `prefix` and `suffix` (or with '-' and a tail without '-' after the
// process id, for an empty `suffix`) in `folder` whose process, on this
// host, no longer runs (removeWorkName: a link goes as the link itself).
// Those of other hosts are left for them.
void clearStaleWorkFiles(const QString& folder, const QString& prefix, const QString& suffix);

}  // namespace qf::rt
