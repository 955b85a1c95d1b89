#pragma once

#include <QString>

#include "editor/productprofile.h"

namespace qf {

// The last format code and design name chosen in the bookmark editor in
// this run.
inline QString GCLASTFORMATBK;
inline QString GCLASTLAYOUTBK;

// The bookmark editor: the shared editor as it is, with no guide.
const ProductProfile& bookmarksProfile();

}  // namespace qf
