#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

#include "runtime/table/dbfformat.h"
#include "runtime/table/table.h"

namespace qf::data {

// A declared column: name, type, width, decimals.
struct Column {
    const char* name;
    char type;
    int length;
    int decimals;
};
QList<rt::FieldDef> toStructure(const QList<Column>& columns);
// Why the open `table` cannot serve a class with these `columns` (a column
// that is a memo in one and not in the other); empty when it can.
QString columnProblem(const rt::Table& table, const QList<Column>& columns);
// Why the open `table` is not a table of these `columns` (one missing, or of
// another type, width or decimals), naming `what` the table should be; empty
// when every column is there as declared.
QString kindProblem(const rt::Table& table, const QList<Column>& columns, const QString& what);

// A name with caption, description and help context, as the table labels
// and the column classes carry it.
struct HyperLabel {
    QString name;
    QString caption;
    QString description;
    QString helpContext;
};

// What a column class states about its column: its label, type, width and
// decimals; no picture, range or validation.
struct FieldSpec {
    QString className;  // "LAYOUTS_LODE"
    HyperLabel label;   // name = the column, caption "Lode", help context "Layouts_LODE"
    char type = 'C';
    int length = 0;
    int decimals = 0;

    rt::FieldDef fieldDef() const { return {label.name, type, length, decimals}; }
};

// One entry of FIELDDESC: symbol, name and a fresh column-class instance.
struct ColumnEntry {
    QString symbol;
    QString name;
    std::shared_ptr<FieldSpec> spec;
};

// One entry of INDEXLIST.
struct OrderSpec {
    QString name;
    bool flag1 = false;
    bool flag2 = false;
    QString key;
    QString further;
};
struct IndexEntry {
    QString file;
    QString folder;
    QList<OrderSpec> orders;
};

// The frame shared by the four table classes: it opens its table from the
// class's file name, folder and sharing defaults, binds the declared columns
// by name and opens the index files of its index list that exist (an index
// that cannot be used leaves the table closed, saying why in status() and
// lastError()). A subclass sets its defaults in its constructor and then
// calls INIT.
class DataTable : public rt::Table {
public:
    // The frame's instance values.
    QString CDBFPATH;  // folder prefix, empty or ending in '/'
    QString CNAME;
    QString XDRIVER = QStringLiteral("DBFNTX");
    bool LREADONLYMODE = false;
    std::optional<bool> LSHAREDMODE;  // no value: the engine's default decides
    int NORDER = 0;

    HyperLabel HYPERLABEL;
    // Empty after a successful open, else why it failed ("refused" when
    // another holder keeps the table exclusively).
    const QString& status() const { return status_; }
    // The warning of _GETNETPATH when the class keeps its table in the
    // shared folder and that was out of reach (the table then comes from the
    // start folder); the code that built the table object shows it.
    const QString& folderWarning() const { return folderWarning_; }

    // Each read builds new entries with new column-class instances.
    QList<ColumnEntry> FIELDDESC() const;
    virtual QList<IndexEntry> INDEXLIST() const { return {}; }
    // The paths of the index files of its index list, which an open uses
    // where they are there.
    QStringList indexFiles() const;

    // Reads and writes a column by name; nothing is converted or checked.
    QVariant get(const QString& column) { return fieldGet(column); }
    bool put(const QString& column, const QVariant& value) { return fieldPut(column, value); }

    // The engine's process-wide default for exclusive opening; the program
    // never switches it on.
    static bool exclusiveDefault() { return false; }

protected:
    DataTable(QString className, QString caption, QString fileName,
              std::optional<bool> sharedDefault, int order);
    void setColumns(QList<Column> columns) { columns_ = std::move(columns); }

    // The constructor's steps; called last by each subclass's constructor.
    void INIT(std::optional<bool> shared, std::optional<bool> readOnly);
    virtual void PREINIT() {}
    // PREINIT of the classes kept in the shared folder: CDBFPATH from
    // _GETNETPATH, its warning kept for folderWarning().
    void useSharedFolder();

private:
    QString className_;
    QString caption_;
    QList<Column> columns_;
    QString status_;
    QString folderWarning_;
};

// "P_FONT" -> "P Font", "X1UP" -> "X1up".
QString columnCaption(const QString& column);

}  // namespace qf::data
