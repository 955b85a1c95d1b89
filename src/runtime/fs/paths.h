#pragma once

#include <QString>

namespace qf::rt {

// A name as stored data and the old program give it ("LAYOUT.DBF",
// "assets\\x.bmp", "C:\\Cards\\x.bmp") turned into a '/' path. A path with a
// drive letter has no meaning here and becomes "assets/<file name>", where the
// program keeps its pictures.
QString fromWindowsPath(const QString& stored);

// Finds the file or folder `name` without regard to letter case, relative to
// `base` (the start folder when empty) unless it is absolute. Each component
// that exists in some letter case takes the case found on disk; the first
// component that does not exist ends the search and the rest is kept, with the
// file name put in lower case. So the answer names the existing file when
// there is one, and otherwise the lower-case name a new file must get, never
// a second name that differs from an existing one only in case.
QString resolvePath(const QString& name, const QString& base = QString());

// True when `name` resolves to an existing file or folder.
bool pathExists(const QString& name, const QString& base = QString());

}  // namespace qf::rt
