#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "runtime/fs/failcause.h"
#include "runtime/table/dbfformat.h"
#include "runtime/table/memofile.h"
#include "runtime/table/ntxindex.h"
#include "runtime/table/recordorder.h"
#include "runtime/table/tablereplace.h"

namespace qf::rt {

// One work area on a dBASE III table (.dbf with its .dbt memo file), as the
// DBFNTX driver gives it: a current record with a buffer that is written on
// moving, commit and close; shared or exclusive use with record locks that
// other processes and other Table objects of this process respect.
//
// The operations keep the names of the runtime they stand for: goTop is
// GOTOP, skip SKIP, fieldGet FIELDGET, rlock RLOCK, create DBCREATE, copyTo
// COPY TO, appendFrom APPEND FROM, and so on.
//
// Crash safety (a process killed at any moment, not a lost disk write):
// - A record is written after its new memo texts, which always go to new
//   blocks, so a committed text stays until the record that replaces it is
//   written; pack reclaims the old blocks.
// - Pack and zap write the new pair as ".<table>.new" and ".<memo>.new"
//   beside the files the names stand for (with the old files' mode and
//   owner), flush them and create the marker ".<table>.replace": that is
//   the commit. Then the new memo file and the new table file are renamed
//   over the old ones, and the marker is removed. Each is a name the
//   program makes, never opened through a link (tablereplace.h). Every open
//   first looks for these files while holding the table: a marker that is
//   an ordinary file means a committed pack that died, and the opener
//   (taking the table to itself) renames the work files still left and
//   removes the marker; work files without a marker are from a pack that did
//   not commit and are removed, as is a link under any of these names. So
//   an open finds the old pair or the new pair, never one of each. The
//   files themselves stay plain dBASE files; other programs ignore the side
//   files.
// - Each pack gives the table a new pack stamp (reserved header bytes) and
//   indexes remember the stamp they were built for; an index that may not
//   match its table (see NtxIndex) is rebuilt by setIndex, or refused with a
//   message when it cannot be.
//
// Errors: operations answer false (or an empty value) and lastError() says
// why, naming the file. A lock or an open refused because another holder has
// the table or record is no error: the answer is false, lastError() is empty
// and, for open, refused() is true.
class Table {
public:
    using Predicate = std::function<bool(Table&)>;

    struct Mode {
        bool shared = true;
        bool readOnly = false;
        tablereplace::Asking asking = tablereplace::Asking::Policy;
    };

    Table() = default;
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    virtual ~Table();  // subclasses are deleted through a table pointer

    // Deleted records are hidden from every movement and search of every
    // table; the program switches this on at start and leaves it on.
    static void setDeletedHidden(bool hidden);
    static bool deletedHidden();

    // Opens `name`: a path, or a file of the start folder; matched without
    // regard to letter case, ".dbf" added when the name has no extension, the
    // memo file found beside it likewise. Stands on the first record.
    // The table's name and its memo file's are each resolved once
    // (tablereplace::reach), walked from the root: the table is opened only
    // where everyone who could have arranged a name on the way (the owner
    // and writers of each folder passed from the root and of each folder a
    // followed link lies in, by permission bits and access lists; in a
    // sticky folder the name's owner and the folder's) may enter each
    // folder passed after them and write the table themselves; and every
    // later step until close (the lock, a pack, zap or index build, the
    // finish of a replace a stopped run left) acts through the folder that
    // holds the file and its name there. The file is judged again on the
    // descriptor the open got (Resolved::open), so a file exchanged for
    // another after the walk is refused, never used. Every open judges so,
    // a read-only one too: it may finish a replace a stopped run committed,
    // and what it reads is what another open would write. A refusal is told
    // in lastError() naming the link or the name passed that brought in who
    // may not, who could have arranged it and what they may not do;
    // cause() is NoRight and causeAt() that link or name. A held data
    // folder another moved elsewhere, left by a ".." of its link, is told as
    // moved, causeAt() its path.
    bool open(const QString& name, Mode mode, const QString& alias = QString());
    // The same for the table file `name` of the folder `folder` (a run's
    // handle on it: no path is resolved again) and its memo file beside it
    // (`name` with ".dbt", as the disk spells it: nameIn), each one name
    // there.
    bool open(const Folder& folder, const QString& name, Mode mode,
              const QString& alias = QString());
    // Writes the record buffer, releases every lock and closes the files.
    bool close();

