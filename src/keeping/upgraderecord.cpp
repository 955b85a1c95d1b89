#include "keeping/upgraderecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "data/tables.h"
#include "keeping/putright.h"
#include "keeping/setfiles.h"
#include "keeping/workfolder.h"
#include "runtime/fs/atomicfile.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/fs/flushwatch.h"
#include "runtime/fs/folder.h"
#include "runtime/fs/heldnames.h"
#include "runtime/fs/journal.h"
#include "runtime/fs/nameondisk.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/remedies.h"
#include "runtime/fs/resolve.h"
#include "runtime/fs/startfolder.h"
#include "runtime/table/keyexpr.h"
#include "runtime/table/table.h"
#include "runtime/table/tablefiles.h"
#include "runtime/table/tablereplace.h"

namespace qf::shell::upgrade {

const char* const kCaption = "Upgrade of the data files";

const QList<UpgradeTable>& upgradeTables() {
    static const QList<UpgradeTable> tables = {
        {"layout", "layouts", true, true, "LODE+FOID", "layouts", true, data::LAYOUTS::columns()},
        {"formats", "formats", false, false, "FOID", "stock formats", true,
         data::FORMATS::columns()},
        {"prayers", "prayers", true, true, "PRNAME", "prayers", false, data::CPPRAYERS::columns()},
        {"maildata", "maildata", false, true, "LASTNAME+FIRSTNAME", "addresses", false,
         data::MAILDATA::columns()}};
    return tables;
}

QString answerText(Answer answer) {
    return answer == Answer::Yes ? QStringLiteral("Yes") : QStringLiteral("No");
}

namespace {

const char* const kHolds[] = {"whole", "damaged", "unknown", "unread"};

QJsonObject copyBody(const KeptCopy& c) {
    return {{"file", c.file},        {"holds", kHolds[int(c.holds)]},
            {"ours", c.ours},        {"told", c.told},
            {"bytes", c.bytes},      {"found", c.found},
            {"promised", c.promised}};
}

KeptCopy parseCopy(const QJsonObject& o) {
    KeptCopy c{o.value("file").toString(), KeptCopy::Holds::Unknown,    o.value("ours").toBool(),
               o.value("told").toBool(),   o.value("bytes").toString(), o.value("found").toBool()};
    for (int h = 0; h < 4; ++h)
        if (o.value("holds").toString() == kHolds[h]) c.holds = KeptCopy::Holds(h);
    c.promised = o.value("promised").toBool();
    // A record of an earlier build said "unknown" only of a copy it found.
    if (!o.contains("found")) c.found = c.holds == KeptCopy::Holds::Unknown;
    return c;
}

// The copies of a record an earlier release wrote, which says only whether
// the .olf copy was the pass's own (else it carried one it found) and which
// byte copies it named: what the .olf copy holds is read when the list is
// brought up to the start folder (reconcileCopies).
QList<KeptCopy> earlierCopies(const QString& name, const QJsonObject& t, bool told) {
    QList<KeptCopy> copies;
    if (t.value("kept").toBool())
        copies << KeptCopy{keptCopyFile(name, 1, false), KeptCopy::Holds::Unknown, false, told, {},
                           t.value("carried").toBool()};
    for (const QJsonValue& v : t.value("damaged").toArray())
        copies << KeptCopy{v.toString().toLower() + QStringLiteral(".dmf"),
                           KeptCopy::Holds::Damaged,
                           false,
                           told,
                           {},
                           false};
    return copies;
}

}  // namespace

QString TableAt::path() const {
    return folder->pathOf(name);
}

QString TableAt::memo() const {
    return rt::nameIn(*folder, rt::baseNameOf(name) + QStringLiteral(".dbt"));
}

bool copyPair(const rt::Folder& from, const QString& table, const rt::Folder& memoFrom,
              const QString& memo, const rt::Folder& work, const QString& to, QString* why) {
    constexpr auto never = rt::Folder::Replace::Never;
    if (!rt::copyFile(from, table, work, to, never, why)) return false;
    return memo.isEmpty() || memoFrom.describe(memo).kind == rt::NameOnDisk::Nothing ||
           rt::copyFile(memoFrom, memo, work, rt::baseNameOf(to) + QStringLiteral(".dbt"), never,
                        why);
}

namespace {

// The kept copy `copy`'s table and memo names of `start` (the memo name as
// spelled there), each the name itself, whatever it holds.
std::optional<rt::tablereplace::TableFiles> keptNames(const rt::Folder& start, const QString& copy,
                                                      QString* why) {
    rt::tablereplace::TableFiles files;
    const QString memo = rt::nameIn(start, keptMemoFile(copy));
    for (const auto& [name, part] : {std::pair{copy, &files.table}, std::pair{memo, &files.memo}}) {
        part->asked = start.pathOf(name);
        part->found = start.describe(name);
        part->folder = start.duplicate(why);
        if (!part->folder.isOpen()) return std::nullopt;
        part->name = name;
    }
    return files;
}

}  // namespace

std::optional<rt::tablereplace::TableFiles> keptFiles(const rt::Folder& start, const QString& copy,
                                                      QString* why) {
    std::optional<rt::tablereplace::TableFiles> files = keptNames(start, copy, why);
    if (!files) return std::nullopt;
    for (const rt::Resolved* part : {&files->table, &files->memo})
        if (part->found.kind != rt::NameOnDisk::Nothing &&
            part->found.kind != rt::NameOnDisk::File) {
            if (why)
                *why = rt::withRemedy(QStringLiteral("Cannot write the kept copy %1: it is %2")
                                          .arg(part->asked, part->found.what()),
                                      rt::FailCause::NotAFile, part->asked,
                                      QStringLiteral(", then start the program again."));
            return std::nullopt;
        }
    return files;
}

void settleKeptCopy(const rt::Folder& start, const QString& copy) {
    // What a stopped replace of the copy left beside its names is the
    // pass's own: a committed one gives the names their files, whatever was
    // put under them since (a link goes as the link itself, never followed);
    // the work files of one that did not commit go.
    const std::optional<rt::tablereplace::TableFiles> files =
        keptNames(start, rt::nameIn(start, copy), nullptr);
    if (!files) return;
    QString ignored;
    if (rt::tablereplace::leftover(*files) == rt::tablereplace::Leftover::Committed)
        rt::tablereplace::finish(*files, false, &ignored);
    else
        rt::tablereplace::discard(*files);
}

bool givesWay(const rt::Folder& start, const QString& name, const KeptCopy& c,
              const QSet<QByteArray>& brought) {
    return mayGiveWay(start, c, {{&start, rt::nameIn(start, name + QStringLiteral(".dbf"))}},
                      brought);
}

namespace {

// Whether the kept name `name` of `start` holds an ordinary file, the name
// itself: a link there holds none of the pass's bytes.
bool holdsFile(const rt::Folder& start, const QString& name) {
    return start.describe(rt::nameIn(start, name)).kind == rt::NameOnDisk::File;
}

// The identity of the bytes under the kept name `name` of `start`, the
// name itself; empty where it holds no ordinary file.
QString bytesOf(const rt::Folder& start, const QString& name) {
    return QString::fromLatin1(rt::contentHash(start, rt::nameIn(start, name)));
}

}  // namespace

const KeptCopy* TableStep::ownCopy(const rt::Folder& start) const {
    const auto whole = [](const KeptCopy* c) { return c->holds == KeptCopy::Holds::Whole; };
    const KeptCopy* own = nullptr;
    for (const KeptCopy& c : copies)
        if (c.ours && holdsFile(start, c.file) && (!own || (whole(&c) && !whole(own)))) own = &c;
    return own;
}

void TableStep::keep(const QString& file, bool whole, const QString& bytes) {
    const KeptCopy mine{
        file, whole ? KeptCopy::Holds::Whole : KeptCopy::Holds::Damaged, true, false, bytes, false};
    for (KeptCopy& c : copies)
        if (c.file == file) {
            const bool promised = c.promised;
            c = mine;
            c.promised = promised;
            return;
        }
    copies << mine;
}

void TableStep::confirmOwnCopies(const rt::Folder& start) {
    for (KeptCopy& c : copies)
        if (c.ours && !c.bytes.isEmpty() &&
            start.describe(rt::nameIn(start, c.file)).kind != rt::NameOnDisk::Nothing &&
            bytesOf(start, c.file) != c.bytes)
            c = KeptCopy{c.file, judgeCopy(start, c.file), false, true, {}, false};
}

QString pairIdentity(const rt::Folder& start, const QString& copy) {
    // A part that is no ordinary file is told by what it is, so that a link
    // turned elsewhere meanwhile is no pair judged.
    const auto part = [&](const QString& name) {
        const QString spelled = rt::nameIn(start, name);
        const rt::NameOnDisk there = start.describe(spelled);
        return there.kind == rt::NameOnDisk::File      ? bytesOf(start, spelled)
               : there.kind == rt::NameOnDisk::Nothing ? QString()
                                                       : QStringLiteral("(%1)").arg(there.what());
    };
    return part(copy) + QLatin1Char('/') + part(keptMemoFile(copy));
}

bool TableStep::settleAside(const rt::Folder& start, QString* why) {
    if (aside.isEmpty()) return true;
    const QString& copy = giving;
    const auto own = std::find_if(copies.begin(), copies.end(),
                                  [&](const KeptCopy& c) { return c.file == copy && c.ours; });
    const bool ownThere =
        own != copies.end() && holdsFile(start, copy) && bytesOf(start, copy) == own->bytes;
    if (!ownThere) {
        // The memo file first: the table file under its name tells the move
        // is not through. Each name goes as itself, a link as the link.
        for (const QString& part : {keptMemoFile(copy), copy}) {
            const QString from = rt::nameIn(start, part);
            const QString to = part == copy ? aside : keptMemoFile(aside);
            const rt::NameOnDisk was = start.describe(from), there = start.describe(to);
            if (was.kind == rt::NameOnDisk::Nothing) continue;
            // A move stopped between its second name and the removal of the
            // first left both names on the one file.
            if (there.kind == rt::NameOnDisk::File && was.kind == rt::NameOnDisk::File &&
                there.device == was.device && there.inode == was.inode) {
                if (!start.remove(from, why)) return false;
                continue;
            }
            QString words;
            if (!start.rename(from, to, rt::Folder::Replace::Never, &words))
                return *why = QStringLiteral("Cannot rename %1 to %2: %3")
                                  .arg(start.pathOf(from), start.pathOf(to), words),
                       false;
        }
        return true;
    }
    if (pairIdentity(start, aside) == judged) {
        start.remove(rt::nameIn(start, keptMemoFile(aside)));
        start.remove(rt::nameIn(start, aside));
    }
    giving.clear();
    aside.clear();
    judged.clear();
    return true;
}

namespace {

QJsonArray idsBody(const QSet<QByteArray>& ids) {
    QStringList sorted;
    for (const QByteArray& id : ids) sorted << QString::fromLatin1(id.toBase64());
    sorted.sort();
    return QJsonArray::fromStringList(sorted);
}

}  // namespace

QByteArray PassRecord::body() const {
    QJsonObject steps;
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        QJsonArray copies;
        for (const KeptCopy& c : it->copies) copies << copyBody(c);
        steps.insert(it.key(), QJsonObject{{"shipped", it->shipped},
                                           {"placed", it->placed},
                                           {"done", it->done},
                                           {"merged", it->merged},
                                           {"added", it->added},
                                           {"unread", it->unread},
                                           {"giving", it->giving},
                                           {"aside", it->aside},
                                           {"judged", it->judged},
                                           {"brought", idsBody(it->brought)},
                                           {"stockGone", QJsonArray::fromStringList(it->stockGone)},
                                           {"copies", copies}});
    }
    return QJsonDocument(QJsonObject{{"answer", answer == Answer::Yes ? "yes" : "no"},
                                     {"asked", asked},
                                     {"told", told},
                                     {"tables", steps}})
        .toJson(QJsonDocument::Compact);
}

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
        TableStep step;
        step.shipped = t.value("shipped").toString();
        step.placed = t.value("placed").toBool();
        step.done = t.value("done").toBool();
        step.merged = t.value("merged").toBool();
        step.added = t.value("added").toBool();
        step.unread = t.value("unread").toBool();
        step.giving = t.value("giving").toString();
        step.aside = t.value("aside").toString();
        step.judged = t.value("judged").toString();
        for (const QJsonValue& v : t.value("brought").toArray())
            step.brought.insert(QByteArray::fromBase64(v.toString().toLatin1()));
        for (const QJsonValue& v : t.value("stockGone").toArray()) step.stockGone << v.toString();
        if (t.contains("copies")) {
            for (const QJsonValue& v : t.value("copies").toArray())
                step.copies << parseCopy(v.toObject());
        } else {
            step.copies = earlierCopies(it.key(), t, r.told);
        }
        r.tables.insert(it.key(), step);
    }
    return r;
}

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
    QMap<QString, QString> shipped;
    for (auto it = record.tables.begin(); it != record.tables.end(); ++it)
        if (!it->shipped.isEmpty()) shipped.insert(it.key(), it->shipped);
    return shipped;
}

}  // namespace

