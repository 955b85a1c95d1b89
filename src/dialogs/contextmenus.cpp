/*
 * Turns fixed tables of entries into popup menus and routes each choice to a method looked up by
 * name. The constructor finds the table, walks its entries once, and stores on each action its id,
 * its method name and whether that method can be carried out. The functions that take an id later
 * search the live menu tree instead of the table, so deleted items are no longer found. A choice
 * goes to the owner first; only the five basic edit commands fall back to the widget with the
 * focus.
 */
#include "dialogs/contextmenus.h"

#include <QApplication>
#include <QByteArray>

#include "runtime/gui/dispatch.h"
#include "runtime/richtext/richedit.h"

namespace qf {

namespace {

// End closes the open submenu, not the table; a table simply ends with its last entry.
enum class Kind { Item, Separator, Submenu, End };

// The defaults let a separator or an end marker be written with its kind alone. The text pointers
// refer to string literals, so nothing here owns or frees them.
struct Entry {
    Kind kind;
    // Unique within its menu, since lookups stop at the first match. Some ids are repeated as
    // constants in the header's menuitem namespace, such as StretchToFit for 24456 in IDMENU, and
    // the two must be changed together.
    int id = 0;
    const char* text = nullptr;
    const char* name = nullptr;  // method of an item, hyperlabel name of a submenu
    const char* description = nullptr;
};

// An initializer_list does not own its elements: the array behind it lives as long as the kMenus
// element it was written in. Hand tables around by pointer or reference, as findTable() does, and
// don't build one from a list that goes out of scope.
struct MenuTable {
    const char* menuClass;
    const char* resource;
    const char* caption;
    const char* popupName;
    int popupId;
    std::initializer_list<Entry> entries;
};

// Write `method` in upper case: the edit commands and the "ADD" prefix are matched with regard to
// case.
constexpr Entry item(int id, const char* text, const char* method,
                     const char* description = nullptr) {
    return {Kind::Item, id, text, method, description};
}
// Entries that follow go into this submenu until an end(). In DYMENU, 9902 to 9905 land under
// 9901, and the end() after them puts 9906 back on the top level.
constexpr Entry submenu(int id, const char* text, const char* name) {
    return {Kind::Submenu, id, text, name};
}
constexpr Entry separator() {
    return {Kind::Separator};
}
constexpr Entry end() {
    return {Kind::End};
}

constexpr const char* kRotatable = "SELECT_ADD_TEXT_FIELD_ROTATABLE";

// The canvas menus share their first items under ids of their own.
const MenuTable kMenus[] = {
    {"DMENU",
     "DMenu",
     "Select",
     "_SELECT",
     28485,
     {item(28486, "Add &image", "ADDIMAGE"), item(28487, "Add &text field", "ADDRTEXTFIELD"),
      submenu(28488, "Add text field (&rotatable)", kRotatable),
      item(28489, "Rotate &right 90 degrees", "ADDDESC270"),
      item(28490, "Rotate &left 90 degrees", "ADDDESC90"), end(),
      item(28491, "Add &frame image", "ADDTIMAGE")}},
    {"DPMENU",
     "DPMenu",
     "Select",
     "_SELECT",
     10608,
     {item(10609, "Add &image", "ADDIMAGE"), item(10610, "Add &text field", "ADDRTEXTFIELD"),
      submenu(10611, "Add text field (&rotatable)", kRotatable),
      item(10612, "Rotate &right 90 degrees", "ADDDESC270"),
      item(10613, "Rotate &left 90 degrees", "ADDDESC90"), end(),
      item(10614, "Add &frame image", "ADDTIMAGE"),
      item(10615, "&Set tab to left side", "SETTABSLEFT")}},
    {"RDMENU",
     "RDMenu",
     "Select",
     "_SELECT",
     24480,
     {item(24481, "Add &image", "ADDIMAGE"), item(24482, "Add &text field", "ADDRTEXTFIELD"),
      submenu(24483, "Add text field (&rotatable)", kRotatable),
      item(24484, "Rotate &right 90 degrees", "ADDDESC270"),
      item(24485, "Rotate &left 90 degrees", "ADDDESC90"), end(),
      item(24486, "Add &frame image", "ADDTIMAGE"), item(24487, "&Set page size", "SETSIZE"),
      item(24488, "&Clear page size", "CLEARSIZE"), item(24489, "&Lock page size", "SETPAGELOCK"),
      item(24490, "Set left margin &guide", "SETMARGIN")}},
    {"PDMENU",
     "PDMenu",
     "Select",
     "_SELECT",
     24686,
     {item(24687, "Add &image", "ADDIMAGE"), item(24688, "Add &text field", "ADDRTEXTFIELD"),
      submenu(24689, "Add text field (&rotatable)", kRotatable),
      item(24690, "Rotate &right 90 degrees", "ADDDESC270"),
      item(24691, "Rotate &left 90 degrees", "ADDDESC90"), end(),
      item(24692, "Add &frame image", "ADDTIMAGE"),
      item(24693, "Add &address field", "ADDRADDRESSFIELD")}},
    {"DYMENU",
     "DYMenu",
     "Select",
     "_SELECT",
     9898,
     {item(9899, "Add &Image", "ADDIMAGE"), item(9900, "Add &text field", "ADDRTEXTFIELD"),
      submenu(9901, "Add d&ate field", "SELECT_ADD_DATE_FIELD"),
      item(9902, "Dedicate to Hebrew &date of death", "ADDDESCHDD"),
      item(9903, "Dedicate to &20 aniversary dates", "ADDDESCA20"),
      item(9904, "Dedicate to &first 10 aniversary dates", "ADDDESCA01"),
      item(9905, "Dedicate to &second 10 aniversary dates", "ADDDESCA10"), end(),
      submenu(9906, "Add text field (&rotatable)", kRotatable),
      item(9907, "Rotate &right 90 degrees", "ADDDESC270"),
      item(9908, "Rotate &left 90 degrees", "ADDDESC90"), end(),
      item(9909, "Add &frame image", "ADDTIMAGE")}},
    {"DAMENU",
     "DAMenu",
     "Select",
     "_SELECT",
     28297,
     {item(28298, "Add &image", "ADDIMAGE"), item(28299, "Add &text field", "ADDRTEXTFIELD"),
      submenu(28300, "Add text field (&rotatable)", kRotatable),
      item(28301, "Rotate &right 90 degrees", "ADDDESC270"),
      item(28302, "Rotate &left 90 degrees", "ADDDESC90"), end(),
      submenu(28303, "Add &number field", "ADDNUMBERFIELD"),
      item(28304, "&no rotation", "ADDNUMBERFIELD"),
      item(28305, "Rotate &right &90 degrees", "ADDNUMBERFIELD270"),
      item(28306, "Rotate &left 90 degrees", "ADDNUMBERFIELD90"), end(),
      item(28307, "&Reverse stub", "REVERSESTUB", "Move stub to opposite side")}},
    {"IDMENU",
     "IDMenu",
     "ImageDelete",
     "_IMAGEDELETE",
     24454,
     {item(24455, "&Insert/replace image", "SELECTIMAGE"),
      item(24456, "&Stretch to fit", "IMAGESTRETCH"), item(24457, "&Rotate image", "IMAGEROTATE"),
      item(24458, "&Delete image", "DELETEOBJECT"), item(24459, "Move to &back", "MOVETOBACK"),
      item(24460, "Move to &front", "MOVETOFRONT"),
      item(24461, "Image &on top of background", "SETOVER"),
      item(24462, "Image &beneath background", "SETUNDER")}},
    {"TDMENU",
     "TDMenu",
     "TextDelete",
     "_TEXTDELETE",
     28135,
     {item(28136, "&Delete text field", "DELETEOBJECT"), item(28137, "Move to &back", "MOVETOBACK"),
      item(28138, "Move to &front", "MOVETOFRONT")}},
    {"ODMENU",
     "ODMenu",
     "ObjectDelete",
     "_OBJECTDELETE",
     6289,
     {item(6290, "&Delete this field", "DELETEOBJECT"), item(6291, "Move to &back", "MOVETOBACK"),
      item(6292, "Move to &front", "MOVETOFRONT")}},
    // The delete item deletes the field, as it does in the other object menus.
    {"YDMENU",
     "YDMenu",
     "YahrDelete",
     "_YAHRDELETE",
     28163,
     {item(28164, "&Delete text field", "DELETEOBJECT"), separator(),
      item(28166, "Dedicate field to Hebrew date of death", "SETHDD"),
      item(28167, "Dedicate field to 20 aniversary dates", "SETAD20"),
      item(28168, "Dedicate field to first 10 aniversaries", "SETAD01"),
      item(28169, "Dedicate field to last 10 aniversaries", "SETAD10")}},
    {"DEMENU",
     "DEMenu",
     "&Description",
     "_DESCRIPTION",
     30724,
     {item(30725, "&Edit field", "DESCEDIT"), item(30726, "Change &font", "NUMFONT"),
      item(30727, "&Left align", "NUMBERLEFT"), item(30728, "&Right align", "NUMBERRIGHT"),
      item(30729, "&Center", "NUMBERCENTER")}},
    {"PMENU",
     "PMenu",
     "Preview functions",
     "_PREVIEW_FUNCTIONS",
     30704,
     {item(30705, "&Print this item", "PRINTIT"), item(30706, "&Save this item", "SAVE")}},
    {"BBTMENU",
     "BBTMenu",
     "Text",
     "_TEXT",
     28321,
     {item(28322, "&Undo", "UNDO"), separator(), item(28324, "&Font", "SELECTFONT"),
      item(28325, "&Left align", "TEXTLEFT"), item(28326, "&Center", "TEXTCENTER"),
      item(28327, "&Right align", "TEXTRIGHT"), item(28328, "&Justify text", "TEXTJUSTIFY"),
      item(28329, "&Set background", "BGCOLOR"), item(28330, "Clear &background", "BGCOLORCLEAR"),
      separator(), item(28332, "C&ut", "CUT"), item(28333, "&Copy", "COPY"),
      item(28334, "&Paste", "PASTE"), item(28335, "&Delete", "CLEAR"), separator(),
      item(28337, "&Select All", "ALLSELECT"), item(28338, "Insert &merge field", "MERGEINSERT")}},
    {"CMENU",
     "CMenu",
     "&Calendars",
     "_CALENDARS",
     28082,
     {item(28083, "&Select Starting Month", "MONTHSELECT"),
      item(28084, "Select dates to &highlight", "HIGHLIGHTDATES")}},
    {"IMENU",
     "IMenu",
     "&Image",
     "_IMAGE",
     22321,
     {item(22322, "&Add/Replace image", "SELECTIMAGE")}},
    {"NMENU",
     "NMenu",
     "Number",
     "_NUMBER",
     30678,
     {item(30679, "Change &font", "NUMFONT"), item(30680, "&Arabic/Roman number", "NUMCHANGE"),
      item(30681, "&Left align", "NUMBERLEFT"), item(30682, "&Right align", "NUMBERRIGHT"),
      item(30683, "&Center", "NUMBERCENTER")}},
};

// Returns a pointer into static data, valid for the life of the program, or null when no table
// matches, as for an empty name.
const MenuTable* findTable(const QString& menuClass) {
    for (const MenuTable& table : kMenus)
        if (menuClass.compare(QLatin1String(table.menuClass), Qt::CaseInsensitive) == 0)
            return &table;
    return nullptr;
}

// Action properties: the method an item calls, and whether its owner can
// take it (an item without one never becomes enabled).
constexpr const char* kMethodProperty = "qfMethod";
constexpr const char* kUsableProperty = "qfUsable";

// Edit commands every window has: without the owner's method they act on the
// widget with the focus.
bool editOnFocus(const QString& method) {
    // Looked up when the item is chosen, not when the menu is built, so the command reaches
    // whatever has the focus then. With no focus widget in this application the command does
    // nothing.
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return false;
    // Must come before the lookup by name below: the lower-case form would be clear(), which in a
    // QTextEdit empties the whole text, while this command removes only the selection. A focus
    // widget of another type is left alone.
    if (method == u"CLEAR") {
        auto* edit = qobject_cast<rt::RichEdit*>(focus);
        if (edit) edit->deleteSelection();
        return edit != nullptr;
    }
    const QByteArray upper = method.toLatin1();
    // A widget's own upper-case method wins over the Qt slot: for "PASTE", PASTE is tried first
    // and paste only when the widget lacks it.
    if (rt::hasMethod(focus, upper.constData())) return rt::invokeMethod(focus, upper.constData());
    const QByteArray lower = method.toLower().toLatin1();  // QTextEdit's undo(), cut(), ...
    return rt::invokeMethod(focus, lower.constData());
}

// Used both to enable items and to carry them out, so the two agree. ALLSELECT is not among them:
// without an owner method it stays disabled.
bool isEditCommand(const QString& method) {
    return method == u"UNDO" || method == u"CUT" || method == u"COPY" || method == u"PASTE" ||
           method == u"CLEAR";
}

void collectIds(const QMenu* menu, QList<int>& ids) {
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        // A submenu's own id goes in before those of its items, so DMENU gives 28486, 28487,
        // 28488, then 28489 and 28490 from inside the submenu, then 28491.
        ids.append(action->data().toInt());
        if (action->menu()) collectIds(action->menu(), ids);
    }
}

QAction* findAction(const QMenu* menu, int id) {
    for (QAction* action : menu->actions()) {
        // A separator carries no data, which reads as 0; without this skip, a search for id 0
        // would return one.
        if (action->isSeparator()) continue;
        if (action->data().toInt() == id) return action;
        if (action->menu())
            if (QAction* found = findAction(action->menu(), id)) return found;
    }
    return nullptr;
}

}  // namespace

