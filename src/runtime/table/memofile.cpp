#include "runtime/table/memofile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtEndian>
#include <cerrno>
#include <cstring>

#include "runtime/fs/door.h"
#include "runtime/fs/flushwatch.h"
#include "runtime/fs/folder.h"
#include "runtime/fs/heldfiles.h"
#include "runtime/table/fileio.h"
#include "runtime/table/tablefiles.h"
#include "runtime/table/tablelocks.h"

namespace qf::rt {

namespace {

constexpr char kEnd = 0x1A;
// The most a long text's read asks for at once.
constexpr qint64 kLongestChunk = 64 * 1024;

using fileio::sysError;

using fileio::fail;

// Where the first end mark (two 0x1A) at or after `from` begins; -1 when
// there is none. A search for the single byte runs over whole words at once.
qsizetype endMark(QByteArrayView text, qsizetype from) {
    for (qsizetype at = text.indexOf(kEnd, from); at >= 0 && at + 1 < text.size();
         at = text.indexOf(kEnd, at + 1))
        if (text[at + 1] == kEnd) return at;
    return -1;
}

quint32 blocksFor(qint64 bytes) {
    return quint32((bytes + MemoFile::kBlockSize - 1) / MemoFile::kBlockSize);
}

}  // namespace

MemoFile::~MemoFile() {
    close();
}

QByteArray MemoFile::emptyFile() {
    QByteArray out(kBlockSize, '\0');
    qToLittleEndian<quint32>(1, out.data());
    out[16] = 0x03;
    return out;
}

bool MemoFile::checkLength(qint64 bytes, QString* error) {
    if (bytes <= kMaxText) return true;
    return fail(error, QStringLiteral("a memo text may hold at most %1 bytes; this one has %2")
                           .arg(kMaxText)
                           .arg(bytes));
}

bool MemoFile::open(const Resolved& file, bool writable, QString* error) {
    close();
    const QString& path = file.asked;
    QString reason = notAFileWords(file);
    if (!reason.isEmpty()) {
        errno = file.folder.describe(file.name).kind == NameOnDisk::Nothing ? ENOENT : EINVAL;
        return fail(error, QStringLiteral("Cannot open the memo file %1: %2").arg(path, reason));
    }
    Fd fd = writable ? openToWrite(file, meantAt(file), {Opening::InPlace}, &reason)
                     : file.open(&reason);
    if (!fd)
        return fail(error, QStringLiteral("Cannot open the memo file %1: %2").arg(path, reason));
    fd_ = fd.release();
    path_ = path;
    return true;
}

bool MemoFile::open(const QString& path, bool writable, QString* error) {
    close();
    QString why;
    const std::optional<Resolved> file = resolve(path, &why);
    if (!file)
        return fail(error, QStringLiteral("Cannot open the memo file %1: %2").arg(path, why));
    return open(*file, writable, error);
}

void MemoFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    unsynced_ = false;
}

qint64 MemoFile::fileSize() const {
    struct stat st;
    return ::fstat(fd_, &st) == 0 ? qint64(st.st_size) : 0;
}

