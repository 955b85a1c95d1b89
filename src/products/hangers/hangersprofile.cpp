#include "products/hangers/hangersprofile.h"

#include "products/hangers/hangersextension.h"

namespace qf {

namespace {

bool namesTheFormat(const QString& format) {
    const QString code = format.trimmed();
    return code == u"HA01" || code == u"HA03";
}

// Only the one-sided formats name their stock and the design; the others
// keep the caption the window opened with.
std::optional<QString> caption(CaptionMoment, const QString& format, const QString& description,
                               const QString& name) {
    if (!namesTheFormat(format)) return std::nullopt;
    return QStringLiteral("Procession Tag, ") + description.trimmed() + QStringLiteral("  -  ") +
           name.trimmed();
}

// Both tags of a sheet, one of them or a single tag; the two-sided format
// offers no choice and prints both, with its note on what prints.
PrintForms forms(const QString& format) {
    PrintForms result;
    result.preset = 1;
    if (format.trimmed() == u"HA02") {
        result.notes = true;
        return result;
    }
    // One side or a single tag is one tag a sheet; both sides shows two and
    // leaves the copies to the format's tags a sheet.
    result.forms = {
        {3, QStringLiteral("Print left side (2up format)"), true, 1},
        {4, QStringLiteral("Print right side (2 up format)"), true, 1},
        {1, QStringLiteral("Print both sides (2 up format)"), true, 0, false, 2},
        {2, QStringLiteral("Print Single (1-up format)"), true, 1},
    };
    return result;
}

// The count preset is the shared rule: NSUB when it lies in 1..10, else one
// tag a sheet.
ProductProfile makeProfile() {
    ProductProfile p;
    p.editorClass = QStringLiteral("HANGERS");
    p.prefix = QStringLiteral("HA");
    p.defaultFormat = QStringLiteral("HA03");
    p.defaultStartKey = QStringLiteral("HA030");
    p.shellOpenMethod = QByteArrayLiteral("OPENHANGERS");
    p.menuItem = 28611;
    p.windowName = QStringLiteral("Hangers");
    p.initialCaption = QStringLiteral("Hangers");
    p.lastFormatGlobal = &GCLASTFORMATHA;
    p.lastLayoutGlobal = &GCLASTLAYOUTHA;
    p.titlePrefix = QStringLiteral("Procession Tag - ");
    p.caption = caption;
    p.closeCaption = QStringLiteral("Changes to Hangers");
    p.savePrompt = QStringLiteral("Save this Procession Tag layout");
    p.chooserTitle = QStringLiteral("Select a Procession Tag");
    p.printJobName = QStringLiteral("Hangers");
    p.printDialogClass = QStringLiteral("HAPRINTDLG");
    p.printerClass = QStringLiteral("HAPRINTER");
    p.forms = forms;
    const QString menu = QStringLiteral("DMENU");
    const QString tagMenu = QStringLiteral("DAMENU");
    p.canvasMenus = {menu, tagMenu, tagMenu, menu};
    p.prayers = false;
    p.greysRecentItems = false;
    p.extension = [](QObject* editor) -> ProductExtension* { return new HangersExtension(editor); };
    return p;
}

}  // namespace

const ProductProfile& hangersProfile() {
    static const ProductProfile profile = makeProfile();
    return profile;
}

}  // namespace qf
