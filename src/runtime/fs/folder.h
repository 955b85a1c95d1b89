#pragma once

// A handle on a folder: opened once, never through a final link, and every
// step on a name in it taken relative to it, so that a link or a folder
// swapped in under a name between two steps is never followed. The handle
// is the ground floor of the file layer: it calls nothing above it. A folder
// reached by its path is the walk's (openFolder, resolve.h).

#include <sys/stat.h>
#include <sys/types.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "runtime/fs/fd.h"
#include "runtime/fs/linkrule.h"
#include "runtime/fs/nameondisk.h"

namespace qf::rt {

// Every call that fails answers false (an invalid Fd or Folder, nullopt),
// sets errno to the cause and, where asked, `why` to the reason in words
// for a message that names the file itself ("Cannot write <path>: <why>"):
// the system's words, a folder or file that refuses this user in
// writeRefusal's words, a name that is not what the step takes as what it
// is ("it is a link to <target>, which is a file", "it is not an ordinary
// file but a pipe"). failCauseOf(errno) gives the cause a remedy frees. A
// name is one name in the folder: empty, ".", ".." or one holding '/' is
// refused with EINVAL and nothing is done. A step never follows a link
// under the name it is given: it acts on the link itself or refuses it.
class Folder {
public:
    Folder() = default;
    Folder(Folder&&) noexcept = default;
    Folder& operator=(Folder&&) noexcept = default;

    bool isOpen() const { return fd_.valid(); }
    int fd() const { return fd_.get(); }
    // The folder's path as it was reached, for messages only: every step
    // goes through the handle.
    const QString& path() const { return path_; }
    // Names the folder by `path` in messages from now on, once the program
    // gave it a new name (the handle stays on the same folder).
    void renamedTo(const QString& path) { path_ = path; }
    // The path of `name` in the folder, for messages.
    QString pathOf(const QString& name) const;
    // The folder's real path now, every link on the way followed, for a
    // message that names where a file really lies (the disk a remedy names);
    // path() where it cannot be told.
    QString realPath() const;
    // A second handle on the same folder, reached on the same word.
    Folder duplicate(QString* why = nullptr) const;
    // Everyone whose word brought the walk here: who could have arranged
    // each name it passed from the root and each link it followed (empty
    // where only root and this user could).
    const LinkMakers& linkMakers() const { return makers_; }
    // Whether `name` is one name in a folder (see above).
    static bool plainName(const QString& name);

    // The real folder `name` in this one, opened the same way: a link (to a
    // folder too) is refused with ELOOP, anything else that is no folder
    // with ENOTDIR, the reason "it is <what>, not a folder of its own"; a
    // folder again when it is looked at (swapped between the open and the
    // look) with EAGAIN, "it was replaced by another while it was opened". It
    // is reached on this folder's word: no link is followed to it, and it is
    // not judged again.
    Folder folder(const QString& name, QString* why = nullptr) const;

    // What `name` is, asked without following it (nameOnDisk).
    NameOnDisk describe(const QString& name) const;
    // The size of the ordinary file `name`, asked without following a link;
    // nullopt for anything else.
    std::optional<qint64> fileSize(const QString& name) const;

    // The ordinary file `name`, opened to read without waiting (a pipe
    // without a writer, a device) and without following a link:
    // close-on-exec, blocking again. A link is refused with ELOOP ("it is a
    // link to ..., which is a file"); a folder with EISDIR, a pipe, device or
    // socket with EINVAL ("it is not an ordinary file but a pipe"); a missing
    // name with ENOENT. A file is opened to write only through the door
    // (door.h), which opens it the same way.
    Fd openFile(const QString& name, QString* why = nullptr) const;

    enum class Make {
        New,     // the name must be free: one taken (a link to nothing too) refuses, EEXIST
        Afresh,  // a name the program makes: what a stopped run left under it goes first
    };

    // Gives the open file `fd`, made anew here, what a new file of this
    // folder gets (the folder's group, the umask's mode, read
    // and write for the group where the folder lets its group write).
    bool giveNewFileMode(int fd, QString* why = nullptr) const;
    // Gives the open file `fd` the owner, group and permission bits of the
    // ordinary file `name` here, where the system allows it, so that a file
    // made to replace it keeps them; where `name` is no ordinary file (none,
    // a link), what a new file gets. False only where the bits cannot be set.
    bool giveModeOf(int fd, const QString& name, QString* why = nullptr) const;

    enum class Replace {
        Allowed,  // whatever has the name `to` is replaced
        Never,    // the name must be free: one taken refuses with EEXIST
    };
    // Renames `from` of this folder to `toName` in `to` (this one, or another
    // on the same disk: EXDEV else), the name itself whatever it is. With
    // Never, a file system that cannot refuse a taken name in the rename
    // itself gets a second name and the first removed, or, without second
    // names either, a check just before. A fault point after it; the test
    // harness's rename fault answers EIO.
    bool rename(const QString& from, const Folder& to, const QString& toName, Replace replace,
                QString* why = nullptr) const;
    bool rename(const QString& from, const QString& toName, Replace replace,
                QString* why = nullptr) const {
        return rename(from, *this, toName, replace, why);
    }

