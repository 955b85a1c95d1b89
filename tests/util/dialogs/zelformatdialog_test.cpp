/*
 * Checks how a mounted file system is sorted into a drive kind, and that the format dialog ends
 * without formatting. The kind is tested against a small imitation of the Linux sysfs block tree,
 * built in a temporary folder and passed to driveType, so the result does not depend on the
 * machine's own disks. The drive list and the dialog then run directly.
 */
#include "util/dialogs/zelformatdialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace qf::util;

namespace {

void writeFlag(const QString& path, const char* value) {
    // The flag files lie in folders that do not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(value);
}

}  // namespace

TEST(LogicalDriveList, KindsFollowTheFileSystemAndTheRemovableFlag) {
    QTemporaryDir sys;
    ASSERT_TRUE(sys.isValid());
    // A removable stick with a partition, a fixed disk with one, and a disk
    // whose entry has no flag of its own.
    writeFlag(sys.filePath("devices/sdb/removable"), "1\n");
    writeFlag(sys.filePath("devices/sda/removable"), "0\n");
    QDir().mkpath(sys.filePath("devices/sdb/sdb1"));
    QDir().mkpath(sys.filePath("devices/sda/sda2"));
    QDir().mkpath(sys.filePath("block"));
    // Block entries are links into the device tree, and a partition has no flag there. For sdb1
    // the link leads to devices/sdb/sdb1, whose parent holds the flag 1, hence removable.
    for (const char* link : {"sdb/sdb1", "sda/sda2", "sdb", "sda"})
        ASSERT_TRUE(QFile::link(
            sys.filePath(QStringLiteral("devices/") + link),
            sys.filePath(QStringLiteral("block/") + QFileInfo(QLatin1String(link)).fileName())));
    const QString block = sys.filePath("block");
    const struct {
        const char* fs;
        const char* device;
        int type;
    } cases[] = {
        {"vfat", "/dev/sdb1", DRIVE_REMOVABLE},   {"vfat", "/dev/sdb", DRIVE_REMOVABLE},
        {"ext4", "/dev/sda2", DRIVE_FIXED},       {"ext4", "/dev/nvme0n1p1", DRIVE_FIXED},
        {"nfs4", "server:/export", DRIVE_REMOTE}, {"cifs", "//server/share", DRIVE_REMOTE},
        {"iso9660", "/dev/sr0", DRIVE_CDROM},     {"tmpfs", "tmpfs", DRIVE_RAMDISK},
        {"overlay", "overlay", DRIVE_UNKNOWN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(driveType(c.fs, c.device, block), c.type) << c.fs << " " << c.device;

    // Reads the running system, where only the root entry can be expected.
    const QList<LogicalDrive> drives = LOGICALDRIVELIST();
    bool root = false;
    for (const LogicalDrive& d : drives) root = root || d.root == QLatin1String("/");
    EXPECT_TRUE(root);
}

TEST(ZelFormatDialog, NeverFormats) {
    ZELFORMATDIALOG none;
    EXPECT_EQ(none.DRIVE, "A");
    // Before a showing the return code is 0, which counts as success.
    EXPECT_TRUE(none.SUCCESS());
    EXPECT_EQ(none.LASTRETURNCODE(), 0);

    const struct {
        QVariant drive;
        int code;
    } cases[] = {
        {QStringLiteral("c"), ZELFORMATDIALOG::SHFMT_NOFORMAT},
        {QStringLiteral("A:\\"), ZELFORMATDIALOG::SHFMT_NOFORMAT},
        {7, ZELFORMATDIALOG::SHFMT_NOFORMAT},  // not a text: "A"
        {QStringLiteral(" "), 0},
        {QStringLiteral(""), 0},
    };
    for (const auto& c : cases) {
        ZELFORMATDIALOG dlg(nullptr, c.drive);
        dlg.QUICKFORMAT = true;
        EXPECT_FALSE(dlg.SHOW()) << c.drive.toString().toStdString();
        EXPECT_EQ(dlg.LASTRETURNCODE(), c.code) << c.drive.toString().toStdString();
        // SUCCESS follows the code alone: a blank drive gives code 0 and so success, although SHOW
        // returned false.
        EXPECT_EQ(dlg.SUCCESS(), c.code == 0);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}
