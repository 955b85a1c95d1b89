/*
 * Tests the editor's mouse and menu handling without a stored design: each test puts objects
 * straight into the editor's slots, switches to a mode that decides which controls show, then
 * sends events to the canvas or calls commands by hand. Results are read back from the slots, the
 * selection members, the changed flag and the opened menu. Slots count from 1, and a lower slot
 * lies in front of a higher one. Coordinates are canvas points with the origin at the bottom left,
 * so a larger y is nearer the top.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <memory>

#include "common/fontdescriptor.h"
#include "controls/canvascontrol.h"
#include "controls/picturecontrols.h"
#include "dialogs/contextmenus.h"
#include "editor/editorinteraction.h"
#include "editor/layoutrecord.h"
#include "editor/objectkind.h"
#include "harness/startfolderfixture.h"
#include "products/prayercards/prayercardsprofile.h"
#include "runtime/gui/dispatch.h"
#include "runtime/gui/messagebox.h"
#include "runtime/image/picturecache.h"

namespace qf {
namespace {

constexpr QSize kCanvas(300, 400);

// Builds a descriptor whose numbers are padded with zeros, so a test can tell whether the editor
// has rewritten them since. Rotated text and rich text each need their own opening field. Position
// 74 holds 'D' for rotated text and 'T' for a frame picture, so `frame` is meant for pictures.
ObjectDescriptor descriptor(QChar type, const QRect& box, QChar layer = u' ', QChar fit = u' ',
                            bool frame = false) {
    ObjectDescriptor d;
    if (type == ObjectDescriptor::kRotatedText) {
        d.setField(1, FontDescriptor::kLength, newRotatedTextDescriptor());
        d.setAt(74, u'D');
    }
    if (type == ObjectDescriptor::kRichText) d.setField(1, 4, QStringLiteral(".RTF"));
    d.setBox(box, ObjectDescriptor::Padding::Zeros);
    d.setAt(72, layer);
    d.setAt(73, fit);
    if (frame) d.setAt(74, u'T');
    d.setType(type);
    return d;
}

// A prayer-card editor on a 300 x 400 canvas whose objects are placed by the
// test, driven with real mouse events on its canvas.
class InteractionTest : public test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        // Dropped pictures come from the picture folder.
        ASSERT_TRUE(QDir().mkpath(path("assets")));
        editor = new EditorInteraction(prayerCardsProfile(), QStringLiteral("PC010"), nullptr);
        editor->setCanvasSize(kCanvas);
        // The window is larger than the canvas, so the whole 300 x 400 area can be reached by
        // events and shown in grabs.
        editor->resize(kCanvas + QSize(60, 80));
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    }
    void TearDown() override {
        delete editor;
        StartFolderTest::TearDown();
    }

    // Fills a slot by hand: the descriptor picks the kind, the kind makes the control on the
    // canvas, and the slot then records descriptor, control and text together. A mode command such
    // as EDITLAYOUT has to follow before the object is used, because the mode decides what is
    // visible and can be hit. The returned pointer lasts until the editor deletes that control.
    QWidget* add(int slot, const ObjectDescriptor& d, const QString& text = {}) {
        const ObjectKind* kind = editor->KINDS().of(d);
        QWidget* control = kind->create(editor->CANVAS(), slot, d);
        kind->setText(control, d, text);
        editor->ALAYOUT[slot].descriptor = d;
        editor->ALAYOUT[slot].control = control;
        editor->ALAYOUT[slot].text = text;
        return control;
    }
    // The control's place in canvas coordinates, its bottom-left corner plus its size, so it can
    // be compared directly with a descriptor's box.
    QRect boxOf(const QWidget* control) const {
        return QRect(canvasOrigin(control), control->size());
    }
    // The stored x, y, width and height, five characters each, as raw text so that the padding can
    // be checked too.
    QString geometryField(int slot) const {
        return editor->ALAYOUT.at(slot).descriptor.field(52, 20);
    }

    // The widget point the canvas reads as canvas point `c`.
    QPoint widgetPoint(const QPoint& c) const { return editor->CANVAS()->toWidget(c); }
    void press(const QPoint& c, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mousePress(editor->CANVAS(), b, {}, widgetPoint(c));
    }
    // Reports the left button as held, which is what sets it apart from hover(). A press has to
    // come first, or there is no drag to continue.
    void dragTo(const QPoint& c) {
        QMouseEvent move(QEvent::MouseMove, widgetPoint(c),
                         editor->CANVAS()->mapToGlobal(widgetPoint(c)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor->CANVAS(), &move);
    }
    // No button is held, so the editor sees the pointer pass by and may change its shape but moves
    // nothing.
    void hover(const QPoint& c) {
        QMouseEvent move(QEvent::MouseMove, widgetPoint(c),
                         editor->CANVAS()->mapToGlobal(widgetPoint(c)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(editor->CANVAS(), &move);
    }
    void release(const QPoint& c, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mouseRelease(editor->CANVAS(), b, {}, widgetPoint(c));
    }
    void dragObject(const QPoint& from, const QPoint& to) {
        press(from);
        dragTo(to);
        release(to);
    }

    // A right press; answers the menu it opened (closed again), null when none.
    ContextMenu* rightClick(const QPoint& c) {
        // The menu is hidden before it is returned, yet its items can still be read and triggered.
        // Null is a result the tests rely on: the press opened nothing.
        press(c, Qt::RightButton);
        release(c, Qt::RightButton);
        ContextMenu* menu = editor->shownMenu();
        if (menu) {
            EXPECT_TRUE(menu->isVisible());
            menu->hide();
        }
        return menu;
    }

    EditorInteraction* editor = nullptr;
};

// --- hit testing --------------------------------------------------------

TEST_F(InteractionTest, FrontObjectIsFoundAndHiddenControlsAreNot) {
    // The front text covers x 40 to 159 and y 40 to 99, the picture behind it x 100 to 199 and y
    // 80 to 179. Left and bottom edges belong to an object, while the right and top ones do not:
    // (40, 40) hits the text, but at x = 160 the press already falls through to the picture.
    QWidget* front = add(1, descriptor(u'R', {40, 40, 120, 60}));
    QWidget* back = add(2, descriptor(u'I', {100, 80, 100, 100}));
    QWidget* background = add(3, descriptor(u'I', {0, 0, 300, 400}, u'B'));
    editor->EDITLAYOUT();
    EXPECT_EQ(editor->__GETOBJECTBYPOINT({110, 90}), front);  // both lie here
    EXPECT_EQ(editor->__GETOBJECTBYPOINT({180, 150}), back);
    EXPECT_EQ(editor->__GETOBJECTBYPOINT({160, 85}), back);    // right edge of the front one
    EXPECT_EQ(editor->__GETOBJECTBYPOINT({40, 40}), front);    // its bottom-left corner
    EXPECT_EQ(editor->__GETOBJECTBYPOINT({10, 10}), nullptr);  // background hidden here
    EXPECT_EQ(editor->__GETFIRSTTEXTOBJECT(), front);
    EXPECT_EQ(editor->__GETLAYOUTBYOBJECT(back), 2);
    // A hidden control answers slot 0 even though its slot is filled, so 0 does not mean that the
    // object is gone.
    EXPECT_EQ(editor->__GETLAYOUTBYOBJECT(background), 0);
    EXPECT_TRUE(editor->__ISBACKGROUND());  // visible or not

    editor->FORMVIEW();  // preview hides every control
    EXPECT_EQ(editor->__GETLAYOUTBYOBJECT(front), 0);
    EXPECT_EQ(editor->__GETOBJECTBYPOINT({110, 90}), nullptr);

    editor->EDITBACK();  // only the background picture can be hit
    EXPECT_EQ(editor->__GETOBJECTBYPOINT({110, 90}), background);
    EXPECT_EQ(editor->__GETFIRSTTEXTOBJECT(), nullptr);
}

TEST_F(InteractionTest, FramePictureOnTheBackgroundLayerIsNoBackground) {
    // Layer 'B' alone does not make a picture the background; the frame mark in position 74 rules
    // it out.
    add(1, descriptor(u'I', {0, 0, 300, 400}, u'B', u' ', true));
    EXPECT_FALSE(editor->__ISBACKGROUND());
}

TEST_F(InteractionTest, FullSlotsSetOutOfObjectsUntilADeletion) {
    // Boxes four wide at steps of five leave a gap between neighbours, and they stay below y 14,
    // so (200, 300) is empty canvas.
    for (int n = 1; n <= ObjectSlots::kCount; ++n) add(n, descriptor(u'R', {n * 5, 10, 4, 4}));
    editor->EDITLAYOUT();
    // 0 stands for no free slot, as slots count from 1.
    EXPECT_EQ(editor->__GETOPENLAYOUTNO(), 0);
    EXPECT_TRUE(editor->OUTOFOBJECTS);
    ContextMenu* menu = rightClick({200, 300});
    ASSERT_TRUE(menu);
    for (int id : menu->addingItems()) EXPECT_FALSE(menu->item(id)->isEnabled()) << id;
    EXPECT_TRUE(menu->item(28488)->isEnabled());  // the submenu is not touched

    // Deleting slot 7 moves the later objects up by one, so the slot that comes free is the last
    // one, 42, and not 7.
    editor->SETRECT(editor->ALAYOUT.at(7).control);
    editor->DELETEOBJECT();
    EXPECT_FALSE(editor->OUTOFOBJECTS);
    menu = rightClick({200, 300});
    ASSERT_TRUE(menu);
    // Enabled again, each as far as the editor has its command.
    for (int id : menu->addingItems())
        EXPECT_EQ(menu->item(id)->isEnabled(),
                  rt::hasMethod(editor, menu->method(id).toLatin1().constData()))
            << id;
    EXPECT_EQ(editor->__GETOPENLAYOUTNO(), 42);
}

// --- selecting, moving, sizing ------------------------------------------

TEST_F(InteractionTest, PressSelectsAndADragMovesAtOnce) {
    QWidget* text = add(1, descriptor(u'R', {40, 40, 120, 60}));
    editor->EDITLAYOUT();
    // The press alone selects the object and arms the move, with no separate click before it. The
    // frame is the box grown by two on each side: 40 - 2 = 38 and 120 + 4 = 124. The corner handle
    // starts at 40 + 120 = 160 and 40 + 60 = 100.
    press({80, 60});
    EXPECT_EQ(editor->OSELEDIT, text);
    ASSERT_TRUE(editor->ORECT);
    EXPECT_EQ(editor->ORECT->rect, QRect(38, 38, 124, 64));
    EXPECT_EQ(editor->ORECT->handle(qf::DragPart::Corner), QRect(160, 100, 4, 4));
    EXPECT_EQ(editor->NRECTNUM, 1);
    EXPECT_EQ(editor->positionStatus(), "Position:   40,40  Size:  120,60");
    // The pointer goes 15 right and 10 up, so the status text already reads 55,50 while the
    // control and its stored box are still the old ones.
    dragTo({95, 70});
    EXPECT_EQ(boxOf(text), QRect(40, 40, 120, 60));  // the control waits for the release
    EXPECT_EQ(editor->positionStatus(), "Position:   55,50  Size:  120,60");
    EXPECT_TRUE(editor->LCHANGE);
    release({95, 70});
    EXPECT_EQ(boxOf(text), QRect(55, 50, 120, 60));
    EXPECT_EQ(geometryField(1), "   55   50  120   60");
    EXPECT_EQ(editor->NRECTNUM, 0);
    // The release starts a one-second timer that fires once; the test checks its settings without
    // waiting for it.
    EXPECT_TRUE(editor->frameTimer().isActive());
    EXPECT_EQ(editor->frameTimer().interval(), 1000);
    EXPECT_TRUE(editor->frameTimer().isSingleShot());
}

TEST_F(InteractionTest, EveryKindOfObjectMovesAndSizesWithTheMouse) {
    const struct {
        const char* name;
        ObjectDescriptor d;
    } kinds[] = {
        {"picture", descriptor(u'I', {40, 40, 120, 60})},
        {"frame picture", descriptor(u'I', {40, 40, 120, 60}, u' ', u' ', true)},
        {"rich text", descriptor(u'R', {40, 40, 120, 60})},
        {"rotated text", descriptor(u'D', {40, 40, 120, 60}, u'C', u'R')},
    };
    for (const auto& k : kinds) {
        // Each pass starts with no controls and empty slots, so an object of the previous kind
        // cannot be hit in place of the new one.
        editor->destroyControls();
        editor->ALAYOUT.clearAll();
        add(1, k.d);
        editor->EDITLAYOUT();
        dragObject({80, 60}, {100, 90});     // move by (20, 30)
        // After the move the box is (60, 70) sized 120 x 60, which puts the corner handle at (180,
        // 130); the press lands one pixel inside it. The drag then makes 120 + 20 = 140 and 60 -
        // 10 = 50.
        dragObject({181, 131}, {201, 121});  // then the corner by (20, -10)
        // Read from the slot and not kept from add(), because a press on a frame picture can
        // replace its control.
        QWidget* control = editor->ALAYOUT.at(1).control;
        ASSERT_TRUE(control) << k.name;
        EXPECT_EQ(boxOf(control), QRect(60, 70, 140, 50)) << k.name;
        EXPECT_EQ(geometryField(1), "   60   70  140   50") << k.name;
        EXPECT_EQ(editor->ALAYOUT.at(1).descriptor.type(), k.d.type()) << k.name;
    }
}

TEST_F(InteractionTest, FrameAndHandlesAreDrawnOverTheObjects) {
    QWidget* object = add(1, descriptor(u'I', {40, 40, 120, 60}));
    editor->EDITLAYOUT();
    // Grabs the canvas afresh on each call, so it sees the frame as it is at that moment. Above
    // 128 counts as light canvas, below it as a dark handle.
    const auto pixelAt = [this](const QPoint& canvasPoint) {
        const QImage shot = editor->CANVAS()->grab().toImage();
        const QPoint w = editor->CANVAS()->toWidget(canvasPoint);
        return QColor(shot.pixel(w)).lightness();
    };
    EXPECT_GT(pixelAt({161, 101}), 128);  // no corner handle yet
    editor->SETRECT(object);
    EXPECT_LT(pixelAt({161, 101}), 128);
    EXPECT_LT(pixelAt({101, 38}), 128);  // the bottom handle, over the picture's edge
    press({250, 300});                   // away from it
    release({250, 300});
    EXPECT_GT(pixelAt({161, 101}), 128);
}

TEST_F(InteractionTest, NewDesignMenuOpensAtTheTopLeftOfTheCanvas) {
    editor->EDITLAYOUT();
    // Canvas y 400 is the top edge, so the point becomes widget (10, 0). One pixel of difference
    // is allowed for the step between the two coordinate systems.
    editor->showCanvasMenu({10, kCanvas.height()});
    ContextMenu* menu = editor->shownMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->menuClass(), editor->CONTEXTMENU);
    EXPECT_TRUE(menu->isVisible());
    const QPoint topLeft = editor->CANVAS()->mapToGlobal(QPoint(10, 0));
    EXPECT_LE((menu->pos() - topLeft).manhattanLength(), 1);
    menu->hide();
}

TEST_F(InteractionTest, PressAndReleaseWithoutMovingOnlyRewritesTheNumbersWithBlanks) {
    add(1, descriptor(u'I', {40, 40, 120, 60}));
    editor->EDITLAYOUT();
    // Zeros from descriptor() at first. The release writes the same four numbers back with blanks,
    // so the text of the field changes while its values and the changed flag do not.
    EXPECT_EQ(geometryField(1), "00040000400012000060");
    press({80, 60});
    release({80, 60});
    EXPECT_FALSE(editor->LCHANGE);
    EXPECT_EQ(geometryField(1), "   40   40  120   60");
}

struct MouseCase {
    const char* name;
    QPoint press;  // on the frame of an object at (40, 40) sized 120 x 60
    QPoint to;
    QRect box;  // the object afterwards
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages
// instead of the bytes of the struct.
void PrintTo(const MouseCase& c, std::ostream* os) {
    *os << c.name;
}

class MouseSizing : public InteractionTest, public ::testing::WithParamInterface<MouseCase> {};

// SETRECT selects the object before the drag, so its handles can be pressed at once. The selection
// frame has to stay two pixels inside the canvas and reaches two beyond the object, which keeps
// the object itself four from each edge. Sizing also stops at four pixels.
TEST_P(MouseSizing, ReleaseAppliesTheClampedFrameAndStoresIt) {
    const MouseCase& c = GetParam();
    QWidget* object = add(1, descriptor(u'R', {40, 40, 120, 60}));
    editor->EDITLAYOUT();
    editor->SETRECT(object);
    dragObject(c.press, c.to);
    EXPECT_EQ(boxOf(object), c.box);
    // A width of 5 right-aligns each number with blanks, the form in which the editor stores a box
    // after a mouse edit.
    const QString stored = QStringLiteral("%1%2%3%4")
                               .arg(c.box.x(), 5)
                               .arg(c.box.y(), 5)
                               .arg(c.box.width(), 5)
                               .arg(c.box.height(), 5);
    EXPECT_EQ(geometryField(1), stored);
    EXPECT_EQ(editor->ORECT, qf::SelectionFrame{QRect(c.box).adjusted(-2, -2, 2, 2)});
}

// On the 300 x 400 canvas the far limits are 296 and 396. MoveToRightEdge asks for x = 40 + 219 =
// 259 and gets 296 - 120 = 176. TopHandleUp gets 396 - 40 = 356. The bottom and left handles keep
// the opposite edge in place: for BottomHandleDown the top stays at 100, so y = 4 gives a height
// of 96, and LeftHandleIn keeps the right edge at 160, so a width of 4 puts x at 156.
INSTANTIATE_TEST_SUITE_P(
    EveryEdge, MouseSizing,
    ::testing::Values(MouseCase{"MoveToRightEdge", {80, 60}, {299, 60}, {176, 40, 120, 60}},
                      MouseCase{"MoveToLeftEdge", {80, 60}, {1, 60}, {4, 40, 120, 60}},
                      MouseCase{"MoveToTop", {80, 60}, {80, 399}, {40, 336, 120, 60}},
                      MouseCase{"MoveToBottom", {80, 60}, {80, 1}, {40, 4, 120, 60}},
                      MouseCase{"TopHandleUp", {101, 101}, {101, 399}, {40, 40, 120, 356}},
                      MouseCase{"TopHandleDown", {101, 101}, {101, 5}, {40, 40, 120, 4}},
                      MouseCase{"RightHandleOut", {161, 71}, {299, 71}, {40, 40, 256, 60}},
                      MouseCase{"RightHandleIn", {161, 71}, {2, 71}, {40, 40, 4, 60}},
                      MouseCase{"CornerOut", {161, 101}, {299, 399}, {40, 40, 256, 356}},
                      MouseCase{"CornerIn", {161, 101}, {1, 1}, {40, 40, 4, 4}},
                      MouseCase{"BottomHandleDown", {101, 37}, {101, 1}, {40, 4, 120, 96}},
                      MouseCase{"BottomHandleUp", {101, 37}, {101, 390}, {40, 96, 120, 4}},
                      MouseCase{"LeftHandleOut", {37, 71}, {1, 71}, {4, 40, 156, 60}},
                      MouseCase{"LeftHandleIn", {37, 71}, {299, 71}, {156, 40, 4, 60}}),
    [](const ::testing::TestParamInfo<MouseCase>& info) { return std::string(info.param.name); });

TEST_F(InteractionTest, PressOutsideRemovesTheSelectionAndAnotherObjectIsTaken) {
    add(1, descriptor(u'R', {40, 40, 120, 60}));
    QWidget* picture = add(2, descriptor(u'I', {200, 200, 50, 50}));
    editor->EDITLAYOUT();
    press({80, 60});
    release({80, 60});
    // A press on empty canvas clears both the frame and the selected control. The next press then
    // shows that nothing of the old selection stops another object from being taken.
    press({10, 300});  // empty canvas
    release({10, 300});
    EXPECT_FALSE(editor->ORECT);
    EXPECT_EQ(editor->OSELEDIT, nullptr);
    press({210, 210});
    EXPECT_EQ(editor->OSELEDIT, picture);
    EXPECT_EQ(editor->NRECTNUM, 1);
    release({210, 210});
}

TEST_F(InteractionTest, PressOnAFramePictureBringsItToTheFront) {
    add(1, descriptor(u'R', {40, 40, 120, 60}));
    QWidget* frame = add(2, descriptor(u'I', {150, 150, 100, 100}, u' ', u' ', true));
    editor->EDITLAYOUT();
    press({200, 200});
    release({200, 200});
    EXPECT_TRUE(editor->LCHANGE);
    // The two slots have changed places, and the selection names the control now in slot 1. The
    // pointer from add() is not compared, as the press may have replaced that control.
    EXPECT_EQ(editor->ALAYOUT.at(1).descriptor.box(), QRect(150, 150, 100, 100));
    EXPECT_TRUE(editor->ALAYOUT.at(1).descriptor.isFramePicture());
    EXPECT_EQ(editor->ALAYOUT.at(2).descriptor.type(), ObjectDescriptor::kRichText);
    ASSERT_TRUE(editor->OSELEDIT);
    EXPECT_EQ(editor->ALAYOUT.slotOf(editor->OSELEDIT), 1);
    (void)frame;
}

TEST_F(InteractionTest, HoverOverAHandleShowsItsSizingPointer) {
    QWidget* object = add(1, descriptor(u'R', {40, 40, 120, 60}));
    editor->EDITLAYOUT();
    editor->SETRECT(object);
    // The points are those of the sizing cases above, one or two pixels into each handle. The
    // top-right corner sizes along the rising diagonal, and inside the object, away from the
    // handles, the arrow stays.
    const struct {
        QPoint at;
        Qt::CursorShape shape;
    } cases[] = {{{101, 101}, Qt::SizeVerCursor},   {{101, 37}, Qt::SizeVerCursor},
                 {{161, 71}, Qt::SizeHorCursor},    {{37, 71}, Qt::SizeHorCursor},
                 {{162, 102}, Qt::SizeBDiagCursor}, {{80, 60}, Qt::ArrowCursor}};
    for (const auto& c : cases) {
        hover(c.at);
        EXPECT_EQ(editor->CANVAS()->cursor().shape(), c.shape) << c.at.x() << "," << c.at.y();
    }
}

// --- layers, order, deletion --------------------------------------------

TEST_F(InteractionTest, LayerCommandsChangeOnlyAPicture) {
    QWidget* picture = add(1, descriptor(u'I', {40, 40, 50, 50}));
    QWidget* text = add(2, descriptor(u'R', {100, 100, 50, 50}));
    editor->EDITLAYOUT();
    // The layer commands act on OSELIMAGE and not on OSELEDIT. It is set by hand here; in use, a
    // right press on the selected picture sets it.
    editor->OSELIMAGE = picture;
    editor->SETUNDER();
    EXPECT_EQ(editor->ALAYOUT.at(1).descriptor.layer(), u'U');
    EXPECT_TRUE(editor->LCHANGE);
    editor->SETOVER();
    EXPECT_EQ(editor->ALAYOUT.at(1).descriptor.layer(), u'O');
    // Reset so that the check at the end speaks for the text alone: the command must leave both
    // its descriptor and the flag as they were.
    editor->LCHANGE = false;
    const ObjectDescriptor before = editor->ALAYOUT.at(2).descriptor;
    editor->OSELIMAGE = text;
    editor->SETOVER();
    EXPECT_EQ(editor->ALAYOUT.at(2).descriptor, before);
    EXPECT_FALSE(editor->LCHANGE);
}

// Lists the texts of the filled slots from front to back. Free slots are skipped, so a gap would
// not show here; tests that care check isFree() or the slot number as well.
QStringList order(const EditorInteraction& e) {
    QStringList out;
    for (int n = 1; n <= ObjectSlots::kCount; ++n)
        if (!e.ALAYOUT.at(n).isFree()) out << e.ALAYOUT.at(n).text;
    return out;
}

TEST_F(InteractionTest, FrontBackAndDeleteKeepTheOrderOfTheOthers) {
    add(1, descriptor(u'R', {10, 10, 30, 30}), "a");
    QWidget* b = add(2, descriptor(u'R', {50, 10, 30, 30}), "b");
    QWidget* c = add(3, descriptor(u'R', {90, 10, 30, 30}), "c");
    add(4, descriptor(u'R', {130, 10, 30, 30}), "d");
    editor->EDITLAYOUT();

    // Object c goes from slot 3 to slot 1, and a and b each move back by one while d stays. The
    // control of b is used again further down, so the reordering has to keep the controls of these
    // objects.
    editor->SETRECT(c);
    editor->MOVETOFRONT();
    EXPECT_EQ(order(*editor), QStringList({"c", "a", "b", "d"}));
    EXPECT_FALSE(editor->ORECT);  // nothing stays selected
    EXPECT_EQ(editor->OSELEDIT, nullptr);
    EXPECT_TRUE(editor->LCHANGE);

    editor->SETRECT(b);
    editor->MOVETOBACK();
    EXPECT_EQ(order(*editor), QStringList({"c", "a", "d", "b"}));
    EXPECT_EQ(editor->ALAYOUT.at(4).text, "b");  // the last occupied slot, not 42

    editor->SETRECT(editor->ALAYOUT.at(1).control);
    editor->MOVETOFRONT();  // already in front
    EXPECT_EQ(order(*editor), QStringList({"c", "a", "d", "b"}));

    // Slot 2 holds "a" by now. The QPointer shows that the control itself is deleted and not just
    // taken out of its slot.
    QPointer<QWidget> doomed = editor->ALAYOUT.at(2).control;
    editor->SETRECT(doomed);
    editor->DELETEOBJECT();
    QApplication::processEvents();
    EXPECT_EQ(order(*editor), QStringList({"c", "d", "b"}));
    EXPECT_TRUE(doomed.isNull());
    EXPECT_EQ(editor->OSELEDIT, nullptr);
    EXPECT_TRUE(editor->ALAYOUT.at(4).isFree());

    LayoutRecord record;
    editor->ALAYOUT.toRecord(record);
    // Record objects count from 0 and slots from 1, so objects[0] is slot 1 and objects[3] is the
    // slot the deletion set free.
    EXPECT_EQ(record.objects[0].text, "c");
    EXPECT_EQ(record.objects[2].text, "b");
    EXPECT_TRUE(record.objects[3].descriptor.isFree());
}

TEST_F(InteractionTest, CommandsWithoutASelectionChangeNoOrder) {
    add(1, descriptor(u'R', {10, 10, 30, 30}), "a");
    add(2, descriptor(u'R', {50, 10, 30, 30}), "b");
    editor->EDITLAYOUT();
    editor->MOVETOFRONT();
    editor->MOVETOBACK();
    EXPECT_EQ(order(*editor), QStringList({"a", "b"}));
    EXPECT_FALSE(editor->LCHANGE);
    // Unlike the two order commands, a deletion with nothing selected sets the changed flag,
    // although no object goes.
    editor->DELETEOBJECT();  // still marks the design changed
    EXPECT_EQ(order(*editor), QStringList({"a", "b"}));
    EXPECT_TRUE(editor->LCHANGE);
}

TEST_F(InteractionTest, DeletingTheOnlyObjectLeavesAnEmptyDesign) {
    QWidget* only = add(1, descriptor(u'I', {10, 10, 30, 30}), "x.bmp");
    editor->EDITLAYOUT();
    press({20, 20});
    release({20, 20});
    ASSERT_EQ(editor->OSELEDIT, only);
    editor->DELETEOBJECT();
    EXPECT_EQ(editor->ALAYOUT.filledCount(), 0);
    EXPECT_FALSE(editor->ORECT);
    // Presses where the object used to be, to show that no leftover control can still be hit and
    // selected.
    press({20, 20});  // nothing left to hit
    release({20, 20});
    EXPECT_FALSE(editor->ORECT);
}

// --- dropped files ------------------------------------------------------

TEST_F(InteractionTest, OnlyAPictureFileDroppedOnAPictureReplacesIt) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString bmp = path("assets/angel.bmp");
    ASSERT_TRUE(image.save(bmp, "BMP"));
    // Text under a picture's file extension: the check has to look into the file, as the name
    // alone would pass.
    const QString notPicture = writeFile("assets/notes.bmp", "This is no picture at all.");
    const QString missing = path("assets/gone.bmp");

    QWidget* picture = add(1, descriptor(u'I', {10, 10, 100, 100}));
    add(2, descriptor(u'R', {150, 150, 100, 100}));
    editor->EDITLAYOUT();
    EXPECT_TRUE(editor->DRAGOVER({50, 50}, {bmp}));
    EXPECT_FALSE(editor->DRAGOVER({50, 50}, {notPicture}));
    EXPECT_FALSE(editor->DRAGOVER({50, 50}, {missing}));
    EXPECT_FALSE(editor->DRAGOVER({200, 200}, {bmp}));  // a text field
    EXPECT_FALSE(editor->DRAGOVER({250, 50}, {bmp}));   // empty canvas
    // A picture from outside the picture folder, also one named as a file there.
    ASSERT_TRUE(image.save(path("angel.bmp"), "BMP"));
    // Its file name also exists in the picture folder, so a check by bare name would accept it.
    // The full path decides.
    const QString outside = path("angel.bmp");
    EXPECT_FALSE(editor->DRAGOVER({50, 50}, {outside}));

    // DROP is called without relying on the answer DRAGOVER gave, so it has to refuse these by
    // itself. A refusal leaves both the picture's file name and the changed flag alone.
    for (const QString& refused : {notPicture, missing, outside, QString()}) {
        editor->DROP({50, 50}, {refused});
        QVariant name;
        rt::invokeMethod(picture, "FILENAME", {}, &name);
        EXPECT_TRUE(name.toString().isEmpty()) << refused.toStdString();
        EXPECT_FALSE(editor->LCHANGE) << refused.toStdString();
    }
    editor->DROP({200, 200}, {bmp});
    EXPECT_FALSE(editor->LCHANGE);

    editor->DROP({50, 50}, {bmp, notPicture});  // only the first counts
    QVariant name;
    rt::invokeMethod(picture, "FILENAME", {}, &name);
    EXPECT_EQ(name.toString(), bmp);
    EXPECT_TRUE(editor->LCHANGE);

    editor->FORMVIEW();  // hidden pictures take no drop
    EXPECT_FALSE(editor->DRAGOVER({50, 50}, {bmp}));
}

// A drag reads the file once however often the pointer moves, and the drop
// after it reads it only to show it.
TEST_F(InteractionTest, ADraggedPictureIsReadOnceToCheckIt) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString bmp = path("assets/angel.bmp");
    ASSERT_TRUE(image.save(bmp, "BMP"));
    add(1, descriptor(u'I', {10, 10, 100, 100}));
    editor->EDITLAYOUT();
    rt::PictureCache& cache = rt::PictureCache::shared();
    // The cache is shared by the whole process, so it is emptied first; otherwise a picture read
    // earlier could hide a decode. Counting from `before` makes the result independent of what was
    // read until then.
    cache.clear();
    const int before = cache.decodes();
    for (const QPoint at : {QPoint(40, 40), QPoint(50, 50), QPoint(60, 60)})
        EXPECT_TRUE(editor->DRAGOVER(at, {bmp}));
    EXPECT_EQ(cache.decodes() - before, 1);
    editor->DROP({50, 50}, {bmp});
    EXPECT_TRUE(editor->LCHANGE);
    // One decode for the check during the drag and at most one more to show the picture.
    EXPECT_LE(cache.decodes() - before, 2);
}

TEST_F(InteractionTest, APictureDroppedOnATurnedPictureIsKeptAsShown) {
    QImage wide(16, 8, QImage::Format_RGB32);
    wide.fill(Qt::green);
    const QString before = path("assets/lily.bmp");
    ASSERT_TRUE(wide.save(before, "BMP"));
    wide.fill(Qt::yellow);
    const QString after = path("assets/rose.bmp");
    ASSERT_TRUE(wide.save(after, "BMP"));
    ObjectDescriptor d = descriptor(u'I', {10, 10, 100, 100});
    // A quarter turn would show a 16 x 8 picture as 8 x 16, so the shown size tells whether the
    // turn is applied.
    d.setRotation(90);
    QWidget* picture = add(1, d, before);
    editor->EDITLAYOUT();
    editor->DROP({50, 50}, {after});

    // Built again from its slot, as reopening the design does, the picture
    // comes up the way the window shows it now.
    const auto shownSize = [](const QWidget* control) {
        auto* p = qobject_cast<const ACONTROL*>(control);
        return p && p->IMAGE() && p->IMAGE()->HANDLE() ? p->IMAGE()->HANDLE()->image().size()
                                                       : QSize();
    };
    // The dropped picture comes up unturned. If the slot still asked for the old quarter turn, the
    // control built from it below would measure 8 x 16 and the last check would fail.
    ASSERT_EQ(shownSize(picture), QSize(16, 8));
    const Slot& slot = editor->ALAYOUT.at(1);
    const ObjectKind* kind = editor->KINDS().of(slot.descriptor);
    // A second control made from the same descriptor, numbered 2 because slot 1 is in use. The
    // unique_ptr deletes it at the end of the test, before the canvas goes, and a deleted QWidget
    // takes itself off its parent.
    std::unique_ptr<QWidget> reopened(kind->create(editor->CANVAS(), 2, slot.descriptor));
    kind->setText(reopened.get(), slot.descriptor, kind->text(picture));
    EXPECT_EQ(shownSize(reopened.get()), shownSize(picture));
}

TEST_F(InteractionTest, FilesDroppedOnTheCanvasReachThePictureUnderThePointer) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString bmp = path("assets/dove.bmp");
    ASSERT_TRUE(image.save(bmp, "BMP"));
    const QString text = writeFile("assets/verse.txt", "The Lord is my shepherd");
    QWidget* frame = add(1, descriptor(u'I', {10, 10, 100, 100}, u' ', u' ', true));
    editor->EDITLAYOUT();

    // Follows the order of a real drag: the enter event comes first, and when it is not accepted
    // no drop is sent. The result therefore tells whether the canvas took the drag, not whether
    // the picture changed.
    const auto dropOnCanvas = [this](const QString& file, const QPoint& c) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        QDragEnterEvent enter(widgetPoint(c), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(editor->CANVAS(), &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(QPointF(widgetPoint(c)), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(editor->CANVAS(), &drop);
        return true;
    };
    // Collects the messages shown while it lives, so it has to exist before the first drop is
    // tried.
    rt::MessageScript messages;
    EXPECT_FALSE(dropOnCanvas(bmp, {200, 200}));  // refused over empty canvas
    EXPECT_FALSE(dropOnCanvas(text, {50, 50}));   // no picture: refused at once
    editor->DROP({50, 50}, {text});               // and not taken if dropped all the same
    QVariant name;
    rt::invokeMethod(frame, "FILENAME", {}, &name);
    EXPECT_TRUE(name.toString().isEmpty());
    EXPECT_TRUE(messages.shown().isEmpty());  // nor complained about by the frame picture
    EXPECT_FALSE(editor->LCHANGE);
    EXPECT_TRUE(dropOnCanvas(bmp, {50, 50}));
    rt::invokeMethod(frame, "FILENAME", {}, &name);
    EXPECT_EQ(name.toString(), bmp);
    EXPECT_TRUE(editor->LCHANGE);
}

// --- right-click menus --------------------------------------------------

TEST_F(InteractionTest, SelectModeMenusByWhatLiesUnderThePointer) {
    QWidget* picture = add(1, descriptor(u'I', {10, 10, 80, 80}, u' ', u'B'));
    QWidget* rich = add(2, descriptor(u'R', {110, 10, 80, 80}));
    QWidget* rotated = add(3, descriptor(u'D', {210, 10, 80, 80}, u'C', u'R'));
    editor->EDITLAYOUT();

    ContextMenu* menu = rightClick({150, 300});  // empty canvas, nothing selected
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->menuClass(), "DMENU");
    EXPECT_EQ(editor->OADPOINT, QPoint(150, 300));
    EXPECT_EQ(menu->item(28486)->isEnabled(), rt::hasMethod(editor, "ADDIMAGE"));

    // In select mode a right press does not select anything itself; it opens an object's menu only
    // when that object is already the selected one.
    EXPECT_EQ(rightClick({50, 50}), nullptr);  // an object, but none selected

    editor->SETRECT(picture);
    menu = rightClick({50, 50});
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->menuClass(), "IDMENU");
    EXPECT_EQ(editor->OSELIMAGE, picture);
    EXPECT_FALSE(menu->item(24456)->isChecked());  // fit "B" keeps the aspect
    EXPECT_EQ(menu->item(24461), nullptr);         // no background: no layer items
    EXPECT_EQ(menu->item(24462), nullptr);
    EXPECT_TRUE(menu->item(24459));

    EXPECT_EQ(rightClick({150, 50}), nullptr);  // another object than the selected one
    menu = rightClick({150, 300});              // empty canvas keeps the selection
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->menuClass(), "DMENU");
    EXPECT_EQ(editor->OSELEDIT, picture);

    // Each kind of object has a menu class of its own: "IDMENU" for the picture, "TDMENU" for rich
    // text and "ODMENU" for rotated text.
    editor->SETRECT(rich);
    menu = rightClick({150, 50});
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->menuClass(), "TDMENU");
    editor->SETRECT(rotated);
    menu = rightClick({250, 50});
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->menuClass(), "ODMENU");
}

// The keyboard's menu key opens what a right press would: at the pointer
// over the canvas, else at the selection, else at the middle of the canvas.
TEST_F(InteractionTest, MenuKeyOpensTheMenuARightPressWould) {
    QWidget* rich = add(1, descriptor(u'R', {110, 10, 80, 80}));
    editor->EDITLAYOUT();
    const auto menuKey = [this] {
        // The event carries the fixed point (5, 5), while the expected menus depend on where the
        // pointer was put beforehand. The position in the key event is thus not what picks the
        // menu.
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5),
                              editor->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(editor, &key);
        ContextMenu* menu = editor->shownMenu();
        if (menu) menu->hide();
        return menu ? menu->menuClass() : QString();
    };
    QCursor::setPos(editor->CANVAS()->mapToGlobal(widgetPoint({150, 300})));
    EXPECT_EQ(menuKey(), "DMENU");  // empty canvas under the pointer
    EXPECT_EQ(editor->OADPOINT, QPoint(150, 300));

    editor->SETRECT(rich);
    QCursor::setPos(editor->CANVAS()->mapToGlobal(widgetPoint({150, 50})));
    EXPECT_EQ(menuKey(), "TDMENU");  // the selected text under the pointer

    // Fifty pixels off the canvas to the left and above, so the selected text is what decides.
    QCursor::setPos(editor->CANVAS()->mapToGlobal(QPoint(-50, -50)));
    EXPECT_EQ(menuKey(), "TDMENU");  // pointer elsewhere: at the selection
}

TEST_F(InteractionTest, PictureMenuFollowsLayerAndFit) {
    QWidget* under = add(1, descriptor(u'I', {10, 10, 80, 80}, u'U', u'S'));
    QWidget* over = add(2, descriptor(u'I', {110, 10, 80, 80}, u'O'));
    // With a background present, the picture menu gains the over and under items, 24461 and 24462,
    // which the test without one finds missing.
    QWidget* background = add(3, descriptor(u'I', {0, 0, 300, 400}, u'B'));
    editor->EDITLAYOUT();

    editor->SETRECT(under);
    ContextMenu* menu = rightClick({50, 50});
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->item(24456)->isChecked());  // stretched
    EXPECT_TRUE(menu->item(24462)->isChecked());
    EXPECT_FALSE(menu->item(24461)->isChecked());

    editor->SETRECT(over);
    menu = rightClick({150, 50});
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->item(24461)->isChecked());
    EXPECT_FALSE(menu->item(24462)->isChecked());

    // Choosing an item calls the editor.
    menu->item(24462)->trigger();
    // rightClick() has already hidden the menu, yet its items still work. The right press made
    // `over` the picture that the layer command acts on.
    EXPECT_EQ(editor->ALAYOUT.at(2).descriptor.layer(), u'U');

    // Background mode selects the background picture by itself, so its menu opens without a
    // SETRECT. The layer items are absent, since the background has no place over or under itself.
    editor->EDITBACK();
    ASSERT_EQ(editor->OSELEDIT, background);
    menu = rightClick({150, 200});
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->menuClass(), "IDMENU");
    EXPECT_EQ(menu->itemIds(), QList<int>({24455, 24456, 24457, 24458}));
}

TEST_F(InteractionTest, BackgroundModeEmptyCanvasOpensNothing) {
    add(1, descriptor(u'I', {100, 100, 50, 50}, u'B'));
    add(2, descriptor(u'R', {10, 10, 50, 50}));
    editor->EDITBACK();
    // The first point misses the background picture, which covers only x and y 100 to 149. The
    // second lies in the text, which this mode does not show, so it counts as empty too.
    EXPECT_EQ(rightClick({250, 350}), nullptr);
    EXPECT_EQ(rightClick({20, 20}), nullptr);  // the text is hidden here
}

TEST_F(InteractionTest, TextAndPreviewModeMenus) {
    add(1, descriptor(u'I', {10, 10, 80, 80}));
    QWidget* rotated = add(2, descriptor(u'D', {210, 10, 80, 80}, u'C', u'R'));
    // In text mode the right press selects the text and opens its menu in one step, where select
    // mode would ask for a selection first.
    editor->EDITFORM();
    ContextMenu* menu = rightClick({250, 50});
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->menuClass(), "DEMENU");
    EXPECT_EQ(editor->OSELEDIT, rotated);
    EXPECT_EQ(rightClick({50, 50}), nullptr);    // a picture
    EXPECT_EQ(rightClick({150, 300}), nullptr);  // empty canvas

    // In preview the objects are hidden, and the menu belongs to the canvas as a whole. Its save
    // item is enabled only if the editor class has a SAVE method.
    editor->FORMVIEW();
    menu = rightClick({150, 300});
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->menuClass(), "PMENU");
    EXPECT_EQ(menu->item(30706)->isEnabled(), rt::hasMethod(editor, "SAVE"));
}

}  // namespace
}  // namespace qf
