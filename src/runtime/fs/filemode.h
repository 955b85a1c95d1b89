#pragma once

// The one place a new file of a shared folder is given its mode: for the
// whole-file write, the table replace and the folder handle.

#include <sys/stat.h>

#include <QString>
#include <vector>

#include "runtime/fs/linkrule.h"

namespace qf::rt {

// Gives the open new file `fd` the owner, group and permission bits of the
// file whose status is `original`, so that it can take that file's place
// (where this user may not give it that owner, it is this user's, and keeps
// as its owner's the read and write that file let this user have by its
// group's or everyone's bits); without one, what a file made anew in the
// folder open as `folder` gets: its group (where the process may), the mode
// its default access list gives (else the umask's), and sharedFileBits.
// False, with errno and `why` the system's words, only where the bits cannot
// be set.
bool giveFileMode(int fd, const struct stat* original, int folder, QString* why);

// Gives the open file `fd`, a copy of the file whose rights are `source`,
// the owner and group giveFileMode gives it and, by one change, the bits it
// gives (with no `original` and `sourceBits`, the source's bits with
// sharedFileBits of the folder open as `folder` instead of a new file's)
// less read for each who could not read the source (keptForReaders, with
// `way` and `copyWay`), all reckoned before anything is given: it is closed
// to all but its owner first, so that nobody who opens it meanwhile has more
// than it ends with. False, with errno and `why` the system's words, where
// the system refuses.
bool giveCopyRights(int fd, const struct stat* original, int folder, bool sourceBits,
                    const Rights& source, const std::vector<Rights>& way = {},
                    const std::vector<Rights>& copyWay = {}, QString* why = nullptr);

// Gives the open new file `fd` exactly who may read and write the file open
// as `original`, whose place it takes: its owner and group (where this user
// may not give it that owner, as giveFileMode; where not that group, its
// group's bits go), its permission bits, and its access list, or none where
// that file has none; only, each who may write it reads it too. Closed to
// all but its owner first. False, with errno and `why` the system's words,
// where the system refuses.
bool giveSameRights(int fd, int original, QString* why = nullptr);

// Gives the open new file `fd`, a record of the program's in the folder
// open as `folder` that tells of the files whose rights are `described` (a
// Backup's or a Restore's tables, their hashes), the rights a copy of the
// first of them would take there (giveCopyRights, by its bits), less read
// for whoever could not read each of the others: nobody reads the record
// who could not read what it tells of. With none there yet, its owner's
// read and write and what any new file of the folder gets (its default
// access list's, or sharedFileBits). Never the umask's. False, with errno
// and `why` the system's words, where the system refuses.
bool giveRecordRights(int fd, int folder, const std::vector<Rights>& described,
                      QString* why = nullptr);

// The read and write a file made anew in the folder whose status is `folder`
// takes for others than its owner, the file being of the group `group`:
// that group's where the folder lets its group write and is of that group,
// and everyone's where the folder lets everyone write and is not sticky.
// Whoever may put names there may put another file in its place anyway,
// and a file they may not write would be refused to the next step that
// uses it.
mode_t sharedFileBits(const struct stat& folder, gid_t group);

// What the process's umask leaves of read and write for all. The mask is
// read, not set and set back, so that no file another thread creates
// meanwhile is made without it.
mode_t umaskFileMode();

// The rights of each folder from the root down to the folder open as
// `folder`, that one included, as they stand now: each reached from the one
// below by "..", so that they are the folders the file system has above it,
// whatever path it was reached by; who reads a file in it enters each. A
// folder this user may only pass through is judged by its bits; where one
// cannot be reached at all, a folder nobody but root enters stands for it.
std::vector<Rights> foldersOnTheWay(int folder);

}  // namespace qf::rt
