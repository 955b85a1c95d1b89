#include "products/yahrzeit/yahrzeitprofile.h"

#include "controls/editorprompts.h"
#include "products/yahrzeit/yahrzeitextension.h"

namespace qf {

namespace {

// Copies: Ceil(n / NSUB) for NSUB in 1..10, else Ceil(n / 5).
int copies(const QString&, int n, int itemsPerSheet) {
    return itemsPerSheetCopies(n, itemsPerSheet, 5);
}

ProductProfile makeProfile() {
    ProductProfile p;
    p.editorClass = QStringLiteral("YAHRZEIT");
    p.prefix = QStringLiteral("YZ");
    p.defaultFormat = QStringLiteral("YZ01");
    p.defaultStartKey = QStringLiteral("YZ010");
    p.shellOpenMethod = QByteArrayLiteral("OPENYAHR");
    p.menuItem = 0;
    p.windowName = QStringLiteral("Yahrzeit");
    p.initialCaption = QStringLiteral("Yahrzeit");
    p.lastFormatGlobal = &GCLASTFORMATYZ;
    p.lastLayoutGlobal = &GCLASTLAYOUTYZ;
    p.titlePrefix = QStringLiteral("Yahrzeit Calendar - ");
    p.loadCaptionPrefix = QStringLiteral("Yahrzeit Calendar  -  ");
    p.captionWord = QStringLiteral("Yahrzeit Calendar ");
    p.closeCaption = QStringLiteral("Changes to Yahrzeit Calendars");
    p.savePrompt = QStringLiteral("Save this Yahrzeit Calendar layout");
    p.chooserTitle = QStringLiteral("Select a Yahrzeit Calendar");
    p.printJobName = QStringLiteral("Yahrzeit Calendars");
    p.printDialogClass = QStringLiteral("YPPRINTDLG");
    p.printerClass = QStringLiteral("YPRINTER");
    p.countPreset = yahrzeitCountPreset;
    p.copies = copies;
    const QString menu = QStringLiteral("DMENU");
    p.canvasMenus = {menu, menu, menu, QStringLiteral("DYMENU")};
    p.toolItems = {HebrewDatesItem};
    p.greysRecentItems = false;
    p.extension = [](QObject* editor) -> ProductExtension* {
        return new YahrzeitExtension(editor);
    };
    return p;
}

}  // namespace

int yahrzeitCountPreset(const QString& format, int) {
    if (format == u"YZ02") return 8;
    if (format == u"YZ06") return 5;
    if (format == u"YZ07") return 9;
    return 1;
}

const ProductProfile& yahrzeitProfile() {
    static const ProductProfile profile = makeProfile();
    return profile;
}

}  // namespace qf
