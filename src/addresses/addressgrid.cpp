#include "addresses/addressgrid.h"

#include <QItemSelectionModel>
#include <QTableView>

#include "data/tableclass.h"
#include "data/tables.h"
#include "runtime/table/table.h"

namespace qf::addresses {

QString applyPicture(const QString& value, const QString& picture) {
    QString out;
    out.reserve(picture.size());
    qsizetype at = 0;
    for (const QChar p : picture) {
        if (p == u'!' || p == u'9' || p == u'X') {
            if (at >= value.size()) break;
            const QChar c = value.at(at++);
            out += p == u'!' ? c.toUpper() : c;
        } else {
            out += p;
        }
    }
    return out;
}

QList<GridColumn> addressColumns() {
    QList<GridColumn> columns;
    for (const data::Column& c : data::MAILDATA::columns()) {
        const QString name = QString::fromLatin1(c.name);
        if (name == u"LIST") continue;
        GridColumn column{name, data::columnCaption(name), 0, QString()};
        if (name == u"TYPE") column = {name, QStringLiteral("CODE"), 10, QStringLiteral("XXXXX")};
        if (name == u"STATE") column.picture = QStringLiteral("!!");
        if (name == u"ZIP") column.picture = QStringLiteral("99999X9999");
        if (name == u"PHONE") column.picture = QStringLiteral("999X999X9999");
        columns << column;
    }
    return columns;
}

QList<GridColumn> tableColumns(const rt::Table& table) {
    QList<GridColumn> columns;
    for (const rt::FieldLayout& f : table.layout())
        columns << GridColumn{QString::fromLatin1(f.name), QString::fromLatin1(f.name), 0,
                              QString()};
    return columns;
}

AddressGridModel* showInGrid(QTableView& view, rt::Table& table, QList<GridColumn> columns,
                             QObject* parent) {
    auto* model = new AddressGridModel(table, std::move(columns), parent);
    // The view makes a selection model for each model it is given and keeps the old one.
    QItemSelectionModel* previous = view.selectionModel();
    view.setModel(model);
    delete previous;
    const int charWidth = view.fontMetrics().averageCharWidth();
    for (int c = 0; c < model->columnCount(); ++c)
        view.setColumnWidth(c, model->widthOf(c) * charWidth + 8);
    return model;
}

AddressGridModel::AddressGridModel(rt::Table& table, QList<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), table_(table), columns_(std::move(columns)) {
    for (const GridColumn& c : columns_) {
        const int pos = table_.fieldPos(c.field);
        positions_ << pos;
        int width = c.width;
        if (width <= 0) {
            const int length = pos > 0 ? table_.layout().at(pos - 1).length : 0;
            width = std::max<int>(length, c.heading.size());
        }
        widths_ << width;
    }
    for (int pos = 1; pos <= table_.fieldCount(); ++pos)
        if (!positions_.contains(pos))
            unshown_ << QString::fromLatin1(table_.layout()[pos - 1].name);
    refresh();
}

void AddressGridModel::refresh() {
    beginResetModel();
    records_.clear();
    texts_.clear();
    if (table_.isOpen()) {
        const quint32 keep = table_.eof() ? 0 : table_.recNo();
        for (table_.goTop(); !table_.eof(); table_.skip()) {
            records_.emplace_back(QStringList(), unshown_).take(table_);
            QStringList row;
            row.reserve(columns_.size());
            for (qsizetype i = 0; i < columns_.size(); ++i) {
                const int pos = positions_[i];
                row << cellText(int(i), pos > 0 ? table_.fieldGet(pos) : QVariant());
            }
            texts_.push_back(std::move(row));
        }
        if (keep) table_.goTo(keep);
    }
    endResetModel();
}

data::ShownRecord AddressGridModel::shownAt(int row) const {
    return row >= 0 && size_t(row) < records_.size() ? records_[size_t(row)] : data::ShownRecord();
}

QString AddressGridModel::cellText(int column, const QVariant& value) const {
    const int pos = positions_[column];
    if (pos <= 0) return {};
    if (table_.layout().at(pos - 1).type == 'L')
        return value.toBool() ? QStringLiteral("T") : QStringLiteral("F");
    const QString& picture = columns_[column].picture;
    return picture.isEmpty() ? value.toString() : applyPicture(value.toString(), picture);
}

quint32 AddressGridModel::recordAt(int row) const {
    return row >= 0 && size_t(row) < records_.size() ? records_[size_t(row)].recNo() : 0;
}

int AddressGridModel::rowOf(quint32 recno) const {
    for (size_t i = 0; i < records_.size(); ++i)
        if (records_[i].recNo() == recno) return int(i);
    return -1;
}

int AddressGridModel::widthOf(int column) const {
    return column >= 0 && column < widths_.size() ? widths_[column] : 0;
}

int AddressGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(records_.size());
}

int AddressGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant AddressGridModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || size_t(index.row()) >= texts_.size())
        return {};
    return texts_[size_t(index.row())].value(index.column());
}

QVariant AddressGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < columns_.size() ? columns_[section].heading : QVariant();
    return section + 1;
}

}  // namespace qf::addresses
