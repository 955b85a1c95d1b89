#pragma once

#include <QString>

namespace qf::rt {

// What stopped an open or a write of a file, as far as the user can free
// it; each cause has one remedy (remedyFor, runtime/fs/remedies.h). Told by
// the operation that failed, beside its message, never guessed from the
// message's words.
enum class FailCause {
    Damaged,           // the file does not read as what it should be, or is missing
    DamagedIndex,      // an index that does not read or does not match its table
    ReadOnly,          // the disk it is on can only be read
    NoRight,           // this user may not make, replace or remove it in its folder, or write
                       // it, or may not follow a link to it
    NoRightToRead,     // a step that only reads it: this user may not read it
    NoRightToChange,   // a step that reads and writes it where it is, and writes nothing in
                       // its folder: this user may not read or write it
    NoRightToReplace,  // a step that reads and writes it where it is, and makes or replaces
                       // files in its folder: this user may not do one or both
    NoRoom,            // there is no room on the disk
    TooLarge,          // it would pass the limit set on the size of a file this user writes
    NotAFile,   // the name of a file of the clerk's holds no file: a folder, a link to nothing
    NameTaken,  // a name this program makes (a lock, a record, a kept or work name) is
                // taken by something that is not its file
    HeldName,   // a whole file asked for under a name the program holds as its own (a
                // table, a record): another name is chosen
    InUse,      // it is in use elsewhere
    Unreached,  // the disk it is on does not answer
};

// The cause the system's errno `error` gives; `otherwise` for one of no
// cause above (0 among them).
FailCause failCauseOf(int error, FailCause otherwise = FailCause::Unreached);

// The cause of a failed step that makes or replaces a file: as failCauseOf,
// but a name on the way that is missing (ENOENT: a link into a folder that
// is not there) leads to no file, and a failure of no known cause leaves
// the file damaged.
FailCause writeFailCauseOf(int error);

// The cause of a failed open of a file where it is (errno `error`), to read
// it or, `write`, to read and write it: as failCauseOf, but no right is to
// the file itself (NoRightToRead, NoRightToChange), never to its folder.
FailCause openFailCauseOf(int error, bool write);

// The system's words for the errno `cause` ("Permission denied").
QString systemWords(int cause);

}  // namespace qf::rt
