#pragma once

#include <QString>
#include <QtGlobal>

namespace qf::util {

// DOS error numbers the file objects record, and the two codes of their own
// beyond the DOS range.
enum DosError : quint32 {
    kDosOk = 0,
    kDosFileNotFound = 2,
    kDosPathNotFound = 3,
    kDosTooManyOpenFiles = 4,
    kDosAccessDenied = 5,
    kDosInvalidHandle = 6,
    kDosNotEnoughMemory = 8,
    kDosInvalidAccess = 12,
    kDosWriteProtected = 19,
    kDosSeekError = 25,
    kDosWriteFault = 29,
    kDosReadFault = 30,
    kDosGeneralFailure = 31,
    kDosSharingViolation = 32,
    kDosFileExists = 80,
    kDosInvalidParameter = 87,
    kDosDiskFull = 256,
    kDosReadPastEof = 257,
};

// Which kind of call failed: an I/O error is a read or a write fault, and
// every refused seek is a seek error.
enum class FileCall { Other, Read, Write, Seek };

// The DOS error number for `err` (an errno value) after a failed `call`;
// 0 for 0.
quint32 dosErrorFromErrno(int err, FileCall call = FileCall::Other);

// The readable text of a recorded code; numbers without a text of their own
// read "DOS error <n>".
QString dosErrorText(quint32 code);

}  // namespace qf::util
