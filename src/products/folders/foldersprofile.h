#pragma once

#include <QString>

#include "editor/productprofile.h"

namespace qf {

// The last format code and design name chosen in the folder editor in
// this run.
inline QString GCLASTFORMATFO;
inline QString GCLASTLAYOUTFO;

// The service-folder editor: the shared editor with a centre fold line.
const ProductProfile& foldersProfile();

}  // namespace qf
