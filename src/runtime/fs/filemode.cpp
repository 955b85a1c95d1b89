#include "runtime/fs/filemode.h"

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <algorithm>
#include <cerrno>
#include <vector>

#include "runtime/fs/failcause.h"
#include "runtime/fs/fd.h"
#include "runtime/fs/linkrule.h"

namespace qf::rt {

mode_t sharedFileBits(const struct stat& folder, gid_t group) {
    mode_t bits = 0;
    if ((folder.st_mode & S_IWGRP) && folder.st_gid == group) bits |= S_IRGRP | S_IWGRP;
    if ((folder.st_mode & S_IWOTH) && !(folder.st_mode & S_ISVTX))
        bits |= S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
    return bits;
}

mode_t umaskFileMode() {
    mode_t mask = 022;
    const Fd status(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; status && (n = ::read(status.get(), buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    for (const QByteArray& line : text.split('\n'))
        if (line.startsWith("Umask:")) mask = mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
    return 0666 & ~mask;
}

namespace {

// Whether this user (its file-system identity) is of the group of the file
// `file` looked at.
bool inGroupOf(const struct stat& file) {
    const std::vector<gid_t> groups = groupsOf(fileSystemUser());
    return std::find(groups.begin(), groups.end(), file.st_gid) != groups.end();
}

}  // namespace

namespace {

bool failed(QString* why) {
    const int cause = errno;
    if (why) *why = systemWords(cause);
    errno = cause;
    return false;
}

// Gives the open new file `fd` the owner and group giveFileMode gives it, and
// answers the permission bits it is to take; nullopt with errno where the
// folder's state cannot be read.
std::optional<mode_t> takeOwner(int fd, const struct stat* original, int folder,
                                mode_t fresh = umaskFileMode()) {
    if (original) {
        // Owner and group first: a change of owner clears the set-id bits.
        mode_t mode = original->st_mode & 07777;
        if (::fchown(fd, original->st_uid, original->st_gid) != 0) {
            (void)!::fchown(fd, uid_t(-1), original->st_gid);
            // This user, now its owner, keeps what the file let it do before
            // by its group's or everyone's bits: a file others may write
            // stays one this user may write.
            struct stat now {};
            if (::fstat(fd, &now) == 0 && now.st_uid != original->st_uid) {
                const mode_t had = inGroupOf(*original) ? (mode >> 3) & 07 : mode & 07;
                mode |= (had & 06) << 6;
            }
        }
        return mode;
    }
    mode_t mode = fresh;
    if (folder >= 0) {
        struct stat dir {};
        struct stat file {};
        if (::fstat(folder, &dir) != 0) return std::nullopt;
        (void)!::fchown(fd, uid_t(-1), dir.st_gid);
        if (::fstat(fd, &file) != 0) return std::nullopt;
        mode = inheritedFileMode(folder).value_or(mode) | sharedFileBits(dir, file.st_gid);
    }
    return mode;
}

}  // namespace

bool giveFileMode(int fd, const struct stat* original, int folder, QString* why) {
    const std::optional<mode_t> mode = takeOwner(fd, original, folder);
    return (mode && ::fchmod(fd, *mode) == 0) || failed(why);
}

bool giveCopyRights(int fd, const struct stat* original, int folder, bool sourceBits,
                    const Rights& source, const std::vector<Rights>& way,
                    const std::vector<Rights>& copyWay, QString* why) {
    // Closed to all but its owner while its owner and group change: the bits
    // it came with are for the group it had.
    struct stat now {};
    if (::fstat(fd, &now) != 0 || ::fchmod(fd, now.st_mode & 0700) != 0) return failed(why);
    std::optional<mode_t> mode = takeOwner(fd, original, folder);
    struct stat dir {};
    if (!mode || ::fstat(fd, &now) != 0) return failed(why);
    if (!original && sourceBits) {
        if (::fstat(folder, &dir) != 0) return failed(why);
        mode = (source.mode & 07777) | sharedFileBits(dir, now.st_gid);
    }
    // The rights it would have with those bits, as the system gives them: an
    // access list's mask stands for its group class.
    const Rights closed = rightsOf(fd, now);
    Rights given = closed;
    given.mode = (now.st_mode & ~mode_t(07777)) | *mode;
    given.ownerBits = (*mode >> 6) & 7;
    given.otherBits = *mode & 7;
    if (!given.users.empty() || !given.groups.empty()) {
        given.mask = (*mode >> 3) & 7;
        // A copy of a data file is run by nobody: the execute the entries of
        // a folder's default access list come with goes.
        constexpr unsigned kNoExecute = ~unsigned(S_IXOTH);
        given.groupBits &= kNoExecute;
        for (auto* entries : {&given.users, &given.groups})
            for (auto& entry : *entries) entry.second &= kNoExecute;
    } else {
        given.groupBits = (*mode >> 3) & 7;
    }
    return giveRights(fd, closed, keptForReaders(given, source, way, copyWay)) || failed(why);
}

bool giveSameRights(int fd, int original, QString* why) {
    struct stat was {};
    struct stat now {};
    if (::fstat(original, &was) != 0 || ::fstat(fd, &now) != 0 ||
        ::fchmod(fd, now.st_mode & 0700) != 0)
        return failed(why);
    const std::optional<mode_t> mode = takeOwner(fd, &was, -1);
    if (!mode || ::fstat(fd, &now) != 0) return failed(why);
    // (An access list that cannot be read is taken as none: fewer, never more.)
    Rights same = rightsOf(original, was);
    same.mode = (was.st_mode & ~mode_t(07777)) | *mode;
    same.ownerBits = (*mode >> 6) & 7;
    // Where this user may not give it that group, the group it has reads and
    // writes nothing that group could.
    if (now.st_gid != was.st_gid) {
        same.group = now.st_gid;
        same.groupBits = 0;
        if (same.users.empty() && same.groups.empty()) same.mode &= ~mode_t(S_IRWXG);
    }
    // Who may write it reads it too: a table its writers may not read (as an
    // earlier release's Restore left the group's) serves nobody, and they
    // may change what it holds anyway.
    const auto readable = [](unsigned& bits) {
        if (bits & S_IWOTH) bits |= S_IROTH;
    };
    const bool listed = !same.users.empty() || !same.groups.empty();
    unsigned groupClass = listed ? same.mask : (same.mode >> 3) & 7;
    for (unsigned* bits : {&same.ownerBits, &same.groupBits, &same.otherBits, &groupClass})
        readable(*bits);
    for (auto* entries : {&same.users, &same.groups})
        for (auto& entry : *entries) readable(entry.second);
    if (listed) same.mask = groupClass;
    same.mode = (same.mode & ~mode_t(0777)) | mode_t(same.ownerBits << 6) |
                mode_t(groupClass << 3) | mode_t(same.otherBits);
    return giveRights(fd, rightsOf(fd, now), same) || failed(why);
}

bool giveRecordRights(int fd, int folder, const std::vector<Rights>& described, QString* why) {
    if (described.empty()) {
        // Nothing it tells of is there yet: its owner's, and theirs who may
        // put names in its folder anyway.
        const std::optional<mode_t> mode = takeOwner(fd, nullptr, folder, S_IRUSR | S_IWUSR);
        return (mode && ::fchmod(fd, *mode) == 0) || failed(why);
    }
    if (!giveCopyRights(fd, nullptr, folder, true, described.front(), {}, {}, why)) return false;
    for (size_t i = 1; i < described.size(); ++i) {
        struct stat now {};
        if (::fstat(fd, &now) != 0) return failed(why);
        const Rights had = rightsOf(fd, now);
        if (!giveRights(fd, had, keptForReaders(had, described[i]))) return failed(why);
    }
    return true;
}

std::vector<Rights> foldersOnTheWay(int folder) {
    std::vector<Rights> way;
    const auto closed = [&] {
        Rights nobody;
        nobody.mode = S_IFDIR;
        way.push_back(nobody);
        return way;
    };
    // Open to read its access list where this user may, else only to pass.
    const auto open = [](int at, const char* name) {
        const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return Fd(
            fd >= 0 || errno != EACCES ? fd : ::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC));
    };
    Fd at = open(folder, ".");
    struct stat st {};
    if (!at || ::fstat(at.get(), &st) != 0) return closed();
    for (int depth = 0;; ++depth) {
        // A handle only to pass through reads no access list: bits alone.
        const bool passOnly = (::fcntl(at.get(), F_GETFL) & O_PATH) != 0;
        way.push_back(rightsOf(passOnly ? -1 : at.get(), st));
        Fd up = open(at.get(), "..");
        struct stat above {};
        // More folders than any path the system resolves: none it reaches.
        if (!up || ::fstat(up.get(), &above) != 0 || depth > 4096) return closed();
        if (above.st_dev == st.st_dev && above.st_ino == st.st_ino) break;  // the root
        at = std::move(up);
        st = above;
    }
    std::reverse(way.begin(), way.end());
    return way;
}

}  // namespace qf::rt
