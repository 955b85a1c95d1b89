/*
 * Gives access to a dbf table and its memo file through one current record, which is moved, read,
 * changed, locked and written back. Opening takes hold of the files, parses the header and goes to
 * the first visible record; movement picks an entry from the controlling order or the record
 * numbers and loads it into record_. Changes collect in record_ and memoEdits_ under dirty_ until
 * flush() writes them and updates the attached orders, which movement, commit and unlocking do
 * first. In shared mode a record must be locked before it is changed, and the count is read again
 * from the file because others may append. Methods return false both for failures and for some
 * plain outcomes; the error text tells them apart.
 */
#include "runtime/table/table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QtEndian>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "runtime/fs/flushwatch.h"
#include "runtime/fs/folder.h"
#include "runtime/fs/heldfiles.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/resolve.h"
#include "runtime/table/fileio.h"
#include "runtime/table/tablefiles.h"
#include "runtime/table/tablelocks.h"
#include "runtime/table/tablereplace.h"
#include "runtime/text/cp1252.h"

namespace qf::rt {

namespace {

// One switch for the tables of the whole process, read by visible() on each step of a movement, so
// a change takes effect from the next step.
std::atomic<bool> gDeletedHidden{true};

using fileio::sysError;

// The year is stored as an offset from 1900 in one byte: 5 March 2024 becomes 124, 3, 5.
QByteArray dateBytes(const QDate& d) {
    const char bytes[3] = {char(d.year() - 1900), char(d.month()), char(d.day())};
    return QByteArray(bytes, 3);
}

}  // namespace

namespace {

// The tables that let go before a put-right of their folder (setLetsGo).
// Tables are used on the thread of the windows only.
std::set<Table*>& lettingGo() {
    // Built at first use. The set holds plain pointers and owns nothing, so a table must take
    // itself out before it dies, as the destructor does.
    static std::set<Table*> tables;
    return tables;
}

}  // namespace

Table::~Table() {
    lettingGo().erase(this);
    close();
}

void Table::setLetsGo(bool letsGo) {
    letsGo_ = letsGo;
    if (letsGo)
        lettingGo().insert(this);
    else
        lettingGo().erase(this);
}

// Compares device and inode of the open descriptors with what the names lead to now. A file
// replaced under the same name has another inode and gives false, although the old descriptor
// still works. The memo file counts only if it is open.
bool Table::holdsItsFiles() const {
    // Asked anew: the names may lead elsewhere now.
    const auto same = [](int fd, const QString& path) {
        const std::optional<Resolved> file = resolve(path);
        struct stat held {
        }, named{};
        // The name is already resolved, so a link found in its place is compared as the link
        // itself and does not match.
        return file && file->found.kind == NameOnDisk::File && ::fstat(fd, &held) == 0 &&
               ::fstatat(file->folder.fd(), QFile::encodeName(file->name).constData(), &named,
                         AT_SYMLINK_NOFOLLOW) == 0 &&
               held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    };
    return isOpen() && same(fd_, path_) && (!memo_.isOpen() || same(memo_.fd(), memo_.path()));
}

// Closes the registered tables that lie in the given folder and returns how many. Each is marked
// letGo_, and keeps in lockedWhenLetGo_ whether its current record was locked; the next opening
// clears both.
int Table::letGoIn(const QString& folder) {
    // Folders compared as what they are, every link on the way to them followed.
    const auto identity = [](const QString& path) {
        const Folder at = openFolder(path);
        struct stat st {};
        return at.isOpen() && ::fstat(at.fd(), &st) == 0 ? std::pair{st.st_dev, st.st_ino}
                                                         : std::pair{dev_t(0), ino_t(0)};
    };
    const auto target = identity(folder);
    // Inode 0 stands for a folder that could not be opened. Without this return, tables whose own
    // folder cannot be opened would compare equal to it and be closed.
    if (target.second == 0) return 0;
    int closed = 0;
    // The loop runs over a copy, so a change to the registered set while a table closes cannot
    // upset the iteration.
    for (Table* t : std::set<Table*>(lettingGo())) {
        if (!t->isOpen() || identity(folderOf(t->path_)) != target) continue;
        // Asked before close(), which releases the locks and sets recno_ to 0.
        t->lockedWhenLetGo_ = !t->eof_ && t->isLocked(t->recno_);
        t->close();
        t->letGo_ = true;
        ++closed;
    }
    return closed;
}

void Table::setDeletedHidden(bool hidden) {
    gDeletedHidden = hidden;
}
bool Table::deletedHidden() {
    return gDeletedHidden;
}

// The result is false in every case, so callers can record a failure and return in one statement.
// Without a place of its own the failure is put down to the table file.
bool Table::fail(const QString& text, FailCause cause, const QString& at) {
    error_ = text;
    cause_ = cause;
    causeAt_ = at.isEmpty() ? path_ : at;
    return false;
}

// errno is saved first, because building the message may change it before the cause is derived
// from it.
bool Table::sysFail(const QString& what) {
    const int error = errno;
    return fail(QStringLiteral("%1 %2: %3").arg(what, path_, sysError()), failCauseOf(error));
}

// ---------------------------------------------------------------- opening

bool Table::open(const QString& name, Mode mode, const QString& alias) {
    // A table still open is closed before path_ changes, so that its pending record is written and
    // its errors name the old file.
    close();
    const QString file = tableFilePath(name);
    path_ = file;
    tablereplace::Unreached unreached;
    std::optional<tablereplace::TableFiles> files =
        tablereplace::reach(file, memoFilePath(file), &unreached);
    // Nothing is open at this point, so the failure only has to reset the state flags and record
    // the reason.
    if (!files) return failUnreached(unreached);
    return openFiles(std::move(*files), mode, alias);
}

// Compares the unreached name with path_ to tell table from memo file, so path_ must be set before
// the call. The flags of an earlier opening are cleared here because openFiles(), which otherwise
// does it, is not reached.
bool Table::failUnreached(const tablereplace::Unreached& unreached) {
    clearError();
    refused_ = guarded_ = letGo_ = lockedWhenLetGo_ = false;
    const FailCause cause = unreached.failCause();
    const QString what =
        unreached.name == path_ ? QStringLiteral("table file") : QStringLiteral("memo file");
    // A link into a folder that is not there (a share not mounted) leads
    // nowhere; it is no missing table.
    return cause == FailCause::NotAFile
               ? fail(QStringLiteral("The name of the %1 %2 leads nowhere: %3.")
                          .arg(what, unreached.name, unreached.why),
                      cause, unreached.at)
               : fail(QStringLiteral("Cannot open the %1 %2: %3")
                          .arg(what, unreached.name, unreached.why),
                      cause, unreached.at);
}

// Works from a folder already open instead of a full path. The memo file is looked for in that
// same folder under the base name of the table with .dbt, through nameIn().
bool Table::open(const Folder& folder, const QString& name, Mode mode, const QString& alias) {
    close();
    path_ = folder.pathOf(name);
    tablereplace::Unreached unreached;
    std::optional<tablereplace::TableFiles> files = tablereplace::reach(
        folder, name, nameIn(folder, baseNameOf(name) + QStringLiteral(".dbt")), &unreached);
    if (!files) return failUnreached(unreached);
    return openFiles(std::move(*files), mode, alias);
}

// Both forms of open() end here once the files are reached. The steps go from policy, through
// taking the table file, to header and memo file; fd_ is set only after all of them succeed.
bool Table::openFiles(tablereplace::TableFiles files, Mode mode, const QString& alias) {
    close();
    clearError();
    cause_ = FailCause::Damaged;
    causeAt_.clear();
    refused_ = false;
    guarded_ = false;
    letGo_ = false;
    lockedWhenLetGo_ = false;
    // The name as asked for is kept, not the one a link leads to; messages, alias and
    // holdsItsFiles() work with it.
    const QString file = files.table.asked;
    path_ = file;
    mode_ = mode;
    alias_ = alias.isEmpty() ? baseNameOf(file).toUpper() : alias.toUpper();

    if (const QString why = mode.asking == tablereplace::Asking::Policy
                                ? tablereplace::openRefusal(file)
                                : QString();
        !why.isEmpty()) {
        // guarded_ lets the caller tell a refusal by policy from a failure of the system.
        guarded_ = true;
        return fail(why);
    }
    // The table and its memo file judged against one look at what the
    // program holds.
    const HeldLook look;
    tablereplace::Taken taken = tablereplace::take(files, mode.shared, mode.readOnly);
    if (!taken.fd) {
        // A refused taking returns false without an error text; refused_ is the only sign of it.
        // Other failures carry text, cause and place.
        refused_ = taken.refused;
        return taken.refused ? false : fail(taken.error, taken.cause, taken.at);
    }
    Fd fd = std::move(taken.fd);

    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return sysFail(QStringLiteral("Cannot read the table file"));
    // The header length of a dbf file is a 16-bit number, so 65536 bytes are enough for any
    // header. A smaller file is read whole.
    QByteArray head(qMin<qint64>(st.st_size, 65536), '\0');
    // Others may append meanwhile. A record is written before the count that
    // takes it in, so the size taken after reading the count covers it.
    if (!fileio::readAll(fd.get(), head.data(), head.size(), 0) || ::fstat(fd.get(), &st) != 0)
        return sysFail(QStringLiteral("Cannot read the table file"));
    QString why;
    auto parsed = DbfHeader::parse(head, st.st_size, file, &why);
    if (!parsed) return fail(why);
    header_ = *parsed;
    if (header_.hasMemo()) {
        const QString& dbt = files.memo.asked;
        // Asked separately so that a missing memo file gets its own message instead of a general
        // open error.
        if (files.memo.folder.describe(files.memo.name).kind == NameOnDisk::Nothing)
            return fail(
                QStringLiteral("The memo file %1 of the table %2 is missing.").arg(dbt, file));
        if (!memo_.open(files.memo, !mode.readOnly, &why))
            return fail(why, openFailCauseOf(errno, !mode.readOnly), dbt);
    }
    // From here the table owns the descriptor, and close() must give it back.
    fd_ = fd.release();
    files_ = std::move(files);
    byName_.clear();
    // Maps names to positions counted from 0; fieldPos() adds 1 for its callers.
    for (int i = 0; i < header_.fields.size(); ++i) byName_.insert(header_.fields[i].name, i);
    count_ = header_.recordCount;
    changed_ = false;
    return goTop();
}

// The order matters: commit() needs the descriptor and the locks, so it comes first, then the
// locks go, then the files. A failed commit does not stop the closing; it only shows in the
// result. Closing a table that is not open succeeds.
bool Table::close() {
    if (!isOpen()) return true;
    const bool ok = commit();
    releaseLocks();
    releaseAppends();
    memo_.close();
    ::close(fd_);  // drops the open-mode lock with the descriptor
    fd_ = -1;
    files_.reset();
    readAhead_ = ReadAhead{};
    filter_ = nullptr;
    order_ = nullptr;
    orders_.clear();
    indexes_.clear();
    found_ = false;
    record_.clear();
    stored_.clear();
    memoEdits_.clear();
    dirty_ = false;
    // A closed table stands at both ends with record 0, so code that tests eof_ finds no current
    // record.
    eof_ = bof_ = true;
    recno_ = 0;
    return ok;
}

// close() commits, which clears the error state, so cause and place are saved around it and set
// again with the text.
bool Table::closeWithError(const QString& why) {
    // `why` is most often the failure just met: its cause stays.
    const FailCause cause = cause_;
    const QString at = causeAt_;
    close();
    return fail(why, cause, at);
}

// ---------------------------------------------------------------- fields

const FieldLayout* Table::field(const QString& name) const {
    // Names are looked up trimmed and in upper case, so " name " is searched as "NAME".
    const auto it = byName_.constFind(name.trimmed().toUpper().toLatin1());
    return it == byName_.constEnd() ? nullptr : &header_.fields[*it];
}

// Positions count from 1, and 0 means there is no such field: the first field of the header gives
// 1.
int Table::fieldPos(const QString& name) const {
    const auto it = byName_.constFind(name.trimmed().toUpper().toLatin1());
    return it == byName_.constEnd() ? 0 : *it + 1;
}

// An unknown name gives an empty QVariant and no error, unlike fieldPut(), which fails for it.
QVariant Table::fieldGet(const QString& name) {
    const int pos = fieldPos(name);
    if (pos == 0) {
        clearError();
        return QVariant();
    }
    return fieldGet(pos);
}

// An empty QVariant comes back for a closed table or a position out of range without an error, and
// for an unreadable memo with one. Every call clears the previous error.
QVariant Table::fieldGet(int pos) {
    clearError();
    if (!isOpen() || pos < 1 || pos > header_.fields.size()) return QVariant();
    const FieldLayout& f = header_.fields.at(pos - 1);
    if (f.type != 'M')
        return fieldcodec::decode(f, QByteArrayView(record_).sliced(f.offset, f.length));
    // A memo text put but not yet flushed lives only in memoEdits_; record_ still holds the old
    // block number, so the edits are asked first.
    const auto edit = memoEdits_.constFind(pos - 1);
    if (edit != memoEdits_.constEnd()) return fieldcodec::text(*edit);
    const auto text = memoText(f, record_);
    if (!text) return QVariant();
    return fieldcodec::text(*text);
}

// An empty optional means failure with the error set, while block 0 means the record has no memo
// and gives an empty text. Takes the record bytes as a parameter but names recno_ in its message.
std::optional<QByteArray> Table::memoText(const FieldLayout& f, QByteArrayView record) {
    const auto block = fieldcodec::memoBlock(record.sliced(f.offset, f.length));
    if (!block) {
        fail(QStringLiteral(
                 "The table file %1 is damaged: field %2 of record %3 holds no memo block number.")
                 .arg(path_, QString::fromLatin1(f.name))
                 .arg(recno_));
        return std::nullopt;
    }
    if (*block == 0) return QByteArray();
    if (!memo_.isOpen()) {
        fail(QStringLiteral("The table %1 has no memo file.").arg(path_));
        return std::nullopt;
    }
    QString why;
    auto text = memo_.read(*block, &why);
    if (!text) fail(why);
    return text;
}

bool Table::fieldPut(const QString& name, const QVariant& value) {
    const int pos = fieldPos(name);
    if (pos == 0) return fail(QStringLiteral("The table %1 has no field %2.").arg(path_, name));
    return fieldPut(pos, value);
}

// Changes only the buffer, never the file; flush() does the writing. The current record must exist
// and be locked.
bool Table::fieldPut(int pos, const QVariant& value) {
    clearError();
    if (!canChangeRecord()) return false;
    if (pos < 1 || pos > header_.fields.size())
        return fail(QStringLiteral("The table %1 has no field number %2.").arg(path_).arg(pos));
    const FieldLayout& f = header_.fields[pos - 1];
    // Must come before the encoding below, which writes straight into record_; afterwards the old
    // bytes would be lost and with them the old keys.
    beginChange();
    QString why;
    if (f.type == 'M') {
        auto bytes = cp1252::encode(value.toString(), &why);
        if (!bytes)
            return fail(
                QStringLiteral("Field %1 of %2: %3").arg(QString::fromLatin1(f.name), path_, why));
        if (!MemoFile::checkLength(bytes->size(), &why))
            return fail(
                QStringLiteral("Field %1 of %2: %3.").arg(QString::fromLatin1(f.name), path_, why));
        // In the dbt format this byte marks the end of a text, so a text containing it could not
        // be told from a shorter one.
        if (bytes->contains('\x1a'))
            return fail(
                QStringLiteral("Field %1 of %2: a memo text cannot hold the character U+001A.")
                    .arg(QString::fromLatin1(f.name), path_));
        // The text waits here until flush() gives it a block, so putting a field several times
        // writes only the last text.
        memoEdits_.insert(pos - 1, *bytes);
    } else if (!fieldcodec::encode(f, value, record_.data() + f.offset, &why)) {
        return fail(QStringLiteral("%1 (table %2)").arg(why, path_));
    }
    dirty_ = true;
    return true;
}

// ---------------------------------------------------------------- movement

RecordOrder::Entry Table::fromOrder(Entry e) {
    // An order gives an invalid entry both at its end and on failure; only its last error tells
    // which. An error is passed on to the table so that settle() and its callers can see it.
    if (!e.valid()) {
        const QString why = order_->lastError();
        if (!why.isEmpty()) fail(why, FailCause::DamagedIndex);
    }
    return e;
}

RecordOrder::Entry Table::firstEntry() {
    if (order_) return fromOrder(order_->first());
    // The count is read again only if the table was empty when last looked at; otherwise record 1
    // is known to exist.
    if (count_ == 0) readCount(&count_);
    return count_ > 0 ? Entry{{}, 1} : Entry{};
}

RecordOrder::Entry Table::lastEntry() {
    if (order_) return fromOrder(order_->last());
    // Read again each time, since another user may have appended a new last record.
    readCount(&count_);
    return count_ > 0 ? Entry{{}, count_} : Entry{};
}

RecordOrder::Entry Table::nextEntry(const Entry& at) {
    if (order_) return fromOrder(order_->next(at));
    // The file is asked only at the known end. With count_ 10 and the walk at record 10, a record
    // appended by someone else raises the count to 11 and the walk goes on to 11.
    if (at.recno >= count_) readCount(&count_);
    return at.recno < count_ ? Entry{{}, at.recno + 1} : Entry{};
}

RecordOrder::Entry Table::previousEntry(const Entry& at) {
    if (order_) return fromOrder(order_->previous(at));
    return at.recno > 1 ? Entry{{}, at.recno - 1} : Entry{};
}

// Reads record recno into record_ and makes it current. Direction 0 reads just this record from
// the file; 1 or -1 goes through the read-ahead buffer. Pending changes are dropped, so callers
// flush first or know there are none. recno must be at least 1.
bool Table::load(quint32 recno, int direction) {
    const int len = header_.recordLength;
    // Records count from 1: with a header of 97 bytes and records of 50, record 3 starts at 97 + 2
    // * 50 = 197.
    const qint64 offset = header_.headerLength + qint64(recno - 1) * len;
    const auto now = std::chrono::steady_clock::now();
    // A record that cannot be read leaves the table at its end, never on a
    // buffer that a later write could store.
    const auto broken = [&](const QString& why) {
        toEof();
        return fail(why);
    };
    const auto cutShort = [&] {
        return broken(QStringLiteral("The table file %1 is damaged: record %2 is cut short.")
                          .arg(path_)
                          .arg(recno));
    };
    const auto readError = [&] {
        return broken(
            QStringLiteral("Cannot read record %1 of %2: %3").arg(recno).arg(path_, sysError()));
    };
    record_.resize(len);
    ReadAhead& ra = readAhead_;
    // In shared mode a run is used only for a limited time, as others may change the records in
    // it. A table opened exclusively can keep it without limit.
    const bool cached = direction != 0 && recno >= ra.first && recno < ra.first + ra.count &&
                        (!mode_.shared || now - ra.readAt < kReadAheadLife);
    if (cached) {
        std::memcpy(record_.data(), ra.data.constData() + qsizetype(recno - ra.first) * len,
                    size_t(len));
    } else if (direction != 0) {
        // Movement reads a run of records at once: one call instead of one per record.
        const quint32 run = quint32(qMax(1, kReadAheadBytes / len));
        // The run lies in the direction of the walk. With 100 records to a run, going forward from
        // 250 reads 250 to 349, going back from 250 reads 151 to 250; near the start the first
        // record is held at 1.
        const quint32 first = direction > 0 ? recno : (recno > run ? recno - run + 1 : 1);
        // Taking the larger of count_ and recno keeps the wanted record inside the run even if
        // count_ is behind.
        const quint32 last = qMin(first + run - 1, qMax(count_, recno));
        ra.data.resize(qsizetype(last - first + 1) * len);
        const qint64 got = fileio::readSome(fd_, ra.data.data(), ra.data.size(),
                                            header_.headerLength + qint64(first - 1) * len);
        ra.first = first;
        // Only whole records count; a part of one at the end of the file is left out. After a read
        // error the run is empty, so no later call takes stale bytes from it.
        ra.count = got < 0 ? 0 : quint32(got / len);
        ra.readAt = now;
        if (got < 0) return readError();
        if (recno >= first + ra.count) return cutShort();
        std::memcpy(record_.data(), ra.data.constData() + qsizetype(recno - first) * len,
                    size_t(len));
    } else {
        // errno 0 here means the file ended too early, which is damage; any other value is an
        // error of the system.
        if (!fileio::readAll(fd_, record_.data(), len, offset))
            return errno == 0 ? cutShort() : readError();
        // A later walk may still use the run, so it gets the fresh bytes too.
        remember(recno, record_);
    }
    memoEdits_.clear();
    dirty_ = false;
    recno_ = recno;
    eof_ = false;
    return true;
}

// Keeps the read-ahead run in step with a record just read or written. A record outside the run is
// ignored, and the age of the run does not change.
void Table::remember(quint32 recno, const QByteArray& record) {
    ReadAhead& ra = readAhead_;
    if (recno >= ra.first && recno < ra.first + ra.count)
        std::memcpy(ra.data.data() + qsizetype(recno - ra.first) * record.size(),
                    record.constData(), size_t(record.size()));
}

// Judges the record now in record_, so it must be loaded first. The first byte is the deletion
// mark, and the filter is given the table itself to read fields from.
bool Table::visible() {
    if (gDeletedHidden && record_.at(0) == '*') return false;
    return !filter_ || filter_(*this);
}

// Walks from e in the given direction to the first visible record and makes it current. False with
// no error means the walk ran out of records; false with an error means it failed. Callers check
// error_ to choose between end and failure.
bool Table::settle(Entry e, int direction) {
    while (e.valid()) {
        if (e.recno > count_) readCount(&count_);
        // Read-ahead pays only in record order, where the next record is the
        // next one in the file.
        if (e.recno > count_ || !load(e.recno, order_ ? 0 : direction)) {
            // load() sets its own error; this text is for an entry beyond the count, where nothing
            // was loaded.
            if (error_.isEmpty())
                fail(QStringLiteral(
                         "An order of the table %1 names record %2, which does not exist.")
                         .arg(path_)
                         .arg(e.recno));
            return false;
        }
        if (visible()) {
            // Set only for a record that is visible, so the next skip starts from the place where
            // the table really stands.
            entry_ = e;
            return true;
        }
        e = direction > 0 ? nextEntry(e) : previousEntry(e);
    }
    return false;
}

// The position after the last record: with 10 records recno_ becomes 11 and the fields read as
// blanks. Pending changes are discarded, not written.
void Table::toEof() {
    recno_ = count_ + 1;
    record_ = QByteArray(header_.recordLength, ' ');
    memoEdits_.clear();
    dirty_ = false;
    eof_ = true;
    entry_ = Entry{};
}

bool Table::goTop() {
    return walkFromEnd(1);
}

bool Table::goBottom() {
    return walkFromEnd(-1);
}

bool Table::walkFromEnd(int direction) {
    if (!isOpen()) return fail(QStringLiteral("No table is open."));
    clearError();
    // The walk will overwrite record_, so pending changes are written first. If that fails the
    // table stays where it is with its changes.
    if (!flush()) return false;
    if (!orderInStep()) {
        toEof();
        bof_ = true;
        return false;
    }
    return toEnd(direction);
}

bool Table::toEnd(int direction) {
    // A walk from an end sees what other users (other tables of this
    // process among them) wrote since a run was read for an earlier one.
    if (mode_.shared) readAhead_ = ReadAhead{};
    bof_ = false;
    // With no visible record the table stands at both ends. That is no failure: the result is true
    // unless an error was recorded.
    if (!settle(direction > 0 ? firstEntry() : lastEntry(), direction)) {
        toEof();
        bof_ = true;
    }
    return error_.isEmpty();
}

// Moves over n visible records, backwards if n is negative. Running past the last one leaves the
// table at its end and still succeeds.
bool Table::skip(int n) {
    if (!isOpen()) return fail(QStringLiteral("No table is open."));
    clearError();
    if (!flush()) return false;
    // Moving by 0 reads the current record again from the file, bypassing the read-ahead run.
    if (n == 0) return eof_ || load(recno_);
    bof_ = false;
    for (int i = 0; i < n; ++i) {
        if (eof_) return true;
        if (!settle(nextEntry(entry_), 1)) {
            toEof();
            return error_.isEmpty();
        }
    }
    for (int i = 0; i > n; --i) {
        // From the end, the first step back lands on the last visible record instead of the one
        // before entry_, which is empty there.
        if (!settle(eof_ ? lastEntry() : previousEntry(entry_), -1)) {
            if (!error_.isEmpty()) return false;
            // Going back past the first record returns to it with bof_ set: at record 2, skip(-5)
            // ends on record 1 if that is the first visible one. toEnd() clears bof_, so it must
            // be set afterwards.
            const bool ok = toEnd(1);
            bof_ = true;
            return ok;
        }
    }
    return true;
}

// Goes straight to a record number without asking visible(), so a deleted or filtered record can
// become current. A number out of range leads to the end of the table and counts as success.
bool Table::goTo(quint32 recno) {
    if (!isOpen()) return fail(QStringLiteral("No table is open."));
    clearError();
    if (!flush()) return false;
    bof_ = false;
    if (recno > count_) readCount(&count_);
    if (recno < 1 || recno > count_) {
        toEof();
        return true;
    }
    if (!load(recno)) return false;
    // The entry gets the key of the loaded record, so that a following skip goes on from its place
    // in the order.
    entry_ = Entry{order_ ? order_->keyOf(record_) : QByteArray(), recno};
    return true;
}

// If the named record is not visible, the next visible one after it is taken.
bool Table::goToEntry(const RecordOrder::Entry& at) {
    if (!isOpen()) return fail(QStringLiteral("No table is open."));
    clearError();
    if (!flush()) return false;
    bof_ = false;
    if (!settle(at, 1)) toEof();
    return error_.isEmpty();
}

// If the count cannot be read, the last known one is returned and the error is set.
quint32 Table::recCount() {
    if (isOpen() && mode_.shared) readCount(&count_);
    return count_;
}

// Reads the count from the header as four little-endian bytes: 0A 00 00 00 is 10. On failure the
// caller's value stays as it was.
bool Table::readCount(quint32* count) {
    uchar bytes[4];
    if (!fileio::readAll(fd_, reinterpret_cast<char*>(bytes), 4, dbfprefix::kRecordCount))
        return sysFail(QStringLiteral("Cannot read the header of"));
    *count = qFromLittleEndian<quint32>(bytes);
    return true;
}

// The table does not move, so the current record stays even if the new filter would hide it.
void Table::setFilter(Predicate filter) {
    filter_ = std::move(filter);
}

// The search begins with the current record itself, so to find the next match the caller must skip
// once first. Without a match the table goes to its end and the result is false.
bool Table::locate(const Predicate& condition) {
    if (!isOpen()) return fail(QStringLiteral("No table is open."));
    clearError();
    if (!flush()) return false;
    if (eof_) return false;
    bof_ = false;
    Entry e = entry_;
    while (settle(e, 1)) {
        if (condition(*this)) return true;
        e = nextEntry(entry_);
    }
    toEof();
    return false;
}

// ---------------------------------------------------------------- writing

bool Table::writable() {
    if (!isOpen()) return fail(QStringLiteral("No table is open."));
    if (mode_.readOnly) return fail(QStringLiteral("The table %1 is open read-only.").arg(path_));
    return true;
}

bool Table::canChangeRecord() {
    if (!writable()) return false;
    if (eof_)
        return fail(QStringLiteral("The table %1 stands at its end: there is no record to change.")
                        .arg(path_));
    // In exclusive mode isLocked() is true for every record, so this stops only shared tables.
    if (!isLocked(recno_))
        return fail(
            QStringLiteral("Record %1 of the table %2 is not locked.").arg(recno_).arg(path_));
    return true;
}

// Only the first change saves the record. After two puts stored_ still holds the bytes as in the
// file, from which the old keys are worked out.
void Table::beginChange() {
    if (!dirty_) stored_ = record_;
}

bool Table::writeAt(const char* data, qint64 size, qint64 offset) {
    if (!fileio::writeAll(fd_, data, size, offset))
        return sysFail(QStringLiteral("Cannot write the table file"));
    return true;
}

// Writes the current record if it has changes: memo texts first, then the record, then the keys.
// On failure before the record is written dirty_ stays set, so a later call tries again.
bool Table::flush() {
    if (!dirty_ || eof_) return true;
    QString why;
    // New memo texts go to new blocks; the stored record keeps referring to
    // the old texts until it is written itself.
    for (auto it = memoEdits_.cbegin(); it != memoEdits_.cend(); ++it) {
        const FieldLayout& f = header_.fields[it.key()];
        const auto block = memo_.isOpen() ? memo_.write(*it, &why) : std::nullopt;
        if (!block)
            return memo_.isOpen()
                       ? fail(why, failCauseOf(errno, FailCause::Damaged), memo_.path())
                       : fail(QStringLiteral("The table %1 has no memo file.").arg(path_));
        fieldcodec::setMemoBlock(*block, record_.data() + f.offset);
    }
    // record_ already holds the new block numbers, so if the record write fails, a repeated flush
    // does not write the texts again.
    memoEdits_.clear();
    const qint64 offset = header_.headerLength + qint64(recno_ - 1) * header_.recordLength;
    // A copy is needed because the write step clears stored_, while writeKeyed() still needs the
    // old bytes afterwards to remove the old keys.
    const QByteArray before = stored_;
    return writeKeyed(recno_, before, record_, [&] {
        if (!writeAt(record_.constData(), record_.size(), offset)) return false;
        remember(recno_, record_);
        stored_.clear();
        dirty_ = false;
        changed_ = true;
        return true;
    });
}

// Wraps the write of one record in an update of the orders whose key changes. An empty `before`
// means a new record, which concerns every attached order.
bool Table::writeKeyed(quint32 recno, const QByteArray& before, const QByteArray& after,
                       const std::function<bool()>& write) {
    std::vector<RecordOrder*> touched;
    for (RecordOrder* o : orders_)
        if (before.isEmpty() || o->keyOf(before) != o->keyOf(after)) touched.push_back(o);
    QString why;
    for (size_t i = 0; i < touched.size(); ++i) {
        if (!touched[i]->beginUpdate(&why)) {
            // If one order cannot begin, those already begun are ended as in order, since nothing
            // has been written yet.
            for (size_t k = 0; k < i; ++k) touched[k]->endUpdate(true);
            return fail(why);
        }
    }
    const bool written = write();
    // Keys follow only after the record is in the file. If the record write fails, the orders
    // still match and end in order; if the record is written but a key fails, endUpdate(false) is
    // called.
    const bool ok = written && updateOrders(recno, before, after);
    // A record written without its keys leaves the orders marked.
    for (RecordOrder* o : touched) o->endUpdate(ok || !written);
    return ok;
}

// The one place where key orders learn about a new or changed record.
bool Table::updateOrders(quint32 recno, const QByteArray& before, const QByteArray& after) {
    QString why;
    for (RecordOrder* o : orders_) {
        const QByteArray key = o->keyOf(after);
        if (!before.isEmpty()) {
            const QByteArray oldKey = o->keyOf(before);
            // An equal key needs no work, because the record number does not change either.
            if (oldKey == key) continue;
            if (!o->remove({oldKey, recno}, &why)) return fail(why);
        }
        if (!o->insert({key, recno}, &why)) return fail(why);
        // The current place moves along with the key: if a name changes from Adam to Zoe, the next
        // skip goes on after Zoe.
        if (o == order_ && recno == recno_) entry_ = Entry{key, recno};
    }
    return true;
}

// Writes today's date into the header; commit() calls it only if records were written.
bool Table::touchHeader() {
    const QByteArray d = dateBytes(QDate::currentDate());
    return writeAt(d.constData(), d.size(), dbfprefix::kDate);
}

// Adds a blank record and makes it current and, in shared mode, locked. The header lock covers
// reading the count and writing the new record, so two users cannot take the same number. If the
// new record is locked by another, the result is false without an error text.
bool Table::append() {
    clearError();
    if (!writable() || !flush()) return false;
    QString why;
    // holdAppends() may already hold this lock; then it is neither taken nor released here.
    const bool lockHeader = mode_.shared && !appendsHeld_;
    if (lockHeader && !tablelock::waitLock(fd_, tablelock::header(), &why))
        return fail(QStringLiteral("Cannot lock the table %1 for appending: %2").arg(path_, why));
    const auto unlockHeader = [&] {
        if (lockHeader) tablelock::unlock(fd_, tablelock::header());
    };
    quint32 count = 0;
    if (!readCount(&count)) {
        unlockHeader();
        return false;
    }
    const quint32 recno = count + 1;
    // The lock comes before the record is written, so no other user can lock the new record first.
    // It is skipped if the file lock or an earlier record lock covers it.
    if (mode_.shared && !fileLocked_ && !locks_.count(recno) &&
        !tablelock::tryLock(fd_, tablelock::record(recno), tablelock::Kind::Write, &why)) {
        unlockHeader();
        count_ = count;
        toEof();
        return why.isEmpty() ? false
                             : fail(QStringLiteral("Cannot lock the table %1: %2").arg(path_, why));
    }
    QByteArray blank(header_.recordLength, ' ');
    QByteArray tail = blank;
    tail.append(DbfHeader::kEndOfFile);
    // With a header of 97 bytes and 10 records of 50, the new record goes to 97 + 500 = 597, where
    // the old end mark stood.
    const qint64 at = header_.headerLength + qint64(count) * header_.recordLength;
    // What the new record overwrites (the end mark, as a rule), so that a
    // failed write (a full disk) can leave the file as it was.
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
        unlockHeader();
        if (mode_.shared && !fileLocked_) tablelock::unlock(fd_, tablelock::record(recno));
        return sysFail(QStringLiteral("Cannot read the table file"));
    }
    const qint64 oldSize = st.st_size;
    // In that example an old size of 598 gives one byte to save. A file that ends at or before the
    // new place gives none.
    QByteArray overwritten(qBound<qint64>(0, oldSize - at, tail.size()), '\0');
    if (!fileio::readAll(fd_, overwritten.data(), overwritten.size(), at)) {
        unlockHeader();
        if (mode_.shared && !fileLocked_) tablelock::unlock(fd_, tablelock::record(recno));
        return sysFail(QStringLiteral("Cannot read the table file"));
    }
    uchar countBytes[4];
    qToLittleEndian<quint32>(recno, countBytes);
    bool appended = false;
    const bool ok = writeKeyed(recno, QByteArray(), blank, [&] {
        // The record goes before the count, so a reader who sees the new count also finds the
        // record; openFiles() relies on this.
        appended = writeAt(tail.constData(), tail.size(), at) &&
                   writeAt(reinterpret_cast<const char*>(countBytes), 4, dbfprefix::kRecordCount);
        if (!appended) {
            // Still under the header lock: nobody appended after us.
            const int saved = errno;
            // Cutting to the old size removes what was added, and writing the saved bytes brings
            // back what was overwritten.
            const bool restored =
                ::ftruncate(fd_, off_t(oldSize)) == 0 &&
                fileio::writeAll(fd_, overwritten.constData(), overwritten.size(), at);
            errno = saved;
            if (!restored)
                error_ += QStringLiteral(" The file could not be restored to its old length.");
        }
        // Others may append from here on; the keys of the new record are inserted after this,
        // without the header lock.
        unlockHeader();
        if (!appended) return false;
        if (mode_.shared && !fileLocked_) {
            // Like rlock() without a number, an append leaves only the current record locked.
            for (quint32 r : locks_)
                if (r != recno) tablelock::unlock(fd_, tablelock::record(r));
            locks_ = {recno};
        }
        count_ = recno;
        recno_ = recno;
        record_ = blank;
        memoEdits_.clear();
        dirty_ = false;
        eof_ = bof_ = false;
        changed_ = true;
        // Set before the orders are updated; updateOrders() then sets it again with the same key
        // for the controlling order.
        entry_ = Entry{order_ ? order_->keyOf(record_) : QByteArray(), recno};
        return true;
    });
    // Also reached when an order could not begin its update: the write step never ran, so the
    // header lock is still to be released here.
    if (!appended) {
        unlockHeader();
        if (mode_.shared && !fileLocked_) tablelock::unlock(fd_, tablelock::record(recno));
        count_ = count;
        toEof();
    }
    // False can also mean that the record was appended but a key was not; the table then stands on
    // the new record.
    return ok;
}

