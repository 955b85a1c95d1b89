#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "runtime/fs/resolve.h"
#include "runtime/table/keyexpr.h"
#include "runtime/table/ntxpage.h"
#include "runtime/table/recordorder.h"
#include "runtime/table/sortedkeys.h"

namespace qf::rt {

// An order kept in an NTX index file, shared with other table objects and
// other processes (an order with no file is a MemoryOrder). Every call reads under the index lock
// (shared) and every update writes under it (exclusive); pages are cached until the header's change
// counter shows that someone changed the file.
//
// Staying in step with the table. A process may be killed between writing a
// record and changing its keys, or between two page writes of a split; the
// tree then misses keys or names the wrong records and may still look sound.
// So each update (beginUpdate .. endUpdate) holds the update lock shared and
// counts itself in the header's pending count while it runs. An opener that
// finds a pending count and can take the update lock exclusively knows that
// those updates died half-done: the index is interrupted() and must be
// rebuilt before use. A rebuild holds the update lock exclusively while it
// reads the records and writes the tree, and leaves the count at 0.
// The header also keeps the table's pack stamp from the last build; the
// table compares it with its own, so an index that a pack left behind (a
// kill before the reindex, or a pack with the index closed) is rebuilt too.
// Both numbers lie in the header's tail, which other DBFNTX programs neither
// read nor keep; an index they build reads as stamp 0 and nothing pending.
class NtxIndex final : public KeyOrder {
public:
    ~NtxIndex() override;
    NtxIndex(const NtxIndex&) = delete;
    NtxIndex& operator=(const NtxIndex&) = delete;

    // Builds the index file `path` over `entries` (any order; keys of the
    // expression's length) and opens it. A unique index keeps the lowest
    // record number of each key. It is never written where a file is: a new
    // file is written beside the one the name leads to and takes its name (a
    // file there keeps only its rights on), so that it exists only complete,
    // a second name of another file keeps that file, and who holds the old
    // file open keeps it until it opens the name again (rebuild() writes an
    // open index where it is, for every user of it). Where the name leads to
    // a file the program holds as another kind (openToWrite, door.h: a link
    // or a second name of the address book), or to a file only others may
    // write, nothing is written: nullptr, errno EPERM (EACCES) and the words.
    static std::unique_ptr<NtxIndex> create(const QString& path, const KeyExpression& key,
                                            bool unique, std::vector<Entry> entries,
                                            QString* error = nullptr);
    // The same over the entries `collect` reads while no update may run,
    // stamped with the table's pack stamp. `path` is resolved once (rt::resolve):
    // where it is a link the link rule follows, the file it leads to is
    // rewritten, or made where a link to nothing points, and the link stays;
    // a link the rule refuses, or one that leads nowhere, writes nothing
    // ("Cannot create the index <path>: <why>", errno the cause). A new file
    // gets the owner, group and mode of the table file open as `tableFd`
    // (without one, those of a new file of its folder). A false from
    // `collect` answers nullptr with `error` empty: the collector has said
    // why.
    static std::unique_ptr<NtxIndex> create(const QString& path, const KeyExpression& key,
                                            bool unique, quint32 tableStamp, const Collect& collect,
                                            int tableFd, QString* error);
    // The same at the index file resolved as `file`, named `path` in the
    // messages.
    static std::unique_ptr<NtxIndex> create(const Resolved& file, const QString& path,
                                            const KeyExpression& key, bool unique,
                                            quint32 tableStamp, const Collect& collect, int tableFd,
                                            QString* error);

    // Opens an existing index file over a table with `fields`. The header's
    // expression must compile against them to its stored key length, and
    // every page is walked once; damage fails with a message naming the file.
    // An interrupted index opens without the walk; only rebuild may follow.
    // The path is resolved as create() resolves it: a link the link rule
    // refuses is not opened, since an open may repair the file.
    static std::unique_ptr<NtxIndex> open(const QString& path, const QList<FieldLayout>& fields,
                                          bool readOnly, QString* error = nullptr);
    // The same for the index file resolved as `file` (its name as asked kept
    // for messages), opened through its folder without following a link.
    static std::unique_ptr<NtxIndex> open(const Resolved& file, const QList<FieldLayout>& fields,
                                          bool readOnly, QString* error = nullptr);

