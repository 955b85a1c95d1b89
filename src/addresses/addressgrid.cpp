#include "addresses/addressgrid.h"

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
    refresh();
}

void AddressGridModel::refresh() {
    beginResetModel();
    records_.clear();
    texts_.clear();
    if (table_.isOpen()) {
        const quint32 keep = table_.eof() ? 0 : table_.recNo();
        for (table_.goTop(); !table_.eof(); table_.skip()) {
            records_.push_back(table_.recNo());
            QStringList row;
            row.reserve(columns_.size());
            for (qsizetype i = 0; i < columns_.size(); ++i) {
                QString text =
                    positions_[i] > 0 ? table_.fieldGet(positions_[i]).toString() : QString();
                if (!columns_[i].picture.isEmpty()) text = applyPicture(text, columns_[i].picture);
                row << text;
            }
            texts_.push_back(std::move(row));
        }
        if (keep) table_.goTo(keep);
    }
    endResetModel();
}

quint32 AddressGridModel::recordAt(int row) const {
    return row >= 0 && size_t(row) < records_.size() ? records_[size_t(row)] : 0;
}

int AddressGridModel::rowOf(quint32 recno) const {
    for (size_t i = 0; i < records_.size(); ++i)
        if (records_[i] == recno) return int(i);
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