void PassRecord::absorb(const rt::Folder& start, const PassRecord& other) {
    if (begunFor(other) != begunFor(*this)) return;
    told = told || other.told;
    for (auto it = other.tables.begin(); it != other.tables.end(); ++it) {
        TableStep& mine = tables[it.key()];
        if (!mine.placed && it->placed) {
            mine.merged = it->merged;
            mine.added = it->added;
        }
        mine.placed = mine.placed || it->placed;
        mine.done = mine.done || it->done;
        mine.unread = (mine.unread || it->unread) && !mine.done;
        mine.brought.unite(it->brought);
        for (const QString& f : it->stockGone)
            if (!mine.stockGone.contains(f)) mine.stockGone << f;
        for (const KeptCopy& theirs : it->copies) {
            const auto same =
                std::find_if(mine.copies.begin(), mine.copies.end(),
                             [&](const KeptCopy& c) { return c.file == theirs.file; });
            if (same == mine.copies.end()) {
                mine.copies << theirs;
                continue;
            }
            if (same->holds == KeptCopy::Holds::Unknown) same->holds = theirs.holds;
            same->ours = same->ours || theirs.ours;
            same->promised = same->promised || theirs.promised;
            // A copy written again since the other told of it is news.
            same->told = same->told || (theirs.told && theirs.bytes == same->bytes);
        }
        reconcileCopies(start, it.key(), mine.copies);
    }
}

