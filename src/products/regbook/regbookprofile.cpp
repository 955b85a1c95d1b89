#include "products/regbook/regbookprofile.h"

#include "products/regbook/regbook.h"
#include "products/regbook/regbookextension.h"

namespace qf {

namespace {

// The count preset and the copies are the shared rules: NSUB when it lies
// in 1..10, else one page a sheet; no form choice. A save leaves the
// shell's recent items disabled.
ProductProfile makeProfile() {
    ProductProfile p;
    p.editorClass = QStringLiteral("REGBOOK");
    p.prefix = QStringLiteral("RB");
    p.defaultFormat = QStringLiteral("RB01");
    p.defaultStartKey = QStringLiteral("RB010");
    p.shellOpenMethod = QByteArrayLiteral("OPENREGBOOK");
    p.menuItem = 28616;
    p.windowName = QStringLiteral("RegBook");
    p.initialCaption = QStringLiteral("RegBook");
    p.lastFormatGlobal = &GCLASTFORMATRB;
    p.lastLayoutGlobal = &GCLASTLAYOUTRB;
    p.titlePrefix = QStringLiteral("Register Book - ");
    p.loadCaptionPrefix = QStringLiteral("Register Book  -  ");
    p.captionWord = QStringLiteral("Register Book Page ");
    p.closeCaption = QStringLiteral("Changes to RegBook");
    p.savePrompt = QStringLiteral("Save this Register Book Page layout");
    p.chooserTitle = QStringLiteral("Select a register book page");
    p.printJobName = QStringLiteral("Register Book");
    p.printDialogClass = QStringLiteral("RBPRINTDLG");
    p.printerClass = QStringLiteral("RBPRINTER");
    const QString page = QStringLiteral("RDMENU");
    const QString plain = QStringLiteral("DMENU");
    p.canvasMenus = {page, plain, plain, page};
    p.recentOffAfterSave = true;
    p.extension = [](QObject* editor) -> ProductExtension* { return new RegBookExtension(editor); };
    return p;
}

}  // namespace

const ProductProfile& regBookProfile() {
    static const ProductProfile profile = makeProfile();
    return profile;
}

EditorWindow* makeRegBook(const ProductProfile& profile, const QString& startKey,
                          shell::STANDARDSHELLWINDOW& shell) {
    return new REGBOOK(profile, startKey, &shell);
}

}  // namespace qf
