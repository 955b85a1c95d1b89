#include "runtime/fs/remedies.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>

#include "runtime/fs/folder.h"
#include "runtime/fs/heldfiles.h"
#include "runtime/fs/heldnames.h"
#include "runtime/fs/linkrule.h"
#include "runtime/fs/nameondisk.h"
#include "runtime/fs/pathtext.h"
#include "runtime/fs/resolve.h"

namespace qf::rt {

namespace {

// Which of its forms a cause's remedy takes, from what is at the name.
enum class Form {
    Any,
    Link,  // a link that leads to no file
    // A link the rule refuses, or one at the name of a file other than a
    // table that leads to a table: worded by who and what (linkRemedy).
    RefusedLink,
    Folder,           // a folder this user may not write in
    Kept,             // a folder that keeps each file for its owner
    KeptFile,         // the same, everyone writing in it (as /tmp): a file of another's there
    KeptFiles,        // the same: the files of others there
    File,             // a file this user may not write
    Unread,           // a file this user may not read (nor write, where a step writes it)
    FolderAndFile,    // a folder this user may not write in, and its file it may not write
    FolderAndUnread,  // the same, the file one it may not read either
    Files,            // files of a folder this user may write in
    Moved,            // a held folder moved elsewhere: put back by who may (heldMoved)
    Replaced,         // a folder on the way replaced by another while a step opened it
};

struct Remedy {
    FailCause cause;
    Form form;
    // %1 the name refused, %2 the folder the remedy is about, %3 a user, %4
    // what to do with a link (linkRemedy)
    const char* text;
    const char* without;  // the text where no name is given
    bool again;           // freed by the user, then done again
};

const Remedy kRemedies[] = {
    {FailCause::Damaged, Form::Any,
     "Restore the data files from a backup with Restore on the Utilities menu. The file was "
     "left as it is.",
     nullptr, false},
    // Rebuilt by every workstation's start, whatever its menu offers.
    {FailCause::DamagedIndex, Form::Any,
     "Close its table on every workstation, remove the index file %1 and start the program "
     "again: the start builds the index anew.",
     "Close its table on every workstation, remove its index file and start the program "
     "again: the start builds the index anew.",
     false},
    {FailCause::ReadOnly, Form::Any, "Make the disk that holds %2 writable",
     "Make the disk it is on writable", true},
    {FailCause::NoRight, Form::RefusedLink, "%4", nullptr, true},
    {FailCause::NoRight, Form::Moved, "%4", nullptr, true},
    // %5: who lets this user write in the folder %2 (its owner, or this user).
    {FailCause::NoRight, Form::Folder, "%5", nullptr, true},
    {FailCause::NoRight, Form::Kept,
     "Have %3, who owns the folder %2, let this user replace the files others own in it", nullptr,
     true},
    {FailCause::NoRight, Form::KeptFile,
     "Choose another name, or have %3, who owns %1, remove it or hand it over to this user",
     nullptr, true},
    {FailCause::NoRight, Form::KeptFiles,
     "Choose another folder, or have those who own the files in %2 remove them or hand them over "
     "to this user",
     nullptr, true},
    {FailCause::NoRight, Form::File, "Have %3, who owns %1, let this user write it", nullptr, true},
    {FailCause::NoRight, Form::Unread, "Have %3, who owns %1, let this user read and write it",
     nullptr, true},
    // The files themselves: a change of rights through a link there would
    // reach what it leads to.
    {FailCause::NoRight, Form::Files,
     "Let this user write the ordinary files in the folder %2 (not what its links lead to)",
     nullptr, true},
    {FailCause::NoRight, Form::Any, "Let this user write %1", "Let this user write it", true},
    // A step that only reads: the file, never its folder. One that writes
    // the file where it is takes the rows of no right to write.
    {FailCause::NoRightToRead, Form::Unread, "Have %3, who owns %1, let this user read it", nullptr,
     true},
    {FailCause::NoRightToRead, Form::Any, "Let this user read %1", "Let this user read it", true},
    // A step that needs both, where both refuse: both at once.
    {FailCause::NoRightToReplace, Form::FolderAndFile,
     "%5, and have %3, who owns %1, let this user write it", nullptr, true},
    {FailCause::NoRightToReplace, Form::FolderAndUnread,
     "%5, and have %3, who owns %1, let this user read and write it", nullptr, true},
    {FailCause::NoRoom, Form::Any, "Make room on the disk that holds %2",
     "Make room on the disk it is on", true},
    {FailCause::TooLarge, Form::Any,
     "Have the IT raise the limit this user has on the size of a file",
     "Have the IT raise the limit this user has on the size of a file", true},
    {FailCause::NotAFile, Form::Link,
     "Make the link %1 lead to the file, or bring back the disk it leads to", nullptr, true},
    {FailCause::NotAFile, Form::Any, "Move what is under the name %1 away",
     "Move what is under its name away", true},
    {FailCause::NameTaken, Form::Link, "Remove the link %1", nullptr, true},
    {FailCause::NameTaken, Form::Folder, "Move the folder %1 elsewhere", nullptr, true},
    {FailCause::NameTaken, Form::Any, "Move %1 elsewhere", "Move what has that name elsewhere",
     true},
    {FailCause::HeldName, Form::Any, "Choose another name", "Choose another name", true},
    {FailCause::InUse, Form::Replaced,
     "Keep others from changing the folder %1 while the step runs", nullptr, true},
    {FailCause::InUse, Form::Any, "Close it there", nullptr, true},
    {FailCause::Unreached, Form::Any, "Bring back the disk that holds %2",
     "Bring back the disk it is on", true},
};

// Who can take away a link the rule refuses, by the folder it lies in.
enum class Who {
    Owner,   // another user, who owns the folder, or root
    Root,    // root, who owns the folder
    You,     // this user, who owns the folder
    Anyone,  // this user (a link at another file's name the rule follows)
};
// Where the link may lead once it is made again: what everyone who could
// have put it there may reach too, or, for a whole file, no table.
enum class Leads {
    Folder,    // a folder
    File,      // a file
    NotTable,  // a file that is not one of the program's own files
};

const struct {
    Who who;
    const char* text;  // %2 the folder, %3 its owner, %4 what to do
} kWho[] = {
    {Who::Owner, "Have %3, who owns the folder %2, or root %4"},
    {Who::Root, "Have root, who owns the folder %2, %4"},
    {Who::You, "You own the folder %2: %4"},
    {Who::Anyone, "%4"},
};

const struct {
    Leads leads;
    Reach reach;
    const char* text;  // %1 the link, %2 its folder
} kLeads[] = {
    {Leads::Folder, Reach::Write,
     "remove the link %1; if it should be there, make it lead to a folder that every member who "
     "may write in %2 may write in too"},
    {Leads::Folder, Reach::Read,
     "remove the link %1; if it should be there, make it lead to a folder that every member who "
     "may write in %2 may read too"},
    {Leads::File, Reach::Write,
     "remove the link %1; if it should be there, make it lead to a file that every member who may "
     "write in %2 may write too"},
    {Leads::File, Reach::Read,
     "remove the link %1; if it should be there, make it lead to a file that every member who may "
     "write in %2 may read too"},
    {Leads::File, Reach::Replace,
     "remove the link %1; if it should be there, make it lead to a file in a folder that every "
     "member who may write in %2 may write in too"},
    {Leads::Folder, Reach::Replace,
     "remove the link %1; if it should be there, make it lead to a folder that every member who "
     "may write in %2 may write in too"},
    {Leads::NotTable, Reach::Write,
     "remove the link %1, or make it lead to a file that is not one of the program's own files"},
};

// `what`, where everyone may write in the folder: told of everyone, not of
// the members who may.
QString everyoneFor(QString what) {
    return what
        .replace(QLatin1String("every member who may write in %2 may"),
                 QLatin1String("everyone may"))
        .replace(QLatin1String("every member who may write in %2"), QLatin1String("everyone"));
}

// `what` to do, told to who can do it.
QString toldTo(Who who, QString what) {
    for (const auto& w : kWho) {
        if (w.who != who) continue;
        QString text = QString::fromLatin1(w.text);
        if (text.startsWith(QLatin1String("%4")) && !what.isEmpty()) what[0] = what[0].toUpper();
        return text.replace(QLatin1String("%4"), what);
    }
    return what;
}

// The remedy of a held folder that another moved to `now` from `held`: put
// back by who may take it out of the folder it lies in now.
QString heldMoved(Who who, const QString& now, const QString& held) {
    return toldTo(who, QStringLiteral("move the folder %1 back to %2").arg(now, held));
}

// The one remedy of a link the rule refuses, or of one a whole file may not
// be written through: who takes it away, and where it may lead instead. Made
// again as it was it would be refused again, or lead the step where it must
// not go: never "make the link again", and never a change of rights, which
// would reach through the link to what it leads to.
QString linkRemedy(Who who, Leads leads, Reach reach, bool anyone = false) {
    QString what;
    for (const auto& l : kLeads)
        if (l.leads == leads && (l.reach == reach || leads == Leads::NotTable))
            what = QString::fromLatin1(l.text);
    return toldTo(who, anyone ? everyoneFor(what) : what);
}

// The one remedy of a folder or file refused because others may move it
// and put another in its place where it lies: the folder it lies in keeps
// each name for its owner (which keeps a folder where it lies, but not a
// file from being moved in), everyone who may write there may do the step
// with it too, or the step uses a folder outside it.
QString arrangedRemedy(Who who, Need needed, bool keepsFolder, bool anyone) {
    const char* need = needed == Need::Enter     ? "enter"
                       : needed == Need::Write   ? "write"
                       : needed == Need::WriteIn ? "write in"
                                                 : "read";
    QString let = QStringLiteral(
        "%6let every member who may write in %2 %5 %1 too, or use a folder outside %2");
    if (anyone) let = everyoneFor(let);
    return toldTo(who, let.replace(QLatin1String("%6"),
                                   !keepsFolder ? QString()
                                                : QStringLiteral("make it keep each name for its "
                                                                 "owner (chmod +t %2), "))
                           .replace(QLatin1String("%5"), QLatin1String(need)));
}

// The form of the remedy where the folder whose state is `dir` keeps each
// name for its owner and this user may not replace another's file there:
// its owner letting this user do so (the folder's sticky bit taken away),
// but in a folder everyone may write in, where that would let anyone remove
// every file, the file (`file`, else the files) freed by whoever owns it,
// or another name.
Form keptForm(const struct stat& dir, bool file) {
    if (!(dir.st_mode & S_IWOTH)) return Form::Kept;
    return file ? Form::KeptFile : Form::KeptFiles;
}

// Who can take away or put back what is in the folder owned by `owner`.
Who whoOwns(uid_t owner) {
    return owner == fileSystemUser() ? Who::You : owner == 0 ? Who::Root : Who::Owner;
}

// The record of the walk refused about `path` for `reach`: the one the step
// left where it is about `path` or was asked for it, else the walk the step takes, walked as it
// walks it (to the folder a link to a folder leads to, else to the file),
// for a remedy asked without its step. nullptr where the walk is not
// refused.
const WalkRecord* refusedWalk(const QString& path, Reach reach) {
    if (const WalkRecord& last = lastRefusedWalk();
        last.refused != WalkRecord::Refused::None && (last.about == path || last.asked == path))
        return &last;
    const NameOnDisk self = nameOnDisk(path);
    if (self.kind == NameOnDisk::Link && self.leadsTo == NameOnDisk::Folder) {
        if (openFolder(path, nullptr, nullptr, reach).isOpen()) return nullptr;
    } else if (resolve(path, nullptr, nullptr, reach)) {
        return nullptr;
    }
    return lastRefusedWalk().refused == WalkRecord::Refused::None ? nullptr : &lastRefusedWalk();
}

// The folder that holds `where`, links followed (a folder: itself), for
// naming its disk.
QString holdingFolder(const QString& where) {
    const std::optional<Resolved> file = resolve(where);
    if (!file) return folderOf(where);
    if (!file->found.isFolder()) return file->folder.realPath();
    const Folder itself = file->folder.folder(file->name);
    return itself.isOpen() ? itself.realPath() : file->path();
}

// What a remedy of no right is about: its form, and the name, the folder
// and the user it names, with what to do with a link or a name.
struct NoRightAt {
    Form form = Form::Any;
    QString named, folder, user, link;
};

// The remedy of a walk refused as `walked` records it: a held folder moved
// by another is put back, never a link of it removed; a link the rule
// refuses is taken away or led elsewhere by who may; a folder or file
// others could have put where it lies is freed as its record says. False
// where the record says none of these.
bool fromWalk(const WalkRecord& walked, NoRightAt* at) {
    if (walked.refused == WalkRecord::Refused::Moved) {
        at->named = walked.movedTo;
        at->folder = walked.movedInto;
        at->user = userName(walked.movedIntoOwner);
        at->link = heldMoved(whoOwns(walked.movedIntoOwner), walked.movedTo, walked.heldAs);
        at->form = Form::Moved;
        return true;
    }
    const LinkMaker* refused = walked.name(walked.about);
    if (!refused || walked.refused != WalkRecord::Refused::Arranged) return false;
    at->named = refused->link;
    at->folder = refused->folder;
    at->user = userName(refused->folderOwner);
    at->form = Form::RefusedLink;
    // A user this computer knows no account of is in no group here: known as
    // on the workstations that share the folder, it may do what its groups
    // let it.
    if (walked.unknownMayJoin) {
        at->link = QStringLiteral(
                       "Have the IT make %1 known on this computer, with the groups it has on "
                       "the computers that share %2")
                       .arg(userName(uid_t(walked.mayNot)), refused->folder);
        return true;
    }
    const Who who = whoOwns(refused->folderOwner);
    // A folder everyone may write in: told of everyone, not of its members.
    const bool anyone = std::any_of(
        walked.makers.begin(), walked.makers.end(),
        [&](const LinkMaker& m) { return m.link == refused->link && m.kind == LinkMaker::Anyone; });
    if (refused->isLink) {
        at->link =
            linkRemedy(who, refused->isFolder ? Leads::Folder : Leads::File, walked.reach, anyone);
        return true;
    }
    // They may do with what the step reaches what it needs of them, which
    // may lie deeper than the name they could have put there.
    at->named = walked.judged;
    at->link = arrangedRemedy(who, walked.need, refused->isFolder && !refused->sticky, anyone);
    return true;
}

// Whether a file the program builds anew whenever it is missing (an index,
// an order, the yahrzeit list) is of the kind `kind`: its name is the one
// to take away where it is a second name of another file.
bool builtAnew(const HeldName& kind) {
    const Held held = heldOf(kind);
    return held == Held::IndexFile || held == Held::PrayerIndex || held == Held::RecentIndex ||
           held == Held::YahrzeitExchange;
}

// The remedy where `file`, asked as `clean`, leads to a file the program
// holds as another kind: through a link, the link goes or leads elsewhere; a
// name that is that file under a second name, the name that should not be
// it goes (the file keeps its other). False where it leads to none.
bool heldElsewhere(const Resolved& file, const QString& clean, NoRightAt* at) {
    // A whole file is never written through a link onto a name of another
    // kind the program holds, or a file it holds as another kind.
    const HeldName* reached = heldNameOf(file.name);
    const HeldName* asked = heldNameOf(fileNameOf(clean));
    const std::optional<HeldFile> held = heldFileReached(file, meantAt(file));
    if (file.throughLink() && ((reached && reached != asked) || held)) {
        at->named = clean;
        at->link = linkRemedy(Who::Anyone, Leads::NotTable, Reach::Write);
        at->form = Form::RefusedLink;
        return true;
    }
    if (!held) return false;
    at->form = Form::RefusedLink;
    // Another name's link that leads to the file asked: that link is wrong.
    if (held->link) {
        at->named = held->path;
        at->link = linkRemedy(Who::Anyone, Leads::NotTable, Reach::Write);
        return true;
    }
    const QString own = file.path();
    if (builtAnew(*held->kind))
        at->link =
            QStringLiteral("Remove the name %1: the file keeps its name %2").arg(held->path, own);
    else if (asked && builtAnew(*asked))
        at->link =
            QStringLiteral("Remove the name %1: the file keeps its name %2").arg(own, held->path);
    else
        at->link = QStringLiteral(
                       "Remove whichever of the names %1 and %2 should not name that "
                       "file: it keeps the other")
                       .arg(own, held->path);
    at->named = own;
    return true;
}

// The form of a remedy of no right (`cause`) to the file reached as `file`,
// by its rights and its folder's, with `user` the user it names.
Form rightsAt(const Resolved& file, FailCause cause, QString* user) {
    const bool inFolder = cause == FailCause::NoRight || cause == FailCause::NoRightToReplace;
    const uid_t me = fileSystemUser();
    struct stat dir {};
    const NameOnDisk& found = file.found;
    const bool folderRefuses =
        inFolder && (!file.folder.mayWrite() || ::fstat(file.folder.fd(), &dir) != 0);
    if (folderRefuses && (cause == FailCause::NoRight || found.kind == NameOnDisk::Nothing))
        return Form::Folder;
    if (found.kind == NameOnDisk::Nothing) return Form::Any;
    if (inFolder && !folderRefuses && (dir.st_mode & S_ISVTX) && found.owner != me &&
        dir.st_uid != me && me != 0) {
        const Form form = keptForm(dir, true);
        *user = userName(form == Form::Kept ? dir.st_uid : found.owner);
        return form;
    }
    const QByteArray name = QFile::encodeName(file.name);
    const bool readable = ::faccessat(file.folder.fd(), name.constData(), R_OK, AT_EACCESS) == 0;
    const bool writes = cause != FailCause::NoRightToRead;
    if (!readable ||
        (writes && ::faccessat(file.folder.fd(), name.constData(), W_OK, AT_EACCESS) != 0)) {
        *user = userName(found.owner);
        if (folderRefuses) return readable ? Form::FolderAndFile : Form::FolderAndUnread;
        return readable ? Form::File : Form::Unread;
    }
    return folderRefuses ? Form::Folder : Form::Any;
}

// What a remedy of no right (`cause`: to write in its folder, to read, to
// read and write it where it is, or both) to `where` is about, links
// followed as the step follows them. Only a step that writes in the folder
// is told of the folder; one that writes the file too, of both where both
// refuse.
NoRightAt noRightAt(FailCause cause, const QString& where) {
    const bool inFolder = cause == FailCause::NoRight || cause == FailCause::NoRightToReplace;
    const QString clean = cleanPath(where);
    // A step that only reads, to read; else as the step's own walk reached
    // it, where it went through (a file put in place of another is reached
    // to write in its folder), or to write.
    const Reach reach =
        cause == FailCause::NoRightToRead ? Reach::Read : reachedAs(clean).value_or(Reach::Write);
    NoRightAt at;
    at.named = where;
    at.folder = folderOf(clean);
    if (const WalkRecord* walked = refusedWalk(clean, reach); walked && fromWalk(*walked, &at))
        return at;
    const std::optional<Resolved> file = resolve(clean, nullptr, nullptr, reach);
    if (!file) {
        at.form = inFolder ? Form::Folder : Form::Any;
        return at;
    }
    if (heldElsewhere(*file, clean, &at)) return at;
    const uid_t me = fileSystemUser();
    struct stat dir {};
    if (file->found.isFolder()) {
        // The files in it, or the folder itself.
        const Folder itself = file->folder.folder(file->name);
        at.folder = file->path();
        at.form = Form::Folder;
        if (!itself.isOpen() || !itself.mayWrite() || ::fstat(itself.fd(), &dir) != 0) return at;
        at.form = Form::Files;
        if ((dir.st_mode & S_ISVTX) && dir.st_uid != me && me != 0) {
            at.user = userName(dir.st_uid);
            at.form = keptForm(dir, false);
        }
        return at;
    }
    at.named = file->path();
    at.folder = file->folder.path();
    at.form = rightsAt(*file, cause, &at.user);
    return at;
}

// Who lets this user write in `folder`: its owner, named where that is
// another user; the folder is the user's own, or its owner cannot be read.
QString folderRight(const QString& folder) {
    const Folder at = openFolder(folder, nullptr, nullptr, Reach::Read);
    struct stat dir {};
    if (at.isOpen() && ::fstat(at.fd(), &dir) == 0 && dir.st_uid != fileSystemUser())
        return QStringLiteral("Have %1, who owns the folder %2, let this user write in it")
            .arg(userName(dir.st_uid), folder);
    return QStringLiteral("Let this user write in the folder %1").arg(folder);
}

}  // namespace

QString sentence(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.endsWith(QLatin1Char('.')) ||
        trimmed.endsWith(QLatin1Char('!')) || trimmed.endsWith(QLatin1Char('?')))
        return trimmed;
    return trimmed + QLatin1Char('.');
}

