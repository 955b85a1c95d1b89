#pragma once

#include <QList>
#include <QStringList>
#include <QVariant>

namespace qf::rt {
class Table;
}

namespace qf::data {

// The record a window shows, known by its record number and by the key it
// shows (the values of its key columns as stored), so that a window whose
// table was closed under it (a put-right lets go of it) stands on that very
// record again once it opens the table again, or on none: never on another
// record that took its number or its key meanwhile.
class ShownRecord {
public:
    explicit ShownRecord(QStringList keyColumns) : columns_(std::move(keyColumns)) {}

    // The current record of `table` is the one shown from now on; none when
    // the table is closed or at its end.
    void take(rt::Table& table);
    void clear();
    bool any() const { return recno_ != 0; }
    quint32 recNo() const { return recno_; }

    // Stands `table` on the record shown and answers true when the record of
    // its number is there, not deleted, and holds the key shown; otherwise
    // (none shown among them) stands it at its end and answers false.
    bool findIn(rt::Table& table) const;

private:
    QStringList columns_;
    quint32 recno_ = 0;
    QList<QVariant> key_;
};

}  // namespace qf::data
