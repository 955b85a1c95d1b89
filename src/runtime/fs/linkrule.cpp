#include "runtime/fs/linkrule.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QByteArray>
#include <QStringList>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace qf::rt {

namespace {

constexpr unsigned kRead = 4, kWrite = 2, kSearch = 1;

// The access list as the system stores it: a version, then entries of a tag,
// the bits and an id, little-endian, in the order of their tags and ids.
constexpr char kAccessList[] = "system.posix_acl_access";
constexpr char kDefaultList[] = "system.posix_acl_default";
constexpr unsigned kListVersion = 2;
enum Tag : unsigned {
    kOwnerEntry = 0x01,
    kUserEntry = 0x02,
    kGroupEntry = 0x04,
    kNamedGroupEntry = 0x08,
    kMaskEntry = 0x10,
    kOtherEntry = 0x20,
};

// The access list `name` (kAccessList, kDefaultList) of what is open as
// `fd` into `r`; false where it has none or it cannot be read, with errno.
bool readAccessList(int fd, const char* name, Rights* r) {
    QByteArray list(256, '\0');
    ssize_t n = ::fgetxattr(fd, name, list.data(), size_t(list.size()));
    if (n < 0 && errno == ERANGE) {
        const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size > 0) {
            list.resize(size);
            n = ::fgetxattr(fd, name, list.data(), size_t(list.size()));
        }
    }
    if (n < 0) return false;
    const auto at = [&](qsizetype i, int bytes) {
        unsigned v = 0;
        for (int b = bytes - 1; b >= 0; --b) v = (v << 8) | quint8(list[i + b]);
        return v;
    };
    for (qsizetype i = 4; i + 8 <= n; i += 8) {
        const unsigned tag = at(i, 2), bits = at(i + 2, 2) & 7, id = at(i + 4, 4);
        switch (tag) {
            case kOwnerEntry:
                r->ownerBits = bits;
                break;
            case kUserEntry:
                r->users.emplace_back(id, bits);
                break;
            case kGroupEntry:
                r->groupBits = bits;
                break;
            case kNamedGroupEntry:
                r->groups.emplace_back(id, bits);
                break;
            case kMaskEntry:
                r->mask = bits;
                break;
            case kOtherEntry:
                r->otherBits = bits;
                break;
            default:
                break;
        }
    }
    return true;
}

// `r` as the system stores an access list.
QByteArray accessList(const Rights& r) {
    QByteArray list;
    const auto put = [&](unsigned value, int bytes) {
        for (int b = 0; b < bytes; ++b) list.append(char((value >> (8 * b)) & 0xff));
    };
    const auto entry = [&](unsigned tag, unsigned bits, unsigned id) {
        put(tag, 2);
        put(bits & 7, 2);
        put(id, 4);
    };
    constexpr unsigned kNoId = ~0u;
    put(kListVersion, 4);
    entry(kOwnerEntry, r.ownerBits, kNoId);
    for (const auto& [id, bits] : r.users) entry(kUserEntry, bits, id);
    entry(kGroupEntry, r.groupBits, kNoId);
    for (const auto& [id, bits] : r.groups) entry(kNamedGroupEntry, bits, id);
    entry(kMaskEntry, r.mask, kNoId);
    entry(kOtherEntry, r.otherBits, kNoId);
    return list;
}

// The identity and change time of the system's user and group files: what
// was read from them is read again once either changes (a member added
// while the program runs), never kept for the run; looked at once a walk
// (refreshAccounts), at the first question the walk asks of them, not at
// each, and not at all by a walk that asks none.
using AccountFiles = std::array<long long, 8>;

AccountFiles accountFilesNow() {
    AccountFiles seen{};
    std::size_t at = 0;
    for (const char* file : {"/etc/passwd", "/etc/group"}) {
        struct stat st {};
        if (::stat(file, &st) == 0) {
            seen[at] = (long long)st.st_dev;
            seen[at + 1] = (long long)st.st_ino;
            seen[at + 2] = st.st_ctim.tv_sec;
            seen[at + 3] = st.st_ctim.tv_nsec;
        }
        at += 4;
    }
    return seen;
}

// Walks begun (refreshAccounts): the files are looked at again at the first
// question after one began.
std::atomic<unsigned>& walksBegun() {
    static std::atomic<unsigned> count{0};
    return count;
}

