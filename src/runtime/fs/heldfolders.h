#pragma once

// The folders the clerk or the IT configured, held for the run: the start
// folder and the data (network) folder, each walked once from the root and
// kept open. Every later walk of a path at or below one of them
// (walkToFolder, and so Folder::open, resolve, a table's open) starts at its
// handle, never at the root again: a folder another member renames away and
// replaces with a folder of its own under the name is never entered, and
// every step of the run goes on in the folder the clerk configured.

#include <QString>
#include <QStringList>
#include <vector>

#include "runtime/fs/folder.h"

namespace qf::rt {

enum class HeldFolder { Start, Data };

// Holds the folder `path` as `which`, walked from the root (walkToFolder) the
// first time: the same path held already stays as it is (walked again only
// where the folder held was deleted), another (a network folder set anew)
// takes its place, an empty one lets go. False with `why`
// and errno where the folder cannot be opened: nothing is held as `which`
// then, and the next hold walks again.
bool holdFolder(HeldFolder which, const QString& path, QString* why = nullptr);

// A second handle on the held folder that is `path` (absolute, clean) or the
// one nearest to it on the way, named by its path, with `rest` the names of
// `path` below it; an invalid Folder where none is held on the way. A held
// folder whose last name was removed (the folder deleted) is walked again
// from the root.
Folder heldFolderOn(const QString& path, QStringList* rest);

// A second handle on each folder held now, the start folder first; a data
// folder that is the start folder (device and inode) once.
std::vector<Folder> heldFolders();

}  // namespace qf::rt
