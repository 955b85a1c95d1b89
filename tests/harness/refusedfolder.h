#pragma once
// A data folder that a restore left stopped part way, with the backup's
// layouts and prayers in place and the clerk's kept, whose put-right cannot
// be done while a cause lasts: a disk that can only be read, a user who may
// not write the folder, or a step of it that fails. Every open of a table of
// the folder is refused meanwhile (the open policy the shell's start
// installs); once the cause is freed the next open puts the folder right.

#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstring>

#include "runtime/fs/heldfolders.h"
#include "runtime/fs/journal.h"
#include "runtime/fs/resolve.h"
#include "runtime/fs/startfolder.h"
#include "runtime/table/fileio.h"
#include "runtime/table/table.h"

namespace qf::test {

enum class RefusalCause { ReadOnlyDisk, NoRight, FailingStep };

struct RefusalCauseRow {
    const char* what;
    RefusalCause cause;
    const char* told;  // what the refusal says of the cause
};

inline const RefusalCauseRow kRefusalCauses[] = {
    {"a disk that can only be read", RefusalCause::ReadOnlyDisk,
     "Read-only file system.\nMake the disk that holds "},
    {"a user who may not write the folder", RefusalCause::NoRight,
     ".\nHave the user root, who owns the folder "},
    // Of no other known cause: a disk that does not answer, its one remedy.
    {"a step of the put-right that fails", RefusalCause::FailingStep,
     "Input/output error.\nBring back the disk that holds "},
};

class RefusedFolder {
public:
    // The pairs the stopped restore had put in place: the backup's has a
    // record more than the clerk's, whose first text column reads this.
    static constexpr const char* kBackupRow = "From the backup";

    // `folder` holds the set's tables, the start folder of a test. A disk
    // that can only be read is a file system of its own (tmpfs, which needs
    // the right to mount) mounted at `folder`/disk, which gets a copy of the
    // tables: folder() says where they are.
    RefusedFolder(RefusalCause cause, const QString& folder)
        : cause_(cause), folder_(QDir(folder).absolutePath() + QLatin1Char('/')) {
        if (cause_ != RefusalCause::FailingStep && ::geteuid() != 0) {
            unavailable_ = QStringLiteral("needs root: mounting a disk and acting as another user");
            return;
        }
        if (cause_ == RefusalCause::ReadOnlyDisk) {
            const QString disk = folder_ + QStringLiteral("disk");
            QDir().mkpath(disk);
            if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0,
                        "size=64m,mode=0755") != 0) {
                unavailable_ = QStringLiteral("a file system cannot be mounted here: ") +
                               QString::fromLocal8Bit(std::strerror(errno));
                return;
            }
            mounted_ = disk;
            QStringList files = QDir(folder_).entryList(QDir::Files | QDir::Hidden);
            for (const QString& f : files) QFile::copy(folder_ + f, disk + QLatin1Char('/') + f);
            folder_ = disk + QLatin1Char('/');
        }
    }
    ~RefusedFolder() {
        free();
        if (!mounted_.isEmpty()) ::umount2(QFile::encodeName(mounted_).constData(), MNT_DETACH);
    }
    RefusedFolder(const RefusedFolder&) = delete;
    RefusedFolder& operator=(const RefusedFolder&) = delete;

    // Why the cause cannot be made here; empty when it can.
    QString unavailable() const { return unavailable_; }
    // The folder of the tables, ending in '/'.
    QString folder() const { return folder_; }
    QString path(const QString& name) const { return folder_ + name; }
    // The folder as the refusal names the user's lack of right.
    QString noRightFolder() const { return QDir::cleanPath(folder_); }

    // Leaves the restore stopped: the clerk's layouts and prayers are kept
    // (the prayers' index with them), and the backup's, a record more each,
    // are in place. False when it cannot.
    bool stopRestore() {
        const QString keptName = QStringLiteral("kept-20260301-101500/");
        const QString kept = folder_ + keptName;
        if (!QDir().mkpath(kept) || !QDir().mkpath(folder_ + QStringLiteral(".qfstage-stopped")))
            return false;
        QJsonArray tables;
        for (const auto& [table, memo] :
             {std::pair{"layout.dbf", "layout.dbt"}, std::pair{"prayers.dbf", "prayers.dbt"}}) {
            const QString t = QString::fromLatin1(table), m = QString::fromLatin1(memo);
            if (!QFile::copy(path(t), kept + t) || !QFile::copy(path(m), kept + m) ||
                !addBackupRow(path(t)))
                return false;
            tables.append(QJsonObject{{"name", t},
                                      {"file", t},
                                      {"memo", m},
                                      {"keptTable", keptName + t},
                                      {"keptMemo", keptName + m},
                                      {"onlyCopy", true},
                                      {"state", "placed"},
                                      {"backup", hash(path(t))},
                                      {"backupMemo", hash(path(m))},
                                      {"old", hash(kept + t)},
                                      {"oldMemo", hash(kept + m)}});
        }
        // The clerk's index went aside with the prayers; the backup's is not built yet.
        if (QFile::exists(path("prname.ntx")) &&
            !QFile::rename(path("prname.ntx"), kept + QStringLiteral("prname.ntx")))
            return false;
        const QJsonObject note{{"from", "/media/backup/"},
                               {"failed", false},
                               {"stages", QJsonArray{".qfstage-stopped"}},
                               {"kept", keptName},
                               {"earlierKept", QJsonArray{}},
                               {"run", ".qfstage-stopped"},
                               {"whole", false},
                               {"tables", tables}};
        return rt::writeRecord(path(".qfrestore"), QJsonDocument(note).toJson());
    }

    // The cause, from now until free(). With no right, this thread acts as
    // another user, who reads the folder and may not write it.
    bool begin() {
        switch (cause_) {
            case RefusalCause::ReadOnlyDisk:
                return remount(true);
            case RefusalCause::NoRight:
                if (QProcess::execute("chmod", {"-R", "go+rX", folder_}) != 0) return false;
                // The other user reaches the folder through its parents.
                for (QString up = QDir::cleanPath(folder_); up != QLatin1String("/");) {
                    up = QFileInfo(up).absolutePath();
                    struct stat st {};
                    const QByteArray dir = QFile::encodeName(up);
                    if (::stat(dir.constData(), &st) == 0 && !(st.st_mode & S_IXOTH))
                        ::chmod(dir.constData(), (st.st_mode & 07777) | S_IXOTH);
                }
                ::setfsgid(65534);
                ::setfsuid(65534);
                asUser_ = true;
                return true;
            case RefusalCause::FailingStep:
                rt::fileio::setRenameFault([](const QString&, const QString&) { return true; });
                faulted_ = true;
                return true;
        }
        return false;
    }
    // The cause is gone.
    void free() {
        if (readOnly_) remount(false);
        if (asUser_) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
        asUser_ = false;
        if (faulted_) rt::fileio::setRenameFault({});
        faulted_ = false;
    }

    // Whether the table `file` is the clerk's: it holds no row of the backup.
    static bool isClerks(const QString& file) {
        rt::Table t;
        if (!t.open(file, {true, true})) return false;
        const int column = firstText(t);
        for (t.goTop(); !t.eof(); t.skip())
            if (t.fieldGet(column).toString().trimmed() == QLatin1String(kBackupRow)) return false;
        return true;
    }

