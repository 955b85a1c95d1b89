#pragma once

#include <QString>
#include <QtGlobal>

namespace qf::rt {

// Byte-range locks on table files. They are open-file-description locks
// (F_OFD_SETLK), so two table objects of one process exclude each other just
// as two workstations do, and closing one descriptor never drops the locks of
// another. Record, header and file ranges follow Clipper's DBFNTX convention,
// so the offsets are the ones other DBFNTX programs on a shared folder use.
namespace tablelock {

struct Range {
    qint64 offset = 0;
    qint64 length = 0;
};

Range record(quint32 recno);  // one byte at 1,000,000,000 + recno
Range header();               // appends and memo allocation: the byte at 1,000,000,000
// The whole file: every record byte above the header byte. It conflicts with
// any record lock and with the DBFNTX file lock, but leaves the header byte
// free, so another user's append is refused by its record lock instead of
// waiting for the file lock to go.
Range file();
// Of an index file: the same byte, held by an update (exclusive) and by
// reads of pages not yet cached (shared).
Range indexFile();
// Of an index file: held shared by each update between its record write and
// its key changes, exclusive by a rebuild; one byte past the DBFNTX ranges.
Range indexUpdate();
// Shared or exclusive use of the table. DOS share modes did this for Clipper;
// here it is one byte past the DBFNTX ranges, read-locked by every shared
// opener and write-locked by an exclusive one.
Range openMode();

enum class Kind { Read, Write };

// Tries once. False with `error` empty when another holder has the range,
// false with `error` set when the call itself failed.
bool tryLock(int fd, Range r, Kind kind, QString* error);
// Waits for the range; for short locks only.
bool waitLock(int fd, Range r, QString* error, Kind kind = Kind::Write);
void unlock(int fd, Range r);

}  // namespace tablelock

}  // namespace qf::rt
