#pragma once

#include "util/files/zelfilebin.h"

namespace qf::util {

// A file object that reads an existing file through one read-only memory
// view of the whole file: reads are copies out of the view. It never
// writes, creates or grows a file: every write operation records 29 and
// returns 0 (CREATE -1, COMMIT the
// error code 29), open or not. FILEHANDLE and HANDLE are -1.
//
// The position stays within 0..SIZE. GOBOTTOM (and SEEK from origin 2) goes
// to the last byte, not behind it; GOTO accepts 0..SIZE-1 and POSITION
// 0..SIZE, leaving the position where it was otherwise; SEEK stops at 0 and
// at SIZE. These position operations need no open file.
//
// The view keeps the size of OPEN, except that a file shortened meanwhile
// gives only what is left: reads check the file's size first.
class ZELMAPPEDFILE : public ZELFILEBIN {
public:
    using ZELFILEBIN::ZELFILEBIN;
    // Releases the view and the handle when still open.
    ~ZELMAPPEDFILE() override;

    int CREATE(quint32 attributes = 0) override;
    // Maps the file (the mode is ignored), releasing an earlier view first.
    // Always -1: ISOPEN tells whether it worked, ERRORCODE why not. An empty
    // file cannot be mapped.
    int OPEN(quint32 mode = kOpenRead) override;
    quint32 CLOSE() override;

    quint32 READBUFFER(void* destination, quint32 count) override;
    QByteArray READSTR(quint32 count = 0) override;

    quint32 WRITE(const QByteArray& data, quint32 count = 0) override;
    quint32 WRITEBLOCK(const void* source, quint32 count) override;
    quint32 WRITEBUFFER(const void* source, quint32 count) override;
    quint32 COMMIT() override;
    quint64 COPYFROM(ZELFILEBIN& source, quint64 count) override;

    qint64 SEEK(qint64 offset, int origin) override;
    qint64 TELL() override { return cursor_; }
    qint64 GOTO(qint64 position) override;
    qint64 GOTOP() override;
    qint64 GOBOTTOM() override;
    qint64 POSITION(qint64 position) override;
    using ZELFILEBIN::POSITION;
    void REWIND() override;
    bool EOF_() override;

    int FILEHANDLE() const override { return -1; }

private:
    // Records the refusal of a write operation.
    quint32 refuseWrite();
    void unmap();
    // The bytes of `count` a read may copy at the cursor now. A file that
    // another program has shortened shrinks SIZE to what is left (the cursor
    // with it); a read it cuts short records a read fault (30).
    qint64 readable(quint32 count);

    const char* view_ = nullptr;
    qint64 mapped_ = 0;  // the view's length, the size at OPEN
    qint64 cursor_ = 0;
};

}  // namespace qf::util
