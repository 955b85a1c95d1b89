#include "shell/releaseupgrade.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/netpath.h"
#include "controls/editorprompts.h"
#include "data/tables.h"
#include "runtime/fs/atomicfile.h"
#include "runtime/fs/journal.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/startfolder.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/messagebox.h"
#include "runtime/table/keyexpr.h"
#include "runtime/table/tablefiles.h"
#include "runtime/table/tablereplace.h"
#include "runtime/table/workareas.h"

namespace qf::shell {

namespace {

struct UpgradeTable {
    QString name;     // the user's base name: "layout"
    QString alias;    // alias of the opened shipped table
    bool memo;        // has a .dbt beside it
    bool userFirst;   // the user's records win on equal keys
    QString key;      // merge key
    QString caption;  // for messages
    bool asked;       // the upgrade question decides it
};

const QList<UpgradeTable>& upgradeTables() {
    static const QList<UpgradeTable> tables = {
        {"layout", "layouts", true, true, "LODE+FOID", "layouts", true},
        {"formats", "formats", false, false, "FOID", "stock formats", true},
        {"prayers", "prayers", true, true, "PRNAME", "prayers", false},
        {"maildata", "maildata", false, true, "LASTNAME+FIRSTNAME", "addresses", false}};
    return tables;
}

// The answer to the question, as the pass that acts on it records it.
enum class Answer { None, Yes, No };

QString answerText(Answer answer) {
    return answer == Answer::Yes ? QStringLiteral("Yes") : QStringLiteral("No");
}

// Where one table of a pass stands.
struct TableStep {
    QString shipped;      // identity of the shipped files the pass was begun for
    bool kept = false;    // this pass wrote the kept copy
    bool placed = false;  // the new table is in place
    bool done = false;    // the shipped files are gone
};

// The record of a pass, written before any table changes and after each
// step, read back by every start: the answer, whether the question gave it,
// and each table's step. It stays after the pass, so that a workstation
// that started meanwhile learns which answer was used, until the pass of a
// newer release replaces it.
struct PassRecord {
    Answer answer = Answer::None;
    bool asked = false;
    QMap<QString, TableStep> tables;

    QByteArray body() const {
        QJsonObject steps;
        for (auto it = tables.begin(); it != tables.end(); ++it)
            steps.insert(it.key(), QJsonObject{{"shipped", it->shipped},
                                               {"kept", it->kept},
                                               {"placed", it->placed},
                                               {"done", it->done}});
        return QJsonDocument(QJsonObject{{"answer", answer == Answer::Yes ? "yes" : "no"},
                                         {"asked", asked},
                                         {"tables", steps}})
            .toJson(QJsonDocument::Compact);
    }
    static std::optional<PassRecord> parse(const QByteArray& body) {
        const QJsonObject o = QJsonDocument::fromJson(body).object();
        const QString answer = o.value("answer").toString();
        if (answer != "yes" && answer != "no") return std::nullopt;
        PassRecord r;
        r.answer = answer == "yes" ? Answer::Yes : Answer::No;
        r.asked = o.value("asked").toBool();
        const QJsonObject steps = o.value("tables").toObject();
        for (auto it = steps.begin(); it != steps.end(); ++it) {
            const QJsonObject t = it->toObject();
            r.tables.insert(it.key(), {t.value("shipped").toString(), t.value("kept").toBool(),
                                       t.value("placed").toBool(), t.value("done").toBool()});
        }
        return r;
    }
    // Whether the record was begun for these shipped files (table name to
    // identity): a pass of theirs, stopped or running, to go on with.
    bool covers(const QMap<QString, QString>& shipped) const {
        for (auto it = shipped.begin(); it != shipped.end(); ++it)
            if (!tables.contains(it.key()) || tables.value(it.key()).shipped != it.value())
                return false;
        return true;
    }
};

QString recordFile() {
    return rt::startFolder() + QStringLiteral(".qfupgrade.record");
}
QString lockFile() {
    return rt::startFolder() + QStringLiteral(".qfupgrade.lock");
}

QString dbf(const QString& base) {
    return base + QStringLiteral(".dbf");
}
QString dbt(const QString& base) {
    return base + QStringLiteral(".dbt");
}
QString shipped(const UpgradeTable& t) {
    return QLatin1Char('_') + t.name;
}
QString file(const QString& name) {
    return rt::resolveFile(name);
}

// The shipped memo file; empty when a memo table has none. An install that
// an older release stopped between its two renames left the memo file under
// the user's name beside the shipped table: it is taken from there.
QString shippedMemo(const UpgradeTable& t) {
    if (!t.memo) return {};
    if (rt::fileExists(dbt(shipped(t)))) return file(dbt(shipped(t)));
    if (!rt::fileExists(dbf(t.name)) && rt::fileExists(dbt(t.name))) return file(dbt(t.name));
    return {};
}

bool shippedComplete(const UpgradeTable& t) {
    return rt::fileExists(dbf(shipped(t))) && (!t.memo || !shippedMemo(t).isEmpty());
}

constexpr auto kCaption = "Upgrade of the data files";

void report(QWidget* owner, const UpgradeTable& t, bool merging, const QString& why) {
    rt::showMessage(
        owner, QString::fromLatin1(kCaption),
        (merging ? QStringLiteral("The shipped %1 could not be merged into yours; your table is "
                                  "unchanged and the merge is tried again at the next start. %2")
                 : QStringLiteral("The shipped %1 could not be installed; they stay and are tried "
                                  "again at the next start. %2"))
            .arg(t.caption, why),
        rt::MessageButtons::Ok, rt::MessageIcon::Warning);
}

// The pass of this start, with its record, which it holds the lock of.
struct Pass {
    QWidget* owner;
    PassRecord record;
    QStringList keptNow;  // kept copies this start wrote while answering "No"