// `owner` receives the calls, while `parent` is only the Qt parent that deletes the menu. The
// owner is held through a QPointer, so it may be destroyed before the menu.
ContextMenu::ContextMenu(const QString& menuClass, QObject* owner, QWidget* parent)
    : QMenu(parent), owner_(owner) {
    const MenuTable* table = findTable(menuClass);
    // Leaves menuClass_ empty, which is what isValid() tests.
    if (!table) return;
    // Taken from the table rather than the argument, so "dmenu" is stored as "DMENU".
    menuClass_ = QString::fromLatin1(table->menuClass);
    resource_ = QString::fromLatin1(table->resource);
    popupName_ = QString::fromLatin1(table->popupName);
    popupId_ = table->popupId;
    setTitle(QString::fromLatin1(table->caption));
    setObjectName(menuClass_);

    // Where the next entry is added: the menu itself or the submenu opened last.
    QMenu* current = this;
    for (const Entry& entry : table->entries) {
        switch (entry.kind) {
            case Kind::Separator:
                current->addSeparator();
                break;
            case Kind::Submenu: {
                QMenu* sub = current->addMenu(QString::fromLatin1(entry.text));
                sub->setObjectName(QString::fromLatin1(entry.name));
                // A submenu appears in its parent as an action, so the id goes on that action,
                // where findAction() and collectIds() look for it. No usable flag is set, which
                // ENABLEITEM() relies on.
                sub->menuAction()->setData(entry.id);
                current = sub;
                break;
            }
            case Kind::End:
                // Goes straight back to the top level, not up one step. That suits the present
                // tables, whose submenus are one level deep; deeper nesting would need a stack of
                // menus here.
                current = this;
                break;
            case Kind::Item: {
                QAction* action = current->addAction(QString::fromLatin1(entry.text));
                const QString method = QString::fromLatin1(entry.name);
                action->setData(entry.id);
                action->setProperty(kMethodProperty, method);
                if (entry.description) action->setStatusTip(QString::fromLatin1(entry.description));
                // Decided once, while the menu is built, and kept as a property because the
                // enabled state itself changes later through DISABLEITEM() and ENABLEITEM().
                const bool usable = ownerCan(method);
                action->setProperty(kUsableProperty, usable);
                action->setEnabled(usable);
                // With the menu as context object, the connection ends when either the menu or the
                // action is destroyed, so the captured pointers are not used after that.
                connect(action, &QAction::triggered, this, [this, action] { choose(action); });
                break;
            }
        }
    }
}

