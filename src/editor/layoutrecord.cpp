/*
 * Moves one design between a row of the layout table and a LayoutRecord in memory. Reading and
 * writing both confirm the full set of columns before any field is touched. A write passes through
 * three stages: values() lists the columns with their values, check() tries each value against its
 * column's format, and only then are the fields put. The functions work on the row the table
 * stands on, so the caller positions it first, for instance with locate(). A failed read or write
 * leaves its reason in the optional error string.
 */
#include "editor/layoutrecord.h"

#include <QList>
#include <QVariant>
#include <utility>

#include "runtime/table/dbfformat.h"
#include "runtime/table/table.h"
#include "runtime/text/cp1252.h"

namespace qf {

namespace {

// Always answers false, so a caller can report and leave in one statement; a null error pointer
// just drops the message.
bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

// fieldPos() counts columns from 1 and answers 0 for an unknown name. The first missing column
// ends the search.
bool hasColumns(rt::Table& table, const QStringList& names, QString* error) {
    for (const QString& name : names)
        if (table.fieldPos(name) == 0)
            return fail(error,
                        QStringLiteral("The table %1 has no column %2.").arg(table.path(), name));
    return true;
}

// Eight fixed columns and two for each slot, 8 + 2 * 42 = 92 names. The four extras are required
// here even though values() may leave them out.
QStringList recordColumns() {
    QStringList names = {QStringLiteral("FOID"),   QStringLiteral("LODE"),  QStringLiteral("XTRA"),
                         QStringLiteral("XSIZ"),   QStringLiteral("YSIZ"),  QStringLiteral("MSIZ"),
                         QStringLiteral("DSTAMP"), QStringLiteral("TSTAMP")};
    for (int n = 1; n <= LayoutRecord::kSlots; ++n) names << descriptorColumn(n) << textColumn(n);
    return names;
}

// Whether the table can store `value` in `column` as given, by the engine's
// own field conversion; texts must fit without being cut.
bool storable(rt::Table& table, const QString& column, const QVariant& value, QString* error) {
    // fieldPos() is 1-based and the layout list 0-based. A missing column would give index -1, so
    // hasColumns() has to succeed first, as it does in check().
    const rt::FieldLayout& f = table.layout().at(table.fieldPos(column) - 1);
    // A memo text has no length limit here; it only has to be encodable in Windows-1252.
    if (f.type == 'M') {
        QString why;
        if (!rt::cp1252::encode(value.toString(), &why))
            return fail(error, QStringLiteral("Column %1: %2").arg(column, why));
        return true;
    }
    // Length is measured on the text as composed() returns it, not on the raw value. In the
    // message the value goes in last, because a "%1" inside it would otherwise be filled by a
    // following arg().
    if (f.type == 'C' && rt::cp1252::composed(value.toString()).size() > f.length)
        return fail(error, QStringLiteral("Column %1 holds at most %2 characters: \"%3\".")
                               .arg(column)
                               .arg(f.length)
                               .arg(value.toString()));
    // The conversion runs into a throwaway buffer of the column's width, purely for its verdict;
    // the table's row is not touched.
    QByteArray scratch(f.length, ' ');
    return rt::fieldcodec::encode(f, value, scratch.data(), error);
}

}  // namespace

QString descriptorColumn(int slot) {
    return QStringLiteral("OB%1").arg(slot);
}

QString textColumn(int slot) {
    return QStringLiteral("OT%1").arg(slot);
}

void LayoutRecord::stamp(const QDateTime& when) {
    // Both stamps have a fixed width with leading zeros, so comparing them as text follows time
    // order. An invalid moment gives two empty strings.
    DSTAMP = when.date().toString(QStringLiteral("yyyyMMdd"));
    TSTAMP = when.time().toString(QStringLiteral("HH:mm:ss"));
}

bool LayoutRecord::locate(rt::Table& table, const QString& format, const QString& name) {
    const QString foid = format.trimmed();
    const QString lode = name.trimmed();
    // Going to the first row makes the result independent of where the table stood before.
    if (!table.goTop()) return false;
    // Exact comparison: "Smith" must not find "Smith Family".
    return table.locate([&](rt::Table& t) {
        return t.fieldGet(QStringLiteral("FOID")).toString().trimmed() == foid &&
               t.fieldGet(QStringLiteral("LODE")).toString().trimmed() == lode;
    });
}

std::optional<LayoutRecord> LayoutRecord::read(rt::Table& table, QString* error) {
    if (!hasColumns(table, recordColumns(), error)) return std::nullopt;
    if (table.eof()) {
        fail(error, QStringLiteral("The table %1 stands on no design.").arg(table.path()));
        return std::nullopt;
    }
    auto text = [&](const QString& column) { return table.fieldGet(column).toString(); };
    LayoutRecord r;
    r.FOID = text(QStringLiteral("FOID")).trimmed();
    r.LODE = text(QStringLiteral("LODE")).trimmed();
    for (int n = 1; n <= kSlots; ++n) {
        LayoutObject& object = r.objects[n - 1];
        // The constructor pads or cuts to 80 characters, so every position can be addressed
        // whatever length the column returned.
        object.descriptor = ObjectDescriptor(text(descriptorColumn(n)));
        const QVariant memo = table.fieldGet(textColumn(n));
        // An invalid value counts as a failed read, not as an empty text. Otherwise the slot would
        // load blank and a later write() would put that blank over the stored text.
        if (!memo.isValid()) {
            fail(error, table.lastError());
            return std::nullopt;
        }
        object.text = memo.toString();
    }
    r.XTRA = text(QStringLiteral("XTRA")).trimmed();
    // The conversion to int drops any fraction: 12.9 becomes 12.
    r.XSIZ = int(table.fieldGet(QStringLiteral("XSIZ")).toDouble());
    r.YSIZ = int(table.fieldGet(QStringLiteral("YSIZ")).toDouble());
    r.MSIZ = table.fieldGet(QStringLiteral("MSIZ")).toDouble();
    r.DSTAMP = text(QStringLiteral("DSTAMP")).trimmed();
    r.TSTAMP = text(QStringLiteral("TSTAMP")).trimmed();
    return r;
}

// check() and write() both take their list from here, so what was checked is exactly what is put.
QList<std::pair<QString, QVariant>> LayoutRecord::values(Identity identity) const {
    QList<std::pair<QString, QVariant>> values;
    if (identity == Identity::Write) {
        values.append({QStringLiteral("FOID"), FOID.trimmed()});
        values.append({QStringLiteral("LODE"), LODE.trimmed()});
    }
    // All slots are listed, free ones too: a slot emptied in memory must overwrite the descriptor
    // still stored in the row.
    for (int n = 1; n <= kSlots; ++n) {
        values.append({descriptorColumn(n), objects[n - 1].descriptor.text()});
        values.append({textColumn(n), objects[n - 1].text});
    }
    // Only an extra without a value is skipped. An empty XTRA string is a value and is written,
    // which happens when a record read from a blank column is saved again.
    if (XTRA) values.append({QStringLiteral("XTRA"), *XTRA});
    if (XSIZ) values.append({QStringLiteral("XSIZ"), *XSIZ});
    if (YSIZ) values.append({QStringLiteral("YSIZ"), *YSIZ});
    if (MSIZ) values.append({QStringLiteral("MSIZ"), *MSIZ});
    values.append({QStringLiteral("DSTAMP"), DSTAMP});
    values.append({QStringLiteral("TSTAMP"), TSTAMP});
    return values;
}

bool LayoutRecord::check(rt::Table& table, Identity identity, QString* error) const {
    if (!hasColumns(table, recordColumns(), error)) return false;
    for (const auto& [column, value] : values(identity))
        if (!storable(table, column, value, error)) return false;
    return true;
}

bool LayoutRecord::write(rt::Table& table, Identity identity, QString* error) const {
    // Checking the whole list first keeps a bad value in a late slot from leaving the earlier
    // slots already changed.
    if (!check(table, identity, error)) return false;
    if (table.eof())
        return fail(error, QStringLiteral("The table %1 stands on no record.").arg(table.path()));
    for (const auto& [column, value] : values(identity))
        if (!table.fieldPut(column, value)) return fail(error, table.lastError());
    return true;
}

}  // namespace qf
