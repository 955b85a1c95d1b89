#include "keeping/workfolder.h"

#include <sys/stat.h>

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <cerrno>
#include <optional>

#include "keeping/setfiles.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/fs/heldnames.h"
#include "runtime/fs/nameondisk.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/remedies.h"
#include "runtime/fs/resolve.h"
#include "runtime/table/tablefiles.h"
#include "runtime/table/tablereplace.h"

namespace qf::shell {

namespace tr = rt::tablereplace;

namespace {

// A work folder, its lock beside it, and a kept- folder or a file kept
// beside a table, named by when it was made.
const rt::HeldName& kStageName = rt::held(rt::Held::StageFolder);
const rt::HeldName& kKeptName = rt::held(rt::Held::KeptFolder);
const QString& kStagePrefix = kStageName.prefix();
const QString kRunSuffix = QStringLiteral(".run");
const QString kHiddenKept = QStringLiteral("kept");

// True when the kept file `name` of `kept` holds the bytes of the file the
// name `inPlace` of `folder` stands for (links followed by the link rule),
// told by content alone.
bool sameContent(const rt::Folder& kept, const QString& name, const rt::Folder& folder,
                 const QString& inPlace) {
    const std::optional<rt::Resolved> file = rt::resolve(folder, inPlace);
    if (!file) return false;
    const std::optional<qint64> size = kept.fileSize(name);
    if (!size || size != file->folder.fileSize(file->name)) return false;
    const QByteArray hash = rt::contentHash(kept, name);
    return !hash.isEmpty() && hash == rt::contentHash(file->folder, file->name);
}

// The name of a kept- folder made now, the `n`-th tried.
QString keptNameNow(int n) {
    const QString base = kKeptName.prefix() +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    return n == 1 ? base : base + QStringLiteral("-%1").arg(n);
}

}  // namespace

Stage::~Stage() {
    // Emptied through its own handle, then its name removed only while it
    // names an empty folder: a name swapped meanwhile for a link, or for
    // another's folder, leaves what that leads to alone.
    if (!name_.isEmpty()) {
        for (const QString& name : work_.names().value_or(QStringList())) work_.clear(name);
        home_.removeEmptyFolder(name_);
    }
    lock_.release();
}

bool Stage::make(const rt::Folder& folder, QString* why) {
    folder_ = shownPath(folder);
    QString words;
    home_ = folder.duplicate(&words);
    int cause = home_.isOpen() ? EEXIST : errno;  // every name tried was taken
    for (int attempt = 0; home_.isOpen() && attempt < 10; ++attempt) {
        const QString name =
            kStagePrefix +
            QString::number(QRandomGenerator::global()->generate() | 0x80000000u, 36);
        if (!lock_.acquire(home_, name + kRunSuffix)) {
            if (lock_.refusal() != rt::LiveLock::Failed) continue;
            cause = lock_.cause();
            break;
        }
        if (home_.makeFolder(name)) {
            // Entered through a handle of its own: the name may be swapped
            // for a link later, the folder made here stays the one used.
            work_ = home_.folder(name);
            if (work_.isOpen()) {
                name_ = name;
                path_ = folder_ + name + QLatin1Char('/');
                rt::reachStep(QStringLiteral("work folder made"), path_);
                return true;
            }
            cause = errno;
            home_.removeFolder(name);
            lock_.release();
            break;
        }
        cause = errno;
        lock_.release();
        if (home_.describe(name).kind == rt::NameOnDisk::Nothing) break;
    }
    // In the system's words: the names of the program's work files are no
    // concern of the clerk's.
    *why =
        QStringLiteral("Cannot make a work folder in %1: %2").arg(folder_, rt::systemWords(cause));
    errno = cause;
    return false;
}

bool Stage::makeKept(QString* why, bool hidden) {
    QString words;
    for (int n = 1; n < 100; ++n) {
        const QString name = keptNameNow(n);
        if (home_.describe(name).kind != rt::NameOnDisk::Nothing) continue;
        const rt::Folder& in = hidden ? work_ : home_;
        const QString made = hidden ? kHiddenKept : name;
        if (in.makeFolder(made, &words)) {
            keptFolder_ = in.folder(made, &words);
            if (!keptFolder_.isOpen()) break;
            keptName_ = name;
            kept_ = folder_ + name + QLatin1Char('/');
            return true;
        }
        if (errno != EEXIST) break;
    }
    const int cause = errno;
    *why = QStringLiteral("Cannot make a folder in %1 to keep the files it replaces: %2")
               .arg(folder_, words);
    errno = cause;
    return false;
}

bool Stage::showKept(QString* why) {
    // Its name only where nothing has it: a name taken meanwhile (a link put
    // there) is never replaced, and the run is refused naming it.
    QString words;
    if (work_.rename(kHiddenKept, home_, keptName_, rt::Folder::Replace::Never, &words) &&
        home_.flush(&words)) {
        keptFolder_.renamedTo(home_.pathOf(keptName_));
        return true;
    }
    const int cause = errno;
    *why = QStringLiteral("Cannot make a folder in %1 to keep the files it replaces: %2")
               .arg(folder_, words);
    errno = cause;
    return false;
}

bool Stage::abandoned(const rt::Folder& folder, const QString& name) {
    return !rt::lockHeld(folder, name + kRunSuffix);
}

void removeAbandonedStages(const rt::Folder& folder, const QStringList& named) {
    // Each stage once, by its name: found by its folder, its run's lock
    // file or both. A link under a stage's name is never a stage: it goes
    // as a link, and what it leads to is never looked into.
    const std::optional<QStringList> names = folder.names();
    if (!names) return;
    QStringList stages;
    for (const QString& name : *names) {
        if (!name.startsWith(kStagePrefix)) continue;
        const rt::NameOnDisk found = folder.describe(name);
        if (name.endsWith(kRunSuffix))
            stages.append(name.chopped(kRunSuffix.size()));
        else if (found.isFolder() || found.kind == rt::NameOnDisk::Link)
            stages.append(name);
    }
    stages.removeDuplicates();
    for (const QString& n : named) stages.removeAll(rt::fileNameOf(n));
    for (const QString& name : stages) {
        // Removed while we hold its run's lock, so that no run can take it
        // meanwhile; a run that has made its lock file and not yet locked
        // it finds the file gone and makes another.
        rt::LiveLock run;
        if (!run.acquire(folder, name + kRunSuffix)) continue;
        rt::reachStep(QStringLiteral("work folder removing"), folder.pathOf(name));
        const rt::NameOnDisk found = folder.describe(name);
        if (found.isFolder() || found.kind == rt::NameOnDisk::Link) folder.clear(name);
    }
}

void removeEmptyKept(const rt::Folder& folder) {
    const std::optional<QStringList> names = folder.names();
    if (!names) return;
    for (const QString& name : *names)
        if (name.startsWith(kKeptName.prefix()))
            folder.removeEmptyFolder(name);  // only an empty real folder goes
}

bool pruneKept(const rt::Folder& folder, const QString& kept) {
    // Only a real folder of `folder` is pruned, entered once through a
    // handle of its own: never one a link leads to, and never through a name
    // swapped for a link meanwhile.
    if (!rt::Folder::plainName(kept) || !folder.describe(kept).isFolder()) return false;
    const rt::Folder in = folder.folder(kept);
    if (!in.isOpen()) return false;
    const std::optional<QStringList> names = in.names();
    if (!names) return true;
    const auto isIndex = [](const QString& name) {
        return name.endsWith(QStringLiteral(".ntx"), Qt::CaseInsensitive);
    };
    const auto tableOf = [](const QString& name) { return rt::baseNameOf(name).toLower(); };
    // A kept file goes only with its whole pair: while the table or the
    // memo file kept beside it differs from the one in place, both stay.
    // A link is no kept file: it stays where it is, and so does the folder.
    QStringList files;
    for (const QString& name : *names)
        if (in.describe(name).kind == rt::NameOnDisk::File) files.append(name);
    QSet<QString> differing;  // tables by name, in lower case
    for (const QString& name : files) {
        if (isIndex(name)) continue;
        rt::reachStep(QStringLiteral("kept file hashing"), in.pathOf(name));
        if (!sameContent(in, name, folder, rt::nameIn(folder, name)))
            differing.insert(tableOf(name));
    }
    for (const QString& name : files) {
        const QString base = rt::baseNameOf(name);
        const std::optional<tr::TableFiles> pair =
            tr::reach(folder, rt::nameIn(folder, base + QStringLiteral(".dbf")),
                      rt::nameIn(folder, base + QStringLiteral(".dbt")), nullptr);
        if (pair && tr::leftover(*pair) == tr::Leftover::Committed) continue;
        if (isIndex(name) || !differing.contains(tableOf(name))) in.remove(name);
    }
    folder.removeEmptyFolder(kept);
    return folder.describe(kept).isFolder();
}

}  // namespace qf::shell
