#pragma once

// The one write of a whole file, and the work files it and its neighbours
// make. Each takes a handle on a folder and a name in it (Folder, resolve)
// and acts only through that handle. The forms that take a path open the
// path's folder once (openFolder) and call the handle form; the path names
// the file in the messages.

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "runtime/fs/folder.h"
#include "runtime/fs/heldnames.h"
#include "runtime/fs/linkrule.h"
#include "runtime/fs/nameondisk.h"
#include "runtime/fs/remedies.h"
#include "runtime/fs/resolve.h"

namespace qf::rt {

// The one rule every writer of a whole file (this write, a print to a file)
// applies to where its name leads (resolve): a file under a name the program
// holds (heldNameOf: a table, its memo file or index, a kept copy, a work
// file, marker or copy, a record or lock of a protocol) is never replaced by
// a whole file that does not mean that kind (`meant`: a record's own write,
// an index copied into place), whether the name is asked as it is or
// reached through a link, whoever made the link; nor is a name the program
// holds, asked or passed on the way, written through to another file.
// Empty where `file` may be written; else errno EPERM and the words: past a
// link "it is a link to <text>, which is <what>" (`where` the first link,
// `cause` FailCause::NoRight: remedyFor tells to remove it or lead it
// elsewhere), else "<name> is <what>" ("layout.dbf is the layouts table of
// the program"; `where` the file, `cause` FailCause::HeldName: choose
// another name).
QString wholeFileRefusal(const Resolved& file, QString* where = nullptr, FailCause* cause = nullptr,
                         Meant meant = std::nullopt);

// Writes `data` as the whole file `name` of `folder`. The name is resolved
// once (resolve: a link is written through, to the file it leads to, each
// link judged by the link rule; a link to nothing makes the file where it
// points; the link stays), and every later step acts through the handle of
// the folder that holds the file and on its name there, never on a path: a
// work file of this process is made in that folder (O_CREAT|O_EXCL|
// O_NOFOLLOW) with the mode and owner of the file it replaces, or those of
// a new file of the folder, every byte written by the system's write, each
// call checked, flushed to disk, then renamed onto the resolved name and the
// folder flushed, so that readers see the old file or the new one, never a
// part. A link made under the resolved name meanwhile is replaced, never
// followed; a work file swapped for another name meanwhile is not put in
// place (EAGAIN).
// A link the rule refuses, a chain that leads nowhere, or a name the
// whole-file rule refuses (wholeFileRefusal, `meant` the kind the write
// means) writes nothing.
// Only a regular file this user may write is replaced: a pipe, device or
// folder under that name is refused ("Cannot write <name>: it is not an
// ordinary file but a pipe"), as is a file only others may write.
// On failure at any step (a full disk, a file-size limit, a failed flush or
// rename) it answers false, the file holds what it held before, no work
// file is left, `error` says why naming the file as asked ("<folder>/<name>";
// past a link "<name> (a link to <file>)"), then on a line of its own what
// frees the cause (withRemedy), and errno holds the cause. A folder that
// cannot be flushed once the file took its name (a failing disk) answers
// false too: the file is in place, which `error` says, naming the disk
// (placedUnflushed). The caller shows the message as it is.
bool atomicWrite(const Folder& folder, const QString& name, const QByteArray& data,
                 QString* error = nullptr, Meant meant = std::nullopt);
// The same for the file `path`, named in the messages as given.
bool atomicWrite(const QString& path, const QByteArray& data, QString* error = nullptr,
                 Meant meant = std::nullopt);

// Opens the file `path` by name to read it, without waiting on it: a pipe without a writer or a
// device is not waited for. Answers the descriptor (close-on-exec, blocking again) of a regular
// file, links followed. Anything else is refused at once: -1, `reason` saying what it is ("it is
// not an ordinary file but a pipe", a folder, a device, a socket; a link named with where it leads,
// as notAnOrdinaryFile tells it) and errno EINVAL (EISDIR for a folder); a file that cannot be
// opened gives -1, `reason` the system's words and errno its cause (ENOENT for a missing file). The
// caller names the file in its message ("Cannot open the table file <path>: <reason>") and shows
// it.
int openRegularFile(const QString& path, QString* reason = nullptr);

// The bytes of the regular file `path` (never null, also when it is
// empty), opened by openRegularFile; nullopt
// on failure, with `reason` and errno as openRegularFile gives them, or the
// system's words when a read fails. With `limit` (0 none), a file of more
// bytes is not read: nullopt, errno EFBIG, and `reason` "it holds more than
// <limit> bytes", judged on the file opened, also one that grows meanwhile.
std::optional<QByteArray> readRegularFile(const QString& path, QString* reason = nullptr,
                                          qint64 limit = 0);

// Writes `data` as the new file `name` of `folder`: to a work file of this
// process beside it, flushed to disk, which then takes the name only where
// nothing has it (Folder::rename, Replace::Never), so that a stop at any
// point leaves no part under that name and nothing there is ever replaced,
// a link to nothing neither. It gets the mode and group of a new file of the
// folder. On failure nothing is left, `exists` (when given) says whether
// something of that name was in the way and `error` says why, naming
// "<folder>/<name>", then, but for a name in the way, what frees the cause
// on a line of its own (withRemedy).
bool createWhole(const Folder& folder, const QString& name, const QByteArray& data,
                 bool* exists = nullptr, QString* error = nullptr);
// The same for the file `path` (kept only for callers that hold a path).
bool createWhole(const QString& path, const QByteArray& data, bool* exists = nullptr,
                 QString* error = nullptr);

// Writes `data` to a new work file of this process in `folder`, a name of
// the Work kind `work` with a random tail, made with O_CREAT|O_EXCL|
// O_NOFOLLOW after what stopped processes left under such names is cleared
// (clearStaleWorkFiles), flushed to disk, to take the name `name`, for a
// step that means `meant` (the door, door.h: a file under `name` the program
// holds as another kind refuses it). From before its first byte it has
// the mode and owner of the ordinary file `name` of the folder, or those of
// a new file of the folder where there is none (Folder::giveModeOf); with
// `described`, those of a record that tells of files whose rights those are
// (giveRecordRights, filemode.h). Its name in the folder; on failure empty,
// nothing left, `error` saying why, naming "<folder>/<name>" (never the work
// file), and errno the cause. The test harness's step "work file written" is
// reached with its path once it is flushed.
QString flushedWorkFile(const Folder& folder, const QString& name, const HeldName& work,
                        const QByteArray& data, Meant meant, QString* error = nullptr,
                        const std::vector<Rights>* described = nullptr);

// Flushes the finished ordinary file `from` of `folder` to disk and renames
// it over `to` of the same folder, the name itself whatever it is (a link
// is replaced, never followed), then flushes the folder. A file it replaces
// keeps its mode and owner (Folder::giveModeOf); without an ordinary file
// there, `from` keeps its own. A `from` that is no ordinary file (a link)
// is refused and stays; one swapped for another name between its flush and
// the rename is not put in place (EAGAIN). A `to` the program holds
// (heldNameOf) is replaced only where the step means its kind (`meant`),
// as the whole-file rule says; with `rightsGiven`, `from` keeps the rights
// it was given (a record's, giveRecordRights). On failure `error` says why,
// naming "<folder>/<to>" (never `from`), errno holds the cause and both
// names hold what they held; a folder that cannot be flushed after the
// rename answers false, `to` in place (placedUnflushed).
bool atomicReplace(const Folder& folder, const QString& from, const QString& to,
                   QString* error = nullptr, Meant meant = std::nullopt, bool rightsGiven = false);
// The same for the paths `from` and `to`, each folder opened once.
bool atomicReplace(const QString& from, const QString& to, QString* error = nullptr);

// Makes the folder `path` (its parent exists) as Folder::makeFolder makes
// it: the parent's group and, where the parent lets its group write, full
// use for that group, so that any member can clear what another left in it.
// A taken name refuses with EEXIST.
bool makeSharedFolder(const QString& path, QString* error = nullptr);

// The words of a whole file `shown` that took its name, the rename done,
// whose folder `folder` then could not be flushed to its disk (errno
// `cause`, a failing disk): "<shown> was written, but its folder <folder>
// could not be flushed to its disk, so it may be lost if the computer
// stops: <why>". atomicWrite and createWhole follow them with what frees
// the cause (remedyFor at the file: the disk that holds its folder);
// atomicReplace leaves that to its caller. errno keeps `cause`.
QString placedUnflushed(const Folder& folder, const QString& shown, int cause);

}  // namespace qf::rt
