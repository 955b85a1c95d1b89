#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <vector>

namespace qf::rt {

class KeyExpression;

// One field of a table's record layout, as an index needs it to build keys.
struct FieldLayout {
    QByteArray name;  // upper case
    char type = 'C';  // C, N, L, M, D or F
    int offset = 0;   // byte offset in the raw record (byte 0 is the delete flag)
    int length = 0;
    int decimals = 0;
};

// A key order over a table's records: an open index. Keys are byte strings
// compared byte by byte, ascending or (a descending index) descending; equal
// keys follow ascending record numbers.
// Positions are (key, record number) pairs, so a cursor survives changes
// made by other processes between two moves.
class RecordOrder {
public:
    struct Entry {
        QByteArray key;
        quint32 recno = 0;  // 0: no entry (before the first or past the last)
        bool valid() const { return recno != 0; }
    };

    virtual ~RecordOrder() = default;

    // The key of a raw record buffer (delete flag first).
    virtual QByteArray keyOf(QByteArrayView record) const = 0;
    virtual bool isUnique() const = 0;
    // Why the last call failed (a damaged or unreadable file); empty when
    // the answer was a real one.
    virtual QString lastError() const { return {}; }

    virtual Entry first() = 0;
    virtual Entry last() = 0;
    virtual Entry next(const Entry& at) = 0;
    virtual Entry previous(const Entry& at) = 0;
    // The first entry whose key, cut to the length of `key`, does not come
    // before `key` in the order.
    virtual Entry seek(QByteArrayView key) = 0;

    // Kept up to date by the table on append and on every changed key.
    // A unique order ignores a second record with a key it already holds.
    virtual bool insert(const Entry& e, QString* error) = 0;
    virtual bool remove(const Entry& e, QString* error) = 0;

    // Brackets a record write whose keys change in this order: begun before
    // the record is written, ended after its keys were inserted and removed.
    // An order kept in a file marks itself meanwhile as possibly out of step
    // with its table, so that a process killed in between leaves the mark for
    // the next opener. `consistent` false (an update failed) leaves the mark.
    virtual bool beginUpdate(QString* /*error*/) { return true; }
    virtual void endUpdate(bool /*consistent*/) {}
};

// An order a table builds over its records on a key expression: an index
// file (NtxIndex) or an order with no file, kept in memory (MemoryOrder).
class KeyOrder : public RecordOrder {
public:
    // Reads every record's entry; false where the records cannot be read
    // (the reader has said why).
    using Collect = std::function<bool(std::vector<Entry>*)>;

    // The file the order is kept in, or stands for; it names the order in
    // messages.
    virtual const QString& path() const = 0;
    virtual const KeyExpression& expression() const = 0;
    // The order made again over the entries of `collect`, stamped with the
    // table's pack stamp. False with `error` set where it cannot be; a false
    // from `collect` answers false with `error` empty.
    virtual bool rebuild(quint32 tableStamp, const Collect& collect, QString* error) = 0;
    // Brings the order into step with its table as it is now, before a walk
    // from an end: other users write the table without this order. Answers
    // as rebuild does.
    virtual bool makeGood(quint32 tableStamp, const Collect& collect, QString* error) = 0;
};

}  // namespace qf::rt
