#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace qf::rt {

// A dBASE III memo file (.dbt): 512-byte blocks, block 0 holding the number
// of the next free block, each text ending with 0x1A 0x1A. Texts are raw
// Windows-1252 bytes; the table converts them.
class MemoFile {
public:
    static constexpr int kBlockSize = 512;

    MemoFile() = default;
    MemoFile(const MemoFile&) = delete;
    MemoFile& operator=(const MemoFile&) = delete;
    ~MemoFile();

    // The bytes of a new, empty memo file.
    static QByteArray emptyFile();

    bool open(const QString& path, bool writable, QString* error);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    const QString& path() const { return path_; }

    // The text that starts at `block`; empty for block 0. A block past the end
    // of the file is an error naming the file.
    std::optional<QByteArray> read(quint32 block, QString* error) const;

    // Stores `text` and answers the block to refer to: the old text's blocks
    // when the new one fits in them, otherwise new blocks at the end, taken
    // under a short lock so that other processes allocate elsewhere. An empty
    // text answers 0 (a blank reference) and writes nothing.
    std::optional<quint32> write(quint32 oldBlock, QByteArrayView text, QString* error);

    bool sync(QString* error);

private:
    qint64 fileSize() const;
    // Blocks taken by the text at `block`, counted up to its first end mark,
    // so a rewrite never runs into the blocks of a following text.
    quint32 blocksInUse(quint32 block) const;

    int fd_ = -1;
    QString path_;
};

}  // namespace qf::rt
