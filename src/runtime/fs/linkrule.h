#pragma once

// The link rule: a link leads a step only where everyone who could have put
// it where it lies may go themselves. The one place that tells who may put
// names in a folder, and the one that tells whether they may reach what the
// walk reaches past a link. Only the walk (resolve.h) asks them.

#include <sys/stat.h>
#include <sys/types.h>

#include <QList>
#include <QString>
#include <optional>

namespace qf::rt {

// What a step does with what it reaches: reads it, or writes it (a folder:
// makes, replaces and removes names in it).
enum class Reach { Read, Write };

// One who could have put a link that the walk followed where it lay: a user,
// every member of a group, or anyone; with the link that first brought them
// in, for the words and the remedy.
struct LinkMaker {
    enum Kind { User, Group, Anyone };
    Kind kind = Anyone;
    unsigned id = 0;  // the user's or the group's number
    QString link;     // the link's path
    QString target;   // its text
    QString folder;   // the folder it lies in
    // Everyone who could have put it there, named only in a refusal's
    // words: anyone, or the folder's owner and, where it may write there,
    // the folder's group.
    bool anyone = false;
    uid_t folderOwner = 0;
    std::optional<gid_t> folderGroup;
    bool asked = false;  // whether the link is the name the step asked for itself
};
using LinkMakers = QList<LinkMaker>;

// What they must be able to do with a name reached past a link.
enum class Need {
    Enter,    // a folder the walk passes
    Read,     // the file it ends on, to read it
    Write,    // the file it ends on, to write it
    ReadIn,   // the folder it ends on, to read it
    WriteIn,  // the folder it ends on, or the one a missing file is to be made in
};

// Who may put names in the folder open as `fd`, whose status is `st`: its
// owner; every member of its group where that group may write in it; anyone
// where others may, or where its access list lets a user or group other than
// its owner and its group write in it. The sticky bit narrows none of it
// (anyone who may write in a sticky folder may make a new name there). A
// folder whose access list cannot be read (one this user may only pass
// through) and whose group may write in it is taken as one anyone may write
// in. `link`, `target`, `folder` and `asked` are what each maker is brought
// in by.
LinkMakers mayPutNamesIn(int fd, const struct stat& st, const QString& link, const QString& target,
                         const QString& folder, bool asked);

// Adds to `carried` each of `makers` that is not among them yet.
void carryOn(LinkMakers* carried, const LinkMakers& makers);

// The first of `makers` who may not do `need` with the file or folder whose
// status is `st`, open as `fd` to read its access list (-1: judged by its
// permission bits alone); nullptr where every one may. Root may do
// anything. A user's groups are read once a run (this user's are the
// process's own); a user the system does not know is in no group.
const LinkMaker* whoMayNot(const LinkMakers& makers, int fd, const struct stat& st, Need need);

// The words of a refusal, for a message that names the file asked ("Cannot
// write <path>: <words>"): "it is a link to <target> that <makers> could
// have put in its folder <folder>, and <who> may not <need> <path>" (past a
// first link, "it leads to <link>, which is a link ..."), where <who> is
// "the user <name>", "not every member of the group <name> may" or "not
// everyone may".
QString mayNotWords(const LinkMaker& maker, Need need, const QString& path);

// "the group <name>", or "the group number <gid>" where it has no name.
QString groupName(gid_t gid);

}  // namespace qf::rt
