#pragma once

#include <QString>

#include "editor/productprofile.h"

namespace qf {

// The last format code and design name chosen in the program editor in
// this run.
inline QString GCLASTFORMATPG;
inline QString GCLASTLAYOUTPG;

// The memorial-program editor: fold guides by format, and on the tabbed
// formats a tab line and tab ruler; legal paper for the 8.5 x 14 sheet.
// Its editor is PROGRAMS (makePrograms).
const ProductProfile& programsProfile();

}  // namespace qf
