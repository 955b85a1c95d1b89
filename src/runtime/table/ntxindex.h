#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <unordered_map>
#include <vector>

#include "runtime/table/keyexpr.h"
#include "runtime/table/ntxpage.h"
#include "runtime/table/recordorder.h"

namespace qf::rt {

// An order kept in an NTX index file, shared with other table objects and
// other processes. Every call reads under the index lock (shared) and every
// update writes under it (exclusive); pages are cached until the header's
// change counter shows that someone changed the file.
class NtxIndex final : public RecordOrder {
public:
    ~NtxIndex() override;
    NtxIndex(const NtxIndex&) = delete;
    NtxIndex& operator=(const NtxIndex&) = delete;

    // Builds the index file `path` over `entries` (any order; keys of the
    // expression's length) and opens it. A unique index keeps the lowest
    // record number of each key. An existing file is rewritten in place under
    // the index lock, so every user of it sees the new tree.
    static std::unique_ptr<NtxIndex> create(const QString& path, const KeyExpression& key,
                                            bool unique, std::vector<Entry> entries,
                                            QString* error = nullptr);

    // Opens an existing index file over a table with `fields`. The header's
    // expression must compile against them to its stored key length, and
    // every page is walked once; damage fails with a message naming the file.
    static std::unique_ptr<NtxIndex> open(const QString& path, const QList<FieldLayout>& fields,
                                          bool readOnly, QString* error = nullptr);

    const QString& path() const { return path_; }
    const KeyExpression& expression() const { return key_; }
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

private:
    struct Slot {
        quint32 page;
        int index;  // the entry on the last slot, the child descended into on the others
    };
    using Path = std::vector<Slot>;
    class Lock;

    NtxIndex(int fd, QString path, KeyExpression key, ntx::Header header, quint64 fileSize,
             bool readOnly);

    bool fail(const QString& text, QString* error = nullptr);
    bool report(QString* error);
    bool refresh();
    template <class Op>
    Entry read(Op op);
    const ntx::Page* page(quint32 offset);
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
};

}  // namespace qf::rt
