/*
 * Builds four of the data set's tables. Each constructor hands its names and file to DataTable,
 * declares its columns with setColumns() and then calls INIT() with the caller's shared and
 * read-only choices, so the columns are known before INIT() runs. INIT() is called from the
 * derived constructor because virtual calls made during the base constructor would not yet reach
 * the PREINIT() and INDEXLIST() overrides here. The column lists are static functions, so they can
 * be read without constructing a table.
 */
#include "data/tables.h"

namespace qf::data {

QList<Column> LAYOUTS::columns() {
    // Column names live as long as the program: the slot names are built once.
    static const QList<QByteArray> slotNames = [] {
        QList<QByteArray> names;
        // The prefix order fixes the positions: OB1..OB42 take indexes 0 to 41 and OT1..OT42 take
        // 42 to 83. The two loops below split the list at 42 and rely on this.
        for (const char* prefix : {"OB", "OT"})
            for (int n = 1; n <= 42; ++n) names.append(prefix + QByteArray::number(n));
        return names;
    }();
    QList<Column> cols = {{"LODE", 'C', 40, 0}, {"FOID", 'C', 4, 0}, {"XTRA", 'C', 1, 0}};
    for (int i = 0; i < 42; ++i) cols.append({slotNames[i].constData(), 'C', 80, 0});
    for (int i = 42; i < 84; ++i) cols.append({slotNames[i].constData(), 'M', 10, 0});
    // A dBASE numeric width counts the decimal point and any sign, so MSIZ (6, 3) holds at most
    // 99.999 and XSIZ (5, 0) at most 99999.
    cols.append({{"XSIZ", 'N', 5, 0},
                 {"YSIZ", 'N', 5, 0},
                 {"MSIZ", 'N', 6, 3},
                 {"DSTAMP", 'C', 8, 0},
                 {"TSTAMP", 'C', 8, 0}});
    return cols;
}

QList<Column> FORMATS::columns() {
    static const QList<QByteArray> upNames = [] {
        QList<QByteArray> names;
        // Names come in pairs by item, X1UP, Y1UP, X2UP, Y2UP up to Y10UP, and the columns are
        // appended in that order.
        for (int n = 1; n <= 10; ++n) {
            names.append("X" + QByteArray::number(n) + "UP");
            names.append("Y" + QByteArray::number(n) + "UP");
        }
        return names;
    }();
    QList<Column> cols = {{"FOID", 'C', 4, 0}, {"FODE", 'C', 40, 0}, {"FORI", 'C', 1, 0},
                          {"FSID", 'C', 1, 0}, {"FHIG", 'N', 6, 3},  {"FWID", 'N', 6, 3},
                          {"SUBH", 'N', 6, 3}, {"SUBW", 'N', 6, 3},  {"NSUB", 'N', 2, 0},
                          {"SCAL", 'N', 5, 2}, {"XDEV", 'N', 4, 0},  {"YDEV", 'N', 4, 0},
                          {"SDEV", 'N', 4, 0}};
    for (const QByteArray& n : upNames) cols.append({n.constData(), 'N', 6, 3});
    cols.append({{"SHIG", 'N', 5, 0}, {"SWID", 'N', 5, 0}});
    return cols;
}

LAYOUTS::LAYOUTS(std::optional<bool> shared, std::optional<bool> readOnly)
    : DataTable(QStringLiteral("LAYOUTS"), QStringLiteral("Layouts"), QStringLiteral("LAYOUT.DBF"),
                true, 0) {
    setColumns(columns());
    INIT(shared, readOnly);
}

void LAYOUTS::PREINIT() {
    useSharedFolder();
}

// Passes no value where the other tables pass true, and has no PREINIT() override, so nothing here
// moves it to the shared folder.
FORMATS::FORMATS(std::optional<bool> shared, std::optional<bool> readOnly)
    : DataTable(QStringLiteral("FORMATS"), QStringLiteral("Formats"), QStringLiteral("Formats.dbf"),
                std::nullopt, 0) {
    setColumns(columns());
    INIT(shared, readOnly);
}

CPPRAYERS::CPPRAYERS(std::optional<bool> shared, std::optional<bool> readOnly)
    : DataTable(QStringLiteral("CPPRAYERS"), QStringLiteral("CPPRAYERS"),
                QStringLiteral("prayers.dbf"), true, 1) {
    setColumns(columns());
    INIT(shared, readOnly);
}

QList<Column> CPPRAYERS::columns() {
    return {{"PRNAME", 'C', kNameLength, 0},
            {"PRTYP", 'C', 1, 0},
            {"PRTEXT", 'M', 10, 0},
            {"TXCTR", 'C', 1, 0},
            {"TXORI", 'C', 1, 0},
            {"P_FONT", 'C', 51, 0}};
}

// The order is built on PRNAME, so a renamed column must be renamed here too.
QList<IndexEntry> CPPRAYERS::INDEXLIST() const {
    return {{QStringLiteral("Prname.ntx"),
             QString(),
             {{QStringLiteral("Prname"), true, true, QStringLiteral("PRNAME"), QString()}}}};
}

void CPPRAYERS::PREINIT() {
    useSharedFolder();
}

MAILDATA::MAILDATA(std::optional<bool> shared, std::optional<bool> readOnly)
    : DataTable(QStringLiteral("MAILDATA"), QStringLiteral("maildata"),
                QStringLiteral("maildata.dbf"), true, 0) {
    setColumns(columns());
    INIT(shared, readOnly);
}

QList<Column> MAILDATA::columns() {
    // ZIP and PHONE are character columns, which keeps leading zeros and punctuation.
    return {{"TYPE", 'C', 5, 0},     {"FIRSTNAME", 'C', 20, 0}, {"LASTNAME", 'C', 20, 0},
            {"COMPANY", 'C', 35, 0}, {"ADDRESS1", 'C', 35, 0},  {"ADDRESS2", 'C', 35, 0},
            {"CITY", 'C', 20, 0},    {"STATE", 'C', 2, 0},      {"ZIP", 'C', 10, 0},
            {"PHONE", 'C', 12, 0},   {"EMAIL", 'C', 42, 0},     {"LIST", 'L', 1, 0}};
}

void MAILDATA::PREINIT() {
    useSharedFolder();
}

}  // namespace qf::data
