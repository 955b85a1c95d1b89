/*
 * Maps errno values to DOS error numbers, and those numbers to English text. The kind of call that
 * failed is part of the mapping, because the same errno can mean different things for a read, a
 * write or another call. Both functions are plain lookups that keep no state between calls, and
 * both have a fallback for values they do not list.
 */
#include "util/files/doserror.h"

#include <cerrno>

namespace qf::util {

quint32 dosErrorFromErrno(int err, FileCall call) {
    if (err == 0) return kDosOk;
    // Decided before the switch, so the errno no longer matters for a seek; the ESPIPE case below
    // serves the other kinds of call.
    if (call == FileCall::Seek) return kDosSeekError;
    switch (err) {
        case ENOENT:
            return kDosFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return kDosPathNotFound;
        case EMFILE:
        case ENFILE:
            return kDosTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
            return kDosAccessDenied;
        case EBADF:
            // The object's descriptor is valid while open, so a refused read or
            // write means the file was opened without that access.
            return call == FileCall::Read || call == FileCall::Write ? kDosAccessDenied
                                                                     : kDosInvalidHandle;
        case ENOMEM:
            return kDosNotEnoughMemory;
        case EROFS:
            return kDosWriteProtected;
        case ESPIPE:
            return kDosSeekError;
        case EBUSY:
        case ETXTBSY:
            return kDosSharingViolation;
        case EEXIST:
            return kDosFileExists;
        case EINVAL:
            return kDosInvalidParameter;
        case ENOSPC:
        // An exhausted disk quota is reported like a full disk.
        case EDQUOT:
            return kDosDiskFull;
        case EIO:
            // Other calls count as writes here, whereas in the default case they become a general
            // failure.
            return call == FileCall::Read ? kDosReadFault : kDosWriteFault;
        case EFBIG:
            return kDosWriteFault;
        default:
            return call == FileCall::Read    ? kDosReadFault
                   : call == FileCall::Write ? kDosWriteFault
                                             : kDosGeneralFailure;
    }
}

QString dosErrorText(quint32 code) {
    // Order is free, as the search compares codes one by one; a new code needs a row here to get
    // its own text.
    static const struct {
        quint32 code;
        const char* text;
    } kTexts[] = {
        {kDosOk, "No error"},
        {1, "Invalid function"},
        {kDosFileNotFound, "File not found"},
        {kDosPathNotFound, "Path not found"},
        {kDosTooManyOpenFiles, "Too many open files"},
        {kDosAccessDenied, "Access denied"},
        {kDosInvalidHandle, "Invalid handle"},
        {kDosNotEnoughMemory, "Not enough memory"},
        {kDosInvalidAccess, "Invalid access code"},
        {kDosWriteProtected, "Disk is write-protected"},
        {kDosSeekError, "Seek error"},
        {kDosWriteFault, "Write fault"},
        {kDosReadFault, "Read fault"},
        {kDosGeneralFailure, "General failure"},
        {kDosSharingViolation, "Sharing violation"},
        {kDosFileExists, "File exists"},
        {kDosInvalidParameter, "Invalid parameter"},
        {kDosDiskFull, "Disk Full"},
        {kDosReadPastEof, "EOF was already reached when a read was tried"},
    };
    for (const auto& t : kTexts)
        if (t.code == code) return QString::fromLatin1(t.text);
    // For example, 7 has no row and reads "DOS error 7".
    return QStringLiteral("DOS error %1").arg(code);
}

}  // namespace qf::util
