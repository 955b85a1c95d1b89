/*
 * Wraps one POSIX file descriptor in a file object with DOS error numbers. Reads end in
 * READBUFFER, writes in WRITEBUFFER, and most position changes in SEEK. The noted outcome of a
 * system call waits in platformError_ until __UPDATEERROR copies it to error_; setErrorCode and
 * recordClosed bypass that step. CREATE, OPEN and writes refresh size_ by seeking to the end and
 * back, and these seeks record outcomes of their own, so an earlier code must be saved to survive
 * them. Time stamps are set through the handle while the file is open and by path otherwise.
 */
#include "util/files/zelfilebin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cerrno>

#include "runtime/fs/door.h"
#include "runtime/fs/faultpoint.h"
#include "runtime/fs/flushwatch.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/resolve.h"
#include "util/files/dosdatetime.h"
#include "util/files/linescan.h"

namespace qf::util {

namespace {

constexpr quint32 kDefaultReadCount = 2048;
constexpr quint32 kReadStep = 1u << 20;

// Reads until `count` bytes or the end; the bytes read, -1 on an error.
qint64 readFully(int fd, char* to, qint64 count) {
    qint64 done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd, to + done, size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        // Bytes already read win over the error: the caller gets a short count, and -1 only when
        // nothing was read.
        if (n < 0) return done > 0 ? done : -1;
        if (n == 0) break;
        done += n;
    }
    return done;
}

// Writes all `count` bytes; the bytes written before an error, with errno
// set, or -1 when none were.
qint64 writeFully(int fd, const char* from, qint64 count) {
    qint64 done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, from + done, size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 also ends the loop, which would otherwise spin without progress.
        if (n <= 0) return done > 0 ? done : -1;
        done += n;
    }
    return done;
}

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// The last-write time of `path` as a local date and time; invalid when the
// file cannot be found.
QDateTime modified(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::stat(native(path).constData(), &st) != 0) return {};
    // Fractions of a second are dropped here.
    return QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
}

// The two times utimensat and futimens take: access time left alone, write
// time set.
bool writeTimes(quint32 dateTime, timespec (&times)[2]) {
    const std::optional<QDateTime> local = fromDosDateTime(dateTime);
    if (!local) return false;
    times[0].tv_sec = 0;
    // UTIME_OMIT makes the kernel ignore this entry, so the access time stays as it is.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(local->toSecsSinceEpoch());
    times[1].tv_nsec = 0;
    return true;
}

// The file `path` opened to write through the door (a file the program
// holds is none of these), to read it too unless `writeOnly`, made with
// `mode` where nothing has the name and `make`, emptied where it is there
// and `empty`; -1 with errno.
int openWritable(const QString& path, bool writeOnly, bool make, bool empty, mode_t mode) {
    const std::optional<rt::Resolved> file = rt::resolve(path);
    if (!file) return -1;
    const bool missing = file->found.kind == rt::NameOnDisk::Nothing;
    rt::Fd fd =
        rt::openToWrite(*file, std::nullopt,
                        missing && make ? rt::Opening{rt::Opening::New, {}, mode}
                                        : rt::Opening{rt::Opening::InPlace, {}, 0600, !writeOnly});
    // Only a file that was already there needs emptying. The descriptor returned belongs to the
    // caller, which keeps it in handle_ until closeHandle().
    if (fd && empty && !missing && ::ftruncate(fd.get(), 0) != 0) return -1;
    return fd.release();
}

}  // namespace

ZELFILEBIN::~ZELFILEBIN() {
    // A virtual call from here would no longer reach a derived class, whose part is already
    // destroyed.
    closeHandle();
}

void ZELFILEBIN::closeHandle() {
    if (handle_ == -1) return;
    const int rc = ::close(handle_);
    // Linux releases the descriptor even when close is interrupted.
    notePlatformErrno(rc == 0 || errno == EINTR, FileCall::Other);
    // Cleared even after a failed close, because a second close could hit another file that has
    // since been given the same number.
    handle_ = -1;
}

