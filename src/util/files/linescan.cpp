/*
 * Finds the first line in one pass, holding each CR back until the next byte decides what it is.
 */
#include "util/files/linescan.h"

namespace qf::util {

LineScan scanLine(QByteArrayView data) {
    LineScan out;
    bool pendingCr = false;
    for (const char c : data) {
        ++out.consumed;
        if (pendingCr) {
            if (c == '\n') return out;
            out.line += '\r';
            pendingCr = false;
        }
        // In CR CR LF the first CR joins the line and the second is held.
        if (c == '\r')
            pendingCr = true;
        else
            out.line += c;
    }
    return out;
}

}  // namespace qf::util
