#include "products/gravemarkers/gravemarkersprofile.h"

#include "products/gravemarkers/gravemarkersextension.h"

namespace qf {

PrintForms graveMarkerForms(const QString& format) {
    PrintForms result;
    result.preset = 1;
    if (format != u"GM01") return result;
    // Form 2 prints the upper marker of the sheet alone, form 3 one marker
    // on a 5 1/2 x 8 1/2 inch form fed across.
    result.forms = {
        {1, QStringLiteral("2 per 8 1/2''  x  11'' page (top and bottom)"), true, 2, false},
        {2, QStringLiteral("1 per 8 1/2'' x 11'' page (top only)"), true, 1, false},
        {3, QStringLiteral("1 per  5 1/2''  x  8 1/2'' form"), true, 1, true},
    };
    result.preset = 2;
    return result;
}

namespace {

// The count preset and the copies are the shared rules: NSUB when it lies
// in 1..10, else one marker a sheet.
ProductProfile makeProfile() {
    ProductProfile p;
    p.editorClass = QStringLiteral("GRAVEMARKERS");
    p.prefix = QStringLiteral("GM");
    p.defaultFormat = QStringLiteral("GM01");
    p.defaultStartKey = QStringLiteral("GM010");
    p.shellOpenMethod = QByteArrayLiteral("OPENGRAVEMARKERS");
    p.menuItem = 28612;
    p.windowName = QStringLiteral("GraveMarkers");
    p.initialCaption = QStringLiteral("Grave Markers/Signs");
    p.lastFormatGlobal = &GCLASTFORMATGM;
    p.lastLayoutGlobal = &GCLASTLAYOUTGM;
    p.titlePrefix = QStringLiteral("Grave Marker/Sign - ");
    p.loadCaptionPrefix = QStringLiteral("Grave Marker/Sign  -  ");
    p.captionWord = QStringLiteral("Grave Marker/Sign ");
    p.closeCaption = QStringLiteral("Changes to GraveMarkers");
    p.savePrompt = QStringLiteral("Save this Grave Marker/Sign layout");
    p.chooserTitle = QStringLiteral("Select a grave marker/tent sign");
    p.printJobName = QStringLiteral("GraveMarkers");
    p.printDialogClass = QStringLiteral("GMPRINTDLG");
    p.printerClass = QStringLiteral("GMPRINTER");
    p.forms = graveMarkerForms;
    // Select and background mode set no canvas menu of their own: the empty
    // canvas's right press opens it.
    const QString menu = QStringLiteral("DMENU");
    p.canvasMenus = {menu, QString(), QString(), menu};
    p.extension = [](QObject* editor) -> ProductExtension* {
        return new GraveMarkersExtension(editor);
    };
    return p;
}

}  // namespace

const ProductProfile& graveMarkersProfile() {
    static const ProductProfile profile = makeProfile();
    return profile;
}

}  // namespace qf