void ZELFILEBIN::notePlatformErrno(bool ok, FileCall call) {
    // Reads errno, so it must run before any other call that could change it.
    platformError_ = ok ? kDosOk : dosErrorFromErrno(errno, call);
}

QString ZELFILEBIN::fullPath() const {
    return spec_.isEmpty() ? QString() : rt::resolvePath(spec_);
}

quint32 ZELFILEBIN::__UPDATEERROR() {
    // Overwrites whatever setErrorCode or recordClosed put there, even when the platform outcome
    // is the older one.
    error_ = platformError_;
    return error_;
}

qint64 ZELFILEBIN::__UPDATESIZE() {
    if (!ISOPEN()) {
        size_ = 0;
        return 0;
    }
    // GOBOTTOM moves the position that the next read or write would use, so it is taken first and
    // restored afterwards. If the end cannot be reached, the old size stays.
    const qint64 at = POSITION();
    const qint64 end = GOBOTTOM();
    if (end >= 0) size_ = end;
    if (at >= 0) GOTO(at);
    return size_;
}

// Life cycle

int ZELFILEBIN::CREATE(quint32 attributes) {
    CLOSE();
    const QString path = fullPath();
    if (path.isEmpty()) {
        notePlatform(kDosFileNotFound);
    } else {
        // openWritable uses this mode only when it makes a new file.
        const mode_t mode = (attributes & kAttrReadOnly) ? 0444 : 0666;
        handle_ = openWritable(path, false, true, true, mode);
        notePlatformErrno(handle_ != -1, FileCall::Other);
    }
    __UPDATEERROR();
    // After a failed open this only sets the size to 0 and leaves the error code just recorded in
    // place.
    __UPDATESIZE();
    return handle_;
}

int ZELFILEBIN::OPEN(quint32 mode) {
    CLOSE();
    const QString path = fullPath();
    // Higher bits are cut off, so 0x42 opens as 2, read and write. The value 3 names no access and
    // is refused below.
    const quint32 access = mode & 3;
    if (path.isEmpty()) {
        notePlatform(kDosFileNotFound);
    } else if (access == 3) {
        notePlatform(kDosInvalidAccess);
    } else {
        // Only opening to write goes through openWritable. The final 0 is a mode that is never
        // used, since nothing is to be made.
        handle_ = access == kOpenRead ? ::open(native(path).constData(), O_RDONLY | O_CLOEXEC)
                                      : openWritable(path, access == kOpenWrite, false, false, 0);
        notePlatformErrno(handle_ != -1, FileCall::Other);
    }
    __UPDATEERROR();
    __UPDATESIZE();
    return handle_;
}

quint32 ZELFILEBIN::CLOSE() {
    if (ISOPEN()) {
        closeHandle();
        size_ = 0;
    }
    return __UPDATEERROR();
}

// Reading

quint32 ZELFILEBIN::READ(QByteArray& buffer, quint32 count) {
    if (!ISOPEN()) {
        recordClosed();
        return 0;
    }
    // The buffer shrinks to what was read, which changes the next call with count 0: a buffer of
    // 100 bytes with 30 left in the file comes back with 30, and the next call asks for 30.
    if (count == 0) count = buffer.isEmpty() ? kDefaultReadCount : quint32(buffer.size());
    buffer = READSTR(count);
    return quint32(buffer.size());
}

quint32 ZELFILEBIN::READBLOCK(void* destination, quint32 count) {
    if (count == 0) return 0;
    return READBUFFER(destination, count);
}

