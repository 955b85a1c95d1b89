#pragma once

#include <QString>

#include "editor/productprofile.h"

namespace qf {

// The last format code and design name chosen in the prayer-card editor
// in this run.
inline QString GCLASTFORMATPC;
inline QString GCLASTLAYOUTPC;

// The prayer-card editor, the reference product.
const ProductProfile& prayerCardsProfile();

// Registers the shell command OURDATAWINDOW: the prayer-card editor opened
// as its menu command opens it, then switched to preview (form view).
void registerOurDataWindow();

}  // namespace qf
