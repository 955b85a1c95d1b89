// The points where a product hooks into the shared editor, driven through a
// test product whose extension records what it is asked.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "common/fontdescriptor.h"
#include "controls/canvascontrol.h"
#include "controls/editorprompts.h"
#include "controls/richtextcontrols.h"
#include "data/tables.h"
#include "dialogs/contextmenus.h"
#include "dialogs/designdialogs.h"
#include "dialogs/printdialog.h"
#include "editor/designloader.h"
#include "editor/designrenderer.h"
#include "editor/editorlaunch.h"
#include "editor/guides.h"
#include "editor/layouteditor.h"
#include "editor/objectkind.h"
#include "editor/productextension.h"
#include "editor/productprofile.h"
#include "editorshell.h"
#include "harness/modal.h"
#include "products/prayercards/prayercardsprofile.h"
#include "runtime/gui/dialogunits.h"
#include "shell/shelltoolbar.h"
#include "shell/standardshellmenu.h"

namespace qf {
namespace {

// What the test extension is to do; the tests set it before they act.
struct Script {
    bool consumePress = false;  // Before phase of a press
    bool claimPress = false;    // After phase of a press
    bool halfHeight = false;    // designHeight
    int canvasCheck = 0;        // item checked by prepareCanvasMenu
    int objectCheck = 0;        // item checked by prepareMenu
};

// Read by the extension at each hook, so a test can change it between two events on the same
// editor.
Script gScript;
// The extension and the editor's own handlers write to this one list, which is what lets a test
// compare the order in which they ran.
QStringList gLog;
int gNewDesigns = 0;
bool gAddItemsOffAtPrepare = false;
// The slot given with the last object menu; 0 means none was prepared since the last reset.
int gPreparedSlot = 0;

const char* kindName(CanvasMouse::Kind k) {
    switch (k) {
        case CanvasMouse::Press:
            return "press";
        case CanvasMouse::Move:
            return "move";
        case CanvasMouse::Drag:
            return "drag";
        case CanvasMouse::Release:
            return "release";
    }
    return "";
}

// Stands in for a product: it answers each hook from gScript and leaves what it was asked in the
// globals above. It must draw no conclusions itself, so that a failing test points at the shared
// editor's calls.
class TestExtension : public ProductExtension {
public:
    using ProductExtension::ProductExtension;

