#pragma once

// The record ".qfbackup" of a backup folder: the content identity of each
// file of the last whole backup written there, written last, and while a
// Backup replaces it, when that Backup began, the identities of the files it
// puts in and the kept- folder that holds the files it replaced.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

#include "runtime/fs/folder.h"
#include "runtime/fs/heldnames.h"

namespace qf::shell {

using Hashes = QMap<QString, QByteArray>;  // content identity by file name

// The record's file name in a backup folder, and that of the lock a Backup
// into the folder holds while it runs.
inline const QString& kBackupRecordName = rt::held(rt::Held::BackupRecord).prefix();
inline const QString& kBackupLockName = rt::held(rt::Held::BackupLock).prefix();

struct BackupRecord {
    enum State {
        None,        // no record: a folder a Backup of an earlier release wrote, or none
        Whole,       // `whole` lists the files of the backup there
        Unfinished,  // a Backup begun on `begun` did not finish
        Damaged,     // the record cannot be read, or names what is no kept- folder of
                     // its folder (RecordedNames); `error` says why
    };
    State state = None;
    QString error;
    QString remedy;  // what frees a record whose name is no file (a link, a folder), else empty
    QString begun;
    QString kept;             // the kept- folder's name, inside the backup folder
    QStringList earlierKept;  // those of backups stopped before it that still keep files
    Hashes whole;             // the last whole backup's files; empty when not known
    Hashes begunFiles;
    QByteArray raw;  // the file as read, for a Backup that changes nothing to put back

    // The record of the backup folder `folder`, read through its handle.
    static BackupRecord read(const rt::Folder& folder);

    // The files of `hashes` that are of the begun backup and not of the one
    // before (all that are not of the begun one where that kept no list), of
    // both, and of neither; nothing when they are all of one backup (or no
    // record describes them).
    struct Mix {
        QStringList ofBegun, ofEarlier, ofBoth, ofNeither;
    };
    std::optional<Mix> mixOf(const Hashes& hashes) const;
};

// The path of the lock a Backup into `folder` holds while it runs, for
// messages.
QString backupLockPath(const QString& folder);

// Records in the backup folder `folder`, before its files are replaced, a
// Backup begun now that puts in the files `files` and keeps the replaced ones
// in `kept` (a folder name), with `whole`, the list of the last whole backup
// there, and `earlierKept`, the kept- folders of backups stopped before it.
bool recordBegun(const rt::Folder& folder, const Hashes& whole, const Hashes& files,
                 const QString& kept, const QStringList& earlierKept, QString* why);
// Records the backup of `files` in `folder` as whole.
bool recordWhole(const rt::Folder& folder, const Hashes& files, QString* why);
// Puts the record `earlier` back as it was read.
void putBack(const rt::Folder& folder, const BackupRecord& earlier);

}  // namespace qf::shell
