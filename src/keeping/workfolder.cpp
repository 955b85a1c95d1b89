#include "keeping/workfolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <cerrno>
#include <cstring>

#include "keeping/setfiles.h"
#include "runtime/fs/atomicfile.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/fs/nameondisk.h"
#include "runtime/table/fileio.h"
#include "runtime/table/tablefiles.h"
#include "runtime/table/tablereplace.h"

namespace qf::shell {

namespace tr = rt::tablereplace;

namespace {

const QString kStagePrefix = QStringLiteral(".qfstage-");
const QString kRunSuffix = QStringLiteral(".run");
const QString kHiddenKept = QStringLiteral("kept");

// True when the files `a` and `b` hold the same bytes, told by content
// alone, wherever and however each is found.
bool sameContent(const QString& a, const QString& b) {
    if (QFileInfo(a).size() != QFileInfo(b).size()) return false;
    const QByteArray hash = rt::contentHash(a);
    return !hash.isEmpty() && hash == rt::contentHash(b);
}

}  // namespace

Stage::~Stage() {
    if (!path_.isEmpty()) rt::removeFolderTree(QDir::cleanPath(path_));
    lock_.release();
}

bool Stage::make(const QString& folder, QString* why) {
    folder_ = folder;
    int cause = EEXIST;  // every name tried was taken
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QString name =
            folder + kStagePrefix +
            QString::number(QRandomGenerator::global()->generate() | 0x80000000u, 36);
        if (!lock_.acquire(name + kRunSuffix)) {
            if (lock_.refusal() != rt::LiveLock::Failed) continue;
            cause = lock_.cause();
            break;
        }
        if (rt::makeSharedFolder(name)) {
            path_ = name + QLatin1Char('/');
            return true;
        }
        cause = errno;
        lock_.release();
        if (!rt::nameTaken(name)) break;
    }
    // In the system's words: the names of the program's work files are no
    // concern of the clerk's.
    *why = QStringLiteral("Cannot make a work folder in %1: %2")
               .arg(folder, QString::fromLocal8Bit(std::strerror(cause)));
    errno = cause;
    return false;
}

bool Stage::makeKept(QString* why, bool hidden) {
    const QString base = folder_ + QStringLiteral("kept-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    for (int n = 2; n < 100; ++n) {
        if (hidden ? !rt::nameTaken(name) && rt::makeSharedFolder(path_ + kHiddenKept, why)
                   : rt::makeSharedFolder(name, why)) {
            kept_ = name + QLatin1Char('/');
            return true;
        }
        if (!rt::nameTaken(name)) break;
        name = base + QStringLiteral("-%1").arg(n);
    }
    *why = QStringLiteral("Cannot make a folder in %1 to keep the files it replaces: %2")
               .arg(folder_, rt::fileio::sysError());
    return false;
}

bool Stage::showKept(QString* why) {
    if (rt::fileio::rename(QFile::encodeName(path_ + kHiddenKept).constData(),
                           QFile::encodeName(QDir::cleanPath(kept_)).constData()) &&
        rt::flushFolderOf(QDir::cleanPath(kept_)))
        return true;
    *why = QStringLiteral("Cannot make a folder in %1 to keep the files it replaces: %2")
               .arg(folder_, rt::fileio::sysError());
    return false;
}

bool Stage::abandoned(const QString& path) {
    return !rt::lockHeld(QDir::cleanPath(path) + kRunSuffix);
}

void removeAbandonedStages(const QString& folder, const QStringList& named) {
    // Each stage once, by its name: found by its folder, its run's lock
    // file or both. A link under a stage's name is never a stage: it goes
    // as a link, and what it leads to is never looked into.
    QStringList stages;
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList({kStagePrefix + QLatin1Char('*')},
                       QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const rt::NameOnDisk found = rt::nameOnDisk(dir.filePath(name));
        if (name.endsWith(kRunSuffix))
            stages.append(name.chopped(kRunSuffix.size()));
        else if (found.isFolder() || found.kind == rt::NameOnDisk::Link)
            stages.append(name);
    }
    stages.removeDuplicates();
    for (const QString& n : named) stages.removeAll(QFileInfo(QDir::cleanPath(n)).fileName());
    for (const QString& name : stages) {
        const QString stage = dir.filePath(name);
        // Removed while we hold its run's lock, so that no run can take it
        // meanwhile; a run that has made its lock file and not yet locked
        // it finds the file gone and makes another.
        rt::LiveLock run;
        if (!run.acquire(stage + kRunSuffix)) continue;
        rt::reachStep(QStringLiteral("work folder removing"), stage);
        const rt::NameOnDisk found = rt::nameOnDisk(stage);
        if (found.isFolder() || found.kind == rt::NameOnDisk::Link) rt::removeWorkName(stage);
    }
}

void removeEmptyKept(const QString& folder) {
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList({QStringLiteral("kept-*")}, QDir::Dirs | QDir::NoSymLinks))
        dir.rmdir(name);  // only an empty one goes
}

bool pruneKept(const QString& kept, const QString& folder) {
    const QDir dir(kept);
    // Only a real folder of `folder` is pruned, never one a link leads to.
    if (!rt::nameOnDisk(QDir::cleanPath(kept)).isFolder()) return false;
    // A kept file goes only with its whole pair: while the table or the
    // memo file kept beside it differs from the one in place, both stay.
    // A link is no kept file: it stays where it is, and so does the folder.
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    QSet<QString> differing;  // tables by name, in lower case
    for (const QFileInfo& fi : files)
        if (fi.suffix().compare(QStringLiteral("ntx"), Qt::CaseInsensitive) != 0 &&
            !sameContent(fi.filePath(), fileIn(folder, fi.fileName())))
            differing.insert(fi.completeBaseName().toLower());
    for (const QFileInfo& fi : files) {
        const QString table = fileIn(folder, fi.completeBaseName() + QStringLiteral(".dbf"));
        if (tr::leftover(table, rt::memoFilePath(table)) == tr::Leftover::Committed) continue;
        if (fi.suffix().compare(QStringLiteral("ntx"), Qt::CaseInsensitive) == 0 ||
            !differing.contains(fi.completeBaseName().toLower()))
            QFile::remove(fi.filePath());
    }
    QDir().rmdir(kept);
    return dir.exists();
}

}  // namespace qf::shell