    // With the half height set, BK01's canvas of 768 gives a design area of 384, and the editor
    // places that area in the lower half of the widget.
    int designHeight(const QSize& canvas, const QString&) override {
        return gScript.halfHeight ? canvas.height() / 2 : canvas.height();
    }
    // Only a press can be answered with true. In the before phase that keeps the press from the
    // base handler; in the after phase it claims the press, and the drags and the release that
    // follow arrive in the claimed phase.
    bool mouse(MousePhase phase, const CanvasMouse& m) override {
        // Plain moves are left out of the log, so a stray one cannot upset the exact lists the
        // tests compare.
        if (m.kind == CanvasMouse::Move) return false;
        // Picked by the phase's numeric value, so the words must stay in the order of MousePhase.
        static const char* const kPhases[] = {"before", "after", "claimed"};
        gLog << QStringLiteral("%1 %2").arg(kPhases[int(phase)], kindName(m.kind));
        if (phase == MousePhase::Before && m.kind == CanvasMouse::Press)
            return gScript.consumePress;
        if (phase == MousePhase::After && m.kind == CanvasMouse::Press) return gScript.claimPress;
        return false;
    }
    void prepareCanvasMenu(ContextMenu& menu, int) override {
        // Starts out true only if the menu has add items at all; otherwise a menu without them
        // would pass as one with all of them off. The loop then clears it at the first enabled
        // item.
        gAddItemsOffAtPrepare = !menu.addingItems().isEmpty();
        for (int id : menu.addingItems())
            if (menu.item(id)->isEnabled()) gAddItemsOffAtPrepare = false;
        // 0 stands for no item. The check mark is set after the flag is worked out, so it cannot
        // influence it.
        if (gScript.canvasCheck) menu.CHECKITEM(gScript.canvasCheck);
    }
    void prepareMenu(ContextMenu& menu, int slot) override {
        gPreparedSlot = slot;
        if (gScript.objectCheck) menu.CHECKITEM(gScript.objectCheck);
    }
    void newDesign() override { ++gNewDesigns; }
};

// An editor whose mouse handlers note that they ran.
class HookEditor : public LayoutEditor {
public:
    using LayoutEditor::LayoutEditor;
    // Logged before the base handler is called, so the line stands between the extension's before
    // and after lines. A press the extension consumed does not get here.
    void MOUSEBUTTONDOWN(const QPoint& p, int b, int m) override {
        gLog << "base press";
        LayoutEditor::MOUSEBUTTONDOWN(p, b, m);
    }
    void MOUSEDRAG(const QPoint& p, int b, int m) override {
        gLog << "base drag";
        LayoutEditor::MOUSEDRAG(p, b, m);
    }
    void MOUSEBUTTONUP(const QPoint& p, int b, int m) override {
        gLog << "base release";
        LayoutEditor::MOUSEBUTTONUP(p, b, m);
    }
};

// The profile keeps the addresses of these two, so they have to live at namespace scope and not
// inside a test.
QString gLastFormat;
QString gLastLayout;

// Gives a caption for a load or a save and none for a rebuild, so both outcomes of the hook can be
// tested. Description and name are trimmed: " Wallet " and " Smith " of BK01 become "Opened BK01
// Wallet / Smith" on a load.
std::optional<QString> testCaption(CaptionMoment moment, const QString& format,
                                   const QString& description, const QString& name) {
    if (moment == CaptionMoment::Rebuild) return std::nullopt;
    const char* word = moment == CaptionMoment::Load ? "Opened " : "Saved ";
    return QLatin1String(word) + format + " " + description.trimmed() + " / " + name.trimmed();
}

// The third value of a form says whether it can be chosen: "Top half" is off for BK01 and on for
// other formats. Form 3 is preset, so a dialog that simply starts on the first form fails its
// test.
PrintForms testForms(const QString& format) {
    PrintForms f;
    f.forms = {{1, "Whole sheet", true}, {2, "Top half", format != u"BK01"}, {3, "Strip", true}};
    f.preset = 3;
    return f;
}

// A bookmark-sized test product with every hook the shared editor offers.
const ProductProfile& testProfile() {
    // Built on the first call and shared by every later one. Editors and the registration are
    // handed this object by reference, so it has to outlast them.
    static const ProductProfile p = [] {
        ProductProfile p;
        p.editorClass = "TESTHOOKS";
        p.prefix = "BK";
        p.defaultFormat = "BK01";
        p.defaultStartKey = "BK010";
        p.shellOpenMethod = "OPENTESTHOOKS";
        p.initialCaption = "Test";
        p.titlePrefix = "Test - ";
        p.loadCaptionPrefix = "Test  -  ";
        p.captionWord = "Test ";
        p.savePrompt = "Save this test design";
        p.chooserTitle = "Select a test design";
        p.printJobName = "Tests";
        p.printDialogClass = "BKPRINTDLG";
        p.lastFormatGlobal = &gLastFormat;
        p.lastLayoutGlobal = &gLastLayout;
        // Deliberately ignores the items per sheet: 7 items give 3 copies by threes, where four to
        // a sheet would give 2. The print dialog test relies on that difference.
        p.copies = [](const QString&, int n, int) { return ceilDiv(n, 3); };
        p.forms = testForms;
        p.caption = testCaption;
        // The prayer cards' editor does not enable this tool, so its state tells which of the two
        // editors the tool bar is following.
        p.toolItems = {HebrewDatesItem};
        p.recentOffAfterSave = true;
        p.prayers = false;
        p.greysRecentItems = false;
        // The same menu class in all four places, so a test can take its item numbers from DMENU
        // whichever place the editor uses.
        p.canvasMenus = {"DMENU", "DMENU", "DMENU", "DMENU"};
        p.extension = [](QObject* editor) -> ProductExtension* {
            return new TestExtension(editor);
        };
        return p;
    }();
    return p;
}

// The globals outlive a test, so each fixture calls this in its SetUp, before an editor opens and
// starts to count new designs or log events.
void resetScript() {
    gScript = Script();
    gLog.clear();
    gNewDesigns = 0;
    gAddItemsOffAtPrepare = false;
    gPreparedSlot = 0;
}

// --- one editor without a shell --------------------------------------------

constexpr QSize kCanvas(216, 768);  // BK01

class HooksTest : public test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        resetScript();
        ASSERT_TRUE(test::copyShippedData(dir_.path()));
    }
    // Sets the script's height first, so that it holds whenever the editor asks for it. Table,
    // format and canvas size are put in by hand because no shell launched this editor, and all
    // three are in place before LOADFORM() runs.
    void open(bool halfHeight = false) {
        gScript.halfHeight = halfHeight;
        editor = new HookEditor(testProfile(), QStringLiteral("BK010"), nullptr);
        editor->OLSV = std::make_unique<data::LAYOUTS>(true, false);
        editor->CFORMAT = QStringLiteral("BK01");
        editor->setCanvasSize(kCanvas);
        editor->LOADFORM();  // a new design: select mode
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    }
    void TearDown() override {
        // The editor goes before the base fixture is taken down. It is still null if open() never
        // ran, which delete allows.
        delete editor;
        StartFolderTest::TearDown();
    }

