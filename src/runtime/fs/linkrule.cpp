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
#include <vector>

namespace qf::rt {

namespace {

constexpr unsigned kRead = 4, kWrite = 2, kSearch = 1;

// The access list as the system stores it: a version, then entries of a tag,
// the bits and an id, little-endian.
void readAccessList(int fd, Rights* r) {
    static const char kName[] = "system.posix_acl_access";
    QByteArray list(256, '\0');
    ssize_t n = ::fgetxattr(fd, kName, list.data(), size_t(list.size()));
    if (n < 0 && errno == ERANGE) {
        const ssize_t size = ::fgetxattr(fd, kName, nullptr, 0);
        if (size > 0) {
            list.resize(size);
            n = ::fgetxattr(fd, kName, list.data(), size_t(list.size()));
        }
    }
    if (n < 0) {
        // None, or a file system without access lists: the bits say it all.
        r->known = errno == ENODATA || errno == ENOTSUP;
        return;
    }
    const auto at = [&](qsizetype i, int bytes) {
        unsigned v = 0;
        for (int b = bytes - 1; b >= 0; --b) v = (v << 8) | quint8(list[i + b]);
        return v;
    };
    for (qsizetype i = 4; i + 8 <= n; i += 8) {
        const unsigned tag = at(i, 2), bits = at(i + 2, 2) & 7, id = at(i + 4, 4);
        switch (tag) {
            case 0x01:
                r->ownerBits = bits;
                break;
            case 0x02:
                r->users.emplace_back(id, bits);
                break;
            case 0x04:
                r->groupBits = bits;
                break;
            case 0x08:
                r->groups.emplace_back(id, bits);
                break;
            case 0x10:
                r->mask = bits;
                break;
            case 0x20:
                r->otherBits = bits;
                break;
            default:
                break;
        }
    }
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
    if (fd < 0)
        r.known = false;
    else
        readAccessList(fd, &r);
    return r;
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

mode_t keptForReaders(const Rights& copy, const Rights& source) {
    mode_t mode = copy.mode & 07777;
    // The group class reads through the mask, which the group bits show
    // where there is an access list.
    bool groupClass = !(copy.groupBits & copy.mask & kRead) || groupMay(copy.group, source, kRead);
    for (const auto& [id, bits] : copy.users)
        if (bits & copy.mask & kRead) groupClass = groupClass && userMay(uid_t(id), source, kRead);
    for (const auto& [id, bits] : copy.groups)
        if (bits & copy.mask & kRead) groupClass = groupClass && groupMay(gid_t(id), source, kRead);
    if (!groupClass) mode &= ~mode_t(S_IRGRP);
    if ((copy.otherBits & kRead) && !anyoneMay(source, kRead)) mode &= ~mode_t(S_IROTH);
    return mode;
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
