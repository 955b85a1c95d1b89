#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace qf::rt {

// Names as the program gives them ("LAYOUT.DBF", "prayers", a path) turned
// into absolute paths: matched without regard to letter case, relative names
// taken from the start folder.
QString resolveFile(const QString& name);
// A table's file: ".dbf" is added to a name without extension.
QString tableFilePath(const QString& name);
// The memo file beside a table file: same name, extension ".dbt".
QString memoFilePath(const QString& tableFile);

// The file helpers of the maintenance commands. None of them shows anything;
// false means not done.
bool fileExists(const QString& name);
bool fileErase(const QString& name);
bool fileRename(const QString& from, const QString& to);
// Copies `from` over `to` through a temporary file, so `to` is either the old
// file or a complete copy. A replaced `to` keeps its mode and owner; a new
// one gets the permissions of `from`. The copy keeps the modification time
// of `from`; a full disk is said so in `error`.
bool fileCopy(const QString& from, const QString& to, QString* error = nullptr);
// The test harness's full disk for copies: while a hook is set, each copy
// it answers true for fails with ENOSPC. An empty hook ends it.
void setCopyFault(std::function<bool(const QString& from, const QString& to)> fault);
// Date and time of the last change; invalid when the file does not exist.
QDateTime fileChanged(const QString& name);

}  // namespace qf::rt