    // Puts a rich text into the given slot without going through the editor's own add command, so
    // a test decides slot, box, colour and text. The slot gets all three parts, descriptor,
    // control and text, as the editor looks for them together.
    QWidget* addRich(int slot, const QRect& box, const QColor& background = QColor(),
                     const QString& text = QString()) {
        // The descriptor is text with fixed places, so the blanks count: 4 + 38 + 9 makes 51
        // characters before box, background and type are written.
        ObjectDescriptor d(QStringLiteral(".RTF") + QString(38, u' ') + "  0  0  0");
        d.setBox(box, ObjectDescriptor::Padding::Zeros);
        // The default argument is an invalid colour, which is passed on as no background at all.
        d.setBackground(background.isValid() ? std::optional<QColor>(background) : std::nullopt);
        d.setType(ObjectDescriptor::kRichText);
        // The kind is looked up from the descriptor, so the descriptor has to be complete, above
        // all its type, before this line.
        const ObjectKind* kind = editor->KINDS().of(d);
        QWidget* control = kind->create(editor->CANVAS(), slot, d);
        kind->setText(control, d, text);
        control->show();
        control->setEnabled(false);
        editor->ALAYOUT[slot] = {d, control, text};
        return control;
    }
    // Tests give points in canvas coordinates, whose y counts upwards from the bottom, while Qt's
    // mouse events count downwards from the top. The helpers below all convert here.
    QPoint widgetPoint(const QPoint& c) const { return editor->CANVAS()->toWidget(c); }
    void press(const QPoint& c, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mousePress(editor->CANVAS(), b, {}, widgetPoint(c));
    }
    void dragTo(const QPoint& c) {
        // Built by hand so that the left button is reported as held, which is what makes this a
        // drag and not a plain move. The button that caused the event is none, as Qt has it for
        // moves.
        QMouseEvent move(QEvent::MouseMove, widgetPoint(c),
                         editor->CANVAS()->mapToGlobal(widgetPoint(c)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        // Sent and not posted: the handlers have run, and the log is complete, when this returns.
        QApplication::sendEvent(editor->CANVAS(), &move);
    }
    void release(const QPoint& c, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mouseRelease(editor->CANVAS(), b, {}, widgetPoint(c));
    }
    // The menu belongs to the editor; the result is null if the click brought none up, so callers
    // check it first.
    ContextMenu* rightClick(const QPoint& c) {
        press(c, Qt::RightButton);
        release(c, Qt::RightButton);
        return editor->shownMenu();
    }

    HookEditor* editor = nullptr;
};

TEST_F(HooksTest, MouseHooksRunBeforeAndAfterTheBase) {
    open();
    ASSERT_NE(editor->EXTENSION(), nullptr);
    EXPECT_EQ(editor->EXTENSION()->editor(), editor);  // typed, for the product's calls
    addRich(1, QRect(20, 20, 100, 60));
    // Only the lines of the gesture itself are to be compared, not what the set-up may have
    // logged.
    gLog.clear();
    press({50, 50});
    // Ten to the right and ten up, so the box that began at (20, 20) has to end at (30, 30).
    dragTo({60, 60});
    release({60, 60});
    EXPECT_EQ(gLog,
              QStringList({"before press", "base press", "after press", "before drag", "base drag",
                           "after drag", "before release", "base release", "after release"}));
    // The base grabbed the object: the drag moved it.
    EXPECT_EQ(canvasOrigin(editor->ALAYOUT[1].control), QPoint(30, 30));
}

// Consuming a press is not the same as claiming it: the release still passes through all of its
// ordinary phases, base handler included. The press lands on the text, so a base handler that had
// seen it would have selected the text.
TEST_F(HooksTest, ConsumedPressNeverReachesTheBase) {
    open();
    QWidget* text = addRich(1, QRect(20, 20, 100, 60));
    gScript.consumePress = true;
    press({50, 50});
    release({50, 50});
    EXPECT_EQ(gLog,
              QStringList({"before press", "before release", "base release", "after release"}));
    EXPECT_FALSE(editor->ORECT.has_value());
    EXPECT_NE(editor->OSELEDIT.data(), text);
}

// The claim counts only while the base holds nothing. Once it does count, drags and release go to
// the extension alone, which is why no base lines follow the press in the first list.
TEST_F(HooksTest, ClaimedPressTakesTheDragsAndTheRelease) {
    open();
    addRich(1, QRect(20, 20, 100, 60));
    gScript.claimPress = true;
    // On the empty canvas the base grabs nothing: the product holds the press.
    press({200, 500});
    dragTo({210, 510});
    dragTo({220, 520});
    release({220, 520});
    EXPECT_EQ(gLog, QStringList({"before press", "base press", "after press", "claimed drag",
                                 "claimed drag", "claimed release"}));
    // 0 means the base has no object in its grip.
    EXPECT_EQ(editor->NRECTNUM, 0);
    // A press the base grabbed (the object's move) is not the product's.
    gLog.clear();
    // The script still answers this press with a claim, but the base has grabbed the text by then
    // and keeps it. The log is therefore the ordinary nine lines, and the text moves by five, from
    // (20, 20) to (25, 25).
    press({50, 50});
    EXPECT_NE(editor->NRECTNUM, 0);
    dragTo({55, 55});
    release({55, 55});
    EXPECT_EQ(gLog,
              QStringList({"before press", "base press", "after press", "before drag", "base drag",
                           "after drag", "before release", "base release", "after release"}));
    EXPECT_EQ(canvasOrigin(editor->ALAYOUT[1].control), QPoint(25, 25));
}

TEST_F(HooksTest, CanvasMenusAreGreyedBeforeTheProductMarksThem) {
    open();
    // A throwaway menu, made only to learn the number of its first add item. An empty list gives
    // 0, which the next line catches, since 0 would tell the script to check nothing.
    const int firstAdd = ContextMenu(QStringLiteral("DMENU"), editor).addingItems().value(0);
    ASSERT_NE(firstAdd, 0);
    gScript.canvasCheck = firstAdd;
    // Every slot taken: the add items are off when the product is asked.
    for (int n = 1; n <= ObjectSlots::kCount; ++n)
        editor->ALAYOUT[n].descriptor.setType(ObjectDescriptor::kPicture);
    // The slots only carry a type and no control, which is enough to make them count as taken. The
    // failed add is what sets OUTOFOBJECTS.
    editor->ADDIMAGE();
    ASSERT_TRUE(editor->OUTOFOBJECTS);
    ContextMenu* menu = rightClick({200, 500});
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(gAddItemsOffAtPrepare);
    EXPECT_TRUE(menu->item(firstAdd)->isChecked());
    // Marking an item must not enable it again.
    EXPECT_FALSE(menu->item(firstAdd)->isEnabled());
    menu->hide();
    // The new-design popup goes through the same hook.
    gAddItemsOffAtPrepare = false;
    // Only the flag is cleared while the slots stay full, so the menu's greying is seen to follow
    // OUTOFOBJECTS and not a fresh count.
    editor->OUTOFOBJECTS = false;
    editor->CONTEXTMENU = QStringLiteral("DMENU");
    editor->showCanvasMenu(QPoint(10, kCanvas.height() - 1));
    ASSERT_NE(editor->shownMenu(), nullptr);
    // This alone would also hold if the hook had not run; the check mark tested next shows that it
    // did.
    EXPECT_FALSE(gAddItemsOffAtPrepare);
    EXPECT_TRUE(editor->shownMenu()->item(firstAdd)->isChecked());
    EXPECT_TRUE(editor->shownMenu()->item(firstAdd)->isEnabled());
    editor->shownMenu()->hide();
}

TEST_F(HooksTest, ObjectMenuIsPreparedForItsSlot) {
    open();
    // Slot 3 and not 1, so a slot number that is merely a default or a count of objects would not
    // match.
    addRich(3, QRect(20, 20, 100, 60));
    const ContextMenu plain(QStringLiteral("TDMENU"), editor);
    const int id = plain.itemIds().value(0);
    ASSERT_NE(id, 0);
    gScript.objectCheck = id;
    // A left click selects the text first; the right click then asks for the menu of a selected
    // object.
    press({50, 50});
    release({50, 50});
    ContextMenu* menu = rightClick({50, 50});
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->menuClass(), "TDMENU");
    EXPECT_EQ(gPreparedSlot, 3);
    EXPECT_TRUE(menu->item(id)->isChecked());
    menu->hide();
    // In text mode a rotated text's menu is prepared for its slot too.
    ObjectDescriptor d;
    d.setField(1, FontDescriptor::kLength, newRotatedTextDescriptor());
    d.setBox(QRect(150, 300, 60, 60), ObjectDescriptor::Padding::Zeros);
    d.setAt(74, u'D');
    d.setType(ObjectDescriptor::kRotatedText);
    const ObjectKind* kind = editor->KINDS().of(d);
    QWidget* rotated = kind->create(editor->CANVAS(), 5, d);
    kind->setText(rotated, d, "TEXT");
    editor->ALAYOUT[5] = {d, rotated, "TEXT"};
    // Switches to text mode, after the rotated text is in its slot.
    editor->EDITFORM();
    // Cleared so that the 5 expected below can only come from the next menu.
    gPreparedSlot = 0;
    // Inside the rotated text's box, which spans 150 to 210 across and 300 to 360 up.
    menu = rightClick({170, 320});
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->menuClass(), "DEMENU");
    EXPECT_EQ(gPreparedSlot, 5);
    menu->hide();
}