QString writeRefusal(const QString& path, int cause) {
    if (cause != EACCES && cause != EPERM) return systemWords(cause);
    const Folder folder = openFolder(folderOf(path));
    if (!folder.isOpen())
        return QStringLiteral("this user may not make or replace files in its folder %1")
            .arg(folderOf(path));
    return writeRefusal(folder, fileNameOf(path), cause);
}

QString remedyFor(FailCause cause, const QString& where, const QString& then) {
    Form form = Form::Any;
    QString named = where, folder, user, link;
    if (!where.isEmpty()) {
        switch (cause) {
            case FailCause::NoRight:
            case FailCause::NoRightToRead:
            case FailCause::NoRightToChange:
            case FailCause::NoRightToReplace: {
                const NoRightAt at = noRightAt(cause, where);
                form = at.form;
                named = at.named;
                folder = at.folder;
                user = at.user;
                link = at.link;
                break;
            }
            case FailCause::ReadOnly:
            case FailCause::NoRoom:
                folder = holdingFolder(where);
                break;
            case FailCause::InUse:
                if (lastRefusedWalk().refused == WalkRecord::Refused::Replaced &&
                    lastRefusedWalk().about == cleanPath(where))
                    form = Form::Replaced;
                break;
            case FailCause::Unreached:
                // Not asked: a disk that does not answer may keep a question waiting.
                folder = cleanPath(where);
                break;
            case FailCause::NotAFile:
                // Only a link that leads to nothing is mended where it leads;
                // one to a folder, a pipe or a device goes as the name itself.
                if (const NameOnDisk at = nameOnDisk(where);
                    at.kind == NameOnDisk::Link && at.leadsTo == NameOnDisk::Nothing)
                    form = Form::Link;
                break;
            case FailCause::NameTaken:
                // The program's own name: a link there goes as the link itself.
                if (const NameOnDisk at = nameOnDisk(where); at.kind == NameOnDisk::Link)
                    form = Form::Link;
                else if (at.isFolder())
                    form = Form::Folder;
                break;
            default:
                break;
        }
    }
    // The index file is named where a link leads, never where that is a file
    // the program holds as another kind (a table it would have removed).
    if (cause == FailCause::DamagedIndex && !where.isEmpty())
        if (const std::optional<Resolved> file = resolve(where);
            file && !heldFileReached(*file, meantAt(*file)))
            named = file->path();
    // The form's own row, else the cause's general one; a cause of no right
    // that has no row of its own takes that of no right to write.
    const auto rowOf = [&](FailCause of, Form wanted) -> const Remedy* {
        for (const Remedy& r : kRemedies)
            if (r.cause == of && r.form == wanted) return &r;
        return nullptr;
    };
    const bool noRight = cause == FailCause::NoRightToRead || cause == FailCause::NoRightToChange ||
                         cause == FailCause::NoRightToReplace;
    const Remedy* r = rowOf(cause, form);
    if (!r && noRight) r = rowOf(FailCause::NoRight, form);
    if (!r) r = rowOf(cause, Form::Any);
    if (!r && noRight) r = rowOf(FailCause::NoRight, Form::Any);
    if (!r) return {};
    QString text = QString::fromLatin1(where.isEmpty() && r->without ? r->without : r->text);
    if (text.startsWith(QLatin1String("%5"))) text.replace(0, 2, folderRight(folder));
    text.replace(QLatin1String("%4"), link);
    text.replace(QLatin1String("%1"), named);
    text.replace(QLatin1String("%2"), folder);
    text.replace(QLatin1String("%3"), user);
    return r->again ? text + then : text;
}

QString withRemedy(const QString& why, FailCause cause, const QString& where, const QString& then) {
    return sentence(why) + QLatin1Char('\n') + remedyFor(cause, where, then);
}

}  // namespace qf::rt