namespace {

// The upgrade's record, lock and answer note, and the copies it keeps of
// the tables it replaced: "<name>.olf" with its memo file ".olt", and byte
// copies of a table that does not read whole, ".dmf" with ".dmt".
const rt::HeldName& kRecord = rt::held(rt::Held::UpgradeRecord);
const rt::HeldName& kLock = rt::held(rt::Held::UpgradeLock);
const rt::HeldName& kAnswer = rt::held(rt::Held::UpgradeAnswer);
const rt::HeldName* const kKeptCopies[] = {
    &rt::held(rt::Held::KeptCopy), &rt::held(rt::Held::KeptCopyMemo),
    &rt::held(rt::Held::DamagedCopy), &rt::held(rt::Held::DamagedCopyMemo)};

}  // namespace

QString recordName() {
    return kRecord.prefix();
}
QString lockName() {
    return kLock.prefix();
}
QString answerName() {
    return kAnswer.prefix();
}
QString recordFile() {
    return rt::startFolder() + recordName();
}
QString lockFile() {
    return rt::startFolder() + lockName();
}
QString answerFile() {
    return rt::startFolder() + answerName();
}

QString keptCopyFile(const QString& name, int n, bool damaged) {
    return name + (n > 1 ? QString::number(n) : QString()) +
           (damaged ? kKeptCopies[2]->suffix() : kKeptCopies[0]->suffix());
}

QString keptMemoFile(const QString& copy) {
    return copy.chopped(1) +
           (copy.endsWith(QLatin1Char('F')) ? QLatin1Char('T') : QLatin1Char('t'));
}

namespace {

// The place of a kept copy's name in the order of the list: the .olf names,
// then the .dmf names, each by number; -1 for a name of no copy of `name`
// ("layouts.olf", "layoutx.dmf").
int copyOrder(const QString& name, const QString& spelled) {
    const QString copy = spelled.toLower();
    if (!copy.startsWith(name) || copy.size() < name.size() + 4) return -1;
    const QString kind = copy.right(4);
    const QString number = copy.mid(name.size(), copy.size() - name.size() - 4);
    bool ok = number.isEmpty();
    const int n = ok ? 1 : number.toInt(&ok);
    if (!ok || (n < 2 && !number.isEmpty()) || number.startsWith(QLatin1Char('0'))) return -1;
    if (kind == QStringLiteral(".olf")) return n;
    if (kind == QStringLiteral(".dmf")) return 1000000 + n;
    return -1;
}

// The order of the list: by copyOrder, a name in small letters before the
// same name in capitals.
bool copyLess(const QString& name, const QString& a, const QString& b) {
    const int x = copyOrder(name, a), y = copyOrder(name, b);
    return x != y ? x < y : a > b;
}

const std::array<QString, 4> kKeptKinds = {kKeptCopies[0]->suffix(), kKeptCopies[1]->suffix(),
                                           kKeptCopies[2]->suffix(), kKeptCopies[3]->suffix()};

// The file the name `name` of `start` (as spelled there) leads to, links
// followed from that folder; nullopt where none.
std::optional<std::pair<dev_t, ino_t>> fileIdentity(const rt::Folder& start, const QString& name) {
    struct stat st {};
    if (::fstatat(start.fd(), QFile::encodeName(rt::nameIn(start, name)).constData(), &st, 0) != 0)
        return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
}

}  // namespace

