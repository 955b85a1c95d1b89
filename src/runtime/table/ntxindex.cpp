#include "runtime/table/ntxindex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QScopeGuard>
#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "runtime/fs/atomicfile.h"
#include "runtime/fs/door.h"
#include "runtime/fs/filemode.h"
#include "runtime/fs/flushwatch.h"
#include "runtime/fs/folder.h"
#include "runtime/fs/heldfiles.h"
#include "runtime/table/fileio.h"
#include "runtime/table/tablefiles.h"
#include "runtime/table/tablelocks.h"

namespace qf::rt {

using ntx::Header;
using ntx::kPageSize;
using ntx::Page;

namespace {

// Deeper than any real tree of 32-bit record numbers; a longer path is a loop.
constexpr int kMaxDepth = 40;
// How long an update or a read waits for another user's update to finish.
constexpr int kLockWaitMs = 10000;

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

quint64 sizeOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? quint64(st.st_size) : 0;
}

// Takes the index lock (shared or exclusive), waiting while another user's
// update holds it.
bool lockIndex(int fd, tablelock::Kind kind) {
    QDeadlineTimer deadline(kLockWaitMs);
    for (;;) {
        QString error;
        if (tablelock::tryLock(fd, tablelock::indexFile(), kind, &error)) return true;
        if (!error.isEmpty() || deadline.hasExpired()) return false;
        QThread::usleep(500);
    }
}

void insertItem(Page& p, int i, QByteArrayView key, quint32 recno, quint32 rightChild) {
    p.keys.insert(qsizetype(i) * key.size(), key);
    p.recnos.insert(p.recnos.begin() + i, recno);
    p.children.insert(p.children.begin() + i + 1, rightChild);
    ++p.count;
}

// Removes item i and the child on its right (or on its left).
void removeItem(Page& p, int i, int keyLength, bool rightChild = true) {
    p.keys.remove(qsizetype(i) * keyLength, keyLength);
    p.recnos.erase(p.recnos.begin() + i);
    p.children.erase(p.children.begin() + i + (rightChild ? 1 : 0));
    --p.count;
}

void setItem(Page& p, int i, QByteArrayView key, quint32 recno) {
    std::memcpy(p.keys.data() + qsizetype(i) * key.size(), key.data(), size_t(key.size()));
    p.recnos[size_t(i)] = recno;
}

// Page arithmetic of the bulk build: `count` items of one level spread over
// the fewest pages, each page but the last followed by one separator that
// goes a level up, every page as full as the others.
std::vector<int> pageSizes(int count, int maxItem) {
    const int pages = std::max(1, (count + 1 + maxItem) / (maxItem + 1));
    const int inPages = count - (pages - 1);
    std::vector<int> sizes(size_t(pages), inPages / pages);
    for (int k = 0; k < inPages % pages; ++k) ++sizes[size_t(k)];
    return sizes;
}

// A page reached again on the way down, or a path deeper than any real
// tree: the pages form a loop.
template <class Path>
bool loops(const Path& path, quint32 offset) {
    if (path.size() > size_t(kMaxDepth)) return true;
    for (const auto& s : path)
        if (s.page == offset) return true;
    return false;
}

// The first item of `p` for which `before` is false.
template <class Page, class Before>
int lowerBound(const Page& p, Before before) {
    int lo = 0, hi = p.count;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (before(p, mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

}  // namespace

class NtxIndex::Lock {
public:
    Lock(int fd, tablelock::Kind kind) : fd_(fd), held_(lockIndex(fd, kind)) {}
    ~Lock() {
        if (held_) tablelock::unlock(fd_, tablelock::indexFile());
    }
    bool held() const { return held_; }

private:
    int fd_;
    bool held_;
};

NtxIndex::NtxIndex(int fd, QString path, KeyExpression key, Header header, quint64 fileSize,
                   bool readOnly)
    : fd_(fd),
      path_(std::move(path)),
      key_(std::move(key)),
      header_(std::move(header)),
      fileSize_(fileSize),
      readOnly_(readOnly) {}

NtxIndex::~NtxIndex() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

// An index build refused: `error` says why `path` could not be made, errno
// kept as the cause.
std::nullptr_t cannotCreate(const QString& path, const QString& reason, QString* error) {
    const int cause = errno;
    if (error) *error = QStringLiteral("Cannot create the index %1: %2").arg(path, reason);
    errno = cause;
    return nullptr;
}

}  // namespace

std::unique_ptr<NtxIndex> NtxIndex::create(const QString& path, const KeyExpression& key,
                                           bool unique, std::vector<Entry> entries,
                                           QString* error) {
    return create(
        path, key, unique, 0,
        [&](std::vector<Entry>* out) {
            *out = std::move(entries);
            return true;
        },
        -1, error);
}

std::unique_ptr<NtxIndex> NtxIndex::create(const QString& path, const KeyExpression& key,
                                           bool unique, quint32 tableStamp, const Collect& collect,
                                           int tableFd, QString* error) {
    QString why;
    // Resolved once: the file where a link leads is rewritten or made (where
    // a link to nothing points), and the link stays.
    const std::optional<Resolved> file = resolve(path, &why);
    if (!file) return cannotCreate(path, why, error);
    return create(*file, path, key, unique, tableStamp, collect, tableFd, error);
}

std::unique_ptr<NtxIndex> NtxIndex::create(const Resolved& resolved, const QString& path,
                                           const KeyExpression& key, bool unique,
                                           quint32 tableStamp, const Collect& collect, int tableFd,
                                           QString* error) {
    QString why;
    const auto failed = [&](const QString& reason) { return cannotCreate(path, reason, error); };
    const Resolved* file = &resolved;
    const bool fresh = file->found.kind == NameOnDisk::Nothing;
    if (!fresh && file->found.kind != NameOnDisk::File) {
        errno = file->found.isFolder() ? EISDIR : EINVAL;
        return failed(notAFileWords(*file));
    }
    // Never written where it is: a new file is written under a work name
    // beside the one the name leads to (a name the program makes, never
    // opened through a link) and then takes the name, so that a kill never
    // leaves an empty index behind, a second name of another file keeps
    // that file, and a name that leads to a file the program holds as
    // another kind (the address book, the layouts table) is refused before
    // anything is written.
    if (file->throughLink())
        if (const QString words = replaceRefusal(*file); !words.isEmpty()) return failed(words);
    // A file only others may write stays theirs, wherever its folder may be
    // written, as a whole file's write leaves it.
    if (!fresh && ::faccessat(file->folder.fd(), QFile::encodeName(file->name).constData(), W_OK,
                              AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
        const int cause = errno;
        const QString words = writeRefusal(file->folder, file->name, cause);
        errno = cause;
        return failed(words);
    }
    const QString work = QLatin1Char('.') + file->name + QStringLiteral(".new");
    Fd fd = openToWrite(*file, meantAt(*file), {Opening::Afresh, work}, &why);
    if (!fd) return failed(why);
    const auto dropWork = [&] {
        const int cause = errno;
        file->folder.remove(work);
        errno = cause;
    };
    // It keeps the rights of the index it replaces; a new one is for the
    // table's users as the table is, its access list too.
    const bool given = !fresh         ? file->folder.giveModeOf(fd.get(), file->name, &why)
                       : tableFd >= 0 ? giveSameRights(fd.get(), tableFd, &why)
                                      : file->folder.giveNewFileMode(fd.get(), &why);
    if (!given) {
        dropWork();
        return failed(why);
    }
    auto index = std::unique_ptr<NtxIndex>(new NtxIndex(
        fd.release(), path, key,
        ntx::headerFor(key.length(), key.text(), unique, key.decimals(), key.descending()), 0,
        false));
    if (!index->rebuild(tableStamp, collect, error)) {
        dropWork();
        return nullptr;
    }
    if (!file->folder.rename(work, file->name, Folder::Replace::Allowed, &why)) {
        dropWork();
        return failed(why);
    }
    // In place once renamed: a folder that cannot be flushed (a failing
    // disk) is told so, naming the folder.
    if (!file->folder.flush()) {
        const int cause = errno;
        if (error) *error = placedUnflushed(file->folder, path, cause);
        errno = cause;
        return nullptr;
    }
    return index;
}

bool NtxIndex::readSorted(const Collect& collect, SortedKeys* out, QString* error) {
    std::vector<Entry> entries;
    if (!collect(&entries)) {
        if (error) error->clear();
        return false;
    }
    QString why;
    return out->take(std::move(entries), &why) || fail(why, error);
}

bool NtxIndex::rebuild(quint32 tableStamp, const Collect& collect, QString* error) {
    lastError_.clear();
    if ((::fcntl(fd_, F_GETFL) & O_ACCMODE) == O_RDONLY)
        return fail(QStringLiteral("cannot be rebuilt: this user may not write it"), error);
    // No update may run between reading the records and writing the tree:
    // its key would be lost.
    if (!holdsUpdateLock_) {
        QDeadlineTimer deadline(kLockWaitMs);
        QString why;
        while (!tablelock::tryLock(fd_, tablelock::indexUpdate(), tablelock::Kind::Write, &why)) {
            if (!why.isEmpty() || deadline.hasExpired())
                return fail(QStringLiteral("is being updated by another user"), error);
            QThread::usleep(500);
        }
        holdsUpdateLock_ = true;
    }
    const auto release = qScopeGuard([this] {
        tablelock::unlock(fd_, tablelock::indexUpdate());
        holdsUpdateLock_ = false;
    });
    SortedKeys sorted(header_.keyLength, header_.unique, header_.descending);
    if (!readSorted(collect, &sorted, error)) {
        dropCache();
        return false;
    }
    const int keyLength = header_.keyLength;

    // Bottom-up: each level's pages in key order, then the level of their
    // separators, up to a single root page; the file is written in one go.
    Header h = ntx::headerFor(keyLength, header_.expression, header_.unique, header_.decimals,
                              header_.descending);
    h.tableStamp = tableStamp;
    QByteArray file(kPageSize, '\0');
    file.reserve(qsizetype(sorted.size() / std::max(1, int(h.halfPage)) + 4) * kPageSize);
    // Places in key order.
    std::vector<size_t> items(sorted.size());
    for (size_t i = 0; i < items.size(); ++i) items[i] = i;
    std::vector<quint32> children(items.size() + 1, 0);
    Page p;
    for (;;) {
        const std::vector<int> sizes = pageSizes(int(items.size()), h.maxItem);
        std::vector<size_t> upItems;
        std::vector<quint32> upChildren;
        size_t pos = 0;
        for (size_t k = 0; k < sizes.size(); ++k) {
            p.count = sizes[k];
            p.keys.resize(qsizetype(p.count) * keyLength);
            p.recnos.resize(size_t(p.count));
            for (int j = 0; j < p.count; ++j) {
                const size_t item = items[pos + size_t(j)];
                std::memcpy(p.keys.data() + qsizetype(j) * keyLength, sorted.keyAt(item),
                            size_t(keyLength));
                p.recnos[size_t(j)] = sorted.recnoAt(item);
            }
            p.children.assign(children.begin() + qsizetype(pos),
                              children.begin() + qsizetype(pos) + p.count + 1);
            upChildren.push_back(quint32(file.size()));
            file += ntx::encodePage(p, h);
            pos += size_t(p.count);
            if (k + 1 < sizes.size()) upItems.push_back(items[pos++]);
        }
        if (sizes.size() == 1) break;
        items = std::move(upItems);
        children = std::move(upChildren);
    }
    h.root = quint32(file.size() - kPageSize);

    Lock lock(fd_, tablelock::Kind::Write);
    if (!lock.held()) return fail(QStringLiteral("is being updated by another user"), error);
    // Users of the old file see a new change count and drop their pages.
    char old[4] = {};
    if (fileio::readAll(fd_, old, 4, 0) && qFromLittleEndian<quint16>(old) == ntx::kSignature)
        h.version = quint16(qFromLittleEndian<quint16>(old + 2) + 1);
    else
        h.version = 1;
    file.replace(0, kPageSize, ntx::encodeHeader(h));
    if (!fileio::writeAll(fd_, file.constData(), file.size(), 0) ||
        ::ftruncate(fd_, file.size()) != 0 || !syncFile(fd_, path_, true))
        return fail(QStringLiteral("cannot be written: %1").arg(systemError()), error);
    dropCache();
    outOfStep_.reset();
    header_ = h;
    fileSize_ = quint64(file.size());
    interrupted_ = false;
    return true;
}

bool NtxIndex::makeGood(quint32 tableStamp, const Collect& collect, QString* error) {
    lastError_.clear();
    outOfStep_.reset();
    SortedKeys sorted(header_.keyLength, header_.unique, header_.descending);
    if (!readSorted(collect, &sorted, error)) return false;
    {
        Lock lock(fd_, tablelock::Kind::Read);
        if (!lock.held()) return fail(QStringLiteral("is being updated by another user"), error);
        if (!refresh()) return report(error);
        bool same = false;
        if (!listsExactly(sorted, &same)) return report(error);
        if (same && header_.tableStamp == tableStamp) return true;
    }
    // Out of step where this user may not write the file: the walk goes by
    // the entries just read, and the file stays as it is for those who may.
    if ((::fcntl(fd_, F_GETFL) & O_ACCMODE) == O_RDONLY) {
        outOfStep_ = std::move(sorted);
        return true;
    }
    // Out of step: built again over the table as it is by then, while no
    // update of this file may run.
    return rebuild(tableStamp, collect, error);
}

bool NtxIndex::listsExactly(const SortedKeys& sorted, bool* same) {
    // In key order through the tree: a page's step 2k goes down into child
    // k, step 2k+1 is its item k (a leaf has items only).
    struct Frame {
        quint32 offset;
        int step = 0;
    };
    const int keyLength = header_.keyLength;
    const size_t total = sorted.size();
    size_t at = 0;
    const auto matches = [&](const Page& p, int i) {
        if (at >= total) return false;
        const size_t item = at++;
        return p.recnos[size_t(i)] == sorted.recnoAt(item) &&
               p.key(i, keyLength) == QByteArrayView(sorted.keyAt(item), keyLength);
    };
    *same = false;
    std::vector<Frame> stack{{header_.root}};
    while (!stack.empty()) {
        if (stack.size() > size_t(kMaxDepth))
            return fail(QStringLiteral("is damaged: its pages form a loop"));
        const Page* p = page(stack.back().offset);
        if (!p) return false;
        if (p->isLeaf()) {
            for (int i = 0; i < p->count; ++i)
                if (!matches(*p, i)) return true;
            stack.pop_back();
            continue;
        }
        const int step = stack.back().step++;
        if (step > 2 * p->count) {
            stack.pop_back();
        } else if (step % 2 == 1) {
            if (!matches(*p, step / 2)) return true;
        } else {
            stack.push_back({p->children[size_t(step / 2)]});
        }
    }
    *same = at == total;
    return true;
}

std::unique_ptr<NtxIndex> NtxIndex::open(const QString& path, const QList<FieldLayout>& fields,
                                         bool readOnly, QString* error) {
    QString why;
    const std::optional<Resolved> file = resolve(path, &why);
    if (!file) {
        const int cause = errno;
        if (error) *error = QStringLiteral("The index %1 cannot be used: %2").arg(path, why);
        errno = cause;
        return nullptr;
    }
    return open(*file, fields, readOnly, error);
}

std::unique_ptr<NtxIndex> NtxIndex::open(const Resolved& file, const QList<FieldLayout>& fields,
                                         bool readOnly, QString* error) {
    const QString& path = file.asked;
    auto failed = [&](const QString& text) {
        if (error) *error = QStringLiteral("The index %1 cannot be used: %2").arg(path, text);
        return nullptr;
    };
    if (file.found.kind != NameOnDisk::File) return failed(notAFileWords(file));
    // Opened for writing where the user may, also for reading only: an
    // interrupted update is repaired by whoever opens the file next.
    QString reason;
    Fd opened = openToWrite(file, meantAt(file), {Opening::InPlace}, &reason);
    // A file the program holds as another kind is not read as this one.
    if (!opened && readOnly && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        const int cause = errno;
        if (!heldFileReached(file, meantAt(file), Reach::Read))
            opened = file.open(&reason);
        else
            errno = cause;
    }
    if (!opened) return failed(reason);
    const int fd = opened.release();
    Lock lock(fd, tablelock::Kind::Read);
    if (!lock.held()) {
        ::close(fd);
        return failed(QStringLiteral("another user is updating it"));
    }
    const quint64 size = sizeOf(fd);
    QByteArray raw(kPageSize, '\0');
    Header h;
    QString why;
    if (!fileio::readAll(fd, raw.data(), raw.size(), 0) ||
        !ntx::decodeHeader(raw, size, &h, &why)) {
        ::close(fd);
        return failed(why.isEmpty() ? QStringLiteral("the file is too short") : why);
    }
    std::optional<KeyExpression> key =
        KeyExpression::parse(QString::fromLatin1(h.expression), fields, &why);
    if (!key) {
        ::close(fd);
        return failed(why);
    }
    if (key->length() != h.keyLength) {
        ::close(fd);
        return failed(QStringLiteral("its key length %1 differs from the length %2 of \"%3\"")
                          .arg(h.keyLength)
                          .arg(key->length())
                          .arg(QString::fromLatin1(h.expression)));
    }
    key->setDescending(h.descending);
    auto index = std::unique_ptr<NtxIndex>(new NtxIndex(fd, path, *key, h, size, readOnly));
    // Updates were begun and not finished. When none of them is still
    // running, their process died between a record and its keys, or between
    // two pages of a split: the tree cannot be trusted. The update lock is
    // kept so that no new update starts before the rebuild.
    if (h.pending > 0 &&
        tablelock::tryLock(fd, tablelock::indexUpdate(), tablelock::Kind::Write, &why)) {
        index->holdsUpdateLock_ = true;
        index->interrupted_ = true;
        return index;
    }
    if (!index->checkTree()) {
        if (error) *error = index->lastError_;
        return nullptr;
    }
    return index;
}

bool NtxIndex::fail(const QString& text, QString* error) {
    lastError_ = QStringLiteral("The index %1 %2").arg(path_, text);
    if (error) *error = lastError_;
    dropCache();
    return false;
}

bool NtxIndex::report(QString* error) {
    if (error) *error = lastError_;
    dropCache();
    return false;
}

void NtxIndex::dropCache() {
    cache_.clear();
    dirty_.clear();
    cursor_.clear();
    cursorEntry_ = Entry{};
}

bool NtxIndex::refresh() {
    if (interrupted_)
        return fail(QStringLiteral("may not match its table: an update of it was cut short"));
    char raw[12];
    Header now = header_;
    if (!fileio::readAll(fd_, raw, sizeof raw, 0) ||
        !ntx::decodeHeaderState(QByteArrayView(raw, 12), &now))
        return fail(QStringLiteral("has lost its header"));
    if (now.version == header_.version && now.root == header_.root &&
        now.freePage == header_.freePage)
        return true;
    // Someone else changed or rebuilt the file: its pages are new to us.
    dropCache();
    fileSize_ = sizeOf(fd_);
    QByteArray full(kPageSize, '\0');
    QString why;
    if (!fileio::readAll(fd_, full.data(), full.size(), 0) ||
        !ntx::decodeHeader(full, fileSize_, &now, &why))
        return fail(QStringLiteral("is damaged: %1").arg(why));
    if (now.keyLength != header_.keyLength || now.maxItem != header_.maxItem ||
        now.expression != header_.expression || now.unique != header_.unique)
        return fail(QStringLiteral("was rebuilt on another key; open it again"));
    header_ = now;
    return true;
}

const Page* NtxIndex::page(quint32 offset) {
    if (auto it = cache_.find(offset); it != cache_.end()) return &it->second;
    if (cachedOnly_) {
        missed_ = true;
        return nullptr;
    }
    if (offset < quint32(kPageSize) || offset % kPageSize != 0 ||
        quint64(offset) + kPageSize > fileSize_) {
        fail(QStringLiteral("is damaged: page offset %1 lies outside the file").arg(offset));
        return nullptr;
    }
    QByteArray raw(kPageSize, '\0');
    if (!fileio::readAll(fd_, raw.data(), raw.size(), qint64(offset))) {
        fail(QStringLiteral("cannot be read: %1").arg(systemError()));
        return nullptr;
    }
    Page p;
    QString why;
    if (!ntx::decodePage(raw, header_, fileSize_, &p, &why)) {
        fail(QStringLiteral("is damaged at offset %1: %2").arg(offset).arg(why));
        return nullptr;
    }
    return &cache_.emplace(offset, std::move(p)).first->second;
}

int NtxIndex::compareKeys(const char* a, const char* b, int length) const {
    const int c = std::memcmp(a, b, size_t(length));
    return header_.descending ? -c : c;
}

int NtxIndex::compare(const char* key, quint32 recno, QByteArrayView other,
                      quint32 otherRecno) const {
    const int c = compareKeys(key, other.data(), header_.keyLength);
    if (c != 0) return c;
    return recno < otherRecno ? -1 : (recno > otherRecno ? 1 : 0);
}

int NtxIndex::compare(const Page& p, int i, QByteArrayView key, quint32 recno) const {
    return compare(p.key(i, header_.keyLength).data(), p.recnos[size_t(i)], key, recno);
}

RecordOrder::Entry NtxIndex::entryAt(const Page& p, int i) const {
    return Entry{p.key(i, header_.keyLength).toByteArray(), p.recnos[size_t(i)]};
}

RecordOrder::Entry NtxIndex::found(Path path, const Entry& e) {
    cursor_ = std::move(path);
    cursorEntry_ = e;
    return e;
}

// One descent that finds the boundary where `before` turns false: the
// smallest entry after it, or with `last` the largest entry before it. The
// deepest candidate on the way down is the answer.
template <class Before>
RecordOrder::Entry NtxIndex::findBoundary(Before before, bool last) {
    Path path;
    Entry best;
    size_t bestDepth = 0;
    quint32 offset = header_.root;
    for (;;) {
        if (loops(path, offset))
            return fail(QStringLiteral("is damaged: its pages form a loop")), Entry{};
        const Page* p = page(offset);
        if (!p) return {};
        const int lo = lowerBound(*p, before);
        path.push_back({offset, lo});
        if (last ? lo > 0 : lo < p->count) {
            best = entryAt(*p, last ? lo - 1 : lo);
            bestDepth = path.size();
        }
        if (p->isLeaf()) break;
        offset = p->children[size_t(lo)];
    }
    if (!best.valid()) return {};
    path.resize(bestDepth);
    if (last) --path.back().index;
    return found(std::move(path), best);
}

template <class Before>
RecordOrder::Entry NtxIndex::findFirstNotBefore(Before before) {
    return findBoundary(before, false);
}

template <class Before>
RecordOrder::Entry NtxIndex::findLastBefore(Before before) {
    return findBoundary(before, true);
}

// Goes down from `offset` to the leftmost or rightmost leaf, extending `path`.
bool NtxIndex::descend(Path& path, quint32 offset, bool leftmost) {
    for (;;) {
        if (loops(path, offset)) return fail(QStringLiteral("is damaged: its pages form a loop"));
        const Page* p = page(offset);
        if (!p) return false;
        if (p->isLeaf()) {
            if (p->count == 0) return fail(QStringLiteral("is damaged: a page holds no keys"));
            path.push_back({offset, leftmost ? 0 : p->count - 1});
            return true;
        }
        const int child = leftmost ? 0 : p->count;
        path.push_back({offset, child});
        offset = p->children[size_t(child)];
    }
}

RecordOrder::Entry NtxIndex::stepForward() {
    Path path = cursor_;
    const Page* p = page(path.back().page);
    if (!p) return {};
    if (!p->isLeaf()) {
        const quint32 child = p->children[size_t(++path.back().index)];
        if (!descend(path, child, true)) return {};
    } else if (path.back().index + 1 < p->count) {
        ++path.back().index;
    } else {
        // Up to the first ancestor whose item follows the subtree we leave.
        for (path.pop_back(); !path.empty(); path.pop_back()) {
            p = page(path.back().page);
            if (!p) return {};
            if (path.back().index < p->count) break;
        }
        if (path.empty()) return {};
    }
    p = page(path.back().page);
    if (!p) return {};
    const Entry e = entryAt(*p, path.back().index);
    return found(std::move(path), e);
}

RecordOrder::Entry NtxIndex::stepBack() {
    Path path = cursor_;
    const Page* p = page(path.back().page);
    if (!p) return {};
    if (!p->isLeaf()) {
        const quint32 child = p->children[size_t(path.back().index)];
        if (!descend(path, child, false)) return {};
    } else if (path.back().index > 0) {
        --path.back().index;
    } else {
        for (path.pop_back(); !path.empty(); path.pop_back()) {
            if (path.back().index > 0) {
                --path.back().index;
                break;
            }
        }
        if (path.empty()) return {};
    }
    p = page(path.back().page);
    if (!p) return {};
    const Entry e = entryAt(*p, path.back().index);
    return found(std::move(path), e);
}

// A read answered from cached pages needs no lock: a writer changes the
// counter only after its pages, so an unchanged counter means the cached
// pages are a consistent state. A page we lack is read under the lock.
template <class Op>
RecordOrder::Entry NtxIndex::read(Op op) {
    lastError_.clear();
    char raw[12];
    Header now = header_;
    if (!cache_.empty() && fileio::readAll(fd_, raw, sizeof raw, 0) &&
        ntx::decodeHeaderState(QByteArrayView(raw, 12), &now) && now.version == header_.version &&
        now.root == header_.root && now.freePage == header_.freePage) {
        cachedOnly_ = true;
        missed_ = false;
        const Entry e = op();
        cachedOnly_ = false;
        if (!missed_) return e;
    }
    Lock lock(fd_, tablelock::Kind::Read);
    if (!lock.held()) return fail(QStringLiteral("is being updated by another user")), Entry{};
    if (!refresh()) return {};
    return op();
}

RecordOrder::Entry NtxIndex::asRead(const Entry& e) {
    lastError_.clear();  // a real answer, whatever failed before
    return e;
}

RecordOrder::Entry NtxIndex::first() {
    if (outOfStep_) return asRead(outOfStep_->first());
    return read([&] { return findFirstNotBefore([](const Page&, int) { return false; }); });
}

RecordOrder::Entry NtxIndex::last() {
    if (outOfStep_) return asRead(outOfStep_->last());
    return read([&] { return findLastBefore([](const Page&, int) { return true; }); });
}

RecordOrder::Entry NtxIndex::next(const Entry& at) {
    if (!at.valid()) return {};
    if (outOfStep_) return asRead(outOfStep_->next(at));
    const QByteArray key = at.key.leftJustified(header_.keyLength, '\0', true);
    return read([&] {
        if (!cursor_.empty() && cursorEntry_.recno == at.recno && cursorEntry_.key == at.key)
            return stepForward();
        return findFirstNotBefore(
            [&](const Page& p, int i) { return compare(p, i, key, at.recno) <= 0; });
    });
}

RecordOrder::Entry NtxIndex::previous(const Entry& at) {
    if (!at.valid()) return {};
    if (outOfStep_) return asRead(outOfStep_->previous(at));
    const QByteArray key = at.key.leftJustified(header_.keyLength, '\0', true);
    return read([&] {
        if (!cursor_.empty() && cursorEntry_.recno == at.recno && cursorEntry_.key == at.key)
            return stepBack();
        return findLastBefore(
            [&](const Page& p, int i) { return compare(p, i, key, at.recno) < 0; });
    });
}

RecordOrder::Entry NtxIndex::seek(QByteArrayView key) {
    if (outOfStep_) return asRead(outOfStep_->seek(key));
    const int n = int(std::min<qsizetype>(key.size(), header_.keyLength));
    // An entry is before the key when its first bytes sort lower; a key longer
    // than the index's sorts after an entry equal to its first bytes.
    const auto before = [&](const char* k) {
        const int c = compareKeys(k, key.data(), n);
        return c < 0 || (c == 0 && key.size() > header_.keyLength);
    };
    return read([&] {
        return findFirstNotBefore(
            [&](const Page& p, int i) { return before(p.key(i, header_.keyLength).data()); });
    });
}

bool NtxIndex::insert(const Entry& e, QString* error) {
    lastError_.clear();
    if (readOnly_) return fail(QStringLiteral("is open read-only"), error);
    if (e.key.size() != header_.keyLength || e.recno == 0)
        return fail(QStringLiteral("cannot take a key of %1 bytes").arg(e.key.size()), error);
    Lock lock(fd_, tablelock::Kind::Write);
    if (!lock.held()) return fail(QStringLiteral("is being updated by another user"), error);
    if (!refresh()) return report(error);
    cursor_.clear();

    // Down to the leaf where the entry belongs.
    Path path;
    for (quint32 offset = header_.root;;) {
        if (loops(path, offset))
            return fail(QStringLiteral("is damaged: its pages form a loop"), error);
        const Page* p = page(offset);
        if (!p) return report(error);
        const int lo =
            lowerBound(*p, [&](const Page& q, int i) { return compare(q, i, e.key, e.recno) < 0; });
        if (lo < p->count && compare(*p, lo, e.key, e.recno) == 0) return true;
        if (header_.unique) {
            // Equal keys sort together: a neighbour on the way down shows the key is held.
            if (lo < p->count && p->key(lo, header_.keyLength) == QByteArrayView(e.key))
                return true;
            if (lo > 0 && p->key(lo - 1, header_.keyLength) == QByteArrayView(e.key)) return true;
        }
        path.push_back({offset, lo});
        if (p->isLeaf()) break;
        offset = p->children[size_t(lo)];
    }

    // Insert into the leaf and split full pages upward.
    QByteArray key = e.key;
    quint32 recno = e.recno;
    quint32 right = 0;
    for (size_t level = path.size(); level-- > 0;) {
        Page p = *page(path[level].page);
        insertItem(p, path[level].index, key, recno, right);
        if (p.count <= header_.maxItem) {
            putPage(path[level].page, std::move(p));
            right = 0;
            break;
        }
        const int mid = p.count / 2;
        Page upper;
        upper.count = p.count - mid - 1;
        upper.keys = p.keys.mid(qsizetype(mid + 1) * header_.keyLength);
        upper.recnos.assign(p.recnos.begin() + mid + 1, p.recnos.end());
        upper.children.assign(p.children.begin() + mid + 1, p.children.end());
        key = p.key(mid, header_.keyLength).toByteArray();
        recno = p.recnos[size_t(mid)];
        p.count = mid;
        p.keys.truncate(qsizetype(mid) * header_.keyLength);
        p.recnos.resize(size_t(mid));
        p.children.resize(size_t(mid) + 1);
        right = allocatePage();
        if (right == 0) return report(error);
        putPage(path[level].page, std::move(p));
        putPage(right, std::move(upper));
    }
    if (right != 0) {
        // The root split: a new root over its two halves.
        Page root;
        root.count = 1;
        root.keys = key;
        root.recnos = {recno};
        root.children = {header_.root, right};
        const quint32 offset = allocatePage();
        if (offset == 0) return report(error);
        putPage(offset, std::move(root));
        header_.root = offset;
    }
    return writeChanges() || report(error);
}

bool NtxIndex::remove(const Entry& e, QString* error) {
    lastError_.clear();
    if (readOnly_) return fail(QStringLiteral("is open read-only"), error);
    if (e.key.size() != header_.keyLength || e.recno == 0) return true;
    Lock lock(fd_, tablelock::Kind::Write);
    if (!lock.held()) return fail(QStringLiteral("is being updated by another user"), error);
    if (!refresh()) return report(error);
    cursor_.clear();

    // Find the entry; an entry the index does not hold needs nothing.
    Path path;
    bool hit = false;
    for (quint32 offset = header_.root; !hit;) {
        if (loops(path, offset))
            return fail(QStringLiteral("is damaged: its pages form a loop"), error);
        const Page* p = page(offset);
        if (!p) return report(error);
        const int lo =
            lowerBound(*p, [&](const Page& q, int i) { return compare(q, i, e.key, e.recno) < 0; });
        hit = lo < p->count && compare(*p, lo, e.key, e.recno) == 0;
        path.push_back({offset, lo});
        if (!hit && p->isLeaf()) return true;
        if (!hit) offset = p->children[size_t(lo)];
    }
    const size_t hitLevel = path.size() - 1;
    const int keyLength = header_.keyLength;
    {
        Page p = *page(path.back().page);
        if (p.isLeaf()) {
            removeItem(p, path.back().index, keyLength);
            putPage(path.back().page, std::move(p));
        } else {
            // An inner entry gives way to its predecessor, the last of the left subtree.
            if (!descend(path, p.children[size_t(path.back().index)], false)) return report(error);
            Page leaf = *page(path.back().page);
            const int last = leaf.count - 1;
            setItem(p, path[hitLevel].index, leaf.key(last, keyLength), leaf.recnos[size_t(last)]);
            removeItem(leaf, last, keyLength);
            putPage(path[hitLevel].page, std::move(p));
            putPage(path.back().page, std::move(leaf));
        }
    }

    // Refill pages that fell below half, from a sibling or by merging with one.
    for (size_t level = path.size() - 1; level > 0; --level) {
        const Page* c = page(path[level].page);
        if (!c) return report(error);
        if (c->count >= header_.halfPage) break;
        Page cur = *c;
        const quint32 parentAt = path[level - 1].page;
        Page parent = *page(parentAt);
        const int ci = path[level - 1].index;
        const quint32 curAt = path[level].page;
        if (ci > 0) {
            const quint32 leftAt = parent.children[size_t(ci - 1)];
            const Page* l = page(leftAt);
            if (!l) return report(error);
            Page left = *l;
            if (left.count > header_.halfPage) {
                insertItem(cur, 0, parent.key(ci - 1, keyLength), parent.recnos[size_t(ci - 1)], 0);
                std::swap(cur.children[0], cur.children[1]);
                cur.children[0] = left.children.back();
                const int last = left.count - 1;
                setItem(parent, ci - 1, left.key(last, keyLength), left.recnos[size_t(last)]);
                removeItem(left, last, keyLength);
                putPage(leftAt, std::move(left));
                putPage(curAt, std::move(cur));
                putPage(parentAt, std::move(parent));
                break;
            }
        }
        if (ci < parent.count) {
            const quint32 rightAt = parent.children[size_t(ci + 1)];
            const Page* r = page(rightAt);
            if (!r) return report(error);
            Page right = *r;
            if (right.count > header_.halfPage) {
                insertItem(cur, cur.count, parent.key(ci, keyLength), parent.recnos[size_t(ci)],
                           right.children[0]);
                setItem(parent, ci, right.key(0, keyLength), right.recnos[0]);
                removeItem(right, 0, keyLength, false);
                putPage(rightAt, std::move(right));
                putPage(curAt, std::move(cur));
                putPage(parentAt, std::move(parent));
                break;
            }
        }
        // Merge: the left page takes the separator and the right page.
        const int sep = ci > 0 ? ci - 1 : ci;
        const quint32 leftAt = parent.children[size_t(sep)];
        const quint32 rightAt = parent.children[size_t(sep + 1)];
        const Page* l = page(leftAt);
        const Page* r = l ? page(rightAt) : nullptr;
        if (!l || !r) return report(error);
        Page left = leftAt == curAt ? cur : *l;
        const Page right = rightAt == curAt ? cur : *r;
        left.keys += parent.key(sep, keyLength).toByteArray();
        left.recnos.push_back(parent.recnos[size_t(sep)]);
        left.keys += right.keys;
        left.recnos.insert(left.recnos.end(), right.recnos.begin(), right.recnos.end());
        left.children.insert(left.children.end(), right.children.begin(), right.children.end());
        left.count += 1 + right.count;
        removeItem(parent, sep, keyLength);
        putPage(leftAt, std::move(left));
        releasePage(rightAt);
        putPage(parentAt, std::move(parent));
    }
    const Page* root = page(header_.root);
    if (!root) return report(error);
    if (root->count == 0 && !root->isLeaf()) {
        const quint32 old = header_.root;
        header_.root = root->children[0];
        releasePage(old);
    }
    return writeChanges() || report(error);
}

bool NtxIndex::beginUpdate(QString* error) {
    lastError_.clear();
    if (readOnly_) return fail(QStringLiteral("is open read-only"), error);
    QString why;
    if (!tablelock::waitLock(fd_, tablelock::indexUpdate(), &why, tablelock::Kind::Read))
        return fail(QStringLiteral("cannot be locked: %1").arg(why), error);
    if (!addPending(1)) {
        tablelock::unlock(fd_, tablelock::indexUpdate());
        return report(error);
    }
    return true;
}

void NtxIndex::endUpdate(bool consistent) {
    // A failed update leaves its mark: the next opener rebuilds the index.
    if (consistent) addPending(-1);
    tablelock::unlock(fd_, tablelock::indexUpdate());
}

bool NtxIndex::addPending(int step) {
    Lock lock(fd_, tablelock::Kind::Write);
    if (!lock.held()) return fail(QStringLiteral("is being updated by another user"));
    uchar raw[4];
    if (!fileio::readAll(fd_, reinterpret_cast<char*>(raw), 4, ntx::kPendingAt))
        return fail(QStringLiteral("has lost its header"));
    const quint32 now = qFromLittleEndian<quint32>(raw);
    qToLittleEndian<quint32>(step > 0 ? now + 1 : (now > 0 ? now - 1 : 0), raw);
    if (!fileio::writeAll(fd_, reinterpret_cast<const char*>(raw), 4, ntx::kPendingAt))
        return fail(QStringLiteral("cannot be written: %1").arg(systemError()));
    return true;
}

quint32 NtxIndex::allocatePage() {
    const quint32 offset = header_.freePage;
    if (offset == 0) {
        const quint64 end = (fileSize_ + kPageSize - 1) / kPageSize * kPageSize;
        if (end + kPageSize > 0xFFFFFFFFull) return fail(QStringLiteral("is full")), 0;
        fileSize_ = end + kPageSize;
        return quint32(end);
    }
    QByteArray raw;
    if (auto it = dirty_.find(offset); it != dirty_.end()) {
        raw = it->second;
    } else {
        raw.resize(kPageSize);
        if (quint64(offset) + kPageSize > fileSize_ ||
            !fileio::readAll(fd_, raw.data(), raw.size(), qint64(offset)))
            return fail(QStringLiteral("is damaged: its free page list is broken")), 0;
    }
    const quint32 next = ntx::freePageNext(raw, header_);
    if (next == offset ||
        (next != 0 && (next % kPageSize != 0 || quint64(next) + kPageSize > fileSize_)))
        return fail(QStringLiteral("is damaged: its free page list is broken")), 0;
    header_.freePage = next;
    return offset;
}

void NtxIndex::releasePage(quint32 offset) {
    cache_.erase(offset);
    dirty_[offset] = ntx::encodeFreePage(header_.freePage, header_);
    header_.freePage = offset;
}

void NtxIndex::putPage(quint32 offset, Page page) {
    dirty_[offset] = ntx::encodePage(page, header_);
    cache_.insert_or_assign(offset, std::move(page));
}

bool NtxIndex::writeChanges() {
    std::vector<quint32> order;
    for (const auto& [offset, raw] : dirty_) order.push_back(offset);
    std::sort(order.begin(), order.end());
    for (quint32 offset : order) {
        const QByteArray& raw = dirty_[offset];
        if (!fileio::writeAll(fd_, raw.constData(), raw.size(), qint64(offset)))
            return fail(QStringLiteral("cannot be written: %1").arg(systemError()));
    }
    dirty_.clear();
    ++header_.version;
    char state[10];
    qToLittleEndian(header_.version, state);
    qToLittleEndian(header_.root, state + 2);
    qToLittleEndian(header_.freePage, state + 6);
    if (!fileio::writeAll(fd_, state, sizeof state, 2))
        return fail(QStringLiteral("cannot be written: %1").arg(systemError()));
    return true;
}

bool NtxIndex::check(QString* error) {
    lastError_.clear();
    Lock lock(fd_, tablelock::Kind::Read);
    if (!lock.held()) return fail(QStringLiteral("is being updated by another user"), error);
    if (!refresh() || !checkTree()) {
        if (error) *error = lastError_;
        return false;
    }
    return true;
}

bool NtxIndex::checkTree() {
    struct Bound {
        QByteArray key;
        quint32 recno = 0;
    };
    struct Frame {
        quint32 offset;
        int depth;
        Bound low, high;  // an empty key: no bound
    };
    const int keyLength = header_.keyLength;
    std::unordered_set<quint32> seen;
    std::vector<Frame> stack{{header_.root, 0, {}, {}}};
    int leafDepth = -1;
    while (!stack.empty()) {
        const Frame f = std::move(stack.back());
        stack.pop_back();
        if (!seen.insert(f.offset).second || f.depth > kMaxDepth)
            return fail(QStringLiteral("is damaged: its pages form a loop"));
        const Page* p = page(f.offset);
        if (!p) return false;
        if (p->count == 0 && f.offset != header_.root)
            return fail(QStringLiteral("is damaged: a page holds no keys"));
        for (int i = 0; i < p->count; ++i) {
            const bool afterLow = f.low.key.isEmpty() || compare(*p, i, f.low.key, f.low.recno) > 0;
            const bool beforeHigh =
                f.high.key.isEmpty() || compare(*p, i, f.high.key, f.high.recno) < 0;
            const bool ordered =
                i == 0 || compare(*p, i, p->key(i - 1, keyLength), p->recnos[size_t(i - 1)]) > 0;
            if (!afterLow || !beforeHigh || !ordered)
                return fail(QStringLiteral("is damaged: its keys are out of order"));
        }
        if (p->isLeaf()) {
            if (leafDepth < 0) leafDepth = f.depth;
            if (leafDepth != f.depth)
                return fail(QStringLiteral("is damaged: its leaves lie at different depths"));
            continue;
        }
        for (int i = p->count; i >= 0; --i) {
            Frame c{p->children[size_t(i)], f.depth + 1, f.low, f.high};
            if (i > 0) c.low = {p->key(i - 1, keyLength).toByteArray(), p->recnos[size_t(i - 1)]};
            if (i < p->count) c.high = {p->key(i, keyLength).toByteArray(), p->recnos[size_t(i)]};
            stack.push_back(std::move(c));
        }
    }
    // The free list: pages of the file outside the tree, each once.
    QByteArray raw(kPageSize, '\0');
    for (quint32 offset = header_.freePage; offset != 0;) {
        if (!seen.insert(offset).second)
            return fail(QStringLiteral("is damaged: its free page list is broken"));
        if (offset % kPageSize != 0 || quint64(offset) + kPageSize > fileSize_ ||
            !fileio::readAll(fd_, raw.data(), raw.size(), qint64(offset)))
            return fail(QStringLiteral("is damaged: its free page list is broken"));
        offset = ntx::freePageNext(raw, header_);
    }
    return true;
}

}  // namespace qf::rt
