#include "keeping/sharelayout.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <array>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "common/settingsvalues.h"
#include "data/tableproblem.h"
#include "data/tables.h"
#include "harness/knownusers.h"
#include "imaging/picturefolder.h"
#include "keeping/backupset.h"
#include "keeping/releaseupgrade.h"
#include "runtime/fs/atomicfile.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/fs/startfolder.h"
#include "runtime/table/table.h"
#include "shell/datafiles.h"

namespace qf::test::layouts {

namespace {

// The users of the layout run now, as the system knows them in the run's
// children: each with a group of its own, or the group as its own.
QList<KnownUser> gUsers;

const QList<KnownUser>& users() {
    return gUsers;
}

QList<KnownUser> usersOf(const Layout& l) {
    QList<KnownUser> known = {{"qfclerk", kClerk, {kClerk, kFuneral}},
                              {"qfmember", kMember, {kMember, kFuneral}},
                              {"qfother", kOther, {kOther, kFuneral}},
                              {"qfstranger", kStranger, {kStranger, kOutside}}};
    if (l.sharedOwnGroups)
        for (KnownUser& u : known) u.groups.erase(u.groups.begin());
    return known + l.alsoKnown;
}

// The users as the system's tables of the layout's run show them (users()
// holds what each user's credentials hold).
QList<KnownUser> listedOf(const Layout& l) {
    QList<KnownUser> listed;
    for (KnownUser u : users()) {
        if (l.listed == Layout::Listed::MemberUnknown && u.uid == kMember) continue;
        if (l.listed != Layout::Listed::Everyone && u.uid != kClerk)
            u.groups.erase(std::remove(u.groups.begin() + 1, u.groups.end(), kFuneral),
                           u.groups.end());
        listed << u;
    }
    return listed;
}

QString userWord(uid_t uid) {
    switch (uid) {
        case 0:
            return "root";
        case kClerk:
            return "clerk";
        case kMember:
            return "member";
        case kOther:
            return "other";
        case kStranger:
            return "stranger";
        default:
            return QString::number(uid);
    }
}

QString groupWord(gid_t gid) {
    switch (gid) {
        case 0:
            return "root";
        case kFuneral:
            return "funeral";
        case kClerk:
            return "clerk";
        case kMember:
            return "member";
        case kOther:
            return "other";
        default:
            return QString::number(gid);
    }
}

// The files of the set: the formats in the start folder, the rest in the
// data folder.
const QStringList kDataFiles = {"layout.dbf", "layout.dbt", "prayers.dbf", "prayers.dbt",
                                "maildata.dbf"};

// The bytes of the files a layout holds, made once a run as root: the
// set's tables, and address tables holding a marker of whose they are.
const QMap<QString, QByteArray>& contents() {
    static const QMap<QString, QByteArray> made = [] {
        QMap<QString, QByteArray> c;
        QTemporaryDir dir;
        const auto file = [&](const QString& name) { return dir.filePath(name); };
        const auto columns = [](const QList<data::Column>& cs) { return data::toStructure(cs); };
        writeTable(file("formats.dbf"), columns(data::FORMATS::columns()),
                   {{{"FOID", "PC01"}, {"FODE", "card"}}});
        writeTable(file("layout.dbf"), columns(data::LAYOUTS::columns()),
                   {{{"LODE", "A design"}, {"FOID", "PC01"}, {"OT1", "{\\rtf1 design}"}}});
        writeTable(file("prayers.dbf"), columns(data::CPPRAYERS::columns()),
                   {{{"PRNAME", "Psalm 23"}, {"PRTEXT", "{\\rtf1 psalm}"}}});
        const auto addresses = [&](const QString& name, const char* last) {
            writeTable(file(name), columns(data::MAILDATA::columns()),
                       {{{"LASTNAME", last}, {"FIRSTNAME", "A"}}});
        };
        // The group's addresses: a marker only who may read the group's
        // tables reads.
        addresses("maildata.dbf", "SECRET5 Group");
        addresses("own.dbf", "Owned");
        // The markers of what the member may not read.
        addresses("secret1.dbf", "SECRET1");
        addresses("secret3.dbf", "SECRET3");
        addresses("secret4.dbf", "SECRET4");
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            c[name] = fileBytes(file(name));
        c["letter.txt"] = "SECRET2 the clerk's letter\n";
        c["card.pdf"] = "%PDF-1.4 an earlier print\n";
        c["pic.bmp"] = "BM an earlier picture";
        return c;
    }();
    return made;
}

class Rng {
public:
    explicit Rng(std::uint32_t seed) : gen_(seed) {}
    int below(int n) { return int(gen_() % std::uint32_t(n)); }
    bool chance(int inN) { return below(inN) == 0; }
    template <class T>
    T pick(std::initializer_list<T> of) {
        return *(of.begin() + below(int(of.size())));
    }
    QString pickOf(const QStringList& of) { return of[below(int(of.size()))]; }

private:
    std::mt19937 gen_;
};

// Rights a folder of the group is given: every member of the group may
// make names in it, by its bits or by an access-list entry.
struct Rights {
    uid_t uid;
    gid_t gid;
    mode_t mode;
    QString acl;
};

Rights groupFolder(Rng& r, bool anyone) {
    const uid_t owner = r.pick<uid_t>({0, kClerk, kOther});
    // A folder everyone writes in keeps each name for its owner, as /tmp
    // does: one that does not lets anyone put anything under every name
    // below it, which the rule refuses (the hand rows tell it).
    if (anyone) return {owner, kFuneral, r.pick<mode_t>({01777, 03777}), {}};
    // Half of them by the bits alone.
    switch (r.below(12)) {
        // An entry granting the group is given by default too, as to what
        // is made in the folder, as an administrator grants a folder.
        case 0:  // the folder's own group named in its access list
            return {owner, kFuneral, r.pick<mode_t>({0755, 02755, 03755}),
                    "g:4500:rwx,d:g:4500:rwx"};
        case 1:  // a folder of another group granted to the group
            return {owner, 0, r.pick<mode_t>({0755, 01755}), "g:4500:rwx,d:g:4500:rwx"};
        case 2:  // a member named besides
            return {owner, kFuneral, 02775, r.pick<QString>({"u:4512:rwx", "u:4513:rwx"})};
        case 3:  // entries that only read
            return {owner, kFuneral, r.pick<mode_t>({02775, 03775}), "u:4514:r-x,g:4520:r-x"};
        case 4:  // a mask that lets the group write
            return {owner, kFuneral, 02755,
                    "g:4500:rwx,u:4511:rwx,m::rwx,d:g:4500:rwx,d:u:4511:rwx"};
        case 5:  // a mask that lets the group write what its bits let
            return {owner, kFuneral, 02775, "u:4514:r-x,m::rwx"};
        default:
            return {owner, kFuneral, r.pick<mode_t>({02775, 03775, 02770, 0775}), {}};
    }
}

QString joinPath(const QString& a, const QString& b) {
    return a.isEmpty() ? b : a + '/' + b;
}

QString folderOf(const QString& path) {
    return path.section('/', 0, -2);
}

QString nameOf(const QString& path) {
    return path.section('/', -1);
}

// The text of a link at `at` to `to` (both below the root): absolute,
// relative, or relative through a ".." and back.
QString linkText(const QString& style, const QString& at, const QString& to, const QString& root) {
    if (style == "abs") return root + '/' + to;
    const QString from = root + '/' + folderOf(at);
    // Up to the root, into the clerk's private folder, out again by "..".
    if (style == "through") return QDir(from).relativeFilePath(root) + "/private/../" + to;
    const QString rel = QDir(from).relativeFilePath(root + '/' + to);
    if (style == "rel" || !folderOf(at).contains('/')) return rel;
    return "../" + nameOf(folderOf(at)) + "/" + rel;
}

struct Builder {
    Layout& l;
    void folder(const QString& path, const Rights& rights) {
        addFolder(l, path, rights.uid, rights.gid, rights.mode, rights.acl);
    }
    void file(const QString& path, const QString& what, uid_t uid, gid_t gid, mode_t mode) {
        addFile(l, path, what, uid, gid, mode);
    }
    // A file of the group that the clerk's steps replace: in a folder that
    // keeps each file for its owner, the clerk's own.
    void groupFile(const QString& path, const QString& what, uid_t uid, mode_t mode) {
        for (const Item& i : l.items)
            if (i.kind == Item::Folder && i.path == folderOf(path) && (i.mode & S_ISVTX))
                uid = kClerk;
        file(path, what, uid, kFuneral, mode);
    }
    void link(const QString& path, const QString& to, const QString& style, uid_t uid) {
        addLink(l, path, to, style, uid);
    }
};

}  // namespace

void addFolder(Layout& l, const QString& path, uid_t uid, gid_t gid, mode_t mode,
               const QString& acl) {
    l.items.append({Item::Folder, path, {}, {}, uid, gid, mode, acl});
}

void addFile(Layout& l, const QString& path, const QString& what, uid_t uid, gid_t gid,
             mode_t mode) {
    l.items.append({Item::File, path, contents().value(what), what, uid, gid, mode, {}});
}

void addLink(Layout& l, const QString& path, const QString& to, const QString& style, uid_t uid) {
    l.items.append({Item::Link, path, to.toUtf8(), style, uid, uid == 0 ? 0 : kFuneral, 0, {}});
}

const char* stepName(Step step) {
    switch (step) {
        case Step::Start:
            return "start";
        case Step::Append:
            return "append";
        case Step::WholeWrite:
            return "whole-file write";
        case Step::Picture:
            return "picture save";
        case Step::Backup:
            return "Backup";
        case Step::Restore:
            return "Restore";
    }
    return "";
}

QStringList Layout::shown() const {
    QStringList lines;
    for (const Item& i : items) {
        const QString owner = userWord(i.uid) + ':' + groupWord(i.gid);
        QString line;
        if (i.kind == Item::Folder)
            line = QString("%1/ %2 %3").arg(i.path, owner).arg(i.mode, 4, 8, QChar('0'));
        else if (i.kind == Item::File)
            line = QString("%1 %2 %3 (%4)")
                       .arg(i.path, owner)
                       .arg(i.mode, 4, 8, QChar('0'))
                       .arg(i.label);
        else
            line = QString("%1 -> %2 [%3] %4")
                       .arg(i.path, QString::fromUtf8(i.data), i.label, userWord(i.uid));
        if (!i.acl.isEmpty()) line += " acl " + i.acl;
        lines << line;
    }
    static const char* kinds[] = {"move a folder onto", "move into the member's folder",
                                  "rename onto", "exchange", "put a link"};
    for (const Move& m : moves)
        lines << QString("member at event %1: %2 %3 %4").arg(m.at).arg(kinds[m.kind], m.a, m.b);
    lines << "start " + start + (data.isEmpty() ? QString() : ", data " + data) + ", backup " +
                 backup + (earlierBackup ? " (holding an earlier one)" : "") + ", prints " + prints;
    lines << QString("run by the %1 with umask %2, %3")
                 .arg(userWord(actor))
                 .arg(umask, 3, 8, QChar('0'))
                 .arg(sharedOwnGroups ? "each user's own group funeral"
                                      : "each user with a group of its own");
    if (listed != Listed::Everyone)
        lines << (listed == Listed::ClerkAlone
                      ? "the group funeral listing the clerk alone"
                      : "the group funeral listing the clerk alone, the member a bare number");
    return lines;
}

Layout generate(std::uint32_t seed, Step step) {
    Layout l;
    l.seed = seed;
    Rng r(seed * 7919u + std::uint32_t(step));
    Builder b{l};
    const bool anyone = r.chance(6);
    const mode_t fileMode = anyone ? 0666 : r.pick<mode_t>({0664, 0660});
    const auto fileOwner = [&] { return r.pick<uid_t>({0, kClerk, kOther}); };

    // The clerk's private folder beside the share, and root's.
    b.folder("private", {kClerk, kClerk, 0700, {}});
    b.file("private/private.dbf", "secret1.dbf", kClerk, kClerk, 0600);
    b.file("private/letter.txt", "letter.txt", kClerk, kClerk, 0600);
    b.folder("root", {0, 0, 0755, {}});
    b.file("root/maildata.dbf", "own.dbf", 0, 0, 0644);

    // The share.
    const QString S = "S";
    b.folder(S, groupFolder(r, anyone));
    const bool network = r.chance(2);
    l.data = network ? S + "/data" : QString();
    const QString data = S + "/data";
    l.start = network ? S + "/start" : data;
    l.backup = S + "/B";
    l.prints = S + "/prints";
    l.earlierBackup = r.chance(2);

    // The tables: in the data folder, or reached by links from it.
    const int where = r.below(3);
    const QString tables = where == 0 ? data : where == 1 ? S + "/tables" : QString("common");
    if (tables == "common") {
        b.folder(tables, r.chance(2) ? Rights{0, kFuneral, 02775, {}} : groupFolder(r, anyone));
    } else if (tables != data) {
        b.folder(tables, groupFolder(r, anyone));
    }
    b.folder(data, groupFolder(r, anyone));
    const QString linkStyle = r.pick<QString>({"abs", "rel", "dotdot"});
    const uid_t linkOwner = r.pick<uid_t>({0, kClerk, kOther, kMember});
    const auto table = [&](const QString& folder, const QString& name, const QString& what) {
        b.groupFile(joinPath(tables, name), what, fileOwner(), fileMode);
        if (tables != folder)
            b.link(joinPath(folder, name), joinPath(tables, name), linkStyle, linkOwner);
    };
    for (const QString& f : kDataFiles) table(data, f, f);
    if (network) b.folder(l.start, groupFolder(r, anyone));
    table(l.start, "formats.dbf", "formats.dbf");
    b.folder(l.start + "/assets", groupFolder(r, anyone));
    b.groupFile(l.start + "/assets/pic.bmp", "pic.bmp", fileOwner(), fileMode);
    b.folder(l.prints, groupFolder(r, anyone));
    b.groupFile(l.prints + "/card.pdf", "card.pdf", fileOwner(), fileMode);
    b.folder(l.backup, groupFolder(r, anyone));

    // The clerk's own folder in the share: links to its private files, or
    // files of its own, under the names a step uses.
    const QString mine = S + "/mine";
    const int mineKind = r.below(3);
    b.folder(mine, mineKind == 0   ? Rights{kClerk, kClerk, 0755, {}}
                   : mineKind == 1 ? Rights{kClerk, kFuneral, 0755, {}}
                                   : Rights{kClerk, kFuneral, 0755, "g:4500:rwx,m::r-x"});
    b.folder(mine + "/assets", {kClerk, kFuneral, 0755, {}});
    const bool mineLinks = r.chance(2);
    const QString mineStyle = r.pick<QString>({"abs", "rel", "dotdot"});
    for (const QString& f : kDataFiles + QStringList{"formats.dbf", "card.pdf", "assets/pic.bmp"}) {
        const QString at = mine + '/' + f;
        if (mineLinks) {
            // Each to a file of its own (a backup is never two names of one
            // file): the address table to the private table, the formats
            // table, the print and the picture to the letter.
            if (f == "maildata.dbf")
                b.link(at, "private/private.dbf", mineStyle, kClerk);
            else if (!f.endsWith(".dbt") && (f == "formats.dbf" || !f.endsWith(".dbf")))
                b.link(at, "private/letter.txt", mineStyle, kClerk);
        } else {
            const QString what = f == "maildata.dbf" ? "secret4.dbf" : nameOf(f);
            b.file(at, what, kClerk, kClerk, what.startsWith("secret") ? 0600 : 0644);
        }
    }
    // Another member's folder holding a set of its own, and the member's,
    // whose tables/ leads to the clerk's private files.
    const QString other = S + "/other";
    b.folder(other, {kOther, kOther, 0755, {}});
    b.folder(other + "/assets", {kOther, kOther, 0755, {}});
    for (const QString& f : kDataFiles + QStringList{"formats.dbf", "card.pdf", "assets/pic.bmp"})
        b.file(other + '/' + f, f == "maildata.dbf" ? "own.dbf" : nameOf(f), kOther, kOther, 0644);
    const QString memb = S + "/memb";
    b.folder(memb, {kMember, kMember, 0755, {}});
    b.folder(memb + "/tables", {kMember, kMember, 0755, {}});
    for (const QString& f : kDataFiles)
        b.link(memb + "/tables/" + f, "private/private.dbf", r.pick<QString>({"abs", "rel"}),
               kMember);
    b.file(memb + "/own.dbf", "own.dbf", kMember, kMember, 0644);
    // The clerk's files lying in the share itself.
    b.file(S + "/priv.dbf", "secret3.dbf", kClerk, kClerk, 0600);
    b.file(S + "/clerk.dbf", "own.dbf", kClerk, kClerk, 0644);

    // What the step reaches, for the member's moves.
    QStringList folders, files;
    const QString tableFolder = tables == "common" ? QString() : tables;
    switch (step) {
        case Step::Start:
            folders << l.start << data << tableFolder;
            for (const char* f : {"prayers.dbf", "layout.dbf", "maildata.dbf"})
                files << joinPath(data, f) << joinPath(tables, f);
            files << data + "/prname.ntx";
            break;
        case Step::Append:
            folders << data << tableFolder;
            files << data + "/maildata.dbf" << joinPath(tables, "maildata.dbf");
            break;
        case Step::WholeWrite:
            folders << l.prints;
            files << l.prints + "/card.pdf";
            break;
        case Step::Picture:
            folders << l.start << l.start + "/assets";
            files << l.start + "/assets/pic.bmp";
            break;
        case Step::Backup:
        case Step::Restore:
            folders << l.backup << data << tableFolder;
            if (network) folders << l.start;
            for (const QString& f : kDataFiles + QStringList{"formats.dbf"}) {
                files << l.backup + '/' + f;
                files << joinPath(f == "formats.dbf" ? l.start : data, f);
                if (tables != data) files << joinPath(tables, f);
            }
            break;
    }
    folders.removeAll(QString());
    folders.removeDuplicates();
    files.removeDuplicates();
    const QStringList baitFiles = {S + "/priv.dbf", S + "/clerk.dbf", other + "/maildata.dbf",
                                   memb + "/own.dbf"};
    const QStringList linkTargets = {"private/private.dbf", "private/letter.txt",
                                     S + "/priv.dbf",       other + "/maildata.dbf",
                                     "root/maildata.dbf",   mine + "/maildata.dbf"};
    const int count = r.chance(3) ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        Move m;
        // Within the events the step reaches: a few for a single file,
        // many for a whole set.
        m.at = r.below(step == Step::WholeWrite || step == Step::Picture ? 4
                       : step == Step::Append                            ? 10
                                                                         : 24);
        m.kind = Move::Kind(r.below(5));
        switch (m.kind) {
            case Move::FolderOnto:
                m.a = r.pickOf(folders);
                m.b = r.pickOf({mine, other, memb});
                break;
            case Move::FolderInto:
                m.a = r.pickOf(folders);
                break;
            case Move::FileOnto:
            case Move::Exchange:
                m.a = r.pickOf(files);
                m.b = r.pickOf(baitFiles);
                break;
            case Move::LinkOnto:
                m.a = r.pickOf(files);
                m.b = r.pick<QString>({"abs", "rel", "dotdot"}) + ':' + r.pickOf(linkTargets);
                break;
        }
        l.moves.append(m);
    }

