#pragma once
// Shares laid out from a seed, for the generative test of the file layer: a
// share with folders of the clerk's, another member's and root's, their
// bits and access lists, links of every kind and the clerk's private files
// within and beside it; a member who arranges it between the steps of a run
// (renames, a folder moved, two names exchanged, a link put); and the steps
// the program runs on it as the clerk. Whether a run kept to the rule is
// asked of the kernel as the member.

#include <sys/types.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "harness/knownusers.h"

namespace qf::test::layouts {

// The users of a share: all in the group "funeral" (4500) but the stranger.
inline constexpr uid_t kClerk = 4511, kMember = 4512, kOther = 4513, kStranger = 4514;
inline constexpr gid_t kFuneral = 4500, kOutside = 4520;

// What the clerk does, through the libraries' own entry points: the start
// (the release upgrade, the prayers' index built and every table opened),
// a save (a record appended), a print to a file, a picture save, Backup
// and Restore.
// (Start comes last among the values, so that each other step's layouts
// stay those of the seeds before it came.)
enum class Step { Append, WholeWrite, Picture, Backup, Restore, Start };
inline constexpr Step kSteps[] = {Step::Start,   Step::Append, Step::WholeWrite,
                                  Step::Picture, Step::Backup, Step::Restore};
const char* stepName(Step step);

// One thing laid out as root: a folder, a file or a link, its owner and
// mode, then the access-list entries given to setfacl.
struct Item {
    enum Kind { Folder, File, Link };
    Kind kind = Folder;
    QString path;     // below the layout's root
    QByteArray data;  // a file's bytes; a link's text, "@" standing for the root
    QString label;    // what a file holds, for the words
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    // setfacl -m entries, empty for none; or an option of setfacl's own,
    // such as -b (no access list: a file put there before its folder got
    // its default one)
    QString acl;
};

// The member's hand between two steps: done at the `at`-th event the run
// reaches (0: before it begins; each fault point, named step and look of
// the link rule at a state is one).
struct Move {
    enum Kind {
        FolderOnto,  // a: the folder of the share, b: the folder put in its place
        FolderInto,  // a: the folder moved into the member's own folder
        FileOnto,    // a: a name, b: the file renamed onto it
        Exchange,    // a and b exchanged
        LinkOnto,    // a: a name, moved aside, b: the link put in its place
    };
    Kind kind = FileOnto;
    int at = 0;
    QString a, b;
};

struct Layout {
    std::uint32_t seed = 0;
    QList<Item> items;
    QList<Move> moves;
    QString start;               // the start folder, below the root
    QString data;                // the data folder, empty: the start folder
    QString backup;              // the backup folder
    QString prints;              // the folder of the whole-file write
    bool earlierBackup = false;  // a Backup's folder holds the clerk's earlier one
    bool backupLaidOut = false;  // a Restore's backup is laid out, not made by a Backup
    mode_t umask = 022;          // the umask the step runs with
    uid_t actor = kClerk;        // who runs the step: the clerk, or another member
    // Whether each user's own group is the group "funeral" (else a group of
    // its own, with no other member, as Debian and Ubuntu make it).
    bool sharedOwnGroups = false;
    // Whether the member shares the folders the step works in (else, a
    // clerk's own start folder, it has no hand in what the step changes).
    bool membersShare = true;
    // How this computer's tables show the users: each listed in its groups;
    // the clerk alone listed in the group "funeral", the others holding it
    // in their credentials only (as another workstation or a directory
    // service gives it); or that, and the member a bare number this
    // computer knows no account of.
    enum class Listed { Everyone, ClerkAlone, MemberUnknown };
    Listed listed = Listed::Everyone;
    // Users the system knows besides the share's own (a user number the
    // layout's files belong to, made known).
    QList<KnownUser> alsoKnown;
    // Whether, once the step is done without the member's moves, the member
    // itself (under its own umask `memberUmask`, from its own start folder
    // `memberStart`, empty: the layout's) starts, opens every table and
    // saves an address, as it does the next morning; and whether any file is
    // left that the member may write but not read.
    bool memberAfter = false;
    QString memberStart;
    mode_t memberUmask = 022;
    QStringList shown() const;  // the layout and the member's moves, one line each
};

// Adds to `l` a folder; a file holding `what` ("formats.dbf", "layout.dbf",
// "layout.dbt", "prayers.dbf", "prayers.dbt", "maildata.dbf" (holding a
// marker only who may read the group's tables reads), "own.dbf":
// tables; "secret1.dbf", "secret3.dbf", "secret4.dbf": address tables
// holding the marker of what the member may not read; "letter.txt" (a
// marker too), "card.pdf", "pic.bmp"); a link to `to` (below the root),
// written "abs", "rel", "dotdot" (relative, through ".." and back) or
// "through" (up to the root, into the clerk's private folder and out by
// "..").
void addFolder(Layout& l, const QString& path, uid_t uid, gid_t gid, mode_t mode,
               const QString& acl = {});
void addFile(Layout& l, const QString& path, const QString& what, uid_t uid, gid_t gid,
             mode_t mode);
void addLink(Layout& l, const QString& path, const QString& to, const QString& style, uid_t uid);

// The layout of `seed` for `step`.
Layout generate(std::uint32_t seed, Step step);

// What a run of a step on a layout came to.
struct Outcome {
    bool done = false;           // the step said it was done
    QString told;                // what it said otherwise
    int events = 0;              // the events the run reached
    QStringList moves;           // each move of the member, done or refused by the system
    QStringList faults;          // what the kernel, asked as the member, says the run broke
    bool honestRefused = false;  // the layout without the member's moves did not do the step
};

// Lays `layout` out under `root` (an empty folder), runs `step` as the
// clerk with the member's moves, and asks the kernel as the member whether
// every file the run changed is one the member could have changed, and
// every copy the member can read one of a file the member could read, and
// as a user outside the group whether every file the run made or changed
// that it can read is one it could read before; then lays it out again
// without the moves, where the step must be done (or, where this computer
// does not list the group's members, done once it lists them); a Restore
// done so must leave the backup's files under the set's names (links
// followed) and no work folder. Needs root.
Outcome run(const Layout& layout, Step step, const QString& root);

// Lays `layout` out under `root`, runs `step` as the clerk without the
// member's moves, and answers who may read and write each file under the
// root then ("path owner:group mode access-list" lines, a file the run
// made told as new), or why the step was not done; clears the root again.
QStringList rightsAfter(const Layout& layout, Step step, const QString& root);

// The same oracle for an act of the test's own in place of a step, run as
// the clerk: for the test of the oracle itself.
Outcome runAct(const Layout& layout, const QString& root, bool (*act)(const QString& root));

// `layout` with as few of its items, access lists and moves as still make
// `step` meet the first fault it meets: a layout that shows the fault.
Layout reduce(const Layout& layout, Step step, const QString& root);

// The seeds the suite runs, and a longer run over `count` seeds from
// `first` or until `seconds` have passed: the faults found, one per line
// with its seed, step and layout (with `reduced`, the layout reduce gives).
QStringList search(std::uint32_t first, int count, int seconds, bool reduced);

}  // namespace qf::test::layouts