    // Writes the tree again, in place, over the entries of `collect` (as
    // create does); every user of the file sees the new tree.
    bool rebuild(quint32 tableStamp, const Collect& collect, QString* error) override;
    // Brings the index into step with its table as it is now: where the tree
    // does not list exactly the entries `collect` reads (a build over them
    // would list), or was built for another pack stamp, it is rebuilt (which
    // reads them again, no update running). Other users write the table
    // without this file open (another workstation keeps its own copy of an
    // order in its start folder), so only a look at the records tells. Costs
    // a read of the table and of the tree; nothing is written where they
    // agree. Out of step in a file this user may not write (its rights, a
    // disk that can only be read), the file is left as it is and movement
    // and seeks answer from the entries just read, sorted in memory, until
    // the next makeGood or rebuild: the walk still reaches every record
    // once, in its place. False with `error` set where the tree cannot be
    // read or, out of step, cannot be rebuilt (another user's update holds
    // it, the write fails); a false from `collect` answers false with
    // `error` empty.
    bool makeGood(quint32 tableStamp, const Collect& collect, QString* error) override;
    // Updates of this file died half-done (see above).
    bool interrupted() const { return interrupted_; }
    // The pack stamp of the table the index was last built over.
    quint32 tableStamp() const { return header_.tableStamp; }

    const QString& path() const override { return path_; }
    const KeyExpression& expression() const override { return key_; }
    // Why the last movement, seek or update failed; empty after a success.
    QString lastError() const override { return lastError_; }

    // Walks every page and the free list: key order, equal leaf depth, no
    // page reached twice. False with a message on damage.
    bool check(QString* error = nullptr);

    QByteArray keyOf(QByteArrayView record) const override { return key_.keyOf(record); }
    bool isUnique() const override { return header_.unique; }
    Entry first() override;
    Entry last() override;
    Entry next(const Entry& at) override;
    Entry previous(const Entry& at) override;
    Entry seek(QByteArrayView key) override;
    bool insert(const Entry& e, QString* error) override;
    bool remove(const Entry& e, QString* error) override;
    bool beginUpdate(QString* error) override;
    void endUpdate(bool consistent) override;

private:
    struct Slot {
        quint32 page;
        int index;  // the entry on the last slot, the child descended into on the others
    };
    using Path = std::vector<Slot>;
    class Lock;

    NtxIndex(int fd, QString path, KeyExpression key, ntx::Header header, quint64 fileSize,
             bool readOnly);

    // An answer of the entries read into memory (outOfStep_).
    Entry asRead(const Entry& e);
    // The entries `collect` reads, in key order.
    bool readSorted(const Collect& collect, SortedKeys* out, QString* error);
    // Whether the tree lists exactly `sorted`, in its order (read under the
    // index lock). False on a page that cannot be read.
    bool listsExactly(const SortedKeys& sorted, bool* same);

    bool fail(const QString& text, QString* error = nullptr);
    bool report(QString* error);
    bool refresh();
    template <class Op>
    Entry read(Op op);
    const ntx::Page* page(quint32 offset);
    // Key order: bytes, reversed in a descending index.
    int compareKeys(const char* a, const char* b, int length) const;
    int compare(const char* key, quint32 recno, QByteArrayView other, quint32 otherRecno) const;
    int compare(const ntx::Page& p, int i, QByteArrayView key, quint32 recno) const;
    Entry entryAt(const ntx::Page& p, int i) const;

    template <class Before>
    Entry findBoundary(Before before, bool last);
    template <class Before>
    Entry findFirstNotBefore(Before before);
    template <class Before>
    Entry findLastBefore(Before before);
    bool descend(Path& path, quint32 offset, bool leftmost);
    Entry stepForward();
    Entry stepBack();
    Entry found(Path path, const Entry& e);

    bool checkTree();
    bool addPending(int step);
    quint32 allocatePage();
    void releasePage(quint32 offset);
    void putPage(quint32 offset, ntx::Page page);
    bool writeChanges();
    void dropCache();

    int fd_ = -1;
    QString path_;
    KeyExpression key_;
    ntx::Header header_;
    quint64 fileSize_ = 0;
    bool readOnly_ = false;
    QString lastError_;
    std::unordered_map<quint32, ntx::Page> cache_;
    std::unordered_map<quint32, QByteArray> dirty_;
    Path cursor_;  // where the last entry handed out lies
    Entry cursorEntry_;
    bool cachedOnly_ = false;  // a read without the lock may use cached pages only
    bool missed_ = false;
    bool interrupted_ = false;
    bool holdsUpdateLock_ = false;  // exclusively, from an interrupted open to the rebuild
    // The table's entries in order where the file is out of step and may
    // not be written (see makeGood); the file's tree otherwise.
    std::optional<SortedKeys> outOfStep_;
};

}  // namespace qf::rt
