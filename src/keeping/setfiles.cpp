#include "keeping/setfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>

#include "common/netpath.h"
#include "data/tables.h"
#include "runtime/fs/atomicfile.h"
#include "runtime/fs/journal.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/resolve.h"
#include "runtime/fs/startfolder.h"
#include "runtime/table/fileio.h"
#include "runtime/table/table.h"
#include "runtime/table/tablefiles.h"
#include "runtime/table/tablereplace.h"

namespace qf::shell {

namespace tr = rt::tablereplace;

QList<SetTable> setTables() {
    const QString start = rt::startFolder();
    const QString data = dataFolder();
    return {{QStringLiteral("formats.dbf"), QString(), QStringLiteral("The formats table"),
             QStringLiteral("stock formats"), data::FORMATS::columns(), start},
            {QStringLiteral("layout.dbf"), QStringLiteral("layout.dbt"),
             QStringLiteral("The layouts table"), QStringLiteral("designs"),
             data::LAYOUTS::columns(), data},
            {QStringLiteral("prayers.dbf"), QStringLiteral("prayers.dbt"),
             QStringLiteral("The prayer library"), QStringLiteral("prayers"),
             data::CPPRAYERS::columns(), data},
            {QStringLiteral("maildata.dbf"), QString(), QStringLiteral("The address book"),
             QStringLiteral("addresses"), data::MAILDATA::columns(), data}};
}

QList<DataFile> dataFileSet() {
    QList<DataFile> files;
    for (const SetTable& t : setTables())
        for (const QString& name : filesOf(t)) files.append({name, t.folder});
    return files;
}

QString dataFolder() {
    return tablesFolderPath(sharedTablesFolder());
}

bool sameFolder(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    if (ca.isEmpty() || cb.isEmpty()) return false;
    if (ca == cb) return true;
    // The same folder reached by another mount or link.
    struct stat sa {};
    struct stat sb {};
    if (::stat(QFile::encodeName(ca).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(cb).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

QStringList filesOf(const SetTable& t) {
    return t.memo.isEmpty() ? QStringList{t.table} : QStringList{t.table, t.memo};
}

QString fileIn(const QString& folder, const QString& name) {
    return rt::resolvePath(name, folder);
}

QString prayerIndexIn(const QString& folder) {
    return fileIn(folder, QStringLiteral("prname.ntx"));
}

QString standsFor(const QString& path) {
    const std::optional<rt::Resolved> found = rt::resolve(path);
    return found ? found->path() : path;
}

QString replaceThroughLinkRefusal(const QString& path) {
    QString why;
    const std::optional<rt::Resolved> found = rt::resolve(path, &why);
    if (!found) return why;
    return found->throughLink() ? rt::replaceRefusal(*found) : QString();
}

QStringList liveFolders() {
    QStringList folders{rt::startFolder()};
    if (!sameFolder(dataFolder(), rt::startFolder())) folders.append(dataFolder());
    return folders;
}

QString liveFolderOf(const QString& folder) {
    for (const QString& live : liveFolders())
        if (live == folder || sameFolder(live, folder)) return live;
    return folder;
}

bool isLiveFolder(const QString& folder) {
    return sameFolder(folder, rt::startFolder()) || sameFolder(folder, dataFolder());
}

QString checkedOpen(rt::Table& table, const QString& file, const SetTable& t, bool* wrongKind) {
    if (!table.open(file, {true, true})) return table.lastError();
    QString why = data::columnProblem(table, t.columns);
    if (why.isEmpty() && !table.verify()) why = table.lastError();
    if (why.isEmpty()) {
        why = data::kindProblem(table, t.columns, t.what.toLower());
        if (wrongKind) *wrongKind = !why.isEmpty();
    }
    if (!why.isEmpty()) table.close();
    return why;
}

namespace {

// Gives the staged copy `staged` the mode (and, where the process may, the
// owner) of `target`, the file it is to replace, or the mode of a new file
// when there is none: a backup on read-only media must not make read-only
// tables.
bool giveModeOf(const QString& staged, const QString& target, QString* why) {
    const int fd = ::open(QFile::encodeName(staged).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = QStringLiteral("Cannot open %1: %2").arg(staged, rt::fileio::sysError());
        return false;
    }
    const bool ok = rt::keepFileMode(fd, target, why);
    ::close(fd);
    return ok;
}

}  // namespace

bool copyTable(const SetTable& t, const QString& from, const QString& to, QString* why,
               const QString& modeFrom) {
    for (const QString& name : filesOf(t)) {
        if (!rt::fileCopy(fileIn(from, name), to + name, why)) return false;
        if (!modeFrom.isEmpty() && !giveModeOf(to + name, fileIn(modeFrom, name), why))
            return false;
    }
    return true;
}

bool settleLeftover(const QString& table, QString* why) {
    const QString memo = rt::memoFilePath(table);
    switch (tr::leftover(table, memo)) {
        case tr::Leftover::None:
            return true;
        case tr::Leftover::WorkFiles:
            if (QFileInfo::exists(table)) break;
            return tr::discard(table, memo, why);
        case tr::Leftover::Committed:
            if (!QFileInfo::exists(table)) return tr::finish(table, memo, true, why);
            break;
    }
    tr::ExclusiveHold hold(tr::Asking::Not);
    return hold.take(table, memo, why);
}

QMap<QString, QByteArray> hashesIn(const QString& folder, QString* why) {
    QMap<QString, QByteArray> hashes;
    for (const DataFile& d : dataFileSet()) {
        const QByteArray hash = rt::contentHash(fileIn(folder, d.name), why);
        if (!hash.isEmpty()) hashes.insert(d.name, hash);
    }
    return hashes;
}

}  // namespace qf::shell