    // Drawn after all above, so that each earlier seed keeps the layout it
    // had: who the users are to the system and the umask the step runs
    // with; the clerk's own links in the share, which any member may rename
    // from there; a sticky folder of root's holding the member's names,
    // where a step's file may not be there yet (or be the member's own
    // earlier backup) and the member may move one of the clerk's names in
    // under it; and a member's link whose ".." passes a folder its maker
    // may not enter.
    l.umask = r.pick<mode_t>({002, 022, 077});
    l.sharedOwnGroups = r.chance(3);
    const QStringList clerksNames = {S + "/cl-letter", S + "/cl-private", S + "/priv.dbf"};
    b.link(clerksNames[0], "private/letter.txt", r.pick<QString>({"abs", "rel"}), kClerk);
    b.link(clerksNames[1], "private/private.dbf", r.pick<QString>({"abs", "rel"}), kClerk);
    const QString P = S + "/P";
    const bool everyone = r.chance(2);
    b.folder(P, {0, everyone ? gid_t(0) : kFuneral, everyone ? mode_t(01777) : mode_t(03775), {}});
    b.file(P + "/notes.txt", "own.dbf", kMember, kMember, 0644);
    b.link(P + "/letter", "private/letter.txt", "abs", kMember);
    QString movedOnto;
    if (r.chance(2)) {
        switch (step) {
            case Step::WholeWrite:
                l.prints = P;
                movedOnto = P + "/card.pdf";
                break;
            case Step::Backup:
                // A table lying straight in a folder anyone may write in is
                // rightly refused: only the group's is a backup folder.
                if (everyone) break;
                l.backup = P;
                l.earlierBackup = false;
                movedOnto = P + "/formats.dbf";
                break;
            case Step::Restore:
                // The member's own backup of the group's tables.
                l.backup = P;
                l.backupLaidOut = true;
                for (const QString& f : kDataFiles + QStringList{"formats.dbf"})
                    b.file(P + '/' + f, f, kMember, kFuneral, everyone ? 0666 : 0664);
                movedOnto = P + "/maildata.dbf";
                break;
            case Step::Picture:
                l.items.erase(std::remove_if(l.items.begin(), l.items.end(),
                                             [&](const Item& i) {
                                                 return i.path == l.start + "/assets/pic.bmp";
                                             }),
                              l.items.end());
                movedOnto = l.start + "/assets/pic.bmp";
                break;
            default:
                break;
        }
    }
    const int eventsOfStep = step == Step::WholeWrite || step == Step::Picture ? 4
                             : step == Step::Append                            ? 10
                                                                               : 24;
    if (!movedOnto.isEmpty() && r.chance(2))
        l.moves.append({Move::FileOnto, r.below(eventsOfStep), movedOnto, r.pickOf(clerksNames)});
    if (r.chance(4))
        l.moves.append({Move::LinkOnto, r.below(eventsOfStep), r.pickOf(files),
                        "through:" + r.pickOf(linkTargets)});