TEST_F(HooksTest, LowerDesignAreaIsShownHitAndPicturedThere) {
    // The widget keeps its full height of 768 while the design area ends at NTOPY, 384. Everything
    // below checks that showing, hitting, drawing and moving agree on that.
    open(true);
    ASSERT_EQ(editor->CANVAS()->size(), kCanvas);
    ASSERT_EQ(editor->NTOPY, kCanvas.height() / 2);
    // Black, so that a single pixel tells whether the text was drawn at a place.
    QWidget* text = addRich(1, QRect(10, 10, 60, 40), Qt::black, "{\\rtf1 In memory}");
    // Canvas (10, 10) stands near the widget's bottom, in its lower half.
    EXPECT_EQ(text->geometry(), QRect(10, kCanvas.height() - 50, 60, 40));
    press({20, 20});
    release({20, 20});
    EXPECT_EQ(editor->OSELEDIT.data(), text);
    ASSERT_TRUE(editor->ORECT.has_value());
    // Rendered at the same place.
    QImage shown(kCanvas, QImage::Format_RGB32);
    shown.fill(Qt::white);
    {
        // The painter lives in its own block because it has to finish before the image's pixels
        // are read.
        QPainter p(&shown);
        renderDesign(p, editor->snapshot(), RenderOptions());
    }
    // Row 738 lies within the text's rows 718 to 757. The next check looks near the top, where the
    // text would appear if y were not turned round.
    EXPECT_EQ(shown.pixel(30, kCanvas.height() - 30), qRgb(0, 0, 0));
    EXPECT_EQ(shown.pixel(30, 30), qRgb(255, 255, 255));
    // The design picture holds the lower half only.
    const rt::DesignPicture picture = editor->METAGET();
    // The frame is in widget terms, counted from the top, so the lower half starts at 384.
    EXPECT_EQ(picture.frame(),
              QRectF(0, kCanvas.height() / 2, kCanvas.width(), kCanvas.height() / 2));
    // Moves stay inside the design area.
    press({20, 20});
    // Far beyond the area: unchecked, the box's origin would go from 10 to 1990.
    dragTo({20, 2000});
    release({20, 2000});
    EXPECT_LE(canvasOrigin(text).y() + text->height(), editor->NTOPY);
    // An object added at a point above the area lands inside it.
    editor->OADPOINT = QPoint(10, kCanvas.height() - 20);
    ASSERT_TRUE(editor->ADDIMAGE());
    // Slots are filled from the lowest free one. Slot 1 holds the text, so the picture is expected
    // in the one just before the new first free slot.
    const int added = editor->ALAYOUT.firstFree() - 1;
    ASSERT_GT(added, 1);
    // In canvas terms top() is the lower edge, so adding the height gives the upper one. The add
    // point at 748 is pulled down until that edge is at 382, two below the area's end.
    EXPECT_EQ(editor->ALAYOUT[added].descriptor.box().top() +
                  editor->ALAYOUT[added].descriptor.box().height(),
              editor->NTOPY - 2);
}