// Keeps the header lock over several appends, so that their record numbers follow one another
// without others in between. It waits for the lock and lasts until releaseAppends() or close().
bool Table::holdAppends() {
    if (!isOpen()) return fail(QStringLiteral("No table is open."));
    clearError();
    if (!mode_.shared || appendsHeld_) return true;
    QString why;
    if (!tablelock::waitLock(fd_, tablelock::header(), &why))
        return fail(QStringLiteral("Cannot lock the table %1 for appending: %2").arg(path_, why));
    appendsHeld_ = true;
    // Records read ahead before the lock may miss what others have written since.
    readAhead_ = ReadAhead{};
    return true;
}

void Table::releaseAppends() {
    if (!appendsHeld_) return;
    tablelock::unlock(fd_, tablelock::header());
    appendsHeld_ = false;
}

// Throws away the changes and reads the record again from the file. dirty_ and the edits are
// cleared first, so nothing of them can be written if the reading fails. Locks are kept.
bool Table::revert() {
    if (!isOpen()) return fail(QStringLiteral("No table is open."));
    clearError();
    if (eof_ || !dirty_) return true;
    memoEdits_.clear();
    stored_.clear();
    dirty_ = false;
    return load(recno_);
}

// Sets only the deletion mark in the buffer; the fields stay, so recall() can undo it even after
// the record is written. The record remains current even if deleted records are hidden.
bool Table::deleteRecord() {
    clearError();
    if (!canChangeRecord()) return false;
    beginChange();
    record_[0] = '*';
    dirty_ = true;
    return true;
}

