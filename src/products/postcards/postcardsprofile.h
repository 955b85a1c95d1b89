#pragma once

#include <QString>

#include "editor/productprofile.h"

namespace qf {

// The last format code and design name chosen in the post-card editor in
// this run.
inline QString GCLASTFORMATPO;
inline QString GCLASTLAYOUTPO;

// The post-card editor: the shared editor with address blocks, merge fields
// and merge printing (POSTCARDS).
const ProductProfile& postCardsProfile();

// Registers the post-card product with the shell, its editor made as
// POSTCARDS.
void registerPostCards();

}  // namespace qf
