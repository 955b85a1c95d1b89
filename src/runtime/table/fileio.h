#pragma once

#include <QtGlobal>

namespace qf::rt::fileio {

// Positioned reads and writes that go on after short transfers and EINTR.

// Reads up to `size` bytes at `offset`: the count read (short at the end of
// the file), or -1 on an error with errno set.
qint64 readSome(int fd, char* buf, qint64 size, qint64 offset);

// Reads exactly `size` bytes at `offset`; false on an error or at the end of
// the file (errno 0 then).
bool readAll(int fd, char* buf, qint64 size, qint64 offset);

// Writes all `size` bytes at `offset`.
bool writeAll(int fd, const char* buf, qint64 size, qint64 offset);

}  // namespace qf::rt::fileio
