/*
 * Runs the whole editor on stored designs: each test puts a design into the start folder, opens it
 * and changes it with mouse events, and two of the tests also save it and open it again. The
 * checks read the editor's slots, its selection and its changed flag, and one test compares screen
 * pixels with what print draws. Boxes and points are canvas coordinates with y counted upwards
 * from the bottom-left corner, turned into widget points just before an event is sent. Saving runs
 * a modal dialog, so its answer has to be set up before the call.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include "controls/canvascontrol.h"
#include "dialogs/contextmenus.h"
#include "dialogs/designdialogs.h"
#include "editor/editorcontent.h"
#include "harness/modal.h"
#include "harness/pixels.h"
#include "harness/startfolderfixture.h"
#include "products/prayercards/prayercardsprofile.h"
#include "runtime/gui/messagebox.h"
#include "runtime/image/dibimage.h"
#include "shell/recentdesigns.h"
#include "shippedfolder.h"

namespace qf {
namespace {

// Gives the text a stored object field holds. Box numbers are padded with zeros, 20 becoming
// "00020", while a mouse edit writes them with blanks, so the padding tells which of the two wrote
// a box last. Position 74 takes 'D' for rotated text and 'T' for a frame picture, so
// `framePicture` belongs with type 'I' alone.
QString descriptorText(QChar type, const QRect& box, QChar at72 = u' ', QChar at73 = u' ',
                       bool framePicture = false) {
    ObjectDescriptor d;
    if (type == ObjectDescriptor::kRotatedText) {
        d.setField(1, FontDescriptor::kLength, newRotatedTextDescriptor());
        d.setAt(74, u'D');
    }
    d.setBox(box, ObjectDescriptor::Padding::Zeros);
    d.setAt(72, at72);
    d.setAt(73, at73);
    if (framePicture) d.setAt(74, u'T');
    d.setType(type);
    return d.text();
}

// A stored prayer-card design opened from the recent list, worked with the
// mouse and the object menus, saved, and opened again.
class InteractionRoundTrip : public test::StartFolderTest {
protected:
    // The three boxes do not overlap: the rich text starts at y 300, the picture spans x 20 to 140
    // and the rotated text x 180 to 220. A click inside one of them can therefore hit no other
    // object.
    void SetUp() override {
        StartFolderTest::SetUp();
        ASSERT_TRUE(test::copyShippedData(dir_.path()));
        ASSERT_NE(test::addDesign("PC01", "Smith", "2026010110:00:00",
                                  {{"OB1", descriptorText(u'R', {20, 300, 100, 50}, u'C')},
                                   {"OT1", "In loving memory"},
                                   {"OB2", descriptorText(u'I', {20, 100, 120, 120})},
                                   {"OT2", ""},
                                   {"OB3", descriptorText(u'D', {180, 100, 40, 150}, u'C', u'R')},
                                   {"OT3", "Amen"}}),
                  0u);
        shell::GALAST5 = {{"PC01", "Smith"}};
    }
    // The recent list is a global that outlives the fixture, so it is emptied here to keep this
    // design out of the tests that run later.
    void TearDown() override {
        delete editor;
        shell::GALAST5.clear();
        StartFolderTest::TearDown();
    }

    // Calling it a second time is how a test reopens a design: the old editor and its controls are
    // deleted first, so what the new one shows can come only from storage. Control pointers taken
    // before the call are dead after it.
    void open() {
        delete editor;
        editor = new EditorContent(prayerCardsProfile(), QStringLiteral("PC011"), nullptr);
        ASSERT_TRUE(editor->POSTINIT());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    }
    QPoint at(const QPoint& canvasPoint) const { return editor->CANVAS()->toWidget(canvasPoint); }
    void click(const QPoint& c, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mouseClick(editor->CANVAS(), b, {}, at(c));
    }
    // The move event is built by hand so that it reports the left button as held, which makes it a
    // drag and not a hover.
    void drag(const QPoint& from, const QPoint& to) {
        QTest::mousePress(editor->CANVAS(), Qt::LeftButton, {}, at(from));
        QMouseEvent move(QEvent::MouseMove, at(to), editor->CANVAS()->mapToGlobal(at(to)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor->CANVAS(), &move);
        QTest::mouseRelease(editor->CANVAS(), Qt::LeftButton, {}, at(to));
    }
    // A right click on `c` and the menu item `id` chosen.
    void choose(const QPoint& c, int id) {
        // In select mode the object at `c` has to be selected beforehand, since a right press on
        // an unselected object opens no menu.
        click(c, Qt::RightButton);
        ContextMenu* menu = editor->shownMenu();
        ASSERT_TRUE(menu);
        ASSERT_TRUE(menu->item(id)) << id;
        // Hidden first, so that no menu is left open while the command runs and perhaps removes
        // the object it was opened for.
        menu->hide();
        menu->item(id)->trigger();
    }
    QChar typeOf(int slot) const { return editor->ALAYOUT.at(slot).descriptor.type(); }

    EditorContent* editor = nullptr;
};

TEST_F(InteractionRoundTrip, MovedReorderedAndDeletedObjectsSurviveSaveAndReopen) {
    open();
    editor->EDITLAYOUT();
    ASSERT_EQ(typeOf(1), u'R');

    drag({50, 320}, {60, 300});  // the rich text by (10, -20)
    EXPECT_TRUE(editor->LCHANGE);

    click({200, 200});  // select the rotated text
    ASSERT_EQ(editor->OSELEDIT, editor->ALAYOUT.at(3).control);
    // Moving slot 3 to the front shifts the others back by one: R, I, D becomes D, R, I.
    choose({200, 200}, 6292);  // "Move to &front"
    ASSERT_EQ(typeOf(1), u'D');
    ASSERT_EQ(typeOf(2), u'R');
    ASSERT_EQ(typeOf(3), u'I');
    EXPECT_EQ(editor->OSELEDIT, nullptr);

    // The order command dropped the selection, so the picture needs a click of its own before its
    // menu can open. It now sits in slot 3.
    click({80, 150});  // the picture
    ASSERT_EQ(editor->OSELEDIT, editor->ALAYOUT.at(3).control);
    choose({80, 150}, 24458);  // "&Delete image"
    EXPECT_TRUE(editor->ALAYOUT.at(3).isFree());

    // Has to be registered before SAVE, which does not return until the dialog is closed; the
    // click on the button closes it from inside.
    test::onNextModal([](QWidget* w) {
        auto* dialog = qobject_cast<DLGSAVELAYOUT*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QAbstractButton*>(QStringLiteral("PUSHBUTTON1"))->click();
    });
    rt::MessageScript replace;  // "Smith" is saved over
    replace.answer(rt::MessageAnswer::Ok);
    ASSERT_TRUE(editor->SAVE());
    EXPECT_FALSE(editor->LCHANGE);

    open();
    EXPECT_EQ(typeOf(1), u'D');
    EXPECT_EQ(editor->ALAYOUT.at(1).text, "Amen");
    EXPECT_EQ(editor->ALAYOUT.at(1).descriptor.box(), QRect(180, 100, 40, 150));
    EXPECT_EQ(typeOf(2), u'R');
    EXPECT_EQ(editor->ALAYOUT.at(2).descriptor.box(), QRect(30, 280, 100, 50));
    // Four numbers of five characters each: x, y, width, height. The blanks show that the mouse
    // move wrote the field: 20 + 10 = 30 and 300 - 20 = 280.
    EXPECT_EQ(editor->ALAYOUT.at(2).descriptor.field(52, 20), "   30  280  100   50");
    ASSERT_TRUE(editor->ALAYOUT.at(2).control);
    EXPECT_EQ(
        QRect(canvasOrigin(editor->ALAYOUT.at(2).control), editor->ALAYOUT.at(2).control->size()),
        QRect(30, 280, 100, 50));
    EXPECT_TRUE(editor->ALAYOUT.at(3).isFree());
    EXPECT_EQ(editor->ALAYOUT.filledCount(), 2);
}

// The pressed point (20, 20) lies in the frame picture alone. Bringing it from slot 3 to slot 1
// pushes the rich text to slot 2 and the plain picture to slot 3.
TEST_F(InteractionRoundTrip, PressOnAFramePictureRebuildsAndSelectsItInFront) {
    ASSERT_NE(
        test::addDesign("PC01", "Frame", "2026010111:00:00",
                        {{"OB1", descriptorText(u'R', {20, 300, 100, 50})},
                         {"OB2", descriptorText(u'I', {100, 100, 120, 120})},
                         {"OB3", descriptorText(u'I', {10, 10, 220, 380}, u' ', u' ', true)}}),
        0u);
    shell::GALAST5 = {{"PC01", "Frame"}};
    open();
    editor->EDITLAYOUT();
    ASSERT_TRUE(editor->ALAYOUT.at(3).descriptor.isFramePicture());
    ASSERT_FALSE(editor->LCHANGE);
    // A QPointer turns null when its widget is deleted, which is how the test sees that the press
    // replaced the controls.
    QPointer<QWidget> before = editor->ALAYOUT.at(3).control;
    ASSERT_TRUE(before);

    QTest::mousePress(editor->CANVAS(), Qt::LeftButton, {}, at({20, 20}));
    EXPECT_TRUE(before.isNull());  // every control was built again
    EXPECT_TRUE(editor->ALAYOUT.at(1).descriptor.isFramePicture());
    ASSERT_TRUE(editor->OSELEDIT);
    EXPECT_EQ(editor->OSELEDIT, editor->ALAYOUT.at(1).control);
    EXPECT_EQ(editor->NRECTNUM, 1);  // and the move is armed
    EXPECT_TRUE(editor->LCHANGE);
    QTest::mouseRelease(editor->CANVAS(), Qt::LeftButton, {}, at({20, 20}));
    EXPECT_EQ(typeOf(2), u'R');
    EXPECT_EQ(editor->ALAYOUT.at(3).descriptor.box(), QRect(100, 100, 120, 120));
}

// The rectangle of the pixels of `colour` in `image`; null when there are none.
QRect areaOf(const QImage& image, QRgb colour) {
    QRect area;
    // Alpha is masked off, so images of different formats compare alike. Uniting with a null
    // rectangle gives the other one, so the first match starts the area. The result is a bounding
    // box and does not prove that the pixels inside are all of that colour.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) area |= QRect(x, y, 1, 1);
    return area;
}

// A picture that keeps its proportions, sized with the mouse: the screen
// shows it where and as large as print draws it at once, with the canvas
// around it as on paper, and again after saving and opening it again.
TEST_F(InteractionRoundTrip, ResizedPictureShowsAtOnceAsItPrints) {
    ASSERT_TRUE(QDir().mkpath(path("assets")));
    ASSERT_TRUE(rt::DibImage(test::filled(300, 199, test::kGreen), 24)
                    .save(path("assets/photo.bmp"), rt::ImageFormat::Bmp));
    {
        // Rewrites slot 2 of the stored design under a record lock. The block ends the table
        // object before the editor opens the same design.
        data::LAYOUTS t(true, false);
        ASSERT_TRUE(LayoutRecord::locate(t, "PC01", "Smith"));
        ASSERT_TRUE(t.rlock());
        t.put("OB2", descriptorText(u'I', {10, 100, 100, 80}, u' ', u'B'));
        t.put("OT2", "photo.bmp");
        ASSERT_TRUE(t.commit());
    }
    open();
    editor->EDITLAYOUT();
    QWidget* picture = editor->ALAYOUT.at(2).control;
    ASSERT_TRUE(picture);

    // What the screen shows of the canvas, and what the design picture that
    // print plays draws, at the screen's 96 dpi.
    const auto screen = [this] { return editor->CANVAS()->grab().toImage(); };
    // Drawn on a page of the canvas widget's size, so its pixels can be compared one to one with
    // the grabbed screen.
    const auto printed = [this] {
        QImage page(editor->CANVAS()->size(), QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        editor->METAGET().play(painter, QRectF(QPointF(0, 0), QSizeF(editor->canvasSize())));
        return page;
    };
    // Each corner is a move from the previous one: (111, 181) to (171, 251) adds 60 and 70 to 100
    // x 80, giving 160 x 150. At 300 x 199 the picture fills that width with a height of about
    // 106, which leaves the band.
    const struct {
        QPoint corner;  // where the top-right handle is dragged
        QRect box;
    } sizes[] = {
        {{171, 251}, {10, 100, 160, 150}},  // taller than the picture: a band under it
        {{141, 181}, {10, 100, 130, 80}},   // wider: room at its right
        {{61, 141}, {10, 100, 50, 40}},
    };
    // The corner handle starts at the box's top-right corner, so one more pixel each way lands
    // inside it. It follows the pointer, which is why the last target is the next starting point.
    QPoint handle(10 + 100 + 1, 100 + 80 + 1);
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.box.width() << " x " << s.box.height());
        // Close to the bottom-left corner, which stays put while the top-right one is dragged, so
        // the point is inside the box at each size.
        click({12, 102});  // selects it, its handles showing
        ASSERT_EQ(editor->OSELEDIT, picture);
        drag(handle, s.corner);
        handle = s.corner;
        ASSERT_EQ(QRect(canvasOrigin(picture), picture->size()), s.box);
        click({185, 20});  // nothing there: the frame goes, the picture shows bare
        QApplication::processEvents();
        const QImage shown = screen();
        const QImage print = printed();
        const QRect drawn = areaOf(print, test::kGreen);
        ASSERT_FALSE(drawn.isEmpty());
        EXPECT_EQ(areaOf(shown, test::kGreen), drawn);
        // The box around the picture shows the canvas, as on paper.
        const QRect box = picture->geometry();
        // Two pixels inside opposite corners of the box; a corner that the picture itself covers
        // is skipped.
        for (const QPoint p : {box.bottomLeft() + QPoint(2, -2), box.topRight() + QPoint(-2, 2)})
            if (!drawn.contains(p)) {
                EXPECT_EQ(shown.pixel(p) & 0xFFFFFF, print.pixel(p) & 0xFFFFFF)
                    << p.x() << "," << p.y();
            }
    }
    // Taken after the last click on empty canvas, so no selection frame disturbs it. It stands for
    // the 50 x 40 box.
    const QRect lastShown = areaOf(screen(), test::kGreen);

    test::onNextModal([](QWidget* w) {
        auto* dialog = qobject_cast<DLGSAVELAYOUT*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QAbstractButton*>(QStringLiteral("PUSHBUTTON1"))->click();
    });
    rt::MessageScript replace;
    replace.answer(rt::MessageAnswer::Ok);
    ASSERT_TRUE(editor->SAVE());
    open();
    editor->EDITLAYOUT();
    QApplication::processEvents();
    EXPECT_EQ(areaOf(screen(), test::kGreen), lastShown);
    EXPECT_EQ(areaOf(printed(), test::kGreen), lastShown);
}

}  // namespace
}  // namespace qf
