/*
 * Checks the context menus built by qf::ContextMenu, first their contents and then their dealings
 * with an owner. A menu is made from a class name and an owner object, and choosing an item calls
 * the owner's method of the name listed for it. FakeOwner records such calls, while shape() turns
 * a whole menu into lines of text for comparison with a written table. Item ids tie everything
 * together: they find an item, change its state, delete it and lead to its method. The later tests
 * cover missing methods, a destroyed owner and the focused text field that steps in for the owner.
 */
#include "dialogs/contextmenus.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStringList>

#include "runtime/richtext/richedit.h"

namespace {

// An owner with a few of the methods the menus name; it records the calls.
class FakeOwner : public QObject {
    Q_OBJECT

public:
    // Calls are kept in the order they arrive, so a comparison checks the sequence as well as the
    // names.
    QStringList calls;
    // Q_INVOKABLE puts a method in the meta object, where it can be found by name. A plain public
    // method would count as missing to such a lookup.
    Q_INVOKABLE void ADDIMAGE() { calls << "ADDIMAGE"; }
    Q_INVOKABLE void ADDRTEXTFIELD() { calls << "ADDRTEXTFIELD"; }
    Q_INVOKABLE void ADDDESC270() { calls << "ADDDESC270"; }
    Q_INVOKABLE void ADDDESC90() { calls << "ADDDESC90"; }
    Q_INVOKABLE void ADDTIMAGE() { calls << "ADDTIMAGE"; }
    Q_INVOKABLE void DELETEOBJECT() { calls << "DELETEOBJECT"; }
    Q_INVOKABLE void MOVETOBACK() { calls << "MOVETOBACK"; }
    Q_INVOKABLE void MOVETOFRONT() { calls << "MOVETOFRONT"; }
    Q_INVOKABLE void SETOVER() { calls << "SETOVER"; }
    Q_INVOKABLE void SETUNDER() { calls << "SETUNDER"; }
    Q_INVOKABLE void SELECTIMAGE() { calls << "SELECTIMAGE"; }
    Q_INVOKABLE void IMAGESTRETCH() { calls << "IMAGESTRETCH"; }
    Q_INVOKABLE void IMAGEROTATE() { calls << "IMAGEROTATE"; }
    Q_INVOKABLE void PRINTIT() { calls << "PRINTIT"; }
    // This one returns a value, unlike the others, so that calling by name is also tried on a
    // method with a result.
    Q_INVOKABLE bool SAVE() {
        calls << "SAVE";
        return true;
    }
};

// Flattens a menu as the user sees it: id, text and method per entry, "-"
// for separators, submenu entries indented by ">".
QStringList shape(const QMenu* menu, const qf::ContextMenu& root, const QString& indent = {}) {
    QStringList out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            // A separator is written without an id, yet the numbering passes over one for it:
            // YDMENU goes from 28164 to 28166.
            out << indent + "-";
            continue;
        }
        const int id = a->data().toInt();
        // A submenu entry has no method, so its line ends in a blank after the text. The expected
        // strings keep that blank, as in "28488 Add text field (&rotatable) ".
        out << QString("%1%2 %3 %4").arg(indent).arg(id).arg(a->text(), root.method(id));
        // The root menu is passed down because method() is asked of the ContextMenu, while a
        // submenu is only known here as a QMenu. Each level adds one ">" to the lines below it.
        if (a->menu()) out << shape(a->menu(), root, indent + ">");
    }
    return out;
}

// One row of the table: what a menu class must answer about itself, and its entries in the form
// shape() writes them.
struct MenuCase {
    const char* menuClass;
    const char* title;
    const char* popupName;
    int popupId;
    QStringList expected;
};

// GoogleTest finds this by its name and argument type. Failures then show the menu class instead
// of the raw bytes of the structure.
void PrintTo(const MenuCase& c, std::ostream* os) {
    *os << c.menuClass;
}

class ContextMenuTables : public ::testing::TestWithParam<MenuCase> {};

TEST_P(ContextMenuTables, ItemsIdsTextsAndMethodsInOrder) {
    const MenuCase& c = GetParam();
    FakeOwner owner;
    // The name is passed in lower case, so the lookup must ignore case. The menu must still give
    // its class back in capitals.
    qf::ContextMenu menu(QString::fromLatin1(c.menuClass).toLower(), &owner);
    ASSERT_TRUE(menu.isValid());
    EXPECT_EQ(menu.menuClass(), QString::fromLatin1(c.menuClass));
    EXPECT_EQ(menu.title(), QString::fromLatin1(c.title));
    EXPECT_EQ(menu.popupName(), QString::fromLatin1(c.popupName));
    EXPECT_EQ(menu.popupId(), c.popupId);
    EXPECT_EQ(shape(&menu, menu), c.expected);
}

