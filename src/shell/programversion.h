#pragma once

#include <QString>

namespace qf::shell {

// The file whose version the caption and the About box show: quillapp.exe
// in the start folder when it is there, else our own running program, which
// carries the same version block.
QString programVersionFile();

// The product version text of that file; empty when it has none.
QString programVersion();

}  // namespace qf::shell
