#pragma once

// The folders the clerk or the IT configured, held for the run: the start
// folder and the data (network) folder, each walked once from the root
// (holdFolder, resolve.h) and kept open here. Every later walk of a path at
// or below one of them (and so openFolder, resolve, a table's open) starts
// at its handle, never at the root again: a folder another member renames
// away and replaces with a folder of its own under the name is never
// entered, and every step of the run goes on in the folder the clerk
// configured. Only keeps: walks nothing.

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "runtime/fs/folder.h"

namespace qf::rt {

enum class HeldFolder { Start, Data };

// Whether the folder `path` (absolute and clean) is held as `which` already,
// open and not deleted since; where it is not, what is held as `which` is
// let go, so that the walk that holds it anew does not start from it.
bool heldAlready(HeldFolder which, const QString& path);

// Keeps `folder`, walked to `path` (absolute and clean), as `which`.
void keepHeld(HeldFolder which, const QString& path, Folder folder);

// The held folders deleted since they were held, let go, with the paths
// they were held as, for the walk to hold them again.
std::vector<std::pair<HeldFolder, QString>> takeRemovedHeld();

// A second handle on the held folder that is `path` (absolute, clean) or the
// one nearest to it on the way, named by its path, with `rest` the names of
// `path` below it and `realThen` (where asked) where it lay when it was held;
// an invalid Folder where none is held on the way.
Folder heldFolderOn(const QString& path, QStringList* rest, QString* realThen = nullptr);

// A second handle on each folder held now, the start folder first; a data
// folder that is the start folder (device and inode) once.
std::vector<Folder> heldFolders();

// A count that changes whenever what is held does (a folder held, let go or
// held anew), so that a caller that keeps heldFolders() knows when to ask
// again.
unsigned heldFoldersChanged();

}  // namespace qf::rt