quint32 ZELFILEBIN::READBUFFER(void* destination, quint32 count) {
    if (!ISOPEN()) {
        recordClosed();
        return 0;
    }
    if (!destination) {
        setErrorCode(kDosInvalidParameter);
        return 0;
    }
    const qint64 n = readFully(handle_, static_cast<char*>(destination), count);
    if (n < 0)
        notePlatformErrno(false, FileCall::Read);
    else
        notePlatform(n == 0 && count > 0 ? kDosReadPastEof : kDosOk);
    __UPDATEERROR();
    return quint32(qMax<qint64>(n, 0));
}

QByteArray ZELFILEBIN::READSTR(quint32 count) {
    if (!ISOPEN()) {
        recordClosed();
        return {};
    }
    if (count == 0) count = kDefaultReadCount;
    // Grown step by step, so a large count costs only what the file holds.
    QByteArray out;
    for (;;) {
        // A count of 2500000 is read in steps of 1048576, 1048576 and 402848 bytes. A step that
        // comes back short ends the loop early.
        const quint32 step = qMin(count - quint32(out.size()), kReadStep);
        const qsizetype at = out.size();
        out.resize(at + step);
        const quint32 n = READBUFFER(out.data() + at, step);
        out.resize(at + n);
        if (n < step || quint32(out.size()) == count) break;
    }
    // The end met by a later step is no failure when bytes were read.
    if (!out.isEmpty() && ERRORCODE() == kDosReadPastEof) setErrorCode(kDosOk);
    return out;
}

quint32 ZELFILEBIN::READTEXT(QByteArray& buffer, quint32 count) {
    return READ(buffer, count);
}

QByteArray ZELFILEBIN::READLINE(quint32 maximum) {
    if (!ISOPEN()) {
        recordClosed();
        return {};
    }
    if (maximum == 0) maximum = kDefaultLineMaximum;
    const QByteArray chunk = READSTR(maximum);
    // Saved because SEEK below replaces the error code with its own outcome.
    const quint32 outcome = ERRORCODE();
    // For the chunk "ab\r\ncd" the scan consumes 4 of 6 bytes, so the position goes back by 2 and
    // the next call starts at "cd".
    const LineScan scan = scanLine(chunk);
    // Give back what the line did not consume.
    if (scan.consumed < chunk.size()) SEEK(scan.consumed - chunk.size(), 1);
    setErrorCode(outcome);
    return scan.line;
}

quint8 ZELFILEBIN::READBYTE() {
    const QByteArray b = READSTR(1);
    // A zero byte and the end of the file both give 0; ERRORCODE tells them apart, being 257 at
    // the end.
    return b.isEmpty() ? 0 : quint8(b[0]);
}

qint16 ZELFILEBIN::READSHORT() {
    const QByteArray b = READSTR(2);
    // The bytes 34 12 give 0x1234, and FF FF gives -1.
    return b.size() < 2 ? 0 : qFromLittleEndian<qint16>(b.constData());
}

qint16 ZELFILEBIN::READWORD() {
    return READSHORT();
}

qint32 ZELFILEBIN::READLONG() {
    const QByteArray b = READSTR(4);
    return b.size() < 4 ? 0 : qFromLittleEndian<qint32>(b.constData());
}

qint32 ZELFILEBIN::READDWORD() {
    return READLONG();
}

// Writing

quint32 ZELFILEBIN::WRITE(const QByteArray& data, quint32 count) {
    // The count is capped at the length of the data, so a larger one cannot read past its end.
    const quint32 n = count == 0 ? quint32(data.size()) : qMin(count, quint32(data.size()));
    return WRITEBUFFER(data.constData(), n);
}

quint32 ZELFILEBIN::WRITELINE(const QByteArray& data, quint32 count) {
    // Built as one array so that text and line end go out in one WRITE: "abc" with count 2 writes
    // "ab\r\n" and returns 4. It is never empty, even for empty data.
    const QByteArray line = (count == 0 ? data : data.left(count)) + "\r\n";
    return WRITE(line);
}

quint32 ZELFILEBIN::WRITETEXT(const QByteArray& data, quint32 count) {
    return WRITE(data, count);
}

