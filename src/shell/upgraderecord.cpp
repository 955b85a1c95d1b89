/*
 * Keeps the upgrade's progress in a record file in the start folder, so that a stopped pass can be
 * taken up again and overlapping passes learn of each other's steps. beginPass builds the record
 * from the answer, the shipped files and the copies already on disk; body and parse carry it to
 * JSON and back. Before the record is written, absorb adds what the file on disk already knows.
 * When no table has work left, tellWhenFinished shows the text of keptMessage and sets told, which
 * keeps it from being shown again. A smaller answer note holds the answer apart from the progress.
 */
#include "shell/upgraderecord.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>

#include "runtime/fs/journal.h"
#include "runtime/fs/startfolder.h"
#include "runtime/gui/messagebox.h"
#include "runtime/table/tablefiles.h"

namespace qf::shell::upgrade {

const char* const kCaption = "Upgrade of the data files";

// The list is built on the first call and shared afterwards. Its order is the order in which
// captions and keptMessage name the tables to the user.
const QList<UpgradeTable>& upgradeTables() {
    static const QList<UpgradeTable> tables = {
        {"layout", "layouts", true, true, "LODE+FOID", "layouts", true},
        {"formats", "formats", false, false, "FOID", "stock formats", true},
        {"prayers", "prayers", true, true, "PRNAME", "prayers", false},
        {"maildata", "maildata", false, true, "LASTNAME+FIRSTNAME", "addresses", false}};
    return tables;
}

// Answer::None reads as "No" here, whereas beginPass stores it as Yes; text for the user should
// therefore come from the answer in the record.
QString answerText(Answer answer) {
    return answer == Answer::Yes ? QStringLiteral("Yes") : QStringLiteral("No");
}

// The keys have to match those in parse, which takes a missing key for false or empty without
// complaint.
QByteArray PassRecord::body() const {
    QJsonObject steps;
    for (auto it = tables.begin(); it != tables.end(); ++it)
        steps.insert(it.key(), QJsonObject{{"shipped", it->shipped},
                                           {"kept", it->kept},
                                           {"carried", it->carried},
                                           {"placed", it->placed},
                                           {"done", it->done},
                                           {"merged", it->merged},
                                           {"added", it->added},
                                           {"unread", it->unread},
                                           {"damaged", QJsonArray::fromStringList(it->damaged)}});
    return QJsonDocument(QJsonObject{{"answer", answer == Answer::Yes ? "yes" : "no"},
                                     {"asked", asked},
                                     {"told", told},
                                     {"tables", steps}})
        .toJson(QJsonDocument::Compact);
}

// Only the answer is required. Broken JSON gives an empty object, hence an empty answer and no
// record, while a missing flag is read as false.
std::optional<PassRecord> PassRecord::parse(const QByteArray& body) {
    const QJsonObject o = QJsonDocument::fromJson(body).object();
    const QString answer = o.value("answer").toString();
    if (answer != "yes" && answer != "no") return std::nullopt;
    PassRecord r;
    r.answer = answer == "yes" ? Answer::Yes : Answer::No;
    r.asked = o.value("asked").toBool();
    r.told = o.value("told").toBool();
    const QJsonObject steps = o.value("tables").toObject();
    for (auto it = steps.begin(); it != steps.end(); ++it) {
        const QJsonObject t = it->toObject();
        // The values are matched to the fields of TableStep by position, so a field added or moved
        // there has to be added or moved here as well.
        TableStep step{
            t.value("shipped").toString(), t.value("kept").toBool(),   t.value("carried").toBool(),
            t.value("placed").toBool(),    t.value("done").toBool(),   t.value("merged").toBool(),
            t.value("added").toBool(),     t.value("unread").toBool(), {}};
        for (const QJsonValue& v : t.value("damaged").toArray()) step.damaged << v.toString();
        r.tables.insert(it.key(), step);
    }
    return r;
}

// True when each shipped table is in the record with the same shipped text. Further tables in the
// record do not matter, and an empty map is covered by any record.
bool PassRecord::covers(const QMap<QString, QString>& shipped) const {
    for (auto it = shipped.begin(); it != shipped.end(); ++it)
        if (!tables.contains(it.key()) || tables.value(it.key()).shipped != it.value())
            return false;
    return true;
}

bool PassRecord::awaitsAnswer() const {
    for (const TableStep& step : tables)
        if (step.unread && !step.done) return true;
    return false;
}

namespace {

// The shipped files a record was begun for.
QMap<QString, QString> begunFor(const PassRecord& record) {
    // beginPass also records tables that nothing ships, because of their kept or damaged copies.
    // Their shipped text is empty, and they are left out so that such copies do not make two
    // records of the same upgrade look different.
    QMap<QString, QString> shipped;
    for (auto it = record.tables.begin(); it != record.tables.end(); ++it)
        if (!it->shipped.isEmpty()) shipped.insert(it.key(), it->shipped);
    return shipped;
}

}  // namespace

// Joins the steps of two records begun for the same shipped files; a record begun for others is
// ignored. Flags set in either record stay set, except unread, which gives way to done. The answer
// and asked remain those of this record.
void PassRecord::absorb(const PassRecord& other) {
    if (begunFor(other) != begunFor(*this)) return;
    told = told || other.told;
    for (auto it = other.tables.begin(); it != other.tables.end(); ++it) {
        // A table known only to the other record gets an empty step here. Its shipped text is
        // empty there too, or the comparison above would have failed.
        TableStep& mine = tables[it.key()];
        mine.kept = mine.kept || it->kept;
        mine.carried = mine.carried || it->carried;
        // merged and added tell how the table was placed, so they come from the record that placed
        // it. This has to run before placed is joined below, or the condition could no longer
        // hold.
        if (!mine.placed && it->placed) {
            mine.merged = it->merged;
            mine.added = it->added;
        }
        mine.placed = mine.placed || it->placed;
        mine.done = mine.done || it->done;
        // Uses the joined done flag, so a table one pass could not read is no longer unread once
        // the other has finished it.
        mine.unread = (mine.unread || it->unread) && !mine.done;
        for (const QString& base : it->damaged)
            if (!mine.damaged.contains(base)) mine.damaged << base;
    }
}

QString recordFile() {
    return rt::startFolder() + QStringLiteral(".qfupgrade.record");
}
QString lockFile() {
    return rt::startFolder() + QStringLiteral(".qfupgrade.lock");
}
QString answerFile() {
    return rt::startFolder() + QStringLiteral(".qfupgrade.answer");
}

QString keptTable(const QString& name) {
    return name + QStringLiteral(".olf");
}
QString keptMemo(const QString& name) {
    return name + QStringLiteral(".olt");
}
QString damagedTable(const QString& base) {
    return base + QStringLiteral(".dmf");
}
QString damagedMemo(const QString& base) {
    return base + QStringLiteral(".dmt");
}

// Finds the base names of the damaged copies in the start folder. Either file of a pair is enough,
// so a memo left without its table still counts.
QStringList damagedCopies(const QString& name) {
    QStringList bases;
    const QDir dir(rt::startFolder());
    for (const QString& f :
         dir.entryList({name + QStringLiteral("*.dmf"), name + QStringLiteral("*.dmt")},
                       QDir::Files, QDir::Name)) {
        // Cuts off the dot and the three letters: "layout2.dmf" and "layout2.dmt" both give
        // "layout2", which is listed once.
        const QString base = f.chopped(4).toLower();
        // "layout", "layout2", ...: never another table's name.
        bool number = true;
        // What follows the table's name has to be a number: "layout2" leaves "2" and passes,
        // "layoutold" leaves "old" and is dropped. A bare "layout" skips the test and passes.
        if (base.size() > name.size()) base.mid(name.size()).toInt(&number);
        if (number && !bases.contains(base)) bases << base;
    }
    return bases;
}

// There are three outcomes: no file gives neither a record nor spoiled, a whole and valid file
// gives the record, and anything else gives spoiled with the reason in why.
RecordState readPassRecord() {
    RecordState state;
    const rt::RecordRead read = rt::readRecord(recordFile());
    if (read.state == rt::RecordRead::Absent) return state;
    state.spoiled = true;
    if (read.state == rt::RecordRead::Damaged) {
        // errno means something only after access has failed, so the order of the two tests
        // matters. Denied is kept apart because reportRecord then asks for access rights instead
        // of the file's removal.
        state.denied =
            ::access(QFile::encodeName(recordFile()).constData(), R_OK) != 0 && errno == EACCES;
        state.why = read.error;
        return state;
    }
    state.record = PassRecord::parse(read.body);
    state.spoiled = !state.record;
    if (state.spoiled)
        state.why = QStringLiteral("%1 is not a record of the upgrade.").arg(recordFile());
    return state;
}

// The caller's record is changed too: it takes in the steps found on disk, so its later decisions
// rest on them. Where no record can be read, it is written as it stands.
bool saveRecord(PassRecord& record, QString* why) {
    // Two passes run at once only when one found the lock file gone; each
    // then learns of the other's steps here.
    const RecordState there = readPassRecord();
    if (there.record) record.absorb(*there.record);
    return rt::writeRecord(recordFile(), record.body(), why);
}

// A missing, damaged or unparsable note all come back as no note, so the caller has to manage
// without the answer.
std::optional<PassRecord> readAnswerNote() {
    const rt::RecordRead read = rt::readRecord(answerFile());
    return read.state == rt::RecordRead::Whole ? PassRecord::parse(read.body) : std::nullopt;
}

// The note carries the answer, asked and the shipped texts but no progress flags. The shipped
// texts let covers tell whether the answer belongs to the files shipped now.
bool saveAnswerNote(const PassRecord& record, QString* why) {
    PassRecord note;
    note.answer = record.answer;
    note.asked = record.asked;
    for (auto it = record.tables.begin(); it != record.tables.end(); ++it)
        if (!it->shipped.isEmpty()) note.tables[it.key()].shipped = it->shipped;
    return rt::writeRecord(answerFile(), note.body(), why);
}

PassRecord beginPass(Answer answer, bool asked, const QMap<QString, QString>& shipped,
                     const std::optional<PassRecord>& previous) {
    PassRecord record;
    // A record holds only Yes or No; None is stored as Yes, the answer that does not discard the
    // old records.
    record.answer = answer == Answer::No ? Answer::No : Answer::Yes;
    record.asked = asked;
    for (const UpgradeTable& t : upgradeTables()) {
        // The previous record counts only if the user was told of its copies. If it was not, its
        // steps are taken as empty and the copies are reported by this pass.
        const TableStep before =
            previous && previous->told ? previous->tables.value(t.name) : TableStep{};
        TableStep step;
        step.shipped = shipped.value(t.name);
        // Copies on disk that the previous record did not report were set aside earlier, and one
        // file of the pair is enough. With layout.olf present, a told record with kept set gives
        // false here; without such a record it gives true.
        step.carried =
            !before.kept && (rt::fileExists(keptTable(t.name)) || rt::fileExists(keptMemo(t.name)));
        step.kept = step.carried;
        for (const QString& base : damagedCopies(t.name))
            if (!before.damaged.contains(base)) step.damaged << base;
        // A table nothing ships now is through from the start.
        step.done = !shipped.contains(t.name);
        // A table that is not shipped and has no copies to report gets no entry.
        if (shipped.contains(t.name) || step.kept || !step.damaged.isEmpty())
            record.tables.insert(t.name, step);
    }
    return record;
}

// An open step holds the pass back only while its file exists, for instance "_layout.dbf" for
// layout. Once that file is gone, nothing is left to do for the table.
bool finished(const PassRecord& record) {
    for (auto it = record.tables.begin(); it != record.tables.end(); ++it)
        if (!it->done && rt::fileExists(QLatin1Char('_') + it.key() + QStringLiteral(".dbf")))
            return false;
    return true;
}

// Joins the captions in the order of upgradeTables, whatever the order of the names: one gives
// "A", two "A and B", three "A, B and C". Names not in that list are dropped.
QString captions(const QStringList& names) {
    QStringList out;
    for (const UpgradeTable& t : upgradeTables())
        if (names.contains(t.name)) out << t.caption;
    const QString last = out.size() > 1 ? out.takeLast() : QString();
    return last.isEmpty() ? out.join(QStringLiteral(", "))
                          : out.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// Builds the closing message from the record and the files still on disk, or returns an empty text
// when there is nothing to tell.
QString keptMessage(const PassRecord& record) {
    QStringList where, replaced, added, merged, carried;
    bool damaged = false;
    const auto existing = [](const QStringList& names) {
        QStringList files;
        for (const QString& f : names)
            if (rt::fileExists(f)) files << f;
        return files;
    };
    for (const UpgradeTable& t : upgradeTables()) {
        const TableStep step = record.tables.value(t.name);
        // The record may be older than the folder's present state, so only files that still exist
        // are named.
        const QStringList kept =
            step.kept ? existing({keptTable(t.name), keptMemo(t.name)}) : QStringList();
        QStringList copies;
        for (const QString& base : step.damaged)
            copies << existing({damagedTable(base), damagedMemo(base)});
        // Without a copy to point to, the table is left out of the whole message, including the
        // sentences on what replaced it.
        if (kept.isEmpty() && copies.isEmpty()) continue;
        if (!kept.isEmpty())
            where << QStringLiteral("your %1 in %2").arg(t.caption, kept.join(" and "));
        if (!copies.isEmpty())
            where << QStringLiteral("your %1 table that does not read whole, byte for byte, in %2")
                         .arg(t.caption, copies.join(" and "));
        damaged = damaged || !copies.isEmpty();
        // Each placed table goes into exactly one list; merged takes precedence over added, and
        // replaced is what remains.
        if (step.placed) (step.merged ? merged : step.added ? added : replaced) << t.name;
        if (step.carried && !kept.isEmpty()) carried << t.name;
    }
    // After "Yes" the kept copies the pass wrote are no news.
    if (where.isEmpty() || (replaced.isEmpty() && added.isEmpty() && carried.isEmpty() && !damaged))
        return {};
    QStringList text;
    if (!replaced.isEmpty())
        text << QStringLiteral(
                    "The shipped %1 have taken the place of yours, as you answered \"No\".")
                    .arg(captions(replaced));
    if (!added.isEmpty())
        text << QStringLiteral(
                    "The shipped %1 have taken the place of yours, as you answered \"No\", "
                    "together with those records of yours that their kept copies do not hold.")
                    .arg(captions(added));
    if (!merged.isEmpty())
        text << QStringLiteral("The shipped %1 have been merged into yours, which stayed in use.")
                    .arg(captions(merged));
    if (!carried.isEmpty())
        text << QStringLiteral(
                    "The kept copies of your %1 were there before, set aside by an earlier "
                    "upgrade (an earlier release's, or one that was stopped or lost its "
                    "record): they hold your %1 as they were before that upgrade.")
                    .arg(captions(carried));
    // All three texts go in through a single arg call, so a percent sign and digit in the folder's
    // path are not taken for a place marker.
    text << QStringLiteral(
                "Your earlier tables are kept, unchanged, in the start folder %1: %2. The "
                "program does not use them; the user manual's chapter \"A new release\" says "
                "how to have them back. %3")
                .arg(QDir::toNativeSeparators(rt::startFolder()), where.join(QStringLiteral("; ")),
                     damaged ? QStringLiteral("Those named *.olf and *.olt stay until the next "
                                              "release's upgrade, those named *.dmf and *.dmt "
                                              "until you remove them.")
                             : QStringLiteral("They stay until the next release's upgrade."));
    return text.join(QLatin1Char(' '));
}

// Absorbing the record on disk first matters: if another pass has already told the user, its told
// flag ends this call without a second message.
void tellWhenFinished(QWidget* owner, PassRecord& record) {
    const RecordState there = readPassRecord();
    if (there.record) record.absorb(*there.record);
    if (record.told || !finished(record)) return;
    const QString text = keptMessage(record);
    if (!text.isEmpty())
        rt::showMessage(owner, QString::fromLatin1(kCaption), text, rt::MessageButtons::Ok,
                        rt::MessageIcon::Information);
    // Set even when there was no text, so the check is not repeated. It is saved after the box is
    // closed: a program stopped before that shows the message again instead of losing it.
    record.told = true;
    rt::writeRecord(recordFile(), record.body());
}

void reportRecord(QWidget* owner, const RecordState& state) {
    const QString name = QDir::toNativeSeparators(recordFile());
    // A file that is merely denied may be intact, so the user is asked to open it up. A spoiled
    // one has to go, after which readPassRecord finds no file and the upgrade can proceed.
    const QString remedy =
        state.denied
            ? QStringLiteral(
                  "Have the file %1 made readable and writable to every user of the start "
                  "folder; the upgrade goes on at the next start.")
                  .arg(name)
            : QStringLiteral(
                  "Remove the file %1; the next start then goes on with the upgrade, with your "
                  "answer to the upgrade question where it is still known, and names the kept "
                  "copies of your earlier tables (*.olf, *.olt), which stay as they are.")
                  .arg(name);
    rt::showMessage(owner, QString::fromLatin1(kCaption),
                    QStringLiteral("The upgrade's record of its work cannot be read, so the "
                                   "shipped tables were not brought into your data files. %1\n\n"
                                   "Your tables are unchanged. %2")
                        .arg(state.why, remedy),
                    rt::MessageButtons::Ok, rt::MessageIcon::Warning);
}

}  // namespace qf::shell::upgrade