// The ids are written out as numbers. In each row the first item is the popup id plus one, and a
// submenu takes a number ahead of its own items: 28488 is followed by 28489 and 28490 inside it.
// Texts are compared letter by letter, with their & marks.
INSTANTIATE_TEST_SUITE_P(
    AllMenus, ContextMenuTables,
    ::testing::Values(
        MenuCase{
            "DMENU",
            "Select",
            "_SELECT",
            28485,
            {"28486 Add &image ADDIMAGE", "28487 Add &text field ADDRTEXTFIELD",
             "28488 Add text field (&rotatable) ", ">28489 Rotate &right 90 degrees ADDDESC270",
             ">28490 Rotate &left 90 degrees ADDDESC90", "28491 Add &frame image ADDTIMAGE"}},
        MenuCase{"DYMENU",
                 "Select",
                 "_SELECT",
                 9898,
                 {"9899 Add &Image ADDIMAGE", "9900 Add &text field ADDRTEXTFIELD",
                  "9901 Add d&ate field ", ">9902 Dedicate to Hebrew &date of death ADDDESCHDD",
                  ">9903 Dedicate to &20 aniversary dates ADDDESCA20",
                  ">9904 Dedicate to &first 10 aniversary dates ADDDESCA01",
                  ">9905 Dedicate to &second 10 aniversary dates ADDDESCA10",
                  "9906 Add text field (&rotatable) ", ">9907 Rotate &right 90 degrees ADDDESC270",
                  ">9908 Rotate &left 90 degrees ADDDESC90", "9909 Add &frame image ADDTIMAGE"}},
        MenuCase{
            "DAMENU",
            "Select",
            "_SELECT",
            28297,
            {"28298 Add &image ADDIMAGE", "28299 Add &text field ADDRTEXTFIELD",
             "28300 Add text field (&rotatable) ", ">28301 Rotate &right 90 degrees ADDDESC270",
             ">28302 Rotate &left 90 degrees ADDDESC90", "28303 Add &number field ",
             ">28304 &no rotation ADDNUMBERFIELD",
             ">28305 Rotate &right &90 degrees ADDNUMBERFIELD270",
             ">28306 Rotate &left 90 degrees ADDNUMBERFIELD90", "28307 &Reverse stub REVERSESTUB"}},
        MenuCase{
            "RDMENU",
            "Select",
            "_SELECT",
            24480,
            {"24481 Add &image ADDIMAGE", "24482 Add &text field ADDRTEXTFIELD",
             "24483 Add text field (&rotatable) ", ">24484 Rotate &right 90 degrees ADDDESC270",
             ">24485 Rotate &left 90 degrees ADDDESC90", "24486 Add &frame image ADDTIMAGE",
             "24487 &Set page size SETSIZE", "24488 &Clear page size CLEARSIZE",
             "24489 &Lock page size SETPAGELOCK", "24490 Set left margin &guide SETMARGIN"}},
        MenuCase{"IDMENU",
                 "ImageDelete",
                 "_IMAGEDELETE",
                 24454,
                 {"24455 &Insert/replace image SELECTIMAGE", "24456 &Stretch to fit IMAGESTRETCH",
                  "24457 &Rotate image IMAGEROTATE", "24458 &Delete image DELETEOBJECT",
                  "24459 Move to &back MOVETOBACK", "24460 Move to &front MOVETOFRONT",
                  "24461 Image &on top of background SETOVER",
                  "24462 Image &beneath background SETUNDER"}},
        MenuCase{"TDMENU",
                 "TextDelete",
                 "_TEXTDELETE",
                 28135,
                 {"28136 &Delete text field DELETEOBJECT", "28137 Move to &back MOVETOBACK",
                  "28138 Move to &front MOVETOFRONT"}},
        MenuCase{"ODMENU",
                 "ObjectDelete",
                 "_OBJECTDELETE",
                 6289,
                 {"6290 &Delete this field DELETEOBJECT", "6291 Move to &back MOVETOBACK",
                  "6292 Move to &front MOVETOFRONT"}},
        MenuCase{"YDMENU",
                 "YahrDelete",
                 "_YAHRDELETE",
                 28163,
                 {"28164 &Delete text field DELETEOBJECT", "-",
                  "28166 Dedicate field to Hebrew date of death SETHDD",
                  "28167 Dedicate field to 20 aniversary dates SETAD20",
                  "28168 Dedicate field to first 10 aniversaries SETAD01",
                  "28169 Dedicate field to last 10 aniversaries SETAD10"}},
        MenuCase{"DEMENU",
                 "&Description",
                 "_DESCRIPTION",
                 30724,
                 {"30725 &Edit field DESCEDIT", "30726 Change &font NUMFONT",
                  "30727 &Left align NUMBERLEFT", "30728 &Right align NUMBERRIGHT",
                  "30729 &Center NUMBERCENTER"}},
        MenuCase{"PMENU",
                 "Preview functions",
                 "_PREVIEW_FUNCTIONS",
                 30704,
                 {"30705 &Print this item PRINTIT", "30706 &Save this item SAVE"}},
        MenuCase{"BBTMENU",
                 "Text",
                 "_TEXT",
                 28321,
                 {"28322 &Undo UNDO", "-", "28324 &Font SELECTFONT", "28325 &Left align TEXTLEFT",
                  "28326 &Center TEXTCENTER", "28327 &Right align TEXTRIGHT",
                  "28328 &Justify text TEXTJUSTIFY", "28329 &Set background BGCOLOR",
                  "28330 Clear &background BGCOLORCLEAR", "-", "28332 C&ut CUT", "28333 &Copy COPY",
                  "28334 &Paste PASTE", "28335 &Delete CLEAR", "-", "28337 &Select All ALLSELECT",
                  "28338 Insert &merge field MERGEINSERT"}},
        MenuCase{"CMENU",
                 "&Calendars",
                 "_CALENDARS",
                 28082,
                 {"28083 &Select Starting Month MONTHSELECT",
                  "28084 Select dates to &highlight HIGHLIGHTDATES"}}),
    [](const ::testing::TestParamInfo<MenuCase>& info) {
        // The menu class becomes the last part of the test's name, so one menu can be run alone.
        // GoogleTest wants these names unique and free of blanks.
        return std::string(info.param.menuClass);
    });

