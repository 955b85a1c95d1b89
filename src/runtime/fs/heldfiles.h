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
    bool kept = false;  // the held name lies in a kept folder: a copy the program keeps
    const HeldName* kind = nullptr;

    // What the file is, after "which is " or "it is ": "<path>, <what>",
    // past a link "the file <path> leads to, <what>".
    QString shown() const;
    // How the name stands for what the program holds: a name in a kept
    // folder is a copy the program keeps, whatever it is called.
    Standing standing() const;
};

// Every file the program holds now: a name of a held kind in a held folder
// or in one of its kept folders that leads to an ordinary file. Each folder
// is listed once a run and again only where its change time changed since
// (a folder changed within a tick of the clock that stamps it is listed
// again at the next look); a name that is a link is followed again at each
// look, where it leads now. Empty where no folder is held.
std::vector<HeldFile> heldFilesNow();

// While one lives on a thread, what the program holds is looked at once for
// the steps it spans (a table's open judges its table and its memo file):
// the held folders' states read and their links followed once, and again
// only after a step of this process changed a name through a folder handle
// (namesChangedHere, folder.h), its own steps' finishing of a stopped
// replace too. Every file a step reaches is still judged by its own identity
// against that look (heldAsOther).
class HeldLook {
public:
    HeldLook();
    ~HeldLook();
    HeldLook(const HeldLook&) = delete;
    HeldLook& operator=(const HeldLook&) = delete;

private:
    HeldLook* outer_;
    bool looked_ = false;
    unsigned changes_ = 0;  // namesChangedHere() when it looked
    std::vector<HeldFile> files_;
    friend struct LookKept;
};

// What a step that asks for `file` means by it: the kind of the name asked
// (heldKindOf), wherever it lies ("layout.dbf" the layouts table,
// "merge.dbf" a table of no particular name, "card.pdf" none). That a
// backup's layouts table is never the live one is the Backup's and the
// Restore's to judge (keeping/setfiles.h); this is what the file is.
Meant meantAt(const Resolved& file);

// Of the files the program holds now, one of another kind than `meant` that
// the file of the identity `device` and `inode` is, so that a step meaning
// `meant` may not write it; nullopt where it may. The kinds a file is held
// as are those of the particular names that lead to it (layout.dbf,
// sysset.dbf, prname.ntx, quillfern.ini, ...), or, where none does, those of
// the general ones (a table, memo file or index of no particular name), and
// of those the names that are the file itself, not links, where there are
// any (a link of another kind to the address book is what is wrong, not the
// address book); a copy the program keeps or a work name it makes leads to
// it as a second name of what it holds and is none of them. A file no name
// of those is itself (only links to it, copies and work names) is held as
// the kinds of its kept copies too (a name in a kept folder, layout.olf),
// each a kind of its own that no step of another kind writes, a table of no
// particular name (merge.dbf led to layout.olf) too, though one may read it
// (`reach` Read) as the table it is; a work name is a step's own. A step that means no kind
// (`meant` none) may write no file the program holds at all. So a name of
// one kind that leads to a file held as another (prname.ntx a link or a
// second name of the address book, merge.dbf a link to the layouts table,
// both led to one store file) is refused, whoever made the link. Where the
// step replaces the name `replacing` reached rather than writing the file,
// a copy kept as a second name of the file (not a link to it) keeps the old
// file and is not written, unless it is that name.
std::optional<HeldFile> heldAsOther(dev_t device, ino_t inode, Meant meant,
                                    const Resolved* replacing = nullptr,
                                    Reach reach = Reach::Write);

// The name `file` finally takes past a link, where it is one of a held kind
// a step meaning `meant` may not give a file (mayTakeName), whatever lies
// under it or does not: a link to .qfrestore, or to the address book by the
// path of another view of its folder (a second mount shows its files under
// another device number). That name, what it is and what lies there;
// nullopt where it may, or where no link led there (the name asked is the
// step's own).
std::optional<HeldFile> heldNameReached(const Resolved& file, Meant meant);

// Of the files the program holds, one that a step meaning `meant` may not
// write or replace (or, `reach` Read, read as what it means) under the name
// `file` reached: the name it takes past a link (heldNameReached), else the
// file under it as its name holds it now (a step before may have moved the
// file the walk found away), by identity.
std::optional<HeldFile> heldFileReached(const Resolved& file, Meant meant,
                                        Reach reach = Reach::Write);

// The words of a refusal of `file` as `held`: "it is <held>" or "it is a
// link to <text>, which is <held>" (HeldFile::shown), errno EPERM.
QString heldRefusal(const Resolved& file, const HeldFile& held);

// Why a step that means `meant` may not write `file`: heldRefusal's words;
// empty where heldFileReached finds none.
QString heldFileRefusal(const Resolved& file, Meant meant);

}  // namespace qf::rt
