#include "products/postcards/postcardsprofile.h"

#include "editor/editorlaunch.h"
#include "products/postcards/postcards.h"
#include "products/postcards/postcardsextension.h"

namespace qf {

namespace {

// The count preset and the copies are the shared rules: NSUB when it lies
// in 1..10, else one card a sheet; no form choice. No guides.
ProductProfile makeProfile() {
    ProductProfile p;
    p.editorClass = QStringLiteral("POSTCARDS");
    p.prefix = QStringLiteral("PO");
    p.defaultFormat = QStringLiteral("PO01");
    p.defaultStartKey = QStringLiteral("PO010");
    p.shellOpenMethod = QByteArrayLiteral("OPENPOSTCARDS");
    p.menuItem = 28614;
    p.windowName = QStringLiteral("PostCards");
    p.initialCaption = QStringLiteral("Post Cards");
    p.lastFormatGlobal = &GCLASTFORMATPO;
    p.lastLayoutGlobal = &GCLASTLAYOUTPO;
    p.titlePrefix = QStringLiteral("PostCard - ");
    p.loadCaptionPrefix = QStringLiteral("PostCard  -  ");
    p.captionWord = QStringLiteral("PostCard ");
    p.closeCaption = QStringLiteral("Changes to PostCards");
    p.savePrompt = QStringLiteral("Save this PostCard layout");
    p.chooserTitle = QStringLiteral("Select a Post Card");
    p.printJobName = QStringLiteral("PostCards");
    p.printDialogClass = QStringLiteral("POPRINTDLG");
    p.printerClass = QStringLiteral("POPRINTER");
    const QString canvas = QStringLiteral("PDMENU");
    const QString modes = QStringLiteral("DMENU");
    p.canvasMenus = {canvas, modes, modes, canvas};
    p.extension = [](QObject* editor) -> ProductExtension* {
        return new PostCardsExtension(editor);
    };
    return p;
}

}  // namespace

const ProductProfile& postCardsProfile() {
    static const ProductProfile profile = makeProfile();
    return profile;
}

void registerPostCards() {
    registerProductEditor(postCardsProfile(),
                          [](const ProductProfile& profile, const QString& key,
                             shell::STANDARDSHELLWINDOW& shell) -> EditorWindow* {
                              return new POSTCARDS(profile, key, &shell);
                          });
}

}  // namespace qf
