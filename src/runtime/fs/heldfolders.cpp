/*
 * Keeps two slots, one for each HeldFolder, each pairing the path a folder was asked for with an
 * open handle on it. A caller asks heldAlready first, which empties the slot where it answers
 * false, then walks the path and passes the result to keepHeld. heldFolderOn and heldFolders hand
 * out duplicates, so the slots keep their own handles. One mutex covers the slots, and a counter
 * rises with each call that alters one.
 */
#include "runtime/fs/heldfolders.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>

namespace qf::rt {

namespace {

struct Slot {
    QString path;  // absolute and clean; empty: nothing held
    QString real;  // where it lay when it was held, every link followed
    Folder folder;
};

// Walks may run on a print's thread too.
std::mutex& guard() {
    static std::mutex m;
    return m;
}

// Atomic because heldFoldersChanged reads it without the mutex.
std::atomic<unsigned>& changes() {
    static std::atomic<unsigned> count{0};
    return count;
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
    // Asks the open handle, so a folder merely renamed still has its links and stays held; a
    // failing fstat counts as removed.
    struct stat st {};
    return ::fstat(folder.fd(), &st) != 0 || st.st_nlink == 0;
}

// Whether `path` is `folder` or lies below it.
bool within(const QString& path, const QString& folder) {
    // The '/' test keeps a sibling out: "/srv/data/a" lies within "/srv/data", but "/srv/database"
    // does not.
    return path == folder || (path.startsWith(folder) && path.size() > folder.size() &&
                              path[folder.size()] == QLatin1Char('/'));
}

}  // namespace

bool heldAlready(HeldFolder which, const QString& path) {
    std::lock_guard lock(guard());
    Slot& slot = slotOf(which);
    if (slot.path == path && (path.isEmpty() || (slot.folder.isOpen() && !removed(slot.folder))))
        return true;
    slot = {};
    ++changes();
    return false;
}

void keepHeld(HeldFolder which, const QString& path, Folder folder) {
    std::lock_guard lock(guard());
    QString real = folder.realPath();
    slotOf(which) = {path, std::move(real), std::move(folder)};
    ++changes();
}

std::vector<std::pair<HeldFolder, QString>> takeRemovedHeld() {
    std::vector<std::pair<HeldFolder, QString>> gone;
    std::lock_guard lock(guard());
    for (HeldFolder which : {HeldFolder::Start, HeldFolder::Data}) {
        Slot& slot = slotOf(which);
        if (slot.folder.isOpen() && removed(slot.folder)) {
            gone.emplace_back(which, slot.path);
            // The path stays in the slot, but heldAlready also wants an open handle, so it answers
            // false for the same path.
            slot.folder = {};
            ++changes();
        }
    }
    return gone;
}

Folder heldFolderOn(const QString& path, QStringList* rest, QString* realThen) {
    std::lock_guard lock(guard());
    const Slot* nearest = nullptr;
    for (const Slot& slot : heldSlots())
        if (slot.folder.isOpen() && within(path, slot.path) &&
            (!nearest || slot.path.size() > nearest->path.size()))
            nearest = &slot;
    if (!nearest) return {};
    // Keeps the caller's errno across the duplicate, whatever that call leaves in it.
    const int cause = errno;
    Folder folder = nearest->folder.duplicate();
    errno = cause;
    // For "/srv/data/a/b" under "/srv/data" this gives "a" and "b"; for the held path itself, an
    // empty list.
    if (folder.isOpen() && rest)
        *rest = path.mid(nearest->path.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (folder.isOpen() && realThen) *realThen = nearest->real;
    return folder;
}

std::vector<Folder> heldFolders() {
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

unsigned heldFoldersChanged() {
    return changes();
}

}  // namespace qf::rt