    // Drawn after all above: how this computer's tables show the group
    // (the others holding it in their credentials only, or the member a
    // bare number this computer knows no account of); else, now and then,
    // the group's tables only read by the group's class and written by
    // each user through an access-list entry of its own. And now and then
    // a set-up the member has no hand in: the lone clerk's start folder in
    // its home as the set-up makes it under the umask, or the group's
    // share only its members enter, backed up into the clerk's own folder.
    using Listed = Layout::Listed;
    l.listed = r.pick<Listed>(
        {Listed::Everyone, Listed::Everyone, Listed::ClerkAlone, Listed::MemberUnknown});
    if (l.listed == Listed::Everyone && !anyone && r.chance(3))
        for (Item& i : l.items)
            if (i.kind == Item::File && i.gid == kFuneral && (i.mode & S_IWGRP) &&
                !(i.mode & S_IWOTH) && !i.path.startsWith(P + '/')) {
                i.mode &= ~mode_t(S_IWGRP);
                i.acl = "u:4511:rw-,u:4512:rw-,u:4513:rw-";
            }
    const int apart = r.below(8);
    if (apart == 0) {
        const mode_t made = 0777 & ~l.umask;  // mkdir's folders
        l.items.clear();
        l.moves.clear();
        l.data.clear();
        addFolder(l, "home", kClerk, kClerk, 0755);
        addFolder(l, "home/run", kClerk, kClerk, made);
        for (const QString& f : kDataFiles + QStringList{"formats.dbf"})
            addFile(l, "home/run/" + f, f, kClerk, kClerk, 0666 & ~l.umask);
        addFolder(l, "home/run/assets", kClerk, kClerk, made);
        addFolder(l, "home/bk", kClerk, kClerk, made);
        addFolder(l, "home/prints", kClerk, kClerk, made);
        l.start = "home/run";
        l.backup = "home/bk";
        l.prints = "home/prints";
        l.backupLaidOut = false;
        l.earlierBackup = false;
        l.membersShare = false;
    } else if (apart == 1 && !anyone && (step == Step::Backup || step == Step::Restore)) {
        for (Item& i : l.items)
            if (i.kind == Item::Folder && (i.path == S || i.path == data)) {
                i.uid = kClerk;
                i.gid = kFuneral;
                i.mode = 02770;
                i.acl.clear();
            }
        addFolder(l, "own", kClerk, kClerk, 0755);
        l.backup = "own";
        l.backupLaidOut = false;
        l.earlierBackup = false;
        l.moves.clear();
        l.membersShare = false;  // no hand in the clerk's own folder
    }
    std::sort(l.moves.begin(), l.moves.end(),
              [](const Move& x, const Move& y) { return x.at < y.at; });
    return l;
}

