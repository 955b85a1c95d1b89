#pragma once

// The names the program holds: a table, its memo file and indexes, the
// copies it keeps, the work files, markers and copies a step makes, the
// records and locks of its protocols, the workstation's settings file and
// the yahrzeit exchange file. Every kind is declared once, in the one list
// the file layer keeps (held()), so that it knows every kind whatever a
// program links; each maker makes its names by its kind there. The
// whole-file write's rule (wholeFileRefusal: no whole file replaces such a
// file unless it means to), the files the program holds (heldfiles.h) and
// the clearing of what stopped processes left (clearStaleWorkFiles) read
// it, and so does every caller that judges a name of the program's.

#include <sys/types.h>

#include <QString>
#include <optional>

namespace qf::rt {

class Folder;

class HeldName {
public:
    // What a file of the kind is to the program: a whole-file write that
    // means one kind (a record's own write, an index copied into place)
    // replaces only a file of that kind.
    enum class Kind { Table, Record, Lock, Kept, Work, Settings, Exchange };

    enum class Form {
        Named,   // `prefix` itself: "layout.dbf"
        Ending,  // any name ending in `suffix`: ".dbf"
        // `prefix`, then a name of another held kind, then `suffix`:
        // ".layout.dbf.new"
        Around,
        // `prefix` and then anything: ".qfstage-"
        Starting,
        // `prefix` and then a digit, as a name made with a date: "kept-2026"
        Dated,
        // A work name of a process (workName): `prefix`, a host's name,
        // '-' and the process id, then `suffix`, or for an empty `suffix`
        // '-' and a tail without '-'
        Work,
    };

    // A kind of the list. `what` names a file of it to the clerk after
    // "<name> is " ("the layouts table of the program"). Letter case does not
    // matter to the list, as it does not to the resolver.
    HeldName(Kind kind, Form form, QString prefix, QString suffix, QString what);
    HeldName(const HeldName&) = delete;
    HeldName& operator=(const HeldName&) = delete;

    Kind kind() const { return kind_; }
    Form form() const { return form_; }
    const QString& prefix() const { return prefix_; }
    const QString& suffix() const { return suffix_; }
    const QString& what() const { return what_; }

    // Whether `name` (one name in a folder) is of this kind.
    bool matches(const QString& name) const;

    // A name of this process of a Work kind: `prefix`, this host's name,
    // '-' and the process id, then `tail` (which, for an empty `suffix`,
    // begins with '-' and holds no other), then `suffix`.
    QString workName(const QString& tail = QString()) const;
    // The process id a Work name of this kind made on this host holds;
    // 0 for a name of another host, or of no such form.
    pid_t processOf(const QString& name) const;

private:
    Kind kind_;
    Form form_;
    QString prefix_;
    QString suffix_;
    QString what_;
};

// Every kind of name the program holds, each once.
enum class Held {
    // The table engine's: a table, its memo file, an index; a replace's new
    // file and marker; a table's copy on another disk while it is made.
    TableFile,
    MemoFile,
    IndexFile,
    ReplaceNew,
    ReplaceMarker,
    TableCopy,
    // The work files of the whole-file write, a new whole file, a record
    // and a print.
    WriteWork,
    NewWork,
    RecordWork,
    PrintWork,
    // The data layer's tables as the clerk knows them.
    Formats,
    Layouts,
    LayoutsMemo,
    Prayers,
    PrayersMemo,
    PrayerIndex,
    AddressBook,
    // The shell's settings table, the one shipped, one being built; the
    // recent designs' index; the workstation's settings file, whose
    // [Window] section the program keeps; the yahrzeit exchange file.
    Settings,
    SettingsTemplate,
    SettingsWork,
    RecentIndex,
    LocalSettings,
    YahrzeitExchange,
    // The keeping protocols': records and locks, the upgrade's work names
    // (earlier releases' work folders and answer too), its kept copies,
    // the old prayers' index set aside, a kept file going back, the work
    // and kept folders.
    BackupRecord,
    BackupLock,
    RestoreJournal,
    RestoreLock,
    UpgradeRecord,
    UpgradeLock,
    UpgradeAnswer,
    UpgradeWork,
    KeptCopy,
    KeptCopyMemo,
    DamagedCopy,
    DamagedCopyMemo,
    IndexAside,
    GivingBack,
    StageFolder,
    KeptFolder,
};

// The kind `kind` of the one list.
const HeldName& held(Held kind);
// Which of the one list `name` is.
Held heldOf(const HeldName& name);

// What a step means to write: a file of the held kind it names, or, with
// none, a file the program holds as nothing (a print, a picture, a copy or
// an export the clerk names).
using Meant = std::optional<Held>;

// How a file under a name of a held kind stands for what the program holds:
enum class Standing {
    // Particular: the one file of its kind ("layout.dbf", "sysset.dbf",
    // "quillfern.ini", ".qfbackup", ".qfrestore.lock").
    Particular,
    // General: a table, memo file or index of no particular name ("merge.dbf",
    // "dt.ntx"), which a particular name that leads to the same file says
    // more of.
    General,
    // A copy the program keeps or a work name it makes while a step runs (a
    // kept copy, a replace's new file and marker, a file going back, a work
    // file or folder): it may be a second name of a file the program holds
    // as another kind while a step keeps or gives back a copy.
    CopyOrWork,
};
Standing standingOf(const HeldName& name);

// Whether a step that means `meant` may give a file a name of the kind
// `kind`: one of that kind, or a table, memo file or index of no particular
// name where the step means a particular one that ends so (the IT's link of
// maildata.dbf to a store's addresses.dbf). A step that means no kind gives
// no file a name the program holds.
bool mayTakeName(const HeldName& kind, Meant meant);

// The held kind `name` is of: a Named one first, then the patterns from the
// most particular form (Around, Work, Starting, Dated) to the least
// (Ending), each form in the list's order; nullptr where the program holds
// no such name.
const HeldName* heldNameOf(const QString& name);
// The same as a kind of the list; none where the program holds no such name.
Meant heldKindOf(const QString& name);

// Removes what stopped processes of this host left in `folder` under the
// names of the Work kind `work` (Folder::clear: a link goes as the link
// itself). Those of other hosts are left for them.
void clearStaleWorkFiles(const Folder& folder, const HeldName& work);

}  // namespace qf::rt
