#pragma once

#include <QString>

#include "editor/productprofile.h"

namespace qf {

// The last format code and design name chosen in a yahrzeit editor in this
// run; every yahrzeit editor window shares them.
inline QString GCLASTFORMATYZ;
inline QString GCLASTLAYOUTYZ;

// The yahrzeit-calendar editor: the shared editor with page guides, date
// fields and the Hebrew-dates command. It locks no shell menu item, so
// several may be open at once.
const ProductProfile& yahrzeitProfile();

// The calendars the print dialog offers at first: 8 for "YZ02", 5 for
// "YZ06", 9 for "YZ07", else 1.
int yahrzeitCountPreset(const QString& format, int itemsPerSheet);

}  // namespace qf
