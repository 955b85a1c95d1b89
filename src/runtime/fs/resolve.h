#pragma once

// The one resolver of a name a step reads or writes: a table's, a memo's, an
// index's or any written file's. A name that is a link is followed link by
// link, each judged by the link rule, to the folder that holds the file and
// its name there; every later step of the run uses that pair, never the
// path again.

#include <QString>
#include <QStringList>
#include <optional>

#include "runtime/fs/folder.h"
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
    QString asked;      // the name as it was given, for messages
    QStringList links;  // the path of each link followed, in order
    QString linkText;   // the first link's text as it is written, for messages

    // The file under `name`, opened as Folder::openFile opens it and judged
    // on that very descriptor by the link rule, as the walk judged the name
    // (read for Read, write for ReadWrite): whatever was put under the name
    // after the walk is the file judged, or refused. Refused with EPERM and
    // `why` in mayNotWords' words.
    Fd open(Folder::Access access, QString* why = nullptr) const;

    bool throughLink() const { return !links.isEmpty(); }
    // The file's path, for messages (and for the steps of callers not yet
    // taken through the folder handle).
    QString path() const { return folder.pathOf(name); }
    // The name asked, and past a link where it led: "<asked> (a link to
    // <path>)".
    QString shown() const;
};

// Resolves the name `path` in one walk from the root (or from a folder held
// for the run on the way, heldfolders.h) to the folder that holds its file
// and its last name there, each link on the way and the last name followed
// link by link: a link's text is walked one name at a time from the link's
// own folder (or from the root), so that a link on the way to it is
// followed the same way. At most 40 links are followed.
// The link rule (linkrule.h) judges where the walk lands: from the first
// link it follows, it carries everyone who could have put each link where
// it lay (mayArrange of the link's folder), and each folder it then
// enters ("..", too) must be one every one of them may enter, the file it
// ends on one they may all read (`reach` Read) or write (Write), a missing
// file one they may all make in its folder (Write).
// On failure nullopt, errno and `why` in words that follow the name in a
// message ("Cannot write <path>: <why>"):
//  - a link the rule refuses: EPERM, mayNotWords' words;
//  - a circle of links: ELOOP, "it is a link in a circle of links that
//    lead to no file"; a chain of more than 40 without one: ELOOP, "it is
//    a link in a chain of more than 40 links, more than the system
//    follows";
//  - a folder on the way that is missing or no folder: ENOENT or ENOTDIR,
//    "it is a link to <target>, which does not exist" (past a first link,
//    "it leads to <link>, which is a link to ...");
//  - a link that leads to a folder by "." or "..": EISDIR;
//  - a folder on the way that cannot be opened, or whose state cannot be
//    read past a link: the system's words and errno.
// `at` is then the path of what the words are about, for the remedy: the
// link refused or unreached, else `path`.
std::optional<Resolved> resolve(const QString& path, QString* why = nullptr, QString* at = nullptr,
                                Reach reach = Reach::Write);
// The same for the name `name` of the folder `folder` (one name: EINVAL
// else), the walk going on with everyone whose word brought it to `folder`.
std::optional<Resolved> resolve(const Folder& folder, const QString& name, QString* why = nullptr,
                                QString* at = nullptr, Reach reach = Reach::Write);

// The folder `path` (absolute, clean) walked one name at a time from the
// root as a link's target is walked above, each link followed and judged as
// above, the folder itself for `reach`, and opened: what Folder::open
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
