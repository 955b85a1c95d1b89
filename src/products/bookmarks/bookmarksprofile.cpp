#include "products/bookmarks/bookmarksprofile.h"

namespace qf {

namespace {

// The count preset, the copies and the form choice are the shared rules:
// NSUB when it lies in 1..10, else one bookmark a sheet; no form choice.
// No extension: bookmarks add nothing to the shared editor.
ProductProfile makeProfile() {
    ProductProfile p;
    p.editorClass = QStringLiteral("BOOKMARKS");
    p.prefix = QStringLiteral("BK");
    p.defaultFormat = QStringLiteral("BK01");
    p.defaultStartKey = QStringLiteral("BK010");
    p.shellOpenMethod = QByteArrayLiteral("OPENBOOKMARKS");
    p.menuItem = 28609;
    p.windowName = QStringLiteral("Bookmarks");
    p.initialCaption = QStringLiteral("Bookmarks");
    p.lastFormatGlobal = &GCLASTFORMATBK;
    p.lastLayoutGlobal = &GCLASTLAYOUTBK;
    p.titlePrefix = QStringLiteral("Bookmark - ");
    p.loadCaptionPrefix = QStringLiteral("Bookmark  -  ");
    p.captionWord = QStringLiteral("Bookmark ");
    p.closeCaption = QStringLiteral("Changes to Bookmarks");
    p.savePrompt = QStringLiteral("Save this Bookmark layout");
    p.chooserTitle = QStringLiteral("Select a bookmark");
    p.printJobName = QStringLiteral("Bookmarks");
    p.printDialogClass = QStringLiteral("BKPRINTDLG");
    p.printerClass = QStringLiteral("BKPRINTER");
    const QString menu = QStringLiteral("DMENU");
    p.canvasMenus = {menu, menu, menu, menu};
    return p;
}

}  // namespace

const ProductProfile& bookmarksProfile() {
    static const ProductProfile profile = makeProfile();
    return profile;
}

}  // namespace qf
