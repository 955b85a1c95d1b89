#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>

namespace qf::rt {

// Writes `data` to a temporary file beside `path`, flushes it to disk and
// renames it over `path`, so readers see the old file or the new one, never a
// part. A file it replaces keeps its mode and owner, a new one gets those of
// a new file of its folder (see keepFileMode). On failure `path` is
// untouched and `error` says why.
bool atomicWrite(const QString& path, const QByteArray& data, QString* error = nullptr);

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
// it is cleared), with the mode and group of a new file of its folder
// (newFileMode), flushed to disk. Its path; on failure empty, nothing left,
// `error` saying why and errno the cause.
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
// host, no longer runs. Those of other hosts are left for them.
void clearStaleWorkFiles(const QString& folder, const QString& prefix, const QString& suffix);

}  // namespace qf::rt
