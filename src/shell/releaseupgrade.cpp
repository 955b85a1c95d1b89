#include "shell/releaseupgrade.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// The answer is recorded in the start folder before any table changes and
// removed when the pass ends: a start after a stop goes on with it instead
// of asking again, and a workstation starting meanwhile follows it.
QString answerFile() {
    return rt::startFolder() + QStringLiteral(".qfupgrade-answer");
}

Answer recordedAnswer() {
    QFile f(answerFile());
    if (!f.open(QIODevice::ReadOnly)) return Answer::None;
    const QByteArray text = f.readAll().trimmed();
    return text == "yes" ? Answer::Yes : text == "no" ? Answer::No : Answer::None;
}

// Records `answer` unless another workstation has recorded one first, and
// answers the one that holds.
Answer recordAnswer(Answer answer) {
    bool taken = false;
    if (rt::createWhole(answerFile(), answer == Answer::Yes ? "yes\n" : "no\n", &taken) || !taken)
        return answer;
    const Answer first = recordedAnswer();
    return first == Answer::None ? answer : first;
}

QString answerText(Answer answer) {
    return answer == Answer::Yes ? QStringLiteral("Yes") : QStringLiteral("No");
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

// What the pass knows of the workstations that upgrade at the same time.
struct Pass {
    QWidget* owner;
    bool discardOld;
    Answer elsewhere;  // another workstation's recorded answer, when followed
};

void reportElsewhere(const Pass& pass, const UpgradeTable& t) {
    const QString how = t.asked && pass.elsewhere != Answer::None
                            ? QStringLiteral(", which answered \"%1\" to the upgrade question")
                                  .arg(answerText(pass.elsewhere))
                            : QString();
    rt::showMessage(pass.owner, QString::fromLatin1(kCaption),
                    QStringLiteral("The shipped %1 were brought into the data files by another "
                                   "workstation while this one started%2. There was nothing left "
                                   "to do for them here.")
                        .arg(t.caption, how),
                    rt::MessageButtons::Ok, rt::MessageIcon::Information);
}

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

// The files of one table's upgrade, in a work folder beside the start
// folder's tables that only the holder of the shipped table uses: two
// workstations upgrading at once share no work file, what a stopped upgrade
// left there is cleared by the next, and nothing there is taken for a table.
// The folder is the group's as the start folder is; one that this user
// cannot clear (another user's, made private) is passed by for a folder of
// this process's own.
struct Stage {
    explicit Stage(const UpgradeTable& t)
        : shared(rt::startFolder() + QStringLiteral(".qfupgrade-") + t.name),
          path(shared + QLatin1Char('/')) {}
    ~Stage() { clear(); }
    void clear() const { QDir(path).removeRecursively(); }
    bool make(QString* why) {
        clear();
        if (QFileInfo::exists(shared))
            path = shared + QStringLiteral("-%1/").arg(QCoreApplication::applicationPid());
        clear();
        return rt::makeSharedFolder(path.chopped(1), why);
    }
    QString user() const { return path + QStringLiteral("user.dbf"); }
    QString shipped() const { return path + QStringLiteral("shipped.dbf"); }
    QString work() const { return path + QStringLiteral("nustru.dbf"); }
    QString merged() const { return path + QStringLiteral("temp.dbf"); }
    QString index() const { return path + QStringLiteral("prname.ntx"); }
    QString shared;
    QString path;
};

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

// Brings the shipped table `t` into the user's: merged with the user's
// table when `mergeOld`, else in its place (the user's table, if any, going
// to the kept copy). Both tables are held for exclusive use throughout; the
// kept copy and the user's pair are each replaced whole by the engine's
// marker-committed replace, so a stop at any point leaves the old pair or the
// new one, and the shipped files go only once the new pair is in place.
void upgradeTable(const Pass& pass, const UpgradeTable& t, bool mergeOld) {
    QWidget* owner = pass.owner;
    const QString shippedTable = file(dbf(shipped(t)));
    const QString shippedMemoFile = shippedMemo(t);
    const QString user = file(dbf(t.name));
    const QString userMemo = rt::memoFilePath(user);
    const QString kept = file(t.name + QStringLiteral(".olf"));
    const QString keptMemo = file(t.name + QStringLiteral(".olt"));
    const bool hasUser = rt::fileExists(dbf(t.name));
    Stage stage(t);
    // Messages name the user's files, never their copies in the work folder.
    const auto named = [&](QString why) {
        why.replace(rt::memoFilePath(stage.user()), userMemo).replace(stage.user(), user);
        return why.replace(rt::memoFilePath(stage.shipped()), rt::memoFilePath(shippedTable))
            .replace(stage.shipped(), shippedTable);
    };
    const auto failed = [&](const QString& why) { report(owner, t, mergeOld, named(why)); };

    rt::tablereplace::ExclusiveHold shippedHold, userHold;
    QString why;
    // A shipped table this user may only read (installed read-only) cannot
    // be held; it is only read and then erased.
    if (QFileInfo(shippedTable).isWritable() &&
        !takeWaiting(shippedHold, shippedTable, rt::memoFilePath(shippedTable), &why)) {
        // Gone meanwhile: another workstation has just upgraded this table.
        if (!rt::fileExists(dbf(shipped(t)))) return reportElsewhere(pass, t);
        return why.isEmpty() ? reportBusy(owner, t, shippedTable) : failed(why);
    }
    if (hasUser && !takeWaiting(userHold, user, userMemo, &why))
        return why.isEmpty() ? reportBusy(owner, t, user) : failed(why);
    settleKeptCopy(kept, keptMemo);

    if (!stage.make(&why)) return failed(why);
    if (!copyPair(shippedTable, shippedMemoFile, stage.shipped(), &why) ||
        (hasUser && !copyPair(user, t.memo ? userMemo : QString(), stage.user(), &why)))
        return failed(why);
    if (!readsWhole(stage.shipped(), &why))
        return reportDamaged(owner, t, shippedTable, named(why), false);
    // Only a table that reads whole becomes the kept copy, and only one that
    // reads whole is merged: the kept copy may be the only good copy there is.
    const bool userWhole = hasUser && readsWhole(stage.user(), &why);
    if (mergeOld && !userWhole) return reportDamaged(owner, t, user, named(why), true);
    // A table already equal to the shipped one has taken its place before
    // (an install, or a "No", stopped before the shipped files went): only
    // they go, whatever the answer, and the kept copy stays as it is.
    const bool inPlace = hasUser && sameRecords(stage.user(), stage.shipped());
    if (!inPlace) {
        if (mergeOld && !merge(t, stage, &why)) return failed(why);
        const QString result = mergeOld ? stage.merged() : stage.shipped();
        if (!readsWhole(result, &why)) return failed(why);
        // A merge stopped after its result was put in place runs again: a
        // table that holds the merge's result already stays, with its kept
        // copy.
        if (!(mergeOld && sameRecords(stage.user(), result))) {
            // A table set aside by "No" that does not read whole is kept only
            // where no kept copy is yet.
            if (hasUser && (userWhole || !rt::pathExists(kept)) &&
                !rt::tablereplace::putInPlace(stage.user(), memoOf(stage.user()), kept, keptMemo,
                                              &why))
                return failed(why);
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
        }
    }
    stage.clear();
    rt::fileErase(shippedTable);
    if (!shippedMemoFile.isEmpty() && shippedMemoFile != userMemo) rt::fileErase(shippedMemoFile);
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
            rt::MessageButtons::YesNo, rt::MessageIcon::Question);
        if (sure == rt::MessageAnswer::Yes) {
            RESULT = 1;
            accept();
        }
    }
}

