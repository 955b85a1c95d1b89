#pragma once

// The walk: the one resolver of a name a step reads or writes (a table's, a
// memo's, an index's or any written file's) and of a folder reached by its
// path. It stands on the folder handle (folder.h) and asks the link rule
// (linkrule.h) where it lands; the words of a refusal's remedy (remedies.h)
// stand above it. A name that is a link is followed link by
// link, each judged by the link rule, to the folder that holds the file and
// its name there; every later step of the run uses that pair, never the
// path again.

#include <sys/types.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "runtime/fs/folder.h"
#include "runtime/fs/heldfolders.h"
#include "runtime/fs/nameondisk.h"

namespace qf::rt {

// Where a name leads: the folder holding the file, open, and the file's name
// there, which is no link.
struct Resolved {
    Folder folder;
    QString name;
    // What is under `name` as the resolver found it: an ordinary file,
    // nothing (a link to nothing leads here too: a write makes the file
    // where the link points, and the link stays), or a folder, pipe, device
    // or socket, which the caller refuses as it refuses them under a name.
    NameOnDisk found;
    QString asked;  // the name as it was given, for messages
    // The name asked, absolute and clean: cleaned once, by the walk, for
    // every later comparison of it.
    QString askedPath;
    QStringList links;  // the path of each link followed, in order
    QString linkText;   // the first link's text as it is written, for messages
    // The rights of `folder` as the walk read them, for judging the file
    // opened; read again where none are (a file the program's own step
    // placed).
    std::optional<Rights> folderRights;
    // Taken as the name itself on the folder's word (itself()), no walk
    // judged it: a file opened under it is not judged again.
    bool asItself = false;

    // The name `name` of `folder` itself, reached on the folder's word: no
    // link under it followed, what it is now as `found`. For a name the
    // program makes there, or one it takes as it is. An invalid `folder`
    // with errno and `why` where no second handle on it can be had.
    static Resolved itself(const Folder& folder, const QString& name, QString* why = nullptr);

    // The file under `name`, opened to read as Folder::openFile opens it and
    // judged on that very descriptor by the link rule, as the walk judged
    // the name for reading: whatever was put under the name after the walk
    // is the file judged, or refused. Refused with EPERM and `why` in
    // mayNotWords' words. A file is opened to write only through the door
    // (door.h), judged the same way for a write.
    Fd open(QString* why = nullptr) const;

    bool throughLink() const { return !links.isEmpty(); }
    // Why what the walk found is no ordinary file (NameOnDisk::notAFile),
    // named past the first link where one led there; empty where it is one
    // or nothing is there.
    QString notAFile() const {
        return throughLink() ? found.reachedBy(linkText).notAFile() : found.notAFile();
    }
    // The file's path, for messages (and for the steps of callers not yet
    // taken through the folder handle).
    QString path() const { return folder.pathOf(name); }
    // The name asked, and past a link where it led: "<asked> (a link to
    // <path>)".
    QString shown() const;

private:
    // The file under `name` opened as open() opens it, for `use`, judged for
    // what the step does, with its state as the open read it (`state`): for
    // the door alone.
    Fd openAs(Folder::Use use, QString* why, struct stat* state = nullptr) const;
    friend struct WriteDoor;
};

// What a walk met on its way, kept where it was refused: the words of the
// refusal's remedy (remedies.h) read it and never walk again.
struct WalkRecord {
    enum class Refused {
        None,
        Arranged,  // a link followed or a name passed whose arrangers the rule
                   // refused: `about` names it
        Moved,     // a walk from a held folder went out of it by "..", and the
                   // folder was moved elsewhere since it was held
        Replaced,  // a folder on the way was replaced by another while it was
                   // opened: `about` names it
    };
    Refused refused = Refused::None;
    QString about;               // what the refusal is about, as `at` names it
    QString asked;               // the path the walk was asked for
    Reach reach = Reach::Write;  // what the step does with what it reaches
    QStringList passed;          // each folder the walk entered, as it reached it
    // Each link it followed and name it passed, in order, as the makers
    // name them (the path, the folder it lies in, that folder's owner and
    // whether it is sticky, whether it is a link and leads to a folder).
    QList<LinkMaker> names;
    LinkMakers makers;  // who could have arranged the way, each with the name
                        // that brought them in
    // Arranged: what the judgement that refused was of, and what it needed
    // of them there, for the remedy's way of letting them do it.
    QString judged;
    Need need = Need::Write;
    // Arranged: who may not do it (a user, a group or anyone), and whether
    // that is a user this computer knows no account of whom a group of
    // what was judged would let do it, were it known as a member.
    LinkMaker::Kind mayNotKind = LinkMaker::Anyone;
    unsigned mayNot = 0;
    bool unknownMayJoin = false;
    // Moved: the path the folder was held as, where it lies now, and the
    // folder it lies in now with that folder's owner.
    QString heldAs, movedTo, movedInto;
    uid_t movedIntoOwner = 0;

