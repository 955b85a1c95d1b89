#pragma once

#include <QPageSize>
#include <QString>
#include <QVariantList>

class QPagedPaintDevice;

namespace qf {

// The paper for a sheet of `length` by `width` tenths of a millimetre:
// legal for 3556 by 2159 in either order, otherwise a custom size of that
// width and length. Invalid for sizes without area.
QPageSize paperSizeFor(int length, int width);

// Puts that paper into the printing device; false when the sizes have no
// area or the device refuses the paper.
bool _SETPAPERSIZE(QPagedPaintDevice& device, int length, int width);

// Stores a format's saved print adjustments from the editor's format array
// (1-based entries 28 horizontal and 29 vertical in 1/32 inch, 30 scale in
// percent) into the stock-formats record of `formatCode` (XDEV, YDEV, SDEV),
// under a lock of that record. False, writing nothing, when the table cannot
// be opened, the code is not there, the record is locked elsewhere or the
// array is short; the caller reports it. `error` stays empty only when the
// code is not there.
bool _UPDATEADJ(const QVariantList& formatArray, const QString& formatCode,
                QString* error = nullptr);

}  // namespace qf
