#include "addresses/mergeselection.h"

#include "addresses/addresssort.h"
#include "data/tableproblem.h"
#include "runtime/table/table.h"
#include "runtime/text/cp1252.h"

namespace qf::addresses {

namespace {

bool beginsWith(rt::Table& table, const char* field, const QString& limit) {
    return limit.isEmpty() || trimmedRight(table.fieldGet(QLatin1String(field)).toString())
                                  .startsWith(limit, Qt::CaseSensitive);
}

const QString kList = QStringLiteral("LIST");

}  // namespace

bool LISTIT(const MergeLimits& limits, rt::Table& table) {
    return beginsWith(table, "TYPE", limits.code) &&
           beginsWith(table, "LASTNAME", limits.lastName) && beginsWith(table, "ZIP", limits.zip);
}

QString addressGap(const std::function<QString(const char* column)>& field) {
    const auto blank = [&field](const char* column) { return field(column).trimmed().isEmpty(); };
    QStringList missing;
    if (blank("COMPANY") && blank("LASTNAME")) missing << QStringLiteral("no last name or company");
    if (blank("ADDRESS1") && blank("ADDRESS2")) missing << QStringLiteral("no address line");
    if (blank("CITY")) missing << QStringLiteral("no city");
    if (blank("STATE")) missing << QStringLiteral("no state");
    if (blank("ZIP")) missing << QStringLiteral("no ZIP code");
    return missing.join(QStringLiteral(", "));
}

QString addressGap(rt::Table& table) {
    return addressGap(
        [&table](const char* column) { return table.fieldGet(QLatin1String(column)).toString(); });
}

bool _VALIDADDRESS(rt::Table& table) {
    return addressGap(table).isEmpty();
}

QString addresseeName(rt::Table& table) {
    const auto field = [&table](const char* name) {
        return table.fieldGet(QLatin1String(name)).toString().trimmed();
    };
    const QString name = QStringList({field("FIRSTNAME"), field("LASTNAME")}).join(u' ').trimmed();
    if (!name.isEmpty()) return name;
    if (!field("COMPANY").isEmpty()) return field("COMPANY");
    return QStringLiteral("Record %1").arg(table.recNo());
}

MergeSelection::MergeSelection() : chosen_(std::make_shared<QSet<quint32>>()) {}

void MergeSelection::writeList(rt::Table& table, bool list) {
    if (table.fieldGet(kList).toBool() == list) return;
    const quint32 recno = table.recNo();
    if (!table.rlock(recno)) return;  // held elsewhere: its stored flag stays
    table.fieldPut(kList, list);
    table.unlock(recno);
}

void MergeSelection::apply(rt::Table& table, const MergeLimits& limits) {
    // The fields hold their letters composed; a limit typed with separate
    // accents is compared as the table would store it.
    const MergeLimits stored{rt::cp1252::composed(limits.code),
                             rt::cp1252::composed(limits.lastName),
                             rt::cp1252::composed(limits.zip)};
    chosen_->clear();
    table.setFilter({});
    for (table.goTop(); !table.eof(); table.skip()) {
        const bool chosen = LISTIT(stored, table);
        if (chosen) chosen_->insert(table.recNo());
        writeList(table, chosen);
    }
    table.commit();
    listOnly(table);
}

void MergeSelection::clear(rt::Table& table) {
    chosen_->clear();
    table.setFilter({});
    for (table.goTop(); !table.eof(); table.skip()) writeList(table, false);
    table.commit();
    listOnly(table);
}

void MergeSelection::remove(rt::Table& table, quint32 recno) {
    if (!chosen_->remove(recno)) return;
    table.goTo(recno);
    writeList(table, false);
    table.commit();
}

void MergeSelection::listOnly(rt::Table& table) {
    const std::shared_ptr<QSet<quint32>> chosen = chosen_;
    table.setFilter([chosen](rt::Table& t) { return chosen->contains(t.recNo()); });
    table.goTop();
}

int MergeSelection::copyTo(rt::Table& table, const QString& file, QString* error,
                           QStringList* leftOut) {
    if (leftOut) {
        leftOut->clear();
        listOnly(table);
        for (; !table.eof(); table.skip())
            if (const QString gap = addressGap(table); !gap.isEmpty())
                leftOut->append(addresseeName(table) + QStringLiteral(": ") + gap);
    }
    const std::shared_ptr<QSet<quint32>> chosen = chosen_;
    table.setFilter(
        [chosen](rt::Table& t) { return chosen->contains(t.recNo()) && _VALIDADDRESS(t); });
    table.goTop();
    const bool copied = table.copyTo(file);
    // Why, and what frees its cause.
    const QString copyError = data::tableFailure(table);
    listOnly(table);
    if (!copied) {
        *error = copyError;
        return -1;
    }
    // The copy carries each record's stored flag; in the merge file every
    // record is listed.
    rt::Table merge;
    if (!merge.open(file, {false, false}, QStringLiteral("merge"))) {
        *error = merge.lastError().isEmpty()
                     ? QStringLiteral("The file %1 is in use elsewhere.").arg(file)
                     : merge.lastError();
        return -1;
    }
    bool ok = true;
    for (merge.goTop(); ok && !merge.eof(); merge.skip()) ok = merge.fieldPut(kList, true);
    ok = ok && merge.commit();
    const int count = ok ? int(merge.recCount()) : -1;
    if (!ok) *error = merge.lastError();
    merge.close();
    return count;
}

}  // namespace qf::addresses