    // A table a window keeps open between uses (an editor's layouts, the
    // prayer library's prayers) lets go of its files before a put-right of
    // its folder runs (letGoIn): only other workstations can then hold that
    // back. Its owner opens it again at its next use. Off until set; each
    // open keeps it.
    void setLetsGo(bool letsGo);
    // Whether the files it has open are still the ones its path names (and
    // its memo file's), the names resolved again: a table replaced under it
    // by another program (a copy over it) leaves it writing files no longer
    // in their folder.
    bool holdsItsFiles() const;
    // Whether letGoIn closed it since it was last opened.
    bool wasLetGo() const { return letGo_; }
    // Whether its current record was locked when it was let go.
    bool lockedWhenLetGo() const { return lockedWhenLetGo_; }
    // Closes every table of this process that lets go and is open in
    // `folder`, its record written first; the tables it closes.
    static int letGoIn(const QString& folder);

    bool isOpen() const { return fd_ >= 0; }
    bool refused() const { return refused_; }
    // True when the open policy (tablereplace::OpenPolicy) refused the last
    // open: lastError() says why and what frees the table.
    bool guarded() const { return guarded_; }
    const QString& lastError() const { return error_; }
    // What caused lastError(), and the file or folder whose operation failed
    // (the table, its memo file or an index file): what frees it follows
    // from them. A message of no system cause is damage to the table.
    FailCause cause() const { return cause_; }
    const QString& causeAt() const { return causeAt_; }
    const QString& path() const { return path_; }
    const QString& alias() const { return alias_; }
    bool isShared() const { return mode_.shared; }
    bool isReadOnly() const { return mode_.readOnly; }

    // Structure.
    QList<FieldDef> structure() const { return header_.structure(); }
    const QList<FieldLayout>& layout() const { return header_.fields; }
    int fieldCount() const { return int(header_.fields.size()); }
    int fieldPos(const QString& name) const;  // 1-based; 0 when there is no such field
    // The current record as stored, delete flag first; blanks at the end.
    const QByteArray& rawRecord() const { return record_; }

    // Movement through the controlling order, skipping hidden records.
    // A walk begins at an end: goTop and goBottom first bring an order kept
    // in a file into step with the table as it is now (NtxIndex::makeGood),
    // since other users write the table without that file open, so that the
    // walk reaches every record once, in its place; an index file out of
    // step that this user may not write is left as it is and the walk goes
    // by the keys just read, sorted in memory. Where that fails (the file
    // cannot be read, or is out of step and cannot be rebuilt though it may
    // be written) they answer false with lastError() naming the index, and
    // stand at the end.
    bool goTop();
    bool goBottom();
    bool skip(int n = 1);
    // Stands on record `recno` whatever its state; past the end is the end.
    bool goTo(quint32 recno);
    // Stands on the first shown record at or after `at` in the controlling
    // order, where a seek in that order lands; at the end when there is none.
    bool goToEntry(const RecordOrder::Entry& at);
    quint32 recNo() const { return recno_; }
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    // Read from the file each time: other workstations append.
    quint32 recCount();
    bool deleted() const { return !eof_ && record_.at(0) == '*'; }

    // A filter hides the records for which it answers false; an empty one
    // shows every record again.
    void setFilter(Predicate filter);
    // From the current record on, the first shown record that satisfies
    // `condition`; at the end when there is none.
    bool locate(const Predicate& condition);

    // Fields by name (any letter case) or position. Reading a name the table
    // does not have answers an invalid QVariant. At the end of the table a
    // blank record is read: blanks, 0, false, an empty text.
    QVariant fieldGet(const QString& name);
    QVariant fieldGet(int pos);
    // Texts are padded or cut to the field's width; numbers are formatted to
    // its width and decimals and refused when they do not fit. Needs the
    // record locked on a shared table.
    bool fieldPut(const QString& name, const QVariant& value);
    bool fieldPut(int pos, const QVariant& value);