    bool save(QString* why) const { return rt::writeRecord(recordFile(), record.body(), why); }
};

// A table that does not read whole, named as the user knows it, with the
// way forward: the user's own (`own`) from a backup, or for the tables the
// question decides, "No" at the next start; a shipped one from the release.
void reportDamaged(QWidget* owner, const UpgradeTable& t, const QString& table, const QString& why,
                   bool own) {
    QString text = own ? QStringLiteral(
                             "Your %1 table %2 cannot be read whole, so the shipped %1 were not "
                             "merged into it. %3\n\nYour table is unchanged. Restore it from a "
                             "backup; the merge is tried again at the next start.")
                             .arg(t.caption, table, why)
                       : QStringLiteral(
                             "The shipped %1 table %2 cannot be read whole, so it was not brought "
                             "into your data files. %3\n\nYour table is unchanged. Install the "
                             "release again to replace the shipped files; the upgrade is tried "
                             "again at the next start.")
                             .arg(t.caption, table, why);
    if (own && t.asked)
        text += QStringLiteral(
                    " Or answer \"No\" to the upgrade question then, to begin with the "
                    "shipped %1.")
                    .arg(t.caption);
    rt::showMessage(owner, QString::fromLatin1(kCaption), text, rt::MessageButtons::Ok,
                    rt::MessageIcon::Warning);
}

void reportBusy(QWidget* owner, const UpgradeTable& t, const QString& table) {
    rt::showMessage(owner, QString::fromLatin1(kCaption),
                    QStringLiteral("The shipped %1 were not brought into your data files: %2 is "
                                   "in use on another workstation or in another program. Your "
                                   "table is unchanged and the upgrade is tried again at the next "
                                   "start.")
                        .arg(t.caption, QFileInfo(table).fileName()),
                    rt::MessageButtons::Ok, rt::MessageIcon::Warning);
}

// The merged records of the work table in ascending key order: every record
// of the first source, and those of the second whose key the first lacks.
class MergeOrder final : public rt::RecordOrder {
public:
    MergeOrder(rt::KeyExpression key, std::vector<Entry> entries)
        : key_(std::move(key)), entries_(std::move(entries)) {
        std::sort(entries_.begin(), entries_.end(), less);
    }
    QByteArray keyOf(QByteArrayView record) const override { return key_.keyOf(record); }
    bool isUnique() const override { return false; }
    Entry first() override { return entries_.empty() ? Entry{} : entries_.front(); }
    Entry last() override { return entries_.empty() ? Entry{} : entries_.back(); }
    Entry next(const Entry& at) override {
        auto it = std::upper_bound(entries_.begin(), entries_.end(), at, less);
        return it == entries_.end() ? Entry{} : *it;
    }
    Entry previous(const Entry& at) override {
        auto it = std::lower_bound(entries_.begin(), entries_.end(), at, less);
        return it == entries_.begin() ? Entry{} : *(it - 1);
    }
    Entry seek(QByteArrayView key) override {
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.key.left(key.size()) >= key; });
        return it == entries_.end() ? Entry{} : *it;
    }
    bool insert(const Entry&, QString*) override { return true; }
    bool remove(const Entry&, QString*) override { return true; }

private:
    static bool less(const Entry& a, const Entry& b) {
        return a.key != b.key ? a.key < b.key : a.recno < b.recno;
    }
    rt::KeyExpression key_;
    std::vector<Entry> entries_;
};

