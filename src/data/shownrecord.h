#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QVariant>

namespace qf::rt {
class Table;
struct FieldLayout;
}  // namespace qf::rt

namespace qf::data {

// The record a window shows, as it read it: its number, the key it shows
// (the values of its key columns as stored), its bytes with its deleted mark
// and its memo texts. A window whose table was closed under it (a put-right
// lets go of it) stands on that very record again once it opens the table
// again, or on none: never on another record that took its number or its
// key meanwhile. A write over the record (a Save, a Delete, a Print of what
// is shown) first takes its lock, then asks now(): anything but AsShown
// writes nothing, so that no other workstation's change is lost unseen.
class ShownRecord {
public:
    // `unwatched` names columns the window neither shows nor writes (a merge
    // selection's flag, which other workstations write as they choose),
    // left out of the comparison.
    explicit ShownRecord(QStringList keyColumns = {}, QStringList unwatched = {})
        : columns_(std::move(keyColumns)), unwatched_(std::move(unwatched)) {}

    // The current record of `table` is the one shown from now on, as it
    // stands in the record buffer; none when the table is closed or at its
    // end.
    void take(rt::Table& table);
    void clear();
    bool any() const { return recno_ != 0; }
    quint32 recNo() const { return recno_; }
    // The values of the key columns as read, in their order.
    const QList<QVariant>& key() const { return key_; }

    enum class Now {
        AsShown,  // every byte, the deleted mark and each memo text as read
        Changed,  // the key shown, something else not: changed elsewhere
        Gone,     // none shown, past the end, deleted, or another key there
    };
    // What the record of its number holds now, read again from the file.
    // `table` stands on it, or at its end where it is gone. A caller that
    // writes holds the record's lock first, so that the answer stays true
    // until its write.
    Now now(rt::Table& table) const;
    // Stands `table` on the record shown and answers true when it is there,
    // not deleted, and holds the key shown (changed or not); otherwise stands
    // it at its end and answers false.
    bool findIn(rt::Table& table) const { return now(table) != Now::Gone; }

private:
    // The record's bytes without its memo block numbers, which a pack
    // renumbers, and its memo texts, which it keeps; the unwatched columns
    // left out of both.
    QByteArray bytesOf(rt::Table& table) const;
    QList<QVariant> memosOf(rt::Table& table) const;
    bool watched(const rt::FieldLayout& f) const;

    QStringList columns_;
    QStringList unwatched_;
    quint32 recno_ = 0;
    QList<QVariant> key_;
    QByteArray bytes_;
    QList<QVariant> memos_;
};

}  // namespace qf::data