bool leadsToTableInUse(const rt::Folder& start, const QString& copy) {
    QList<std::pair<dev_t, ino_t>> inUse;
    for (const UpgradeTable& t : upgradeTables())
        for (const QString& f : {t.name + QStringLiteral(".dbf"), t.name + QStringLiteral(".dbt")})
            if (const auto id = fileIdentity(start, f)) inUse << *id;
    for (const QString& f : {copy, keptMemoFile(copy)})
        if (const auto id = fileIdentity(start, f); id && inUse.contains(*id)) return true;
    return false;
}

QStringList keptCopiesThere(const rt::Folder& start, const QString& name) {
    // The names a copy's files may have, in any letter case, that hold
    // anything but a folder or a link to one; a link the link rule refuses
    // (another member's) is none of the clerk's copies.
    QStringList entries;
    for (const QString& f : start.names().value_or(QStringList())) {
        if (!f.startsWith(name, Qt::CaseInsensitive) ||
            std::none_of(kKeptKinds.begin(), kKeptKinds.end(), [&](const QString& kind) {
                return f.endsWith(kind, Qt::CaseInsensitive);
            }))
            continue;
        const rt::NameOnDisk found = start.describe(f);
        if (!found.isFolder() && rt::linkRefusal(start, f).isEmpty() &&
            !(found.kind == rt::NameOnDisk::Link && found.leadsTo == rt::NameOnDisk::Folder))
            entries << f;
    }
    // Each copy by its table file as spelled on disk: an older installation
    // wrote "LAYOUT.OLF", and one beside "layout.olf" is a copy of its own.
    // A memo file goes with the table file of its spelling, else with the
    // one table file that differs only in letter case; one without any is a
    // copy whose table file is gone.
    const auto isTable = [](const QString& f) { return f.endsWith(u'f', Qt::CaseInsensitive); };
    QStringList copies;
    for (const QString& f : entries) {
        QString copy = f;
        if (!isTable(f)) {
            const QString own = f.chopped(1) + (f.back().isUpper() ? u'F' : u'f');
            QStringList alike;
            for (const QString& e : entries)
                if (isTable(e) && e.compare(own, Qt::CaseInsensitive) == 0) alike << e;
            copy = alike.contains(own) || alike.size() != 1 ? own : alike.first();
        }
        if (copyOrder(name, copy) > 0 && !copies.contains(copy) && !leadsToTableInUse(start, copy))
            copies << copy;
    }
    std::sort(copies.begin(), copies.end(),
              [&](const QString& a, const QString& b) { return copyLess(name, a, b); });
    return copies;
}

namespace {

// The table whose declared fields the open table shares most of: tables
// that share their key field (layouts and stock formats) are told apart by
// the rest. Empty where two share as many.
QString kindOf(const rt::Table& table) {
    QMap<qsizetype, QStringList> byShared;
    for (const UpgradeTable& t : upgradeTables()) {
        byShared[std::count_if(t.columns.begin(), t.columns.end(), [&](const data::Column& c) {
            return table.fieldPos(QString::fromLatin1(c.name)) > 0;
        })] << t.name;
    }
    const QStringList most = byShared.last();
    return most.size() == 1 ? most.first() : QString();
}

// Takes the file the name `from` of `start` stands for (resolved once,
// links followed by the link rule) into the work folder `work` as `to`, by a
// hard link where the file system allows, needing no room of its size and
// crossing a network folder once; else by a copy. Each through its folder's
// handle. With `ifThere`, a name that stands for no ordinary file is passed
// over.
bool linkOrCopy(const rt::Folder& start, const QString& from, const rt::Folder& work,
                const QString& to, bool ifThere, QString* why) {
    const std::optional<rt::Resolved> file =
        rt::resolve(start, rt::nameIn(start, from), why, nullptr, rt::Reach::Read);
    if (!file) return false;
    if (file->found.kind != rt::NameOnDisk::File) {
        if (ifThere) return true;
        if (why) *why = file->found.what();
        errno = EINVAL;
        return false;
    }
    return ::linkat(file->folder.fd(), QFile::encodeName(file->name).constData(), work.fd(),
                    QFile::encodeName(to).constData(), 0) == 0 ||
           rt::copyFile(file->folder, file->name, work, to, rt::Folder::Replace::Never, why);
}

// The pair of the kept copy `copy` of `start` in the work folder of `stage`
// as `name`.dbf and its memo file: the table open takes the memo file beside
// the table under the table's name, so beside the kept copy the memo in use
// would be taken for the copy's own.
bool stageCopy(const rt::Folder& start, const QString& copy, const Stage& stage,
               const QString& name, QString* why) {
    return linkOrCopy(start, copy, stage.work(), name + QStringLiteral(".dbf"), false, why) &&
           linkOrCopy(start, keptMemoFile(copy), stage.work(), name + QStringLiteral(".dbt"), true,
                      why);
}

// The positions in `t` of the fields `names`, 0 for one it lacks.
QList<int> positions(const rt::Table& t, const QStringList& names) {
    QList<int> at;
    for (const QString& name : names) at << t.fieldPos(name);
    return at;
}

// The text of the current record's fields at `at`, a field the table lacks
// reading as no text.
QString textAt(rt::Table& t, const QList<int>& at) {
    QStringList values;
    for (const int pos : at) {
        QString value = pos > 0 ? t.fieldGet(pos).toString() : QString();
        // A character field is padded with blanks to its width, which a
        // release may change; a memo text is compared as it is.
        if (pos > 0 && t.layout().at(pos - 1).type != 'M') {
            qsizetype end = value.size();
            while (end > 0 && value.at(end - 1) == QLatin1Char(' ')) --end;
            value.truncate(end);
        }
        values << value;
    }
    return values.join(QChar(0x1f));
}

// The ids of the live records of the open table, by the fields `names`.
QSet<QByteArray> liveRecords(rt::Table& t, const QStringList& names) {
    const QList<int> at = positions(t, names);
    QSet<QByteArray> ids;
    for (quint32 n = 1; n <= t.recCount(); ++n)
        if (t.goTo(n) && !t.deleted())
            ids.insert(QCryptographicHash::hash(textAt(t, at).toUtf8(), QCryptographicHash::Sha1));
    return ids;
}

QStringList fieldNames(const rt::Table& t) {
    QStringList names;
    for (const rt::FieldDef& f : t.structure()) names << f.name;
    return names;
}

// What the file the name `name` of `folder` stands for is now, after
// following links: a reading of it holds as long as this does. Not its
// change time, which the link that stages a copy for reading changes.
QString fileState(const rt::Folder& folder, const QString& name) {
    const QString path = folder.pathOf(name);
    struct stat st {};
    if (::fstatat(folder.fd(), QFile::encodeName(name).constData(), &st, 0) != 0)
        return path + QStringLiteral("|-");
    return QStringLiteral("%1|%2|%3|%4|%5.%6")
        .arg(path)
        .arg(st.st_dev)
        .arg(st.st_ino)
        .arg(st.st_size)
        .arg(st.st_mtim.tv_sec)
        .arg(st.st_mtim.tv_nsec);
}

}  // namespace