bool Table::recall() {
    clearError();
    if (!canChangeRecord()) return false;
    beginChange();
    record_[0] = ' ';
    dirty_ = true;
    return true;
}

// Writes the pending record and, if anything was written since the last commit, the date, then
// syncs table and memo file. changed_ is cleared only at the end, so after a failure the next
// commit does these steps again.
bool Table::commit() {
    if (!isOpen()) return fail(QStringLiteral("No table is open."));
    clearError();
    if (!flush()) return false;
    if (!changed_) return true;
    if (!touchHeader()) return false;
    QString why;
    if (!syncFile(fd_, path_, true)) return sysFail(QStringLiteral("Cannot flush the table file"));
    if (!memo_.sync(&why)) return fail(why, failCauseOf(errno), memo_.path());
    changed_ = false;
    return true;
}

// ---------------------------------------------------------------- locks

bool Table::rlock() {
    if (!isOpen()) return fail(QStringLiteral("No table is open."));
    clearError();
    if (eof_)
        return fail(QStringLiteral("The table %1 stands at its end: there is no record to lock.")
                        .arg(path_));
    if (!mode_.shared || fileLocked_) return true;
    // Pending changes are written while their lock is still held.
    if (!flush()) return false;
    // This form keeps one record locked at a time: with 3 and 7 locked and 7 current, 3 is
    // released and 7 stays.
    for (auto it = locks_.begin(); it != locks_.end();) {
        if (*it == recno_) {
            ++it;
            continue;
        }
        tablelock::unlock(fd_, tablelock::record(*it));
        it = locks_.erase(it);
    }
    return rlock(recno_);
}

