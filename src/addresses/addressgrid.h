#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

#include "data/shownrecord.h"

class QTableView;

namespace qf::rt {
class Table;
}

namespace qf::addresses {

// One column of an address grid: the table column it shows, its heading,
// its width in characters (0: the wider of the field and the heading) and
// its display picture (empty: the value as stored).
struct GridColumn {
    QString field;
    QString heading;
    int width = 0;
    QString picture;
};

// The text of `value` as a picture shows it: '!' a capital, '9' and 'X' the
// character itself, any other picture character as a fixed part of the text.
// Characters past the picture's end are not shown.
QString applyPicture(const QString& value, const QString& picture);

// The address table's columns as the address grids show them: every column
// in file order but LIST, TYPE headed "CODE".
QList<GridColumn> addressColumns();
// Every column of `table` in file order, headed by its name, as stored.
QList<GridColumn> tableColumns(const rt::Table& table);

// A read-only grid over an open table: one row per record that its
// controlling order and filter show, in that order. The rows are read once
// per refresh(), which the owner calls after every change it makes.
class AddressGridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    AddressGridModel(rt::Table& table, QList<GridColumn> columns, QObject* parent = nullptr);

    // Reads every shown record again; the table stays on its record.
    void refresh();

    // The record number shown in `row`; 0 when there is no such row.
    quint32 recordAt(int row) const;
    // The row showing record `recno`; -1 when it is not shown.
    int rowOf(quint32 recno) const;
    // The record `row` shows, as it was read (the columns the grid does not
    // show left out); none when there is no such row.
    data::ShownRecord shownAt(int row) const;
    // The width of `column` in characters.
    int widthOf(int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    // The text of `value`, read from `column`.
    QString cellText(int column, const QVariant& value) const;

    rt::Table& table_;
    QList<GridColumn> columns_;
    QList<int> positions_;  // field position of each column
    QList<int> widths_;
    QStringList unshown_;  // the table's columns no column shows
    std::vector<data::ShownRecord> records_;
    std::vector<QStringList> texts_;
};

// Shows `table` in `view` through a new model over `columns` (owned by
// `parent`), each column as wide as its characters. The view's previous
// model stays for the caller to delete.
AddressGridModel* showInGrid(QTableView& view, rt::Table& table, QList<GridColumn> columns,
                             QObject* parent);

}  // namespace qf::addresses
