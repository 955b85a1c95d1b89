#pragma once

// The link rule: what a step reaches, everyone who could have arranged its
// way there may reach themselves. The one place that tells who could have
// arranged a name of a folder, and the one that tells whether they may do
// the step with what the walk reaches. Only the walk (resolve.h) asks them.

#include <sys/stat.h>
#include <sys/types.h>

#include <QList>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace qf::rt {

// What a step does with what it reaches: reads it, writes it (a folder:
// makes, replaces and removes names in it), or puts a new file in its place
// (a file: the folder it lies in is written, the file whose name it takes
// is not).
enum class Reach { Read, Write, Replace };

// Who may do what with a file or folder: its permission bits and, where it
// has one, its access list, read once where the walk reaches it.
struct Rights {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;  // st_mode
    unsigned ownerBits = 0, groupBits = 0, otherBits = 0;
    unsigned mask = 7;  // what the access list lets named entries and the group have at most
    bool known = true;  // false: an access list there may be cannot be read
    std::vector<std::pair<unsigned, unsigned>> users, groups;  // named entries: id, bits
};
// The rights of what is open as `fd` (-1: its bits alone), whose status is
// `st`.
Rights rightsOf(int fd, const struct stat& st);
// The permission bits a file made anew in the folder open as `folder` takes
// from the folder's default access list; none where it has none (the umask
// then rules).
std::optional<mode_t> inheritedFileMode(int folder);
// Gives what is open as `fd`, whose rights are `had`, the rights `rights`:
// its group, then its access list where it names users or groups, else its
// bits (an access list it had goes). False, with errno, where the system
// refuses.
bool giveRights(int fd, const Rights& had, const Rights& rights);