    // The link or name `path` among those the walk met, or among those that
    // brought in its makers (a name met by the walk that first reached a
    // folder held for the run); nullptr where none.
    const LinkMaker* name(const QString& path) const;
};

// The record of the last walk on this thread that was refused, kept as
// errno keeps a cause: until the next walk refused, whatever walks of other
// paths go through meanwhile (a step's clean-up walks before its words are
// made); a walk of the same path that goes through (or any, where none was
// refused) leaves a record of its own, `refused` None, with what it was
// asked for and how, for the remedy of a step refused past its walk.
// Match it by `about` or `asked` to the path a remedy is for.
const WalkRecord& lastRefusedWalk();
// How a recent walk on this thread asked for `path` that went through
// reached it, whatever walks were refused meanwhile; nullopt where none of
// the last few did.
std::optional<Reach> reachedAs(const QString& path);

// Resolves the name `path` in one walk from the root (or from a folder held
// for the run on the way, heldfolders.h) to the folder that holds its file
// and its last name there, each link on the way and the last name followed
// link by link: a link's text is walked one name at a time from the link's
// own folder (or from the root), so that a link on the way to it is
// followed the same way. At most 40 links are followed.
// The link rule (linkrule.h) judges where the walk lands: from the root it
// carries everyone who could have arranged each name it passes (mayArrange
// of the folder the name lies in, a link's folder too), and each folder it
// then enters ("..", too, judged where it lands) must be one every one of
// them may enter, the file it ends on one they may all read (`reach` Read)
// or write (Write), a missing file, or one a new file is to take the name
// of (Replace), one they may all make in its folder (Write, Replace), a
// folder it ends on one they may all read or make files in.
// On failure nullopt, errno and `why` in words that follow the name in a
// message ("Cannot write <path>: <why>"):
//  - a link or a name passed the rule refuses: EPERM, mayNotWords' words;
//  - a circle of links: ELOOP, "it is a link in a circle of links that
//    lead to no file"; a chain of more than 40 without one: ELOOP, "it is
//    a link in a chain of more than 40 links, more than the system
//    follows";
//  - a folder on the way that is missing or no folder: ENOENT or ENOTDIR,
//    "it is a link to <target>, which does not exist" (past a first link,
//    "it leads to <link>, which is a link to ...");
//  - a link that leads to a folder by "." or "..": EISDIR;
//  - a folder on the way replaced by another between its open and the look
//    at what the name is: EAGAIN, "the folder <path> was replaced by another
//    while it was opened", `at` the folder;
//  - a walk from a folder held for the run (heldfolders.h) that went out of
//    it by ".." and was refused, where the folder was moved since it was
//    held: EPERM, "the folder <held> was moved away: it lies now at <path>,
//    in the folder <folder> that <owner> owns", `at` the held folder's
//    path, whatever refused the walk out there;
//  - a folder on the way that cannot be opened, or whose state cannot be
//    read past a link: the system's words and errno.
// `at` is then the path of what the words are about, for the remedy: the
// link or the name passed that brought in who may not, the link unreached,
// else `path`.
std::optional<Resolved> resolve(const QString& path, QString* why = nullptr, QString* at = nullptr,
                                Reach reach = Reach::Write);
// The same for the name `name` of the folder `folder` (one name: EINVAL
// else), the walk going on with everyone whose word brought it to `folder`.
std::optional<Resolved> resolve(const Folder& folder, const QString& name, QString* why = nullptr,
                                QString* at = nullptr, Reach reach = Reach::Write);

// The folder `path` (absolute, clean) walked one name at a time from the
// root as a link's target is walked above, each link followed and judged as
// above, the folder itself for `reach`, and opened: what openFolder
// answers, named by `path` in messages. A path at or below a folder held
// for the run (heldfolders.h) is walked from that folder's handle instead,
// never from the root again. On
// failure an invalid Folder, errno and `why` as above (a name on the way
// that is missing or no folder: the system's words, "it is not a folder but
// a file" at the end); `about` the link refused or unreached, or the folder
// that could not be made, left as it was otherwise. With `make`, each missing folder of `path`
// itself (not of a link's target) is made on the way (Folder::makeFolder), its refusal told in
// writeRefusal's words. With `itself` false the words are about a name in the folder, to which the
// folder too is a name on the way.
Folder walkToFolder(const QString& path, QString* why = nullptr, QString* about = nullptr,
                    bool make = false, bool itself = true, Reach reach = Reach::Write);

// The folder `path` the clerk or the IT configured or chose (the start
// folder, a network folder, a backup folder, a print file's folder), walked
// one name at a time from the root (walkToFolder): each folder opened
// without following a link swapped in meanwhile, so that nothing resolves
// the path again, and past a link each folder judged by the link rule where
// the walk lands, the folder itself for `reach`. A link the rule refuses, on
// the way or at the end, is refused with EPERM in mayNotWords' words, `at`
// then naming the link for the remedy (else `path`); a name that is no
// folder with ENOTDIR ("it is not a folder but a file"), a link to nothing
// as what it is, a missing folder with ENOENT.
Folder openFolder(const QString& path, QString* why = nullptr, QString* at = nullptr,
                  Reach reach = Reach::Write);
// The same, each missing folder of `path` made on the way as
// Folder::makeFolder makes it (a link's target is never made): for a folder
// the program keeps its own files in, such as its settings.
Folder makeFolders(const QString& path, QString* why = nullptr, QString* at = nullptr);

// Holds the folder `path` as `which` (heldfolders.h), walked from the root
// (walkToFolder) the first time: the same path held already stays as it is
// (walked again only where the folder held was deleted), another (a network
// folder set anew) takes its place, an empty one lets go. False with `why`
// and errno where the folder cannot be opened: nothing is held as `which`
// then, and the next hold walks again.
bool holdFolder(HeldFolder which, const QString& path, QString* why = nullptr);
// Walks again to each held folder deleted since it was held, and holds what
// it finds there.
void holdRemovedAgain();

// What the name `path` is (nameOnDiskAt), asked through the handle on its
// folder that the walk reaches for reading: a link on the way followed only
// where the link rule lets it be. Nothing where that folder cannot be
// reached.
NameOnDisk nameOnDisk(const QString& path);
// Whether anything has the name `path`, a link to nothing too.
bool nameTaken(const QString& path);

// Why a step may not `reach` the folder `folder`, which a walk reached for
// less (a folder held to read, before a step writes in it): the words of
// the link rule as the walk's end gives them, errno EPERM and `about` the
// link refused; empty where everyone whose word brought the walk there may.
QString reachRefusal(const Folder& folder, Reach reach, QString* about = nullptr);

// Why a step may not follow the link `name` of `folder` to `reach` what it
// leads to, in mayNotWords' words: empty where it may, or where `name` is no
// link. What frees it: remedyFor(FailCause::NoRight, <the link's path>).
QString linkRefusal(const Folder& folder, const QString& name, Reach reach = Reach::Read);

// Why a file cannot be made or replaced where `file` lies: the folder that
// holds it may not be written by this user, in writeRefusal's words, past a
// link "it is a link to <path>, and <words>"; errno holds the cause. Empty
// where it may be.
QString replaceRefusal(const Resolved& file);

}  // namespace qf::rt
