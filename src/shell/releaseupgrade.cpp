#include "shell/releaseupgrade.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <algorithm>

#include "common/netpath.h"
#include "controls/editorprompts.h"
#include "data/tables.h"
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
};

const QList<UpgradeTable>& upgradeTables() {
    static const QList<UpgradeTable> tables = {
        {"layout", "layouts", true, true, "LODE+FOID", "layouts"},
        {"formats", "formats", false, false, "FOID", "stock formats"},
        {"prayers", "prayers", true, true, "PRNAME", "prayers"},
        {"maildata", "maildata", false, true, "LASTNAME+FIRSTNAME", "addresses"}};
    return tables;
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
struct Stage {
    explicit Stage(const UpgradeTable& t)
        : path(rt::startFolder() + QStringLiteral(".qfupgrade-") + t.name + QLatin1Char('/')) {}
    ~Stage() { clear(); }
    void clear() const { QDir(path).removeRecursively(); }
    bool make(QString* why) const {
        clear();
        if (QDir().mkpath(path)) return true;
        *why = QStringLiteral("Cannot make the work folder %1.").arg(path);
        return false;
    }
    QString user() const { return path + QStringLiteral("user.dbf"); }
    QString shipped() const { return path + QStringLiteral("shipped.dbf"); }
    QString work() const { return path + QStringLiteral("nustru.dbf"); }
    QString merged() const { return path + QStringLiteral("temp.dbf"); }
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

// Brings the shipped table `t` into the user's: merged with the user's
// table when `mergeOld`, else in its place (the user's table, if any, going
// to the kept copy). Both tables are held for exclusive use throughout; the
// kept copy and the user's pair are each replaced whole by the engine's
// marker-committed replace, so a stop at any point leaves the old pair or the
// new one, and the shipped files go only once the new pair is in place.
void upgradeTable(QWidget* owner, const UpgradeTable& t, bool mergeOld) {
    const QString shippedTable = file(dbf(shipped(t)));
    const QString shippedMemoFile = shippedMemo(t);
    const QString user = file(dbf(t.name));
    const QString userMemo = rt::memoFilePath(user);
    const bool hasUser = rt::fileExists(dbf(t.name));
    const auto failed = [&](const QString& why) { report(owner, t, mergeOld, why); };

    rt::tablereplace::ExclusiveHold shippedHold, userHold;
    QString why;
    // A shipped table this user may only read (installed read-only) cannot
    // be held; it is only read and then erased.
    if (QFileInfo(shippedTable).isWritable() &&
        !shippedHold.take(shippedTable, rt::memoFilePath(shippedTable), &why)) {
        // Gone meanwhile: another workstation has just upgraded this table.
        if (!rt::fileExists(dbf(shipped(t)))) return;
        return why.isEmpty() ? reportBusy(owner, t, shippedTable) : failed(why);
    }
    if (hasUser && !userHold.take(user, userMemo, &why))
        return why.isEmpty() ? reportBusy(owner, t, user) : failed(why);

    const Stage stage(t);
    if (!stage.make(&why)) return failed(why);
    if (!copyPair(shippedTable, shippedMemoFile, stage.shipped(), &why) ||
        (hasUser && !copyPair(user, t.memo ? userMemo : QString(), stage.user(), &why)))
        return failed(why);
    // Only a table that reads whole becomes the kept copy, and only one that
    // reads whole is merged: the kept copy may be the only good copy there is.
    const bool userWhole = hasUser && readsWhole(stage.user(), &why);
    if (mergeOld && !userWhole) return failed(why);
    // An install or a merge stopped after its table was put in place runs
    // again: a table that holds the shipped records or the merge's result
    // already stays as it is, and so does its kept copy.
    bool inPlace = mergeOld && sameRecords(stage.user(), stage.shipped());
    if (mergeOld && !inPlace && !merge(t, stage, &why)) return failed(why);
    const QString result = mergeOld ? stage.merged() : stage.shipped();
    if (!inPlace && !readsWhole(result, &why)) return failed(why);
    if (!inPlace && !(mergeOld && sameRecords(stage.user(), result))) {
        // A table set aside by "No" that does not read whole is kept only
        // where no kept copy is yet.
        const QString kept = file(t.name + QStringLiteral(".olf"));
        if (hasUser && (userWhole || !rt::pathExists(kept)) &&
            !rt::tablereplace::putInPlace(stage.user(), memoOf(stage.user()), kept,
                                          file(t.name + QStringLiteral(".olt")), &why))
            return failed(why);
        // The name index goes with the table it was built for; step 7 builds
        // it again.
        if (t.name == QStringLiteral("prayers")) rt::fileErase(QStringLiteral("prname.ntx"));
        if (!rt::tablereplace::putInPlace(result, memoOf(result), user, userMemo, &why))
            return failed(why);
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
    const auto meets = [](const QString& name) {
        return rt::fileExists(dbf(name)) && rt::fileExists(dbf(QLatin1Char('_') + name));
    };
    bool discardOld = false;
    if (meets(QStringLiteral("formats")) || meets(QStringLiteral("layout"))) {
        SETFILES question(owner);
        question.exec();
        if (question.RESULT == 0) return false;
        discardOld = question.RESULT == 1;
    }
    for (const UpgradeTable& t : upgradeTables())
        if (shippedComplete(t)) upgradeTable(owner, t, !discardOld && rt::fileExists(dbf(t.name)));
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