// One who could have arranged a name the walk passed: a user, every member
// of a group, or anyone; with the name that first brought them in (a link
// it followed, or a folder or file it passed), for the words and the
// remedy.
struct LinkMaker {
    enum Kind { User, Group, Anyone };
    Kind kind = Anyone;
    unsigned id = 0;     // the user's or the group's number
    QString link;        // the path of the link, or of the name passed
    QString target;      // the link's text
    QString folder;      // the folder it lies in
    bool isLink = true;  // false: a folder or file passed, which they could have put there
    // The owner of the folder it lies in, whether that folder keeps each
    // name for its owner, and whether it is (or a link leads to) a folder,
    // for the remedy.
    uid_t folderOwner = 0;
    bool sticky = false;
    bool isFolder = false;
    // Everyone who could have put it there, named only in a refusal's words.
    QList<std::pair<Kind, unsigned>> everyone;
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

// Who could have arranged a name, owned by `owner`, of the folder whose
// rights are `folder` (the one place that says it): everyone who may make,
// rename or remove names there. Its owner; the name's own owner (who made
// it, or may give it other rights); its group where the group may write in
// it, by its bits or by an access-list entry naming it; each user and group
// an access-list entry names with write (under the mask), as who it names;
// anyone where others may write, or where the access list cannot be read
// and the group bits let writing. A group is the users in it, and those
// its tables do not list: one that shows none but root and the user the
// step runs as is nobody else only where it is that user's own private
// group (its primary group, named as the user is, no one else's own), as
// Debian and Ubuntu give each user; any other may have members this
// computer does not list (another workstation's clerks, a directory's
// users, one added since), whom the system lets in all the same.
// A name's arrival is every writer's, in a sticky folder too: anyone who
// may write in a folder may make a name there or move one in from wherever
// they may rename it. The sticky bit narrows only who could have removed or
// replaced a name that was there, which counts for a real folder (`via` a
// folder passed, not a link): only who may write in a folder can move it to
// another, as its ".." changes with it, so in a sticky folder it was put by
// its owner or the folder's. (A file this run made and still under its
// name, madeByThisRun, is not judged at all: this run put it there.) Root
// and the user the step runs as are left out: they are kept from nothing.
// `via` is the name that brings them in, for the words.
LinkMakers mayArrange(const Rights& folder, uid_t owner, const LinkMaker& via);

// Notes the file open as `fd` as one this run made (a name the program made
// with O_EXCL, or a file it made without a name and then named): while it
// is under its name, this run put it there, and the walk takes it as the
// step's own.
void madeByThisRun(int fd);
// Whether the file of status `st` (open as `fd`, or else the name `name` of
// the folder `folder`) is one this run made, told by its device, inode and,
// where the file system keeps one, its birth time, so that an inode used
// again is another file.
bool madeByThisRun(const struct stat& st, int fd, int folder = -1, const char* name = nullptr);

// The users of the group `gid`: its member list and every user whose own
// group it is, as the system's user and group tables give them, read again
// once their files change (refreshAccounts). nullopt where they cannot be known: a group the
// system has no entry for, or a member it knows no account of. (The rule
// also takes a group this process is in, though the tables do not count
// its user a member, for one whose members they do not all show.)
std::optional<std::vector<uid_t>> membersOf(gid_t gid);
// Reads the system's user and group tables again where their files changed
// since they were read: once each walk, at the first question it asks of
// them (called at its start), so that a user added to a group counts from
// the next step on and the walk's many questions read nothing more.
void refreshAccounts();
// Whether the system knows an account of the user `uid`.
bool knownUser(uid_t uid);

// Adds to `carried` each of `makers` that is not among them yet; one
// brought in by a name passed is named from then on by a link that brings
// them in too.
void carryOn(LinkMakers* carried, const LinkMakers& makers);

// The first of `makers` who may not do `need` with the file or folder whose
// rights are `r`, in the order the walk met them, the groups and anyone
// before the users; nullptr where every one may. A user's groups are read
// again once the account files change (this user's are the process's own);
// a user the system does not know is in no group. A group whose
// members are known may do it where each of them may (root and the user
// the step runs as left out); otherwise where every member it may have
// may, whichever class of the rights each falls in.
const LinkMaker* whoMayNot(const LinkMakers& makers, const Rights& r, Need need);

// Whether some group the rights `r` name (its own group, or one an
// access-list entry names) may do `need`: a member of it would.
bool aGroupMay(const Rights& r, Need need);

// The rights a copy whose rights are `copy` may keep as a copy of the file
// whose rights are `source`: read taken from each entry of its group class
// (its group's, and each user and group its access list names) whose user
// or group may not all read the source, and from everyone else where not
// everyone may, so that nobody reads the copy who could not read its
// source while each who could keeps it. Where `way` and `copyWay` hold the
// rights of the folders from the root to the source's and to the folder
// the copy is read in (foldersOnTheWay, filemode.h), read is taken too
// from each of them who may enter every folder on the way to the copy and
// not every one on the way to the source, so that each who could read the
// source falls in a class of the copy other than everyone else's: where
// one would not, the copy is given the source's group (where this user may
// give it that) and an access-list entry with read for each user and group
// the source's list names (`group`, `users`, `groups`; giveRights gives
// them). This user's own private group reads nothing of its own.
// Its owner is the user who made it, who read the source. `mode` holds the
// bits the system then shows.
Rights keptForReaders(const Rights& copy, const Rights& source, const std::vector<Rights>& way = {},
                      const std::vector<Rights>& copyWay = {});

// The words of a refusal, for a message that names the file asked ("Cannot
// write <path>: <words>"): "it is a link to <target> that <everyone> could
// have put in its folder <folder>, and <who> <need> <path>" (past a first
// link, "it leads to <link>, which is a link ..."); for a name passed,
// "<everyone> could have put <name> where it lies, in its folder <folder>,
// and <who> <need> <path>"; <everyone> as "anyone",
// "the user <name>", "the user <name> or any member of the group <name>",
// and <who> as "the user <name> may not", "not every member of the group
// <name> may" or "not everyone may".
QString mayNotWords(const LinkMaker& maker, Need need, const QString& path);

// "the user <name>", or "the user number <uid>" where it has no name.
QString userName(uid_t uid);
// "the group <name>", or "the group number <gid>" where it has no name.
QString groupName(gid_t gid);

// The user the system checks this process's steps on files with (its
// file-system identity).
uid_t fileSystemUser();

// The groups of `uid`: this user's are the process's own (its file-system
// group among them); another's as the system's user and group tables give
// them, read again once their files change.
std::vector<gid_t> groupsOf(uid_t uid);

}  // namespace qf::rt
