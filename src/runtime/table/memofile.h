#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

#include "runtime/fs/resolve.h"

namespace qf::rt {

// A dBASE III memo file (.dbt): 512-byte blocks, block 0 holding the number
// of the next free block, each text ending with 0x1A 0x1A. Texts are raw
// Windows-1252 bytes; the table converts them.
class MemoFile {
public:
    static constexpr int kBlockSize = 512;
    // The longest text read() accepts; longer ones are refused on write too,
    // so no record can refer to a text that cannot be read back.
    static constexpr qint64 kMaxText = 16 * 1024 * 1024;
    // False, with `error` saying so, for a text longer than kMaxText.
    static bool checkLength(qint64 bytes, QString* error);

    MemoFile() = default;
    MemoFile(const MemoFile&) = delete;
    MemoFile& operator=(const MemoFile&) = delete;
    ~MemoFile();

    // The bytes of a new, empty memo file.
    static QByteArray emptyFile();

    // Opens the memo file `file` resolved (its name as asked kept for
    // messages) through its folder, without following a link; false with
    // `error` naming it and errno the cause.
    bool open(const Resolved& file, bool writable, QString* error);
    // The same for the path of a memo file, resolved once (rt::resolve).
    bool open(const QString& path, bool writable, QString* error);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    const QString& path() const { return path_; }
    int fd() const { return fd_; }

    // The text that starts at `block`; empty for block 0. Read from the file
    // as it is now (texts other workstations appended since the open too):
    // one block first, more as the text goes on. A block past the end of the
    // file, or a text that runs to the end of the file without an end mark,
    // is an error naming the file.
    std::optional<QByteArray> read(quint32 block, QString* error) const;

    // Stores `text` in new blocks at the end of the file, taken under a short
    // lock so that other processes allocate elsewhere, and answers the block to
    // refer to. A committed text is never written over: until the record that
    // refers to the new blocks is written, it still refers to the old text,
    // whatever happens meanwhile. The old blocks are reclaimed by pack. An
    // empty text answers 0 (a blank reference) and writes nothing; a text
    // longer than kMaxText is refused.
    std::optional<quint32> write(QByteArrayView text, QString* error);

    // Flushes what write() put in the file since the last sync; nothing when
    // no text was written.
    bool sync(QString* error);

private:
    qint64 fileSize() const;

    int fd_ = -1;
    bool unsynced_ = false;
    QString path_;
};

}  // namespace qf::rt