// What the user and group tables told, for as long as their files are
// those it was read from.
struct AccountTables {
    std::mutex guard;
    AccountFiles seen{};
    unsigned lookedAt = ~0u;  // walksBegun() when the files were last looked at
    bool ownGroupsRead = false;
    std::multimap<gid_t, uid_t> ownGroups;  // who has which group as its own
    std::map<gid_t, std::optional<std::vector<uid_t>>> members;
    std::map<uid_t, std::vector<gid_t>> groups;
    std::map<uid_t, std::optional<gid_t>> privateGroups;

    // Held: what was read when the files were last looked at, where a walk
    // began since looked at again first and emptied where they changed.
    std::unique_lock<std::mutex> current() {
        std::unique_lock lock(guard);
        const unsigned begun = walksBegun();
        if (begun == lookedAt) return lock;
        lookedAt = begun;
        if (const AccountFiles now = accountFilesNow(); now != seen) {
            seen = now;
            ownGroupsRead = false;
            ownGroups.clear();
            members.clear();
            groups.clear();
            privateGroups.clear();
        }
        return lock;
    }
};

AccountTables& accountTables() {
    static AccountTables tables;
    return tables;
}

// The own group of the user `uid` where it is a private one, as Debian and
// Ubuntu give each user: its primary group, named as the user is.
std::optional<gid_t> privateGroupOf(uid_t uid) {
    AccountTables& tables = accountTables();
    const auto lock = tables.current();
    if (const auto it = tables.privateGroups.find(uid); it != tables.privateGroups.end())
        return it->second;
    std::optional<gid_t> own;
    struct passwd user {};
    struct passwd* account = nullptr;
    struct group entry {};
    struct group* found = nullptr;
    std::vector<char> buffer(16384), groupBuffer(1 << 16);
    if (::getpwuid_r(uid, &user, buffer.data(), buffer.size(), &account) == 0 && account &&
        ::getgrgid_r(account->pw_gid, &entry, groupBuffer.data(), groupBuffer.size(), &found) ==
            0 &&
        found && std::strcmp(found->gr_name, account->pw_name) == 0)
        own = account->pw_gid;
    tables.privateGroups.emplace(uid, own);
    return own;
}