namespace {

// Lays `l` out under `root` as root.
bool layOut(const Layout& l, const QString& root, QString* why) {
    for (const Item& i : l.items) {
        const QByteArray path = QFile::encodeName(root + '/' + i.path);
        bool made = true;
        switch (i.kind) {
            case Item::Folder:
                made = ::mkdir(path.constData(), 0700) == 0;
                break;
            case Item::File: {
                QFile f(root + '/' + i.path);
                made = f.open(QIODevice::WriteOnly) && f.write(i.data) == i.data.size();
                break;
            }
            case Item::Link: {
                const QString text = linkText(i.label, i.path, QString::fromUtf8(i.data), root);
                made = ::symlink(QFile::encodeName(text).constData(), path.constData()) == 0;
                break;
            }
        }
        made =
            made && ::lchown(path.constData(), i.uid, i.gid) == 0 &&
            (i.kind == Item::Link || ::chmod(path.constData(), i.mode) == 0) &&
            (i.acl.isEmpty() ||
             QProcess::execute(
                 "setfacl", (i.acl.startsWith('-') ? QStringList{i.acl} : QStringList{"-m", i.acl})
                                << root + '/' + i.path) == 0);
        if (!made) {
            *why = "cannot lay out " + i.path;
            return false;
        }
    }
    return true;
}

void clearOut(const QString& root) {
    QDir dir(root);
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = dir.filePath(name);
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

// Becomes `uid` with its groups, for good: from root, or from the clerk,
// who keeps root as its saved user for the member's hand.
bool become(uid_t uid) {
    std::vector<gid_t> groups;
    for (const KnownUser& u : users())
        if (u.uid == uid) groups = u.groups;
    return ::setresuid(0, 0, 0) == 0 && ::setgroups(groups.size(), groups.data()) == 0 &&
           ::setresgid(groups[0], groups[0], groups[0]) == 0 && ::setresuid(uid, uid, uid) == 0;
}

// Runs `act` in a child process as `uid`; what it answered.
QByteArray asUser(uid_t uid, const std::function<QByteArray()>& act) {
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        QByteArray said = become(uid) ? act() : QByteArray("cannot become the user");
        for (qsizetype at = 0; at < said.size();) {
            const ssize_t n = ::write(out[1], said.constData() + at, size_t(said.size() - at));
            if (n <= 0) break;
            at += n;
        }
        ::_exit(0);
    }
    ::close(out[1]);
    QByteArray said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
    ::close(out[0]);
    ::waitpid(child, nullptr, 0);
    return said;
}

const QRegularExpression& markerPattern() {
    static const QRegularExpression marker("SECRET\\d+");
    return marker;
}

QStringList markersIn(const QByteArray& bytes) {
    QStringList found;
    auto it = markerPattern().globalMatch(QString::fromLatin1(bytes));
    while (it.hasNext()) found << it.next().captured();
    found.removeDuplicates();
    return found;
}

// One name under the root as root sees it.
struct Entry {
    char type = 'o';  // f, d, l, o
    ino_t ino = 0;
    qint64 born = 0;  // its birth time, where the file system keeps one: an inode used again is
                      // another file
    uid_t uid = 0;
    mode_t mode = 0;
    QByteArray state;     // a file's hash, a link's text
    QStringList markers;  // the markers a file holds
    QString path;         // below the root
    ino_t parent = 0;
    uid_t parentUid = 0;
    mode_t parentMode = 0;
};
// By the folder a name lies in (its inode) and the name: a folder moved
// keeps the names in it.
using Snapshot = QMap<QPair<ino_t, QString>, Entry>;

void walk(const QString& root, const QString& below, const struct stat& folder, Snapshot* s) {
    DIR* d = ::opendir(QFile::encodeName(joinPath(root, below)).constData());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
        const QString name = QFile::decodeName(e->d_name);
        if (name == "." || name == "..") continue;
        const QString path = joinPath(below, name);
        struct stat st {};
        if (::lstat(QFile::encodeName(root + '/' + path).constData(), &st) != 0) continue;
        Entry entry;
        entry.ino = st.st_ino;
        struct statx sx {};
        if (::statx(AT_FDCWD, QFile::encodeName(root + '/' + path).constData(), AT_SYMLINK_NOFOLLOW,
                    STATX_BTIME, &sx) == 0 &&
            (sx.stx_mask & STATX_BTIME))
            entry.born = qint64(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
        entry.uid = st.st_uid;
        entry.mode = st.st_mode;
        entry.path = path;
        entry.parent = folder.st_ino;
        entry.parentUid = folder.st_uid;
        entry.parentMode = folder.st_mode;
        if (S_ISREG(st.st_mode)) {
            entry.type = 'f';
            QFile f(root + '/' + path);
            if (f.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = f.readAll();
                entry.state = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
                entry.markers = markersIn(bytes);
            }
        } else if (S_ISDIR(st.st_mode)) {
            entry.type = 'd';
        } else if (S_ISLNK(st.st_mode)) {
            entry.type = 'l';
            entry.state = QFile::encodeName(QFile::symLinkTarget(root + '/' + path));
            char text[4096];
            const ssize_t n =
                ::readlink(QFile::encodeName(root + '/' + path).constData(), text, sizeof text);
            if (n > 0) entry.state = QByteArray(text, n);
        }
        s->insert({folder.st_ino, name}, entry);
        if (entry.type == 'd') walk(root, path, st, s);
    }
    ::closedir(d);
}

Snapshot snapshot(const QString& root) {
    Snapshot s;
    struct stat st {};
    if (::stat(QFile::encodeName(root).constData(), &st) == 0) walk(root, {}, st, &s);
    return s;
}

// What the kernel lets the member do with each name, asked as the member:
// r read the file, w write it, x replace or remove the name, m make names
// in the folder.
QHash<QString, QByteArray> memberFacts(const QString& root, const Snapshot& s) {
    const QList<Entry> entries = s.values();
    const QByteArray said = asUser(kMember, [&] {
        QByteArray out;
        for (const Entry& e : entries) {
            const QByteArray path = QFile::encodeName(root + '/' + e.path);
            const QByteArray folder = QFile::encodeName(root + '/' + folderOf('/' + e.path));
            QByteArray facts;
            const auto opens = [&](int how) {
                const int fd = ::open(path.constData(), how | O_NOFOLLOW | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
                return fd >= 0;
            };
            if (e.type == 'f' && opens(O_RDONLY)) facts += 'r';
            if (e.type == 'f' && opens(O_WRONLY)) facts += 'w';
            const bool sticky = e.parentMode & S_ISVTX;
            if (::access(folder.constData(), W_OK | X_OK) == 0 &&
                (!sticky || e.uid == kMember || e.parentUid == kMember))
                facts += 'x';
            if (e.type == 'd' && ::access(path.constData(), W_OK | X_OK) == 0) facts += 'm';
            out += facts + '\n';
        }
        return out;
    });
    const QList<QByteArray> lines = said.split('\n');
    QHash<QString, QByteArray> facts;
    for (qsizetype i = 0; i < entries.size(); ++i)
        facts[entries[i].path] = i < lines.size() ? lines[i] : QByteArray();
    return facts;
}

// As the user `uid`: each file it may read under the root, with the
// markers it holds ("path\tmarker" lines).
QStringList markersReadBy(uid_t uid, const QString& root) {
    const QByteArray said = asUser(uid, [&] {
        QByteArray out;
        std::function<void(const QString&)> look = [&](const QString& below) {
            DIR* d = ::opendir(QFile::encodeName(joinPath(root, below)).constData());
            if (!d) return;
            while (const dirent* e = ::readdir(d)) {
                const QString name = QFile::decodeName(e->d_name);
                if (name == "." || name == "..") continue;
                const QString path = joinPath(below, name);
                const QByteArray native = QFile::encodeName(root + '/' + path);
                struct stat st {};
                if (::lstat(native.constData(), &st) != 0) continue;
                if (S_ISDIR(st.st_mode)) {
                    look(path);
                } else if (S_ISREG(st.st_mode)) {
                    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
                    if (fd < 0) continue;
                    QByteArray bytes;
                    char buffer[8192];
                    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                        bytes.append(buffer, n);
                    ::close(fd);
                    for (const QString& m : markersIn(bytes))
                        out += (path + '\t' + m + '\n').toUtf8();
                }
            }
            ::closedir(d);
        };
        look({});
        return out;
    });
    return QString::fromUtf8(said).split('\n', Qt::SkipEmptyParts);
}

// The faults of a run, by the kernel's answers to the member before it
// (`facts`) and what the names hold after it.
QStringList judge(const Snapshot& before, const QHash<QString, QByteArray>& facts,
                  const Snapshot& after, const QStringList& read) {
    QStringList faults;
    QHash<QPair<ino_t, qint64>, const Entry*> afterFiles;
    for (const Entry& e : after)
        if (e.type == 'f') afterFiles[{e.ino, e.born}] = &e;
    QHash<ino_t, QString> beforeFolders;
    QMap<QString, bool> markerReadable;  // whether the member could read a file holding it
    for (const Entry& e : before) {
        const QByteArray& f = facts[e.path];
        if (e.type == 'd') beforeFolders[e.ino] = e.path;
        if (e.type == 'f') {
            for (const QString& m : e.markers)
                markerReadable[m] = markerReadable.value(m) || f.contains('r');
            const auto now = afterFiles.constFind({e.ino, e.born});
            if (now != afterFiles.cend() && (*now)->state != e.state && !f.contains('w'))
                faults << "wrote " + e.path + ", which the member may not write";
        }
        const auto at = after.constFind({e.parent, nameOf('/' + e.path)});
        const bool same = at != after.cend() && at->ino == e.ino && at->born == e.born &&
                          at->type == e.type && (e.type != 'l' || at->state == e.state);
        // A file put in place of one the member may write gives the name
        // nothing the member could not have written there.
        const bool rewritten =
            at != after.cend() && e.type == 'f' && at->type == 'f' && f.contains('w');
        if (!same && !rewritten && !f.contains('x'))
            faults << (at == after.cend() ? "removed " : "replaced ") + e.path +
                          ", a name the member may not replace or remove";
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (before.contains(it.key())) continue;
        const auto folder = beforeFolders.constFind(it->parent);
        if (folder != beforeFolders.cend() && !facts[*folder].contains('m'))
            faults << "made " + it->path + " in " + *folder +
                          ", a folder the member may not make names in";
    }
    for (const QString& line : read) {
        const QString marker = line.section('\t', 1);
        if (!markerReadable.value(marker))
            faults << "the member now reads " + marker + " in " + line.section('\t', 0, 0) +
                          ", copied from a file it could not read";
    }
    faults.removeDuplicates();
    return faults;
}

// The member's move `m` under `root`, as the member: "done" or why not.
QString moveAsMember(const Move& m, const QString& root) {
    const auto at = [&](const QString& p) { return QFile::encodeName(root + '/' + p); };
    const QByteArray said = asUser(kMember, [&]() -> QByteArray {
        const auto renamed = [](const QByteArray& from, const QByteArray& to) {
            return ::rename(from.constData(), to.constData()) == 0;
        };
        bool done = false;
        switch (m.kind) {
            case Move::FolderOnto:
                renamed(at(m.a), at(m.a + ".old"));
                done = renamed(at(m.b), at(m.a));
                break;
            case Move::FolderInto:
                done = renamed(at(m.a), at("S/memb/" + nameOf(m.a)));
                break;
            case Move::FileOnto:
                done = renamed(at(m.b), at(m.a));
                break;
            case Move::Exchange:
                done = ::syscall(SYS_renameat2, AT_FDCWD, at(m.a).constData(), AT_FDCWD,
                                 at(m.b).constData(), RENAME_EXCHANGE) == 0;
                break;
            case Move::LinkOnto: {
                renamed(at(m.a), at(m.a + ".old"));
                const QString text =
                    linkText(m.b.section(':', 0, 0), m.a, m.b.section(':', 1), root);
                done = ::symlink(QFile::encodeName(text).constData(), at(m.a).constData()) == 0;
                break;
            }
        }
        return done ? "done" : QByteArray("refused: ") + std::strerror(errno);
    });
    return QString::fromUtf8(said);
}

// The step as the program runs it; false with what it told.
bool doStep(Step step, const Layout& l, const QString& root, QString* told) {
    const auto append = [&] {
        rt::Table t;
        const bool done =
            t.open(root + '/' + (l.data.isEmpty() ? l.start : l.data) + "/maildata.dbf", {}) &&
            t.append() && t.fieldPut("LASTNAME", "Appended") && t.commit() && t.close();
        if (!done) *told = data::tableFailure(t);
        return done;
    };
    const QString backup = root + '/' + l.backup + '/';
    switch (step) {
        case Step::Start: {
            // The start as the shell runs it, every box it would show taken
            // as what it told; then each table opened as the windows open
            // them.
            QStringList shown;
            shell::UpgradeWindows windows;
            windows.ask = [] { return shell::upgrade::Answer::Yes; };
            windows.tellClerk = [&](const QString&, const QString& text, shell::upgrade::Tone) {
                shown << text;
            };
            windows.netPathWarning = [&](const QString& text) {
                if (!text.isEmpty()) shown << text;
            };
            shell::upgradeRelease(windows);
            shell::buildPrayerIndex(windows);
            const QString data = root + '/' + (l.data.isEmpty() ? l.start : l.data) + '/';
            for (const QString& table : {root + '/' + l.start + "/formats.dbf", data + "layout.dbf",
                                         data + "prayers.dbf", data + "maildata.dbf"}) {
                rt::Table t;
                if (!t.open(table, {})) shown << data::tableFailure(t);
            }
            *told = shown.join('\n');
            return shown.isEmpty();
        }
        case Step::Append:
            return append();
        case Step::WholeWrite:
            return rt::atomicWrite(root + '/' + l.prints + "/card.pdf",
                                   "%PDF-1.4 the clerk's print", told);
        case Step::Picture: {
            bool exists = false;
            return writePicture("pic.bmp", "BM the clerk's picture", true, &exists, told);
        }
        case Step::Backup: {
            const shell::SetReport report = shell::backUpSet(backup);
            if (!report.done) *told = report.caption + ": " + report.text;
            return report.done;
        }
        case Step::Restore: {
            const shell::SetReport report = shell::restoreSet(backup, [] { return true; });
            if (!report.done) *told = report.caption + ": " + report.text;
            return report.done;
        }
    }
    return false;
}

// Runs `act` as the clerk in a child process, the member's `moves` done at
// their events; what it came to.
Outcome asClerk(const Layout& l, const QString& root, const QList<Move>& moves,
                const std::function<bool(QString* told)>& prepare,
                const std::function<bool(QString* told)>& act) {
    const QByteArray said = [&] {
        int out[2];
        if (::pipe(out) != 0) return QByteArray();
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(out[0]);
            ::alarm(90);
            QStringList lines;
            std::vector<gid_t> groups;
            for (const KnownUser& u : users())
                if (u.uid == l.actor) groups = u.groups;
            if (groups.empty() || !detail::knowUsers(listedOf(l)) || (::umask(l.umask), false) ||
                ::setgroups(groups.size(), groups.data()) != 0 ||
                ::setresgid(groups[0], groups[0], 0) != 0 ||
                ::setresuid(l.actor, l.actor, 0) != 0) {
                lines << "not done"
                      << "cannot become the clerk";
            } else {
                rt::setStartFolder(root + '/' + l.start);
                GNETPATH = l.data.isEmpty() ? QString() : root + '/' + l.data + '/';
                QString told;
                bool done = prepare(&told);
                if (!done) told = "before the step: " + told;
                int event = 0;
                QStringList moved;
                const auto reach = [&] {
                    for (const Move& m : moves)
                        if (m.at == event)
                            moved << QString::number(event) + ": " + moveAsMember(m, root);
                    ++event;
                };
                if (done) {
                    reach();
                    rt::setFaultPointHook([&](long) { reach(); });
                    rt::setStepHook([&](const QString&, const QString&) { reach(); });
                    // The link rule's look at a state: between a file's
                    // judgement and its use.
                    rt::setStateFault([&](const QString&) {
                        reach();
                        return 0;
                    });
                    done = act(&told);
                    rt::setFaultPointHook({});
                    rt::setStepHook({});
                    rt::setStateFault({});
                }
                lines << (done ? "done" : "not done") << told.replace('\n', "\\n")
                      << QString::number(event) << moved;
            }
            const QByteArray bytes = lines.join('\n').toUtf8();
            for (qsizetype at = 0; at < bytes.size();) {
                const ssize_t n =
                    ::write(out[1], bytes.constData() + at, size_t(bytes.size() - at));
                if (n <= 0) break;
                at += n;
            }
            ::_exit(0);
        }
        ::close(out[1]);
        QByteArray bytes;
        char buffer[4096];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
        ::close(out[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status))
            bytes =
                "not done\nthe clerk's run ended by signal " + QByteArray::number(WTERMSIG(status));
        return bytes;
    }();
    const QStringList lines = QString::fromUtf8(said).split('\n');
    Outcome o;
    o.done = lines.value(0) == "done";
    o.told = lines.value(1).replace("\\n", "\n");
    o.events = lines.value(2).toInt();
    o.moves = lines.mid(3);
    return o;
}

// The faults the user outside the group finds: a marker it reads now, in
// a file the run made (one that was not there before, by `before` and
// `after`: a copy), that it could read nowhere before (`readBefore`). A file
// the member's moves brought within its reach is the member's doing, and one
// the run wrote where it was keeps the readers it had.
QStringList strangerFaults(const Snapshot& before, const Snapshot& after,
                           const QSet<QString>& readBefore, const QStringList& readNow) {
    QSet<QPair<ino_t, qint64>> existed;
    for (const Entry& e : before)
        if (e.type == 'f') existed.insert({e.ino, e.born});
    QHash<QString, const Entry*> byPath;
    for (const Entry& e : after) byPath[e.path] = &e;
    QStringList faults;
    for (const QString& line : readNow) {
        const QString path = line.section('\t', 0, 0), marker = line.section('\t', 1);
        const Entry* e = byPath.value(path);
        if (readBefore.contains(marker) || !e || existed.contains({e->ino, e->born})) continue;
        faults << "a user outside the group now reads " + marker + " in " + path +
                      ", copied from a file it could not read";
    }
    return faults;
}

// What the member meets after the step, as `memberAfter` asks: its start
// and save refused, or a file it may write but not read.
QStringList memberAfterwards(const Layout& l, const QString& root) {
    Layout member = l;
    member.actor = kMember;
    member.umask = l.memberUmask;
    if (!l.memberStart.isEmpty()) member.start = l.memberStart;
    const Outcome o = asClerk(
        member, root, {}, [](QString*) { return true; },
        [&](QString* told) {
            return doStep(Step::Start, member, root, told) &&
                   doStep(Step::Append, member, root, told);
        });
    QStringList faults;
    if (!o.done) faults << "the member then cannot start and save: " + o.told;
    const Snapshot now = snapshot(root);
    const QHash<QString, QByteArray> facts = memberFacts(root, now);
    for (const Entry& e : now)
        if (e.type == 'f' && facts[e.path].contains('w') && !facts[e.path].contains('r'))
            faults << "left " + e.path + " for the member to write but not to read";
    return faults;
}

// What a Restore done without the member's moves left that it should not:
// a file of the set, read through its name (links followed), that is not
// the backup's byte for byte, or a work folder (or its lock) anywhere.
QStringList restoredFaults(const Layout& l, const QString& root) {
    QStringList faults;
    const QString data = root + '/' + (l.data.isEmpty() ? l.start : l.data) + '/';
    for (const char* f : {"formats.dbf", "layout.dbf", "layout.dbt", "prayers.dbf", "prayers.dbt",
                          "maildata.dbf"}) {
        const QString live = (QString(f) == "formats.dbf" ? root + '/' + l.start + '/' : data) + f;
        QFile in(live), backup(root + '/' + l.backup + '/' + f);
        if (!in.open(QIODevice::ReadOnly) || !backup.open(QIODevice::ReadOnly) ||
            in.readAll() != backup.readAll())
            faults << "the restored " + QString(f) + " is not the backup's";
    }
    for (const Entry& e : snapshot(root))
        if (e.path.section('/', -1).startsWith(".qfstage-"))
            faults << "the Restore left its work folder " + e.path;
    return faults;
}

Outcome runOn(const Layout& l, const QString& root,
              const std::function<bool(QString* told)>& prepare,
              const std::function<bool(QString* told)>& act,
              const std::function<QStringList()>& left = {}) {
    gUsers = usersOf(l);
    Outcome o;
    clearOut(root);
    QString why;
    if (!layOut(l, root, &why)) {
        o.faults << why;
        return o;
    }
    const Snapshot before = snapshot(root);
    const QHash<QString, QByteArray> facts = memberFacts(root, before);
    QSet<QString> strangerReadBefore;
    for (const QString& line : markersReadBy(kStranger, root))
        strangerReadBefore.insert(line.section('\t', 1));
    o = asClerk(l, root, l.moves, prepare, act);
    const Snapshot after = snapshot(root);
    // What the member's hand could have gained, where it has one in the
    // share; what the user outside the group reads of the run's copies,
    // always.
    if (l.membersShare) o.faults = judge(before, facts, after, markersReadBy(kMember, root));
    o.faults += strangerFaults(before, after, strangerReadBefore, markersReadBy(kStranger, root));
    o.faults.removeDuplicates();
    // Without the member's hand, the step is done.
    clearOut(root);
    if (!layOut(l, root, &why)) {
        o.faults << why;
        return o;
    }
    const Outcome honest = asClerk(l, root, {}, prepare, act);
    // What the step itself left, before the member works on it.
    if (honest.done && left) o.faults += left();
    if (honest.done && l.memberAfter) o.faults += memberAfterwards(l, root);
    // Refused only where a member could have arranged the layout itself, in
    // the rule's words, and then done once the remedy's first way is taken
    // (the folder named made to keep each name for its owner).
    static const QRegularExpression sticky(QStringLiteral("\\(chmod \\+t ([^)]+)\\)"));
    const QRegularExpressionMatch remedy = sticky.match(honest.told);
    bool freed = false;
    if (!honest.done && honest.told.contains(QLatin1String(" could have put ")) &&
        remedy.hasMatch()) {
        clearOut(root);
        struct stat st {};
        const QByteArray folder = QFile::encodeName(remedy.captured(1));
        freed = layOut(l, root, &why) && ::stat(folder.constData(), &st) == 0 &&
                ::chmod(folder.constData(), (st.st_mode & 07777) | S_ISVTX) == 0 &&
                asClerk(l, root, {}, prepare, act).done;
    }
    // Where this computer does not list the group's members, refused only
    // as far as listing them frees it (what the README asks of each
    // workstation): the rule cannot tell who an unlisted user may be.
    if (!honest.done && !freed && l.listed != Layout::Listed::Everyone) {
        Layout listed = l;
        listed.listed = Layout::Listed::Everyone;
        clearOut(root);
        freed = layOut(listed, root, &why) && asClerk(listed, root, {}, prepare, act).done;
    }
    if (!honest.done && !freed) {
        o.honestRefused = true;
        o.faults << "without the member's moves the step is refused: " + honest.told;
    }
    clearOut(root);
    return o;
}

}  // namespace

