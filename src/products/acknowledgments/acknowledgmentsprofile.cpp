#include "products/acknowledgments/acknowledgmentsprofile.h"

#include "products/acknowledgments/acknowledgmentsextension.h"

namespace qf {

namespace {

// The count preset, the copies and the form choice are the shared rules:
// NSUB when it lies in 1..10, else one card a sheet; no form choice.
ProductProfile makeProfile() {
    ProductProfile p;
    p.editorClass = QStringLiteral("ACKNOWLEDGMENTS");
    p.prefix = QStringLiteral("AK");
    p.defaultFormat = QStringLiteral("AK01");
    p.defaultStartKey = QStringLiteral("AK010");
    p.shellOpenMethod = QByteArrayLiteral("OPENACKNOWLEDGMENTS");
    p.menuItem = 28618;
    p.windowName = QStringLiteral("Acknowledgments");
    p.initialCaption = QStringLiteral("Thank You Card");
    p.lastFormatGlobal = &GCLASTFORMATAK;
    p.lastLayoutGlobal = &GCLASTLAYOUTAK;
    p.titlePrefix = QStringLiteral("Thank You Card - ");
    p.loadCaptionPrefix = QStringLiteral("Thank You Card  -  ");
    p.captionWord = QStringLiteral("Thank You Card ");
    p.closeCaption = QStringLiteral("Changes to Thank You Cards");
    p.savePrompt = QStringLiteral("Save this Thank You Card layout");
    p.chooserTitle = QStringLiteral("Select a Thank You card");
    p.printJobName = QStringLiteral("Acknowledgments");
    p.printDialogClass = QStringLiteral("AKPRINTDLG");
    p.printerClass = QStringLiteral("AKPRINTER");
    const QString menu = QStringLiteral("DMENU");
    p.canvasMenus = {menu, menu, menu, menu};
    p.extension = [](QObject* editor) -> ProductExtension* {
        return new AcknowledgmentsExtension(editor);
    };
    return p;
}

}  // namespace

const ProductProfile& acknowledgmentsProfile() {
    static const ProductProfile profile = makeProfile();
    return profile;
}

}  // namespace qf