private:
    static int firstText(const rt::Table& t) {
        for (int i = 0; i < t.layout().size(); ++i)
            if (t.layout()[i].type == 'C') return i + 1;
        return 1;
    }
    static bool addBackupRow(const QString& file) {
        rt::Table t;
        // Shared: a window of the test may have it open.
        return t.open(file, {true, false}) && t.append() &&
               t.fieldPut(firstText(t), QString::fromLatin1(kBackupRow)) && t.commit();
    }
    static QString hash(const QString& file) { return QString(rt::contentHash(file)); }
    // The disk turns read-only for every open from now on, while files the
    // program has open keep being written: a read-only view of it is laid
    // over it (a file system with files open for writing cannot be made
    // read-only itself), and taken away again. The working folder follows.
    bool remount(bool readOnly) {
        const QByteArray at = QFile::encodeName(mounted_);
        if (readOnly) {
            if (::mount(at.constData(), at.constData(), nullptr, MS_BIND, nullptr) != 0)
                return false;
            if (::mount(nullptr, at.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                        nullptr) != 0) {
                ::umount2(at.constData(), MNT_DETACH);
                return false;
            }
        } else {
            QDir::setCurrent(QStringLiteral("/"));
            if (::umount2(at.constData(), MNT_DETACH) != 0) return false;
        }
        // A disk turned read-only turns every handle on it so, a view laid
        // over it only what is opened through the view: the folders the
        // program holds for the run are taken again through it, as they
        // would stand on such a disk (the data folder at its next naming).
        const QString start = rt::startFolder();
        rt::holdFolder(rt::HeldFolder::Start, QString());
        rt::holdFolder(rt::HeldFolder::Data, QString());
        if (!start.isEmpty() && !rt::setStartFolder(start)) return false;
        QDir::setCurrent(folder_);
        readOnly_ = readOnly;
        return true;
    }

    RefusalCause cause_;
    QString folder_;
    QString mounted_;
    QString unavailable_;
    bool readOnly_ = false;
    bool asUser_ = false;
    bool faulted_ = false;
};

}  // namespace qf::test
