/*
 * Decides what a bare file name means to the program by matching it against one fixed list of
 * patterns. heldNameOf tries them form by form and returns a pointer into the list; held and
 * heldOf convert between an entry and its Held value by position. standingOf and mayTakeName judge
 * by the entries alone, without touching the disk. workName and processOf write and read the
 * process id inside a work name, which clearStaleWorkFiles uses to remove what ended processes
 * left.
 */
#include "runtime/fs/heldnames.h"

#include <signal.h>
#include <unistd.h>

#include <QSysInfo>
#include <cerrno>
#include <iterator>
#include <span>

#include "runtime/fs/folder.h"

namespace qf::rt {

namespace {

using Kind = HeldName::Kind;
using NameForm = HeldName::Form;

// The one list, in Held's order; made at its first use, whichever static
// object asks first.
std::span<const HeldName> list() {
    // The position of an entry is its Held value: entry 10 is formats.dbf because Held::Formats is
    // 10. Add or move an entry here and in the enum together, since the assertion at the end
    // compares the count and not the order. Among entries of one form, the earlier match wins in
    // heldNameOf.
    static const HeldName kHeld[] = {
        {Kind::Table, NameForm::Ending, QString(), QStringLiteral(".dbf"),
         QStringLiteral("a table of the program")},
        {Kind::Table, NameForm::Ending, QString(), QStringLiteral(".dbt"),
         QStringLiteral("the memo file of a table of the program")},
        {Kind::Table, NameForm::Ending, QString(), QStringLiteral(".ntx"),
         QStringLiteral("an index of a table of the program")},
        {Kind::Table, NameForm::Around, QStringLiteral("."), QStringLiteral(".new"),
         QStringLiteral("a new file of a table the program is replacing")},
        {Kind::Table, NameForm::Around, QStringLiteral("."), QStringLiteral(".replace"),
         QStringLiteral("the marker of a table the program is replacing")},
        {Kind::Work, NameForm::Work, QStringLiteral(".copy-"), QString(),
         QStringLiteral("a copy of a table the program is making")},
        {Kind::Work, NameForm::Work, QStringLiteral(".qfwrite-"), QString(),
         QStringLiteral("a file the program is writing")},
        {Kind::Work, NameForm::Work, QStringLiteral(".qfnew-"), QString(),
         QStringLiteral("a file the program is writing")},
        {Kind::Work, NameForm::Work, QStringLiteral(".qfrecord-"), QString(),
         QStringLiteral("a record the program is writing")},
        {Kind::Work, NameForm::Work, QStringLiteral(".qfprint-"), QString(),
         QStringLiteral("a print the program is writing")},
        {Kind::Table, NameForm::Named, QStringLiteral("formats.dbf"), QString(),
         QStringLiteral("the formats table of the program")},
        {Kind::Table, NameForm::Named, QStringLiteral("layout.dbf"), QString(),
         QStringLiteral("the layouts table of the program")},
        {Kind::Table, NameForm::Named, QStringLiteral("layout.dbt"), QString(),
         QStringLiteral("the memo file of the layouts table of the program")},
        {Kind::Table, NameForm::Named, QStringLiteral("prayers.dbf"), QString(),
         QStringLiteral("the prayer library of the program")},
        {Kind::Table, NameForm::Named, QStringLiteral("prayers.dbt"), QString(),
         QStringLiteral("the memo file of the prayer library of the program")},
        {Kind::Table, NameForm::Named, QStringLiteral("prname.ntx"), QString(),
         QStringLiteral("the name index of the prayer library of the program")},
        {Kind::Table, NameForm::Named, QStringLiteral("maildata.dbf"), QString(),
         QStringLiteral("the address book of the program")},
        {Kind::Table, NameForm::Named, QStringLiteral("sysset.dbf"), QString(),
         QStringLiteral("the settings table of the program")},
        {Kind::Table, NameForm::Named, QStringLiteral("syssetnu.dbf"), QString(),
         QStringLiteral("the shipped settings table of the program")},
        {Kind::Work, NameForm::Work, QStringLiteral(".sysnew-"), QStringLiteral(".dbf"),
         QStringLiteral("a settings table the program is building")},
        {Kind::Table, NameForm::Named, QStringLiteral("last5.ntx"), QString(),
         QStringLiteral("the index of the recent designs of the program")},
        {Kind::Settings, NameForm::Named, QStringLiteral("quillfern.ini"), QString(),
         QStringLiteral("the settings file of this workstation")},
        {Kind::Exchange, NameForm::Named, QStringLiteral("ydate.txt"), QString(),
         QStringLiteral("the yahrzeit dates file of the program")},
        {Kind::Record, NameForm::Named, QStringLiteral(".qfbackup"), QString(),
         QStringLiteral("the record of a backup of the program")},
        {Kind::Lock, NameForm::Named, QStringLiteral(".qfbackup.lock"), QString(),
         QStringLiteral("the lock of a backup of the program")},
        {Kind::Record, NameForm::Named, QStringLiteral(".qfrestore"), QString(),
         QStringLiteral("the journal of a restore of the program")},
        {Kind::Lock, NameForm::Named, QStringLiteral(".qfrestore.lock"), QString(),
         QStringLiteral("the lock of a restore of the program")},
        {Kind::Record, NameForm::Named, QStringLiteral(".qfupgrade.record"), QString(),
         QStringLiteral("the record of an upgrade of the program")},
        {Kind::Lock, NameForm::Named, QStringLiteral(".qfupgrade.lock"), QString(),
         QStringLiteral("the lock of an upgrade of the program")},
        {Kind::Record, NameForm::Named, QStringLiteral(".qfupgrade.answer"), QString(),
         QStringLiteral("the answer of an upgrade of the program")},
        {Kind::Work, NameForm::Starting, QStringLiteral(".qfupgrade-"), QString(),
         QStringLiteral("a work name of an upgrade of the program")},
        {Kind::Kept, NameForm::Ending, QString(), QStringLiteral(".olf"),
         QStringLiteral("a copy the program keeps of a table")},
        {Kind::Kept, NameForm::Ending, QString(), QStringLiteral(".olt"),
         QStringLiteral("the memo file of a copy the program keeps of a table")},
        {Kind::Kept, NameForm::Ending, QString(), QStringLiteral(".dmf"),
         QStringLiteral("a copy the program keeps of a damaged table")},
        {Kind::Kept, NameForm::Ending, QString(), QStringLiteral(".dmt"),
         QStringLiteral("the memo file of a copy the program keeps of a damaged table")},
        {Kind::Work, NameForm::Work, QStringLiteral(".qfindex-"), QStringLiteral(".ntx"),
         QStringLiteral("an index the program set aside")},
        {Kind::Kept, NameForm::Around, QStringLiteral(".back-"), QString(),
         QStringLiteral("a kept file the program is giving back")},
        {Kind::Work, NameForm::Starting, QStringLiteral(".qfstage-"), QString(),
         QStringLiteral("a work folder of the program")},
        {Kind::Kept, NameForm::Dated, QStringLiteral("kept-"), QString(),
         QStringLiteral("a copy the program keeps of a replaced file")},
    };
    static_assert(std::size(kHeld) == size_t(Held::KeptFolder) + 1, "one entry for each Held");
    return kHeld;
}

}  // namespace

HeldName::HeldName(Kind kind, Form form, QString prefix, QString suffix, QString what)
    : kind_(kind),
      form_(form),
      prefix_(std::move(prefix)),
      suffix_(std::move(suffix)),
      what_(std::move(what)) {}

const HeldName& held(Held kind) {
    return list()[size_t(kind)];
}

// Takes the distance from the first entry, so `name` must be an entry of the list itself; a
// HeldName built elsewhere has no valid position.
Held heldOf(const HeldName& name) {
    return Held(&name - list().data());
}

Standing standingOf(const HeldName& name) {
    // Kind alone is not enough: the entries for ".layout.dbf.new" and its marker are of Kind
    // Table, yet their form Around makes them work names.
    if (name.kind() == Kind::Kept || name.kind() == Kind::Work || name.form() == NameForm::Around ||
        name.form() == NameForm::Dated)
        return Standing::CopyOrWork;
    return name.form() == NameForm::Ending ? Standing::General : Standing::Particular;
}

bool mayTakeName(const HeldName& kind, Meant meant) {
    if (!meant) return false;
    if (heldOf(kind) == *meant) return true;
    const HeldName& means = held(*meant);
    // For a step that means AddressBook, the ending ".dbf" passes because "maildata.dbf" ends so,
    // while ".ntx" does not. The reverse fails: a step that means TableFile may not take
    // "layout.dbf", whose standing is Particular.
    return standingOf(kind) == Standing::General && means.form() == NameForm::Named &&
           standingOf(means) == Standing::Particular && kind.matches(means.prefix());
}

bool HeldName::matches(const QString& name) const {
    const auto starts = [&] { return name.startsWith(prefix_, Qt::CaseInsensitive); };
    const auto ends = [&] { return name.endsWith(suffix_, Qt::CaseInsensitive); };
    // For ".layout.dbf.new" this is 15 - 1 - 4 = 10, the length of "layout.dbf". It falls below
    // zero where prefix and suffix would overlap, as for ".new" with 4 - 1 - 4 = -1; the `between
    // > 0` tests refuse that before mid() is reached.
    const qsizetype between = name.size() - prefix_.size() - suffix_.size();
    switch (form_) {
        case NameForm::Named:
            return name.compare(prefix_, Qt::CaseInsensitive) == 0;
        case NameForm::Ending:
            return name.size() > suffix_.size() && ends();
        case NameForm::Around:
            // The inner name must be held itself, so ".notes.txt.new" does not match. The
            // recursion through heldNameOf ends because each round strips a prefix that is not
            // empty.
            return between > 0 && starts() && ends() &&
                   heldNameOf(name.mid(prefix_.size(), between)) != nullptr;
        case NameForm::Starting:
            return name.size() > prefix_.size() && starts();
        case NameForm::Dated:
            return name.size() > prefix_.size() && starts() && name.at(prefix_.size()).isDigit();
        // The middle must hold a '-', as between host and process id, so ".qfwrite-notes" is no
        // work name. Whether a process id really follows is left to processOf.
        case NameForm::Work:
            // Any host's: a work name of another workstation is held too.
            return between > 0 && starts() && ends() &&
                   name.mid(prefix_.size(), between).contains(QLatin1Char('-'));
    }
    return false;
}

// On host "desk" as process 412, WriteWork with the tail "-1" gives ".qfwrite-desk-412-1", and
// SettingsWork without a tail gives ".sysnew-desk-412.dbf". processOf reads this layout back, so
// the two must change together.
QString HeldName::workName(const QString& tail) const {
    return prefix_ + QSysInfo::machineHostName() + QStringLiteral("-%1").arg(::getpid()) + tail +
           suffix_;
}

pid_t HeldName::processOf(const QString& name) const {
    // Letter case counts here, unlike in matches(), so a name that differs only in case gives 0.
    const QString start = prefix_ + QSysInfo::machineHostName() + QLatin1Char('-');
    if (form_ != NameForm::Work || !name.startsWith(start) || !name.endsWith(suffix_) ||
        name.size() <= start.size() + suffix_.size())
        return 0;
    // Read from the right: a host's name may hold '-' and digits, so that
    // "<prefix>vm-4000000-12" is host "vm-4000000", process 12.
    QString rest = name.mid(prefix_.size(), name.size() - prefix_.size() - suffix_.size());
    // Without a suffix the last part is the tail: "desk-412-1" becomes "desk-412". A name made
    // without a tail would lose its process id here and give 0.
    if (suffix_.isEmpty()) rest = rest.section(QLatin1Char('-'), 0, -2);
    const int dash = int(rest.lastIndexOf(QLatin1Char('-')));
    // Another host's name can begin with this one's: "desk-9-412" passes the start test on host
    // "desk", but its host is "desk-9".
    if (dash < 0 || rest.left(dash) != QSysInfo::machineHostName()) return 0;
    bool number = false;
    const pid_t pid = pid_t(rest.mid(dash + 1).toLong(&number));
    // 0 stands for no process. A negative number becomes 0 too, since kill() would take it for a
    // process group.
    return number && pid > 0 ? pid : 0;
}

// The first match wins, so the order of forms decides: ".back-layout.dbf" is found as Around, a
// kept file going back, before the ending ".dbf" could make it a table.
const HeldName* heldNameOf(const QString& name) {
    // The most particular form first: "kept-…-layout.dbt" is a kept file
    // before it is a memo file, ".qfindex-….ntx" a work file before an index.
    for (const NameForm form : {NameForm::Named, NameForm::Around, NameForm::Work,
                                NameForm::Starting, NameForm::Dated, NameForm::Ending})
        for (const HeldName& kind : list())
            if (kind.form() == form && kind.matches(name)) return &kind;
    return nullptr;
}

Meant heldKindOf(const QString& name) {
    const HeldName* kind = heldNameOf(name);
    return kind ? Meant(heldOf(*kind)) : std::nullopt;
}

// Only kinds of the form Work have names to clear; for a Starting one such as StageFolder,
// processOf gives 0 and nothing is removed.
void clearStaleWorkFiles(const Folder& folder, const HeldName& work) {
    const std::optional<QStringList> names = folder.names();
    if (!names) return;
    for (const QString& name : *names) {
        const pid_t pid = work.processOf(name);
        // Signal 0 sends nothing and only asks whether the process exists. Removal needs ESRCH:
        // EPERM means the process runs but belongs to another user, so its file stays. A file
        // whose id has since gone to another process stays too.
        if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        // A link under the name goes as a link: what it leads to is not ours.
        folder.clear(name);
    }
}

}  // namespace qf::rt
