#include "products/calendars/calendarsprofile.h"

#include "editor/editorlaunch.h"
#include "products/calendars/calendars.h"
#include "products/calendars/calendarsextension.h"

namespace qf {

namespace {

// The count preset, the copies and the form choice are the shared rules.
ProductProfile makeProfile() {
    ProductProfile p;
    p.editorClass = QStringLiteral("CALENDARS");
    p.prefix = QStringLiteral("CA");
    p.defaultFormat = QStringLiteral("CA01");
    p.defaultStartKey = QStringLiteral("CA010");
    p.shellOpenMethod = QByteArrayLiteral("OPENCALENDARS");
    p.menuItem = 28610;
    p.windowName = QStringLiteral("Calendars");
    p.initialCaption = QStringLiteral("Calendars");
    p.lastFormatGlobal = &GCLASTFORMATCA;
    p.lastLayoutGlobal = &GCLASTLAYOUTCA;
    p.titlePrefix = QStringLiteral("Calendar - ");
    p.loadCaptionPrefix = QStringLiteral("Calendar  -  ");
    p.captionWord = QStringLiteral("Calendar ");
    p.closeCaption = QStringLiteral("Changes to Calendars");
    p.savePrompt = QStringLiteral("Save this Calendar layout");
    p.chooserTitle = QStringLiteral("Select a calendar");
    p.printJobName = QStringLiteral("Calendars");
    p.printDialogClass = QStringLiteral("CAPRINTDLG");
    p.printerClass = QStringLiteral("CAPRINTER");
    const QString menu = QStringLiteral("DMENU");
    p.canvasMenus = {menu, menu, menu, menu};
    p.extension = [](QObject* editor) -> ProductExtension* {
        return new CalendarsExtension(editor);
    };
    return p;
}

}  // namespace

const ProductProfile& calendarsProfile() {
    static const ProductProfile profile = makeProfile();
    return profile;
}

void registerCalendarsEditor() {
    registerProductEditor(calendarsProfile(),
                          [](const ProductProfile& profile, const QString& key,
                             shell::STANDARDSHELLWINDOW& shell) -> EditorWindow* {
                              return new CALENDARS(profile, key, &shell);
                          });
}

}  // namespace qf
