#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <cstdint>

namespace qf::util {

// Kinds of drive, as the drive list numbers them.
enum DriveType : int {
    DRIVE_UNKNOWN = 0,
    DRIVE_REMOVABLE = 2,
    DRIVE_FIXED = 3,
    DRIVE_REMOTE = 4,
    DRIVE_CDROM = 5,
    DRIVE_RAMDISK = 6,
};

struct LogicalDrive {
    QString root;  // the mount point
    int type = DRIVE_UNKNOWN;
};

// The mounted file systems, in the order the system lists them, each with
// its kind.
QList<LogicalDrive> LOGICALDRIVELIST();

// The kind of a file system of type `fsType` on `device`: network, optical
// and memory file systems by their type, a block device as removable when
// the system marks it (or the disk it is part of) so in `sysBlock`, fixed
// otherwise.
int driveType(const QByteArray& fsType, const QByteArray& device,
              const QString& sysBlock = QStringLiteral("/sys/class/block"));

// The disk-format dialog. This program formats no disk: SHOW answers false
// without a dialog, with LASTRETURNCODE -3 (the drive cannot be formatted)
// once a drive is named.
class ZELFORMATDIALOG {
public:
    static constexpr int SHFMT_ERROR = -1;
    static constexpr int SHFMT_CANCEL = -2;
    static constexpr int SHFMT_NOFORMAT = -3;

    // A drive that is not a text means "A".
    explicit ZELFORMATDIALOG(QWidget* owner = nullptr, const QVariant& drive = {});

    bool SHOW();
    int LASTRETURNCODE() const { return lastCode_; }
    // True unless the last code reports an error, a cancel or a refusal.
    bool SUCCESS() const;
    QWidget* OWNERHANDLE() const { return owner_; }

    QString DRIVE;
    bool QUICKFORMAT = false;
    bool SYSTEM = false;

private:
    QPointer<QWidget> owner_;
    std::int32_t lastCode_ = 0;
};

}  // namespace qf::util