    // Adds a blank record, stands on it and locks it. A failed write (a full
    // disk) leaves the file at its old length with its old end mark.
    bool append();
    // Holds the header lock that every append takes, so that no other user
    // adds a record until releaseAppends() (or close): a look-up, an append
    // and the new record's first write under it cannot race another user
    // doing the same. Waits for the lock; nothing to do on exclusive use.
    bool holdAppends();
    void releaseAppends();
    // Drops the changes to the current record that are not written yet (its
    // fields and new memo texts) and reads it again from the file.
    bool revert();
    bool deleteRecord();
    bool recall();
    // Writes the record, its memo texts and the header and flushes them to disk.
    bool commit();

    // Locks the current record, releasing this table's other record locks.
    bool rlock();
    // Adds a lock on record `recno`.
    bool rlock(quint32 recno);
    bool isLocked(quint32 recno) const;
    // FLOCK: locks the whole table against every other user's record and file
    // locks. Refused (false, lastError() empty) while another user holds any
    // of them; this table's own record locks are then kept. Once granted, the
    // record locks are part of it and every record may be changed.
    bool flock();
    bool isFileLocked() const { return fileLocked_; }
    // Releases the file lock and every record lock.
    void unlock();
    void unlock(quint32 recno);

    // DBCREATE: a new table (and memo file when a field is M), replacing files
    // of those names: where a name is a link, the file it leads to (made
    // where a link to nothing points), the link staying. It gets a pack stamp
    // of its own, so that no index left by another table of that name passes
    // as its index. Both files are written whole and flushed before either
    // replaces anything, then put in place together as pack does: an open
    // finds the earlier pair or the new one. False with `error` set when a
    // name is a link the link rule refuses or that leads nowhere ("Cannot
    // replace <name>: <why>"), a file cannot be written (a full disk: the
    // earlier files stay as they were, no work file is left) or the table in
    // place is in use by another ("The table <file> is in use."), and errno
    // the cause where the system gave one.
    static bool create(const QString& name, const QList<FieldDef>& structure, QString* error);
    // COPY TO: a new table of the same structure with the shown records, in
    // the controlling order, memo texts in a new memo file. Ends at the end.
    // Its names are resolved once, as create() does; a copy that fails part
    // way removes the files it made where the names lead (never a link: a
    // link stays, leading to nothing).
    bool copyTo(const QString& name);
    // The same for the table file `name` of the folder `folder` (a run's
    // handle on it) and its memo file beside it, as open(folder, ...) takes
    // them.
    bool copyTo(const Folder& folder, const QString& name);
    // APPEND FROM: every shown record of another table, fields matched by name
    // and type. Numbers are checked for every record before anything is added.
    bool appendFrom(const QString& name);
    // The same from the table `name` of the folder `folder`, opened as
    // open(folder, ...) opens it.
    bool appendFrom(const Folder& folder, const QString& name);
    // Remove the deleted records, or all records. Both need exclusive use and
    // replace the table and its memo file together.
    bool pack();
    bool zap();
    // Reads every record, deleted ones too, and every memo text it refers
    // to, as using the table would; false with lastError() naming the file
    // and what is wrong. Ends on the first record.
    bool verify();

    // Key orders kept up to date by the write path (not owned). The
    // controlling order, when set, drives movement; nullptr is record order.
    void attachOrder(RecordOrder* order);
    void detachOrder(RecordOrder* order);
    void setControllingOrder(RecordOrder* order);
    RecordOrder* controllingOrder() const { return order_; }

    // Index files (NTX). A name without a folder lies in the start folder, and
    // ".ntx" is added to a name without extension.
    //
    // CREATEINDEX: builds `file` over every record on `expression` (character
    // fields joined by "+", or one numeric or date field; see KeyExpression),
    // replacing a file of that name. A unique index keeps the first record of
    // each key in record order, leaving out hidden deleted records; a
    // descending one orders the keys from the highest down. The new index becomes the only open
    // index and the controlling order; the table goes to its first record. Works on shared and
    // read-only tables.
    bool createIndex(const QString& file, const QString& expression, bool unique = false,
                     bool descending = false);
    // The same for the index file a run resolved as `file` (rt::resolve: a
    // link the rule follows is built where it leads and stays).
    bool createIndex(const Resolved& file, const QString& expression);
    // An order to show or go through the table by (a list's sort choice):
    // CREATEINDEX of `file` where this user may write it. Where the file
    // cannot be written or made (another user's file, a folder or a disk
    // this user may not write, a link the link rule refuses, a full disk),
    // the same order is kept in memory instead (MemoryOrder), brought
    // into step by every walk from an end, and `file` is left as it is. False
    // only where no order can be made at all (the expression is no key of
    // the table, or its records cannot be read), where `file` leads to a
    // file the program holds as another kind (the address book, the layouts
    // table: refused, nothing written), and where a flush of it failed (a
    // failing disk: the disk to bring back), with lastError() and cause()
    // saying why and what frees it, and the table keeping the order it had.
    bool createOrder(const QString& file, const QString& expression);