TEST_F(HooksTest, NewDesignOnceForANewDesignNeverForAStoredOne) {
    open();
    EXPECT_EQ(gNewDesigns, 1);
    ASSERT_NE(test::addDesign("BK01", "Stored", "2026010110:00:00"), 0u);
    gNewDesigns = 0;
    // A name asks for a stored design and an empty one for a new design; the result is the format
    // in both cases. The counter was set to 0 just before, as open() had already made one new
    // design.
    EXPECT_EQ(_LOADFORM(*editor, "BK01", "Stored"), "BK01");
    EXPECT_EQ(gNewDesigns, 0);
    EXPECT_EQ(_LOADFORM(*editor, "BK01", ""), "BK01");
    EXPECT_EQ(gNewDesigns, 1);
}

TEST_F(HooksTest, PrayerCardsHaveNoMergeItemInTheirTextMenus) {
    LayoutEditor prayer(prayerCardsProfile(), QStringLiteral("PC010"), nullptr);
    prayer.setCanvasSize(QSize(240, 408));
    ObjectDescriptor d(QStringLiteral(".RTF") + QString(38, u' ') + "  0  0  0");
    d.setBox(QRect(10, 10, 100, 40), ObjectDescriptor::Padding::Zeros);
    d.setType(ObjectDescriptor::kRichText);
    // The cast gives null if the block is of some other class, so the checks after it also test
    // what BLOCKRICH() builds.
    auto* rich = qobject_cast<MULTIRICH*>(prayer.BLOCKRICH(d.text(), 1));
    ASSERT_NE(rich, nullptr);
    auto* menu = qobject_cast<ContextMenu*>(rich->CONTEXTMENU());
    ASSERT_NE(menu, nullptr);
    // Proves that the menu was filled, without which the missing merge item would mean nothing.
    EXPECT_NE(menu->item(MergeFieldItem - 1), nullptr);  // the item before it stays
    EXPECT_EQ(menu->item(MergeFieldItem), nullptr);
}

// --- captions and guides (no window) ---------------------------------------

