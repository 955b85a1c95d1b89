#pragma once
// Access lists for tests of who may write where: entries naming users and
// groups written as the system stores them (system.posix_acl_access), so
// that no outside tool is needed.

#include <sys/stat.h>
#include <sys/xattr.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace qf::test {

// An access list's entry naming a user or a group.
struct AccessEntry {
    enum Tag : quint16 { User = 0x02, Group = 0x08 };
    Tag tag;
    quint32 id;
};

// Gives `path` an access list that lets each of `named` read, write and
// enter it too, under a mask that lets them; its owner, group and others
// keep what its permission bits give them.
inline bool grantAccess(const QString& path, const QList<AccessEntry>& named) {
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0) return false;
    QByteArray list;
    const auto add32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i) list.append(char((v >> (8 * i)) & 0xff));
    };
    const auto entry = [&](quint16 tag, quint16 bits, quint32 id) {
        list.append(char(tag & 0xff)).append(char(tag >> 8));
        list.append(char(bits & 0xff)).append(char(bits >> 8));
        add32(id);
    };
    add32(2);
    entry(0x01, (st.st_mode >> 6) & 7, quint32(-1));
    for (const AccessEntry& e : named)
        if (e.tag == AccessEntry::User) entry(e.tag, 7, e.id);
    entry(0x04, (st.st_mode >> 3) & 7, quint32(-1));
    for (const AccessEntry& e : named)
        if (e.tag == AccessEntry::Group) entry(e.tag, 7, e.id);
    entry(0x10, 7, quint32(-1));
    entry(0x20, st.st_mode & 7, quint32(-1));
    return ::setxattr(native.constData(), "system.posix_acl_access", list.constData(),
                      size_t(list.size()), 0) == 0;
}

// Takes the access list of `path` away; true also where it had none.
inline bool dropAccess(const QString& path) {
    return ::removexattr(QFile::encodeName(path).constData(), "system.posix_acl_access") == 0 ||
           errno == ENODATA;
}

}  // namespace qf::test
