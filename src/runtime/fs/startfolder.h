#pragma once

#include <QString>

namespace qf::rt {

// The folder the program was started in. Every file named without a folder
// lives here. Held with a trailing '/'.
QString startFolder();

// Fixes the start folder (start-up and test fixtures), holds it for the run
// (holdFolder: every later walk of a path in it starts at that handle) and
// makes it the working directory. Returns false when the folder cannot be
// entered.
bool setStartFolder(const QString& path);

}  // namespace qf::rt
