/*
 * Turns a stored design into live controls on the editor's canvas and tells which picture files
 * they cannot show. _LOADFORM reads the format, finds and locks the design's record, and splits it
 * into the slots of ALAYOUT, from which buildControls makes the widgets. The slots link the steps:
 * their descriptors choose the kind of control, and missingPictures later asks the controls stored
 * in them, so it has to run after the building. The old controls are destroyed only once the new
 * record has been read.
 */
#include "editor/designloader.h"

#include <algorithm>

#include "controls/editorprompts.h"
#include "controls/picturecontrols.h"
#include "data/shownrecord.h"
#include "data/tables.h"
#include "dialogs/designdialogs.h"
#include "editor/editorwindow.h"
#include "editor/layoutrecord.h"
#include "editor/objectkind.h"
#include "editor/productextension.h"
#include "imaging/picturefolder.h"
#include "runtime/gui/busycursor.h"
#include "runtime/gui/messagebox.h"

namespace qf {

namespace {

// Texts are kept as stored unless the kind trims them (file names, dates).
QString slotText(const ObjectKinds& kinds, const ObjectDescriptor& d, const QString& stored) {
    // A descriptor may match no kind; its text is then kept as stored.
    const ObjectKind* kind = kinds.of(d);
    return kind && kind->trimsText() ? stored.trimmed() : stored;
}

// Qt puts a child widget created later above its earlier siblings, so the order of creation is
// also the order of overlap. The outer loop settles it between kinds, the inner one between slots
// of the same kind.
void buildControls(EditorWindow& editor) {
    const ObjectKinds& kinds = editor.KINDS();
    for (const ObjectKind* kind : kinds.inLoadOrder()) {
        const bool down = kind->loadDescending();
        for (int i = 0; i < ObjectSlots::kCount; ++i) {
            // Slots count from 1. With three slots, i = 0, 1, 2 would give n = 3, 2, 1 descending
            // and 1, 2, 3 otherwise; descending leaves the lowest slot on top.
            const int n = down ? ObjectSlots::kCount - i : i + 1;
            Slot& slot = editor.ALAYOUT[n];
            if (slot.descriptor.type() != kind->letter()) continue;
            QWidget* control = kind->create(editor.CANVAS(), n, slot.descriptor);
            if (!control) continue;
            // The text goes in before show(), so the control does not first appear empty.
            kind->setText(control, slot.descriptor, slot.text);
            slot.control = control;
            editor.watchControl(control);
            control->show();
        }
    }
}

}  // namespace

QString _LOADFORM(EditorWindow& editor, const QString& format, const QString& name, bool* gone) {
    // Set before anything can fail, so that an early return does not leave the caller's flag with
    // an old value.
    if (gone) *gone = false;
    editor.ALAYOUT.clearAll();
    std::optional<FormatArray> formatArray;
    {
        data::FORMATS formats;
        formatArray = FormatArray::read(formats, format);
    }
    if (!formatArray) return QString();
    editor.APRINTS = *formatArray;
    editor.CANVAS()->update();

    // A new design has no record to find or lock, so it is finished as soon as the format is in
    // place.
    if (name.trimmed().isEmpty()) {
        editor.EDITLAYOUT();
        if (ProductExtension* x = editor.EXTENSION()) x->newDesign();
        return format;
    }

    // Nothing of a design that cannot be read is shown, and nothing may
    // overwrite it from an editor: the editor ends.
    if (!editor.OLSV || !editor.tableInUse()) {
        if (editor.OLSV) checkTable(QStringLiteral("The layouts table"), *editor.OLSV);
        return QString();
    }
    data::LAYOUTS& table = *editor.OLSV;
    if (!LayoutRecord::locate(table, format, name)) {
        // Read again: a table that no longer reads is damage, not a design gone.
        if (!table.lastError().isEmpty()) {
            rt::showMessage(
                &editor, QStringLiteral("Design can not be read."),
                unreadableProblem(QStringLiteral("The design \"%1\"").arg(name), table.lastError(),
                                  table.guarded(), table.cause(), table.causeAt()),
                rt::MessageButtons::Ok, rt::MessageIcon::Stop);
        } else {
            tellDesignGone(&editor, name);
            if (gone) *gone = true;
        }
        return QString();
    }
    // Cleared before the lock is tried, so a view-only opening earlier in this editor does not
    // carry over.
    editor.LVIEWONLY = false;
    // The design as found: another workstation may rename or delete it while
    // the clerk waits on its lock, and the lock got then holds another.
    data::ShownRecord found({QStringLiteral("FOID"), QStringLiteral("LODE")});
    // The identifying fields have to be taken before the wait for the lock; afterwards there would
    // be nothing to compare the record with.
    found.take(table);
    if (!lockWithRetry(table, QStringLiteral("Press Cancel to view/print but not edit")))
        editor.LVIEWONLY = true;
    if (!found.findIn(table)) {
        // Released by the remembered record number, not by the table's current position, which the
        // search may have moved. In view-only mode no lock was obtained, so there is none to give
        // back.
        if (!editor.LVIEWONLY) table.unlock(found.recNo());
        tellDesignGone(&editor, name);
        if (gone) *gone = true;
        return QString();
    }
    // Its pictures may take seconds to read.
    rt::BusyCursor busy;
    QString error;
    const std::optional<LayoutRecord> record = LayoutRecord::read(table, &error);
    if (!record) {
        // The busy pointer ends before the message, which waits for the clerk; the same holds
        // before the missing pictures are reported.
        busy.reset();
        table.unlock();
        rt::showMessage(&editor, QStringLiteral("Design can not be read."),
                        unreadableProblem(QStringLiteral("The design \"%1\"").arg(name), error,
                                          table.guarded(), table.cause(), table.causeAt()),
                        rt::MessageButtons::Ok, rt::MessageIcon::Stop);
        return QString();
    }
    editor.takeShownDesign();
    editor.ALAYOUT = ObjectSlots::fromRecord(*record);
    // Has to run before buildControls, which hands these texts to the controls.
    for (int n = 1; n <= ObjectSlots::kCount; ++n)
        editor.ALAYOUT[n].text =
            slotText(editor.KINDS(), editor.ALAYOUT[n].descriptor, editor.ALAYOUT[n].text);
    editor.destroyControls();
    buildControls(editor);
    // Cleared after the building, so that nothing set while the controls were filled makes a
    // freshly loaded design count as changed.
    editor.LCHANGE = false;
    if (ProductExtension* x = editor.EXTENSION()) x->loadExtras(*record);
    busy.reset();
    // Missing pictures do not fail the load: the format is still answered and the design opens.
    reportMissingPictures(editor);
    editor.FORMVIEW();
    return format;
}

QList<MissingPicture> missingPictures(const EditorWindow& editor) {
    QList<MissingPicture> missing;
    for (int n = 1; n <= ObjectSlots::kCount; ++n) {
        const Slot& slot = editor.ALAYOUT.at(n);
        const ObjectKind* kind = editor.KINDS().of(slot.descriptor);
        if (!kind || !slot.control) continue;
        MissingPicture picture;
        picture.name = kind->missingFile(slot.control, &picture.why);
        const auto named = [&](const MissingPicture& m) { return m.name == picture.name; };
        // An empty name means the control has nothing to report. When two objects name the same
        // file, the one in the lower slot supplies the reason.
        if (!picture.name.isEmpty() && std::none_of(missing.begin(), missing.end(), named))
            missing.append(picture);
    }
    return missing;
}

void reportMissingPictures(EditorWindow& editor) {
    const QList<MissingPicture> missing = missingPictures(editor);
    if (missing.isEmpty()) return;
    QStringList lines;
    for (const MissingPicture& m : missing) {
        // Named as the file looked for; a path of the workstation that saved
        // the design is said too, where the file may still be.
        const QString lookedFor = lookedForPicture(m.name);
        QString why = m.why;
        // Added only where the two names differ; otherwise the line would give the same name
        // twice.
        if (lookedFor != m.name)
            why += QStringLiteral(" The design gives it as %1.").arg(shownPictureName(m.name));
        lines.append(pictureLine(lookedFor, why));
    }
    rt::showMessage(&editor, QStringLiteral("Missing pictures"),
                    QStringLiteral("These picture files could not be found or read:\n\n%1")
                        .arg(lines.join(QLatin1Char('\n'))),
                    rt::MessageButtons::Ok, rt::MessageIcon::Warning);
}

}  // namespace qf
