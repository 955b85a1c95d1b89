#pragma once

// What a name is on the disk: the one judge of it for every open, lock,
// record and work folder, and the words that tell it in a message.

#include <sys/stat.h>
#include <sys/types.h>

#include <QString>

namespace qf::rt {

// What lies under a name, told without following it; where it is a link,
// what the link leads to.
struct NameOnDisk {
    enum Kind {
        Nothing,  // no name (a link is a name, also one to nothing)
        File,     // an ordinary file
        Folder,
        Other,  // a pipe, a device or a socket
        Link,
    };
    Kind kind = Nothing;
    mode_t mode = 0;   // the type of the name itself (lstat)
    uid_t owner = 0;   // the owner of the name itself: of a link, the link's
    gid_t group = 0;   // and its group
    dev_t device = 0;  // with `inode`, which file the name itself is
    ino_t inode = 0;
    // A link: where it leads as it was written (read of the same link as
    // `owner`: one swapped between the two reads is looked at again, and
    // one that keeps changing is told as nobody's, uid -1), and what is
    // there (Nothing
    // with `unreached` the cause when it reaches nothing: ENOENT or ENOTDIR
    // for nothing there, ELOOP for a circle of links).
    QString target;
    Kind leadsTo = Nothing;
    mode_t reached = 0;
    int unreached = 0;
    // ELOOP: a chain of more links than the system follows, not a circle.
    bool longChain = false;

    // A real folder: never a link to one.
    bool isFolder() const { return kind == Folder; }
    // An ordinary file, or a link that leads to one.
    bool reachesFile() const { return kind == File || (kind == Link && leadsTo == File); }
    // What it is, for a message: "a folder", "a file", "a pipe", "a link to
    // <target>, which is a folder", "a link to <target>, which does not
    // exist", "a link in a circle of links that lead to no file", "a link in a
    // chain of more than 40 links, more than the system follows", "a link to
    // <target>, which cannot be reached: <why>"; "nothing".
    QString what() const;
    // Where it reaches no ordinary file, links followed, why: "it is not an
    // ordinary file but a pipe" (a folder, a device, a socket), "it is a link
    // to <target>, which is not an ordinary file but a folder", or "it is "
    // and what() of a link that reaches nothing; else empty.
    QString notAFile() const;
    // This name as a link written `text` that leads to it shows it: for
    // the words of a name reached past a link.
    NameOnDisk reachedBy(const QString& text) const;
};

// What a name whose own status (lstat, or fstat of its open file) is `st`
// is: its kind, type, owner and identity; of a link, nothing of where it
// leads.
NameOnDisk nameOnDiskOf(const struct stat& st);

// What the name `name` of the folder open as `at` is (a link's target read
// relative to that folder), as Folder::describe asks it; a name by its path
// is the walk's (nameOnDisk, resolve.h).
NameOnDisk nameOnDiskAt(int at, const QString& name);

// What a file of the type in `mode` (st_mode) is, for a message: "a folder",
// "a pipe", "a device", "a socket" or "a file".
QString fileKind(mode_t mode);

}  // namespace qf::rt
