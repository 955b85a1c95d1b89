#include "shell/releaseupgrade.h"

#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <algorithm>

#include "common/netpath.h"
#include "controls/editorprompts.h"
#include "data/tables.h"
#include "runtime/fs/atomicfile.h"
#include "runtime/fs/paths.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/messagebox.h"
#include "runtime/table/keyexpr.h"
#include "runtime/table/tablefiles.h"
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

bool shippedComplete(const UpgradeTable& t) {
    return rt::fileExists(dbf(shipped(t))) && (!t.memo || rt::fileExists(dbt(shipped(t))));
}

void report(QWidget* owner, const UpgradeTable& t, const QString& why) {
    rt::showMessage(owner, QStringLiteral("Upgrade of the data files"),
                    QStringLiteral("The shipped %1 could not be merged into yours; your table is "
                                   "unchanged and the merge is tried again at the next start. %2")
                        .arg(t.caption, why),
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

// Fills the open work table from both sources and copies the merged records
// to temp.dbf.
bool mergeInto(rt::Table& work, const UpgradeTable& t, QString* why) {
    const QString first = file(dbf(t.userFirst ? t.name : shipped(t)));
    const QString second = file(dbf(t.userFirst ? shipped(t) : t.name));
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
    const bool copied = work.copyTo(file(QStringLiteral("temp.dbf")));
    if (!copied) *why = work.lastError();
    work.detachOrder(&order);
    return copied;
}

// Puts temp.dbf (and temp.dbt) in place of the user's files after keeping
// copies of them. Either both files change or neither does.
bool swapIn(const UpgradeTable& t, QString* why) {
    const QString user = file(dbf(t.name));
    const QString userMemo = file(dbt(t.name));
    if (!rt::fileCopy(user, file(t.name + QStringLiteral(".olf")), why)) return false;
    if (t.memo && rt::fileExists(userMemo) &&
        !rt::fileCopy(userMemo, file(t.name + QStringLiteral(".olt")), why))
        return false;
    if (t.memo && !rt::atomicReplace(file(QStringLiteral("temp.dbt")), userMemo, why)) return false;
    if (!rt::atomicReplace(file(QStringLiteral("temp.dbf")), user, why)) {
        // The memo file must match its table again.
        if (t.memo) rt::fileCopy(file(t.name + QStringLiteral(".olt")), userMemo);
        return false;
    }
    return true;
}

void eraseWorkFiles(const UpgradeTable& t) {
    for (const char* name : {"nustru.dbf", "nustru.dbt", "temp.dbf", "temp.dbt", "lname.ntx"})
        rt::fileErase(QString::fromLatin1(name));
    if (t.name == QStringLiteral("prayers")) rt::fileErase(QStringLiteral("prname.ntx"));
}

void mergeTable(QWidget* owner, const UpgradeTable& t) {
    QString why;
    bool merged = false;
    {
        rt::WorkAreas areas;
        rt::Table* src = areas.open(dbf(shipped(t)), rt::Table::Mode{false, false}, t.alias);
        if (!src) {
            // Held open elsewhere: tried again at the next start, without a word.
            if (!areas.refused()) report(owner, t, areas.lastError());
            return;
        }
        merged = src->copyTo(file(QStringLiteral("nustru.dbf")));
        if (!merged) why = src->lastError();
        areas.closeAll();
        rt::Table* work = merged
                              ? areas.open(QStringLiteral("nustru.dbf"),
                                           rt::Table::Mode{false, false}, QStringLiteral("nustru"))
                              : nullptr;
        if (merged && !work) merged = false, why = areas.lastError();
        if (merged) merged = mergeInto(*work, t, &why);
        areas.closeAll();
    }
    if (merged) merged = swapIn(t, &why);
    if (merged) {
        rt::fileErase(dbf(shipped(t)));
        if (t.memo) rt::fileErase(dbt(shipped(t)));
    } else {
        report(owner, t, why);
    }
    eraseWorkFiles(t);
}

// The shipped files take the user's names; a memo file goes first, so a
// table never stands beside another table's memo file.
void installTable(const UpgradeTable& t) {
    if (t.memo) {
        rt::fileErase(dbt(t.name));
        if (!rt::fileRename(file(dbt(shipped(t))), file(dbt(t.name)))) return;
    }
    if (t.name == QStringLiteral("prayers")) rt::fileErase(QStringLiteral("prname.ntx"));
    if (!rt::fileRename(file(dbf(shipped(t))), file(dbf(t.name))) && t.memo)
        rt::fileRename(file(dbt(t.name)), file(dbt(shipped(t))));  // tried again next start
}

// "No": the user's table that a shipped one replaces goes to its kept copy,
// the table file first. False when the table could not be moved whole.
bool discardTable(const UpgradeTable& t) {
    if (!shippedComplete(t) || !rt::fileExists(dbf(t.name))) return true;
    if (!rt::fileRename(file(dbf(t.name)), file(t.name + QStringLiteral(".olf")))) return false;
    if (t.memo && rt::fileExists(dbt(t.name)) &&
        !rt::fileRename(file(dbt(t.name)), file(t.name + QStringLiteral(".olt")))) {
        rt::fileRename(file(t.name + QStringLiteral(".olf")), file(dbf(t.name)));
        return false;
    }
    if (t.name == QStringLiteral("prayers")) rt::fileErase(QStringLiteral("prname.ntx"));
    return true;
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
    QSet<QString> kept;
    if (meets(QStringLiteral("formats")) || meets(QStringLiteral("layout"))) {
        SETFILES question(owner);
        question.exec();
        if (question.RESULT == 0) return false;
        if (question.RESULT == 1)
            for (const UpgradeTable& t : upgradeTables())
                if (!discardTable(t)) kept.insert(t.name);
    }
    for (const UpgradeTable& t : upgradeTables()) {
        // A table that "No" could not set aside is neither merged nor replaced.
        if (!shippedComplete(t) || kept.contains(t.name)) continue;
        if (rt::fileExists(dbf(t.name)))
            mergeTable(owner, t);
        else
            installTable(t);
    }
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
