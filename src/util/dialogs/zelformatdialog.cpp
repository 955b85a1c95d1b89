/*
 * Classifies mounted volumes by drive kind and answers format requests with a refusal.
 * LOGICALDRIVELIST passes each volume to driveType, which tries the file-system type before the
 * device. The format class is independent of that: SHOW records a code and SUCCESS judges it.
 */
#include "util/dialogs/zelformatdialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace qf::util {

namespace {

bool removableFlag(const QString& dir) {
    QFile f(dir + QStringLiteral("/removable"));
    return f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == "1";
}

}  // namespace

int driveType(const QByteArray& fsType, const QByteArray& device, const QString& sysBlock) {
    static const QByteArrayList remote{"nfs",   "nfs4", "cifs",       "smb3", "smbfs",
                                       "ncpfs", "9p",   "fuse.sshfs", "afs",  "ceph"};
    static const QByteArrayList optical{"iso9660", "udf"};
    static const QByteArrayList memory{"tmpfs", "ramfs"};
    // The type wins over the device: an iso9660 image on /dev/loop0 is a CD-ROM whatever its
    // removable flag.
    if (remote.contains(fsType)) return DRIVE_REMOTE;
    if (optical.contains(fsType)) return DRIVE_CDROM;
    if (memory.contains(fsType)) return DRIVE_RAMDISK;
    if (!device.startsWith("/dev/")) return DRIVE_UNKNOWN;

    // A partition's entry lies inside its disk's, which carries the flag.
    const QFileInfo entry(sysBlock + QLatin1Char('/') +
                          QFileInfo(QString::fromLocal8Bit(device)).fileName());
    // Names without an entry count as fixed, such as /dev/mapper/data when sysBlock has no "data".
    if (!entry.exists()) return DRIVE_FIXED;
    // Entries are links, so the path must be resolved before its parent means the disk: sda1
    // resolves to a path ending in sda/sda1, whose parent sda holds the flag. An entry with its
    // own flag file never consults the parent.
    const QString dir = entry.canonicalFilePath();
    const bool removable = removableFlag(dir) || (!QFileInfo::exists(dir + "/removable") &&
                                                  removableFlag(QFileInfo(dir).absolutePath()));
    return removable ? DRIVE_REMOVABLE : DRIVE_FIXED;
}

QList<LogicalDrive> LOGICALDRIVELIST() {
    QList<LogicalDrive> drives;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        drives.append({volume.rootPath(), driveType(volume.fileSystemType(), volume.device())});
    return drives;
}

ZELFORMATDIALOG::ZELFORMATDIALOG(QWidget* owner, const QVariant& drive)
    : DRIVE(drive.typeId() == QMetaType::QString ? drive.toString() : QStringLiteral("A")),
      owner_(owner ? owner : QApplication::activeWindow()) {}

bool ZELFORMATDIALOG::SHOW() {
    const QString letter = DRIVE.left(1).toUpper();
    // An empty name or one starting with a space leaves the last code unchanged.
    if (letter.trimmed().isEmpty()) return false;
    lastCode_ = SHFMT_NOFORMAT;
    return SUCCESS();
}

bool ZELFORMATDIALOG::SUCCESS() const {
    return lastCode_ != SHFMT_ERROR && lastCode_ != SHFMT_CANCEL && lastCode_ != SHFMT_NOFORMAT &&
           (std::uint32_t(lastCode_) >> 16) == 0;
}

}  // namespace qf::util