bool among(const std::vector<gid_t>& groups, gid_t gid) {
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

unsigned bitsOf(Need need) {
    switch (need) {
        case Need::Enter:
            return kSearch;
        case Need::Read:
            return kRead;
        case Need::Write:
            return kWrite;
        case Need::ReadIn:
            return kRead | kSearch;
        case Need::WriteIn:
            return kWrite | kSearch;
    }
    return kRead | kWrite | kSearch;
}

// Whether the user `uid` may have `want`, as the system decides it.
bool userMay(uid_t uid, const Rights& r, unsigned want) {
    const auto grants = [want](unsigned bits) { return (bits & want) == want; };
    if (uid == 0) return true;
    if (uid == r.owner) return grants(r.ownerBits);
    for (const auto& [id, bits] : r.users)
        if (id == uid) return grants(bits & r.mask);
    const std::vector<gid_t> groups = groupsOf(uid);
    bool matched = false;
    if (among(groups, r.group)) {
        matched = true;
        if (grants(r.groupBits & r.mask)) return true;
    }
    for (const auto& [id, bits] : r.groups)
        if (among(groups, gid_t(id))) {
            matched = true;
            if (grants(bits & r.mask)) return true;
        }
    return !matched && grants(r.otherBits);
}

// The users of the group `gid` the rule asks about: its members but root
// and the user the step runs as, who are kept from nothing; nullopt where
// its members cannot be known. A group this process is in that the tables
// do not count this user a member of has members they do not show.
std::optional<std::vector<uid_t>> othersIn(gid_t gid) {
    std::optional<std::vector<uid_t>> members = membersOf(gid);
    if (!members) return members;
    const uid_t me = fileSystemUser();
    if (me != 0 && among(groupsOf(me), gid) &&
        std::find(members->begin(), members->end(), me) == members->end())
        return std::nullopt;
    std::erase_if(*members, [me](uid_t uid) { return uid == 0 || uid == me; });
    return members;
}

// Whether the group `gid` is nobody but the user the step runs as: its own
// group, as Debian and Ubuntu make it (its primary group, named as the
// user is, that no one else has as their own or is listed in). Any other
// group the tables show no one else in may have members they do not list
// (another workstation's clerks, a directory's users, one added since),
// whom the system lets in all the same.
bool nobodyElseIn(gid_t gid) {
    const std::optional<gid_t> own = privateGroupOf(fileSystemUser());
    if (!own || *own != gid) return false;
    const std::optional<std::vector<uid_t>> others = othersIn(gid);
    return others && others->empty();
}

// Whether every member of the group `gid` may have `want`: each known
// member as the system decides it for that user; where they cannot be
// known, or the tables show none but root and this user (so that a member
// they do not list is never let in by that), whichever class of the rights
// each member may fall in.
bool groupMay(gid_t gid, const Rights& r, unsigned want) {
    if (const std::optional<std::vector<uid_t>> members = othersIn(gid);
        members && !members->empty())
        return std::all_of(members->begin(), members->end(),
                           [&](uid_t uid) { return userMay(uid, r, want); });
    const auto grants = [want](unsigned bits) { return (bits & want) == want; };
    if (r.owner != 0 && among(groupsOf(r.owner), gid) && !grants(r.ownerBits)) return false;
    for (const auto& [id, bits] : r.users)
        if (id != 0 && among(groupsOf(uid_t(id)), gid) && !grants(bits & r.mask)) return false;
    // The group's own entry and any entry naming it: as the kernel checks,
    // one that grants is enough.
    bool named = gid == r.group;
    if (named && grants(r.groupBits & r.mask)) return true;
    for (const auto& [id, bits] : r.groups) {
        if (gid_t(id) != gid) continue;
        if (grants(bits & r.mask)) return true;
        named = true;
    }
    if (named) return false;
    // The others, some of whom may be in a group the rights name too.
    if (!grants(r.otherBits) || !grants(r.groupBits & r.mask)) return false;
    return std::all_of(r.groups.begin(), r.groups.end(),
                       [&](const auto& g) { return grants(g.second & r.mask); });
}

// Whether anyone at all may have `want`: every class grants it. A member
// of the file's own group that an entry names too has what either grants.
bool anyoneMay(const Rights& r, unsigned want) {
    const auto grants = [want](unsigned bits) { return (bits & want) == want; };
    if (r.owner != 0 && !grants(r.ownerBits)) return false;
    for (const auto& [id, bits] : r.users)
        if (id != 0 && !grants(bits & r.mask)) return false;
    unsigned owningGroup = r.groupBits;
    for (const auto& [id, bits] : r.groups) {
        if (gid_t(id) == r.group) {
            owningGroup |= bits;
            continue;
        }
        if (!grants(bits & r.mask)) return false;
    }
    return grants(owningGroup & r.mask) && grants(r.otherBits);
}

// Everyone who could have put the link of `m` where it lies, in words: "anyone",
// "the user <name>", "the user <name> or any member of the group <name>",
// "the user <name>, the user <name> or any member of ...".
QString makersNamed(const LinkMaker& m) {
    QStringList names;
    for (const auto& [kind, id] : m.everyone) {
        if (kind == LinkMaker::Anyone) return QStringLiteral("anyone");
        if (kind == LinkMaker::Group) {
            names.append(QStringLiteral("any member of %1").arg(groupName(gid_t(id))));
            continue;
        }
        names.append(
            knownUser(uid_t(id))
                ? userName(uid_t(id))
                : QStringLiteral("%1, whom this computer does not know,").arg(userName(uid_t(id))));
    }
    if (names.size() < 2) return names.value(0);
    // One told as unknown closes its own clause with a comma.
    QString listed;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0)
            listed += QLatin1String(i == names.size() - 1   ? " or "
                                    : listed.endsWith(u',') ? " "
                                                            : ", ");
        listed += names[i];
    }
    return listed;
}

}  // namespace

Rights rightsOf(int fd, const struct stat& st) {
    Rights r;
    r.owner = st.st_uid;
    r.group = st.st_gid;
    r.mode = st.st_mode;
    r.ownerBits = (st.st_mode >> 6) & 7;
    r.groupBits = (st.st_mode >> 3) & 7;
    r.otherBits = st.st_mode & 7;
    // Without an access list (or on a file system without them) the bits say
    // it all.
    if (fd < 0 || !readAccessList(fd, kAccessList, &r))
        r.known = fd >= 0 && (errno == ENODATA || errno == ENOTSUP);
    return r;
}

