#include "runtime/fs/heldfiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>
#include <algorithm>
#include <cerrno>

#include "runtime/fs/folder.h"
#include "runtime/fs/heldfolders.h"
#include "runtime/fs/pathtext.h"

namespace qf::rt {

namespace {

// Adds each name of a held kind in `folder` that leads to an ordinary file;
// with `kept`, the files of its kept folders too, one level down, as copies
// the program keeps.
void addHeldIn(const Folder& folder, bool kept, bool inKept, std::vector<HeldFile>* files) {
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
                addHeldIn(inside, false, true, files);
            continue;
        }
        // Where its links lead now, as the system follows them: a look only.
        struct stat st {};
        if (::fstatat(folder.fd(), QFile::encodeName(name).constData(), &st, 0) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        files->push_back({st.st_dev, st.st_ino, at.st_dev, at.st_ino, name, folder.pathOf(name),
                          itself.kind == NameOnDisk::Link, inKept, kind});
    }
}

}  // namespace

QString HeldFile::shown() const {
    return (link ? QStringLiteral("the file %1 leads to, %2") : QStringLiteral("%1, %2"))
        .arg(path, kind->what());
}

Standing HeldFile::standing() const {
    return kept ? Standing::CopyOrWork : standingOf(*kind);
}

std::vector<HeldFile> heldFilesNow() {
    std::vector<HeldFile> files;
    holdRemovedAgain();
    for (const Folder& folder : heldFolders()) addHeldIn(folder, true, false, &files);
    return files;
}

Meant meantAt(const Resolved& file) {
    return heldKindOf(fileNameOf(file.askedPath.isEmpty() ? file.path() : file.askedPath));
}

std::optional<HeldFile> heldAsOther(dev_t device, ino_t inode, Meant meant) {
    std::vector<HeldFile> names;
    for (HeldFile& held : heldFilesNow())
        if (held.device == device && held.inode == inode) names.push_back(std::move(held));
    if (names.empty()) return std::nullopt;
    // A step that means no kind is told of the name that says most of the
    // file: a particular one before a general one, a copy or work name
    // last, the file itself before a link to it.
    if (!meant) {
        const auto rank = [](const HeldFile& held) {
            return int(held.standing()) * 2 + (held.link ? 1 : 0);
        };
        return std::move(*std::min_element(
            names.begin(), names.end(),
            [&](const HeldFile& a, const HeldFile& b) { return rank(a) < rank(b); }));
    }
    // What the file is held as: its particular names, else its general ones;
    // of those, the names that are the file itself where there are any, not
    // the links that lead to it (a link of another kind is what is wrong).
    bool particular = false;
    for (const HeldFile& held : names) particular |= held.standing() == Standing::Particular;
    const Standing as = particular ? Standing::Particular : Standing::General;
    bool itself = false;
    for (const HeldFile& held : names) itself |= held.standing() == as && !held.link;
    for (HeldFile& held : names)
        if (held.standing() == as && (!itself || !held.link) && heldOf(*held.kind) != *meant)
            return std::move(held);
    return std::nullopt;
}

std::optional<HeldFile> heldFileReached(const Resolved& file, Meant meant) {
    const NameOnDisk now = file.folder.describe(file.name);
    if (now.kind != NameOnDisk::File) return std::nullopt;
    return heldAsOther(now.device, now.inode, meant);
}

QString heldFileRefusal(const Resolved& file, Meant meant) {
    const std::optional<HeldFile> held = heldFileReached(file, meant);
    if (!held) return {};
    errno = EPERM;
    return file.throughLink()
               ? QStringLiteral("it is a link to %1, which is %2").arg(file.linkText, held->shown())
               : QStringLiteral("it is %1").arg(held->shown());
}

}  // namespace qf::rt
