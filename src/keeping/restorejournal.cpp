#include "keeping/restorejournal.h"

#include <sys/stat.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>

#include "keeping/putright.h"
#include "keeping/recordednames.h"
#include "keeping/setfiles.h"
#include "keeping/workfolder.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/resolve.h"

namespace qf::shell {

namespace {

const char* const kStates[] = {"waiting", "placing", "placed",   "goingBack",
                               "back",    "stays",   "committed"};

// A kept file's name as the journal writes it: relative to its folder, in
// its kept- folder.
QString keptFileName(const QString& kept, const QString& name) {
    return name.isEmpty() ? QString() : kept + QLatin1Char('/') + name;
}

// A pair's entry as the journal writes it.
QJsonObject entryJson(const RestoreNote::Entry& e) {
    QJsonObject t{{QStringLiteral("name"), e.name},
                  {QStringLiteral("file"), e.file},
                  {QStringLiteral("memo"), e.old.memo},
                  {QStringLiteral("keptTable"), keptFileName(e.old.kept, e.old.keptTable)},
                  {QStringLiteral("keptMemo"), keptFileName(e.old.kept, e.old.keptMemo)},
                  {QStringLiteral("onlyCopy"), e.old.onlyCopy},
                  {QStringLiteral("state"), QLatin1String(kStates[int(e.state)])}};
    // A file that was not there is written empty; what is not known is left out.
    const auto put = [&](const char* key, const QByteArray& value) {
        if (!value.isEmpty())
            t.insert(QLatin1String(key), value == kNoFile ? QString() : QString::fromLatin1(value));
    };
    put("backup", e.backup.table);
    put("backupMemo", e.backup.memo);
    put("old", e.old.marks.table);
    put("oldMemo", e.old.marks.memo);
    // Files kept beside those in place, where their links lead.
    if (!e.old.besideTable.isEmpty()) t.insert(QStringLiteral("besideTable"), e.old.besideTable);
    if (!e.old.besideMemo.isEmpty()) t.insert(QStringLiteral("besideMemo"), e.old.besideMemo);
    return t;
}

bool writeNote(const rt::Folder& folder, const RestoreNote& note, QString* why) {
    QJsonObject o;
    o.insert(QStringLiteral("from"), note.from);
    o.insert(QStringLiteral("failed"), note.failed);
    o.insert(QStringLiteral("stages"), toJson(note.stages));
    o.insert(QStringLiteral("kept"),
             note.kept.isEmpty() ? QString() : note.kept + QLatin1Char('/'));
    QStringList earlierKept;
    for (const QString& kept : note.earlierKept) earlierKept.append(kept + QLatin1Char('/'));
    o.insert(QStringLiteral("earlierKept"), toJson(earlierKept));
    o.insert(QStringLiteral("run"), note.run);
    o.insert(QStringLiteral("whole"), note.whole);
    // What a put-right has handled is recorded as it goes, before its outcome.
    if (!note.found.isEmpty()) o.insert(QStringLiteral("found"), toJson(note.found));
    if (!note.stayed.isEmpty()) o.insert(QStringLiteral("stayed"), toJson(note.stayed));
    if (!note.altered.isEmpty()) {
        QJsonObject altered;
        for (auto it = note.altered.begin(); it != note.altered.end(); ++it)
            altered.insert(it.key(), it.value());
        o.insert(QStringLiteral("altered"), altered);
    }
    if (!note.outcome.isEmpty()) {
        o.insert(QStringLiteral("outcome"), note.outcome);
        o.insert(QStringLiteral("told"), toJson(note.told));
    }
    const auto entries = [](const QList<RestoreNote::Entry>& list) {
        QJsonArray tables;
        for (const RestoreNote::Entry& e : list) tables.append(entryJson(e));
        return tables;
    };
    o.insert(QStringLiteral("tables"), entries(note.tables));
    // Entries of restores before it whose copies kept beside are still there.
    if (!note.earlierBeside.isEmpty())
        o.insert(QStringLiteral("earlierBeside"), entries(note.earlierBeside));
    return rt::writeRecord(folder, kRestoreNoteName,
                           QJsonDocument(o).toJson(QJsonDocument::Compact), why, dataFileNames());
}

}  // namespace

bool RestoreNote::running(const rt::Folder& folder) const {
    for (const QString& s : stages)
        if (!Stage::abandoned(folder, s)) return true;
    return false;
}

QStringList RestoreNote::keptFolders() const {
    QStringList all = earlierKept;
    if (!kept.isEmpty()) all.append(kept);
    return all;
}

QString restoreLockPath(const QString& folder) {
    return folder + kRestoreLockName;
}

namespace {

// What the journal of the folder `folder` reads as where the walk did not
// open the folder, errno the cause and `why` its words.
NoteRead unopenedFolder(const QString& folder, const QString& why) {
    NoteRead read;
    // No folder there, or one the walk refuses (another member's link, a
    // link to a file): no restore of this program's kept a journal there,
    // and each step that needs the folder names it with what frees it.
    if (errno == ENOENT || errno == ENOTDIR || errno == EPERM || errno == ELOOP) return read;
    read.state = rt::RecordRead::Damaged;
    // The words are about the folder, which is named.
    read.error = QStringLiteral("Cannot read %1: %2").arg(folder, why);
    return read;
}

}  // namespace

NoteRead readRestoreNote(const QString& folder) {
    QString why;
    const rt::Folder at = rt::openFolder(folder, &why);
    return at.isOpen() ? readRestoreNote(at) : unopenedFolder(folder, why);
}

NoteRead readRestoreNote(const rt::Folder& folder) {
    NoteRead read;
    const QString shown = shownPath(folder);
    // A name that is no file is no journal, whatever it leads to.
    if (const QString what = recordNotAFile(folder, kRestoreNoteName, &read.remedy);
        !what.isEmpty()) {
        read.state = rt::RecordRead::Damaged;
        read.error = what;
        rt::reachStep(QStringLiteral("journal read"), shown);
        return read;
    }
    const rt::RecordRead record = rt::readRecord(folder, kRestoreNoteName);
    read.state = record.state;
    read.error = record.error;
    read.raw = record.raw;
    rt::reachStep(QStringLiteral("journal read"), shown);
    if (record.state != rt::RecordRead::Whole) return read;
    const QJsonObject o = QJsonDocument::fromJson(record.body).object();
    RestoreNote& note = read.note;
    RecordedNames names(folder, folder.pathOf(kRestoreNoteName), true);
    note.from = o.value(QStringLiteral("from")).toString();
    note.failed = o.value(QStringLiteral("failed")).toBool();
    note.stages = names.workFolders(fromJson(o.value(QStringLiteral("stages"))));
    note.kept = names.keptFolder(o.value(QStringLiteral("kept")).toString(), true);
    note.earlierKept = names.keptFolders(fromJson(o.value(QStringLiteral("earlierKept"))));
    note.run = o.value(QStringLiteral("run")).toString();
    note.whole = o.value(QStringLiteral("whole")).toBool();
    note.outcome = o.value(QStringLiteral("outcome")).toString();
    // An earlier release listed the names alone.
    note.found = marksFromJson(o.value(QStringLiteral("found")));
    names.names(note.found.keys());
    note.stayed = names.names(fromJson(o.value(QStringLiteral("stayed"))));
    note.told = fromJson(o.value(QStringLiteral("told")));
    const QJsonObject altered = o.value(QStringLiteral("altered")).toObject();
    for (auto it = altered.begin(); it != altered.end(); ++it)
        note.altered.insert(names.name(it.key()), it.value().toString());
    const auto entryOf = [&](const QJsonObject& t) {
        const auto text = [&](const char* key) { return t.value(QLatin1String(key)).toString(); };
        // An identity written empty is of a file that was not there; one
        // not written (by an earlier release) is not known.
        const auto identity = [&](const char* key) {
            if (!t.contains(QLatin1String(key))) return QByteArray();
            const QByteArray id = text(key).toLatin1();
            return id.isEmpty() ? kNoFile : id;
        };
        RestoreNote::Entry e;
        // Only a table of the set, its file and its own memo file are named.
        e.name = names.table(text("name"));
        e.file = names.fileOf(e.name, text("file"), false);
        e.backup = {identity("backup"), identity("backupMemo")};
        const QString state = t.value(QStringLiteral("state")).toString();
        for (int s = 0; s < int(std::size(kStates)); ++s)
            if (state == QLatin1String(kStates[s])) e.state = PairState(s);
        // An earlier release's "changed": neither pair, the old files kept.
        if (state == QLatin1String("changed")) e.state = PairState::Stays;
        OldPair& old = e.old;
        if (t.contains(QStringLiteral("keptTable"))) {
            old.table = e.file;
            old.memo = names.fileOf(e.name, text("memo"), true);
            const RecordedNames::KeptName keptTable =
                names.keptFileOf(e.name, text("keptTable"), false);
            // Both in one kept folder, or the journal is damaged.
            const RecordedNames::KeptName keptMemo =
                names.keptFileOf(e.name, text("keptMemo"), true, true, keptTable.folder);
            old.kept = keptTable.folder;
            old.keptTable = keptTable.name;
            old.keptMemo = keptMemo.name;
            old.besideTable = names.keptBeside(old.kept, text("besideTable"));
            old.besideMemo = names.keptBeside(old.kept, text("besideMemo"));
        } else if (!names.damaged()) {
            // A note of an earlier release names only the kept folder.
            SetTable named;
            named.table = e.name;
            for (const SetTable& s : setTables())
                if (s.table == e.name) named = s;
            old = oldPairOf(folder, named, note.kept);
            old.table = e.file;
        }
        old.marks = {identity("old"), identity("oldMemo")};
        // A note of an earlier release tells it by where the pair stands.
        old.onlyCopy = t.contains(QStringLiteral("onlyCopy"))
                           ? t.value(QStringLiteral("onlyCopy")).toBool()
                           : onlyKept(e.state);
        return e;
    };
    for (const QJsonValue& v : o.value(QStringLiteral("tables")).toArray())
        note.tables.append(entryOf(v.toObject()));
    for (const QJsonValue& v : o.value(QStringLiteral("earlierBeside")).toArray())
        note.earlierBeside.append(entryOf(v.toObject()));
    // What it names is not known: nothing of it is taken as a path.
    if (names.damaged()) {
        read.state = rt::RecordRead::Damaged;
        read.error = names.error();
        read.note = RestoreNote{};
    }
    return read;
}

bool RestoreNotes::Version::operator==(const Version& other) const {
    const auto same = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return device == other.device && inode == other.inode && size == other.size &&
           same(modified, other.modified) && same(changed, other.changed);
}

NoteRead RestoreNotes::read(const QString& folder) {
    // The folder is walked once and its journal taken through that handle:
    // its version by an open, which sees what another workstation wrote to a
    // network folder where a look-up may answer from a cache, then what is
    // parsed.
    QString why;
    const rt::Folder at = rt::openFolder(folder, &why);
    if (!at.isOpen()) {
        const int cause = errno;
        const QMutexLocker locked(&mutex_);
        parsed_.remove(folder);
        errno = cause;
        return unopenedFolder(folder, why);
    }
    rt::Fd file = at.openFile(kRestoreNoteName);
    if (!file && errno == ENOENT) {
        const QMutexLocker locked(&mutex_);
        parsed_.remove(folder);
        return {};
    }
    struct stat st {};
    const bool regular = file && ::fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode);
    file.reset();
    // Read after the version was taken, what is parsed is that version or a
    // later one, which the next ask then finds changed.
    if (!regular) return readRestoreNote(at);
    const Version version{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    {
        const QMutexLocker locked(&mutex_);
        const auto it = parsed_.constFind(folder);
        if (it != parsed_.constEnd() && it->version == version) return it->read;
    }
    // Not under the mutex: a test's step hook may open a table meanwhile.
    const NoteRead read = readRestoreNote(at);
    const QMutexLocker locked(&mutex_);
    parsed_.insert(folder, {version, read});
    return read;
}

bool RestoreJournal::hold(const QString& folder, QString* why) {
    QString words;
    const rt::Folder at = rt::openFolder(folder, &words);
    if (at.isOpen()) return hold(at, why);
    const int cause = errno;
    folder_ = folder;
    if (why) *why = QStringLiteral("Cannot open %1: %2").arg(folder, words);
    errno = cause;
    return false;
}

bool RestoreJournal::hold(const rt::Folder& folder, QString* why) {
    folder_ = shownPath(folder);
    at_ = folder.duplicate();
    if (!lock_.acquire(at_, kRestoreLockName, why)) return false;
    found_ = readRestoreNote(at_);
    note_ = found_.state == rt::RecordRead::Whole ? found_.note : RestoreNote{};
    return true;
}

bool RestoreJournal::record(QString* why) {
    if (!lock_.held()) {
        *why = QStringLiteral("The journal of %1 is not held.").arg(folder_);
        return false;
    }
    return writeNote(at_, note_, why);
}

bool RestoreJournal::recordTold(const QString& workstation, QString* why) {
    if (note_.told.contains(workstation)) return true;
    note_.told.append(workstation);
    return record(why);
}

void RestoreJournal::putBack() {
    if (!lock_.held()) return;
    if (found_.state == rt::RecordRead::Absent)
        remove();
    else if (!found_.raw.isNull())
        rt::putRecordBack(at_, kRestoreNoteName, found_.raw, nullptr, dataFileNames());
}

void RestoreJournal::remove() {
    if (lock_.held()) rt::removeRecord(at_, kRestoreNoteName);
}

void RestoreJournal::release() {
    lock_.release();
}

}  // namespace qf::shell
