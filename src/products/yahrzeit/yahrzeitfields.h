#pragma once

#include <QChar>
#include <QPoint>
#include <QString>

#include "editor/objectdescriptor.h"

namespace qf {

// Where a yahrzeit text field keeps its dedication: "0" none, "1" the
// Hebrew date of death, "2" the 20 anniversary dates, "3" the first 10,
// "4" the second 10.
inline constexpr int kDedicationPosition = 79;

inline QChar dedicationCode(const ObjectDescriptor& d) {
    return d.at(kDedicationPosition);
}

// The text a field dedicated to `code` starts with: "Date", with the range
// of anniversaries on a second line; "TEXT" for any other code.
QString dedicationPlaceholder(QChar code);

// A new 50 x 50 text field at `origin`: the three type letters (alignment,
// orientation, "D"), the dedication code at 79; 10-point Courier New, bold
// and black for a dedicated field.
ObjectDescriptor dateFieldDescriptor(const QString& letters, QChar code, const QPoint& origin);

}  // namespace qf