std::optional<QByteArray> MemoFile::read(quint32 block, QString* error) const {
    if (block == 0) return QByteArray();
    const qint64 start = qint64(block) * kBlockSize;
    // No size is asked for: a short read is the end of the file as it is now,
    // so a text another workstation appended since the open is read like any
    // other. Most texts end in their first block; longer ones are read in
    // chunks that grow as the text goes on.
    QByteArray text;
    qint64 chunk = kBlockSize;
    for (;;) {
        // No stored text comes near this; a longer one is a memo file without end marks.
        if (text.size() > kMaxText) {
            fail(error,
                 QStringLiteral("The memo file %1 is damaged: the text at block %2 has no end.")
                     .arg(path_)
                     .arg(block));
            return std::nullopt;
        }
        const qsizetype old = text.size();
        text.resize(old + chunk);
        const qint64 got = fileio::readSome(fd_, text.data() + old, chunk, start + old);
        if (got < 0) {
            fail(error, QStringLiteral("Cannot read the memo file %1: %2").arg(path_, sysError()));
            return std::nullopt;
        }
        text.resize(old + got);
        if (text.isEmpty()) {
            fail(error,
                 QStringLiteral(
                     "The memo file %1 is damaged: a record refers to block %2, past its end.")
                     .arg(path_)
                     .arg(block));
            return std::nullopt;
        }
        const qsizetype end = endMark(text, qMax<qsizetype>(0, old - 1));
        if (end >= 0) {
            text.truncate(end);
            return text;
        }
        if (got < chunk) break;
        chunk = qMin<qint64>(chunk * 2, kLongestChunk);
    }
    // Some writers end the last text with a single mark.
    const qsizetype single = text.indexOf(kEnd);
    if (single >= 0) return text.left(single);
    // No end mark before the end of the file: the texts of a damaged file run
    // into each other, and copying them would multiply them.
    fail(error, QStringLiteral("The memo file %1 is damaged: the text at block %2 has no end mark.")
                    .arg(path_)
                    .arg(block));
    return std::nullopt;
}

std::optional<quint32> MemoFile::write(QByteArrayView text, QString* error) {
    if (text.isEmpty()) return 0u;
    QString tooLong;
    if (!checkLength(text.size(), &tooLong)) {
        fail(error,
             QStringLiteral("The memo file %1 cannot take this text: %2.").arg(path_, tooLong));
        return std::nullopt;
    }
    if (text.contains(kEnd)) {
        fail(error,
             QStringLiteral("A memo text for %1 holds the byte 0x1A, which ends a memo text.")
                 .arg(path_));
        return std::nullopt;
    }
    QString lockError;
    if (!tablelock::waitLock(fd_, tablelock::header(), &lockError)) {
        fail(error, QStringLiteral("Cannot lock the memo file %1: %2").arg(path_, lockError));
        return std::nullopt;
    }
    QString why;
    const quint32 need = blocksFor(text.size() + 2);
    const qint64 size = fileSize();
    const quint32 fileBlocks = blocksFor(size);
    std::optional<quint32> result;
    // The stored next-free number is only written for other programs: a
    // damaged one must not send a text far past the end or into blocks in use.
    const quint32 block = qMax(fileBlocks, 1u);
    if (quint64(block) + need > 0xFFFFFFFFull) {
        why = QStringLiteral("The memo file %1 is full.").arg(path_);
    } else {
        QByteArray data(qsizetype(need) * kBlockSize, '\0');
        std::memcpy(data.data(), text.data(), size_t(text.size()));
        data[text.size()] = kEnd;
        data[text.size() + 1] = kEnd;
        uchar newHead[4];
        qToLittleEndian<quint32>(block + need, newHead);
        if (size < kBlockSize) {  // a memo file cut short: give it back its header block
            const QByteArray empty = emptyFile();
            fileio::writeAll(fd_, empty.constData(), empty.size(), 0);
        }
        if (fileio::writeAll(fd_, data.constData(), data.size(), qint64(block) * kBlockSize) &&
            fileio::writeAll(fd_, reinterpret_cast<const char*>(newHead), 4, 0))
            result = block;
        unsynced_ = true;  // a failed write may still have changed the file
    }
    if (!result && why.isEmpty())
        why = QStringLiteral("Cannot write the memo file %1: %2").arg(path_, sysError());
    if (!result) fail(error, why);
    tablelock::unlock(fd_, tablelock::header());
    return result;
}

bool MemoFile::sync(QString* error) {
    if (fd_ < 0 || !unsynced_) return true;
    if (syncFile(fd_, path_, true)) {
        unsynced_ = false;
        return true;
    }
    return fail(error, QStringLiteral("Cannot flush the memo file %1: %2").arg(path_, sysError()));
}

}  // namespace qf::rt
