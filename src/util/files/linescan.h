#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace qf::util {

// The maximum of a line read when none is given.
constexpr quint32 kDefaultLineMaximum = 256;

struct LineScan {
    QByteArray line;
    qsizetype consumed = 0;  // bytes used from the start, line end included
};

// The first line of `data`, which holds the bytes a line read may consume.
// Only CR LF ends a line; it is consumed and not part of the line. A lone LF,
// and a CR followed by anything but LF, stay in the line; a CR that is the
// last byte of `data` is consumed and dropped.
LineScan scanLine(QByteArrayView data);

}  // namespace qf::util
