#pragma once
// Another member's link put under a name a run makes or takes next, leading
// to a file outside the folders the run works in: for the stop sweeps, where
// it is put between a stopped run and the one that puts it right.

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cerrno>

namespace qf::test {

struct PlantedLink {
    QString name;  // the link, empty when no candidate was free
    QString outside;
};

// Puts a link to `outside` under one of `candidates` (paths) that is free and
// whose folder is there: the `turn`-th of those, counted round, so that a
// sweep passing turn 0, 1, 2 ... reaches each in turn. Run as root, the link
// is made another member's (uid and gid 65534), so that the link rule judges
// it as a second member's; otherwise it is the test's own.
inline PlantedLink plantLink(const QStringList& candidates, long turn, const QString& outside) {
    QStringList free;
    for (const QString& c : candidates) {
        struct stat st {};
        const QByteArray name = QFile::encodeName(c);
        const QByteArray folder = QFile::encodeName(c.section('/', 0, -2));
        if (::lstat(name.constData(), &st) != 0 && errno == ENOENT &&
            ::stat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            free.append(c);
    }
    if (free.isEmpty()) return {{}, outside};
    const QString at = free[int(turn % free.size())];
    const QByteArray name = QFile::encodeName(at);
    if (::symlink(QFile::encodeName(outside).constData(), name.constData()) != 0)
        return {{}, outside};
    if (::geteuid() == 0) (void)::lchown(name.constData(), 65534, 65534);
    return {at, outside};
}

}  // namespace qf::test
