#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QtGlobal>

#include "util/files/doserror.h"

namespace qf::util {

// A binary file object: creates or opens one file, reads and writes it as
// memory blocks, strings, lines and little-endian integers, moves the
// position, keeps the size and reads and sets the time stamp. No operation
// throws or shows a message: each records its outcome in ERRORCODE (0, a
// DOS error number, 256 disk full, 257 read at the end of the file; see
// doserror.h) and returns its empty result on failure: 0, an empty string,
// false, -1 for a handle or a failed seek. An operation that needs the file
// while it is closed records 6. Text is moved byte for byte.
//
// The operations are virtual and call each other through the virtual table,
// so what a derived class replaces (SEEK, READSTR, CLOSE, ...) is what the
// others use. Positions and sizes are 64-bit throughout.
class ZELFILEBIN {
public:
    // Access part of the open-mode word (bits 0-1); the sharing bits above
    // them have no POSIX counterpart and are ignored.
    enum OpenMode : quint32 { kOpenRead = 0, kOpenWrite = 1, kOpenReadWrite = 2 };
    // Attribute bit of CREATE: the new file gets no write permission.
    enum Attribute : quint32 { kAttrReadOnly = 1 };
    // Bytes COPYFROM moves per step.
    static constexpr quint32 kCopyChunk = 32000;

    // No file; OPEN and CREATE then fail with 2.
    ZELFILEBIN() = default;
    // The file at `path`, found without regard to letter case; a relative
    // path names a file in the start folder. Does not open the file.
    explicit ZELFILEBIN(const QString& path) : spec_(path) {}
    ZELFILEBIN(const ZELFILEBIN&) = delete;
    ZELFILEBIN& operator=(const ZELFILEBIN&) = delete;
    // Closes the file when it is still open.
    virtual ~ZELFILEBIN();

    // Life cycle. Both close what is open first; the handle or -1.
    // CREATE makes the file empty (creating it) and opens it for reading and
    // writing.
    virtual int CREATE(quint32 attributes = 0);
    virtual int OPEN(quint32 mode = kOpenRead);
    // The error code after closing; on a closed object it only records the
    // outcome of the object's last platform call again.
    virtual quint32 CLOSE();
    quint32 DESTROY() { return CLOSE(); }

    // Reading. Counts of 0 are what an omitted count arrives as.
    // READ: count 0 reads the buffer's length, 2048 for an empty buffer;
    // the buffer receives exactly the bytes read. Closed: 0, buffer kept.
    virtual quint32 READ(QByteArray& buffer, quint32 count = 0);
    // READBLOCK returns 0 for count 0 without recording anything;
    // READBUFFER reads (and records) even then. No destination: error 87.
    virtual quint32 READBLOCK(void* destination, quint32 count);
    virtual quint32 READBUFFER(void* destination, quint32 count);
    // Count 0 reads up to 2048 bytes, as READ does for an empty buffer.
    virtual QByteArray READSTR(quint32 count = 0);
    virtual quint32 READTEXT(QByteArray& buffer, quint32 count = 0);
    // One line of at most `maximum` bytes consumed (0: 256). Only CR LF ends
    // a line and is not part of it; a lone CR or LF stays in the line; a CR
    // pending when the maximum or the end is reached is dropped. The next
    // call goes on behind the bytes consumed.
    virtual QByteArray READLINE(quint32 maximum = 0);
    // Little-endian numbers; WORD and DWORD decode signed like SHORT and
    // LONG. Fewer bytes than needed left: 0 (the bytes are consumed).
    virtual quint8 READBYTE();
    virtual qint16 READSHORT();
    virtual qint16 READWORD();
    virtual qint32 READLONG();
    virtual qint32 READDWORD();