// One reading of a kept copy: what it holds and, where it reads whole, its
// fields and the ids of its live records by them.
struct CopyReading {
    KeptCopy::Holds holds = KeptCopy::Holds::Unknown;
    bool noRoom = false;  // it could not be staged for want of room
    QStringList names;
    QSet<QByteArray> ids;
};

// The readings of the pass that runs: each copy and table read once, each
// reading kept while the files it read stay as they were.
struct Readings {
    QHash<QString, CopyReading> copies;
    QHash<QString, QSet<QByteArray>> tables;
};

namespace {

Readings* readings = nullptr;

// Reads the kept copy `copy` of `start` with its own memo file, staged in a
// work folder there and read through the stage's handle on it.
CopyReading readCopy(const rt::Folder& start, const QString& copy) {
    settleKeptCopy(start, copy);
    const QString state = fileState(start, rt::nameIn(start, copy)) + QLatin1Char('/') +
                          fileState(start, rt::nameIn(start, keptMemoFile(copy)));
    if (readings && readings->copies.contains(state)) return readings->copies.value(state);
    CopyReading r;
    const auto of =
        std::find_if(upgradeTables().begin(), upgradeTables().end(),
                     [&](const UpgradeTable& t) { return copyOrder(t.name, copy) > 0; });
    Stage stage;
    QString why;
    rt::Table read;
    if (!start.describe(rt::nameIn(start, copy)).reachesFile() || of == upgradeTables().end()) {
        r.holds = KeptCopy::Holds::Unread;
    } else if (!stage.make(start, &why) ||
               !stageCopy(start, copy, stage, QStringLiteral("copy"), &why)) {
        r.noRoom = errno == ENOSPC || errno == EDQUOT;
        r.holds = KeptCopy::Holds::Unknown;
    } else if (read.open(stage.work(), QStringLiteral("copy.dbf"), {true, true}) && read.verify() &&
               rt::KeyExpression::parse(of->key, read.layout()).has_value() &&
               kindOf(read) == of->name) {
        // Whole as a table of the table it is named for: every record and
        // memo text, the fields of its key and those that tell it apart.
        r.holds = KeptCopy::Holds::Whole;
        r.names = fieldNames(read);
        r.ids = liveRecords(read, r.names);
    } else {
        r.holds = KeptCopy::Holds::Unread;
    }
    if (readings && r.holds != KeptCopy::Holds::Unknown) readings->copies.insert(state, r);
    return r;
}

// The ids of the live records of the table `table`, read with the memo
// file beside it, by the fields `names`; nullopt where it cannot be read.
std::optional<QSet<QByteArray>> tableRecords(const TableAt& table, const QStringList& names) {
    const QString state = fileState(*table.folder, table.name) + QLatin1Char('/') +
                          fileState(*table.folder, table.memo()) + QLatin1Char('/') +
                          names.join(QLatin1Char(','));
    if (readings && readings->tables.contains(state)) return readings->tables.value(state);
    rt::Table t;
    if (!t.open(*table.folder, table.name, {true, true})) return std::nullopt;
    const QSet<QByteArray> ids = liveRecords(t, names);
    if (readings) readings->tables.insert(state, ids);
    return ids;
}

}  // namespace

ReadOnce::ReadOnce() {
    if (!readings) readings = own_ = new Readings;
}

ReadOnce::~ReadOnce() {
    if (readings == own_) readings = nullptr;
    delete own_;
}

QString recordText(rt::Table& t, const QStringList& names) {
    return textAt(t, positions(t, names));
}

KeptCopy::Holds judgeCopy(const rt::Folder& start, const QString& copy, bool* noRoom) {
    const CopyReading r = readCopy(start, copy);
    if (noRoom) *noRoom = r.noRoom;
    return r.holds;
}

QSet<QByteArray> broughtIn(const TableAt& table) {
    rt::Table t;
    if (!t.open(*table.folder, table.name, {true, true})) return {};
    return liveRecords(t, fieldNames(t));
}

GiveWay giveWay(const rt::Folder& start, const KeptCopy& copy, const QList<TableAt>& in,
                const QSet<QByteArray>& brought) {
    // What the clerk was told stays until removed stays, whatever it holds.
    if (copy.promised || copy.holds != KeptCopy::Holds::Whole) return GiveWay::Stays;
    const CopyReading r = readCopy(start, copy.file);
    if (r.holds != KeptCopy::Holds::Whole) return GiveWay::Stays;
    QSet<QByteArray> missing = r.ids;
    for (const TableAt& table : in) {
        if (missing.isEmpty()) break;
        if (!table.folder->describe(table.name).reachesFile()) continue;
        const auto ids = tableRecords(table, r.names);
        if (!ids) return GiveWay::Stays;
        missing -= *ids;
    }
    if (missing.isEmpty()) return GiveWay::HeldElsewhere;
    for (const QByteArray& id : missing)
        if (!brought.contains(id)) return GiveWay::Stays;
    return GiveWay::OnlyStock;
}

bool mayGiveWay(const rt::Folder& start, const KeptCopy& copy, const QList<TableAt>& in,
                const QSet<QByteArray>& brought) {
    return giveWay(start, copy, in, brought) != GiveWay::Stays;
}

