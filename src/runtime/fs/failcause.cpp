#include "runtime/fs/failcause.h"

#include <cerrno>
#include <cstring>

namespace qf::rt {

FailCause failCauseOf(int error, FailCause otherwise) {
    switch (error) {
        case EROFS:
            return FailCause::ReadOnly;
        case EACCES:
        case EPERM:
            return FailCause::NoRight;
        case ENOSPC:
        case EDQUOT:
            return FailCause::NoRoom;
        // A write past the limit on a file's size (ulimit -f), which the
        // program takes as a failed write instead of its end by SIGXFSZ.
        case EFBIG:
            return FailCause::TooLarge;
        case EISDIR:
        case ENOTDIR:
        case ELOOP:
        case EINVAL:  // a pipe, a device or a socket where a file was looked for
            return FailCause::NotAFile;
        case EEXIST:
            return FailCause::NameTaken;
        case EAGAIN:
        case EBUSY:
        case ETXTBSY:
            return FailCause::InUse;
        case EIO:
        case ENXIO:
        case ENODEV:
        case ESTALE:
        case ETIMEDOUT:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENETDOWN:
        case ENETUNREACH:
        case ENOTCONN:
        case ECONNABORTED:
        case ECONNRESET:
        case ENOLINK:
        case ENOMEDIUM:
            return FailCause::Unreached;
        default:
            return otherwise;
    }
}

FailCause writeFailCauseOf(int error) {
    return error == ENOENT ? FailCause::NotAFile : failCauseOf(error, FailCause::Damaged);
}

FailCause openFailCauseOf(int error, bool write) {
    const FailCause cause = failCauseOf(error);
    if (cause != FailCause::NoRight) return cause;
    return write ? FailCause::NoRightToChange : FailCause::NoRightToRead;
}

QString systemWords(int cause) {
    return QString::fromLocal8Bit(std::strerror(cause));
}

}  // namespace qf::rt