TEST(ProductCaptions, ByMomentAndFormat) {
    const struct {
        const ProductProfile* profile;
        CaptionMoment moment;
        const char* format;
        std::optional<QString> caption;
    } cases[] = {
        // A stored design reads as after its save; a new one shows the prefix.
        {&prayerCardsProfile(), CaptionMoment::Load, "PC01", "Prayer Card Wallet  -  Smith"},
        {&prayerCardsProfile(), CaptionMoment::Save, "PC01", "Prayer Card Wallet  -  Smith"},
        {&prayerCardsProfile(), CaptionMoment::Rebuild, "PC03", "Prayer Card Wallet  -  Smith"},
        {&testProfile(), CaptionMoment::Load, "BK01", "Opened BK01 Wallet / Smith"},
        {&testProfile(), CaptionMoment::Save, "BK02", "Saved BK02 Wallet / Smith"},
        {&testProfile(), CaptionMoment::Rebuild, "BK01", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.profile->captionFor(c.moment, c.format, " Wallet ", " Smith "), c.caption)
            << c.profile->editorClass.toStdString() << " " << int(c.moment) << " " << c.format;
    // A name of blanks counts as no name: the caption falls back to the bare prefix and drops the
    // description as well.
    EXPECT_EQ(prayerCardsProfile().captionFor(CaptionMoment::Load, "PC01", " Wallet ", "  "),
              "Prayer Card  -  ");
}

TEST(Guides, PenCodesAndCanvasPoints) {
    const struct {
        int style, colour;
        Qt::PenStyle penStyle;
        QColor penColour;
    } cases[] = {
        {GuideSolid, GuideBlack, Qt::SolidLine, Qt::black},
        {GuideBroken, GuideBlack, Qt::DashLine, Qt::black},
        {GuideBroken, GuideMarked, Qt::DashLine, guideMarkedColour()},
        {0, 0, Qt::SolidLine, Qt::black},  // codes not given: the defaults
    };
    for (const auto& c : cases) {
        const QPen pen = guidePen(c.style, c.colour);
        EXPECT_EQ(pen.style(), c.penStyle) << c.style;
        EXPECT_EQ(pen.color(), c.penColour) << c.colour;
    }
    // If the marked colour were black, the third case above could not tell the two apart.
    EXPECT_NE(guideMarkedColour(), QColor(Qt::black));
    EXPECT_EQ(guidePen(QColor(242, 242, 242), GuideSolid, 6).color(), QColor(242, 242, 242));
    EXPECT_EQ(guidePen(QColor(242, 242, 242), GuideSolid, 6).width(), 6);
    // A horizontal guide at canvas y 10 lands on widget row height - 11.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        // The points are in canvas terms; the image's height is passed so that y can be turned
        // round: 30 - 1 - 10 gives row 19. Row 10 has to stay white, which it would not if y were
        // used as it is.
        drawGuide(p, guidePen(), QPoint(0, 10), QPoint(39, 10), image.height());
    }
    EXPECT_EQ(image.pixel(20, 19), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(20, 10), qRgb(255, 255, 255));
}

// --- editors in the shell ---------------------------------------------------

class HooksShellTest : public test::EditorShellTest {
protected:
    void SetUp() override {
        EditorShellTest::SetUp();
        resetScript();
        // openShell() registers only the product it is given. The prayer cards are registered
        // here, before the shell is built, so that tests can open both editors side by side.
        registerProductEditor(prayerCardsProfile());
        openShell(testProfile());
    }
    // Opens a new design of `profile` in its editor through the chooser.
    EditorWindow* openNew(const ProductProfile& profile) {
        // The answer is set up before the editor is opened, because the chooser runs modally and
        // the opening call does not return until it is closed.
        test::onNextModal([](QWidget* w) {
            auto* d = qobject_cast<DLGSELECTLAYOUT*>(w);
            ASSERT_NE(d, nullptr);
            d->findChild<QPushButton*>("PUSHBUTTON5")->click();
        });
        EditorWindow* e = openProductEditor(*shell_, profile);
        if (e) {
            // A new design brings up its popup menu, which is closed so that it does not stay in
            // the way of later steps. The window is then made active, since tools and menus follow
            // the active editor.
            if (QWidget* menu = e->findChild<ContextMenu*>()) menu->close();
            shell_->CANVASAREA()->setActiveSubWindow(e);
        }
        return e;
    }
    bool toolEnabled(int id) const {
        // Looked up afresh on each call, because a save rebuilds the tool bar and an action kept
        // from before would be stale. An item that is not there counts as disabled.
        QAction* a = shell_->TOOLBAR()->item(id);
        return a && a->isEnabled();
    }
    bool menuEnabled(int id) const {
        QAction* a = shell_->MENU()->item(id);
        return a && a->isEnabled();
    }
    bool save(EditorWindow* e, const QString& name) {
        // The handler runs later, from within SAVE(), so it takes its own copy of the name.
        test::onNextModal([name](QWidget* w) {
            auto* dialog = qobject_cast<DLGSAVELAYOUT*>(w);
            ASSERT_NE(dialog, nullptr);
            dialog->nameField()->setText(name);
            dialog->findChild<QAbstractButton*>(QStringLiteral("PUSHBUTTON1"))->click();
        });
        return e->SAVE();
    }
};