std::optional<mode_t> inheritedFileMode(int folder) {
    constexpr unsigned kNoMask = 8;
    Rights list;
    list.mask = kNoMask;
    if (!readAccessList(folder, kDefaultList, &list)) return std::nullopt;
    // The system gives a file made with read and write for all the default
    // list under those bits, the mask (or the group's entry without one)
    // standing for the group class; no umask.
    const unsigned group = list.mask == kNoMask ? list.groupBits : list.mask;
    return mode_t(((list.ownerBits & 6) << 6) | ((group & 6) << 3) | (list.otherBits & 6));
}

bool giveRights(int fd, const Rights& had, const Rights& rights) {
    // The group first: a change of group may clear the set-group-id bit.
    if (rights.group != had.group && ::fchown(fd, uid_t(-1), rights.group) != 0) return false;
    if (!rights.users.empty() || !rights.groups.empty()) {
        // The system shows the mask as the group bits and keeps the rest.
        const QByteArray list = accessList(rights);
        return list == accessList(had) ||
               ::fsetxattr(fd, kAccessList, list.constData(), size_t(list.size()), 0) == 0;
    }
    // Without named entries the bits say it all: an access list it came with
    // (a folder's default entries) goes, so that none of its entries is left
    // with rights the bits do not show.
    if (!had.users.empty() || !had.groups.empty()) {
        if (::fremovexattr(fd, kAccessList) != 0 && errno != ENODATA) return false;
        return ::fchmod(fd, rights.mode & 07777) == 0;
    }
    return (rights.mode & 07777) == (had.mode & 07777) || ::fchmod(fd, rights.mode & 07777) == 0;
}

uid_t fileSystemUser() {
    // The identity the system checks every step on a file against: an
    // invalid id changes nothing and answers the one in force.
    return uid_t(::setfsuid(uid_t(-1)));
}

std::vector<gid_t> groupsOf(uid_t uid) {
    if (uid == fileSystemUser()) {
        std::vector<gid_t> groups(size_t(std::max(0, ::getgroups(0, nullptr))));
        groups.resize(size_t(std::max(0, ::getgroups(int(groups.size()), groups.data()))));
        groups.push_back(gid_t(::setfsgid(gid_t(-1))));
        return groups;
    }
    AccountTables& tables = accountTables();
    const auto lock = tables.current();
    if (const auto it = tables.groups.find(uid); it != tables.groups.end()) return it->second;
    std::vector<gid_t> groups;
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        int count = 32;
        for (int tries = 0; tries < 8; ++tries) {
            groups.resize(size_t(count));
            const int total = count;
            if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) >= 0) {
                groups.resize(size_t(count));
                break;
            }
            if (count <= total) count = total * 2;
            groups.clear();
        }
        if (groups.empty()) groups.push_back(found->pw_gid);
    }
    tables.groups.emplace(uid, groups);
    return groups;
}

QString groupName(gid_t gid) {
    struct group entry {};
    struct group* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QStringLiteral("the group %1").arg(QString::fromLocal8Bit(found->gr_name));
    return QStringLiteral("the group number %1").arg(gid);
}

namespace {

// The name of the account of `uid` on this computer; nullopt where it knows
// none.
std::optional<QString> accountName(uid_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return std::nullopt;
}

}  // namespace

QString userName(uid_t uid) {
    if (const std::optional<QString> name = accountName(uid))
        return QStringLiteral("the user %1").arg(*name);
    return QStringLiteral("the user number %1").arg(uid);
}

