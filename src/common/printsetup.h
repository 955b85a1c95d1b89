#pragma once

#include <QPageSize>
#include <QSizeF>
#include <QString>
#include <QVariantList>

class QPagedPaintDevice;

namespace qf {

// The paper for a sheet of `length` by `width` tenths of a millimetre:
// legal for 3556 by 2159 in either order, otherwise a custom size of that
// width and length. Invalid for sizes without area.
QPageSize paperSizeFor(int length, int width);

// The paper of a job printed to a file when nothing else sets one: the
// letter paper the stock formats' sheet offsets are worked out for, grown
// to `sheet` where that is larger (portrait width and length in inches; an
// empty size gives letter).
QSizeF fileSheetFor(const QSizeF& sheet = QSizeF());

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
