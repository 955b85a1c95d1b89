#include "runtime/fs/heldfiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>
#include <cerrno>

#include "runtime/fs/folder.h"
#include "runtime/fs/heldfolders.h"

namespace qf::rt {

namespace {

// Adds each name of a held kind in `folder` that leads to an ordinary file;
// with `kept`, the files of its kept folders too, one level down.
void addHeldIn(const Folder& folder, bool kept, std::vector<HeldFile>* files) {
    struct stat at {};
    const std::optional<QStringList> names = folder.names();
    if (!names || ::fstat(folder.fd(), &at) != 0) return;
    for (const QString& name : *names) {
        const HeldName* kind = heldNameOf(name);
        if (!kind) continue;
        const NameOnDisk itself = folder.describe(name);
        if (itself.isFolder()) {
            if (!kept || kind->kind() != HeldName::Kind::Kept) continue;
            if (const Folder inside = folder.folder(name); inside.isOpen())
                addHeldIn(inside, false, files);
            continue;
        }
        // Where its links lead now, as the system follows them: a look only.
        struct stat st {};
        if (::fstatat(folder.fd(), QFile::encodeName(name).constData(), &st, 0) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        files->push_back({st.st_dev, st.st_ino, at.st_dev, at.st_ino, name, folder.pathOf(name),
                          itself.kind == NameOnDisk::Link, kind});
    }
}

// Whether `file` was asked as the held name `held` itself.
bool askedAs(const Resolved& file, const HeldFile& held) {
    // Both clean already: the walk's and a held folder's path.
    const QString asked = file.askedPath.isEmpty() ? file.path() : file.askedPath;
    const qsizetype slash = asked.lastIndexOf(QLatin1Char('/'));
    if (QStringView(asked).left(slash) ==
            QStringView(held.path).left(held.path.size() - held.name.size() - 1) &&
        QStringView(asked).mid(slash + 1).compare(held.name, Qt::CaseInsensitive) == 0)
        return true;
    // No link on the way: the name itself, reached by another path.
    struct stat st {};
    return !file.throughLink() && ::fstat(file.folder.fd(), &st) == 0 &&
           st.st_dev == held.nameDevice && st.st_ino == held.nameInode && file.name == held.name;
}

}  // namespace

QString HeldFile::shown() const {
    return (link ? QStringLiteral("the file %1 leads to, %2") : QStringLiteral("%1, %2"))
        .arg(path, kind->what());
}

std::vector<HeldFile> heldFilesNow() {
    std::vector<HeldFile> files;
    holdRemovedAgain();
    for (const Folder& folder : heldFolders()) addHeldIn(folder, true, &files);
    return files;
}

std::optional<HeldFile> heldFileReached(const Resolved& file, std::optional<HeldName::Kind> meant) {
    // What the name holds now: a step before may have moved the file the
    // resolver found away (a put-right keeps it as found).
    const NameOnDisk now = file.folder.describe(file.name);
    if (now.kind != NameOnDisk::File) return std::nullopt;
    std::optional<HeldFile> reached;
    for (HeldFile& held : heldFilesNow()) {
        if (held.device != now.device || held.inode != now.inode) continue;
        // One of the names that lead to it is the one asked: the step means it.
        if (askedAs(file, held) || (meant && held.kind->kind() == *meant)) return std::nullopt;
        if (!reached) reached = std::move(held);
    }
    return reached;
}

QString heldFileRefusal(const Resolved& file, std::optional<HeldName::Kind> meant) {
    const std::optional<HeldFile> held = heldFileReached(file, meant);
    if (!held) return {};
    errno = EPERM;
    return file.throughLink()
               ? QStringLiteral("it is a link to %1, which is %2").arg(file.linkText, held->shown())
               : QStringLiteral("it is %1").arg(held->shown());
}

}  // namespace qf::rt
