#include "runtime/fs/resolve.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/fs/failcause.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/fs/fd.h"
#include "runtime/fs/heldfolders.h"
#include "runtime/fs/pathtext.h"

namespace qf::rt {

namespace {

constexpr int kMostLinks = 40;

thread_local WalkRecord lastRefused;
// The paths of the last walks on this thread that went through, the latest
// first, each with how it was reached: a few, so that a step's clean-up
// walks of other paths leave its own.
thread_local QList<std::pair<QString, Reach>> lastThrough;
constexpr qsizetype kThroughKept = 8;

// A walk asked for `path` to `reach` went through: an earlier refusal of it
// is no longer what a remedy for it is about, and the remedy of a step
// refused after it knows how the step reached it. A refusal of another
// path is kept.
void wentThrough(const QString& path, Reach reach) {
    lastThrough.removeIf([&](const std::pair<QString, Reach>& p) { return p.first == path; });
    lastThrough.prepend({path, reach});
    if (lastThrough.size() > kThroughKept) lastThrough.removeLast();
    if (lastRefused.refused != WalkRecord::Refused::None && lastRefused.asked != path &&
        lastRefused.about != path)
        return;
    lastRefused = {};
    lastRefused.asked = path;
    lastRefused.reach = reach;
}

// The folder held for the run that a walk starts from: a second handle on
// it, the path it is held as and where it lay when it was held.
struct HeldStart {
    Folder folder;
    QString as, real;
};

std::optional<Resolved> refusedAs(QString* why, int cause, const QString& text) {
    if (why) *why = text;
    errno = cause;
    return std::nullopt;
}

// The link the words are about: the name asked ("it is") or one reached
// past it ("it leads to <link>, which is").
QString subjectOf(const QString& link, bool further) {
    return further ? QStringLiteral("it leads to %1, which is").arg(link) : QStringLiteral("it is");
}

// The rights of the folder `folder` (named `shown`): one look at its state
// and its access list. False with `why` in the system's words where its
// state cannot be read (a share going bad).
bool folderRights(const Folder& folder, const QString& shown, Rights* rights, QString* why) {
    struct stat st {};
    int cause = stateFaulted(shown);
    if (!cause && ::fstat(folder.fd(), &st) != 0) cause = errno;
    if (cause) return refusedAs(why, cause, systemWords(cause)), false;
    *rights = rightsOf(folder.fd(), st);
    return true;
}

// The link rule where the walk lands: whether everyone in `makers` may do
// `need` with what has the rights `rights`; `shown` names it in the words.
// False with `why` and errno EPERM, `about` the link that brought in the
// one who may not, and `record` (where given) told what the judgement was
// of, what it needed and who may not.
bool judge(const LinkMakers& makers, const Rights& rights, Need need, const QString& shown,
           QString* why, QString* about, WalkRecord* record) {
    const LinkMaker* mayNot = whoMayNot(makers, rights, need);
    if (!mayNot) return true;
    if (about) *about = mayNot->link;
    if (record) {
        record->judged = shown;
        record->need = need;
        record->mayNotKind = mayNot->kind;
        record->mayNot = mayNot->id;
        record->unknownMayJoin = mayNot->kind == LinkMaker::User && !knownUser(uid_t(mayNot->id)) &&
                                 aGroupMay(rights, need);
    }
    return refusedAs(why, EPERM, mayNotWords(*mayNot, need, shown)), false;
}

// The name `name` (a folder where `isFolder`, else a file) of `folder`,
// whose rights are `rights`, as a name the walk passed: for the words of
// whoever it brings in, and for the walk's record.
LinkMaker namePassed(const Folder& folder, const Rights& rights, const QString& name,
                     bool isFolder) {
    LinkMaker passed;
    passed.isLink = false;
    passed.link = folder.pathOf(name);
    passed.folder = folder.path();
    passed.folderOwner = rights.owner;
    passed.sticky = rights.mode & S_ISVTX;
    passed.isFolder = isFolder;
    return passed;
}

// Everyone who could have arranged the name `name` (owned by `owner`) of
// `folder`, whose rights are `rights`, carried on from those whose word
// brought the walk to the folder. A file is named by its own name where a
// folder passed on the way brought the same ones in: what they could have
// done with it is make that name there (a second name of another file
// among what they may make), wherever its folder lies. Only the folder's
// own owner stays named by the folder, which it holds with all in it.
LinkMakers arrangedBy(const Folder& folder, const Rights& rights, uid_t owner, const QString& name,
                      bool isFolder = false) {
    LinkMakers makers = folder.linkMakers();
    const LinkMakers own = mayArrange(rights, owner, namePassed(folder, rights, name, isFolder));
    if (!isFolder)
        for (LinkMaker& m : makers) {
            const auto same = std::find_if(own.begin(), own.end(), [&](const LinkMaker& o) {
                return o.kind == m.kind && o.id == m.id;
            });
            const bool folderOwner = m.kind == LinkMaker::User && uid_t(m.id) == rights.owner;
            if (!m.isLink && !folderOwner && same != own.end()) m = *same;
        }
    carryOn(&makers, own);
    return makers;
}

// The same for the file `name` of `folder` (whose rights are `rights`): its
// rights read through a descriptor where this user may open it, by its bits
// alone otherwise, and everyone who could have put it there (its owner
// among them) judged too. Where nobody but root and this user could have
// arranged the name as the walk found it (owned by `owner`), nobody could
// have put another file under it since: nothing more is read.
bool judgeFile(const Folder& folder, const Rights& rights, const QString& name, uid_t owner,
               Need need, const QString& shown, QString* why, QString* about, WalkRecord* record) {
    if (arrangedBy(folder, rights, owner, name).isEmpty()) return true;
    struct stat st {};
    const QByteArray native = QFile::encodeName(name);
    const Fd opened(::openat(folder.fd(), native.constData(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    int cause = stateFaulted(shown);
    if (!cause &&
        (opened ? ::fstat(opened.get(), &st)
                : ::fstatat(folder.fd(), native.constData(), &st, AT_SYMLINK_NOFOLLOW)) != 0)
        cause = errno;
    if (cause) return refusedAs(why, cause, systemWords(cause)), false;
    if (S_ISLNK(st.st_mode))
        return refusedAs(
                   why, EAGAIN,
                   QStringLiteral("%1 was replaced by another while it was opened").arg(shown)),
               false;
    // A file this run made and still under its name: this run put it
    // there, whoever could have arranged the folders on the way.
    if (S_ISREG(st.st_mode) && madeByThisRun(st, opened.get(), folder.fd(), native.constData()))
        return true;
    const LinkMakers makers = arrangedBy(folder, rights, st.st_uid, name);
    if (makers.isEmpty() ||
        judge(makers, rightsOf(opened.get(), st), need, shown, why, about, record))
        return true;
    // Those who could have put the file there too, for the remedy's words.
    if (record) record->makers = makers;
    return false;
}

// Whether each of `makers` is the user `owner` or `folderOwner`: who could
// replace a name of a folder that keeps each name for its owner.
bool ownedByEach(const LinkMakers& makers, uid_t owner, uid_t folderOwner) {
    return std::all_of(makers.begin(), makers.end(), [&](const LinkMaker& m) {
        return m.kind == LinkMaker::User && (uid_t(m.id) == owner || uid_t(m.id) == folderOwner);
    });
}

// What a walk ends in: the name of a file (which may be missing), a folder,
// or a folder where each missing one of the names asked is made.
enum class End { File, Folder, MadeFolder };

// Where a walk stands between two of its steps. The words call the last
// name "it" (with `lastIsIt`; else the name asked beyond it): a link there
// "it is a link ...", one on the way or past a link "it leads to <link>,
// which is a link ...".
struct Walk {
    Walk(Folder from, QStringList names, End to, Reach wanted, bool lastIt, QString* whyOut,
         QString* aboutOut)
        : about(aboutOut ? aboutOut : &ownAbout),
          at(std::move(from)),
          todo(std::move(names)),
          end(to),
          reach(wanted),
          lastIsIt(lastIt),
          why(whyOut),
          asked(todo.size()) {}

    QString ownAbout;  // where the caller asks for no `about`
    QString* about;

    Folder at;        // the folder reached so far, with everyone whose word brought it there
    Rights atRights;  // its rights, once read
    bool atKnown = false;
    QStringList todo;  // the names left, a link's text before what was asked after it
    End end;
    Reach reach;
    bool lastIsIt;
    QString* why;
    Resolved file;
    QString link, target;     // the last link followed and where it leads, for the words
    bool firstAsked = false;  // whether the first link followed was the name asked itself
    qsizetype asked = 0;      // how many of the names left were asked, not a link's
    int followed = 0;         // how many links were followed
    QList<std::pair<dev_t, ino_t>> seen;  // each link followed
    bool linkStep = false;                // whether the name taken is one of a link's text
    QString step;                         // the name taken
    bool last = false;                    // whether it is the last
    WalkRecord record;                    // what it met, for the words
    const HeldStart* held = nullptr;      // the held folder it started from
    bool wentUp = false;                  // whether it took a ".."

    // Takes the next name; false when none is left.
    bool takeStep() {
        if (todo.isEmpty()) return false;
        linkStep = todo.size() > asked;
        if (!linkStep) --asked;
        step = todo.takeFirst();
        last = todo.isEmpty();
        return true;
    }
    bool further() const { return !(firstAsked && file.links.size() == 1); }
    // The rights of the folder reached, read once there.
    bool rightsHere() {
        if (!atKnown && !folderRights(at, at.path(), &atRights, why)) return false;
        atKnown = true;
        return true;
    }
    // The name taken, a folder or a file of the folder reached, kept for the
    // words; its folder's rights read first.
    void passing(bool isFolder) { record.names.append(namePassed(at, atRights, step, isFolder)); }

    std::nullopt_t refused(int cause, const QString& text) const {
        refusedAs(why, cause, text);
        return std::nullopt;
    }
    // A folder on the way that is not there or cannot be opened: past a
    // link, "it is a link to <target>, which does not exist".
    std::nullopt_t unreached(int cause) const {
        if (!linkStep) return refused(cause, systemWords(cause));
        if (about) *about = link;
        const QString what = cause == ENOENT || cause == ENOTDIR
                                 ? QStringLiteral("a link to %1, which does not exist").arg(target)
                                 : QStringLiteral("a link to %1, which cannot be reached: %2")
                                       .arg(target, systemWords(cause));
        return refused(cause, QStringLiteral("%1 %2").arg(subjectOf(link, further()), what));
    }
    // The end is not what is wanted: past a link, "it is a link to <target>,
    // which is not <wanted> but <found>".
    std::nullopt_t notWanted(int cause, const char* wanted, const QString& found) const {
        if (!linkStep)
            return refused(cause,
                           QStringLiteral("it is not %1 but %2").arg(QLatin1String(wanted), found));
        if (about) *about = link;
        return refused(cause,
                       QStringLiteral("%1 a link to %2, which is not %3 but %4")
                           .arg(subjectOf(link, further()), target, QLatin1String(wanted), found));
    }

    // The folder a walk ends in, with the rights `rights`, judged for what
    // the step does in it.
    bool endJudged(const Folder& folder, const Rights& rights) {
        return judge(folder.linkMakers(), rights,
                     reach == Reach::Read ? Need::ReadIn : Need::WriteIn, folder.path(), why, about,
                     &record);
    }
};

// What a step leaves the walk to do.
enum class Next {
    On,       // the next name
    AtName,   // the name taken is no folder to enter: a link to judge, or the file
    Reached,  // the end: `file` holds it
    Refused,  // `why` says why
};

// Into `next`, the folder the walk reached by the name taken (`named`: a
// name of the folder it stood in, which everyone who could have arranged it
// is carried on from; else "." or ".."): judged where it lands, and the end
// where it is the last name.
Next entered(Walk& w, Folder next, bool named) {
    w.record.passed.append(next.path());
    Rights rights;
    if (!folderRights(next, next.path(), &rights, w.why)) return Next::Refused;
    if (named) {
        if (!w.rightsHere()) return Next::Refused;
        w.passing(true);
        carryLinkMakers(&next, arrangedBy(w.at, w.atRights, rights.owner, w.step, true));
    }
    if (!w.last) {
        if (!judge(next.linkMakers(), rights, Need::Enter, next.path(), w.why, w.about, &w.record))
            return Next::Refused;
        w.at = std::move(next);
        w.atRights = rights;
        w.atKnown = true;
        return Next::On;
    }
    if (!w.endJudged(next, rights)) return Next::Refused;
    w.file.folder = std::move(next);
    return Next::Reached;
}

// "." or "..": where the walk stays, or the folder it reaches above, judged
// as that folder, whatever the walk passed before.
Next upOrStay(Walk& w) {
    if (w.last && w.end == End::File)
        return w.notWanted(EISDIR, "an ordinary file", QStringLiteral("a folder")), Next::Refused;
    if (w.step == QLatin1String("..")) {
        w.wentUp = true;
        Folder up = openFolderAt(w.at, w.step, folderOf(w.at.realPath()));
        if (!up.isOpen()) return w.unreached(errno), Next::Refused;
        return entered(w, std::move(up), false);
    }
    if (!w.last) return Next::On;
    return entered(w, std::move(w.at), false);
}

// The folder under the name taken, replaced by another between its open and
// the look at what it is: named as the folder.
void replaced(Walk& w) {
    *w.about = w.at.pathOf(w.step);
    w.record.refused = WalkRecord::Refused::Replaced;
    w.refused(
        EAGAIN,
        QStringLiteral("the folder %1 was replaced by another while it was opened").arg(*w.about));
}

// Into the folder under the name taken, opened at once without following a
// link (made first where the walk makes what it asked for and it is
// missing); only a name that is no folder is looked at.
Next intoFolder(Walk& w) {
    QString words;
    Folder next = openFolderAt(w.at, w.step, w.at.pathOf(w.step), &words);
    if (!next.isOpen() && errno == ENOENT && w.end == End::MadeFolder && !w.linkStep) {
        if (!w.at.makeFolder(w.step, &words) && errno != EEXIST) {
            // The folder it could not make, in the one it is missing from.
            const int cause = errno;
            if (w.about) *w.about = w.at.pathOf(w.step);
            return w.refused(cause, words), Next::Refused;
        }
        next = openFolderAt(w.at, w.step, w.at.pathOf(w.step), &words);
    }
    if (next.isOpen()) return entered(w, std::move(next), true);
    if (errno == ELOOP) return Next::AtName;
    if (errno == EAGAIN) return replaced(w), Next::Refused;
    if (!w.last || errno == ENOENT) return w.unreached(errno), Next::Refused;
    if (errno != ENOTDIR) return w.refused(errno, words), Next::Refused;
    return w.notWanted(ENOTDIR, "a folder", w.at.describe(w.step).what()), Next::Refused;
}

// Past the link under the name taken: everyone who could have put it in
// its folder is carried on, and its text walked next, from the link's own
// folder or from the root.
Next pastLink(Walk& w, const NameOnDisk& found) {
    // A link met again is a circle; a chain without one is told as longer
    // than the system follows.
    const std::pair<dev_t, ino_t> link{found.device, found.inode};
    if (w.seen.contains(link))
        return w.refused(ELOOP, QStringLiteral("it is a link in a circle of links that lead to "
                                               "no file")),
               Next::Refused;
    w.seen.append(link);
    if (++w.followed > kMostLinks)
        return w.refused(ELOOP, QStringLiteral("it is a link in a chain of more than %1 links, "
                                               "more than the system follows")
                                    .arg(kMostLinks)),
               Next::Refused;
    const bool itself = w.lastIsIt && w.last && w.file.links.isEmpty();
    w.link = w.at.pathOf(w.step);
    w.target = found.target;
    LinkMaker via;
    via.link = w.link;
    via.target = w.target;
    via.folder = w.at.path();
    via.asked = itself;
    if (!w.rightsHere()) return Next::Refused;
    via.folderOwner = w.atRights.owner;
    via.sticky = w.atRights.mode & S_ISVTX;
    via.isFolder = found.leadsTo == NameOnDisk::Folder;
    w.record.names.append(via);
    const LinkMakers makers = mayArrange(w.atRights, found.owner, via);
    // The links of the name asked and of what it leads to; one on the way
    // to its folder is none of the file's.
    if (w.asked == 0) {
        if (w.file.links.isEmpty()) {
            w.file.linkText = w.target;
            w.firstAsked = itself;
        }
        w.file.links.append(w.link);
    }
    QStringList next = w.target.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    carryLinkMakers(&w.at, makers);
    if (w.target.startsWith(QLatin1Char('/'))) {
        Folder root = rootFolder(w.why);
        if (!root.isOpen()) return Next::Refused;
        carryLinkMakers(&root, w.at.linkMakers());
        Rights rights;
        if (!folderRights(root, root.path(), &rights, w.why) ||
            !judge(root.linkMakers(), rights, Need::Enter, root.path(), w.why, w.about, &w.record))
            return Next::Refused;
        w.at = std::move(root);
        w.atRights = rights;
        w.atKnown = true;
    }
    // A link to "/" or to "" leads to no file.
    if (next.isEmpty()) next.append(QStringLiteral("."));
    w.todo = next + w.todo;
    return Next::On;
}

// The name taken, which is no folder to enter: the file the walk ends in,
// judged where it lands, or a link to go past.
Next atName(Walk& w) {
    const NameOnDisk found = w.at.describe(w.step);
    if (found.kind == NameOnDisk::Link) return pastLink(w, found);
    if (w.end == End::File && w.last) {
        const QString shown = w.at.pathOf(w.step);
        if (!w.rightsHere()) return Next::Refused;
        if (found.kind == NameOnDisk::File) w.passing(false);
        // A file written where it is: everyone who could have put it there
        // may write it (or read it). One whose name a new file takes, or a
        // file to be made: they may all make files in its folder. But in a
        // folder that keeps each name for its owner, only the file's owner
        // or the folder's could have replaced it: for anyone else whose
        // word brought the step there, replacing it is writing it.
        bool replaced = found.kind == NameOnDisk::File && w.reach == Reach::Replace;
        if (replaced && (w.atRights.mode & S_ISVTX) &&
            !ownedByEach(w.at.linkMakers(), found.owner, w.atRights.owner)) {
            replaced = false;
            w.reach = Reach::Write;
        }
        if (found.kind == NameOnDisk::File && !replaced &&
            !judgeFile(w.at, w.atRights, w.step, found.owner,
                       w.reach == Reach::Write ? Need::Write : Need::Read, shown, w.why, w.about,
                       &w.record))
            return Next::Refused;
        if (((found.kind == NameOnDisk::Nothing && w.reach != Reach::Read) || replaced) &&
            !judge(w.at.linkMakers(), w.atRights, Need::WriteIn, w.at.path(), w.why, w.about,
                   &w.record))
            return Next::Refused;
        w.file.folderRights = w.atRights;
        w.file.folder = std::move(w.at);
        w.file.name = w.step;
        w.file.found = found;
        return Next::Reached;
    }
    // No link a moment ago: swapped meanwhile.
    return replaced(w), Next::Refused;
}

// A walk from a held folder that went out of it by "..", refused out there:
// where the folder was moved since it was held, the move is the cause, told
// with where the folder lies now and whose folder holds it. False where it
// was not moved.
bool movedAway(Walk& w) {
    if (!w.held || !w.wentUp) return false;
    const QString now = w.held->folder.realPath();
    struct stat up {};
    if (now == w.held->real || ::fstatat(w.held->folder.fd(), "..", &up, 0) != 0) return false;
    WalkRecord& r = w.record;
    r.refused = WalkRecord::Refused::Moved;
    r.heldAs = w.held->as;
    r.movedTo = now;
    r.movedInto = folderOf(now);
    r.movedIntoOwner = up.st_uid;
    *w.about = r.heldAs;
    w.refused(EPERM, QStringLiteral("the folder %1 was moved away: it lies now at %2, in the "
                                    "folder %3 that %4 owns")
                         .arg(r.heldAs, r.movedTo, r.movedInto, userName(up.st_uid)));
    return true;
}

// Keeps what the refused walk `w` met for the words of its remedy.
std::nullopt_t refusedWalk(Walk& w) {
    const int cause = errno;
    WalkRecord& r = w.record;
    r.reach = w.reach;
    // Those whose word brought the walk where it was refused, where the
    // judgement of a file did not keep those who could have put it there.
    if (r.makers.isEmpty()) r.makers = w.at.linkMakers();
    if (!movedAway(w)) {
        errno = cause;
        if (cause == EPERM && r.name(*w.about)) r.refused = WalkRecord::Refused::Arranged;
    }
    r.about = *w.about;
    const int told = errno;
    lastRefused = std::move(r);
    errno = told;
    return std::nullopt;
}

// Walks the names `todo` from the folder `at` to the last, each folder on
// the way entered without following a link swapped in, each link followed
// with everyone who could have put it there carried on, and every folder
// and the end past the first link judged by the link rule where it lands.
std::optional<Resolved> walk(Folder at, QStringList todo, End end, Reach reach, QString* why,
                             QString* about, bool lastIsIt = true,
                             const HeldStart* held = nullptr) {
    refreshAccounts();
    Walk w{std::move(at), std::move(todo), end, reach, lastIsIt, why, about};
    w.held = held;
    while (w.takeStep()) {
        Next next;
        if (w.step == QLatin1String(".") || w.step == QLatin1String(".."))
            next = upOrStay(w);
        else if (!w.last || end != End::File)
            next = intoFolder(w);
        else
            next = Next::AtName;
        if (next == Next::AtName) next = atName(w);
        if (next == Next::Reached) return std::move(w.file);
        if (next == Next::Refused) return refusedWalk(w);
    }
    return refusedAs(why, EINVAL, QStringLiteral("it is not a name of a file"));
}

// The folder held for the run that `path` (absolute, clean) is or lies
// below, with `names` the names of `path` below it; else the root, with
// every name of `path`.
Folder startOf(const QString& path, QStringList* names, QString* why, HeldStart* held) {
    holdRemovedAgain();
    Folder from = heldFolderOn(path, names, &held->real);
    if (from.isOpen()) {
        held->folder = from.duplicate();
        held->as = from.path();
        return from;
    }
    *names = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return rootFolder(why);
}

}  // namespace

const LinkMaker* WalkRecord::name(const QString& path) const {
    for (const LinkMakers* among : {&names, &makers})
        for (const LinkMaker& m : *among)
            if (m.link == path) return &m;
    return nullptr;
}

const WalkRecord& lastRefusedWalk() {
    return lastRefused;
}

std::optional<Reach> reachedAs(const QString& path) {
    for (const auto& [asked, reach] : lastThrough)
        if (asked == path) return reach;
    return std::nullopt;
}

QString Resolved::shown() const {
    return throughLink() ? QStringLiteral("%1 (a link to %2)").arg(asked, path()) : asked;
}

Resolved Resolved::itself(const Folder& folder, const QString& name, QString* why) {
    Resolved file;
    file.folder = folder.duplicate(why);
    file.name = name;
    file.asked = file.askedPath = folder.pathOf(name);
    file.asItself = true;
    if (file.folder.isOpen()) file.found = folder.describe(name);
    return file;
}

Fd Resolved::open(QString* why) const {
    return openAs(Folder::Use::Read, why);
}

Fd Resolved::openAs(Folder::Use use, QString* why, struct stat* state) const {
    struct stat st {};
    Fd fd = folder.openFileAs(name, use, why, &st);
    if (state) *state = st;
    if (!fd || asItself) return fd;
    // The folder's rights as the walk read them; a file placed by the
    // program's own steps has them read here.
    Rights rights;
    if (folderRights)
        rights = *folderRights;
    else if (!qf::rt::folderRights(folder, folder.path(), &rights, why))
        return {};
    // Judged on the file opened, whichever it is now, its owner among who
    // could have put it there: its state as the open read it.
    const QString shown = path();
    if (const int cause = stateFaulted(shown))
        return refusedAs(why, cause, systemWords(cause)), Fd();
    const LinkMakers makers = arrangedBy(folder, rights, st.st_uid, name);
    if (makers.isEmpty() || madeByThisRun(st, fd.get())) return fd;
    QString about;
    // Kept as a walk keeps its refusal, for the words of its remedy.
    WalkRecord r;
    if (judge(makers, rightsOf(fd.get(), st), use == Folder::Use::Read ? Need::Read : Need::Write,
              shown, why, &about, &r))
        return fd;
    r.refused = WalkRecord::Refused::Arranged;
    r.reach = use == Folder::Use::Read ? Reach::Read : Reach::Write;
    r.about = about;
    r.asked = askedPath.isEmpty() ? shown : askedPath;
    r.makers = makers;
    lastRefused = std::move(r);
    errno = EPERM;
    return {};
}

QString reachRefusal(const Folder& folder, Reach reach, QString* about) {
    if (folder.linkMakers().isEmpty()) return {};
    QString why;
    Rights rights;
    // Named where it lies, as the walk named it where it landed.
    if (folderRights(folder, folder.realPath(), &rights, &why) &&
        judge(folder.linkMakers(), rights, reach == Reach::Read ? Need::ReadIn : Need::WriteIn,
              folder.realPath(), &why, about, nullptr))
        return {};
    return why;
}

QString linkRefusal(const Folder& folder, const QString& name, Reach reach) {
    if (folder.describe(name).kind != NameOnDisk::Link) return {};
    QString why;
    if (resolve(folder, name, &why, nullptr, reach) ||
        lastRefusedWalk().refused != WalkRecord::Refused::Arranged)
        return {};
    return why;
}

Folder walkToFolder(const QString& path, QString* why, QString* about, bool make, bool itself,
                    Reach reach) {
    QStringList names;
    HeldStart held;
    Folder from = startOf(path, &names, why, &held);
    if (from.isOpen() && names.isEmpty()) {
        from.renamedTo(path);
        return from;
    }
    if (!from.isOpen()) return from;
    std::optional<Resolved> reached =
        walk(std::move(from), names, make ? End::MadeFolder : End::Folder, reach, why, about,
             itself, held.folder.isOpen() ? &held : nullptr);
    if (!reached) return {};
    reached->folder.renamedTo(path);
    return std::move(reached->folder);
}

std::optional<Resolved> resolve(const QString& path, QString* why, QString* at, Reach reach) {
    // Cleaned once; a relative path is cleaned again only as it is joined to
    // the working folder.
    const QString clean = cleanPath(path);
    if (at) *at = clean;
    const QString name = clean.mid(clean.lastIndexOf(QLatin1Char('/')) + 1);
    if (path.isEmpty() || !Folder::plainName(name))
        return refusedAs(why, EINVAL, QStringLiteral("it is not a name of a file"));
    const QString absolute = clean.startsWith(QLatin1Char('/')) ? clean : absolutePath(clean);
    const qsizetype slash = absolute.size() - name.size() - 1;
    // One walk, from the folder held on the way or the root, to the last name.
    QStringList names;
    HeldStart held;
    Folder from =
        startOf(slash == 0 ? QStringLiteral("/") : absolute.left(slash), &names, why, &held);
    if (!from.isOpen()) return std::nullopt;
    names.append(name);
    std::optional<Resolved> file = walk(std::move(from), names, End::File, reach, why, at, true,
                                        held.folder.isOpen() ? &held : nullptr);
    if (file) {
        file->asked = path;
        file->askedPath = absolute;
        wentThrough(absolute, reach);
    } else {
        lastRefused.asked = absolute;
    }
    return file;
}

std::optional<Resolved> resolve(const Folder& start, const QString& name, QString* why,
                                QString* about, Reach reach) {
    if (about) *about = start.pathOf(name);
    if (!Folder::plainName(name))
        return refusedAs(why, EINVAL, QStringLiteral("it is not a name of a file in a folder"));
    Folder at = start.duplicate(why);
    if (!at.isOpen()) return std::nullopt;
    std::optional<Resolved> file = walk(std::move(at), {name}, End::File, reach, why, about);
    if (file) {
        file->asked = file->askedPath = start.pathOf(name);
        wentThrough(file->asked, reach);
    } else {
        lastRefused.asked = start.pathOf(name);
    }
    return file;
}

Folder openFolder(const QString& path, QString* why, QString* at, Reach reach) {
    if (path.isEmpty()) {
        if (at) at->clear();
        return refusedAs(why, ENOENT, systemWords(ENOENT)), Folder();
    }
    const QString shown = absolutePath(path);
    if (at) *at = shown;
    return walkToFolder(shown, why, at, false, true, reach);
}

Folder makeFolders(const QString& path, QString* why, QString* at) {
    if (path.isEmpty()) return openFolder(path, why, at);
    const QString shown = absolutePath(path);
    if (at) *at = shown;
    return walkToFolder(shown, why, at, true);
}

bool holdFolder(HeldFolder which, const QString& path, QString* why) {
    const QString clean = path.isEmpty() ? QString() : absolutePath(path);
    if (heldAlready(which, clean)) return true;
    // The root is held by nothing: the walk to it is no walk.
    if (clean.isEmpty() || clean == QLatin1String("/")) return true;
    Folder folder = walkToFolder(clean, why);
    if (!folder.isOpen()) return false;
    keepHeld(which, clean, std::move(folder));
    return true;
}

void holdRemovedAgain() {
    for (const auto& [which, path] : takeRemovedHeld()) holdFolder(which, path);
}

NameOnDisk nameOnDisk(const QString& path) {
    if (path.isEmpty()) return {};
    const QString absolute = absolutePath(path);
    const QString name = fileNameOf(absolute);
    if (name.isEmpty()) return nameOnDiskAt(rootFolder().fd(), QStringLiteral("."));
    // A question that reads: the folder reached as a step that reads it.
    const Folder folder = openFolder(folderOf(absolute), nullptr, nullptr, Reach::Read);
    return folder.isOpen() ? folder.describe(name) : NameOnDisk{};
}

bool nameTaken(const QString& path) {
    return nameOnDisk(path).kind != NameOnDisk::Nothing;
}

QString replaceRefusal(const Resolved& file) {
    if (file.folder.mayWrite()) return {};
    const int cause = errno;
    const QString words = writeRefusal(file.folder, file.name, cause);
    const QString why = file.throughLink()
                            ? QStringLiteral("it is a link to %1, and %2").arg(file.path(), words)
                            : words;
    errno = cause;
    return why;
}

}  // namespace qf::rt
