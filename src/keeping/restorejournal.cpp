#include "keeping/restorejournal.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>

#include "keeping/workfolder.h"
#include "runtime/fs/atomicfile.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/table/tablefiles.h"

namespace qf::shell {

namespace {

const QString kNoteName = QStringLiteral(".qfrestore");

const char* const kStates[] = {"waiting", "placing", "placed",   "goingBack",
                               "back",    "stays",   "committed"};

QJsonArray toJson(const QStringList& list) {
    return QJsonArray::fromStringList(list);
}

QStringList fromJson(const QJsonValue& v) {
    QStringList list;
    for (const QJsonValue& e : v.toArray()) list.append(e.toString());
    return list;
}

// What the journal names lies in its folder, or in a kept- or work folder
// there; it is written relative to that folder, so that every workstation,
// whatever path it reaches the folder by, and a moved or copied folder read
// it of the files beside it.
QString relativeTo(const QString& folder, const QString& path) {
    return path.startsWith(folder) ? path.mid(folder.size()) : path;
}

// What the journal names as `written`, relative to `folder`: as written, or
// of a path an earlier release wrote whole, at whatever path the writer
// reached the folder by, its name and that of a kept- or work folder it
// lies in; a folder keeps its trailing '/'.
QString restOf(const QString& written) {
    if (!QFileInfo(written).isAbsolute()) return written;
    const QString clean = QDir::cleanPath(written);
    const QString tail = written.endsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    const QFileInfo fi(clean);
    const QString parent = QFileInfo(fi.absolutePath()).fileName();
    const bool inWorkOrKept = parent.startsWith(QStringLiteral("kept-")) ||
                              parent.startsWith(QStringLiteral(".qfstage-"));
    return (inWorkOrKept ? parent + QLatin1Char('/') : QString()) + fi.fileName() + tail;
}

// What a journal may name: a file of its folder, a kept- folder or a work
// folder there, or a file in one of those.
enum class Named { File, KeptFolder, WorkFolder, KeptFile };

// Whether `name` is one plain name: no folder in it, nor one of its own.
bool plain(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool namesA(const QString& rest, Named kind) {
    const auto folderNamed = [](QString name, const char* prefix) {
        if (name.endsWith(QLatin1Char('/'))) name.chop(1);
        return plain(name) && name.startsWith(QLatin1String(prefix));
    };
    switch (kind) {
        case Named::File:
            return plain(rest);
        case Named::KeptFolder:
            return folderNamed(rest, "kept-");
        case Named::WorkFolder:
            return folderNamed(rest, ".qfstage-");
        case Named::KeptFile: {
            const qsizetype slash = rest.indexOf(QLatin1Char('/'));
            const QString in = rest.left(slash);
            return slash > 0 && plain(rest.mid(slash + 1)) &&
                   (folderNamed(in, "kept-") || folderNamed(in, ".qfstage-"));
        }
    }
    return false;
}

// The paths in the folder of what a journal names; a name that leaves the
// folder, or is empty where a file must be named, is not taken as a path:
// `bad` keeps the first such, and the journal is damaged.
struct Names {
    explicit Names(const QString& in) : folder(in) {}
    const QString& folder;
    bool damaged = false;
    QString bad;  // the first name that is not

    // The path of `written`, a name of the kind `kind`; empty stays empty
    // where `mayBeEmpty`.
    QString path(const QString& written, Named kind, bool mayBeEmpty = false) {
        if (written.isEmpty() && mayBeEmpty) return {};
        const QString rest = restOf(written);
        if (!namesA(rest, kind)) {
            taken(written);
            return {};
        }
        return folder + rest;
    }
    QStringList paths(const QStringList& written, Named kind) {
        QStringList all;
        for (const QString& w : written) all.append(path(w, kind));
        return all;
    }
    // A plain name, as written.
    QString name(const QString& written) {
        if (!plain(written)) taken(written);
        return written;
    }
    QStringList names(const QStringList& written) {
        for (const QString& w : written) name(w);
        return written;
    }
    void taken(const QString& written) {
        if (!damaged) bad = written;
        damaged = true;
    }
};

QStringList relativeTo(const QString& folder, const QStringList& paths) {
    QStringList written;
    for (const QString& p : paths) written.append(relativeTo(folder, p));
    return written;
}

bool writeNote(const QString& folder, const RestoreNote& note, QString* why) {
    QJsonObject o;
    o.insert(QStringLiteral("from"), note.from);
    o.insert(QStringLiteral("failed"), note.failed);
    o.insert(QStringLiteral("stages"), toJson(relativeTo(folder, note.stages)));
    o.insert(QStringLiteral("kept"), relativeTo(folder, note.kept));
    o.insert(QStringLiteral("earlierKept"), toJson(relativeTo(folder, note.earlierKept)));
    o.insert(QStringLiteral("run"), note.run);
    o.insert(QStringLiteral("whole"), note.whole);
    // What a put-right has handled is recorded as it goes, before its outcome.
    if (!note.found.isEmpty()) {
        QJsonObject found;
        for (auto it = note.found.begin(); it != note.found.end(); ++it)
            found.insert(it.key(), QString::fromLatin1(it.value()));
        o.insert(QStringLiteral("found"), found);
    }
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
    QJsonArray tables;
    for (const RestoreNote::Entry& e : note.tables) {
        QJsonObject t{{QStringLiteral("name"), e.name},
                      {QStringLiteral("file"), relativeTo(folder, e.file)},
                      {QStringLiteral("memo"), relativeTo(folder, e.old.memo)},
                      {QStringLiteral("keptTable"), relativeTo(folder, e.old.keptTable)},
                      {QStringLiteral("keptMemo"), relativeTo(folder, e.old.keptMemo)},
                      {QStringLiteral("onlyCopy"), e.old.onlyCopy},
                      {QStringLiteral("state"), QLatin1String(kStates[int(e.state)])}};
        // A file that was not there is written empty; what is not known is left out.
        const auto put = [&](const char* key, const QByteArray& value) {
            if (!value.isEmpty())
                t.insert(QLatin1String(key),
                         value == kNoFile ? QString() : QString::fromLatin1(value));
        };
        put("backup", e.backup.table);
        put("backupMemo", e.backup.memo);
        put("old", e.old.marks.table);
        put("oldMemo", e.old.marks.memo);
        tables.append(t);
    }
    o.insert(QStringLiteral("tables"), tables);
    return rt::writeRecord(folder + kNoteName, QJsonDocument(o).toJson(QJsonDocument::Compact),
                           why);
}

}  // namespace

bool RestoreNote::running() const {
    for (const QString& s : stages)
        if (!Stage::abandoned(s)) return true;
    return false;
}

QStringList RestoreNote::keptFolders() const {
    QStringList all = earlierKept;
    if (!kept.isEmpty()) all.append(kept);
    return all;
}

QString restoreLockPath(const QString& folder) {
    return folder + kNoteName + QStringLiteral(".lock");
}

NoteRead readRestoreNote(const QString& folder) {
    NoteRead read;
    const rt::RecordRead record = rt::readRecord(folder + kNoteName);
    read.state = record.state;
    read.error = record.error;
    read.raw = record.raw;
    rt::reachStep(QStringLiteral("journal read"), folder);
    if (record.state != rt::RecordRead::Whole) return read;
    const QJsonObject o = QJsonDocument::fromJson(record.body).object();
    RestoreNote& note = read.note;
    Names names(folder);
    note.from = o.value(QStringLiteral("from")).toString();
    note.failed = o.value(QStringLiteral("failed")).toBool();
    note.stages = names.paths(fromJson(o.value(QStringLiteral("stages"))), Named::WorkFolder);
    note.kept = names.path(o.value(QStringLiteral("kept")).toString(), Named::KeptFolder, true);
    note.earlierKept =
        names.paths(fromJson(o.value(QStringLiteral("earlierKept"))), Named::KeptFolder);
    note.run = o.value(QStringLiteral("run")).toString();
    note.whole = o.value(QStringLiteral("whole")).toBool();
    note.outcome = o.value(QStringLiteral("outcome")).toString();
    // An earlier release listed the names alone.
    const QJsonValue found = o.value(QStringLiteral("found"));
    for (const QString& name : names.names(fromJson(found))) note.found.insert(name, {});
    const QJsonObject foundMarks = found.toObject();
    for (auto it = foundMarks.begin(); it != foundMarks.end(); ++it)
        note.found.insert(names.name(it.key()), it.value().toString().toLatin1());
    note.stayed = names.names(fromJson(o.value(QStringLiteral("stayed"))));
    note.told = fromJson(o.value(QStringLiteral("told")));
    const QJsonObject altered = o.value(QStringLiteral("altered")).toObject();
    for (auto it = altered.begin(); it != altered.end(); ++it)
        note.altered.insert(names.name(it.key()), it.value().toString());
    for (const QJsonValue& v : o.value(QStringLiteral("tables")).toArray()) {
        const QJsonObject t = v.toObject();
        const auto text = [&](const char* key) { return t.value(QLatin1String(key)).toString(); };
        // An identity written empty is of a file that was not there; one
        // not written (by an earlier release) is not known.
        const auto identity = [&](const char* key) {
            if (!t.contains(QLatin1String(key))) return QByteArray();
            const QByteArray id = text(key).toLatin1();
            return id.isEmpty() ? kNoFile : id;
        };
        RestoreNote::Entry e;
        e.name = names.name(text("name"));
        e.file = names.path(text("file"), Named::File);
        e.backup = {identity("backup"), identity("backupMemo")};
        const QString state = t.value(QStringLiteral("state")).toString();
        for (int s = 0; s < int(std::size(kStates)); ++s)
            if (state == QLatin1String(kStates[s])) e.state = PairState(s);
        // An earlier release's "changed": neither pair, the old files kept.
        if (state == QLatin1String("changed")) e.state = PairState::Stays;
        OldPair& old = e.old;
        if (t.contains(QStringLiteral("keptTable"))) {
            old.table = e.file;
            old.memo = names.path(text("memo"), Named::File);
            old.keptTable = names.path(text("keptTable"), Named::KeptFile);
            old.keptMemo = names.path(text("keptMemo"), Named::KeptFile, true);
        } else if (!names.damaged) {
            // A note of an earlier release names only the kept folder.
            SetTable named;
            named.table = e.name;
            for (const SetTable& s : setTables())
                if (s.table == e.name) named = s;
            old = oldPairOf(QFileInfo(e.file).absolutePath() + QLatin1Char('/'), named, note.kept);
            old.table = e.file;
        }
        old.marks = {identity("old"), identity("oldMemo")};
        // A note of an earlier release tells it by where the pair stands.
        old.onlyCopy = t.contains(QStringLiteral("onlyCopy"))
                           ? t.value(QStringLiteral("onlyCopy")).toBool()
                           : onlyKept(e.state);
        note.tables.append(e);
    }
    // What it names is not known: nothing of it is taken as a path.
    if (names.damaged) {
        read.state = rt::RecordRead::Damaged;
        read.error = QStringLiteral(
                         "%1 names \"%2\", which is not a file of %3 nor of its kept- and work "
                         "folders")
                         .arg(folder + kNoteName, names.bad, folder);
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
    // Opened rather than looked up: an open sees what another workstation
    // wrote to a network folder, where a lookup may answer from a cache.
    const int fd = ::open(QFile::encodeName(folder + kNoteName).constData(),
                          O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        const QMutexLocker locked(&mutex_);
        parsed_.remove(folder);
        return {};
    }
    struct stat st {};
    const bool regular = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (fd >= 0) ::close(fd);
    // Read after the version was taken, what is parsed is that version or a
    // later one, which the next ask then finds changed.
    if (!regular) return readRestoreNote(folder);
    const Version version{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    {
        const QMutexLocker locked(&mutex_);
        const auto it = parsed_.constFind(folder);
        if (it != parsed_.constEnd() && it->version == version) return it->read;
    }
    // Not under the mutex: a test's step hook may open a table meanwhile.
    const NoteRead read = readRestoreNote(folder);
    const QMutexLocker locked(&mutex_);
    parsed_.insert(folder, {version, read});
    return read;
}

bool RestoreJournal::hold(const QString& folder, QString* why) {
    folder_ = folder;
    if (!lock_.acquire(restoreLockPath(folder), why)) return false;
    found_ = readRestoreNote(folder);
    note_ = found_.state == rt::RecordRead::Whole ? found_.note : RestoreNote{};
    return true;
}

bool RestoreJournal::record(QString* why) {
    if (!lock_.held()) {
        *why = QStringLiteral("The journal of %1 is not held.").arg(folder_);
        return false;
    }
    return writeNote(folder_, note_, why);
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
        rt::atomicWrite(folder_ + kNoteName, found_.raw);
}

void RestoreJournal::remove() {
    if (lock_.held()) rt::removeRecord(folder_ + kNoteName);
}

void RestoreJournal::release() {
    lock_.release();
}

}  // namespace qf::shell