LinkMakers mayArrange(const Rights& r, uid_t owner, const LinkMaker& via) {
    QList<std::pair<LinkMaker::Kind, unsigned>> everyone;
    const auto add = [&](LinkMaker::Kind kind, unsigned id) {
        if (!everyone.contains(std::pair{kind, id})) everyone.append({kind, id});
    };
    // The folder's owner first, then the name's own (who made it, or may
    // give it other rights): the words read "the user <owner>, the user
    // <name's owner> or any member of <group>".
    add(LinkMaker::User, r.owner);
    if (owner != 0) add(LinkMaker::User, owner);
    // Only a real folder is kept where it lies by the sticky bit: a link or
    // a file may have been moved in by any writer.
    const bool keptWhereItLies = (r.mode & S_ISVTX) && via.isFolder && !via.isLink;
    if (keptWhereItLies) {
        // Its owner and the folder's alone.
    } else if ((r.otherBits & kWrite) || (!r.known && (r.mode & S_IWGRP))) {
        // Anyone, the owners among them: a name they brought in on the way
        // is named from here on by this one.
        add(LinkMaker::Anyone, 0);
    } else {
        for (const auto& [id, bits] : r.users)
            if (bits & r.mask & kWrite) add(LinkMaker::User, id);
        if (r.groupBits & r.mask & kWrite) add(LinkMaker::Group, r.group);
        for (const auto& [id, bits] : r.groups)
            if (bits & r.mask & kWrite) add(LinkMaker::Group, id);
    }
    // Root and this user are kept from nothing, and this user's own group
    // is no one else: neither is named among those who could have arranged
    // it.
    const uid_t me = fileSystemUser();
    everyone.removeIf([me](const std::pair<LinkMaker::Kind, unsigned>& who) {
        if (who.first == LinkMaker::User) return uid_t(who.second) == me;
        return who.first == LinkMaker::Group && nobodyElseIn(gid_t(who.second));
    });
    LinkMakers makers;
    for (const auto& [kind, id] : everyone) {
        if (kind == LinkMaker::User && id == 0) continue;
        LinkMaker m = via;
        m.kind = kind;
        m.id = id;
        m.everyone = everyone;
        makers.append(m);
    }
    return makers;
}

namespace {

// A file this run made: its device, inode and birth time (0 where the file
// system keeps none), and the user it was made as (a run that acts as
// another user, as a test does, made nothing of that user's).
using MadeFile = std::tuple<dev_t, ino_t, long long, uid_t>;

std::mutex gMadeGuard;
std::set<MadeFile> gMade;

// The birth time of what is open as `fd` (or of `name` in the folder
// `folder`), in nanoseconds; 0 where the file system keeps none.
long long bornAt(int fd, int folder, const char* name) {
    struct statx sx {};
    const bool asked = fd >= 0 ? ::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0
                               : ::statx(folder, name, AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) == 0;
    if (!asked || !(sx.stx_mask & STATX_BTIME)) return 0;
    return (long long)sx.stx_btime.tv_sec * 1000000000LL + sx.stx_btime.tv_nsec;
}

}  // namespace

void madeByThisRun(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    const long long born = bornAt(fd, -1, nullptr);
    const std::lock_guard lock(gMadeGuard);
    gMade.emplace(st.st_dev, st.st_ino, born, fileSystemUser());
}

bool madeByThisRun(const struct stat& st, int fd, int folder, const char* name) {
    {
        const std::lock_guard lock(gMadeGuard);
        const auto first = gMade.lower_bound({st.st_dev, st.st_ino, LLONG_MIN, 0});
        if (first == gMade.end() || std::get<0>(*first) != st.st_dev ||
            std::get<1>(*first) != st.st_ino)
            return false;
    }
    const MadeFile file{st.st_dev, st.st_ino, bornAt(fd, folder, name), fileSystemUser()};
    const std::lock_guard lock(gMadeGuard);
    return gMade.contains(file);
}

void refreshAccounts() {
    ++walksBegun();
}

