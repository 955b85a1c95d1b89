#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

#include "runtime/fs/resolve.h"

namespace qf::rt {

// Names as the program gives them ("LAYOUT.DBF", "prayers", a path) turned
// into absolute paths: matched without regard to letter case, relative names
// taken from the start folder, "." and ".." taken out by the letters alone.
QString resolveFile(const QString& name);
// A table's file: ".dbf" is added to a name without extension.
QString tableFilePath(const QString& name);
// An index file: ".ntx" is added to a name without extension.
QString indexFilePath(const QString& name);
// The memo file beside a table file: same name, extension ".dbt".
QString memoFilePath(const QString& tableFile);
// The name of the file `path` without its folder and its last extension
// ("LAYOUT" of "/data/LAYOUT.DBF").
QString baseNameOf(const QString& path);

// Why the name resolved as `file` holds no ordinary file now (looked at
// through its folder's handle), in words that follow the name in a
// message: "it is not an ordinary file but a pipe" (a folder, a device, a
// socket), past a link "it is a link to <its text>, which is not an
// ordinary file but a folder" or "..., which does not exist", as
// notAnOrdinaryFile tells it. Empty for an ordinary file.
QString notAFileWords(const Resolved& file);

// The file helpers of the maintenance commands. Each resolves its names
// once (rt::resolve: a link followed where the link rule lets it be, a link
// to nothing standing for the file it points to) and acts through the
// folder that holds the file. None of them shows anything; false means not
// done.

// Whether `name` stands for an ordinary file.
bool fileExists(const QString& name);
// Removes the name `name` where it stands for an ordinary file: a link as
// the link itself, never the file it leads to.
bool fileErase(const QString& name);
// Moves the ordinary file `from` (no link) to where `to` stands for: onto
// the file a link there points to, which is made where it points, the link
// staying. Never over a file: false where `to` holds one.
bool fileRename(const QString& from, const QString& to);
// Copies the file `from` stands for over the file `to` stands for (where a
// link there leads, the link staying), through a work file beside it, so
// that it is either the old file or a complete copy. A replaced file keeps
// its mode and owner; a new one gets the permissions of `from`. The copy
// keeps the modification time of `from`; a full disk is said so in `error`.
bool fileCopy(const QString& from, const QString& to, QString* error = nullptr);
// Copies the ordinary file `name` of the folder `from` (never through a
// link: a link is refused as what it is) to the name `toName` of `to`, one
// the program makes, as fileCopy copies: through a work file that takes the
// name whole, dated as the file copied, with the mode of the ordinary file
// it replaces (a new one: that of the file copied; with `modeOf`, that
// file's where it is an ordinary one), read left only to those who could
// read the file copied; with `readIn` (the folder the copy is to be read
// in, out of the folders of the file copied: a backup's), also from each
// who may reach that folder and could not reach the file copied, entering
// each folder from the root to it. With Replace::Never the
// copy takes the name only where nothing has it (EEXIST); with Allowed it
// replaces what is there as a name, never following a link. False with
// `error` ("Cannot copy <from> to <to>: <why>", a full disk as such), errno
// the cause, and nothing of the copy left.
bool copyFile(const Folder& from, const QString& name, const Folder& to, const QString& toName,
              Folder::Replace replace, QString* error = nullptr, const Resolved* modeOf = nullptr,
              const Folder* readIn = nullptr);
// The test harness's full disk for copies: while a hook is set, each copy
// it answers true for fails with ENOSPC. An empty hook ends it.
void setCopyFault(std::function<bool(const QString& from, const QString& to)> fault);
// Date and time of the last change of the file `name` stands for; invalid
// when it stands for no ordinary file.
QDateTime fileChanged(const QString& name);

}  // namespace qf::rt
