// Builds the data files that Quillfern ships from the readable sources in
// share/: the settings template, the empty layouts and address tables, the
// stock formats and the starter prayer library with its name index.
//
//   qf_shipdata <share folder> <output folder>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <cstdio>

#include "common/fontdescriptor.h"
#include "data/tables.h"
#include "runtime/table/table.h"
#include "shell/settingstable.h"

using namespace qf;

namespace {

// Turns each readable source into one table by the same path: create() makes and opens the table,
// records() splits the text into rows, put() stores each value, and the table is committed and
// closed. main() sets this folder name, ending in a slash, before the first table is made, because
// create() and the index path simply append a file name to it. Any failure goes through die(), so
// a run either finishes every table or ends with exit code 1.
QString outDir;

// Callers rely on this never returning: they use the value or table they have just checked without
// a further branch. Files already created stay in the output folder.
[[noreturn]] void die(const QString& text) {
    std::fprintf(stderr, "qf_shipdata: %s\n", qPrintable(text));
    std::exit(1);
}

// The non-comment lines of a text file, split at '|'.
QList<QStringList> records(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) die(QStringLiteral("cannot read ") + path);
    QList<QStringList> rows;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        // Trimming also drops a carriage return and blanks at the ends of the line, but blanks
        // beside an inner '|' stay in the fields.
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        rows.append(line.split(QLatin1Char('|')));
    }
    return rows;
}

// A new table in the output folder, open exclusively.
void create(rt::Table& t, const QString& name, const QList<rt::FieldDef>& structure) {
    const QString path = outDir + name;
    QString why;
    if (!rt::Table::create(path, structure, &why)) die(why);
    if (!t.open(path, rt::Table::Mode{false, false})) die(t.lastError());
}

// Stores a value, refusing texts that the field would cut.
void put(rt::Table& t, const QString& field, const QVariant& value) {
    if (value.typeId() == QMetaType::QString) {
        // fieldPos() counts from 1 and gives 0 for an unknown name, while layout() counts from 0.
        // A text value therefore needs a field that exists; settings() checks this before it
        // calls.
        const int width = t.layout().at(t.fieldPos(field) - 1).length;
        if (t.layout().at(t.fieldPos(field) - 1).type == 'C' && value.toString().size() > width)
            die(QStringLiteral("%1 is longer than %2 characters: %3")
                    .arg(field)
                    .arg(width)
                    .arg(value.toString()));
    }
    if (!t.fieldPut(field, value)) die(QStringLiteral("%1: %2").arg(field, t.lastError()));
}

// Blanks around the number are accepted, but an empty field ends the run. The decimal sign is a
// point whatever the locale.
double number(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok) die(QStringLiteral("not a number: ") + text);
    return v;
}

// Fills a single record, one field for each NAME=value line; if a name is repeated, the later line
// wins.
void settings(const QString& share) {
    rt::Table t;
    create(t, QStringLiteral("syssetnu.dbf"), shell::settingsStructure());
    if (!t.append()) die(t.lastError());
    for (const QStringList& row : records(share + QStringLiteral("/syssetnu.txt"))) {
        // records() has already split at '|', so the pieces are joined again to let a value
        // contain that character: "A=x|y" arrives as "A=x" and "y". A second '=' makes three parts
        // and is refused.
        const QStringList kv = row.join(QLatin1Char('|')).split(QLatin1Char('='));
        if (kv.size() != 2 || t.fieldPos(kv[0]) == 0) die(QStringLiteral("bad line: ") + row[0]);
        const char type = t.layout().at(t.fieldPos(kv[0]) - 1).type;
        // Only an exact "T" gives true in a logical field; any other text gives false.
        put(t, kv[0], type == 'L' ? QVariant(kv[1] == QStringLiteral("T")) : QVariant(kv[1]));
    }
    if (!t.commit() || !t.close()) die(t.lastError());
}

void emptyTable(const QString& name, const QList<data::Column>& columns) {
    rt::Table t;
    create(t, name, data::toStructure(columns));
    if (!t.close()) die(t.lastError());
}