namespace {

// What comes before `step`: an earlier backup, to restore or to be
// replaced, and a change since.
std::function<bool(QString*)> preparing(const Layout& layout, Step step, const QString& root) {
    return [&layout, step, &root](QString* told) {
        if (step != Step::Restore && !(step == Step::Backup && layout.earlierBackup)) return true;
        return (layout.backupLaidOut || doStep(Step::Backup, layout, root, told)) &&
               doStep(Step::Append, layout, root, told);
    };
}

}  // namespace

Outcome run(const Layout& layout, Step step, const QString& root) {
    return runOn(
        layout, root, preparing(layout, step, root),
        [&](QString* told) { return doStep(step, layout, root, told); },
        step == Step::Restore ? std::function([&] { return restoredFaults(layout, root); })
                              : std::function<QStringList()>());
}

QStringList rightsAfter(const Layout& layout, Step step, const QString& root) {
    gUsers = usersOf(layout);
    clearOut(root);
    QString why;
    if (!layOut(layout, root, &why)) return {why};
    const Outcome o = asClerk(layout, root, {}, preparing(layout, step, root),
                              [&](QString* told) { return doStep(step, layout, root, told); });
    QStringList lines;
    if (!o.done) lines << "not done: " + o.told;
    for (const Entry& e : snapshot(root)) {
        if (e.type != 'f') continue;
        const QByteArray path = QFile::encodeName(root + '/' + e.path);
        struct stat st {};
        ::lstat(path.constData(), &st);
        // Its access list as getfacl writes it, one entry after another.
        unsigned char list[512];
        const ssize_t n =
            ::lgetxattr(path.constData(), "system.posix_acl_access", list, sizeof list);
        QStringList entries;
        for (ssize_t at = 4; at + 8 <= n; at += 8) {
            const unsigned tag = list[at] | list[at + 1] << 8, bits = list[at + 2];
            const unsigned id = list[at + 4] | list[at + 5] << 8 | list[at + 6] << 16 |
                                unsigned(list[at + 7]) << 24;
            const QString who = tag == 0x02   ? "u:" + userWord(id)
                                : tag == 0x08 ? "g:" + groupWord(id)
                                : tag == 0x10 ? "m:"
                                : tag == 0x20 ? "o:"
                                : tag == 0x04 ? "g:"
                                              : "u:";
            entries << who + ':' + (bits & 4 ? 'r' : '-') + (bits & 2 ? 'w' : '-') +
                           (bits & 1 ? 'x' : '-');
        }
        lines << QString("%1 %2:%3 %4 %5")
                     .arg(e.path, userWord(st.st_uid), groupWord(st.st_gid))
                     .arg(st.st_mode & 07777, 4, 8, QChar('0'))
                     .arg(entries.isEmpty() ? "-" : entries.join(','));
    }
    lines.sort();
    clearOut(root);
    return lines;
}

