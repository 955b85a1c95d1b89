#include "products/prayercards/prayercardsprofile.h"

#include "editor/editorlaunch.h"
#include "editor/editorwindow.h"
#include "products/prayercards/prayercardsextension.h"
#include "shell/standardshellwindow.h"

namespace qf {

namespace {

int countPreset(const QString& format, int) {
    if (format == u"PC04") return 6;
    if (format == u"PC03") return 4;
    return 8;
}

// The format's items per sheet; the fixed counts when it gives none.
int copies(const QString& format, int n, int itemsPerSheet) {
    return itemsPerSheetCopies(n, itemsPerSheet, format == u"PC03" ? 4 : 8);
}

PrintForms forms(const QString& format) {
    const bool oneForm = format == u"PC04";
    PrintForms result;
    result.forms = {
        {1, QStringLiteral("8 1/2''  x  11''"), true},
        {2, QStringLiteral("8 1/2''  x  10''"), !oneForm},
        {3, QStringLiteral("8 1/2'' x 11'' (use reverse side)"), !oneForm},
    };
    result.preset = oneForm ? 1 : 2;
    return result;
}

ProductProfile makeProfile() {
    ProductProfile p;
    p.editorClass = QStringLiteral("PRAYERCARDS");
    p.prefix = QStringLiteral("PC");
    p.defaultFormat = QStringLiteral("PC01");
    p.defaultStartKey = QStringLiteral("PC010");
    p.shellOpenMethod = QByteArrayLiteral("OPENPRAYERCARDS");
    p.menuItem = 28615;
    p.windowName = QStringLiteral("PrayerCards");
    p.initialCaption = QStringLiteral("PrayerCards");
    p.lastFormatGlobal = &GCLASTFORMATPC;
    p.lastLayoutGlobal = &GCLASTLAYOUTPC;
    p.titlePrefix = QStringLiteral("Prayer Card - ");
    p.loadCaptionPrefix = QStringLiteral("Prayer Card  -  ");
    p.captionWord = QStringLiteral("Prayer Card ");
    p.closeCaption = QStringLiteral("Changes to Prayer Cards");
    p.savePrompt = QStringLiteral("Save this Prayer Card layout");
    p.chooserTitle = QStringLiteral("Select a prayer card");
    p.printJobName = QStringLiteral("Prayer Cards");
    p.printDialogClass = QStringLiteral("PCPRINTDLG");
    p.printerClass = QStringLiteral("PCPRINTER");
    p.countPreset = countPreset;
    p.copies = copies;
    p.forms = forms;
    const QString menu = QStringLiteral("DMENU");
    p.canvasMenus = {menu, menu, menu, menu};
    p.extension = [](QObject* editor) -> ProductExtension* {
        return new PrayerCardsExtension(editor);
    };
    return p;
}

}  // namespace

const ProductProfile& prayerCardsProfile() {
    static const ProductProfile profile = makeProfile();
    return profile;
}

void registerOurDataWindow() {
    shell::STANDARDSHELLWINDOW::registerCommand(
        "OURDATAWINDOW", [](shell::STANDARDSHELLWINDOW& shell) {
            if (EditorWindow* editor = openProductEditor(shell, prayerCardsProfile()))
                editor->FORMVIEW();
        });
}

}  // namespace qf