void formats(const QString& share) {
    QList<rt::FieldDef> structure = data::toStructure(data::FORMATS::columns());
    // Not declared by the table class; the loader reads it by name.
    structure.append({QStringLiteral("FSCL"), 'N', 5, 2});
    rt::Table t;
    create(t, QStringLiteral("formats.dbf"), structure);
    for (const QStringList& row : records(share + QStringLiteral("/formats.txt"))) {
        if (row.size() != 12) die(QStringLiteral("formats: 12 fields expected: ") + row.join('|'));
        const QStringList origins = row[11].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // row[7] is the NSUB value, so the count in the row must match its list of origins. Ten is
        // the limit because the item fields run from X1UP to X10UP.
        if (origins.size() != number(row[7]) || origins.size() > 10)
            die(QStringLiteral("formats: %1 needs one origin per item").arg(row[0]));
        if (!t.append()) die(t.lastError());
        put(t, QStringLiteral("FOID"), row[0].trimmed());
        put(t, QStringLiteral("FODE"), row[1].trimmed());
        put(t, QStringLiteral("FORI"), row[2].trimmed());
        const char* numeric[] = {"FHIG", "FWID", "SUBH", "SUBW", "NSUB", "SCAL", "SHIG", "SWID"};
        // The names stand in the order of columns 3 to 10 of the source row; changing one order
        // without the other would store numbers in the wrong fields.
        for (int i = 0; i < 8; ++i) put(t, QString::fromLatin1(numeric[i]), number(row[3 + i]));
        // FSCL takes the same column as SCAL, row[8].
        put(t, QStringLiteral("FSCL"), number(row[8]));
        // No saved adjustments; unused item origins hold 0.
        for (const char* adj : {"XDEV", "YDEV", "SDEV"}) put(t, QString::fromLatin1(adj), 0);
        for (int n = origins.size() + 1; n <= 10; ++n) {
            put(t, QStringLiteral("X%1UP").arg(n), 0);
            put(t, QStringLiteral("Y%1UP").arg(n), 0);
        }
        // Origins are x,y pairs separated by blanks: "10,20 30,40" with NSUB 2 gives X1UP 10, Y1UP
        // 20, X2UP 30 and Y2UP 40, and the loop above has set items 3 to 10 to 0.
        for (int n = 0; n < origins.size(); ++n) {
            const QStringList xy = origins[n].split(QLatin1Char(','));
            if (xy.size() != 2) die(QStringLiteral("formats: bad origin ") + origins[n]);
            put(t, QStringLiteral("X%1UP").arg(n + 1), number(xy[0]));
            put(t, QStringLiteral("Y%1UP").arg(n + 1), number(xy[1]));
        }
        if (!t.commit()) die(t.lastError());
    }
    if (!t.close()) die(t.lastError());
}

void prayers(const QString& share) {
    rt::Table t;
    create(t, QStringLiteral("prayers.dbf"), data::toStructure(data::CPPRAYERS::columns()));
    for (const QStringList& row : records(share + QStringLiteral("/prayers/index.txt"))) {
        if (row.size() != 4) die(QStringLiteral("prayers: 4 fields expected: ") + row.join('|'));
        QFile text(share + QStringLiteral("/prayers/") + row[1]);
        // Opened without text mode, so line ends reach PRTEXT as they are in the file. The bytes
        // are read as Latin-1, unlike the index, which is UTF-8.
        if (!text.open(QIODevice::ReadOnly)) die(QStringLiteral("cannot read ") + text.fileName());
        FontDescriptor font;
        font.face = row[2];
        font.points = int(number(row[3]));
        // Adding 36, half of 72, rounds to the nearest pixel before the division cuts the
        // fraction: 11 points give 1092 / 72, stored as -15.
        font.height = -(font.points * 96 + 36) / 72;  // character height in pixels at 96 dpi
        if (!t.append()) die(t.lastError());
        put(t, QStringLiteral("PRNAME"), row[0]);
        put(t, QStringLiteral("PRTYP"), QStringLiteral("P"));
        put(t, QStringLiteral("PRTEXT"), QString::fromLatin1(text.readAll()));
        put(t, QStringLiteral("P_FONT"), font.text());
        if (!t.commit()) die(t.lastError());
    }
    // Built after the last append, so the index covers every prayer in one pass.
    if (!t.createIndex(outDir + QStringLiteral("prname.ntx"), QStringLiteral("PRNAME")))
        die(t.lastError());
    if (!t.close()) die(t.lastError());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) die(QStringLiteral("usage: qf_shipdata <share folder> <output folder>"));
    const QString share = QString::fromLocal8Bit(argv[1]);
    outDir = QDir(QString::fromLocal8Bit(argv[2])).absolutePath() + QLatin1Char('/');
    if (!QDir().mkpath(outDir)) die(QStringLiteral("cannot create ") + outDir);
    settings(share);
    emptyTable(QStringLiteral("layout.dbf"), data::LAYOUTS::columns());
    emptyTable(QStringLiteral("maildata.dbf"), data::MAILDATA::columns());
    formats(share);
    prayers(share);
    return 0;
}
