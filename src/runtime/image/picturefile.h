#pragma once

#include <QByteArray>
#include <QString>

#include "runtime/fs/fd.h"

class QFile;

namespace qf::rt {

class Folder;

// A picture file opened once for every read of it: its identity, its header
// and its pixels are all read through this descriptor, never through its
// name again, so that a name swapped for a link (or a folder on its way)
// after it was opened leads no read elsewhere. Where it could not be opened,
// why, a sentence in the reader's words.
class PictureFile {
public:
    PictureFile() = default;
    PictureFile(PictureFile&&) noexcept = default;
    PictureFile& operator=(PictureFile&&) noexcept = default;

    // The ordinary file `name` of `folder`, opened through the folder's
    // handle without following a link and without waiting on a pipe or a
    // device (Folder::openFile). Refused: a missing name ("The file does not
    // exist."), a name that is no ordinary file ("The file is no ordinary
    // file but a pipe, which the program does not read."), a file of more
    // than kMaxPictureFileBytes ("The file is larger than 1 GiB."), and what
    // else the open refuses ("The file cannot be opened: <why>", a link too).
    // Named by `path` where given (a link that led to it), else by its path
    // in the folder.
    static PictureFile open(const Folder& folder, const QString& name,
                            const QString& path = QString());
    // The file `name` names, found without regard to letter case
    // (resolvePath), its folder walked and a link at its name followed by
    // the one resolver (rt::resolve: each link judged by the link rule), then
    // opened as above; a folder on the way that is missing is a file that
    // does not exist.
    static PictureFile open(const QString& name);
    // No file: the refusal `why` of a caller that judged the name `path`
    // itself, answered in place of the reader's.
    static PictureFile refused(const QString& path, const QString& why);

    bool isOpen() const { return fd_.valid(); }
    // The file's path as it was reached, which names it in the picture
    // cache and in messages.
    const QString& path() const { return path_; }
    // Why it is not open; empty where it is.
    const QString& refusal() const { return refusal_; }
    // Whether it is not open because its caller refused the name itself
    // (refused()): no file was tried.
    bool nameRefused() const { return nameRefused_; }
    // What tells this version of the file from another (device, inode,
    // size, modification time), as it was when opened; empty when not open.
    const QByteArray& identity() const { return identity_; }
    // The cause errno gave where it could not be opened (ELOOP: the name is
    // a link); 0 where it is open or the caller refused it.
    int cause() const { return cause_; }

    // Opens `device` on a copy of the descriptor, to read the file from its
    // start; false with the refusal (or why the copy failed) in `why`.
    bool read(QFile& device, QString* why) const;

private:
    Fd fd_;
    QString path_;
    QString refusal_;
    QByteArray identity_;
    int cause_ = 0;
    bool nameRefused_ = false;
};

}  // namespace qf::rt
