#include "runtime/fs/heldfolders.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>

#include "runtime/fs/paths.h"
#include "runtime/fs/resolve.h"

namespace qf::rt {

namespace {

struct Slot {
    QString path;  // absolute and clean; empty: nothing held
    Folder folder;
};

// Walks may run on a print's thread too.
std::mutex& guard() {
    static std::mutex m;
    return m;
}

std::array<Slot, 2>& heldSlots() {
    static std::array<Slot, 2> held;
    return held;
}

Slot& slotOf(HeldFolder which) {
    return heldSlots()[which == HeldFolder::Start ? 0 : 1];
}

// A folder deleted since it was opened has no name left.
bool removed(const Folder& folder) {
    struct stat st {};
    return ::fstat(folder.fd(), &st) != 0 || st.st_nlink == 0;
}

// Whether `path` is `folder` or lies below it.
bool within(const QString& path, const QString& folder) {
    return path == folder || (path.startsWith(folder) && path.size() > folder.size() &&
                              path[folder.size()] == QLatin1Char('/'));
}

}  // namespace

namespace {

// Folders deleted since they were held are walked again (outside the guard:
// the walk asks for the held folders too).
void holdRemovedAgain() {
    std::array<std::pair<HeldFolder, QString>, 2> again;
    int gone = 0;
    {
        std::lock_guard lock(guard());
        for (HeldFolder which : {HeldFolder::Start, HeldFolder::Data}) {
            Slot& slot = slotOf(which);
            if (slot.folder.isOpen() && removed(slot.folder)) {
                again[gone++] = {which, slot.path};
                slot.folder = {};
            }
        }
    }
    for (int i = 0; i < gone; ++i) holdFolder(again[i].first, again[i].second);
}

}  // namespace

bool holdFolder(HeldFolder which, const QString& path, QString* why) {
    const QString clean = path.isEmpty() ? QString() : absolutePath(path);
    {
        std::lock_guard lock(guard());
        Slot& slot = slotOf(which);
        if (slot.path == clean &&
            (clean.isEmpty() || (slot.folder.isOpen() && !removed(slot.folder))))
            return true;
        // Let go first, so that the walk below is not taken from it.
        slot = {};
    }
    // The root is held by nothing: the walk to it is no walk.
    if (clean.isEmpty() || clean == QLatin1String("/")) return true;
    Folder folder = walkToFolder(clean, why);
    if (!folder.isOpen()) return false;
    std::lock_guard lock(guard());
    slotOf(which) = {clean, std::move(folder)};
    return true;
}

Folder heldFolderOn(const QString& path, QStringList* rest) {
    holdRemovedAgain();
    std::lock_guard lock(guard());
    const Slot* nearest = nullptr;
    for (const Slot& slot : heldSlots())
        if (slot.folder.isOpen() && within(path, slot.path) &&
            (!nearest || slot.path.size() > nearest->path.size()))
            nearest = &slot;
    if (!nearest) return {};
    const int cause = errno;
    Folder folder = nearest->folder.duplicate();
    errno = cause;
    if (folder.isOpen() && rest)
        *rest = path.mid(nearest->path.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return folder;
}

std::vector<Folder> heldFolders() {
    holdRemovedAgain();
    std::vector<Folder> folders;
    std::lock_guard lock(guard());
    std::vector<std::pair<dev_t, ino_t>> seen;
    for (const Slot& slot : heldSlots()) {
        struct stat st {};
        if (!slot.folder.isOpen() || ::fstat(slot.folder.fd(), &st) != 0) continue;
        if (std::find(seen.begin(), seen.end(), std::pair{st.st_dev, st.st_ino}) != seen.end())
            continue;
        seen.emplace_back(st.st_dev, st.st_ino);
        Folder folder = slot.folder.duplicate();
        if (folder.isOpen()) folders.push_back(std::move(folder));
    }
    return folders;
}

}  // namespace qf::rt
