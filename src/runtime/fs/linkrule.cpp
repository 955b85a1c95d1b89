#include "runtime/fs/linkrule.h"

#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QByteArray>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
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

// Whether every member of the group `gid` may have `want`, whichever class
// of the rights each falls in.
bool groupMay(gid_t gid, const Rights& r, unsigned want) {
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

// Whether anyone at all may have `want`: every class grants it.
bool anyoneMay(const Rights& r, unsigned want) {
    const auto grants = [want](unsigned bits) { return (bits & want) == want; };
    if (r.owner != 0 && !grants(r.ownerBits)) return false;
    for (const auto& [id, bits] : r.users)
        if (id != 0 && !grants(bits & r.mask)) return false;
    for (const auto& [id, bits] : r.groups)
        if (!grants(bits & r.mask)) return false;
    return grants(r.groupBits & r.mask) && grants(r.otherBits);
}

// Everyone who could have put the link of `m` where it lies, in words: "anyone",
// "the user <name>", "the user <name> or any member of the group <name>",
// "the user <name>, the user <name> or any member of ...".
QString makersNamed(const LinkMaker& m) {
    QStringList names;
    for (const auto& [kind, id] : m.everyone) {
        if (kind == LinkMaker::Anyone) return QStringLiteral("anyone");
        names.append(kind == LinkMaker::User
                         ? userName(uid_t(id))
                         : QStringLiteral("any member of %1").arg(groupName(gid_t(id))));
    }
    if (names.size() < 2) return names.value(0);
    const QString last = names.takeLast();
    return QStringLiteral("%1 or %2").arg(names.join(QStringLiteral(", ")), last);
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
    if (!rights.users.empty() || !rights.groups.empty()) {
        // The system shows the mask as the group bits and keeps the rest.
        const QByteArray list = accessList(rights);
        return list == accessList(had) ||
               ::fsetxattr(fd, kAccessList, list.constData(), size_t(list.size()), 0) == 0;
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
    static std::mutex guard;
    static std::map<uid_t, std::vector<gid_t>> known;
    const std::lock_guard lock(guard);
    if (const auto it = known.find(uid); it != known.end()) return it->second;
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
    known.emplace(uid, groups);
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

QString userName(uid_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QStringLiteral("the user %1").arg(QString::fromLocal8Bit(found->pw_name));
    return QStringLiteral("the user number %1").arg(uid);
}

LinkMakers mayArrange(const Rights& r, uid_t owner, const LinkMaker& via) {
    QList<std::pair<LinkMaker::Kind, unsigned>> everyone;
    const auto add = [&](LinkMaker::Kind kind, unsigned id) {
        if (!everyone.contains(std::pair{kind, id})) everyone.append({kind, id});
    };
    if (r.mode & S_ISVTX) {
        add(LinkMaker::User, r.owner);
        add(LinkMaker::User, owner);
    } else if ((r.otherBits & kWrite) || (!r.known && (r.mode & S_IWGRP))) {
        add(LinkMaker::Anyone, 0);
    } else {
        // The owner first, then who else may write: the words read "the
        // user <owner> or any member of <group>".
        add(LinkMaker::User, r.owner);
        for (const auto& [id, bits] : r.users)
            if (bits & r.mask & kWrite) add(LinkMaker::User, id);
        if (r.groupBits & r.mask & kWrite) add(LinkMaker::Group, r.group);
        for (const auto& [id, bits] : r.groups)
            if (bits & r.mask & kWrite) add(LinkMaker::Group, id);
    }
    const uid_t me = fileSystemUser();
    LinkMakers makers;
    for (const auto& [kind, id] : everyone) {
        if (kind == LinkMaker::User && (id == 0 || uid_t(id) == me)) continue;
        LinkMaker m = via;
        m.kind = kind;
        m.id = id;
        m.everyone = everyone;
        makers.append(m);
    }
    // A group is judged before a user, who is often one of its members: the
    // words then name the many.
    std::stable_sort(makers.begin(), makers.end(), [](const LinkMaker& a, const LinkMaker& b) {
        return a.kind != LinkMaker::User && b.kind == LinkMaker::User;
    });
    return makers;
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
    for (const LinkMaker& m : makers) {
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
    // Whether the user (or every member of the group) `id` falls in a class
    // of the copy other than everyone else's.
    const auto held = [&](bool isUser, unsigned id) {
        if (isUser && (uid_t(id) == copy.owner || among(groupsOf(uid_t(id)), copy.group)))
            return true;
        if (!isUser && gid_t(id) == copy.group) return true;
        for (const auto& named : isUser ? copy.users : copy.groups)
            if (named.first == id) return true;
        return false;
    };
    // The way keeps from the copy only where that keeps nobody from it who
    // could read the source: each of them (its owner, its group, those its
    // access list names) falls in a class of the copy other than everyone
    // else's.
    bool byWay = source.owner == 0 || !readsSource(user(source.owner)) || held(true, source.owner);
    byWay = byWay && (!readsSource(group(source.group)) || held(false, source.group));
    for (const auto& named : source.users)
        if (readsSource(user(uid_t(named.first))) && !held(true, named.first)) byWay = false;
    for (const auto& named : source.groups)
        if (readsSource(group(gid_t(named.first))) && !held(false, named.first)) byWay = false;
    // Read is kept by who may read the source and, where the way counts,
    // reach it, or who could not reach the copy either.
    const auto keeps = [&](const auto& may) {
        return may(source, kRead) && (!byWay || enters(way, may) || !enters(copyWay, may));
    };
    Rights kept = copy;
    if (!keeps(group(copy.group))) kept.groupBits &= ~kRead;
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
