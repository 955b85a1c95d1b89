#pragma once

#include <QString>

#include "runtime/fs/pathtext.h"

namespace qf::rt {

class Folder;

// Finds the file or folder `name` without regard to letter case, relative to
// `base` (the start folder when empty) unless it is absolute. Each component
// that exists in some letter case takes the case found on disk; the first
// component that does not exist ends the search and the rest is kept, with the
// file name put in lower case. So the answer names the existing file when
// there is one, and otherwise the lower-case name a new file must get, never
// a second name that differs from an existing one only in case.
QString resolvePath(const QString& name, const QString& base = QString());

// The name `name` has in the folder `folder` by the same rule, asked through
// its handle: `name` itself where anything has that name (a link too), else
// a name there equal to it ignoring letter case, else `name` in lower case.
QString nameIn(const Folder& folder, const QString& name);

// True when `name` resolves to an existing file or folder.
bool pathExists(const QString& name, const QString& base = QString());

}  // namespace qf::rt
