#include "runtime/fs/heldfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <mutex>
#include <optional>

#include "runtime/fs/folder.h"
#include "runtime/fs/heldfolders.h"
#include "runtime/fs/pathtext.h"

namespace qf::rt {

namespace {

// The names of a held kind in one held or kept folder as they were listed,
// and the folder's state then: listed again only where the folder changed
// since (its change time), for a step of this program or of anyone else
// that adds, removes or renames a name there changes it.
struct Listed {
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed{};
    // Changed long enough before it was listed that any change since shows
    // a later change time: a folder changed within one tick of the clock
    // the system stamps it by is listed again at the next look.
    bool settled = false;
    // Its names of a held kind that are ordinary files or links, each with
    // its name from the held folder; a link's file is looked at afresh at
    // each look, where it leads now.
    std::vector<std::pair<HeldFile, QByteArray>> names;
    QStringList kept;  // its kept folders
};

// Walks may run on a print's thread too.
std::mutex& listedGuard() {
    static std::mutex m;
    return m;
}

// What was listed at the last look, for the folders held then.
std::vector<Listed>& listedBefore() {
    static std::vector<Listed> listed;
    return listed;
}

// The folders held now, as heldFolders() gave them when what is held last
// changed, each with its state now (`held`); false where one was deleted
// since it was held, left out of `held`.
bool heldNow(std::vector<std::pair<const Folder*, struct stat>>* held) {
    static unsigned changes = 0;
    static std::optional<std::vector<Folder>> folders;
    if (const unsigned now = heldFoldersChanged(); !folders || changes != now) {
        folders = heldFolders();
        changes = now;
    }
    held->clear();
    bool whole = true;
    for (const Folder& folder : *folders) {
        struct stat st {};
        if (::fstat(folder.fd(), &st) != 0) continue;
        if (st.st_nlink == 0)
            whole = false;
        else
            held->emplace_back(&folder, st);
    }
    return whole;
}

bool settledAt(const timespec& changed) {
    // Far more than the tick of any clock a file system stamps a change by.
    constexpr qint64 kTickNs = 100'000'000;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return (qint64(now.tv_sec) - changed.tv_sec) * 1'000'000'000 + now.tv_nsec - changed.tv_nsec >
           kTickNs;
}

// The names of a held kind in `folder`, whose state is `st`; with `inKept`,
// a kept folder's (`at`: its name and '/'), copies the program keeps.
Listed listFolder(const Folder& folder, const struct stat& st, bool inKept, const QString& at) {
    Listed listed{st.st_dev, st.st_ino, st.st_ctim, settledAt(st.st_ctim), {}, {}};
    const std::optional<QStringList> names = folder.names();
    // Looked at again at the next look.
    if (!names) listed.settled = false;
    for (const QString& name : names.value_or(QStringList())) {
        const HeldName* kind = heldNameOf(name);
        if (!kind) continue;
        const NameOnDisk itself = folder.describe(name);
        if (itself.isFolder() && !inKept && kind->kind() == HeldName::Kind::Kept)
            listed.kept.append(name);
        if (itself.kind != NameOnDisk::File && itself.kind != NameOnDisk::Link) continue;
        listed.names.push_back(
            {{itself.device, itself.inode, st.st_dev, st.st_ino, name, folder.pathOf(name),
              itself.kind == NameOnDisk::Link, inKept, kind},
             QFile::encodeName(at + name)});
    }
    return listed;
}

// The listing of the folder of the state `st` (`folder` opens it where it
// must be listed again), taken from `before` where it has not changed since.
template <typename Open>
Listed listedNow(const struct stat& st, const Open& folder, bool inKept, const QString& at,
                 std::vector<Listed>* before) {
    for (Listed& l : *before)
        if (l.device == st.st_dev && l.inode == st.st_ino && l.settled &&
            l.changed.tv_sec == st.st_ctim.tv_sec && l.changed.tv_nsec == st.st_ctim.tv_nsec)
            return std::move(l);
    const Folder opened = folder();
    return opened.isOpen() ? listFolder(opened, st, inKept, at) : Listed{};
}

// Shows `visit` each file the names of `listed` lead to now, `held` their
// held folder.
void visitLeadingNow(Listed* listed, const Folder& held,
                     const std::function<void(const HeldFile&)>& visit) {
    for (auto& [file, from] : listed->names) {
        if (file.link) {
            // Where its links lead now, as the system follows them: a look only.
            struct stat st {};
            if (::fstatat(held.fd(), from.constData(), &st, 0) != 0 || !S_ISREG(st.st_mode))
                continue;
            file.device = st.st_dev;
            file.inode = st.st_ino;
        }
        visit(file);
    }
}

// Shows `visit` every file the program holds now: the names of a held kind
// in each held folder and its kept folders, each listed again only where
// its folder changed since the last look.
void lookAtHeld(const std::function<void(const HeldFile&)>& visit) {
    std::unique_lock lock(listedGuard());
    static std::vector<std::pair<const Folder*, struct stat>> held;
    if (!heldNow(&held)) {
        lock.unlock();
        holdRemovedAgain();
        lock.lock();
        heldNow(&held);
    }
    std::vector<Listed>& before = listedBefore();
    static std::vector<Listed> now;
    now.clear();
    for (const auto& entry : held) {
        // Named, not bound: the lambdas below take it.
        const Folder* folder = entry.first;
        const struct stat& st = entry.second;
        Listed& in = now.emplace_back(listedNow(
            st, [&] { return folder->duplicate(); }, false, QString(), &before));
        visitLeadingNow(&in, *folder, visit);
        // Its kept folders, one level down, as copies the program keeps.
        for (const QString& name : QStringList(in.kept)) {
            struct stat kept {};
            if (::fstatat(folder->fd(), QFile::encodeName(name).constData(), &kept,
                          AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISDIR(kept.st_mode))
                continue;
            Listed& inside = now.emplace_back(listedNow(
                kept, [&] { return folder->folder(name); }, true, name + QLatin1Char('/'),
                &before));
            visitLeadingNow(&inside, *folder, visit);
        }
    }
    before.swap(now);
}

thread_local HeldLook* tLook = nullptr;

}  // namespace

// The look the innermost HeldLook of this thread keeps.
struct LookKept {
    // Shows `visit` every file the program holds, as the look kept on this
    // thread saw it where nothing changed since, else as it is now.
    static void visit(const std::function<void(const HeldFile&)>& visit) {
        HeldLook* look = tLook;
        if (!look) return lookAtHeld(visit);
        // Read before the look, so that a change while it looks takes a new one.
        const unsigned changes = namesChangedHere();
        if (!look->looked_ || look->changes_ != changes) {
            look->files_.clear();
            lookAtHeld([&](const HeldFile& held) { look->files_.push_back(held); });
            look->looked_ = true;
            look->changes_ = changes;
        }
        for (const HeldFile& held : look->files_) visit(held);
    }
};

HeldLook::HeldLook() : outer_(tLook) {
    tLook = this;
}

HeldLook::~HeldLook() {
    tLook = outer_;
}

QString HeldFile::shown() const {
    // A name in a kept folder is a copy, whatever table it was.
    return (link ? QStringLiteral("the file %1 leads to, %2") : QStringLiteral("%1, %2"))
        .arg(path, kept ? held(Held::KeptFolder).what() : kind->what());
}

Standing HeldFile::standing() const {
    return kept ? Standing::CopyOrWork : standingOf(*kind);
}

std::vector<HeldFile> heldFilesNow() {
    std::vector<HeldFile> files;
    LookKept::visit([&](const HeldFile& held) { files.push_back(held); });
    return files;
}

Meant meantAt(const Resolved& file) {
    return heldKindOf(fileNameOf(file.askedPath.isEmpty() ? file.path() : file.askedPath));
}

std::optional<HeldFile> heldAsOther(dev_t device, ino_t inode, Meant meant,
                                    const Resolved* replacing, Reach reach) {
    // A replace gives the name it reaches a new file: a copy kept as a second
    // name of the old one keeps it, unless it is that very name.
    struct stat at {};
    if (replacing && ::fstat(replacing->folder.fd(), &at) != 0) replacing = nullptr;
    const auto keptAside = [&](const HeldFile& held) {
        return replacing && held.kept && !held.link &&
               !(held.nameDevice == at.st_dev && held.nameInode == at.st_ino &&
                 held.name == replacing->name);
    };
    std::vector<HeldFile> names;
    LookKept::visit([&](const HeldFile& held) {
        if (held.device == device && held.inode == inode) names.push_back(held);
    });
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
    bool particular = false, itself = false;
    for (const HeldFile& held : names) {
        particular |= held.standing() == Standing::Particular;
        itself |= held.standing() != Standing::CopyOrWork && !held.link;
    }
    // A copy the program keeps (a name in a kept folder, layout.olf) is a
    // kind of its own, which no step of another kind writes, a table of no
    // particular name (merge.dbf led there) too, unless the file is a table,
    // index or the like under a name that is the file itself (a copy kept as
    // a second name of it). A work name, or a kept file going back, is a
    // step's own while it runs. A table of no particular name may read it as
    // the table it is (the upgrade reads one through its own copy).
    if (!itself && (reach != Reach::Read || standingOf(held(*meant)) != Standing::General))
        for (HeldFile& held : names)
            if (!keptAside(held) &&
                (held.kept ? standingOf(*held.kind) != Standing::CopyOrWork
                           : held.kind->kind() == HeldName::Kind::Kept &&
                                 held.kind->form() == HeldName::Form::Ending) &&
                heldOf(*held.kind) != *meant)
                return std::move(held);
    const Standing as = particular ? Standing::Particular : Standing::General;
    itself = false;
    for (const HeldFile& held : names) itself |= held.standing() == as && !held.link;
    for (HeldFile& held : names)
        if (held.standing() == as && (!itself || !held.link) && heldOf(*held.kind) != *meant)
            return std::move(held);
    return std::nullopt;
}

std::optional<HeldFile> heldNameReached(const Resolved& file, Meant meant) {
    if (!file.throughLink()) return std::nullopt;
    const HeldName* kind = heldNameOf(file.name);
    if (!kind || mayTakeName(*kind, meant)) return std::nullopt;
    const NameOnDisk& there = file.found;
    return HeldFile{there.device, there.inode, 0, 0, file.name, file.path(), false, false, kind};
}

std::optional<HeldFile> heldFileReached(const Resolved& file, Meant meant, Reach reach) {
    if (std::optional<HeldFile> named = heldNameReached(file, meant)) return named;
    const NameOnDisk now = file.folder.describe(file.name);
    if (now.kind != NameOnDisk::File) return std::nullopt;
    return heldAsOther(now.device, now.inode, meant, &file, reach);
}

QString heldRefusal(const Resolved& file, const HeldFile& held) {
    errno = EPERM;
    return file.throughLink()
               ? QStringLiteral("it is a link to %1, which is %2").arg(file.linkText, held.shown())
               : QStringLiteral("it is %1").arg(held.shown());
}

QString heldFileRefusal(const Resolved& file, Meant meant) {
    const std::optional<HeldFile> held = heldFileReached(file, meant);
    return held ? heldRefusal(file, *held) : QString();
}

}  // namespace qf::rt