QMap<QString, KeptCopy::Holds> judgeAfresh(const rt::Folder& start, const QString& name,
                                           QList<KeptCopy>& copies) {
    QMap<QString, KeptCopy::Holds> said;
    for (KeptCopy& c : copies) {
        said.insert(c.file, c.holds);
        c.holds = KeptCopy::Holds::Unknown;
    }
    reconcileCopies(start, name, copies);
    for (KeptCopy& c : copies)
        if (said.value(c.file) == KeptCopy::Holds::Damaged && c.holds == KeptCopy::Holds::Unread)
            c.holds = KeptCopy::Holds::Damaged;
    return said;
}

void reconcileCopies(const rt::Folder& start, const QString& name, QList<KeptCopy>& copies) {
    const QStringList there = keptCopiesThere(start, name);
    QList<KeptCopy> out;
    // This pass's own copy stays listed before it is written.
    for (const KeptCopy& c : copies)
        if (c.ours && std::none_of(there.begin(), there.end(), [&](const QString& f) {
                return f.compare(c.file, Qt::CaseInsensitive) == 0;
            }))
            out << c;
    for (const QString& f : there) {
        // A copy listed in other letters than it has on disk is that copy,
        // where no copy has the listed spelling.
        auto listed = std::find_if(copies.begin(), copies.end(),
                                   [&](const KeptCopy& c) { return c.file == f; });
        if (listed == copies.end())
            listed = std::find_if(copies.begin(), copies.end(), [&](const KeptCopy& c) {
                return c.file.compare(f, Qt::CaseInsensitive) == 0 && !there.contains(c.file);
            });
        out << (listed != copies.end()
                    ? *listed
                    : KeptCopy{f, KeptCopy::Holds::Unknown, false, false, {}, true});
        out.last().file = f;
        if (out.last().holds == KeptCopy::Holds::Unknown)
            out.last().holds = judgeCopy(start, f, &out.last().noRoom);
    }
    std::sort(out.begin(), out.end(),
              [&](const KeptCopy& a, const KeptCopy& b) { return copyLess(name, a.file, b.file); });
    copies = out;
}

bool readsWhole(const TableAt& table, QString* why) {
    rt::Table t;
    if (t.open(*table.folder, table.name, {true, true}) && t.verify()) return true;
    *why = t.lastError();
    return false;
}

RecordState readPassRecord(const rt::Folder& start) {
    RecordState state;
    // A name that is no file is no record, whatever it leads to.
    if (const QString what = recordNotAFile(start, recordName(), &state.remedy); !what.isEmpty()) {
        state.spoiled = true;
        state.why = what;
        return state;
    }
    const rt::RecordRead read = rt::readRecord(start, recordName());
    if (read.state == rt::RecordRead::Absent) return state;
    state.spoiled = true;
    if (read.state == rt::RecordRead::Damaged) {
        state.denied = !start.openFile(recordName()) && errno == EACCES;
        state.why = read.error;
        return state;
    }
    state.record = PassRecord::parse(read.body);
    state.spoiled = !state.record;
    if (state.spoiled)
        state.why = QStringLiteral("%1 is not a record of the upgrade.").arg(recordFile());
    return state;
}

bool saveRecord(const rt::Folder& start, PassRecord& record, QString* why) {
    // Two passes run at once only when one found the lock file gone; each
    // then learns of the other's steps here.
    const RecordState there = readPassRecord(start);
    if (there.record) record.absorb(start, *there.record);
    return rt::writeRecord(start, recordName(), record.body(), why, dataFileNames());
}

std::optional<PassRecord> readAnswerNote(const rt::Folder& start) {
    // A name that is no file holds no answer of this folder's.
    if (!recordNotAFile(start, answerName()).isEmpty()) return std::nullopt;
    const rt::RecordRead read = rt::readRecord(start, answerName());
    return read.state == rt::RecordRead::Whole ? PassRecord::parse(read.body) : std::nullopt;
}

bool saveAnswerNote(const rt::Folder& start, const PassRecord& record, QString* why) {
    PassRecord note;
    note.answer = record.answer;
    note.asked = record.asked;
    for (auto it = record.tables.begin(); it != record.tables.end(); ++it)
        if (!it->shipped.isEmpty()) note.tables[it.key()].shipped = it->shipped;
    return rt::writeRecord(start, answerName(), note.body(), why, dataFileNames());
}

namespace {

// Tells that a note the upgrade writes only to remember what it told or
// was answered (`note`, the lead: "The upgrade's record of what it told
// you could not be kept safely.") met a flush that failed on the way
// (`flushes`; `done` what was done, for its words) or a write that failed
// (`unwritten`), with what frees it and `after`: lost so, the note only
// tells or does the same again at the next start. Nothing where neither.
void tellUnkept(const Tell& tellClerk, const QString& note, const QString& done,
                const rt::FlushWatch& flushes, const QString& unwritten, const QString& after) {
    QString why;
    if (flushes.failed())
        why = rt::withRemedy(flushes.words(done), rt::FailCause::Unreached, flushes.path(),
                             QStringLiteral(", then start the program again."));
    else if (!unwritten.isEmpty())
        why = rt::sentence(unwritten);
    else
        return;
    tellClerk(QString::fromLatin1(kCaption), QStringLiteral("%1 %2\n\n%3").arg(note, why, after),
              Tone::Warning);
}

}  // namespace

void endAnswerNote(const rt::Folder& start, const Tell& tellClerk) {
    const rt::FlushWatch flushes;
    rt::removeRecord(start, answerName());
    if (tellClerk)
        tellUnkept(tellClerk,
                   QStringLiteral("The upgrade's note of your answer could not be removed safely."),
                   QStringLiteral("The upgrade's note of your answer was removed"), flushes, {},
                   QStringLiteral("Nothing is lost; the next start removes it again."));
}

