#pragma once

#include <QString>

#include "editor/productprofile.h"

namespace qf {

// The last format code and design name chosen in the thank-you card
// editor in this run.
inline QString GCLASTFORMATAK;
inline QString GCLASTLAYOUTAK;

// The thank-you card editor: the shared editor with a fold line and text
// mode starting on the first rich text.
const ProductProfile& acknowledgmentsProfile();

}  // namespace qf