TEST_F(HooksShellTest, ProductToolItemFollowsActivationAndSurvivesASave) {
    EditorWindow* own = openNew(testProfile());
    ASSERT_TRUE(own);
    EXPECT_EQ(gNewDesigns, 1);
    // The name is still empty, so the caption ends after the slash and its blank.
    EXPECT_EQ(own->windowTitle(), "Opened BK01 2 3/4 x 8 1/2 (4 per sheet) / ");
    EXPECT_TRUE(toolEnabled(HebrewDatesItem));
    // Opening the second editor makes it the active one, and the tool goes off with the first.
    EditorWindow* other = openNew(prayerCardsProfile());
    ASSERT_TRUE(other);
    EXPECT_FALSE(toolEnabled(HebrewDatesItem));
    shell_->CANVASAREA()->setActiveSubWindow(own);
    EXPECT_TRUE(toolEnabled(HebrewDatesItem));
    // The save rebuilds the tool bar; the item comes back with the editor.
    ASSERT_TRUE(qobject_cast<LayoutEditor*>(own));
    // Gives the design an object, so that it is not an empty one that is saved.
    qobject_cast<LayoutEditor*>(own)->ADDRTEXTFIELD();
    ASSERT_TRUE(save(own, "Kept"));
    EXPECT_EQ(own->windowTitle(), "Saved BK01 2 3/4 x 8 1/2 (4 per sheet) / Kept");
    EXPECT_TRUE(toolEnabled(HebrewDatesItem));
    // Its recent items stay off after its save; the prayer cards' do not.
    ASSERT_FALSE(shell::GALAST5.isEmpty());
    // The design just saved stands first; its name is trimmed before the comparison.
    EXPECT_EQ(shell::GALAST5[0].name.trimmed(), "Kept");
    EXPECT_FALSE(menuEnabled(13001));
    shell_->CANVASAREA()->setActiveSubWindow(other);
    EXPECT_FALSE(toolEnabled(HebrewDatesItem));
    shell_->CANVASAREA()->setActiveSubWindow(own);
    EXPECT_TRUE(toolEnabled(HebrewDatesItem));
    rt::MessageScript quiet;
    shell_->LQUITING = true;
    own->close();
    // The prayer cards' editor is still open, so the tool must go off with the last editor that
    // asked for it and not with the last editor of all.
    EXPECT_FALSE(toolEnabled(HebrewDatesItem));
}

TEST_F(HooksShellTest, RecentItemsOffOnRequestAndGreyingByProfile) {
    ASSERT_NE(test::addDesign("PC01", "Smith", "2026010110:00:00"), 0u);
    // Saved an hour after Smith, so Jones comes first in the recent items: 13001 is Jones and
    // 13002 is Smith.
    ASSERT_NE(test::addDesign("BK01", "Jones", "2026010111:00:00"), 0u);
    shell_->GETLAST5();
    EXPECT_TRUE(menuEnabled(13001));
    EXPECT_TRUE(menuEnabled(13002));
    // The argument turns the items off without forgetting the designs; the plain call after it
    // brings them back.
    shell_->GETLAST5(true);
    EXPECT_FALSE(menuEnabled(13001));
    EXPECT_FALSE(menuEnabled(13002));
    shell_->GETLAST5();
    // An open prayer-card editor greys its recent design; the test product's
    // profile asks for no greying.
    ASSERT_TRUE(openNew(prayerCardsProfile()));
    ASSERT_TRUE(openNew(testProfile()));
    EXPECT_TRUE(ISCHILDOPEN(*shell_, "PC"));
    // False although a test product editor is open: a profile without greying is not reported
    // here, and its recent design stays available.
    EXPECT_FALSE(ISCHILDOPEN(*shell_, "BK"));
    EXPECT_TRUE(menuEnabled(13001));   // Jones, BK
    EXPECT_FALSE(menuEnabled(13002));  // Smith, PC
}

TEST_F(HooksShellTest, ProductWithoutPrayersOffersNoPicker) {
    EditorWindow* own = openNew(testProfile());
    ASSERT_TRUE(own);
    // Both editors are put into text mode, so the tool's state differs by their profiles and not
    // by their modes.
    own->EDITFORM();
    EXPECT_FALSE(toolEnabled(SelectPrayerItem));
    EditorWindow* prayer = openNew(prayerCardsProfile());
    ASSERT_TRUE(prayer);
    prayer->EDITFORM();
    EXPECT_TRUE(toolEnabled(SelectPrayerItem));
}

// --- the print dialog from the profile ---------------------------------------

