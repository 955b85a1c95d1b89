#include "keeping/backuprecord.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "keeping/putright.h"
#include "keeping/recordednames.h"
#include "keeping/setfiles.h"
#include "runtime/fs/journal.h"

namespace qf::shell {

namespace {

bool write(const rt::Folder& folder, const QJsonObject& o, QString* why) {
    return rt::writeRecord(folder, kBackupRecordName,
                           QJsonDocument(o).toJson(QJsonDocument::Compact), why, dataFileNames());
}

}  // namespace

BackupRecord BackupRecord::read(const rt::Folder& folder) {
    BackupRecord record;
    const QString path = folder.pathOf(kBackupRecordName);
    // A name that is no file is no record, whatever it leads to.
    if (const QString what = recordNotAFile(folder, kBackupRecordName, &record.remedy);
        !what.isEmpty()) {
        record.state = Damaged;
        record.error = what;
        return record;
    }
    const rt::RecordRead read = rt::readRecord(folder, kBackupRecordName);
    record.raw = read.raw;
    // An earlier release marked a whole backup with an empty file, and one
    // being replaced with lines "begun<TAB>when" and the files of it.
    if (read.state != rt::RecordRead::Absent && !read.raw.isNull() && read.raw.isEmpty())
        return record;
    if (record.raw.startsWith("begun\t")) {
        record.state = Unfinished;
        record.begun = QString::fromUtf8(record.raw.mid(6, record.raw.indexOf('\n') - 6));
        return record;
    }
    const QJsonObject o = QJsonDocument::fromJson(read.body).object();
    switch (read.state) {
        case rt::RecordRead::Absent:
            return record;
        case rt::RecordRead::Damaged:
            record.state = Damaged;
            record.error = read.error;
            return record;
        case rt::RecordRead::Whole:
            break;
    }
    record.whole = marksFromJson(o.value(QStringLiteral("whole")));
    record.begun = o.value(QStringLiteral("begun")).toString();
    record.kept = o.value(QStringLiteral("kept")).toString();
    record.earlierKept = fromJson(o.value(QStringLiteral("earlierKept")));
    record.begunFiles = marksFromJson(o.value(QStringLiteral("begunFiles")));
    record.state = record.begun.isEmpty() ? Whole : Unfinished;
    // Its kept folders are kept- folders of its folder, or it is damaged
    // and nothing it names is touched.
    RecordedNames names(folder, path, false);
    names.keptFolder(record.kept, true);
    names.keptFolders(record.earlierKept);
    if (names.damaged()) {
        const QByteArray raw = record.raw;
        record = BackupRecord{};
        record.state = Damaged;
        record.error = names.error();
        record.raw = raw;
    }
    return record;
}

std::optional<BackupRecord::Mix> BackupRecord::mixOf(const Hashes& hashes) const {
    if (state == None) return std::nullopt;
    const auto allOf = [&](const Hashes& list) {
        if (list.isEmpty()) return false;
        for (auto it = hashes.begin(); it != hashes.end(); ++it)
            if (list.value(it.key()) != it.value()) return false;
        return list.size() == hashes.size();
    };
    if (allOf(whole) || (state == Unfinished && allOf(begunFiles))) return std::nullopt;
    Mix mix;
    for (auto it = hashes.begin(); it != hashes.end(); ++it) {
        const bool ofBegun = begunFiles.value(it.key()) == it.value();
        // Where the backup before it kept no record, what is not of the
        // begun one is taken as its.
        const bool ofEarlier = whole.isEmpty() ? !ofBegun : whole.value(it.key()) == it.value();
        (ofBegun     ? (ofEarlier ? mix.ofBoth : mix.ofBegun)
         : ofEarlier ? mix.ofEarlier
                     : mix.ofNeither)
            .append(it.key());
    }
    return mix;
}

QString backupLockPath(const QString& folder) {
    return folder + kBackupLockName;
}

bool recordBegun(const rt::Folder& folder, const Hashes& whole, const Hashes& files,
                 const QString& kept, const QStringList& earlierKept, QString* why) {
    QJsonObject o;
    o.insert(QStringLiteral("begun"),
             QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    o.insert(QStringLiteral("begunFiles"), toJson(files));
    o.insert(QStringLiteral("kept"), kept);
    o.insert(QStringLiteral("earlierKept"), toJson(earlierKept));
    // A Backup that does not finish leaves the last whole backup's list as it was.
    o.insert(QStringLiteral("whole"), toJson(whole));
    return write(folder, o, why);
}

bool recordWhole(const rt::Folder& folder, const Hashes& files, QString* why) {
    QJsonObject o;
    o.insert(QStringLiteral("whole"), toJson(files));
    return write(folder, o, why);
}

void putBack(const rt::Folder& folder, const BackupRecord& earlier) {
    // One that could not be read stays replaced by the begun record, which
    // refuses the folder as that one did.
    if (earlier.raw.isNull()) {
        if (earlier.state == BackupRecord::None) rt::removeRecord(folder, kBackupRecordName);
        return;
    }
    rt::putRecordBack(folder, kBackupRecordName, earlier.raw, nullptr, dataFileNames());
}

}  // namespace qf::shell