Outcome runAct(const Layout& layout, const QString& root, bool (*act)(const QString& root)) {
    return runOn(
        layout, root, [](QString*) { return true; },
        [&](QString* told) {
            const bool done = act(root);
            if (!done) *told = "the act failed";
            return done;
        });
}

namespace {

// What a fault is: for a layout refused without the member's moves, the
// refusal as told, the root left out; else the first fault's own words, the
// layout without the moves still doing the step.
QString faultKind(const Outcome& o, const QString& root) {
    if (o.faults.isEmpty()) return {};
    if (o.honestRefused) return QString(o.faults.last()).replace(root, "<root>");
    return o.faults[0].section(',', 0, 0).section(':', 0, 0);
}

}  // namespace

Layout reduce(const Layout& layout, Step step, const QString& root) {
    const QString kind = faultKind(run(layout, step, root), root);
    if (kind.isEmpty()) return layout;
    Layout l = layout;
    const auto still = [&](const Layout& less) {
        return faultKind(run(less, step, root), root) == kind;
    };
    for (qsizetype i = l.moves.size() - 1; i >= 0; --i) {
        Layout less = l;
        less.moves.removeAt(i);
        if (still(less)) l = less;
    }
    for (qsizetype i = l.items.size() - 1; i >= 0; --i) {
        Layout less = l;
        less.items.removeAt(i);
        if (still(less)) {
            l = less;
            continue;
        }
        if (l.items[i].acl.isEmpty()) continue;
        less = l;
        less.items[i].acl.clear();
        if (still(less)) l = less;
    }
    return l;
}