bool RELEASEUPGRADE(QWidget* owner) {
    // The question is about tables that differ from the shipped ones: a
    // table equal to its shipped one has taken its place before (an install,
    // or a "No", stopped before the shipped files went).
    const auto meets = [](const UpgradeTable& t) {
        return rt::fileExists(dbf(t.name)) && rt::fileExists(dbf(shipped(t))) &&
               !sameRecords(file(dbf(t.name)), file(dbf(shipped(t))));
    };
    QList<const UpgradeTable*> pending;
    bool ask = false;
    for (const UpgradeTable& t : upgradeTables()) {
        if (shippedComplete(t)) pending.append(&t);
        if (t.asked && meets(t)) ask = true;
    }
    Pass pass{owner, false, Answer::None};
    // A recorded answer holds for every table still to do: a stopped pass's,
    // or that of another workstation's pass running now.
    Answer answer = pending.isEmpty() ? Answer::None : recordedAnswer();
    if (answer != Answer::None) {
        pass.elsewhere = answer;
        pass.discardOld = answer == Answer::No;
    } else if (ask) {
        SETFILES question(owner);
        question.exec();
        if (question.RESULT == 0) return false;
        answer = question.RESULT == 1 ? Answer::No : Answer::Yes;
        const Answer first = recordAnswer(answer);
        if (first != answer) {
            pass.elsewhere = first;
            rt::showMessage(owner, QString::fromLatin1(kCaption),
                            QStringLiteral("Another workstation answered the upgrade question "
                                           "first, with \"%1\". Its answer holds for the data "
                                           "files you share, so your \"%2\" is not used.")
                                .arg(answerText(first), answerText(answer)),
                            rt::MessageButtons::Ok, rt::MessageIcon::Information);
        }
        pass.discardOld = first == Answer::No;
    }
    for (const UpgradeTable* t : pending) {
        if (!shippedComplete(*t)) {
            reportElsewhere(pass, *t);
            continue;
        }
        upgradeTable(pass, *t, !pass.discardOld && rt::fileExists(dbf(t->name)));
    }
    // What a stop between the two erasures of a shipped pair left.
    for (const UpgradeTable& t : upgradeTables())
        if (t.memo && rt::fileExists(dbf(t.name)) && !rt::fileExists(dbf(shipped(t))))
            rt::fileErase(dbt(shipped(t)));
    rt::fileErase(answerFile());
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