// Adds a lock and keeps the others, unlike the form without a number. It does not wait: if another
// user holds the record, the result is false without an error text.
bool Table::rlock(quint32 recno) {
    if (!isOpen()) return fail(QStringLiteral("No table is open."));
    clearError();
    if (!mode_.shared || locks_.count(recno)) return true;
    if (recno < 1 || recno > recCount())
        return fail(QStringLiteral("The table %1 has no record %2 to lock.").arg(path_).arg(recno));
    if (fileLocked_) return true;
    QString why;
    if (!tablelock::tryLock(fd_, tablelock::record(recno), tablelock::Kind::Write, &why))
        return why.isEmpty() ? false
                             : fail(QStringLiteral("Cannot lock record %1 of %2: %3")
                                        .arg(recno)
                                        .arg(path_, why));
    locks_.insert(recno);
    // Another holder may have changed the record since it was read.
    if (recno == recno_ && !eof_ && !dirty_) return load(recno);
    return true;
}

// A table opened exclusively needs no locks, so each of its records counts as locked, as under the
// file lock.
bool Table::isLocked(quint32 recno) const {
    return isOpen() && (!mode_.shared || fileLocked_ || locks_.count(recno));
}

bool Table::flock() {
    if (!isOpen()) return fail(QStringLiteral("No table is open."));
    clearError();
    if (!mode_.shared || fileLocked_) return true;
    // This table's own record locks lie inside the range and merge into it.
    QString why;
    if (!tablelock::tryLock(fd_, tablelock::file(), tablelock::Kind::Write, &why))
        return why.isEmpty() ? false
                             : fail(QStringLiteral("Cannot lock the table %1: %2").arg(path_, why));
    // Only the list is emptied. The system locks have become part of the file lock and go when
    // releaseLocks() releases that.
    locks_.clear();
    fileLocked_ = true;
    // Another holder may have changed the record since it was read.
    if (!eof_ && !dirty_) return load(recno_);
    return true;
}

