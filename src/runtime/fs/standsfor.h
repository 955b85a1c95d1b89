#pragma once

#include <QString>

namespace qf::rt {

// The file the name `path` stands for, for a step that replaces it: where
// `path` is a symbolic link (or a chain of them) that leads to something,
// the path of what it leads to, so that the replace writes that file and the
// link stays as the clerk or the IT made it; otherwise `path` as given (an
// ordinary file, a name nothing has, a link to nothing or in a circle).
QString fileStandsFor(const QString& path);

// Why a file cannot be replaced through the link `path`: where a link on
// the way is one this user could not have made (linkRefusal's words, errno
// EPERM), or the folder of the file it leads to may not be written, "it is a
// link to <file>, and <why>" (writeRefusal of that folder), for a message
// that names `path` first. Empty for a name that is no link, or whose
// file's folder may be written; errno holds the cause otherwise. The step
// that replaces the file refuses with it, before it writes anything.
QString replaceThroughLinkRefusal(const QString& path);

}  // namespace qf::rt