quint32 ZELFILEBIN::WRITEBLOCK(const void* source, quint32 count) {
    if (count == 0) return 0;
    return WRITEBUFFER(source, count);
}

quint32 ZELFILEBIN::WRITEBUFFER(const void* source, quint32 count) {
    if (!ISOPEN()) {
        recordClosed();
        return 0;
    }
    if (!source && count > 0) {
        setErrorCode(kDosInvalidParameter);
        return 0;
    }
    const qint64 n = writeFully(handle_, static_cast<const char*>(source), count);
    // A partial write is recorded as a failure, while the result still tells how many bytes were
    // written.
    notePlatformErrno(n == qint64(count), FileCall::Write);
    // The refresh seeks record their own outcome; a failed write keeps its.
    const quint32 outcome = __UPDATEERROR();
    __UPDATESIZE();
    if (outcome != kDosOk) setErrorCode(outcome);
    return quint32(qMax<qint64>(n, 0));
}

quint32 ZELFILEBIN::COMMIT() {
    if (!ISOPEN()) {
        recordClosed();
        return ERRORCODE();
    }
    notePlatformErrno(rt::syncFile(handle_, fullPath()), FileCall::Write);
    return __UPDATEERROR();
}

quint64 ZELFILEBIN::COPYFROM(ZELFILEBIN& source, quint64 count) {
    if (!ISOPEN()) {
        recordClosed();
        return 0;
    }
    QByteArray chunk(kCopyChunk, Qt::Uninitialized);
    quint64 copied = 0;
    while (copied < count) {
        // The chunk size bounds the value, so the 64-bit remainder fits the 32-bit count. A count
        // of 70000 is copied as 32000, 32000 and 6000.
        const quint32 want = quint32(qMin<quint64>(kCopyChunk, count - copied));
        const quint32 got = source.READBUFFER(chunk.data(), want);
        if (got == 0) {
            // A closed source ends up here too, and its error 6 is passed on. The source's end is
            // no error.
            const quint32 why = source.ERRORCODE();
            if (why != kDosOk && why != kDosReadPastEof) setErrorCode(why);
            break;
        }
        const quint32 put = WRITEBUFFER(chunk.constData(), got);
        copied += put;
        // A short read is taken as the end of the source, without another read to confirm it.
        if (put < got || got < want) break;
    }
    return copied;
}

// Position

qint64 ZELFILEBIN::SEEK(qint64 offset, int origin) {
    if (!ISOPEN()) {
        recordClosed();
        return 0;
    }
    const int whence = origin == 0 ? SEEK_SET : origin == 2 ? SEEK_END : SEEK_CUR;
    // lseek accepts a position behind the end; the file grows only when something is written
    // there.
    const off_t at = ::lseek(handle_, off_t(offset), whence);
    notePlatformErrno(at >= 0, FileCall::Seek);
    __UPDATEERROR();
    return at < 0 ? -1 : qint64(at);
}

qint64 ZELFILEBIN::TELL() {
    if (!ISOPEN()) {
        recordClosed();
        return 0;
    }
    // Moves nothing and notes no outcome, so __UPDATESIZE can ask for the position without
    // changing the error code.
    const off_t at = ::lseek(handle_, 0, SEEK_CUR);
    return at < 0 ? -1 : qint64(at);
}

qint64 ZELFILEBIN::GOTO(qint64 position) {
    return SEEK(position, 0);
}

qint64 ZELFILEBIN::GOTOP() {
    return SEEK(0, 0);
}

qint64 ZELFILEBIN::GOBOTTOM() {
    return SEEK(0, 2);
}

qint64 ZELFILEBIN::POSITION() {
    return TELL();
}

qint64 ZELFILEBIN::POSITION(qint64 position) {
    return SEEK(position, 0);
}

