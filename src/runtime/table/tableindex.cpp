// The index operations of a work area: CREATEINDEX, SETINDEX, SETORDER,
// CLEARINDEX, REINDEX and SEEK over NTX files.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/fs/flushwatch.h"
#include "runtime/fs/heldfiles.h"
#include "runtime/table/memoryorder.h"
#include "runtime/table/table.h"
#include "runtime/table/tablefiles.h"
#include "runtime/text/cp1252.h"

namespace qf::rt {

// Every record's key, read in large sequential chunks. A unique index leaves
// out the records that are hidden as deleted, so the first record of a key
// that it keeps is one the program can see.
bool Table::collectKeys(const KeyExpression& key, bool unique,
                        std::vector<RecordOrder::Entry>* entries) {
    const quint32 total = recCount();
    const qint64 length = header_.recordLength;
    const quint32 chunk = quint32(std::max<qint64>(1, (qint64(1) << 20) / length));
    entries->clear();
    entries->reserve(total);
    QByteArray buffer;
    for (quint32 first = 1; first <= total; first += chunk) {
        const quint32 n = std::min(chunk, total - first + 1);
        buffer.resize(qsizetype(n) * length);
        qint64 offset = header_.headerLength + qint64(first - 1) * length;
        for (qsizetype done = 0; done < buffer.size();) {
            const ssize_t got = ::pread(fd_, buffer.data() + done, size_t(buffer.size() - done),
                                        off_t(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return sysFail(QStringLiteral("Cannot read the records of"));
            if (got == 0)
                return fail(
                    QStringLiteral("The table file %1 is damaged: its records are cut short.")
                        .arg(path_));
            done += got;
        }
        for (quint32 i = 0; i < n; ++i) {
            const QByteArrayView record(buffer.constData() + qsizetype(i) * length, length);
            if (unique && deletedHidden() && record.front() == '*') continue;
            entries->push_back({key.keyOf(record), first + i});
        }
    }
    return true;
}

std::unique_ptr<NtxIndex> Table::buildIndex(const QString& path, const KeyExpression& key,
                                            bool unique) {
    QString why;
    auto index = NtxIndex::create(path, key, unique, header_.packStamp, keyCollector(key, unique),
                                  fd_, &why);
    if (!index && !why.isEmpty()) fail(why, failCauseOf(errno, FailCause::DamagedIndex), path);
    return index;
}

KeyOrder::Collect Table::keyCollector(const KeyExpression& key, bool unique) {
    return [this, key, unique](std::vector<RecordOrder::Entry>* entries) {
        return collectKeys(key, unique, entries);
    };
}

bool Table::orderInStep() {
    auto* index = dynamic_cast<KeyOrder*>(order_);
    if (!index) return true;
    QString why;
    if (index->makeGood(header_.packStamp, keyCollector(index->expression(), index->isUnique()),
                        &why))
        return true;
    return why.isEmpty() ? false
                         : fail(why, failCauseOf(errno, FailCause::DamagedIndex), index->path());
}

bool Table::rebuildIndex(KeyOrder& index) {
    QString why;
    if (index.rebuild(header_.packStamp, keyCollector(index.expression(), index.isUnique()), &why))
        return true;
    return why.isEmpty() ? false
                         : fail(why, failCauseOf(errno, FailCause::DamagedIndex), index.path());
}

std::unique_ptr<NtxIndex> Table::buildIndexAt(const Resolved& file, const QString& path,
                                              const KeyExpression& key, bool unique) {
    QString why;
    auto index = NtxIndex::create(file, path, key, unique, header_.packStamp,
                                  keyCollector(key, unique), fd_, &why);
    if (!index && !why.isEmpty()) fail(why, failCauseOf(errno, FailCause::DamagedIndex), path);
    return index;
}

bool Table::createIndex(const QString& file, const QString& expression, bool unique,
                        bool descending) {
    return createIndexWith(expression, descending, [&](const KeyExpression& key) {
        return buildIndex(indexFilePath(file), key, unique);
    });
}

bool Table::createIndex(const Resolved& file, const QString& expression) {
    return createIndexWith(expression, false, [&](const KeyExpression& key) {
        return buildIndexAt(file, file.asked, key, false);
    });
}

bool Table::createOrder(const QString& file, const QString& expression) {
    const QString path = indexFilePath(file);
    return createIndexWith(expression, false, [&](const KeyExpression& key) {
        const FlushWatch flushes;
        std::unique_ptr<KeyOrder> index = buildIndex(path, key, false);
        if (index) return index;
        // A disk that failed a flush of the file may have lost more than
        // this order: told with the disk to bring back, never kept in memory
        // unsaid. So is a name that leads to a file the program holds as
        // another kind, with what frees it.
        if (flushes.failed()) return index;
        if (const std::optional<Resolved> found = resolve(path);
            found && heldFileReached(*found, meantAt(*found)))
            return index;
        // The file stays as it is; the order is this table's alone. Where
        // the records cannot be read, this fails too and says so.
        clearError();
        QString why;
        index = MemoryOrder::make(path, key, false, keyCollector(key, false), &why);
        if (!index && !why.isEmpty()) fail(why, FailCause::DamagedIndex, path);
        return index;
    });
}

bool Table::createIndexWith(
    const QString& expression, bool descending,
    const std::function<std::unique_ptr<KeyOrder>(const KeyExpression&)>& build) {
    if (!isOpen()) return fail(QStringLiteral("No table is open."));
    clearError();
    if (!flush()) return false;
    QString why;
    auto key = KeyExpression::parse(expression, header_.fields, &why);
    if (!key) return fail(QStringLiteral("%1 (table %2)").arg(why, path_));
    key->setDescending(descending);
    auto index = build(*key);
    if (!index) return false;
    clearIndex();
    KeyOrder* order = index.get();
    indexes_.push_back(std::move(index));
    setControllingOrder(order);
    return toEnd(1);  // built from the table just now
}

bool Table::setIndex(const QString& file) {
    if (!isOpen()) return fail(QStringLiteral("No table is open."));
    const QString path = indexFilePath(file);
    QString why;
    std::optional<Resolved> found = resolve(path, &why);
    return addIndex(path, std::move(found), why);
}

bool Table::addIndex(const QString& path, std::optional<Resolved> file, const QString& why) {
    const int cause = errno;  // of a name that could not be resolved
    clearError();
    if (!flush()) return false;
    for (const auto& index : indexes_)
        if (index->path() == path) return true;
    if (!file)
        return fail(QStringLiteral("The index %1 cannot be used: %2").arg(path, why),
                    failCauseOf(cause, FailCause::DamagedIndex), path);
    if (file->found.kind == NameOnDisk::Nothing)
        return fail(QStringLiteral("The index file %1 does not exist.").arg(path),
                    FailCause::DamagedIndex, path);
    QString reason;
    auto index = NtxIndex::open(*file, header_.fields, mode_.readOnly, &reason);
    if (!index) return fail(reason, FailCause::DamagedIndex, path);
    // An index that may not match the table is built again before anyone
    // uses it; when it cannot be, it is refused.
    if ((index->interrupted() || index->tableStamp() != header_.packStamp) &&
        !rebuildIndex(*index)) {
        const QString cause = index->interrupted()
                                  ? QStringLiteral("an update of it was cut short")
                                  : QStringLiteral("the table was packed after it was built");
        return fail(QStringLiteral("The index %1 does not match the table %2 (%3) and could not "
                                   "be rebuilt. %4")
                        .arg(path, path_, cause, error_),
                    FailCause::DamagedIndex, path);
    }
    NtxIndex* added = index.get();
    indexes_.push_back(std::move(index));
    attachOrder(added);
    if (order_) return true;
    // The first index opened becomes the controlling order.
    setControllingOrder(added);
    return goTop();
}

bool Table::setIndexes(const QStringList& files) {
    if (!isOpen()) return fail(QStringLiteral("No table is open."));
    bool answer = false;
    for (const QString& file : files) {
        const QString path = indexFilePath(file);
        QString why;
        std::optional<Resolved> found = resolve(path, &why);
        // A missing file (a link to nothing too) is skipped without a word.
        if (found && found->found.kind == NameOnDisk::Nothing) continue;
        answer = addIndex(path, std::move(found), why);
    }
    return answer;
}

bool Table::setOrder(int n) {
    if (!isOpen()) return fail(QStringLiteral("No table is open."));
    clearError();
    if (n < 0 || n > int(indexes_.size()))
        return fail(QStringLiteral("The table %1 has no index number %2.").arg(path_).arg(n));
    if (!flush()) return false;
    setControllingOrder(n == 0 ? nullptr : indexes_[size_t(n - 1)].get());
    return true;
}

int Table::order() const {
    for (size_t i = 0; i < indexes_.size(); ++i)
        if (indexes_[i].get() == order_) return int(i) + 1;
    return 0;
}

bool Table::clearIndex() {
    clearError();
    const bool ok = flush();
    setControllingOrder(nullptr);
    for (const auto& index : indexes_) detachOrder(index.get());
    indexes_.clear();
    return ok;
}

bool Table::reindex() {
    if (!isOpen()) return fail(QStringLiteral("No table is open."));
    clearError();
    if (!flush()) return false;
    for (auto& index : indexes_)
        if (!rebuildIndex(*index)) return false;
    return toEnd(1);
}

bool Table::seek(const QString& key) {
    if (!isOpen()) return fail(QStringLiteral("No table is open."));
    QString why;
    const auto bytes = cp1252::encode(key, &why);
    if (!bytes) return fail(QStringLiteral("Seek in %1: %2").arg(path_, why));
    return seekKey(*bytes);
}

bool Table::seek(double number) {
    return seekValue(number);
}

bool Table::seek(QDate date) {
    return seekValue(date);
}

bool Table::seekValue(const QVariant& value) {
    if (!isOpen()) return fail(QStringLiteral("No table is open."));
    const auto index = std::find_if(indexes_.begin(), indexes_.end(),
                                    [this](const auto& i) { return i.get() == order_; });
    const auto key =
        index == indexes_.end() ? std::nullopt : (*index)->expression().keyOfValue(value);
    if (!key) {
        found_ = false;
        return fail(QStringLiteral("The table %1 has no index over a %2 to seek in.")
                        .arg(path_, value.typeId() == QMetaType::QDate ? QStringLiteral("date")
                                                                       : QStringLiteral("number")));
    }
    return seekKey(*key);
}

bool Table::seekKey(const QByteArray& bytes) {
    clearError();
    found_ = false;
    if (!order_) return fail(QStringLiteral("The table %1 has no index to seek in.").arg(path_));
    if (!flush()) return false;
    bof_ = false;
    // The record found must hold the key the index lists it under. Another
    // user's key change is briefly seen half done (record written, keys not
    // yet), so a mismatch is looked at again before the index is called damaged.
    constexpr int kTries = 3;
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        if (!settle(fromOrder(order_->seek(bytes)), 1)) break;
        if (order_->keyOf(record_) == entry_.key) {
            if (!entry_.key.startsWith(bytes)) break;
            found_ = true;
            return true;
        }
        if (attempt == kTries) {
            const auto* index = dynamic_cast<const KeyOrder*>(order_);
            const quint32 recno = recno_;
            toEof();
            return fail(QStringLiteral("The index %1 of the table %2 is damaged: it lists record "
                                       "%3 under a key that record does not hold.")
                            .arg(index ? index->path() : QStringLiteral("(in memory)"), path_)
                            .arg(recno),
                        FailCause::DamagedIndex, index ? index->path() : QString());
        }
        ::usleep(10000);
    }
    toEof();
    return false;
}

}  // namespace qf::rt
