#pragma once

#include <QString>

#include "editor/editorlaunch.h"
#include "editor/productprofile.h"

namespace qf {

// The last format code and design name chosen in the register-book editor
// in this run.
inline QString GCLASTFORMATRB;
inline QString GCLASTLAYOUTRB;

// The register-book page editor: the shared editor with a page-size marker
// and a left-margin guide, its canvas menu RDMENU, and the page size of the
// marker on paper.
const ProductProfile& regBookProfile();

// The editor the shell opens for the profile: a REGBOOK.
EditorWindow* makeRegBook(const ProductProfile& profile, const QString& startKey,
                          shell::STANDARDSHELLWINDOW& shell);

}  // namespace qf