void ZELFILEBIN::REWIND() {
    if (!ISOPEN()) {
        recordClosed();
        return;
    }
    // Calls lseek directly, so unlike GOTOP it does not pass through a SEEK replaced by a derived
    // class.
    notePlatformErrno(::lseek(handle_, 0, SEEK_SET) == 0, FileCall::Seek);
    __UPDATEERROR();
}

bool ZELFILEBIN::EOF_() {
    if (!ISOPEN()) {
        recordClosed();
        return true;
    }
    struct stat st {};
    const off_t at = ::lseek(handle_, 0, SEEK_CUR);
    // A failed query counts as the end, so a loop that reads until EOF_ stops. The size is asked
    // from the system each time, not taken from size_.
    if (at < 0 || ::fstat(handle_, &st) != 0) return true;
    return at >= st.st_size;
}

// State

bool ZELFILEBIN::EXIST() const {
    const QString path = fullPath();
    // This is true for a folder of that name as well.
    return !path.isEmpty() && QFileInfo::exists(path);
}

QString ZELFILEBIN::ERRSTRING() const {
    return dosErrorText(error_);
}

// Time stamps

QDate ZELFILEBIN::DATECHANGED() const {
    return modified(fullPath()).date();
}

QString ZELFILEBIN::TIMECHANGED() const {
    const QDateTime at = modified(fullPath());
    return at.isValid() ? at.time().toString(QStringLiteral("hh:mm:ss")) : QString();
}

QDate ZELFILEBIN::DATECHANGED(const QDate& date) {
    if (spec_.isEmpty()) return {};
    // The time is the low word and the date the high one: 12:00:00 is 0x6000 and 1 September 2024
    // is 0x5921, giving 0x59216000. The time on file passes through its DOS form, so an odd second
    // is not kept.
    setWriteTime(quint32(MAKELONG_LONG(TIMETODOSTIME(TIMECHANGED()), DATETODOSDATE(date))));
    return DATECHANGED();
}

QString ZELFILEBIN::TIMECHANGED(const QString& time) {
    if (spec_.isEmpty()) return {};
    setWriteTime(quint32(MAKELONG_LONG(TIMETODOSTIME(time), DATETODOSDATE(DATECHANGED()))));
    // Read back from the file, so a refused change shows as the old time.
    return TIMECHANGED();
}

bool ZELFILEBIN::setWriteTime(quint32 dateTime) {
    if (ISOPEN()) return __SETDATETIME(dateTime);
    // A closed file is stamped by its name in its folder, as the walk reaches
    // it (a link followed only where the link rule lets it be): no handle of
    // any access mode is needed for that. Whatever is put under the name
    // after it was resolved is stamped itself, never followed.
    timespec times[2];
    if (!writeTimes(dateTime, times)) return false;
    const QString path = fullPath();
    if (path.isEmpty()) return false;
    const std::optional<rt::Resolved> file = rt::resolve(path);
    if (!file) return false;
    rt::reachStep(QStringLiteral("write time resolved"), file->path());
    return ::utimensat(file->folder.fd(), native(file->name).constData(), times,
                       AT_SYMLINK_NOFOLLOW) == 0;
}

quint32 ZELFILEBIN::__GETDATETIME() {
    struct stat st {};
    // The descriptor is asked, not the path, so the answer concerns the open file even if its name
    // has changed.
    if (!ISOPEN() || ::fstat(handle_, &st) != 0) return 0;
    return toDosDateTime(QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec));
}

bool ZELFILEBIN::__SETDATETIME(quint32 dateTime) {
    timespec times[2];
    if (!ISOPEN() || !writeTimes(dateTime, times)) return false;
    // Sets the stamp on the open file itself, whatever its name refers to by now.
    return ::futimens(handle_, times) == 0;
}

bool ZELFILEBIN::__SETDATETIME2(quint16 date, quint16 time) {
    return __SETDATETIME(quint32(MAKELONG_LONG(time, date)));
}

}  // namespace qf::util
