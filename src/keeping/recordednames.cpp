#include "keeping/recordednames.h"

#include "keeping/placement.h"
#include "keeping/setfiles.h"
#include "runtime/fs/nameondisk.h"
#include "runtime/fs/paths.h"
#include "runtime/table/tablefiles.h"

namespace qf::shell {

namespace {

// Whether `name` is one plain name: no folder in it, nor one of its own.
bool plain(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString withoutSlash(QString name) {
    if (name.endsWith(QLatin1Char('/'))) name.chop(1);
    return name;
}

// Whether `name` begins as a name of the held kind `kind` does, spelt as
// the program makes it; what follows is judged where it is read.
bool ofKind(const QString& name, const rt::HeldName& kind) {
    return name.startsWith(kind.prefix());
}

// What a record names as `written`, relative to its folder: as written, or
// of a path an earlier release wrote whole, at whatever path the writer
// reached the folder by, its name and that of a kept- or work folder it
// lies in; a folder keeps its trailing '/'.
QString restOf(const QString& written) {
    if (!written.startsWith(QLatin1Char('/'))) return written;
    const QString tail = written.endsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    const QString clean = rt::cleanPath(written);
    const QString parent = rt::fileNameOf(rt::folderOf(clean));
    const bool inWorkOrKept = ofKind(parent, rt::held(rt::Held::KeptFolder)) ||
                              ofKind(parent, rt::held(rt::Held::StageFolder));
    return (inWorkOrKept ? parent + QLatin1Char('/') : QString()) + rt::fileNameOf(clean) + tail;
}

// The set's table named `table`, spelt as the set spells it; none (an
// empty name) where it is no table of the set.
SetTable setTable(const QString& table) {
    for (const SetTable& t : setTables())
        if (t.table == table) return t;
    return {};
}

// The name a kept file of the set's table `table` (its memo file with
// `memo`) has in a kept- or work folder: the set's name of that file.
QString keptNameOf(const QString& table, bool memo) {
    return memo ? rt::baseNameOf(table) + QStringLiteral(".dbt") : table;
}

}  // namespace

RecordedNames::RecordedNames(const rt::Folder& folder, const QString& record, bool wholePaths)
    : at_(folder), folder_(shownPath(folder)), record_(record), wholePaths_(wholePaths) {}

QString RecordedNames::rest(const QString& written) const {
    return wholePaths_ ? restOf(written) : written;
}

void RecordedNames::spelt(const QString& written) {
    if (error_.isEmpty())
        error_ = QStringLiteral(
                     "%1 names \"%2\", which is not a file of %3 nor of its kept- and work "
                     "folders")
                     .arg(record_, written, folder_);
}

void RecordedNames::notWhat(const QString& written, const QString& as, const QString& what) {
    if (!error_.isEmpty()) return;
    error_ = QStringLiteral("%1 names \"%2\" as %3, which it is not").arg(record_, written, as);
    if (!what.isEmpty()) error_ += QStringLiteral(": it is ") + what;
}

bool RecordedNames::folderOf(const QString& written, const QString& rest, const rt::HeldName& kind,
                             const QString& as) {
    const QString name = withoutSlash(rest);
    if (!plain(name) || !ofKind(name, kind)) {
        spelt(written);
        return false;
    }
    // Judged as it is on the disk: a link is never taken for the folder,
    // whatever it leads to or may lead to later. A file under the name is
    // no way out of the folder: nothing goes into it, as into no folder.
    const rt::NameOnDisk found = at_.describe(name);
    if (found.kind == rt::NameOnDisk::Link) {
        notWhat(written, as, found.what());
        return false;
    }
    return true;
}

QString RecordedNames::keptFolder(const QString& written, bool mayBeEmpty) {
    if (written.isEmpty() && mayBeEmpty) return {};
    const QString r = rest(written);
    if (!folderOf(written, r, rt::held(rt::Held::KeptFolder),
                  QStringLiteral("a kept- folder of %1").arg(folder_)))
        return {};
    return withoutSlash(r);
}

QStringList RecordedNames::keptFolders(const QStringList& written) {
    QStringList all;
    for (const QString& w : written) all.append(keptFolder(w));
    return all;
}

QStringList RecordedNames::workFolders(const QStringList& written) {
    QStringList all;
    for (const QString& w : written) {
        const QString r = rest(w);
        all.append(folderOf(w, r, rt::held(rt::Held::StageFolder),
                            QStringLiteral("a work folder of %1").arg(folder_))
                       ? withoutSlash(r)
                       : QString());
    }
    return all;
}

QString RecordedNames::table(const QString& written) {
    if (!plain(written)) {
        spelt(written);
        return written;
    }
    // As the set spells it: a name in other letters is no table the program opens.
    if (!setTable(written).table.isEmpty()) return written;
    notWhat(written, QStringLiteral("a table of the set"));
    return written;
}

QString RecordedNames::fileOf(const QString& table, const QString& written, bool memo) {
    const QString r = rest(written);
    if (!plain(r)) {
        spelt(written);
        return {};
    }
    // As the disk spells it now, found as the placement finds it.
    const SetTable t = setTable(table);
    const OldPair there = t.table.isEmpty() ? OldPair{} : oldPairOf(at_, t, QString());
    if (t.table.isEmpty() || r != (memo ? there.memo : there.table)) {
        notWhat(written, QStringLiteral("the %1 of %2 in %3")
                             .arg(memo ? QStringLiteral("memo file") : QStringLiteral("file"),
                                  table, folder_));
        return {};
    }
    return r;
}

RecordedNames::KeptName RecordedNames::keptFileOf(const QString& table, const QString& written,
                                                  bool memo, bool mayBeEmpty,
                                                  const QString& keptIn) {
    if (written.isEmpty() && mayBeEmpty) return {};
    const QString r = rest(written);
    const qsizetype slash = r.indexOf(QLatin1Char('/'));
    const QString in = r.left(slash), file = r.mid(slash + 1);
    if (slash <= 0 || !plain(file)) {
        spelt(written);
        return {};
    }
    const rt::HeldName& stage = rt::held(rt::Held::StageFolder);
    const bool work = ofKind(in, stage);
    if (!folderOf(written, in, work ? stage : rt::held(rt::Held::KeptFolder),
                  QStringLiteral("a file in a %1 folder of %2")
                      .arg(work ? QStringLiteral("work") : QStringLiteral("kept-"), folder_)))
        return {};
    if (file != keptNameOf(table, memo)) {
        notWhat(written,
                QStringLiteral("the kept %1 of %2")
                    .arg(memo ? QStringLiteral("memo file") : QStringLiteral("file"), table));
        return {};
    }
    if (!keptIn.isEmpty() && in != keptIn) {
        notWhat(written, QStringLiteral("a file in %1%2/").arg(folder_, keptIn));
        return {};
    }
    return {in, file};
}

QString RecordedNames::keptBeside(const QString& kept, const QString& written) {
    if (written.isEmpty()) return {};
    if (!plain(written) || kept.isEmpty() || !written.startsWith(kept + QLatin1Char('-')) ||
        written.size() == kept.size() + 1) {
        notWhat(written, QStringLiteral("a file kept beside a table of %1").arg(folder_));
        return {};
    }
    return written;
}

QString RecordedNames::name(const QString& written) {
    if (!plain(written)) spelt(written);
    return written;
}

QStringList RecordedNames::names(const QStringList& written) {
    for (const QString& w : written) name(w);
    return written;
}

QJsonArray toJson(const QStringList& list) {
    return QJsonArray::fromStringList(list);
}

QStringList fromJson(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue& e : value.toArray()) list.append(e.toString());
    return list;
}

QJsonObject toJson(const QMap<QString, QByteArray>& marks) {
    QJsonObject o;
    for (auto it = marks.begin(); it != marks.end(); ++it)
        o.insert(it.key(), QString::fromLatin1(it.value()));
    return o;
}

QMap<QString, QByteArray> marksFromJson(const QJsonValue& value) {
    QMap<QString, QByteArray> marks;
    for (const QString& name : fromJson(value)) marks.insert(name, {});
    const QJsonObject o = value.toObject();
    for (auto it = o.begin(); it != o.end(); ++it)
        marks.insert(it.key(), it.value().toString().toLatin1());
    return marks;
}

}  // namespace qf::shell