bool ContextMenu::exists(const QString& menuClass) {
    return findTable(menuClass) != nullptr;
}

// Listed in table order.
QStringList ContextMenu::menuClasses() {
    QStringList classes;
    for (const MenuTable& table : kMenus) classes.append(QLatin1String(table.menuClass));
    return classes;
}

// An edit command counts as usable whatever has the focus now, since the focus may be elsewhere by
// the time the item is chosen.
bool ContextMenu::ownerCan(const QString& method) const {
    const QByteArray name = method.toLatin1();
    return rt::hasMethod(owner_, name.constData()) || isEditCommand(method);
}

void ContextMenu::choose(QAction* action) {
    const QString method = action->property(kMethodProperty).toString();
    const QByteArray name = method.toLatin1();
    // Checked again although the item was enabled, because the owner may have been destroyed
    // since. An owner method replaces the focus fallback entirely: the result of the call is
    // ignored and the return keeps the command from running twice.
    if (owner_ && rt::hasMethod(owner_, name.constData())) {
        rt::invokeMethod(owner_, name.constData());
        return;
    }
    if (isEditCommand(method)) editOnFocus(method);
}

QAction* ContextMenu::item(int id) const {
    return findAction(this, id);
}

QString ContextMenu::method(int id) const {
    const QAction* action = item(id);
    // A submenu's action has no method property, and the invalid value reads as an empty string.
    return action ? action->property(kMethodProperty).toString() : QString();
}

