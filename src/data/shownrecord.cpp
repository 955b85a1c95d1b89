/*
 * Keeps a snapshot of one table record and later tells whether the table still holds it. take()
 * and now() build bytes and memo texts through the same helpers, so both sides leave out the same
 * columns.
 */
#include "data/shownrecord.h"

#include "runtime/table/table.h"

namespace qf::data {

bool ShownRecord::watched(const rt::FieldLayout& f) const {
    return !unwatched_.contains(QString::fromLatin1(f.name), Qt::CaseInsensitive);
}

QByteArray ShownRecord::bytesOf(rt::Table& table) const {
    QByteArray bytes = table.rawRecord();
    // Blanks are as long as the field they cover, so the offsets of later fields stay right.
    for (const rt::FieldLayout& f : table.layout())
        if (f.type == 'M' || !watched(f))
            bytes.replace(f.offset, f.length, QByteArray(f.length, ' '));
    return bytes;
}

QList<QVariant> ShownRecord::memosOf(rt::Table& table) const {
    QList<QVariant> memos;
    for (const rt::FieldLayout& f : table.layout())
        if (f.type == 'M' && watched(f)) memos.append(table.fieldGet(QString::fromLatin1(f.name)));
    return memos;
}

void ShownRecord::take(rt::Table& table) {
    // Clearing first leaves nothing shown on the early return and keeps old key values from piling
    // up.
    clear();
    if (!table.isOpen() || table.eof()) return;
    for (const QString& column : columns_) key_.append(table.fieldGet(column));
    bytes_ = bytesOf(table);
    memos_ = memosOf(table);
    recno_ = table.recNo();
}

void ShownRecord::clear() {
    recno_ = 0;
    key_.clear();
    bytes_.clear();
    memos_.clear();
}

ShownRecord::Now ShownRecord::now(rt::Table& table) const {
    const auto gone = [&table] {
        // An empty table is already at its end after goBottom(), so only a filled one needs the
        // skip.
        table.goBottom();
        if (!table.eof()) table.skip(1);
        return Now::Gone;
    };
    if (!table.isOpen()) return Now::Gone;
    if (!any()) return gone();
    // A number past the end stands at the end.
    if (!table.goTo(recno_) || table.eof() || table.deleted()) return gone();
    // The key is compared before the bytes: a record 7 read with key "A" that now holds "B" is
    // Gone, not Changed.
    for (qsizetype i = 0; i < columns_.size(); ++i)
        if (table.fieldGet(columns_[i]) != key_[i]) return gone();
    return bytesOf(table) == bytes_ && memosOf(table) == memos_ ? Now::AsShown : Now::Changed;
}

}  // namespace qf::data
