#pragma once

// What refused a step on a file, and what frees it: the one place these
// words are made. A refusal is told as why (writeRefusal, the describer's
// words, the system's), then the remedy of its cause (remedyFor), each once.

#include <sys/types.h>

#include <QString>

#include "runtime/fs/failcause.h"
#include "runtime/fs/linkrule.h"

namespace qf::rt {

class Folder;

// Why this user could not make, replace or remove the file `path` (errno
// `cause`), as writeRefusal(Folder, ...) tells it (folder.h), its folder
// reached by its path.
QString writeRefusal(const QString& path, int cause);

// What frees `cause` at `where` (the file or folder refused, as the message
// names it), one sentence; a cause the user frees and then does the step
// again ends with `then`. Only damage is answered with Restore. Where the
// cause depends on what is there, `where` is looked at as it is now:
//  - NoRight: a link the link rule refuses, worded by who can take it away
//    ("Have <the folder's owner>, who owns the folder <folder>, or root ...";
//    in a folder of root's "Have root, who owns the folder <folder>, ...";
//    in one of this user's "You own the folder <folder>: ...") and by where
//    it may lead instead, never "as it was" and never a change of rights
//    (which would reach through the link): "remove the link <where>; if it
//    should be there, make it lead to a file that every member who may
//    write in <folder> may write too" ("... a folder ... may write in too";
//    for a step that reads, "... may read too"); a link at another file's
//    name that leads to a file the program holds ("Remove the link <where>,
//    or make it lead to a file that is not one of the program's own
//    files": a table, a journal, a record, a settings file alike), a folder
//    this user may not write
//    in ("Have <its owner>, who owns the folder <folder>, let this user
//    write in it"; in one of this user's "Let this user write in the
//    folder <folder>"), a folder that keeps
//    each file for its owner ("Have <the folder's owner>, who owns the
//    folder <folder>, let this user replace the files others own in it";
//    where everyone may write in it, as in /tmp, "Choose another name, or
//    have <the file's owner>, who owns <where>, remove it or hand it over
//    to this user", and for the folder "Choose another folder, or have
//    those who own the files in <folder> remove them or hand them over to
//    this user"),
//    a file this user may not write ("Have <its owner>, who owns <where>,
//    let this user write it"; "... read and write it" where it may not read
//    it either), the files of a folder this user may write in ("Let this
//    user write the ordinary files in the folder <folder> (not what its
//    links lead to)");
//  - NoRightToRead, NoRightToChange: the file alone, never its folder, which
//    the step writes nothing in: a link as above, a file this user may not
//    read ("Have <its owner>, who owns <where>, let this user read it"), and
//    for a step that writes it too, a file it may not write or read as above;
//  - NoRightToReplace: as NoRight, and where the folder and the file both
//    refuse, both at once ("Have <its owner>, who owns the folder <folder>,
//    let this user write in it, and have <its owner>, who owns <where>, let
//    this user write it");
//  - ReadOnly, NoRoom: the disk is named by the folder that holds `where`,
//    links followed ("Make room on the disk that holds <folder>");
//    TooLarge: the limit on a file's size, which the IT sets;
//    Unreached by `where` itself, which is not asked about;
//  - DamagedIndex names the index file `where` leads to and what rebuilds
//    it on every workstation;
//  - NotAFile: a link that leads to nothing ("Make the link <where> lead to
//    the file, or bring back the disk it leads to"), anything else, a link
//    to a folder, a pipe or a device too ("Move what is under the name
//    <where> away");
//  - NameTaken, a name the program makes: a link there ("Remove the link
//    <where>"), a folder ("Move the folder <where> elsewhere"), anything
//    else ("Move <where> elsewhere").
// An empty `where` is told as "it".
QString remedyFor(FailCause cause, const QString& where,
                  const QString& then = QStringLiteral(", then try again."));

// `text` as one sentence: a full stop added where it ends without one.
QString sentence(const QString& text);

// `why` as one sentence, then on a line of its own remedyFor(cause, where,
// then).
QString withRemedy(const QString& why, FailCause cause, const QString& where,
                   const QString& then = QStringLiteral(", then try again."));

}  // namespace qf::rt
