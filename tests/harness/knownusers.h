#pragma once
// Users the system knows, with the groups they are members of, for tests of
// what the link rule asks of a link's makers: run in a child process alone in
// a mount namespace of its own, where the system's user and group tables are
// copies that hold them too, laid over /etc so that the machine's own changes
// to its tables meanwhile never take them apart. Needs root; the test's own process and the
// system's tables are left as they are. The program keeps a user's groups
// for the run once it has read them, and a child keeps what its parent
// read: a known user's number is one no test of the program judges in its
// own process (45xx).

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

namespace qf::test {

struct KnownUser {
    const char* name;
    uid_t uid;
    std::vector<gid_t> groups;  // the first is its own group
};

namespace detail {

// `tables` (file name and text, such as "passwd") laid over /etc in this
// mount namespace: an overlay whose upper layer holds them, on a memory
// file system of the namespace's own that is let go of once the overlay
// holds it. A change the machine makes to its own tables meanwhile (a
// `useradd` renames a new /etc/passwd into place) reaches the lower layer
// and is never seen here. False where the system has no overlays.
inline bool overlayEtc(const QList<std::pair<QByteArray, QByteArray>>& tables) {
    const QByteArray folder = "/tmp/qf-known-users-" + QByteArray::number(::getpid());
    if (::mkdir(folder.constData(), 0700) != 0) return false;
    bool laid = ::mount("tmpfs", folder.constData(), "tmpfs", 0, "mode=0700") == 0;
    const QByteArray upper = folder + "/etc", work = folder + "/work";
    // Its rights are those of /etc, whatever the umask.
    laid = laid && ::mkdir(upper.constData(), 0755) == 0 && ::chmod(upper.constData(), 0755) == 0 &&
           ::mkdir(work.constData(), 0700) == 0;
    for (const auto& [name, text] : tables) {
        QFile file(QString::fromLocal8Bit(upper + '/' + name));
        laid = laid && file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
        laid = laid && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                           QFile::ReadOther);
    }
    const QByteArray options = "lowerdir=/etc,upperdir=" + upper + ",workdir=" + work;
    laid = laid && ::mount("overlay", "/etc", "overlay", 0, options.constData()) == 0;
    // The overlay keeps its layers; the folder goes.
    ::umount2(folder.constData(), MNT_DETACH);
    ::rmdir(folder.constData());
    return laid;
}

// `table` (the text of /etc/passwd or /etc/group) written to `copy` and laid
// over the original in this mount namespace: where the system has no
// overlays.
inline bool layOver(const char* original, const QByteArray& table, const QByteArray& copy) {
    QFile file(QString::fromLocal8Bit(copy));
    if (!file.open(QIODevice::WriteOnly) || file.write(table) != table.size() ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                             QFile::ReadOther))
        return false;
    file.close();
    return ::mount(copy.constData(), original, nullptr, MS_BIND, nullptr) == 0;
}

inline QByteArray readTable(const char* path) {
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The tables of this mount namespace with `users` added: each its passwd
// line, and a member of each of its groups. A first group the system has
// no entry for is the user's own, as `useradd -U` makes it: named as the
// user, listing no one; any other such group gets a name,
// "qfgroup<number>".
inline bool knowUsers(const QList<KnownUser>& users) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    QByteArray passwd = readTable("/etc/passwd");
    QList<QByteArray> groups = readTable("/etc/group").split('\n');
    while (!groups.isEmpty() && groups.last().isEmpty()) groups.removeLast();
    for (const KnownUser& u : users) {
        passwd += QByteArray(u.name) + ":x:" + QByteArray::number(u.uid) + ':' +
                  QByteArray::number(u.groups.front()) + "::/nonexistent:/usr/sbin/nologin\n";
        for (const gid_t gid : u.groups) {
            bool found = false;
            for (QByteArray& line : groups) {
                const QList<QByteArray> fields = line.split(':');
                if (fields.size() < 4 || fields[2].toUInt() != gid) continue;
                found = true;
                line += (fields[3].isEmpty() ? "" : ",") + QByteArray(u.name);
            }
            if (found) continue;
            if (gid == u.groups.front())
                groups.append(QByteArray(u.name) + ":x:" + QByteArray::number(gid) + ':');
            else
                groups.append("qfgroup" + QByteArray::number(gid) +
                              ":x:" + QByteArray::number(gid) + ':' + u.name);
        }
    }
    const QByteArray group = groups.join('\n') + '\n';
    if (overlayEtc({{"passwd", passwd}, {"group", group}})) return true;
    const QByteArray folder = "/tmp/qf-known-users-" + QByteArray::number(::getpid());
    if (::mkdir(folder.constData(), 0711) != 0 || ::chmod(folder.constData(), 0711) != 0)
        return false;
    const bool laid = layOver("/etc/passwd", passwd, folder + "/passwd") &&
                      layOver("/etc/group", group, folder + "/group");
    // The files stay reachable through the mounts; their names go.
    ::unlink((folder + "/passwd").constData());
    ::unlink((folder + "/group").constData());
    ::rmdir(folder.constData());
    return laid;
}

}  // namespace detail

// From now on this test's process, and every program it starts, run where
// the system knows `users` too (a mount namespace of its own, as above):
// for a test that runs the program as those users. False where they cannot
// be made known.
inline bool knowUsersHere(const QList<KnownUser>& users) {
    return detail::knowUsers(users);
}

// Runs `act` in a child process as another member (uid 65534) of the group
// `gid`, where the system knows `users` too; its exit status, 0 when `act`
// answered true, 4 where the users cannot be made known.
inline int asMemberAmong(gid_t gid, const QList<KnownUser>& users,
                         const std::function<bool()>& act) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (!detail::knowUsers(users)) ::_exit(4);
        if (::setgroups(1, &gid) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        ::_exit(act() ? 0 : 1);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qf::test
