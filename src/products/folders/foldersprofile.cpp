#include "products/folders/foldersprofile.h"

#include "products/folders/foldersextension.h"

namespace qf {

namespace {

// The count preset, the copies and the form choice are the shared rules:
// NSUB when it lies in 1..10, else one folder a sheet; no form choice.
ProductProfile makeProfile() {
    ProductProfile p;
    p.editorClass = QStringLiteral("FOLDERS");
    p.prefix = QStringLiteral("FO");
    p.defaultFormat = QStringLiteral("FO01");
    p.defaultStartKey = QStringLiteral("FO010");
    p.shellOpenMethod = QByteArrayLiteral("OPENFOLDERS");
    p.menuItem = 28617;
    p.windowName = QStringLiteral("Folders");
    p.initialCaption = QStringLiteral("Folders");
    p.lastFormatGlobal = &GCLASTFORMATFO;
    p.lastLayoutGlobal = &GCLASTLAYOUTFO;
    p.titlePrefix = QStringLiteral("Folder - ");
    p.loadCaptionPrefix = QStringLiteral("Folder  -  ");
    p.captionWord = QStringLiteral("Folder ");
    p.closeCaption = QStringLiteral("Changes to Folders");
    p.savePrompt = QStringLiteral("Save this Folder layout");
    p.chooserTitle = QStringLiteral("Select a service folder");
    p.printJobName = QStringLiteral("Folders");
    p.printDialogClass = QStringLiteral("FOPRINTDLG");
    p.printerClass = QStringLiteral("FOPRINTER");
    const QString menu = QStringLiteral("DMENU");
    p.canvasMenus = {menu, menu, menu, menu};
    p.extension = [](QObject* editor) -> ProductExtension* { return new FoldersExtension(editor); };
    return p;
}

}  // namespace

const ProductProfile& foldersProfile() {
    static const ProductProfile profile = makeProfile();
    return profile;
}

}  // namespace qf
