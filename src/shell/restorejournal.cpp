/*
 * Keeps the account of a restore as one JSON record in a folder, so that it can be read again by a
 * later run. A RestoreNote goes out through writeRestoreNote and comes back through
 * readRestoreNote; the key names and state words are the contract between the two, so a change to
 * one needs the same change in the other. The reader also carries the file's raw bytes along, and
 * putBackRestoreNote uses these to return the folder to what was read. Folder paths are joined to
 * the note's name as they are, so a folder must end with its separator.
 */
#include "shell/restorejournal.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "runtime/fs/atomicfile.h"
#include "runtime/table/tablefiles.h"
#include "shell/workfolder.h"

namespace qf::shell {

namespace {

const QString kNoteName = QStringLiteral(".qfrestore");

// Indexed by the number of a PairState, so the order here must follow that enum: state 2 is
// written as "placed". The words are stored in notes on disk; renaming one makes the reader miss
// it in notes already written.
const char* const kStates[] = {"waiting", "placing", "placed",   "goingBack",
                               "back",    "stays",   "committed"};

QJsonArray toJson(const QStringList& list) {
    return QJsonArray::fromStringList(list);
}

// A value that is no array gives an empty list. An element that is no string is kept as an empty
// one, so positions do not shift.
QStringList fromJson(const QJsonValue& v) {
    QStringList list;
    for (const QJsonValue& e : v.toArray()) list.append(e.toString());
    return list;
}

}  // namespace

// One stage not abandoned is enough; a note without stages is not running.
bool RestoreNote::running() const {
    for (const QString& s : stages)
        if (!Stage::abandoned(s)) return true;
    return false;
}

// Earlier folders come first and the current one last; an empty `kept` adds no entry.
QStringList RestoreNote::keptFolders() const {
    QStringList all = earlierKept;
    if (!kept.isEmpty()) all.append(kept);
    return all;
}

QString restoreLockPath(const QString& folder) {
    return folder + kNoteName + QStringLiteral(".lock");
}

// `raw` stays null when the file cannot be opened, which putBackRestoreNote takes as having
// nothing to write back.
NoteRead readRestoreNote(const QString& folder) {
    NoteRead read;
    const rt::RecordRead record = rt::readRecord(folder + kNoteName);
    read.state = record.state;
    read.error = record.error;
    QFile file(folder + kNoteName);
    if (file.open(QIODevice::ReadOnly)) read.raw = file.readAll();
    // Only a whole record is parsed. For any other state the note keeps its initial values, so
    // callers must look at `state` before using it.
    if (record.state != rt::RecordRead::Whole) return read;
    const QJsonObject o = QJsonDocument::fromJson(record.body).object();
    RestoreNote& note = read.note;
    note.from = o.value(QStringLiteral("from")).toString();
    note.failed = o.value(QStringLiteral("failed")).toBool();
    note.stages = fromJson(o.value(QStringLiteral("stages")));
    note.kept = o.value(QStringLiteral("kept")).toString();
    note.earlierKept = fromJson(o.value(QStringLiteral("earlierKept")));
    for (const QJsonValue& v : o.value(QStringLiteral("tables")).toArray()) {
        const QJsonObject t = v.toObject();
        const auto text = [&](const char* key) { return t.value(QLatin1String(key)).toString(); };
        RestoreNote::Entry e;
        e.name = text("name");
        e.file = text("file");
        e.backup = text("backup").toLatin1();
        OldPair& old = e.old;
        old.table = e.file;
        // An absent key and an empty value differ: without the key the memo path is derived from
        // the table's, while a stored empty path stays empty.
        old.memo = t.contains(QStringLiteral("memo")) ? text("memo") : rt::memoFilePath(e.file);
        // A note of an earlier release names only the kept folder.
        old.keptTable = t.contains(QStringLiteral("keptTable")) || note.kept.isEmpty()
                            ? text("keptTable")
                            : note.kept + e.name;
        old.keptMemo = text("keptMemo");
        // Undoes the fromLatin1 of the writer: each byte is one character there, so byte values 0
        // to 255 survive the trip through JSON text.
        old.tableId = text("old").toLatin1();
        old.memoId = text("oldMemo").toLatin1();
        e.placed = text("placed").toLatin1();
        // Must be read before `onlyCopy`, whose fallback is worked out from the state. An unknown
        // word leaves the state the entry started with.
        const QString state = t.value(QStringLiteral("state")).toString();
        for (int s = 0; s < int(std::size(kStates)); ++s)
            if (state == QLatin1String(kStates[s])) e.state = PairState(s);
        // A note of an earlier release tells it by where the pair stands.
        old.onlyCopy = t.contains(QStringLiteral("onlyCopy"))
                           ? t.value(QStringLiteral("onlyCopy")).toBool()
                           : onlyKept(e.state);
        note.tables.append(e);
    }
    return read;
}

bool writeRestoreNote(const QString& folder, const RestoreNote& note, QString* why) {
    QJsonObject o;
    o.insert(QStringLiteral("from"), note.from);
    o.insert(QStringLiteral("failed"), note.failed);
    o.insert(QStringLiteral("stages"), toJson(note.stages));
    o.insert(QStringLiteral("kept"), note.kept);
    o.insert(QStringLiteral("earlierKept"), toJson(note.earlierKept));
    // Every key is written even when its value is empty or false, because the reader takes a
    // missing key as the sign of an earlier release's note.
    QJsonArray tables;
    for (const RestoreNote::Entry& e : note.tables)
        tables.append(QJsonObject{{QStringLiteral("name"), e.name},
                                  {QStringLiteral("file"), e.file},
                                  {QStringLiteral("backup"), QString::fromLatin1(e.backup)},
                                  {QStringLiteral("old"), QString::fromLatin1(e.old.tableId)},
                                  {QStringLiteral("memo"), e.old.memo},
                                  {QStringLiteral("oldMemo"), QString::fromLatin1(e.old.memoId)},
                                  {QStringLiteral("keptTable"), e.old.keptTable},
                                  {QStringLiteral("keptMemo"), e.old.keptMemo},
                                  {QStringLiteral("onlyCopy"), e.old.onlyCopy},
                                  {QStringLiteral("placed"), QString::fromLatin1(e.placed)},
                                  {QStringLiteral("state"), QLatin1String(kStates[int(e.state)])}});
    o.insert(QStringLiteral("tables"), tables);
    return rt::writeRecord(folder + kNoteName, QJsonDocument(o).toJson(QJsonDocument::Compact),
                           why);
}

// An absent note is restored by removing whatever was written since. Otherwise the bytes go back
// by atomicWrite and not writeRecord, since `raw` is the file as it stood, not just the record's
// body.
void putBackRestoreNote(const QString& folder, const NoteRead& read) {
    if (read.state == rt::RecordRead::Absent)
        rt::removeRecord(folder + kNoteName);
    else if (!read.raw.isNull())
        rt::atomicWrite(folder + kNoteName, read.raw);
}

}  // namespace qf::shell