    // Writing; each returns the bytes written. A write that reaches the file
    // refreshes SIZE; a failed write keeps its own error code.
    // WRITE and WRITETEXT: the first `count` bytes (0: all) of `data`.
    virtual quint32 WRITE(const QByteArray& data, quint32 count = 0);
    // As WRITE, followed by CR LF, which the result counts.
    virtual quint32 WRITELINE(const QByteArray& data, quint32 count = 0);
    virtual quint32 WRITETEXT(const QByteArray& data, quint32 count = 0);
    // WRITEBLOCK returns 0 for count 0 without recording anything.
    virtual quint32 WRITEBLOCK(const void* source, quint32 count);
    virtual quint32 WRITEBUFFER(const void* source, quint32 count);
    // Flushes the file to disk; the error code.
    virtual quint32 COMMIT();
    // Copies up to `count` bytes from the source's position to this file's,
    // in chunks of kCopyChunk; the bytes copied. Stops at the source's end
    // or at a failed write; when the source cannot be read, its error code
    // becomes this object's.
    virtual quint64 COPYFROM(ZELFILEBIN& source, quint64 count);

    // Position. origin: 0 start, 2 end, anything else the current position.
    // The new position, or -1 when the seek is refused (error 25).
    virtual qint64 SEEK(qint64 offset, int origin);
    // The position; leaves the error code alone (closed: 6 and 0).
    virtual qint64 TELL();
    virtual qint64 GOTO(qint64 position);
    virtual qint64 GOTOP();
    // The position afterwards: the size here, the last byte in a mapped file.
    virtual qint64 GOBOTTOM();
    virtual qint64 POSITION();
    virtual qint64 POSITION(qint64 position);
    virtual void REWIND();
    // True at or behind the end of the file; leaves the error code alone
    // (closed: 6 and true). The trailing '_' because EOF is a C macro.
    virtual bool EOF_();
    // The size as of the last refresh (CREATE, OPEN, writes); 0 when closed.
    qint64 SIZE() const { return size_; }

    // State.
    bool ISOPEN() const { return handle_ != -1; }
    virtual int FILEHANDLE() const { return handle_; }
    virtual int HANDLE() const { return FILEHANDLE(); }
    QString FILESPEC() const { return spec_; }
    bool EXIST() const;
    bool ERROR() const { return error_ != 0; }
    quint32 ERRORCODE() const { return error_; }
    QString ERRSTRING() const;

    // Time stamp of the last write, local time, read from the file by its
    // path (it need not be open). Empty without a file.
    QDate DATECHANGED() const;
    QString TIMECHANGED() const;  // "hh:mm:ss"
    // Set the date (keeping the time of day on file) or the time (keeping
    // the date) in DOS steps of two seconds, through the handle when open
    // and by the path otherwise; the value now on file. A value the DOS words
    // cannot hold leaves the file as it was.
    QDate DATECHANGED(const QDate& date);
    QString TIMECHANGED(const QString& time);

    // Last-write time of the open file as a combined DOS value (date word
    // high, time word low); 0 when closed or not representable.
    virtual quint32 __GETDATETIME();
    // Sets the open file's last-write time; false when closed or refused.
    virtual bool __SETDATETIME(quint32 dateTime);
    bool __SETDATETIME2(quint16 date, quint16 time);

protected:
    // ERRORCODE := the outcome of the object's last platform call.
    virtual quint32 __UPDATEERROR();
    // Re-reads the size by seeking to the end and back; 0 when closed.
    virtual qint64 __UPDATESIZE();

    // The path FILESPEC names now, letter case resolved.
    QString fullPath() const;
    // Records `code` as the last platform outcome.
    void notePlatform(quint32 code) { platformError_ = code; }
    // Records errno after `call` failed, 0 when `ok`.
    void notePlatformErrno(bool ok, FileCall call);
    // Error 6 for an operation that needs the file.
    void recordClosed() { error_ = 6; }
    void setErrorCode(quint32 code) { error_ = code; }
    // Closes the descriptor without touching the fields' meaning otherwise.
    void closeHandle();

    int handle_ = -1;
    qint64 size_ = 0;

private:
    // Sets the last-write time by path or handle; false when refused.
    bool setWriteTime(quint32 dateTime);

    QString spec_;
    quint32 error_ = 0;
    quint32 platformError_ = 0;
};

}  // namespace qf::util
