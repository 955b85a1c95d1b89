#include "shell/recentdesigns.h"

#include <QAction>
#include <QSet>

#include "common/netpath.h"
#include "common/settingsvalues.h"
#include "controls/editorprompts.h"
#include "data/tables.h"
#include "runtime/fs/heldnames.h"
#include "runtime/fs/paths.h"
#include "runtime/gui/messagebox.h"
#include "runtime/table/table.h"
#include "shell/shelltoolbar.h"
#include "shell/standardshellmenu.h"
#include "shell/standardshellwindow.h"

namespace qf::shell {

namespace {

const RecentDesign kEmpty{QStringLiteral(" "), QStringLiteral(" ")};

// The work index of the recent designs, in the start folder.
const rt::HeldName& kRecentIndex = rt::held(rt::Held::RecentIndex);

struct EditingCommand {
    int id;
    const char* caption;
    const char* description;
    const char* method;
};

const EditingCommand kEditingCommands[] = {
    {QuickHelpItem, "&Quick help", "", "OPENQUICKHELP"},
    {SelectFontItem, "&Select Font", "", "SELECTFONT"},
    {LeftItem, "&Left", "", "TEXTLEFT"},
    {CenterItem, "&Center", "", "TEXTCENTER"},
    {RightItem, "&Right", "", "TEXTRIGHT"},
    {JustifyItem, "&Justify", "", "TEXTJUSTIFY"},
    {SaveItem, "&Save changes", "", "SAVE"},
    {PrintItem, "&Print", "", "PRINTIT"},
    {SelectPrayerItem, "&Select a Prayer", "Select a Prayer", "SELECTPRAYER"},
    {HebrewDatesItem, "Hebrew dates", "Calculate Hebrew dates", "HEBREWDATES"},
    {SelectModeButton, "Edit &Layout", "", "EDITLAYOUT"},
    {TextModeButton, "Edit &Form", "", "EDITFORM"},
    {PreviewModeButton, "&Preview as printed", "", "FORMVIEW"},
    {BackgroundModeButton, "Edit &Background", "", "EDITBACK"},
    {BoldItem, "&Bold", "", "FONTBOLD"},
    {ItalicItem, "&Italic", "", "FONTITALIC"},
    {UnderlineItem, "&Underline", "", "FONTUNDERLINE"},
    {ColorItem, "&Color", "", "FONTCOLOR"},
};

constexpr int kPlaceholder = 28622;
constexpr int kFirstRecentItem = 13001;
constexpr int kReindexItem = 28635;

void fillMainStrip(MYTOOLBAR* bar) {
    bar->APPENDSEPARATOR();
    bar->APPENDITEM(SaveItem, toolPicture(ToolPicture::Save), QStringLiteral("Save Changes"));
    bar->APPENDITEM(PrintItem, toolPicture(ToolPicture::Print), QStringLiteral("Print"));
    bar->APPENDITEM(SelectModeButton, toolPicture(ToolPicture::Arrow),
                    QStringLiteral("Select object"));
    bar->APPENDITEM(TextModeButton, toolPicture(ToolPicture::LetterT), QStringLiteral("Edit Text"));
    bar->APPENDITEM(BackgroundModeButton, toolPicture(ToolPicture::LetterB),
                    QStringLiteral("Select background"));
    bar->APPENDITEM(PreviewModeButton, toolPicture(ToolPicture::Magnifier),
                    QStringLiteral("Preview"));
    bar->APPENDITEM(SelectPrayerItem, toolPicture(ToolPicture::Book),
                    QStringLiteral("Select Prayer"), QStringLiteral("Prayers"));
    bar->APPENDITEM(HebrewDatesItem, toolPicture(ToolPicture::HebrewDates),
                    QStringLiteral("Calculate Hebrew dates"));
}

void fillFormattingStrip(MYTOOLBAR* bar) {
    const QString sub = QStringLiteral("SUBTOOLBAR");
    bar->ADDSUBTOOLBARBAND(sub, 230);
    bar->APPENDSEPARATOR(sub);
    const struct {
        int id;
        ToolPicture picture;
        const char* tip;
    } buttons[] = {
        {ColorItem, ToolPicture::Colour, "Color"},
        {BoldItem, ToolPicture::Bold, "Bold"},
        {ItalicItem, ToolPicture::Italic, "Italic"},
        {UnderlineItem, ToolPicture::Underline, "Underline"},
        {LeftItem, ToolPicture::AlignLeft, "Left Align Text"},
        {CenterItem, ToolPicture::AlignCentre, "Center Text"},
        {RightItem, ToolPicture::AlignRight, "Right Align Text"},
        {JustifyItem, ToolPicture::Justify, "Justify Text"},
        {QuickHelpItem, ToolPicture::QuickHelp, "Quick Help"},
    };
    for (const auto& b : buttons)
        bar->APPENDITEM(b.id, toolPicture(b.picture), QString::fromLatin1(b.tip), {}, sub);
}

// The Online and Order Blank Stationery items the edition does not offer.
void removeEditionItems(STANDARDSHELLMENU* menu, Edition edition) {
    QList<int> gone;
    if (edition == Edition::Harwick) {
        gone = {28647};                                      // What's New
        for (int id = 28650; id <= 28658; ++id) gone << id;  // all but Custom Perforating
    } else {
        gone = {28644, 28645, 28646};
    }
    for (int id : gone) menu->DELETEITEM(id);
}

// The menu text of a recent item: its caption with a '&' of the name
// shown, not taken as the item's key letter.
QString recentItemText(const QString& caption) {
    return QString(caption).replace(u'&', QStringLiteral("&&"));
}

// Registers recent item n (1..5) for its command and caption.
void registerRecentItem(STANDARDSHELLMENU* menu, int n, const QString& caption) {
    menu->REGISTERITEM(kFirstRecentItem + n - 1,
                       {"OPENITEM" + QByteArray::number(n), caption, caption, {}});
}

}  // namespace

QList<RecentDesign> readRecentDesigns(rt::Table& layouts, const QString& indexPath) {
    QList<RecentDesign> list;
    // Kept in memory where this user may not write the index file.
    if (layouts.createOrder(indexPath, QStringLiteral("DSTAMP+TSTAMP"))) {
        layouts.goBottom();
        while (list.size() < 5) {
            if (layouts.eof() || layouts.bof() ||
                layouts.fieldGet(QStringLiteral("TSTAMP")).toString().trimmed().isEmpty())
                break;
            list.append({layouts.fieldGet(QStringLiteral("FOID")).toString(),
                         layouts.fieldGet(QStringLiteral("LODE")).toString()});
            layouts.skip(-1);
        }
    }
    while (list.size() < 5) list.append(kEmpty);
    return list;
}

QString recentCaption(const RecentDesign& entry) {
    static const struct {
        const char* prefix;
        const char* word;
    } words[] = {
        {"PC", "Prayer Card - "},   {"FO", "Folder - "},       {"AK", "Acknowledgment - "},
        {"CA", "Calendar - "},      {"BK", "Bookmark - "},     {"PG", "Program - "},
        {"RB", "Register Book - "}, {"GM", "Grave Marker - "}, {"HA", "Procession Tag - "},
        {"PO", "Post Card - "},     {"YZ", "Yahrzeit - "},
    };
    for (const auto& w : words)
        if (entry.formatCode.startsWith(QLatin1String(w.prefix)))
            return QString::fromLatin1(w.word) + entry.name.trimmed();
    return entry.name.trimmed();
}

void STANDARDSHELLWINDOW::forgetRecentDesign(int n) {
    if (n < 1 || n > GALAST5.size()) return;
    GALAST5.removeAt(n - 1);
    GALAST5.append(kEmpty);
    STANDARDSHELLMENU* menu = MENU();
    if (!menu) return;
    // The filled entries come first and have their items: each item from
    // the forgotten one on takes the entry that moved up into its place.
    for (int k = n; k <= GALAST5.size(); ++k) {
        QAction* item = menu->item(kFirstRecentItem + k - 1);
        if (!item) break;
        const RecentDesign& entry = GALAST5[k - 1];
        if (entry.name.trimmed().isEmpty()) {
            menu->DELETEITEM(kFirstRecentItem + k - 1);
            break;
        }
        const QString caption = recentCaption(entry);
        item->setText(recentItemText(caption));
        registerRecentItem(menu, k, caption);
    }
    if (hasCommand("SETRECENT")) dispatchCommand("SETRECENT");
}

MYTOOLBAR* STANDARDSHELLWINDOW::TOOLBAR() const {
    for (MYTOOLBAR* bar : findChildren<MYTOOLBAR*>(Qt::FindDirectChildrenOnly))
        if (!bar->property("retired").toBool()) return bar;
    return nullptr;
}

void STANDARDSHELLWINDOW::GETLAST5(bool recentOff) {
    // The recent designs, through a work index in this workstation's start
    // folder (the layouts may lie in a shared folder). Without any layouts
    // table there is nothing to list, and no table object to warn about it.
    GALAST5 = QList<RecentDesign>(5, kEmpty);
    if (rt::pathExists(networkFolder() + QStringLiteral("layout.dbf")) ||
        rt::pathExists(QStringLiteral("layout.dbf"))) {
        data::LAYOUTS layouts;
        showNetPathWarning(layouts.folderWarning());
        if (checkTable(QStringLiteral("The layouts table"), layouts)) {
            GALAST5 = readRecentDesigns(layouts, rt::resolvePath(kRecentIndex.prefix()));
            // An order refused (its name leads to a file the program holds
            // as another kind) is told once, with what frees it; a disk that
            // failed a flush of it, each time it does.
            if (const QString why = tableFailure(layouts);
                !why.isEmpty() && why != recentOrderTold_) {
                if (layouts.cause() != rt::FailCause::Unreached) recentOrderTold_ = why;
                rt::showMessage(this, QStringLiteral("The recent designs cannot be listed"), why,
                                rt::MessageButtons::Ok, rt::MessageIcon::Warning);
            }
        }
        layouts.close();
    }

    // Disabled items of the old menu stay disabled (open products, the
    // Litany Desk while the prayer window is open); the recent items are new.
    QSet<int> disabled;
    if (STANDARDSHELLMENU* old = MENU())
        for (int id : old->itemIds())
            if (id < kFirstRecentItem || id > kFirstRecentItem + 4)
                if (QAction* a = old->item(id); a && !a->isEnabled()) disabled.insert(id);

    auto* menu = new STANDARDSHELLMENU(this);
    for (const EditingCommand& c : kEditingCommands)
        menu->REGISTERITEM(c.id, {QByteArray(c.method),
                                  QString::fromLatin1(c.caption),
                                  QString::fromLatin1(c.description),
                                  {}});
    for (int n = 0; n < GALAST5.size(); ++n) {
        const RecentDesign& entry = GALAST5[n];
        if (entry.name.trimmed().isEmpty()) continue;
        const QString caption = recentCaption(entry);
        menu->INSERTITEM(kFirstRecentItem + n, recentItemText(caption), kPlaceholder);
        registerRecentItem(menu, n + 1, caption);
    }
    menu->DELETEITEM(kPlaceholder);
    setMenu(menu);  // the old menu goes with it
    removeEditionItems(menu, edition());
    for (int id : disabled) menu->DISABLEITEM(id);
    // The new recent items of products with an editor open are greyed as
    // the old ones were, by the rule the editors register.
    if (hasCommand("SETRECENT")) dispatchCommand("SETRECENT");
    if (recentOff)
        for (int n = 0; n < 5; ++n) menu->DISABLEITEM(kFirstRecentItem + n);
    if (!GNETPATH.isEmpty()) menu->DISABLEITEM(kReindexItem);

    // A fresh tool bar; the old one may be the sender of the command that
    // led here, so it goes once control is back in the event loop.
    if (MYTOOLBAR* old = TOOLBAR()) {
        old->setProperty("retired", true);
        removeToolBar(old);
        old->deleteLater();
    }
    auto* bar = new MYTOOLBAR(this);
    fillMainStrip(bar);
    addToolBar(Qt::TopToolBarArea, bar);
    bar->addFontBands();
    O_FACECB = bar->faceBox();
    O_SIZECB = bar->sizeBox();
    fillFormattingStrip(bar);
    bar->DISABLEITEM(HebrewDatesItem);
    connect(bar, &MYTOOLBAR::commandChosen, this, [this](int id) {
        if (STANDARDSHELLMENU* m = MENU()) {
            const QByteArray name = m->hyperLabel(id).name;
            if (!name.isEmpty()) dispatchCommand(name);
        }
    });
    bar->hide();
}

}  // namespace qf::shell