std::optional<std::vector<uid_t>> membersOf(gid_t gid) {
    AccountTables& tables = accountTables();
    const auto lock = tables.current();
    if (const auto it = tables.members.find(gid); it != tables.members.end()) return it->second;
    std::vector<char> buffer(1 << 16);
    if (!tables.ownGroupsRead) {
        // Every account once the files are read: who has which group as
        // its own.
        ::setpwent();
        struct passwd entry {};
        struct passwd* found = nullptr;
        while (::getpwent_r(&entry, buffer.data(), buffer.size(), &found) == 0 && found)
            tables.ownGroups.emplace(found->pw_gid, found->pw_uid);
        ::endpwent();
        tables.ownGroupsRead = true;
    }
    std::optional<std::vector<uid_t>> members;
    struct group entry {};
    struct group* found = nullptr;
    for (int tries = 0; tries < 6; ++tries) {
        const int failed = ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found);
        if (failed != ERANGE) break;
        buffer.resize(buffer.size() * 4);
    }
    if (found) {
        members.emplace();
        for (auto [it, end] = tables.ownGroups.equal_range(gid); it != end; ++it)
            members->push_back(it->second);
        std::vector<char> line(16384);
        for (char** name = found->gr_mem; name && *name && members; ++name) {
            struct passwd user {};
            struct passwd* account = nullptr;
            if (::getpwnam_r(*name, &user, line.data(), line.size(), &account) != 0 || !account)
                members.reset();  // a member it knows no account of
            else
                members->push_back(account->pw_uid);
        }
        if (members) {
            std::sort(members->begin(), members->end());
            members->erase(std::unique(members->begin(), members->end()), members->end());
        }
    }
    tables.members.emplace(gid, members);
    return members;
}

bool knownUser(uid_t uid) {
    return accountName(uid).has_value();
}

bool aGroupMay(const Rights& r, Need need) {
    const unsigned want = bitsOf(need);
    if ((r.groupBits & r.mask & want) == want) return true;
    return std::any_of(r.groups.begin(), r.groups.end(),
                       [&](const auto& g) { return (g.second & r.mask & want) == want; });
}

void carryOn(LinkMakers* carried, const LinkMakers& makers) {
    for (const LinkMaker& m : makers) {
        const auto same = std::find_if(carried->begin(), carried->end(), [&](const LinkMaker& c) {
            return c.kind == m.kind && c.id == m.id;
        });
        if (same == carried->end())
            carried->append(m);
        else if (m.isLink && !same->isLink)
            *same = m;  // named by the link that brought them in too, the most telling
    }
}

const LinkMaker* whoMayNot(const LinkMakers& makers, const Rights& r, Need need) {
    const unsigned want = bitsOf(need);
    // The many before a user, who is often one of them: the words then
    // name the many.
    for (const bool users : {false, true})
        for (const LinkMaker& m : makers) {
            if ((m.kind == LinkMaker::User) != users) continue;
            const bool may = m.kind == LinkMaker::User    ? userMay(uid_t(m.id), r, want)
                             : m.kind == LinkMaker::Group ? groupMay(gid_t(m.id), r, want)
                                                          : anyoneMay(r, want);
            if (!may) return &m;
        }
    return nullptr;
}

