#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

#include "runtime/fs/faultpoint.h"

namespace qf::rt::fileio {

// The system's text for the current errno.
QString sysError();

// Sets *error (when one is asked for) to `text` and returns false.
bool fail(QString* error, const QString& text);

// Positioned reads and writes that go on after short transfers and EINTR.

// Reads up to `size` bytes at `offset`: the count read (short at the end of
// the file), or -1 on an error with errno set.
qint64 readSome(int fd, char* buf, qint64 size, qint64 offset);

// Reads exactly `size` bytes at `offset`; false on an error or at the end of
// the file (errno 0 then).
bool readAll(int fd, char* buf, qint64 size, qint64 offset);

// Writes all `size` bytes at `offset`. Each call is a fault point.
bool writeAll(int fd, const char* buf, qint64 size, qint64 offset);

// The crash harness's fault point and count (runtime/fs/faultpoint.h).
void faultPoint();
long faultPoints();
// The test harness's failing file system (runtime/fs/faultpoint.h), which
// the folder handle's renames and second names obey.
using rt::setLinkFault;
using rt::setRenameFault;

}  // namespace qf::rt::fileio
