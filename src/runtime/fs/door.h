#pragma once

// The one door to a file the program writes. Every open of a file for
// writing, where it is or to replace it by its name (a table, its memo file
// and indexes, an order, a record, a journal, a lock, the settings, a whole
// file, a copy, a print), comes through openToWrite: the folder handle and
// the walk's result open files only to read them, so that no step has
// another way to a writable descriptor. The door takes the kind of file the
// step means (heldnames.h), reaches the file as the walk judged it
// (resolve.h), and refuses a file the program holds as another kind: by
// the name it takes past a link, whatever lies there and whatever device
// number a second view of its folder shows, and by device and inode,
// whatever name, link or second name led there (heldfiles.h). Sources outside the file layer make
// no open for writing of their own: the build's guard refuses one (tools/refusepathsymbols.cmake).

#include <sys/types.h>

#include <QString>

#include "runtime/fs/fd.h"
#include "runtime/fs/heldnames.h"
#include "runtime/fs/resolve.h"

namespace qf::rt {

// How the door opens the file it is given.
struct Opening {
    enum Way {
        // The ordinary file under the name, as the walk found it, to read
        // and write it where it is: judged on the descriptor opened by the
        // link rule (Resolved's judgement for a write) and by what the
        // program holds it as.
        InPlace,
        // A new file under the name `as` (the file's own where empty), which
        // must be free (O_CREAT|O_EXCL|O_NOFOLLOW): EEXIST "the name is
        // taken by <what>" else, a link to nothing too.
        New,
        // The same for a name the program makes: what a stopped run left
        // under it is removed first, as a name (Folder::clear), never what a
        // link there leads to.
        Afresh,
        // A new file without a name in the folder of the file, which is to
        // take the file's name once it is whole (O_TMPFILE); EOPNOTSUPP where
        // the file system makes none (a network share), and the step makes
        // one New under a work name instead.
        Beside,
    };
    Way way = InPlace;
    // New, Afresh: the name made in the folder of the file, beside it, to
    // take its place (a work name); empty: the file's own name.
    QString as = {};
    // New, Afresh, Beside: the permission bits the file is made with (the
    // umask applies). Its lasting rights are given to it once, before any
    // name of it is one another user may open.
    mode_t mode = 0600;
    // InPlace: opened to read too; false, to write alone (a caller that
    // names a file to write asks so).
    bool alsoRead = true;
};

// A writable descriptor (close-on-exec) of the file `file` reached, opened
// as `how` says, for a step that means `meant`. Where the name the file
// takes past a link is one of a held kind the step may not give a file,
// whatever lies there or does not (heldNameReached), or the file under the
// name (the one opened in place, or the one a new file beside it is to
// replace) is one the program holds as another kind than `meant`, nothing
// is opened or made: an invalid Fd, errno EPERM and `why` "it is <held>"
// or, past a link, "it is a link to <text>, which is <held>"
// (heldRefusal; remedyFor(FailCause::NoRight, <the name asked>) frees
// it). A name made New or Afresh must not be one the program holds as
// another kind than `meant` (EPERM, "<name> is <what>"). Every other
// failure as Folder::openFile, Folder's making of a file or the link rule
// tells it: errno the cause and `why` the words that follow the name.
Fd openToWrite(const Resolved& file, Meant meant, const Opening& how, QString* why = nullptr);

// The same for the name `name` of `folder` itself, a name the program makes
// there or opens as it is, no link followed (Resolved::itself).
Fd openToWrite(const Folder& folder, const QString& name, Meant meant, const Opening& how,
               QString* why = nullptr);

}  // namespace qf::rt
