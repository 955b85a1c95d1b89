#pragma once

#include <QString>

#include "editor/productprofile.h"

namespace qf {

// The last format code and design name chosen in a procession-tag editor
// in this run.
inline QString GCLASTFORMATHA;
inline QString GCLASTLAYOUTHA;

// The procession-tag editor: the shared editor with die-cut guides, four
// print forms and no prayer picker.
const ProductProfile& hangersProfile();

}  // namespace qf
