#include "products/programs/programsprofile.h"

#include "products/programs/programsextension.h"

namespace qf {

namespace {

// The count preset is the shared rule (NSUB when it lies in 1..10, else
// one); a format without a usable NSUB prints one program a sheet, so the
// sheets are the count itself.
int copies(const QString&, int n, int itemsPerSheet) {
    return itemsPerSheetCopies(n, itemsPerSheet, 1);
}

ProductProfile makeProfile() {
    ProductProfile p;
    p.editorClass = QStringLiteral("PROGRAMS");
    p.prefix = QStringLiteral("PG");
    p.defaultFormat = QStringLiteral("PG01");
    p.defaultStartKey = QStringLiteral("PG010");
    p.shellOpenMethod = QByteArrayLiteral("OPENPROGRAMS");
    p.menuItem = 28613;
    p.windowName = QStringLiteral("Programs");
    p.initialCaption = QStringLiteral("Programs");
    p.lastFormatGlobal = &GCLASTFORMATPG;
    p.lastLayoutGlobal = &GCLASTLAYOUTPG;
    p.titlePrefix = QStringLiteral("Memorial Program - ");
    p.loadCaptionPrefix = QStringLiteral("Memorial Program  -  ");
    p.captionWord = QStringLiteral("Program ");
    p.closeCaption = QStringLiteral("Changes to Programs");
    p.savePrompt = QStringLiteral("Save this Program layout");
    p.chooserTitle = QStringLiteral("Select a program");
    p.printJobName = QStringLiteral("Programs");
    p.printDialogClass = QStringLiteral("PGPRINTDLG");
    p.printerClass = QStringLiteral("PGPRINTER");
    p.copies = copies;
    const QString tabMenu = QStringLiteral("DPMENU");
    p.canvasMenus = {tabMenu, tabMenu, QStringLiteral("DMENU"), tabMenu};
    p.extension = [](QObject* editor) -> ProductExtension* {
        return new ProgramsExtension(editor);
    };
    return p;
}

}  // namespace

const ProductProfile& programsProfile() {
    static const ProductProfile profile = makeProfile();
    return profile;
}

}  // namespace qf
