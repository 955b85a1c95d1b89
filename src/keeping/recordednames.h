#pragma once

// The one reader of the names a record of Backup or Restore holds (the
// restore journal, the backup folder's record): each is checked for how it
// is spelt and for what it is on the disk before it is taken as a path.
// A record lies in a folder every member of the group writes: a name that
// leads out of its folder, a kept- or work folder that is a link (to a
// folder, a file or nothing), or a table that is not one of the set's
// makes the record damaged, and nothing it names is touched.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

#include "runtime/fs/folder.h"
#include "runtime/fs/heldnames.h"

namespace qf::shell {

class RecordedNames {
public:
    // The names of the record `record` (its path, for messages) in the folder
    // `folder`, judged through its handle. `wholePaths`: the record may hold
    // whole paths, as an earlier release wrote them, read as the same names
    // in `folder`.
    RecordedNames(const rt::Folder& folder, const QString& record, bool wholePaths);

    // The name of a kept- folder of the folder, as written: a real folder
    // there, or no link by that name. Empty stays empty where `mayBeEmpty`.
    QString keptFolder(const QString& written, bool mayBeEmpty = false);
    QStringList keptFolders(const QStringList& written);
    // The names of work folders ".qfstage-..." of the folder, as keptFolder.
    QStringList workFolders(const QStringList& written);
    // A table of the set, by its name as the set spells it.
    QString table(const QString& written);
    // The name of the file of the table `table` (its memo file with `memo`)
    // in the folder, by its name as the disk spells it (oldPairOf): a name
    // in other letters is no file the program opens.
    QString fileOf(const QString& table, const QString& written, bool memo);
    // A kept file of the table `table` (its memo file with `memo`) in a
    // kept- or work folder of the folder, by the set's name of that file:
    // the folder's name and the file's there; empty stays empty where
    // `mayBeEmpty`. With `in`, only in the kept folder of that name.
    struct KeptName {
        QString folder;
        QString name;
    };
    KeptName keptFileOf(const QString& table, const QString& written, bool memo,
                        bool mayBeEmpty = false, const QString& in = QString());
    // The name of a file kept beside a file of the set where its link leads,
    // for the kept folder `kept`: "<kept>-<name>", a plain name. Empty stays
    // empty.
    QString keptBeside(const QString& kept, const QString& written);
    // A plain name, as written.
    QString name(const QString& written);
    QStringList names(const QStringList& written);

    bool damaged() const { return !error_.isEmpty(); }
    // Why the record is damaged: the first name that is not what it is
    // recorded as, and what it is instead.
    const QString& error() const { return error_; }

private:
    QString rest(const QString& written) const;
    // Whether `rest` is a plain name with `prefix` and no link; else
    // damaged, naming `as`.
    bool folderOf(const QString& written, const QString& rest, const rt::HeldName& kind,
                  const QString& as);
    void spelt(const QString& written);
    void notWhat(const QString& written, const QString& as, const QString& what = {});

    const rt::Folder& at_;
    QString folder_;  // its path, '/'-terminated, for messages
    QString record_;
    bool wholePaths_;
    QString error_;
};

// The fields of a record as its JSON holds them, read and written alike
// for the restore journal and the backup record: a list of texts (an
// array), and marks by name (an object of content identities; a list of
// names, as an earlier release wrote some, reads as names of no known
// mark). What is not of that shape reads as empty.
QJsonArray toJson(const QStringList& list);
QStringList fromJson(const QJsonValue& value);
QJsonObject toJson(const QMap<QString, QByteArray>& marks);
QMap<QString, QByteArray> marksFromJson(const QJsonValue& value);

}  // namespace qf::shell
