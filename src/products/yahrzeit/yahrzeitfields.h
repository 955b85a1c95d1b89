#pragma once

#include <QChar>

#include "editor/objectdescriptor.h"

namespace qf {

// Where a yahrzeit text field keeps its dedication: "0" none, "1" the
// Hebrew date of death, "2" the 20 anniversary dates, "3" the first 10,
// "4" the second 10.
inline constexpr int kDedicationPosition = 79;

inline QChar dedicationCode(const ObjectDescriptor& d) {
    return d.at(kDedicationPosition);
}

}  // namespace qf
