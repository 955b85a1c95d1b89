/*
 * Moves and reports a file's position through one virtual routine, SEEK64, on which SEEK, TELL and
 * FTELL64 all rest, and splits a number into two 32-bit halves.
 */
#include "util/files/zelfilebin64.h"

#include <unistd.h>

#include <cmath>
#include <limits>

namespace qf::util {

qint64 ZELFILEBIN64::SEEK64(qint64 offset, int method) {
    if (!ISOPEN()) {
        recordClosed();
        return 0;
    }
    const int whence = method == 0   ? SEEK_SET
                       : method == 1 ? SEEK_CUR
                       : method == 2 ? SEEK_END
                                     : -1;
    // An unknown method never reaches lseek and takes the refusal path below, so the position
    // stays put.
    const off_t at = whence == -1 ? off_t(-1) : ::lseek(handle_, off_t(offset), whence);
    if (at < 0) {
        setErrorCode(kDosSeekError);
        return -1;
    }
    return qint64(at);
}

qint64 ZELFILEBIN64::FTELL64() {
    return SEEK64(0, 1);
}

qint64 ZELFILEBIN64::SEEK(qint64 offset, int origin) {
    return SEEK64(offset, origin);
}

qint64 ZELFILEBIN64::TELL() {
    if (!ISOPEN()) {
        recordClosed();
        return 0;
    }
    return FTELL64();
}

Int64Parts FLOATTOINT64PARTS(double value) {
    qint64 whole = 0;
    // NaN would pass both range tests, and casting it is undefined, so it goes first. 2^63 is
    // already too large while -2^63 still fits, hence >= above and < below.
    if (std::isnan(value))
        whole = 0;
    else if (value >= 9223372036854775808.0)
        whole = std::numeric_limits<qint64>::max();
    else if (value < -9223372036854775808.0)
        whole = std::numeric_limits<qint64>::min();
    else
        whole = qint64(std::trunc(value));
    // -1.5 is cut to -1, which gives 0xFFFFFFFF in both halves.
    const quint64 bits = quint64(whole);
    return {quint32(bits & 0xFFFFFFFFu), quint32(bits >> 32)};
}

}  // namespace qf::util