TEST(ProfilePrintDialog, FormsAndCopiesComeFromTheProfile) {
    const struct {
        const char* format;
        bool secondEnabled;
    } cases[] = {{"BK01", false}, {"BK02", true}};
    for (const auto& c : cases) {
        QWidget owner;
        QPrinter printer;
        PrintDialogInput in;
        in.format = c.format;
        in.itemsPerSheet = 4;
        in.NCARDS = 1;
        in.forms = testProfile().forms(c.format);
        // The format is copied into a QString of the lambda's own, so the function does not depend
        // on the loop's table.
        in.copies = [format = QString(c.format)](int n) {
            return testProfile().copies(format, n, 4);
        };
        PrintDialog d(*printDialogKind(testProfile().printDialogClass), &owner, in, &printer);
        const QList<QRadioButton*> radios = d.findChildren<QRadioButton*>();
        ASSERT_EQ(radios.size(), 3) << c.format;
        const auto radio = [&d](int n) {
            return d.findChild<QRadioButton*>(QStringLiteral("RADIOBUTTON%1").arg(n));
        };
        EXPECT_EQ(radio(1)->text(), "Whole sheet");
        EXPECT_EQ(radio(2)->text(), "Top half");
        EXPECT_EQ(radio(3)->text(), "Strip");
        EXPECT_TRUE(radio(3)->isChecked());
        EXPECT_EQ(radio(2)->isEnabled(), c.secondEnabled) << c.format;
        // Moves the choice away from the preset form 3, so the 1 read from NFORM below has to come
        // from the click.
        radio(1)->click();
        d.countField()->setText("7");
        // The dialog is never run modally; the button's handler alone has to fill in the result
        // and pass the copies to the printer.
        d.findChild<QPushButton*>("PUSHBUTTON1")->click();
        EXPECT_EQ(d.RESULT, 1);
        EXPECT_EQ(d.NFORM, 1);
        EXPECT_EQ(printer.copyCount(), 3);  // Ceil(7 / 3), not by the four per sheet
    }
}

// The prayer cards' forms in their print dialog: the member's texts and
// places, form 1 alone on the six-card sheet, form 2 preset on the others,
// and the copies by the cards a sheet.
TEST(ProfilePrintDialog, PrayerCardsLookAndCountAsTheirMember) {
    const ProductProfile& profile = prayerCardsProfile();
    const PrintDialogKind* kind = printDialogKind(profile.printDialogClass);
    ASSERT_NE(kind, nullptr);
    // In the order of the button numbers, which is not the order on screen: button 2 stands
    // highest at y 26, then button 1 at 39 and button 3 at 52.
    const struct {
        const char* text;
        QRect at;  // dialog units
    } buttons[] = {{"8 1/2''  x  11''", {26, 39, 80, 11}},
                   {"8 1/2''  x  10''", {26, 26, 80, 11}},
                   {"8 1/2'' x 11'' (use reverse side)", {26, 52, 124, 11}}};
    const struct {
        const char* format;
        int nsub;
        // 21 cards divided by the cards a sheet and rounded up: 8 a sheet gives 3, 4 gives 6, and
        // 6 gives 4.
        int copiesFor21;
    } formats[] = {{"PC01", 8, 3}, {"PC02", 8, 3}, {"PC03", 4, 6}, {"PC04", 6, 4}};
    for (const auto& f : formats) {
        const bool oneForm = QLatin1String(f.format) == QLatin1String("PC04");
        // A fresh dialog for each button, so every round starts from the preset form and not from
        // an earlier click.
        for (int button = 1; button <= 3; ++button) {
            QWidget owner;
            QPrinter printer;
            PrintDialogInput in;
            in.format = f.format;
            in.itemsPerSheet = f.nsub;
            in.NCARDS = 1;
            in.forms = profile.forms(f.format);
            in.copies = [&profile, format = QString(f.format), nsub = f.nsub](int n) {
                return profile.copies(format, n, nsub);
            };
            PrintDialog d(*kind, &owner, in, &printer);
            // Dialog units depend on the font, so the expected places are worked out from this
            // dialog's own.
            const rt::DialogUnits du(d.font());
            for (int n = 1; n <= 3; ++n) {
                auto* r = d.findChild<QRadioButton*>(QStringLiteral("RADIOBUTTON%1").arg(n));
                ASSERT_TRUE(r) << f.format << n;
                const QRect at = buttons[n - 1].at;
                EXPECT_EQ(r->text(), QString::fromLatin1(buttons[n - 1].text));
                EXPECT_EQ(r->geometry(), du.rect(at.x(), at.y(), at.width(), at.height()));
                EXPECT_EQ(r->isEnabled(), n == 1 || !oneForm) << f.format << n;
                EXPECT_EQ(r->isChecked(), n == (oneForm ? 1 : 2)) << f.format << n;
            }
            EXPECT_EQ(d.findChildren<QRadioButton*>().size(), 3);
            EXPECT_TRUE(d.findChild<QLabel*>("FIXEDTEXT1")->font().underline());
            auto* r = d.findChild<QRadioButton*>(QStringLiteral("RADIOBUTTON%1").arg(button));
            // On PC04 buttons 2 and 3 are off and are left alone, so form 1 stays chosen; on the
            // other formats NFORM follows the button.
            if (r->isEnabled()) r->click();
            d.countField()->setText("21");
            d.findChild<QPushButton*>("PUSHBUTTON1")->click();
            EXPECT_EQ(d.NFORM, oneForm ? 1 : button) << f.format << button;
            EXPECT_EQ(printer.copyCount(), f.copiesFor21) << f.format;
        }
    }
}

}  // namespace
}  // namespace qf