TEST(ContextMenu, UnknownClassGivesAnEmptyInvalidMenu) {
    FakeOwner owner;
    qf::ContextMenu menu("XYZMENU", &owner);
    EXPECT_FALSE(menu.isValid());
    EXPECT_FALSE(qf::ContextMenu::exists("XYZMENU"));
    // exists() ignores case as well, and needs neither an owner nor a menu object.
    EXPECT_TRUE(qf::ContextMenu::exists("dpmenu"));
    EXPECT_TRUE(menu.actions().isEmpty());
}

TEST(ContextMenu, ChoosingAnItemCallsTheOwnersMethodByName) {
    FakeOwner owner;
    qf::ContextMenu menu("DMENU", &owner);
    // item() also finds entries inside submenus, so callers need not know how a menu is nested.
    menu.item(28490)->trigger();  // inside the rotatable submenu
    menu.item(28486)->trigger();
    qf::ContextMenu preview("PMENU", &owner);
    preview.item(30706)->trigger();  // a method with a result
    EXPECT_EQ(owner.calls, QStringList({"ADDDESC90", "ADDIMAGE", "SAVE"}));
}

TEST(ContextMenu, ItemWhoseMethodTheOwnerLacksStaysDisabledAndDoesNothing) {
    FakeOwner owner;
    qf::ContextMenu menu("DEMENU", &owner);  // the fake has none of its methods
    // An item is disabled when the owner has no method of its name, so the user is not offered a
    // choice that would do nothing.
    for (int id : menu.itemIds()) EXPECT_FALSE(menu.item(id)->isEnabled()) << id;
    // Enabling by id does not override that rule: the item stays disabled for as long as the
    // method is missing.
    menu.ENABLEITEM(30725);
    EXPECT_FALSE(menu.item(30725)->isEnabled());
    menu.item(30725)->trigger();
    EXPECT_TRUE(owner.calls.isEmpty());

    qf::ContextMenu tag("DAMENU", &owner);
    EXPECT_FALSE(tag.item(28307)->isEnabled());  // REVERSESTUB: no window has it
    EXPECT_EQ(tag.item(28307)->statusTip(), "Move stub to opposite side");
    // A submenu entry calls nothing itself, so the lack of a method does not disable it. It stays
    // open even though this owner has none of the methods inside it.
    EXPECT_TRUE(tag.item(28303)->isEnabled());  // the submenu itself
}

