/*
 * Copies a record of the format table into a numbered array, or reads its canvas size. Both
 * readers go through locate, which moves the table's current record and does not restore it.
 */
#include "editor/formatarray.h"

#include "data/tables.h"

namespace qf {

QVariant FormatArray::at(int n) const {
    if (n < 1 || n > kEntries) return {};
    return entries_[size_t(n - 1)];
}

void FormatArray::set(int n, const QVariant& value) {
    if (n < 1 || n > kEntries) return;
    entries_[size_t(n - 1)] = value;
}

// A stored 0 or empty string is still a valid QVariant, so it counts as filled.
bool FormatArray::isEmpty() const {
    for (const QVariant& v : entries_)
        if (v.isValid()) return false;
    return true;
}

bool FormatArray::locate(data::FORMATS& table, const QString& code) {
    const QString wanted = code.trimmed();
    if (!table.isOpen()) return false;
    table.goTop();
    return table.locate([&](rt::Table&) { return table.FOID().toString().trimmed() == wanted; });
}

std::optional<FormatArray> FormatArray::read(data::FORMATS& table, const QString& code) {
    if (!locate(table, code)) return std::nullopt;
    FormatArray a;
    // k = 1 fills entries 1 and 2, k = 10 fills 19 and 20, just below kFORI.
    for (int k = 1; k <= kItems; ++k) {
        a.set(2 * k - 1, table.XUP(k));
        a.set(2 * k, table.YUP(k));
    }
    a.set(kFORI, table.FORI());
    a.set(kFHIG, table.FHIG());
    a.set(kFWID, table.FWID());
    a.set(kSUBH, table.SUBH());
    a.set(kSUBW, table.SUBW());
    a.set(kNSUB, table.NSUB());
    a.set(kSCAL, table.SCAL());
    a.set(kXDEV, table.XDEV());
    a.set(kYDEV, table.YDEV());
    a.set(kSDEV, table.SDEV());
    a.set(kFODE, table.FODE());
    a.set(kFSCL, table.fieldPos(QStringLiteral("FSCL")) > 0 ? table.FSCL() : QVariant());
    return a;
}

std::optional<QSize> FormatArray::canvasSize(data::FORMATS& table, const QString& code) {
    if (!locate(table, code)) return std::nullopt;
    // toInt gives 0 for a value that is no number, so the size may be empty.
    return QSize(table.SWID().toInt(), table.SHIG().toInt());
}

}  // namespace qf