PassRecord beginPass(const rt::Folder& start, Answer answer, bool asked,
                     const QMap<QString, QString>& shipped,
                     const std::optional<PassRecord>& previous) {
    PassRecord record;
    record.answer = answer == Answer::No ? Answer::No : Answer::Yes;
    record.asked = asked;
    const bool waited = previous && previous->awaitsAnswer();
    for (const UpgradeTable& t : upgradeTables()) {
        const TableStep before = previous ? previous->tables.value(t.name) : TableStep{};
        TableStep step;
        step.shipped = shipped.value(t.name);
        step.copies = before.copies;
        step.brought = before.brought;
        // The previous pass's own copies were told of if it was, or named
        // while it waited. Those of a table it merged while another waited
        // for an answer count as told: what such a copy holds beyond the
        // table in use was named then. The flag only chooses the wording.
        // What a record says a copy holds is never taken: each is read
        // again here, a byte copy of a damaged table keeping its name, and
        // one found to hold other than the clerk was told is named again.
        for (KeptCopy& c : step.copies) {
            if (c.ours)
                c.told =
                    c.told || previous->told ||
                    (waited && before.done && before.merged && c.holds == KeptCopy::Holds::Whole);
            c.ours = false;
        }
        const QMap<QString, KeptCopy::Holds> said = judgeAfresh(start, t.name, step.copies);
        for (KeptCopy& c : step.copies)
            if (said.contains(c.file)) c.told = c.told && c.holds == said.value(c.file);
        // A table nothing ships now is through from the start.
        step.done = !shipped.contains(t.name);
        if (shipped.contains(t.name) || !step.copies.isEmpty() || !step.brought.isEmpty())
            record.tables.insert(t.name, step);
    }
    return record;
}

bool finished(const rt::Folder& start, const PassRecord& record) {
    for (auto it = record.tables.begin(); it != record.tables.end(); ++it)
        if (!it->done && holdsFile(start, QLatin1Char('_') + it.key() + QStringLiteral(".dbf")))
            return false;
    return true;
}

QString captions(const QStringList& names) {
    QStringList out;
    for (const UpgradeTable& t : upgradeTables())
        if (names.contains(t.name)) out << t.caption;
    const QString last = out.size() > 1 ? out.takeLast() : QString();
    return last.isEmpty() ? out.join(QStringLiteral(", "))
                          : out.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

namespace {

// Whether the clerk is yet to be told of a kept copy: this pass's, or one
// found, not named yet.
bool untold(const KeptCopy& c) {
    return !c.told;
}

// Whether the table `name` of `start` has a copy the clerk is yet to be
// told of (`any`), and one that is news: more than the copy a "Yes" made of
// a table that stayed in use and holds every record of it still.
bool untold(const rt::Folder& start, const QString& name, const TableStep& step, bool any) {
    bool some = false, ownOnly = step.merged;
    const QList<TableAt> inUse{{&start, rt::nameIn(start, name + QStringLiteral(".dbf"))}};
    for (const KeptCopy& c : step.copies) {
        some = some || untold(c);
        ownOnly = ownOnly && c.ours && mayGiveWay(start, c, inUse, step.brought);
    }
    return some && (any || !ownOnly);
}

// The files of a kept copy that are there, as "a and b"; a name that is no
// ordinary file (a pipe, which is never read, a link to nothing or in a
// circle) is said to be what it is.
QString filesOf(const rt::Folder& start, const KeptCopy& c) {
    QStringList files;
    for (const QString& f : {c.file, keptMemoFile(c.file)}) {
        const QString spelled = rt::nameIn(start, f);
        const rt::NameOnDisk there = start.describe(spelled);
        if (there.reachesFile())
            files << spelled;
        else if (const QString what = there.notAFile(); !what.isEmpty())
            files << QStringLiteral("%1, which %2").arg(spelled, what.sliced(3));
    }
    return files.join(QStringLiteral(" and "));
}

// What the kept copy `c` of the table `t` holds, and where: a copy no
// record names only as what it was read to hold.
QString describe(const rt::Folder& start, const UpgradeTable& t, const KeptCopy& c) {
    using Holds = KeptCopy::Holds;
    const QString files = filesOf(start, c);
    if (c.holds == Holds::Unknown)
        return (c.found ? QStringLiteral("files that could not be read here, in %1")
                        : QStringLiteral("files set aside by an earlier upgrade that could not be "
                                         "read here, in %1"))
            .arg(files);
    if (c.found && c.holds == Holds::Unread)
        return QStringLiteral("files that do not read whole as %1 %2 table, in %3")
            .arg(QString::fromLatin1(QStringLiteral("aeiou").contains(t.caption.front()) ? "an"
                                                                                         : "a"),
                 t.caption, files);
    if (c.ours || (c.found && untold(c)))
        return c.holds == Holds::Damaged
                   ? QStringLiteral("your %1 table that does not read whole, byte for byte, in %2")
                         .arg(t.caption, files)
                   : QStringLiteral("your %1 in %2").arg(t.caption, files);
    if (c.holds == Holds::Damaged)
        return QStringLiteral(
                   "your %1 table that did not read whole when an earlier upgrade kept it byte "
                   "for byte, in %2")
            .arg(t.caption, files);
    return QStringLiteral("what an earlier upgrade set aside of your %1%2, in %3")
        .arg(t.caption,
             c.holds == Holds::Unread ? QStringLiteral(", which does not read whole") : QString(),
             files);
}

}  // namespace

QString keptMessage(const rt::Folder& start, const PassRecord& record, QStringList* promised) {
    QStringList replaced, added, merged, carried, stock, noRoom;
    // The copies of every table with one to tell of, each with whether a
    // later release may replace it; told when one of them is news.
    QList<std::pair<QString, bool>> named;
    QStringList staying;
    bool news = false;
    for (const UpgradeTable& t : upgradeTables()) {
        const TableStep step = record.tables.value(t.name);
        if (!untold(start, t.name, step, true)) continue;
        news = news || untold(start, t.name, step, false);
        for (const KeptCopy& c : step.copies) {
            if (filesOf(start, c).isEmpty()) continue;
            named.append({describe(start, t, c), givesWay(start, t.name, c, step.brought)});
            if (!named.last().second) staying << c.file;
            if (c.holds == KeptCopy::Holds::Unknown && c.noRoom) noRoom << filesOf(start, c);
            if (c.found && !c.told && !carried.contains(t.name)) carried << t.name;
        }
        if (step.placed) (step.merged ? merged : step.added ? added : replaced) << t.name;
        for (const QString& f : step.stockGone)
            stock << QStringLiteral(
                         "%1 held only %2 an earlier release shipped, unchanged, and nothing of "
                         "yours: that earlier release's stock was replaced there.")
                         .arg(f, t.caption);
    }
    if (!news || named.isEmpty()) return {};
    if (promised) *promised = staying;
    const auto lasting =
        std::count_if(named.begin(), named.end(), [](auto& n) { return n.second; });
    // Where the copies do not all last alike, each says how long it does.
    const bool alike = lasting == 0 || lasting == named.size();
    QStringList where;
    for (const auto& [text, later] : named)
        where << text + (alike   ? QString()
                         : later ? QStringLiteral(
                                       ", until a later release's upgrade keeps your table of then "
                                       "in their place")
                                 : QStringLiteral(", until you remove them"));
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
                    "record) or put there by hand, and no record says what they held then: "
                    "each is named as what it was found to hold.")
                    .arg(captions(carried));
    text << stock;
    if (!noRoom.isEmpty())
        text << QStringLiteral(
                    "The disk of the start folder was full, so %1 could not be read here: free "
                    "room on it. They stay as they are, and the next release's upgrade reads them "
                    "again.")
                    .arg(noRoom.join(QStringLiteral(", ")));
    text << QStringLiteral(
                "Your earlier tables are kept, unchanged, in the start folder %1: %2. The "
                "program does not use them; the user manual's chapter \"A new release\" says "
                "how to have them back.%3")
                .arg(rt::startFolder(), where.join(QStringLiteral("; ")),
                     !alike ? QString()
                     : lasting != 0
                         ? QStringLiteral(
                               " They stay until a later release's upgrade keeps your tables of "
                               "then in their place.")
                         : QStringLiteral(" They stay until you remove them."));
    return text.join(QLatin1Char(' '));
}