Rights keptForReaders(const Rights& copy, const Rights& source, const std::vector<Rights>& way,
                      const std::vector<Rights>& copyWay) {
    const auto user = [](uid_t uid) {
        return [uid](const Rights& r, unsigned want) { return userMay(uid, r, want); };
    };
    const auto group = [](gid_t gid) {
        return [gid](const Rights& r, unsigned want) { return groupMay(gid, r, want); };
    };
    const auto enters = [](const std::vector<Rights>& folders, const auto& may) {
        return std::all_of(folders.begin(), folders.end(),
                           [&](const Rights& f) { return may(f, kSearch); });
    };
    const auto readsSource = [&](const auto& may) {
        return may(source, kRead) && enters(way, may);
    };
    // This user's own group reads nothing of its own.
    const auto nobodyIn = [](gid_t gid) { return nobodyElseIn(gid); };
    // Whether the user (or every member of the group) `id` falls in a class
    // of the copy `c` other than everyone else's.
    const auto held = [](const Rights& c, bool isUser, unsigned id) {
        if (isUser && (uid_t(id) == c.owner || among(groupsOf(uid_t(id)), c.group))) return true;
        if (!isUser && gid_t(id) == c.group) return true;
        for (const auto& named : isUser ? c.users : c.groups)
            if (named.first == id) return true;
        return false;
    };
    // Whether each who could read the source (its owner, its group, those
    // its access list names) falls in a class of the copy `c` other than
    // everyone else's, so that the way can keep from the copy who could not
    // reach the source without keeping from it anyone who could.
    const auto readersHeld = [&](const Rights& c) {
        if (source.owner != 0 && readsSource(user(source.owner)) && !held(c, true, source.owner))
            return false;
        if (!nobodyIn(source.group) && readsSource(group(source.group)) &&
            !held(c, false, source.group))
            return false;
        for (const auto& named : source.users)
            if (readsSource(user(uid_t(named.first))) && !held(c, true, named.first)) return false;
        for (const auto& named : source.groups)
            if (!nobodyIn(gid_t(named.first)) && readsSource(group(gid_t(named.first))) &&
                !held(c, false, named.first))
                return false;
        return true;
    };
    Rights kept = copy;
    bool byWay = readersHeld(kept);
    if (!byWay && (!way.empty() || !anyoneMay(source, kRead))) {
        // A reader of the source who would fall among everyone else, where
        // everyone else may not keep read (a copy out of the folders that
        // keep others from the source, a group's share into the clerk's own
        // folder or one of another group; or one put in place of a file of
        // another group): the copy takes the source's group where this user
        // may give it that, and read for each other reader the source
        // names, so that they keep it and nobody else gains it.
        const uid_t me = fileSystemUser();
        if (kept.group != source.group && (me == 0 || among(groupsOf(me), source.group)))
            kept.group = source.group;
        const bool listed = !kept.users.empty() || !kept.groups.empty();
        for (const auto& named : source.users)
            if (readsSource(user(uid_t(named.first))) && !held(kept, true, named.first))
                kept.users.emplace_back(named.first, kRead);
        for (const auto& named : source.groups)
            if (!nobodyIn(gid_t(named.first)) && readsSource(group(gid_t(named.first))) &&
                !held(kept, false, named.first))
                kept.groups.emplace_back(named.first, kRead);
        if (!listed && (!kept.users.empty() || !kept.groups.empty()))
            kept.mask = kept.groupBits | kRead;
        byWay = readersHeld(kept);
    }
    // Read is kept by who may read the source and, where the way counts,
    // reach it, or who could not reach the copy either.
    const auto keeps = [&](const auto& may) {
        return may(source, kRead) && (!byWay || enters(way, may) || !enters(copyWay, may));
    };
    if (!keeps(group(kept.group))) kept.groupBits &= ~kRead;
    for (auto& [id, bits] : kept.users)
        if (!keeps(user(uid_t(id)))) bits &= ~kRead;
    for (auto& [id, bits] : kept.groups)
        if (!keeps(group(gid_t(id)))) bits &= ~kRead;
    if (!keeps(anyoneMay)) kept.otherBits &= ~kRead;
    // With an access list the group bits are its mask: it lets read through
    // while an entry of the class still has it.
    unsigned classBits = kept.groupBits;
    if (!kept.users.empty() || !kept.groups.empty()) {
        for (const auto& entry : kept.users) classBits |= entry.second;
        for (const auto& entry : kept.groups) classBits |= entry.second;
        if (!(classBits & kRead)) kept.mask &= ~kRead;
        classBits = kept.mask;
    }
    kept.mode = (copy.mode & ~mode_t(077)) | mode_t(classBits << 3) | mode_t(kept.otherBits);
    return kept;
}

QString mayNotWords(const LinkMaker& maker, Need need, const QString& path) {
    const char* verb = "";
    switch (need) {
        case Need::Enter:
            verb = "enter the folder %1";
            break;
        case Need::Read:
            verb = "read %1";
            break;
        case Need::Write:
            verb = "write %1";
            break;
        case Need::ReadIn:
            verb = "read the folder %1";
            break;
        case Need::WriteIn:
            verb = "make files in the folder %1";
            break;
    }
    const QString what = QString::fromLatin1(verb).arg(path);
    const QString who =
        maker.kind == LinkMaker::User
            ? QStringLiteral("%1 may not %2").arg(userName(uid_t(maker.id)), what)
        : maker.kind == LinkMaker::Group
            ? QStringLiteral("not every member of %1 may %2").arg(groupName(gid_t(maker.id)), what)
            : QStringLiteral("not everyone may %1").arg(what);
    if (!maker.isLink)
        return QStringLiteral("%1 could have put %2 where it lies, in its folder %3, and %4")
            .arg(makersNamed(maker), maker.link, maker.folder, who);
    const QString subject = maker.asked
                                ? QStringLiteral("it is")
                                : QStringLiteral("it leads to %1, which is").arg(maker.link);
    return QStringLiteral("%1 a link to %2 that %3 could have put in its folder %4, and %5")
        .arg(subject, maker.target, makersNamed(maker), maker.folder, who);
}

}  // namespace qf::rt
