#pragma once

#include <QString>

#include "editor/productprofile.h"

namespace qf {

// The last format code and design name chosen in the grave-marker editor
// in this run.
inline QString GCLASTFORMATGM;
inline QString GCLASTLAYOUTGM;

// The grave-marker editor: the shared editor with the fold-over and
// tent-sign formats and the form sizes of the two-marker sheet.
const ProductProfile& graveMarkersProfile();

// The form sizes the print dialog offers for a format: three for "GM01"
// (two a page, the top one alone, the small form in landscape), none for
// the others.
PrintForms graveMarkerForms(const QString& format);

}  // namespace qf
