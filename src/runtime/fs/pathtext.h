#pragma once

// Paths as text: nothing here looks at the disk but absolutePath(), which
// asks for the working folder.

#include <QString>

namespace qf::rt {

// A name as stored data and the old program give it ("LAYOUT.DBF",
// "assets\\x.bmp", "C:\\Cards\\x.bmp") turned into a '/' path. A path with a
// drive letter has no meaning here and becomes "assets/<file name>", where the
// program keeps its pictures.
QString fromWindowsPath(const QString& stored);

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
