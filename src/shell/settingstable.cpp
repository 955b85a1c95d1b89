#include "shell/settingstable.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "common/settingsvalues.h"
#include "data/tableproblem.h"
#include "runtime/fs/atomicfile.h"
#include "runtime/fs/nameondisk.h"
#include "runtime/fs/remedies.h"
#include "runtime/fs/resolve.h"
#include "runtime/fs/startfolder.h"
#include "runtime/gui/messagebox.h"
#include "runtime/table/tablefiles.h"
#include "runtime/table/tablereplace.h"
#include "runtime/table/workareas.h"

namespace qf::shell {

namespace {

const QString& kSettings = rt::held(rt::Held::Settings).prefix();
const QString& kTemplate = rt::held(rt::Held::SettingsTemplate).prefix();
// The settings table and its shipped template, and the table a repair
// builds before it replaces the settings table.
const rt::HeldName& kSettingsWork = rt::held(rt::Held::SettingsWork);

// The fields a repair adds, in the order it adds them.
const QList<rt::FieldDef>& repairFields() {
    static const QList<rt::FieldDef> fields = {
        {QStringLiteral("LYPMODE2"), 'L', 1, 0},  {QStringLiteral("LPSETSIZ"), 'L', 1, 0},
        {QStringLiteral("CPCSORT1"), 'C', 20, 0}, {QStringLiteral("CPCLIM1"), 'C', 20, 0},
        {QStringLiteral("CPCLIM2"), 'C', 20, 0},  {QStringLiteral("CPCLIM3"), 'C', 20, 0},
        {QStringLiteral("NETPATH"), 'C', 80, 0}};
    return fields;
}

void setDefaults() {
    GNETPATH.clear();
    GLPMFEDGE = true;
    GLRITEDGE = true;
    GLPSETSIZ = false;
    GCPCSORT1 = QStringLiteral("LASTNAME");
    GCPCLIM1.clear();
    GCPCLIM2.clear();
    GCPCLIM3.clear();
    GLYPMODE2 = false;
}

void load(rt::Table& t) {
    t.goTop();
    GNETPATH = t.fieldGet(QStringLiteral("NETPATH")).toString().trimmed();
    GLPMFEDGE = t.fieldGet(QStringLiteral("LPMFEDGE")).toBool();
    GLRITEDGE = t.fieldGet(QStringLiteral("LRITEDGE")).toBool();
    GLPSETSIZ = t.fieldGet(QStringLiteral("LPSETSIZ")).toBool();
    GCPCSORT1 = t.fieldGet(QStringLiteral("CPCSORT1")).toString();
    GCPCLIM1 = t.fieldGet(QStringLiteral("CPCLIM1")).toString();
    GCPCLIM2 = t.fieldGet(QStringLiteral("CPCLIM2")).toString();
    GCPCLIM3 = t.fieldGet(QStringLiteral("CPCLIM3")).toString();
    GLYPMODE2 = t.fieldGet(QStringLiteral("LYPMODE2")).toBool();
}

// The fields of `structure` lacks, in repair order; a field counts as present
// when a stored name begins with its name.
QList<rt::FieldDef> missingFields(const QList<rt::FieldDef>& structure) {
    QList<rt::FieldDef> missing;
    for (const rt::FieldDef& f : repairFields()) {
        const bool present = std::any_of(structure.begin(), structure.end(), [&](const auto& s) {
            return s.name.toUpper().startsWith(f.name);
        });
        if (!present) missing.append(f);
    }
    return missing;
}

// Builds the repaired table under a work name with every record of the old
// one and puts it in place of the old one by the table replace: where
// sysset.dbf is a link, the file it leads to is replaced and the link stays.
// The table's files are reached once, for the hold and the replace. On
// failure the old table is untouched, the work file is gone and `error`
// says why, then what frees its cause.
bool rebuild(const QList<rt::FieldDef>& structure, QString* error) {
    const QString settings = rt::resolveFile(kSettings);
    rt::tablereplace::Unreached unreached;
    std::optional<rt::tablereplace::TableFiles> files =
        rt::tablereplace::reach(settings, rt::memoFilePath(settings), &unreached);
    if (!files) {
        *error = rt::withRemedy(
            QStringLiteral("Cannot replace %1: %2").arg(unreached.name, unreached.why),
            unreached.failCause(), unreached.at);
        return false;
    }
    // The repaired table while it is built, under a name of this process's
    // own: two programs started from one folder may repair at once. What a
    // stopped repair left goes.
    const QString folder = rt::startFolder();
    QString why;
    const rt::Folder start = rt::openFolder(folder, &why);
    if (!start.isOpen()) {
        const rt::FailCause cause = rt::failCauseOf(errno);
        *error =
            rt::withRemedy(QStringLiteral("Cannot open %1: %2").arg(folder, why), cause, folder);
        return false;
    }
    const QString workName = kSettingsWork.workName();
    const QString work = start.pathOf(workName);
    rt::clearStaleWorkFiles(start, kSettingsWork);
    if (!rt::Table::create(work, structure, &why)) {
        // The work name held by what is not ours (the create leaves nothing)
        // is told by that name; any other cause by the folder it is made in.
        const int failed = errno;
        const rt::FailCause cause = start.describe(workName).kind != rt::NameOnDisk::Nothing
                                        ? rt::FailCause::NameTaken
                                        : rt::writeFailCauseOf(failed);
        // The work file is the program's own: any other cause is told of the
        // settings table, and the remedy names the disk by its folder.
        *error =
            rt::withRemedy(cause == rt::FailCause::NameTaken ? why : why.replace(work, settings),
                           cause, cause == rt::FailCause::NameTaken ? work : folder);
        return false;
    }
    // From here the work table is ours, and goes unless it took the name.
    bool done = false;
    {
        rt::Table t;
        if (!t.open(work, rt::Table::Mode{false, false}) || !t.appendFrom(files->table.path()) ||
            !t.close()) {
            *error =
                rt::withRemedy(QString(t.lastError()).replace(work, settings), t.cause(), folder);
            start.remove(workName);
            return false;
        }
    }
    rt::tablereplace::ExclusiveHold hold;
    if (!hold.take(*files, &why)) {
        *error = why.isEmpty()
                     ? rt::withRemedy(QStringLiteral("The table %1 is in use.").arg(settings),
                                      rt::FailCause::InUse, settings)
                     : rt::withRemedy(why, rt::failCauseOf(errno), settings);
    } else if (!rt::tablereplace::putInPlace(work, QString(), *files, &why)) {
        *error = rt::withRemedy(why, rt::writeFailCauseOf(errno), settings);
    } else {
        done = true;
    }
    if (!done) start.remove(workName);
    return done;
}

}  // namespace

QList<rt::FieldDef> settingsStructure() {
    QList<rt::FieldDef> fields = {{QStringLiteral("LPMFEDGE"), 'L', 1, 0},
                                  {QStringLiteral("LRITEDGE"), 'L', 1, 0}};
    fields.append(repairFields());
    return fields;
}

void SETTINGSSETUP(QWidget* owner) {
    GSETTINGSUNREAD.clear();
    if (rt::fileExists(kSettings) && rt::fileExists(kTemplate)) rt::fileErase(kTemplate);
    if (!rt::fileExists(kSettings) && rt::fileExists(kTemplate))
        rt::fileRename(rt::resolveFile(kTemplate), rt::resolveFile(kSettings));
    // Nothing under the name: the defaults, without a word. A name that
    // stands for no table (a link refused or leading nowhere) is told below.
    if (!rt::nameTaken(rt::resolveFile(kSettings))) {
        setDefaults();
        return;
    }

    const rt::Table::Mode exclusive{false, false};
    rt::WorkAreas areas;
    rt::Table* t = areas.open(kSettings, exclusive, QStringLiteral("sysset"));
    if (t) {
        QList<rt::FieldDef> structure = t->structure();
        const QList<rt::FieldDef> missing = missingFields(structure);
        if (!missing.isEmpty()) {
            structure.append(missing);
            areas.closeAll();
            QString why;
            if (!rebuild(structure, &why))
                rt::showMessage(owner, QStringLiteral("Settings"),
                                QStringLiteral("The settings table could not be brought up to "
                                               "date; its values are used as they are.\n%1")
                                    .arg(why),
                                rt::MessageButtons::Ok, rt::MessageIcon::Warning);
            t = areas.open(kSettings, exclusive, QStringLiteral("sysset"));
        }
    }
    if (!t) {
        // Held open elsewhere: the defaults, without a word.
        if (areas.refused()) {
            setDefaults();
            return;
        }
        // One this user may only read (a start folder that can only be read)
        // is read as it is: only a save of the preferences fails, and says so.
        rt::Table reader;
        if (reader.open(rt::resolveFile(kSettings), {true, true})) {
            load(reader);
            return;
        }
        // Damaged: say so; Restore does not bring this table back. Another
        // cause: what frees it, told again where a table is then missing
        // where the defaults look for it.
        const QString why = reader.refused() || reader.cause() == rt::FailCause::Damaged
                                ? reader.lastError()
                                : data::tableFailure(reader);
        rt::showMessage(owner, QStringLiteral("Settings"),
                        QStringLiteral("The settings could not be read, so the defaults are "
                                       "used. %1")
                            .arg(why),
                        rt::MessageButtons::Ok, rt::MessageIcon::Warning);
        setDefaults();
        GSETTINGSUNREAD = why;
        return;
    }
    load(*t);
    areas.closeAll();
}

}  // namespace qf::shell