QList<int> ContextMenu::itemIds() const {
    QList<int> ids;
    collectIds(this, ids);
    return ids;
}

// For DMENU this gives 28486, 28487, 28489, 28490 and 28491: the items inside the submenu are
// included, but 28488 itself is not, having no method. IDMENU gives an empty list.
QList<int> ContextMenu::addingItems() const {
    QList<int> ids;
    for (int id : itemIds())
        if (method(id).startsWith(u"ADD")) ids.append(id);
    return ids;
}

void ContextMenu::ENABLEITEM(int id) {
    QAction* action = item(id);
    if (!action) return;
    // Submenus carry no method; they are always usable.
    const QVariant usable = action->property(kUsableProperty);
    // Lifts an earlier DISABLEITEM() but can't enable what the owner lacks: 10615 in DPMENU stays
    // grey if the owner has no SETTABSLEFT.
    action->setEnabled(!usable.isValid() || usable.toBool());
}

void ContextMenu::DISABLEITEM(int id) {
    // Leaves the usable flag alone, so ENABLEITEM() can restore the item. Disabling a submenu's
    // action keeps it from opening without changing the items inside.
    if (QAction* action = item(id)) action->setEnabled(false);
}

void ContextMenu::CHECKITEM(int id) {
    if (QAction* action = item(id)) {
        // Has to come first, as Qt ignores setChecked(true) on an action that is not checkable.
        // The item stays checkable afterwards, so choosing it also flips its mark; callers that
        // show a state should set it again before the next popup.
        action->setCheckable(true);
        action->setChecked(true);
    }
}

void ContextMenu::UNCHECKITEM(int id) {
    // Has no effect on an item that was never checked, and does not take away its checkable state.
    if (QAction* action = item(id)) action->setChecked(false);
}

// Pointers obtained earlier from item() for this id, or for items inside a deleted submenu, are
// dangling afterwards. A second call with the same id finds nothing and returns.
void ContextMenu::DELETEITEM(int id) {
    QAction* action = item(id);
    if (!action) return;
    // Deleting just the action of a submenu would leave its QMenu alive as a child of this menu,
    // so the QMenu is what has to be deleted; its items go with it.
    if (QMenu* sub = action->menu())
        delete sub;  // takes its action along
    else
        delete action;
}

void ContextMenu::SHOWASPOPUP(const QPoint& globalPos) {
    // popup() returns at once, unlike exec(), and the choice arrives later through the triggered
    // signal. The menu must therefore outlive this call, so it can't be a local variable of the
    // caller.
    popup(globalPos);
}

}  // namespace qf
