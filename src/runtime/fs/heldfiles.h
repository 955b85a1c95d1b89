#pragma once

// The files the program holds, known by what they are: every name of a held
// kind (heldnames.h) in the folders held for the run (the start folder and
// the data folder, heldfolders.h) and in their kept folders, each as its
// links lead now, by device and inode. A step that writes or replaces a
// file asks here whether the file it reaches is one of them under another
// name than the one it was given: a link in a backup folder or a print's
// folder to the live prayers' index, a print to the file a live table's
// link leads to. The whole-file write and the table replace ask it; Backup
// and Restore take the files as their live set.

#include <sys/types.h>

#include <QString>
#include <optional>
#include <vector>

#include "runtime/fs/heldnames.h"
#include "runtime/fs/resolve.h"

namespace qf::rt {

// One file the program holds, and the held name that leads to it.
struct HeldFile {
    dev_t device = 0;  // the file itself, links followed
    ino_t inode = 0;
    dev_t nameDevice = 0;  // the folder that holds the held name
    ino_t nameInode = 0;
    QString name;       // the held name in that folder
    QString path;       // the held name's path
    bool link = false;  // the held name is a link
    const HeldName* kind = nullptr;

    // What the file is, after "which is " or "it is ": "<path>, <what>",
    // past a link "the file <path> leads to, <what>".
    QString shown() const;
};

// Every file the program holds now, each looked at once: a name of a held
// kind in a held folder or in one of its kept folders that leads to an
// ordinary file. Empty where no folder is held.
std::vector<HeldFile> heldFilesNow();

// The file the program holds that the step writing `file` (as the resolver
// reached it, `file.asked` the name it was given) would write into or
// replace under another name than its own: the file under `file`'s name now is one
// of heldFilesNow() and `file.asked` is none of the held names that lead to
// it. nullopt where it is none, or where the step means the held file's kind
// (`meant`: a record's own write, the upgrade's index).
std::optional<HeldFile> heldFileReached(const Resolved& file,
                                        std::optional<HeldName::Kind> meant = std::nullopt);

// Why a step may not write `file`: "it is <held>" or "it is a link to
// <text>, which is <held>" (HeldFile::shown), errno EPERM; empty where
// heldFileReached finds none.
QString heldFileRefusal(const Resolved& file, std::optional<HeldName::Kind> meant = std::nullopt);

}  // namespace qf::rt