// The files of one table's upgrade, in a work folder of this process beside
// the start folder's tables, made with the folder's group and mode: nothing
// there is taken for a table, and only the pass that holds the lock clears
// what stopped passes left (clearWorkFolders).
struct Stage {
    explicit Stage(const UpgradeTable& t)
        : path(rt::processWorkFile(rt::startFolder(), QStringLiteral(".qfupgrade-"),
                                   QLatin1Char('.') + t.name) +
               QLatin1Char('/')) {}
    ~Stage() { clear(); }
    // Only a folder this stage made is cleared.
    void clear() {
        if (made) QDir(path).removeRecursively();
        made = false;
    }
    bool make(QString* why) {
        QDir(path).removeRecursively();
        made = rt::makeSharedFolder(path.chopped(1), why);
        return made;
    }
    QString user() const { return path + QStringLiteral("user.dbf"); }
    QString shipped() const { return path + QStringLiteral("shipped.dbf"); }
    QString kept() const { return path + QStringLiteral("kept.dbf"); }
    QString work() const { return path + QStringLiteral("nustru.dbf"); }
    QString merged() const { return path + QStringLiteral("temp.dbf"); }
    QString index() const { return path + QStringLiteral("prname.ntx"); }
    QString path;
    bool made = false;
};

// Clears what stopped passes left: their work folders, and the answer file
// of an older release. Called by the holder of the lock, while no other pass
// runs; what another user made private stays.
void clearWorkFolders() {
    const QDir dir(rt::startFolder());
    for (const QString& name :
         dir.entryList({QStringLiteral(".qfupgrade-*")},
                       QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString path = dir.filePath(name);
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

// Fills the open work table from both sources and copies the merged records
// to the stage's temp.dbf.
bool mergeInto(rt::Table& work, const UpgradeTable& t, const Stage& stage, QString* why) {
    const QString first = t.userFirst ? stage.user() : stage.shipped();
    const QString second = t.userFirst ? stage.shipped() : stage.user();
    if (!work.zap() || !work.appendFrom(first)) return *why = work.lastError(), false;
    const quint32 fromFirst = work.recCount();
    if (!work.appendFrom(second)) return *why = work.lastError(), false;
    const auto key = rt::KeyExpression::parse(t.key, work.layout(), why);
    if (!key) return false;
    // Records sharing a key within one source all stay; only a second-source
    // record whose key the first source holds is dropped.
    QSet<QByteArray> firstKeys;
    std::vector<rt::RecordOrder::Entry> kept;
    const quint32 count = work.recCount();
    for (quint32 n = 1; n <= count; ++n) {
        if (!work.goTo(n)) return *why = work.lastError(), false;
        QByteArray k = key->keyOf(work.rawRecord());
        if (n <= fromFirst)
            firstKeys.insert(k);
        else if (firstKeys.contains(k))
            continue;
        kept.push_back({std::move(k), n});
    }
    MergeOrder order(*key, std::move(kept));
    work.setControllingOrder(&order);
    const bool copied = work.copyTo(stage.merged());
    if (!copied) *why = work.lastError();
    work.detachOrder(&order);
    return copied;
}

// The merge of the staged copies: the shipped structure, one record per key.
bool merge(const UpgradeTable& t, const Stage& stage, QString* why) {
    const rt::Table::Mode exclusive{false, false};
    rt::WorkAreas areas;
    rt::Table* src = areas.open(stage.shipped(), exclusive, t.alias);
    if (!src) return *why = areas.lastError(), false;
    if (!src->copyTo(stage.work())) return *why = src->lastError(), false;
    areas.closeAll();
    rt::Table* work = areas.open(stage.work(), exclusive, QStringLiteral("nustru"));
    if (!work) return *why = areas.lastError(), false;
    return mergeInto(*work, t, stage, why);
}

// Builds the name index `index` over the prayers table `table` that is to
// take the name `user`, for the users of that table.
bool indexPrayers(const QString& table, const QString& index, const QString& user, QString* why) {
    rt::Table prayers;
    if (!prayers.open(table, {false, false}) ||
        !prayers.createIndex(index, QStringLiteral("PRNAME"))) {
        *why = prayers.lastError();
        return false;
    }
    prayers.close();
    const int fd = ::open(QFile::encodeName(index).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = QStringLiteral("Cannot open %1: %2")
                   .arg(index, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    const bool given = rt::keepFileMode(fd, user, why);
    ::close(fd);
    return given;
}

// Whether the table file reads whole, every record and memo text.
bool readsWhole(const QString& table, QString* why) {
    rt::Table t;
    if (t.open(table, {true, true}) && t.verify()) return true;
    *why = t.lastError();
    return false;
}

// Whether two tables hold the same structure and records, memo texts compared
// as texts.
bool sameRecords(const QString& a, const QString& b) {
    rt::Table x, y;
    if (!x.open(a, {true, true}) || !y.open(b, {true, true}) || x.structure() != y.structure())
        return false;
    const quint32 count = x.recCount();
    if (y.recCount() != count) return false;
    for (quint32 n = 1; n <= count; ++n) {
        if (!x.goTo(n) || !y.goTo(n) || x.deleted() != y.deleted()) return false;
        for (int f = 1; f <= x.fieldCount(); ++f)
            if (x.fieldGet(f) != y.fieldGet(f)) return false;
    }
    return true;
}

// The text of a record's fields named `names`, to tell records apart by
// all they hold.
QString recordText(rt::Table& t, const QStringList& names) {
    QStringList values;
    for (const QString& name : names) values << t.fieldGet(name).toString().trimmed();
    return values.join(QChar(0x1f));
}

// Marks deleted the records of `table` that the table `kept` holds as they
// are; `left` tells whether any record stays: one saved after `kept` was
// written.
bool dropKept(const QString& table, const QString& kept, bool* left, QString* why) {
    rt::Table t, k;
    if (!t.open(table, {false, false})) return *why = t.lastError(), false;
    if (!k.open(kept, {true, true})) return *why = k.lastError(), false;
    QStringList names;
    for (const rt::FieldDef& f : t.structure()) names << f.name;
    QSet<QString> before;
    for (k.goTop(); !k.eof(); k.skip()) before.insert(recordText(k, names));
    *left = false;
    for (t.goTop(); !t.eof(); t.skip()) {
        if (!before.contains(recordText(t, names)))
            *left = true;
        else if (!t.deleteRecord())
            return *why = t.lastError(), false;
    }
    return t.close() || (*why = t.lastError(), false);
}

// Copies a table file and, when it exists, its memo file to `to` and the
// memo name beside it.
bool copyPair(const QString& table, const QString& memo, const QString& to, QString* why) {
    if (!rt::fileCopy(table, to, why)) return false;
    return memo.isEmpty() || !rt::pathExists(memo) || rt::fileCopy(memo, rt::memoFilePath(to), why);
}

// The memo file of a staged table, or empty when it has none.
QString memoOf(const QString& table) {
    const QString memo = rt::memoFilePath(table);
    return rt::pathExists(memo) ? memo : QString();
}

// Takes `hold` on a table, waiting a few seconds for another workstation's
// upgrade of it to end. False with `why` empty while the table stays in use.
bool takeWaiting(rt::tablereplace::ExclusiveHold& hold, const QString& table, const QString& memo,
                 QString* why) {
    QDeadlineTimer deadline(5000);
    while (!hold.take(table, memo, why)) {
        if (!why->isEmpty() || deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    return true;
}

// A replace of the kept copy that a stop left committed is finished, one
// that did not commit is cleared: nothing opens the kept copy to do it.
void settleKeptCopy(const QString& kept, const QString& keptMemo) {
    QString ignored;
    if (rt::tablereplace::leftover(kept, keptMemo) == rt::tablereplace::Leftover::Committed)
        rt::tablereplace::finish(kept, keptMemo, false, &ignored);
    else
        rt::tablereplace::discard(kept, keptMemo);
}

// Brings the shipped table `t` into the user's as the pass's answer says:
// merged with the user's table for "Yes", else in its place (the user's
// table, if any, going to the kept copy). The user's table is held for
// exclusive use throughout; the kept copy and the user's pair are each
// replaced whole by the engine's marker-committed replace, so a stop at any
// point leaves the old pair or the new one, and the shipped files go only
// once the new pair is in place. Each step is recorded once done: a kept
// copy the record holds is never written again, and what was saved into the
// user's table since it was written is carried into the new table.
void upgradeTable(Pass& pass, const UpgradeTable& t) {
    QWidget* owner = pass.owner;
    TableStep& step = pass.record.tables[t.name];
    const QString shippedTable = file(dbf(shipped(t)));
    const QString shippedMemoFile = shippedMemo(t);
    const QString user = file(dbf(t.name));
    const QString userMemo = rt::memoFilePath(user);
    const QString kept = file(t.name + QStringLiteral(".olf"));
    const QString keptMemo = file(t.name + QStringLiteral(".olt"));
    const bool hasUser = rt::fileExists(dbf(t.name));
    const bool mergeOld = pass.record.answer == Answer::Yes && hasUser;
    Stage stage(t);
    // Messages name the user's files, never their copies in the work folder.
    const auto named = [&](QString why) {
        why.replace(rt::memoFilePath(stage.user()), userMemo).replace(stage.user(), user);
        why.replace(rt::memoFilePath(stage.kept()), keptMemo).replace(stage.kept(), kept);
        return why.replace(rt::memoFilePath(stage.shipped()), rt::memoFilePath(shippedTable))
            .replace(stage.shipped(), shippedTable);
    };
    const auto failed = [&](const QString& why) { report(owner, t, mergeOld, named(why)); };

    rt::tablereplace::ExclusiveHold userHold;
    QString why;
    if (hasUser && !takeWaiting(userHold, user, userMemo, &why))
        return why.isEmpty() ? reportBusy(owner, t, user) : failed(why);
    settleKeptCopy(kept, keptMemo);

    if (!step.placed) {
        if (!stage.make(&why)) return failed(why);
        if (!copyPair(shippedTable, shippedMemoFile, stage.shipped(), &why) ||
            (hasUser && !copyPair(user, t.memo ? userMemo : QString(), stage.user(), &why)))
            return failed(why);
        if (!readsWhole(stage.shipped(), &why))
            return reportDamaged(owner, t, shippedTable, named(why), false);
        // Only a table that reads whole becomes the kept copy, and only one
        // that reads whole is merged: the kept copy may be the only good copy
        // there is.
        const bool userWhole = hasUser && readsWhole(stage.user(), &why);
        if (mergeOld && !userWhole) return reportDamaged(owner, t, user, named(why), true);
        // A table already equal to the shipped one has taken its place before
        // (an install, or a "No", stopped before the shipped files went): only
        // they go, whatever the answer, and the kept copy stays as it is.
        const bool inPlace = hasUser && sameRecords(stage.user(), stage.shipped());
        if (!inPlace) {
            QString result = stage.shipped();
            if (mergeOld) {
                if (!merge(t, stage, &why)) return failed(why);
                result = stage.merged();
            } else if (step.kept && userWhole && rt::pathExists(kept)) {
                // "No" after this pass kept the user's table: what was saved
                // into it since goes into the new table with the shipped one.
                bool saved = false;
                if (!copyPair(kept, keptMemo, stage.kept(), &why) ||
                    !dropKept(stage.user(), stage.kept(), &saved, &why))
                    return failed(why);
                if (saved && !merge(t, stage, &why)) return failed(why);
                if (saved) result = stage.merged();
            }
            if (!readsWhole(result, &why)) return failed(why);
            // A merge stopped after its result was put in place runs again: a
            // table that holds the merge's result already stays, with its kept
            // copy.
            if (!(mergeOld && sameRecords(stage.user(), result))) {
                // A table set aside by "No" that does not read whole is kept
                // only where no kept copy is yet.
                if (!step.kept && hasUser && (userWhole || !rt::pathExists(kept))) {
                    if (!rt::tablereplace::putInPlace(stage.user(), memoOf(stage.user()), kept,
                                                      keptMemo, &why))
                        return failed(why);
                    step.kept = true;
                    if (!pass.save(&why)) return failed(why);
                }
                // The name index goes with the table it was built for. The new
                // table's is built beforehand and follows it at once, so that a
                // workstation opening the prayers meanwhile finds them; after a
                // stop between the two, step 7 builds it.
                const bool prayers = t.name == QStringLiteral("prayers");
                if (prayers && !indexPrayers(result, stage.index(), user, &why)) return failed(why);
                if (prayers) rt::fileErase(QStringLiteral("prname.ntx"));
                if (!rt::tablereplace::putInPlace(result, memoOf(result), user, userMemo, &why))
                    return failed(why);
                if (prayers) QFile::rename(stage.index(), file(QStringLiteral("prname.ntx")));
                if (pass.record.answer == Answer::No && step.kept) pass.keptNow << t.name;
            }
        }
        step.placed = true;
        if (!pass.save(&why)) return failed(why);
        stage.clear();
    }
    rt::fileErase(shippedTable);
    if (!shippedMemoFile.isEmpty() && shippedMemoFile != userMemo) rt::fileErase(shippedMemoFile);
    step.done = true;
    if (!pass.save(&why)) failed(why);
}

}  // namespace

SETFILES::SETFILES(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("SetFiles"));
    setWindowTitle(QStringLiteral("WARNING!!!"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    const rt::DialogUnits du(font());
    setFixedSize(du.size(332, 100));
    const auto label = [&](const char* name, const QString& text, QRect r, bool centred) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(r);
        if (centred) l->setAlignment(Qt::AlignCenter);
    };
    label("FIXEDTEXT1",
          QStringLiteral("Data files from a previous version of Quillfern have been detected."),
          du.rect(4, 6, 326, 13), true);
    label("FIXEDTEXT2", QStringLiteral("INCLUDE ANY UNIQUE RECORDS FROM THESE FILES?"),
          du.rect(14, 27, 300, 12), true);
    label("FIXEDTEXT3", QStringLiteral("Select 'YES' to include old data records.."),
          du.rect(86, 48, 140, 12), false);
    label("FIXEDTEXT4", QStringLiteral("Select 'NO' to discard old data records.."),
          du.rect(86, 63, 130, 12), false);
    const auto button = [&](const char* name, const QString& text, QRect r) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(r);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, name] { BUTTONCLICK(name); });
    };
    button("PUSHBUTTON1", QStringLiteral("&Yes"), du.rect(83, 80, 53, 12));
    button("PUSHBUTTON2", QStringLiteral("&No"), du.rect(196, 80, 54, 12));
}

void SETFILES::BUTTONCLICK(const QString& name) {
    if (name.toUpper() == QStringLiteral("PUSHBUTTON1")) {
        RESULT = 2;
        accept();
    } else if (name.toUpper() == QStringLiteral("PUSHBUTTON2")) {
        const auto sure = rt::showMessage(
            this, QStringLiteral("WARNING!!"),
            QStringLiteral(
                "Are you sure? This action will permanently delete all layouts you may have "
                "entered and Saved"),
            rt::MessageButtons::YesNo, rt::MessageIcon::Question, rt::MessageAnswer::No);
        if (sure == rt::MessageAnswer::Yes) {
            RESULT = 1;
            accept();
        }
    }
}

namespace {

// The tables whose shipped files are complete, each with the identity of
// those files.
QMap<QString, QString> shippedTables() {
    QMap<QString, QString> shippedNow;
    for (const UpgradeTable& t : upgradeTables()) {
        if (!shippedComplete(t)) continue;
        QByteArray id = rt::contentHash(file(dbf(shipped(t))));
        if (t.memo) id += '+' + rt::contentHash(shippedMemo(t));
        shippedNow.insert(t.name, QString::fromLatin1(id));
    }
    return shippedNow;
}

// The question is about tables that differ from the shipped ones: a table
// equal to its shipped one has taken its place before (an install, or a
// "No", stopped before the shipped files went).
bool questionNeeded() {
    for (const UpgradeTable& t : upgradeTables())
        if (t.asked && rt::fileExists(dbf(t.name)) && rt::fileExists(dbf(shipped(t))) &&
            !sameRecords(file(dbf(t.name)), file(dbf(shipped(t)))))
            return true;
    return false;
}

// Asks the question; None when it was closed without an answer.
Answer ask(QWidget* owner) {
    SETFILES question(owner);
    question.exec();
    return question.RESULT == 0 ? Answer::None : question.RESULT == 1 ? Answer::No : Answer::Yes;
}

// The record as read, or why it cannot be used; nothing is guessed from a
// record that does not read.
std::optional<PassRecord> readPassRecord(bool* usable, QString* why) {
    const rt::RecordRead read = rt::readRecord(recordFile());
    *usable = read.state != rt::RecordRead::Damaged;
    if (read.state != rt::RecordRead::Whole) return *why = read.error, std::nullopt;
    auto record = PassRecord::parse(read.body);
    if (!record) {
        *usable = false;
        *why = QStringLiteral("%1 is not a record of the upgrade.").arg(recordFile());
    }
    return record;
}

void reportRecord(QWidget* owner, const QString& why) {
    rt::showMessage(owner, QString::fromLatin1(kCaption),
                    QStringLiteral("The upgrade's record of its work cannot be read, so the "
                                   "shipped tables were not brought into your data files. %1\n\n"
                                   "Your tables are unchanged. Have the file made readable to "
                                   "every user of the start folder; the upgrade is tried again "
                                   "at the next start.")
                        .arg(why),
                    rt::MessageButtons::Ok, rt::MessageIcon::Warning);
}

// The captions of `names`, as "a, b and c".
QString captions(const QStringList& names) {
    QStringList out;
    for (const UpgradeTable& t : upgradeTables())
        if (names.contains(t.name)) out << t.caption;
    const QString last = out.size() > 1 ? out.takeLast() : QString();
    return last.isEmpty() ? out.join(QStringLiteral(", "))
                          : out.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// Where "No" has put the user's old tables, told once at the end of the pass.
void reportKept(QWidget* owner, const QStringList& names) {
    QStringList where;
    for (const UpgradeTable& t : upgradeTables())
        if (names.contains(t.name))
            where << (t.memo ? QStringLiteral("your %1 in %2.olf and %2.olt")
                             : QStringLiteral("your %1 in %2.olf"))
                         .arg(t.caption, t.name);
    rt::showMessage(
        owner, QString::fromLatin1(kCaption),
        QStringLiteral("The shipped tables have taken the place of yours, as you "
                       "answered \"No\". Your earlier tables are kept, unchanged, in "
                       "the start folder %1: %2. The program does not use them; the "
                       "user manual's chapter \"A new release\" says how to have them "
                       "back. They stay until the next release's upgrade.")
            .arg(QDir::toNativeSeparators(rt::startFolder()), where.join(QStringLiteral("; "))),
        rt::MessageButtons::Ok, rt::MessageIcon::Information);
}

// A pass that could not begin: nothing has changed.
void reportPass(QWidget* owner, const QString& why) {
    rt::showMessage(
        owner, QString::fromLatin1(kCaption),
        QStringLiteral("The shipped tables were not brought into your data files. %1\n\n"
                       "Your tables are unchanged and the upgrade is tried again at "
                       "the next start.")
            .arg(why),
        rt::MessageButtons::Ok, rt::MessageIcon::Warning);
}

// Takes the pass's lock, waiting a few seconds for another workstation's
// pass to end. False with `why` empty while that pass goes on.
bool takePassLock(rt::LiveLock& lock, QString* why) {
    QDeadlineTimer deadline(5000);
    while (!lock.acquire(lockFile(), why)) {
        if (!why->endsWith(QStringLiteral(" is in use"))) return false;
        if (deadline.hasExpired()) return why->clear(), false;
        QThread::msleep(50);
    }
    return true;
}

}  // namespace

bool RELEASEUPGRADE(QWidget* owner) {
    const auto eraseLoneShippedMemos = [] {
        // What a stop between the two erasures of a shipped pair left.
        for (const UpgradeTable& t : upgradeTables())
            if (t.memo && rt::fileExists(dbf(t.name)) && !rt::fileExists(dbf(shipped(t))))
                rt::fileErase(dbt(shipped(t)));
    };
    QMap<QString, QString> shippedNow = shippedTables();
    if (shippedNow.isEmpty()) {
        // A pass stopped while it recorded its last table done leaves its
        // lock file and the record's work file; cleared under its lock.
        if (QFileInfo::exists(lockFile())) {
            rt::LiveLock lock;
            if (lock.acquire(lockFile()))
                rt::clearStaleWorkFiles(rt::startFolder(), QStringLiteral(".qfrecord-"), QString());
        }
        return eraseLoneShippedMemos(), true;
    }

    // A record of a pass begun for these shipped files holds its answer: a
    // stopped pass's, or that of another workstation's pass running now.
    bool usable = true;
    QString why;
    std::optional<PassRecord> record = readPassRecord(&usable, &why);
    if (!usable) return reportRecord(owner, why), true;
    Answer answer = Answer::None;
    bool asked = false;
    if (record && record->covers(shippedNow)) {
        answer = record->answer;
    } else if (questionNeeded()) {
        answer = ask(owner);
        if (answer == Answer::None) return false;
        asked = true;
    }

    rt::LiveLock lock;
    if (!takePassLock(lock, &why)) {
        if (!why.isEmpty()) return reportPass(owner, why), true;
        rt::showMessage(owner, QString::fromLatin1(kCaption),
                        QStringLiteral("The shipped tables are being brought into the data files "
                                       "by another workstation right now. This one goes on with "
                                       "the data files as they are; whatever is left of the "
                                       "upgrade is done at the next start."),
                        rt::MessageButtons::Ok, rt::MessageIcon::Information);
        return true;
    }
    clearWorkFolders();
    // What another workstation's pass did while this one asked or waited.
    record = readPassRecord(&usable, &why);
    if (!usable) return reportRecord(owner, why), true;
    const QMap<QString, QString> before = shippedNow;
    shippedNow = shippedTables();
    QStringList doneElsewhere;
    for (const QString& name : before.keys())
        if (!shippedNow.contains(name)) doneElsewhere << name;

    Pass pass{owner, {}, {}};
    if (record && record->covers(shippedNow)) {
        pass.record = *record;
    } else {
        if (answer == Answer::None && !asked && questionNeeded()) {
            answer = ask(owner);
            if (answer == Answer::None) return false;
            asked = true;
        }
        // A new pass. The kept copies an unfinished pass wrote hold the
        // user's tables from before it and stay as they are.
        pass.record.answer = answer == Answer::No ? Answer::No : Answer::Yes;
        pass.record.asked = asked;
        for (auto it = shippedNow.begin(); it != shippedNow.end(); ++it) {
            const TableStep earlier = record ? record->tables.value(it.key()) : TableStep{};
            pass.record.tables.insert(it.key(), {it.value(), earlier.kept && !earlier.done});
        }
        if (!shippedNow.isEmpty() && !pass.save(&why)) return reportPass(owner, why), true;
    }

    // Told once: an answer of this start that another's overruled, and the
    // tables another workstation brought in meanwhile.
    const QString used = pass.record.asked ? QStringLiteral(
                                                 ", which answered \"%1\" to the upgrade "
                                                 "question")
                                                 .arg(answerText(pass.record.answer))
                                           : QString();
    if (asked && pass.record.answer != answer) {
        rt::showMessage(owner, QString::fromLatin1(kCaption),
                        QStringLiteral("Another workstation answered the upgrade question first, "
                                       "with \"%1\". Its answer holds for the data files you "
                                       "share, so your \"%2\" is not used.")
                            .arg(answerText(pass.record.answer), answerText(answer)),
                        rt::MessageButtons::Ok, rt::MessageIcon::Information);
    } else if (!doneElsewhere.isEmpty()) {
        rt::showMessage(owner, QString::fromLatin1(kCaption),
                        QStringLiteral("The shipped %1 were brought into the data files by "
                                       "another workstation while this one started%2. There was "
                                       "nothing left to do for them here.")
                            .arg(captions(doneElsewhere), used),
                        rt::MessageButtons::Ok, rt::MessageIcon::Information);
    }

    for (const UpgradeTable& t : upgradeTables())
        if (shippedNow.contains(t.name)) upgradeTable(pass, t);
    eraseLoneShippedMemos();
    if (!pass.keptNow.isEmpty()) reportKept(owner, pass.keptNow);
    return true;
}

void REBUILDPRAYERINDEX(QWidget* owner) {
    // The prayers table's own folder, decided as the table class decides it.
    const QString folder = sharedTablesFolder();
    if (!rt::pathExists(folder + QStringLiteral("prayers.dbf")) ||
        rt::pathExists(folder + QStringLiteral("prname.ntx")))
        return;
    data::CPPRAYERS prayers;
    showNetPathWarning(prayers.folderWarning());
    if (!prayers.status().isEmpty()) return;
    if (!prayers.createIndex(prayers.CDBFPATH + QStringLiteral("prname.ntx"),
                             QStringLiteral("PRNAME")))
        rt::showMessage(
            owner, QStringLiteral("Prayers"),
            QStringLiteral("The prayer index could not be built. %1").arg(prayers.lastError()),
            rt::MessageButtons::Ok, rt::MessageIcon::Warning);
    prayers.close();
}

}  // namespace qf::shell