TEST(ContextMenu, OwnerGoneMeansChoosingDoesNothing) {
    // The owner is made on the heap so that it can be destroyed while the menu still exists.
    auto* owner = new FakeOwner;
    qf::ContextMenu menu("TDMENU", owner);
    delete owner;
    // The owner had this item's method, DELETEOBJECT, so the item was enabled when the menu was
    // built. Getting past this line without a crash is the check.
    menu.item(28136)->trigger();  // must not touch the destroyed owner
    SUCCEED();
}

TEST(ContextMenu, StatesByIdAndUnknownIdsChangeNothing) {
    FakeOwner owner;
    qf::ContextMenu menu("IDMENU", &owner);
    // A QAction ignores being checked unless it is checkable, so CHECKITEM has to set both.
    menu.CHECKITEM(24456);
    EXPECT_TRUE(menu.item(24456)->isCheckable());
    EXPECT_TRUE(menu.item(24456)->isChecked());
    menu.UNCHECKITEM(24456);
    EXPECT_FALSE(menu.item(24456)->isChecked());
    menu.DISABLEITEM(24455);
    EXPECT_FALSE(menu.item(24455)->isEnabled());
    menu.ENABLEITEM(24455);
    EXPECT_TRUE(menu.item(24455)->isEnabled());

    // The list is kept so that a call with an id this menu does not have can be shown to leave the
    // items as they were.
    const QList<int> before = menu.itemIds();
    menu.DELETEITEM(99999);
    menu.CHECKITEM(99999);
    menu.DISABLEITEM(28486);  // an id of another menu
    EXPECT_EQ(menu.itemIds(), before);

    menu.DELETEITEM(24461);
    menu.DELETEITEM(24462);
    // The remaining items keep their ids. Nothing is renumbered, so code that names ids stays
    // right after a deletion.
    EXPECT_EQ(menu.itemIds(), QList<int>({24455, 24456, 24457, 24458, 24459, 24460}));
    EXPECT_EQ(menu.item(24461), nullptr);
}

TEST(ContextMenu, DeletingASubmenuTakesItsItems) {
    FakeOwner owner;
    qf::ContextMenu menu("DMENU", &owner);
    menu.DELETEITEM(28488);
    // Deleting 28488 also removes 28489 and 28490, which could not be reached without it.
    EXPECT_EQ(menu.itemIds(), QList<int>({28486, 28487, 28491}));
    EXPECT_EQ(menu.item(28489), nullptr);
}

// The lists hold the entries that add something to the canvas, in menu order. Submenu headings are
// left out: DMENU goes from 28487 to 28489, and DYMENU skips 9901 and 9906.
TEST(ContextMenu, AddingItemsOfEveryCanvasMenu) {
    FakeOwner owner;
    const struct {
        const char* menuClass;
        QList<int> adding;
    } cases[] = {
        {"DMENU", {28486, 28487, 28489, 28490, 28491}},
        {"RDMENU", {24481, 24482, 24484, 24485, 24486}},  // page-size items untouched
        {"PDMENU", {24687, 24688, 24690, 24691, 24692, 24693}},
        {"DYMENU", {9899, 9900, 9902, 9903, 9904, 9905, 9907, 9908, 9909}},
        {"DPMENU", {10609, 10610, 10612, 10613, 10614}},
    };
    for (const auto& c : cases) {
        qf::ContextMenu menu(c.menuClass, &owner);
        EXPECT_EQ(menu.addingItems(), c.adding) << c.menuClass;
    }
}

TEST(ContextMenu, EditItemsWithoutTheOwnersMethodActOnTheFocusedField) {
    QWidget window;
    // The window owns the field and destroys it when the test ends.
    auto* edit = new qf::rt::RichEdit(&window);
    window.show();
    edit->setValue("Rest in peace");
    edit->setFocus();
    QApplication::setActiveWindow(&window);
    // Focus is handed over through events, so they are processed before the focus is checked. The
    // menu falls back on the focused field, and without focus the rest of the test would mean
    // nothing.
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), edit);

    FakeOwner owner;  // a prayer window has no CLEAR, CUT, ...
    qf::ContextMenu menu("BBTMENU", &owner);
    EXPECT_TRUE(menu.item(28335)->isEnabled());
    EXPECT_FALSE(menu.item(28329)->isEnabled());  // BGCOLOR: editors only
    // Positions count from 1 here, so the selection covers the first five characters, the blank
    // included. Deleting them leaves "in peace" without a leading blank.
    edit->setSelection(1, 5);                     // "Rest "
    menu.item(28335)->trigger();
    EXPECT_EQ(edit->plainText(), "in peace");
}

}  // namespace

#include "contextmenus_test.moc"
