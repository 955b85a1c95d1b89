#pragma once

#include <QString>

namespace qf::rt {

class Folder;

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

// The name `name` has in the folder `folder` by the same rule, asked through
// its handle: `name` itself where anything has that name (a link too), else
// a name there equal to it ignoring letter case, else `name` in lower case.
QString nameIn(const Folder& folder, const QString& name);

// True when `name` resolves to an existing file or folder.
bool pathExists(const QString& name, const QString& base = QString());

// The text of a path, worked on as text only: nothing here looks at the
// disk but absolutePath(), which asks for the working folder.
//
// `path` without repeated '/', "." or a ".." that follows a name (each goes
// with the name before it); "/" stays, "" stays "", a relative path that
// cancels out is ".".
QString cleanPath(const QString& path);
// `path` made absolute against the working folder, then cleaned.
QString absolutePath(const QString& path);
// The folder `path` names its last name in, absolute ("/" for "/x").
QString folderOf(const QString& path);
// The last name of `path` once cleaned ("" for "/").
QString fileNameOf(const QString& path);
// `name` in the folder `folder`: one '/' between, `folder` cleaned.
QString pathIn(const QString& folder, const QString& name);

}  // namespace qf::rt