    // SETINDEX: adds an index file; the first one open becomes the controlling
    // order and the table goes to its first record. A damaged file answers
    // false and lastError() says what is wrong; createIndex rebuilds it. An
    // index left out of step by a killed update or by a pack is rebuilt first;
    // when that is impossible the answer is false with the reason.
    bool setIndex(const QString& file);
    // The index list of a table class: the files that exist are added, the
    // missing ones skipped without a message. Answers what adding the last
    // existing file answered; false when none exists.
    bool setIndexes(const QStringList& files);
    // SETORDER: 1 .. n the open indexes in the order they were added, 0 record
    // order. The table stays on its record.
    bool setOrder(int n);
    int order() const;
    int indexCount() const { return int(indexes_.size()); }
    // Whether the controlling order is kept in an index file (not in memory
    // alone, as createOrder may keep it).
    bool orderInFile() const { return dynamic_cast<const NtxIndex*>(order_) != nullptr; }
    // CLEARINDEX: closes every index; record order again, on the same record.
    bool clearIndex();
    // REINDEX: builds every open index again; the table goes to its first record.
    bool reindex();
    // SEEK on the controlling order: to the first shown record whose key
    // does not come before `key` in that order (not below it, or not above it
    // in a descending index). Found only when that key begins with `key`; otherwise
    // the table stands at its end.
    bool seek(const QString& key);
    // The same with the key form of a number or a date, on an index over a
    // numeric or a date field.
    bool seek(double number);
    bool seek(QDate date);
    bool found() const { return found_; }

protected:
    // Closes the table, keeping `why` as lastError(); answers false.
    bool closeWithError(const QString& why);

private:
    using Entry = RecordOrder::Entry;

    // Sets lastError() to `text`, caused by `cause` at `at` (the table when
    // empty); answers false.
    bool fail(const QString& text, FailCause cause = FailCause::Damaged,
              const QString& at = QString());
    // The system's failure of `what` on the table: its cause from errno.
    bool sysFail(const QString& what);
    // Opens the table whose files `files` were reached (the table's name as
    // asked in its path), as open() does.
    bool openFiles(tablereplace::TableFiles files, Mode mode, const QString& alias);
    // Closed, with lastError() saying which name of the table could not be
    // reached and why; false.
    bool failUnreached(const tablereplace::Unreached& unreached);
    // DBCREATE on files reached; the identities of the new table file and
    // memo file (device, inode) in `made`.
    struct FileId {
        dev_t device = 0;
        ino_t inode = 0;
    };
    struct Made {
        FileId table, memo;
    };
    static bool createAt(const tablereplace::TableFiles& files, const QList<FieldDef>& structure,
                         QString* error, Made* made = nullptr);
    // COPY TO the files reached for the table file `file` (nullopt: not
    // reached, `unreached` says why).
    bool copyToFiles(const std::optional<tablereplace::TableFiles>& files, const QString& file,
                     const tablereplace::Unreached& unreached);
    // APPEND FROM the table `open` opens.
    bool appendWith(const std::function<bool(Table& source)>& open);
    void clearError() { error_.clear(); }