namespace {

// Writes `record`, which notes what the clerk was just told, and then with
// `then` (the end of the answer's note) what follows from it: a write or a
// flush that fails on the way is told with what frees it, since a note lost
// so tells the same again at the next start.
void noteTold(const rt::Folder& start, const Tell& tellClerk, const PassRecord& record,
              const std::function<void()>& then = {}) {
    const rt::FlushWatch flushes;
    QString unwritten;
    if (rt::writeRecord(start, recordName(), record.body(), &unwritten, dataFileNames()) && then)
        then();
    tellUnkept(tellClerk,
               QStringLiteral("The upgrade's record of what it told you could not be kept safely."),
               QStringLiteral("The upgrade's record was written"), flushes, unwritten,
               QStringLiteral("Nothing is lost; the next start may tell you again where the kept "
                              "copies are."));
}

// A pass left waiting for an answer is told only once it ends, so the
// copies of the tables it brought in are named now where one holds what
// the table in use does not: a stock format the release ships takes the
// release's values.
void tellWhileWaiting(const rt::Folder& start, const Tell& tellClerk, PassRecord& record) {
    if (!record.awaitsAnswer()) return;
    PassRecord through = record;
    for (auto it = through.tables.begin(); it != through.tables.end();) {
        if (!it->done) {
            it = through.tables.erase(it);
            continue;
        }
        reconcileCopies(start, it.key(), it->copies);
        ++it;
    }
    QStringList promised;
    const QString text = keptMessage(start, through, &promised);
    if (text.isEmpty()) return;
    tellClerk(QString::fromLatin1(kCaption), text, Tone::Information);
    for (auto it = through.tables.begin(); it != through.tables.end(); ++it) {
        TableStep& step = record.tables[it.key()];
        step.copies = it->copies;
        for (KeptCopy& c : step.copies) {
            c.told = true;
            c.promised = c.promised || promised.contains(c.file);
        }
    }
    noteTold(start, tellClerk, record);
}

}  // namespace

void tellWhenFinished(const rt::Folder& start, const Tell& tellClerk, PassRecord& record) {
    const RecordState there = readPassRecord(start);
    if (there.record) record.absorb(start, *there.record);
    if (record.told) return;
    if (!finished(start, record)) return tellWhileWaiting(start, tellClerk, record);
    // Worded as each copy reads now, whatever a resumed pass's record said.
    for (auto it = record.tables.begin(); it != record.tables.end(); ++it)
        judgeAfresh(start, it.key(), it->copies);
    QStringList promised;
    const QString text = keptMessage(start, record, &promised);
    if (!text.isEmpty()) tellClerk(QString::fromLatin1(kCaption), text, Tone::Information);
    record.told = true;
    for (TableStep& step : record.tables)
        for (KeptCopy& c : step.copies) {
            c.told = true;
            c.promised = c.promised || promised.contains(c.file);
        }
    noteTold(start, tellClerk, record, [&] { endAnswerNote(start); });
}

void reportRecord(const Tell& tellClerk, const RecordState& state) {
    const QString name = recordFile();
    const QString remove =
        state.remedy.isEmpty() ? QStringLiteral("Remove the file %1").arg(name) : state.remedy;
    const QString remedy =
        state.denied
            ? QStringLiteral(
                  "Have the file %1 made readable and writable to every user of the start "
                  "folder; the upgrade goes on at the next start.")
                  .arg(name)
            : QStringLiteral(
                  "%1; the next start then goes on with the upgrade, with your answer to the "
                  "upgrade question where it is still known, and names the kept copies of your "
                  "earlier tables (*.olf, *.olt), which stay as they are.")
                  .arg(remove);
    tellClerk(QString::fromLatin1(kCaption),
              QStringLiteral("The upgrade's record of its work cannot be read, so the "
                             "shipped tables were not brought into your data files. %1\n\n"
                             "Your tables are unchanged. %2")
                  .arg(state.why, remedy),
              Tone::Warning);
}

}  // namespace qf::shell::upgrade
