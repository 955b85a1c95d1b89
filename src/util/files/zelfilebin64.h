#pragma once

#include "util/files/zelfilebin.h"

namespace qf::util {

// A file object whose seeks go through SEEK64: a refused seek answers -1
// with error 25, and a successful one leaves ERRORCODE alone, so after a
// write the error code is the write's own. SEEK, GOTO, GOTOP, GOBOTTOM, TELL
// and the size refresh all use it.
class ZELFILEBIN64 : public ZELFILEBIN {
public:
    using ZELFILEBIN::ZELFILEBIN;

    // Moves by `offset` from method 0 the start, 1 the position, 2 the end;
    // the new position, -1 when refused or for another method (error 25);
    // closed: error 6 and 0.
    virtual qint64 SEEK64(qint64 offset, int method);
    // SEEK64(0, 1).
    virtual qint64 FTELL64();

    qint64 SEEK(qint64 offset, int origin) override;
    // FTELL64 when open; closed: error 6 and 0.
    qint64 TELL() override;

    // 2^31 - 1, the largest size a signed 32-bit position can reach.
    static constexpr double I64EXP() { return 2147483647.0; }
};

// The low and the high 32-bit half of a number's 64-bit two's complement
// form.
struct Int64Parts {
    quint32 low = 0;
    quint32 high = 0;
    bool operator==(const Int64Parts&) const = default;
};

// Splits `value`, cut toward zero to a whole number; values beyond the
// 64-bit range give the nearest end of it, and NaN gives 0.
Int64Parts FLOATTOINT64PARTS(double value);

}  // namespace qf::util