    // Makes `toName` in `to` a second name of the ordinary file `from` here,
    // a name that must be free (EEXIST). Only a file the name showed ordinary
    // gets one: a link is refused with ELOOP, anything else with EINVAL (or
    // EISDIR); where `from` was swapped for another between the look and the
    // link, the new name is removed again and the step refused with EAGAIN.
    // A fault point after it; the test harness's link fault answers EPERM,
    // as a disk without second names (FAT) does.
    bool secondName(const QString& from, const Folder& to, const QString& toName,
                    QString* why = nullptr) const;

    // Removes the name `name`, anything but a real folder (EISDIR): a link
    // as the link itself. True when the name is gone, also where there was
    // none.
    bool remove(const QString& name, QString* why = nullptr) const;
    // Removes the real folder `name` with everything in it, entering only
    // real folders, each opened without following a link; a link in it goes
    // as a link. A name that is no real folder (a link to one too) is left,
    // ENOTDIR, "it is <what>, not a folder of its own". True when nothing of
    // it is left, also where there was none.
    bool removeFolder(const QString& name, QString* why = nullptr) const;
    // Removes the real folder `name` only where it is empty (ENOTEMPTY
    // else); a link or a file under the name is left (ENOTDIR). True when it
    // is gone, also where there was none.
    bool removeEmptyFolder(const QString& name, QString* why = nullptr) const;
    // Removes what a stopped run left under the name `name` of one of its
    // work files or folders: a real folder with all it holds
    // (removeFolder), anything else as the name itself (remove).
    bool clear(const QString& name, QString* why = nullptr) const;

    // Makes the folder `name` here, with this folder's group and rights no
    // wider than this one's, whatever the umask: where this one lets its
    // group write, full use for that group, so that any member can clear
    // what another left in it; read for who may read this one; in a folder
    // with a default access list, what that list gives. A taken name refuses
    // with EEXIST.
    bool makeFolder(const QString& name, QString* why = nullptr) const;

    // The names in the folder, "." and ".." left out; nullopt where it cannot
    // be read.
    std::optional<QStringList> names(QString* why = nullptr) const;

    // Flushes the folder's entries (names made, renamed or removed) to disk.
    bool flush(QString* why = nullptr) const;

    // Whether this user may make, rename and remove names here, as the
    // system checks a write (the file-system identity); false with errno.
    bool mayWrite() const;

private:
    // What an open of a file is for.
    enum class Use { Read, Write, ReadWrite };
    // The ordinary file `name` opened as openFile opens it, for `use`, with
    // its state as the open read it (`state`, where asked): for the door and
    // the walk's result alone.
    Fd openFileAs(const QString& name, Use use, QString* why, struct stat* state = nullptr) const;
    // Makes the new ordinary file `name` (O_CREAT|O_EXCL|O_NOFOLLOW), open
    // to read and write, with the permission bits `mode` (the umask
    // applies). With Afresh what is under the name is removed first as
    // clear() removes it, never what a link leads to; a name taken again
    // meanwhile refuses with EEXIST ("the name is taken by <what>"). For the
    // door alone (openToWrite, door.h).
    Fd createFile(const QString& name, Make make, QString* why, mode_t mode) const;

    Folder(Fd fd, QString path, LinkMakers makers)
        : fd_(std::move(fd)), path_(std::move(path)), makers_(std::move(makers)) {}

    Fd fd_;
    QString path_;
    LinkMakers makers_;

    friend Folder rootFolder(QString* why);
    friend Folder openFolderAt(const Folder& at, const QString& name, const QString& path,
                               QString* why);
    friend void carryLinkMakers(Folder* folder, const LinkMakers& makers);
    friend struct Resolved;
    friend struct WriteDoor;
};

// A count that changes whenever a step of this process has made, renamed or
// removed a name through a folder handle's own steps, so that what was
// looked at before it (HeldLook, heldfiles.h) is looked at again.
unsigned namesChangedHere();

// The root folder, reached on no one's word.
Folder rootFolder(QString* why = nullptr);
// The folder `name` reached from the folder `at` (".." too), opened without
// following a final link and reached on the same word as `at`; for the walk,
// which judges it. `path` is kept for messages.
Folder openFolderAt(const Folder& at, const QString& name, const QString& path,
                    QString* why = nullptr);
// Adds `makers` to those whose word brought the walk to `folder`: for the
// walk, past a link.
void carryLinkMakers(Folder* folder, const LinkMakers& makers);

// Why this user could not make, replace or remove `name` in `folder` (errno
// `cause`), for a message that names the file: a folder this user may not
// write in ("this user may not make or replace files in its folder
// <folder>"), a folder that keeps each file for its owner ("it belongs to
// the user <name>, and its folder <folder> lets only the owner of a file
// replace or remove it"), a file this user may not write ("this user may
// not write it"); otherwise, and for causes other than EACCES and EPERM,
// the system's words. Judged with the identity the system checks writes
// with (the file-system identity). Names no remedy: remedyFor(NoRight, the
// file's path) does.
QString writeRefusal(const Folder& folder, const QString& name, int cause);

}  // namespace qf::rt