// The record is written before its lock goes, so another user who gets the lock next reads the new
// state.
void Table::unlock() {
    if (!isOpen()) return;
    flush();
    releaseLocks();
}

void Table::unlock(quint32 recno) {
    // Under the file lock a record cannot be released alone.
    if (!isOpen() || !locks_.count(recno)) return;
    // Only the current record can have pending changes, so releasing another one needs no flush.
    if (recno == recno_) flush();
    tablelock::unlock(fd_, tablelock::record(recno));
    locks_.erase(recno);
}

// Does not flush, so callers write pending changes first. The header lock for appends is separate
// and has its own release.
void Table::releaseLocks() {
    for (quint32 r : locks_) tablelock::unlock(fd_, tablelock::record(r));
    locks_.clear();
    if (fileLocked_) tablelock::unlock(fd_, tablelock::file());
    fileLocked_ = false;
}

// ---------------------------------------------------------------- orders

void Table::attachOrder(RecordOrder* order) {
    // A null order and one already attached are ignored. Attached twice, an order would be given
    // each new key twice.
    if (order && std::find(orders_.begin(), orders_.end(), order) == orders_.end())
        orders_.push_back(order);
}

// If the order was the controlling one, movement falls back to record numbers and the current
// record stays.
void Table::detachOrder(RecordOrder* order) {
    std::erase(orders_, order);
    if (order_ == order) setControllingOrder(nullptr);
}

// Changes the order of movement without moving; null means record order. An order set here is
// attached as well, so it is kept up to date with writes.
void Table::setControllingOrder(RecordOrder* order) {
    order_ = order;
    if (order_) attachOrder(order_);
    // While changes are pending the order still holds the key of the stored record, so entry_ is
    // built from stored_; the key of the changed buffer would name an entry not yet in the order.
    if (isOpen() && !eof_)
        entry_ = Entry{order_ ? order_->keyOf(dirty_ ? stored_ : record_) : QByteArray(), recno_};
}

}  // namespace qf::rt
