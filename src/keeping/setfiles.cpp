/*
 * Builds the fixed list of tables that make up the data set, finds the folders they live in, and
 * supplies the checks and copies that work on them. Paths become folder handles once, in
 * SetFolders::open(), which must succeed before at() or of() is asked for a folder; later steps go
 * through those handles. Folders and files are compared by device and inode rather than by
 * spelling, so links and second mounts count as the same place. LiveSet takes these identities
 * from an opened SetFolders, and notASetOfItsOwn() checks the names of another set against them.
 * Failures come back as words in `why`, in several places with errno kept for the caller.
 */
#include "keeping/setfiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>
#include <algorithm>
#include <tuple>

#include "common/netpath.h"
#include "data/tables.h"
#include "runtime/fs/heldfiles.h"
#include "runtime/fs/journal.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/resolve.h"
#include "runtime/fs/startfolder.h"
#include "runtime/table/table.h"
#include "runtime/table/tablefiles.h"

namespace qf::shell {

namespace tr = rt::tablereplace;

namespace {

// The set's tables, the formats in the folder `start`, the rest in `data`.
QList<SetTable> setTablesIn(const QString& start, const QString& data) {
    // The order here is the order of every list derived from it. An empty second entry means the
    // table has no memo file, which filesOf(), memoNameIn() and copyTable() test for.
    // linkedFolder() finds the prayers table by its memo name "prayers.dbt", so a change of that
    // name must be made there too.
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

}  // namespace

QList<SetTable> setTables() {
    // Built anew on each call, so the folders are those in force at that moment.
    return setTablesIn(rt::startFolder(), dataFolder());
}

QList<DataFile> dataFileSet() {
    QList<DataFile> files;
    // The four tables give six entries, 1 + 2 + 2 + 1: formats.dbf, layout.dbf, layout.dbt,
    // prayers.dbf, prayers.dbt, maildata.dbf.
    for (const SetTable& t : setTables())
        for (const QString& name : filesOf(t)) files.append({name, t.folder});
    return files;
}

QStringList dataFileNames() {
    // By their names alone: no folder is looked for.
    QStringList names;
    // The empty folders only fill SetTable::folder, which filesOf() does not read.
    for (const SetTable& t : setTablesIn({}, {})) names.append(filesOf(t));
    return names;
}

QString dataFolder() {
    return tablesFolderPath(sharedTablesFolder());
}

bool sameFolder(const rt::Folder& a, const rt::Folder& b) {
    // The two structures are compared only after both fstat calls succeeded. A closed handle or a
    // failed look gives false, so false means "not shown to be the same", not "known to differ".
    struct stat sa {};
    struct stat sb {};
    return a.isOpen() && b.isOpen() && ::fstat(a.fd(), &sa) == 0 && ::fstat(b.fd(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool sameFolder(const QString& a, const QString& b) {
    // Each path walked once to a handle, then told by the folder's identity:
    // the same folder reached by another mount or link too.
    return sameFolder(rt::openFolder(a), rt::openFolder(b));
}

QStringList filesOf(const SetTable& t) {
    return t.memo.isEmpty() ? QStringList{t.table} : QStringList{t.table, t.memo};
}

QString fileIn(const QString& folder, const QString& name) {
    return rt::resolvePath(name, folder);
}

QString shownPath(const rt::Folder& folder) {
    // A path that ends in a slash already, such as the root "/", must not become "//".
    return folder.path().endsWith(QLatin1Char('/')) ? folder.path()
                                                    : folder.path() + QLatin1Char('/');
}

QString prayerIndexIn(const rt::Folder& folder) {
    return rt::nameIn(folder, QStringLiteral("prname.ntx"));
}

QStringList liveFolders() {
    QStringList folders{rt::startFolder()};
    // A data folder that cannot be opened compares as another folder and so is listed;
    // SetFolders::open() then fails on it with its name, instead of the run going on without it.
    if (!sameFolder(dataFolder(), rt::startFolder())) folders.append(dataFolder());
    return folders;
}

QString liveFolderOf(const QString& folder) {
    // Equal spelling is tried first: it saves walking the paths, and it matches a live folder that
    // cannot be opened now. The start folder comes first, so a data folder that is a link to it
    // yields the start folder's path.
    for (const QString& live : liveFolders())
        if (live == folder || sameFolder(live, folder)) return live;
    return folder;
}

bool isLiveFolder(const QString& folder) {
    return sameFolder(folder, rt::startFolder()) || sameFolder(folder, dataFolder());
}

rt::Folder linkedFolder(const rt::Folder& live) {
    // The names a restore replaces here: those of the tables this folder
    // holds, each of the set's folders told by its handle (a folder held for
    // the run is not walked again).
    QStringList names;
    // The tables name at most two different folder paths, so remembering each answer keeps it to
    // two walks for four tables.
    std::map<QString, bool> here;  // by the set's folder path
    for (const SetTable& t : setTables()) {
        auto it = here.find(t.folder);
        if (it == here.end())
            it = here.emplace(t.folder, sameFolder(live, rt::openFolder(t.folder))).first;
        // With separate start and data folders, a handle on the start folder leaves only
        // formats.dbf to check, and one on the data folder the other three tables.
        if (!it->second) continue;
        names.append(tableNameIn(live, t));
        if (!t.memo.isEmpty()) names.append(memoNameIn(live, t));
        if (t.memo != QStringLiteral("prayers.dbt")) continue;
        // An index here that is no link would stay as it is, never built
        // for the new prayers: only a link leads to where it is built.
        const QString index = prayerIndexIn(live);
        // Three outcomes: a link joins the names that must lead to the common folder, a missing
        // index is passed over, and anything else makes the whole answer an invalid folder.
        const rt::NameOnDisk::Kind kind = live.describe(index).kind;
        if (kind == rt::NameOnDisk::Link)
            names.append(index);
        else if (kind != rt::NameOnDisk::Nothing)
            return {};
    }
    // The first file's folder becomes the measure for the rest; a single name that fails any test
    // ends the search with an invalid folder. A link whose target is missing still counts, since
    // the folder it leads to is known.
    std::optional<rt::Resolved> first;
    for (const QString& name : names) {
        std::optional<rt::Resolved> file = rt::resolve(live, name);
        if (!file || !file->throughLink() || file->name != name ||
            (file->found.kind != rt::NameOnDisk::File &&
             file->found.kind != rt::NameOnDisk::Nothing) ||
            (first && !sameFolder(first->folder, file->folder)))
            return {};
        // `file` is moved from here, which is why this comes after the last test that reads it.
        if (!first) first = std::move(file);
    }
    // One this user may not write either is the folder all the same: a
    // Restore is refused there, naming the folder whose right frees it.
    if (!first || !rt::reachRefusal(first->folder, rt::Reach::Write).isEmpty()) return {};
    return std::move(first->folder);
}

Lodging restoreLodging(const rt::Folder& live, const QString& path) {
    // The result owns its handle while `live` belongs to the caller, hence the duplicate.
    if (!live.isOpen() || live.mayWrite()) return {live.duplicate(), path, false};
    rt::Folder linked = linkedFolder(live);
    if (!linked.isOpen()) return {live.duplicate(), path, false};
    // The path must be taken before `linked` is moved into the result.
    const QString shown = shownPath(linked);
    return {std::move(linked), shown, true};
}

Lodging restoreLodging(const QString& folder) {
    return restoreLodging(rt::openFolder(folder), folder);
}

bool SetFolders::open(QString* why, QString* at) {
    // Clearing first lets the object be opened again. After a failure it keeps the folders opened
    // before the failing one, and paths() lists just those.
    folders_.clear();
    for (const QString& live : liveFolders()) {
        QString words;
        rt::Folder folder = rt::openFolder(live, &words, at);
        if (!folder.isOpen()) {
            // Building the message may change errno, so the cause is saved first and put back
            // after it.
            const int cause = errno;
            *why = QStringLiteral("Cannot open %1: %2").arg(live, words);
            errno = cause;
            return false;
        }
        folders_.emplace(live, std::move(folder));
    }
    return true;
}

QStringList SetFolders::paths() const {
    // In liveFolders()' order: the start folder first.
    QStringList all = liveFolders();
    // liveFolders() is asked afresh and may name a folder that open() did not reach; dropping it
    // keeps every returned path valid for at().
    all.removeIf([&](const QString& live) { return !folders_.count(live); });
    return all;
}

const rt::Folder& SetFolders::at(const QString& live) const {
    // std::map::at throws std::out_of_range for a path that is not a key, so callers pass an entry
    // of paths(), spelled the same way.
    return folders_.at(live);
}

const rt::Folder& SetFolders::of(const SetTable& t) const {
    // The map is keyed by liveFolders()' spelling. Where the data folder is a link to the start
    // folder, t.folder is no key, and liveFolderOf() turns it into the one that is.
    return folders_.at(liveFolderOf(t.folder));
}

QString tableNameIn(const rt::Folder& folder, const SetTable& t) {
    return rt::nameIn(folder, t.table);
}

QString memoNameIn(const rt::Folder& folder, const SetTable& t) {
    // A table without a memo file still gets a name here, because tr::reach() takes a pair. It is
    // made from the table's base name as the disk spells it: FORMATS.DBF leads to a lookup of
    // FORMATS.dbt.
    return t.memo.isEmpty()
               ? rt::nameIn(folder, rt::baseNameOf(tableNameIn(folder, t)) + QStringLiteral(".dbt"))
               : rt::nameIn(folder, t.memo);
}

LiveSet::LiveSet(const SetFolders& live) {
    // An empty `name` stands for the folder behind `fd` itself; otherwise the entry of that name
    // is looked at without following a link. What cannot be looked at is not added.
    const auto add = [](QList<Identity>& to, int fd, const QString& name, const QString& path,
                        const QString& what = QString()) {
        struct stat st {};
        const int looked = name.isEmpty() ? ::fstat(fd, &st)
                                          : ::fstatat(fd, QFile::encodeName(name).constData(), &st,
                                                      AT_SYMLINK_NOFOLLOW);
        if (looked != 0) return;
        // The first entry for an identity wins. The live folders are added before the folders the
        // files' links lead to, so messages show a live folder by its own path.
        for (const Identity& i : to)
            if (i.is(st.st_dev, st.st_ino)) return;
        to.append({st.st_dev, st.st_ino, path, what});
    };
    for (const QString& path : live.paths()) {
        const rt::Folder& folder = live.at(path);
        add(folders_, folder.fd(), QString(), rt::cleanPath(path));
    }
    for (const SetTable& t : setTables()) {
        const std::optional<tr::TableFiles> files = reachTable(live.of(t), t, nullptr);
        if (!files) continue;
        for (const rt::Resolved* file : {&files->table, &files->memo}) {
            // The pair has a memo part even for a table that has none, and that part is no file of
            // the set.
            if (file == &files->memo && t.memo.isEmpty()) continue;
            // This is the folder the file really lies in once links are followed, which may be
            // none of the live folders; it counts as a folder of the data files too.
            add(folders_, file->folder.fd(), QString(), rt::cleanPath(file->folder.path()));
            const rt::HeldName* held = rt::heldNameOf(file == &files->table ? t.table : t.memo);
            if (file->found.kind == rt::NameOnDisk::File)
                add(files_, file->folder.fd(), file->name, file->path(),
                    held ? held->what() : QString());
        }
    }
    // Every other file the program holds: the prayers' index, the settings
    // table, the orders, the records and kept copies, as their links lead.
    for (const rt::HeldFile& held : rt::heldFilesNow())
        if (std::none_of(files_.begin(), files_.end(),
                         [&](const Identity& i) { return i.is(held.device, held.inode); }))
            files_.append({held.device, held.inode, held.shown(), held.kind->what()});
}

QString LiveSet::reaches(const QString& shown, const rt::Resolved& file) const {
    const QString link = file.throughLink()
                             ? QStringLiteral("%1 is a link to %2, ").arg(shown, file.linkText)
                             : QString();
    // The thing found is compared first and the folder holding it afterwards, so the more exact
    // sentence wins. A name with nothing under it skips this part and can still be told by its
    // folder.
    const rt::NameOnDisk& found = file.found;
    if (found.kind == rt::NameOnDisk::File || found.isFolder())
        for (const Identity& i : found.isFolder() ? folders_ : files_)
            if (i.is(found.device, found.inode)) {
                if (found.isFolder())
                    return QStringLiteral("%1which is %2, a folder of the data files")
                        .arg(link.isEmpty() ? shown + QStringLiteral(" is ") : link, i.path);
                if (link.isEmpty())
                    return QStringLiteral("%1 is %2 itself, under a second name")
                        .arg(shown, i.path);
                // A link that spells the file's path is told what the file is.
                return QStringLiteral("%1which is %2")
                    .arg(link, rt::cleanPath(file.linkText) == i.path && !i.what.isEmpty()
                                   ? i.what
                                   : i.path);
            }
    // Reached for a missing file, or one that is no known data file. A missing layout.dbf inside a
    // live folder is still told, as "layout.dbf is in <folder>, a folder of the data files", since
    // writing it would put a file among the live ones.
    struct stat st {};
    if (::fstat(file.folder.fd(), &st) != 0) return {};
    for (const Identity& i : folders_)
        if (i.is(st.st_dev, st.st_ino))
            return QStringLiteral("%1in %2, a folder of the data files")
                .arg(link.isEmpty() ? shown + QStringLiteral(" is ") : link, i.path);
    return {};
}

QStringList notASetOfItsOwn(const LiveSet& live, const QStringList& names,
                            const QList<const rt::Resolved*>& files) {
    QStringList told;
    // `names` and `files` run in parallel: names[i] must be the name that files[i] was reached by.
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (const QString words = live.reaches(names[i], *files[i]); !words.isEmpty()) {
            told.append(words);
            // One sentence per name is enough: a name already told as live is not compared with
            // the earlier names as well.
            continue;
        }
        const rt::NameOnDisk& found = files[i]->found;
        if (found.kind != rt::NameOnDisk::File) continue;
        // Two names of the set that are one file: a step would write one
        // table over the other.
        for (qsizetype j = 0; j < i; ++j)
            if (files[j]->found.kind == rt::NameOnDisk::File &&
                files[j]->found.device == found.device && files[j]->found.inode == found.inode) {
                // The message should name a link where there is one: the later name if it is a
                // link, else the earlier. If neither is, the two are plain second names of one
                // file and the other wording is used.
                const rt::Resolved& linked = files[i]->throughLink() ? *files[i] : *files[j];
                const QString& linkName = files[i]->throughLink() ? names[i] : names[j];
                told.append(linked.throughLink()
                                ? QStringLiteral("%1 and %2 are one file: %3 is a link to %4")
                                      .arg(names[j], names[i], linkName, linked.linkText)
                                : QStringLiteral("%1 and %2 are one file, under two names")
                                      .arg(names[j], names[i]));
                // Stopping at the first match keeps it to one sentence per name: three names on
                // one file give two sentences, the second and the third each told against the
                // first.
                break;
            }
    }
    return told;
}

std::optional<tr::TableFiles> reachTable(const rt::Folder& folder, const SetTable& t, QString* why,
                                         QString* where) {
    tr::Unreached unreached;
    std::optional<tr::TableFiles> files =
        tr::reach(folder, tableNameIn(folder, t), memoNameIn(folder, t), &unreached);
    if (!files) {
        // Saved before the strings are built, which may change errno, and restored for the caller.
        const int cause = errno;
        if (why) *why = QStringLiteral("Cannot open %1: %2").arg(unreached.name, unreached.why);
        if (where) *where = unreached.at;
        errno = cause;
    }
    return files;
}

QByteArray identityOf(const rt::Folder& folder, const QString& name, QString* why) {
    // Absence is answered before hashing, so an empty result is left to mean that something is
    // there but could not be read.
    if (name.isEmpty() || folder.describe(name).kind == rt::NameOnDisk::Nothing) return kNoFile;
    return rt::contentHash(folder, name, why);
}

QByteArray identityOf(const rt::Resolved& file, QString* why) {
    return identityOf(file.folder, file.name, why);
}

QString checkedOpen(rt::Table& table, const rt::Folder& folder, const QString& name,
                    const SetTable& t, bool* wrongKind) {
    if (!table.open(folder, name, {true, true})) return table.lastError();
    // The columns are compared before verify() reads through the table, and the kind is judged
    // only when both pass. So `wrongKind` is written only for a table that reads; the caller must
    // set it beforehand.
    QString why = data::columnProblem(table, t.columns);
    if (why.isEmpty() && !table.verify()) why = table.lastError();
    if (why.isEmpty()) {
        why = data::kindProblem(table, t.columns, t.what.toLower());
        if (wrongKind) *wrongKind = !why.isEmpty();
    }
    // An open table is handed back only together with an empty answer.
    if (!why.isEmpty()) table.close();
    return why;
}

bool copyTable(const SetTable& t, const tr::TableFiles& from, const rt::Folder& to, QString* why,
               const tr::TableFiles* modeFrom, const rt::Folder* readIn) {
    // The table file goes first, then the memo file. If the memo copy fails, the table copy made
    // before it stays in `to`.
    for (const auto& [file, name, target] :
         {std::tuple{&from.table, t.table, modeFrom ? &modeFrom->table : nullptr},
          std::tuple{&from.memo, t.memo, modeFrom ? &modeFrom->memo : nullptr}}) {
        if (name.isEmpty()) continue;
        // A backup on read-only media must not make read-only tables: the
        // copy takes the mode of the file it is to replace.
        if (!rt::copyFile(file->folder, file->name, to, name, rt::Folder::Replace::Allowed, why,
                          target, readIn))
            return false;
    }
    return true;
}

bool settleLeftover(const tr::TableFiles& files, QString* why) {
    // Whether anything has the table's name decides between acting on the leftover directly and
    // going through an exclusive hold.
    const bool there =
        files.table.folder.describe(files.table.name).kind != rt::NameOnDisk::Nothing;
    switch (tr::leftover(files)) {
        case tr::Leftover::None:
            return true;
        case tr::Leftover::WorkFiles:
            // Work files with no table beside them are discarded at once; with a table there, the
            // hold below is taken instead.
            if (there) break;
            return tr::discard(files, why);
        case tr::Leftover::Committed:
            // A committed replace with no table under the name is finished directly. With one
            // there, it too goes through the hold.
            if (!there) return tr::finish(files, true, why);
            break;
    }
    // Reached only when something has the table's name. The result is that of taking the hold,
    // which lasts no longer than this call.
    tr::ExclusiveHold hold(tr::Asking::Not);
    return hold.take(files, why);
}

QMap<QString, QByteArray> hashesIn(const rt::Folder& folder, QString* why) {
    QMap<QString, QByteArray> hashes;
    for (const DataFile& d : dataFileSet()) {
        // All six names are looked for in the one work folder, whatever folder the set lists for
        // them. The hash is asked for directly rather than through identityOf(), so a missing file
        // is left out of the map instead of being entered as kNoFile.
        const QByteArray hash = rt::contentHash(folder, d.name, why);
        if (!hash.isEmpty()) hashes.insert(d.name, hash);
    }
    return hashes;
}

}  // namespace qf::shell