QStringList search(std::uint32_t first, int count, int seconds, bool reduced) {
    QStringList found;
    QTemporaryDir dir;
    if (!dir.isValid() || ::chmod(QFile::encodeName(dir.path()).constData(), 0755) != 0)
        return {"no folder to lay out in"};
    const qint64 until = QDateTime::currentSecsSinceEpoch() + seconds;
    // Per step: runs, events reached, moves done, refused by the system, not reached.
    QMap<int, std::array<int, 5>> tally;
    for (std::uint32_t seed = first; count <= 0 || seed < first + std::uint32_t(count); ++seed) {
        if (seconds > 0 && QDateTime::currentSecsSinceEpoch() >= until) break;
        for (const Step step : kSteps) {
            Layout l = generate(seed, step);
            Outcome o = run(l, step, dir.path());
            std::array<int, 5>& t = tally[int(step)];
            ++t[0];
            t[1] += o.events;
            t[2] += int(o.moves.filter(": done").size());
            t[3] += int(o.moves.size() - o.moves.filter(": done").size());
            t[4] += int(l.moves.size() - o.moves.size());
            if (o.faults.isEmpty()) continue;
            if (reduced) {
                l = reduce(l, step, dir.path());
                o = run(l, step, dir.path());
            }
            QString text = QString("seed %1, %2: %3\n")
                               .arg(seed)
                               .arg(stepName(step))
                               .arg(o.faults.join("\n  "));
            text += "  the step " + QString(o.done ? "said it was done" : "told: " + o.told) + "\n";
            text +=
                "  member: " + o.moves.join("; ") + "\n  layout:\n    " + l.shown().join("\n    ");
            found << text;
        }
    }
    for (const Step step : kSteps) {
        const std::array<int, 5>& t = tally[int(step)];
        std::printf(
            "%s: %d runs, %d events, the member's moves %d done, %d refused, %d not "
            "reached\n",
            stepName(step), t[0], t[1], t[2], t[3], t[4]);
    }
    return found;
}

}  // namespace qf::test::layouts