    // Position.
    Entry firstEntry();
    Entry lastEntry();
    Entry nextEntry(const Entry& at);
    Entry previousEntry(const Entry& at);
    // From `e` on in one direction, the first record that is shown; it is
    // loaded and current. False when none is left (the buffer then holds junk).
    bool settle(Entry e, int direction);
    // An entry from the controlling order; a failure of the order becomes ours.
    Entry fromOrder(Entry e);
    bool visible();
    void toEof();
    // Brings the controlling order, where it is an index file, into step
    // with the table (see goTop); false with lastError() set.
    bool orderInStep();
    // goTop (direction 1) and goBottom (-1): the order brought into step,
    // then the walk from that end of it as it is.
    bool walkFromEnd(int direction);
    bool toEnd(int direction);
    // Makes `recno` current. Direction 0 reads it from the file; movement
    // (+1 or -1) may take it from the read-ahead run.
    bool load(quint32 recno, int direction = 0);
    void remember(quint32 recno, const QByteArray& record);

    // Write path.
    bool writable();
    bool canChangeRecord();
    void beginChange();  // keeps the stored record before the first change
    bool flush();
    bool updateOrders(quint32 recno, const QByteArray& before, const QByteArray& after);
    // Runs `write` (which stores record `recno`) inside an update of every
    // order whose key changes, then changes the keys.
    bool writeKeyed(quint32 recno, const QByteArray& before, const QByteArray& after,
                    const std::function<bool()>& write);
    bool writeAt(const char* data, qint64 size, qint64 offset);
    bool readCount(quint32* count);
    bool touchHeader();
    void releaseLocks();

    // Bulk helpers.
    std::optional<QByteArray> memoText(const FieldLayout& f, QByteArrayView record);
    bool rebuild(bool keepRecords);

    const FieldLayout* field(const QString& name) const;

    int fd_ = -1;
    MemoFile memo_;
    std::optional<tablereplace::TableFiles> files_;  // as this open reached them
    QString path_;
    QString alias_;
    Mode mode_;
    DbfHeader header_;
    QHash<QByteArray, int> byName_;
    QString error_;
    FailCause cause_ = FailCause::Damaged;
    QString causeAt_;
    bool refused_ = false;
    bool guarded_ = false;
    bool letsGo_ = false;
    bool letGo_ = false;
    bool lockedWhenLetGo_ = false;

    quint32 count_ = 0;  // records known to exist; grows when others append
    quint32 recno_ = 0;
    bool eof_ = true;
    bool bof_ = true;
    Entry entry_;                      // position in the controlling order
    QByteArray record_;                // the current record as edited
    QByteArray stored_;                // while dirty: the record as it is on disk
    QMap<int, QByteArray> memoEdits_;  // field index -> new memo text, written on flush
    bool dirty_ = false;
    bool changed_ = false;  // something was written since open or commit

    // Records read ahead by movement. On a shared table a run is trusted only
    // briefly, as if each record had been read when the run was.
    struct ReadAhead {
        quint32 first = 0;
        quint32 count = 0;
        QByteArray data;
        std::chrono::steady_clock::time_point readAt;
    };
    static constexpr int kReadAheadBytes = 32 * 1024;
    static constexpr std::chrono::milliseconds kReadAheadLife{100};
    ReadAhead readAhead_;

    Predicate filter_;
    std::set<quint32> locks_;
    bool fileLocked_ = false;
    bool appendsHeld_ = false;
    RecordOrder* order_ = nullptr;
    std::vector<RecordOrder*> orders_;

    // Indexes.
    bool collectKeys(const KeyExpression& key, bool unique, std::vector<Entry>* entries);
    std::unique_ptr<NtxIndex> buildIndex(const QString& path, const KeyExpression& key,
                                         bool unique);
    // Builds the index of `key` at the file `file`, resolved, named `path`.
    std::unique_ptr<NtxIndex> buildIndexAt(const Resolved& file, const QString& path,
                                           const KeyExpression& key, bool unique);
    // CREATEINDEX of `expression` with the index `build` makes.
    bool createIndexWith(
        const QString& expression, bool descending,
        const std::function<std::unique_ptr<KeyOrder>(const KeyExpression&)>& build);
    // SETINDEX of the index file `path`, resolved as `file` (or why not).
    bool addIndex(const QString& path, std::optional<Resolved> file, const QString& why);
    KeyOrder::Collect keyCollector(const KeyExpression& key, bool unique);
    bool rebuildIndex(KeyOrder& index);
    bool seekValue(const QVariant& value);
    bool seekKey(const QByteArray& bytes);
    std::vector<std::unique_ptr<KeyOrder>> indexes_;
    bool found_ = false;
};

}  // namespace qf::rt
