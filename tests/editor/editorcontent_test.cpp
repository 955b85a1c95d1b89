// The content layer of a prayer-card editor on a 400 x 300 canvas: objects
// added at the add point's clamps, rebuilt, saved under the record lock and
// read back (also by python3-dbfread), drawn without touching the design.
#include "editor/editorcontent.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "controls/canvascontrol.h"
#include "controls/canvascoords.h"
#include "controls/picturecontrols.h"
#include "controls/richtextcontrols.h"
#include "controls/rotatedtextcontrol.h"
#include "data/tables.h"
#include "dialogs/contextmenus.h"
#include "dialogs/designdialogs.h"
#include "dialogs/smalldialogs.h"
#include "editor/designloader.h"
#include "editor/layoutrecord.h"
#include "editor/objectkind.h"
#include "harness/childrun.h"
#include "harness/modal.h"
#include "harness/race.h"
#include "harness/startfolderfixture.h"
#include "products/prayercards/prayercardsprofile.h"
#include "runtime/gui/dispatch.h"
#include "runtime/gui/messagebox.h"
#include "runtime/table/table.h"
#include "shippedfolder.h"

namespace qf {
namespace {

// Boxes in descriptors count y upward from the canvas's bottom edge, while grabbed images count
// downward from the top. With a height of 300, a box at y 200 that is 50 high starts at widget row
// 300 - 200 - 50 = 50.
constexpr QSize kCanvas(400, 300);

// Gives each test a fresh start folder holding the shipped tables, and a shown editor whose slots
// are still empty. The editor keeps a layout table from that folder open in OLSV, so the order of
// setting up and taking down matters.
class EditorContentTest : public test::StartFolderTest {
protected:
    void SetUp() override {
        StartFolderTest::SetUp();
        ASSERT_TRUE(test::copyShippedData(dir_.path()));
        // The data must be in the folder before this point: the formats and layout tables opened
        // below are looked up there.
        editor = new EditorContent(prayerCardsProfile(), QStringLiteral("PC010"), nullptr);
        editor->CFORMAT = QStringLiteral("PC01");
        data::FORMATS formats(true, true);
        const std::optional<FormatArray> format = FormatArray::read(formats, editor->CFORMAT);
        ASSERT_TRUE(format.has_value());
        editor->APRINTS = *format;
        // The second flag is false because SAVE appends to and locks records through this table.
        // Tables that the tests only read from are opened with true.
        editor->OLSV = std::make_unique<data::LAYOUTS>(true, false);
        ASSERT_TRUE(editor->OLSV->isOpen());
        editor->setCanvasSize(kCanvas);
        editor->resize(kCanvas + QSize(60, 80));
        editor->show();
        // Later tests grab the canvas, ask whether controls are visible and give them the focus,
        // all of which needs a window that is really on the screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
        // The sides differ on purpose: after a quarter turn the picture measures 20 x 40, which a
        // square one could not show. The plain red makes it easy to find in a grabbed image.
        QImage red(40, 20, QImage::Format_RGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(QDir().mkpath(path("assets")));
        ASSERT_TRUE(red.save(path("assets/red.bmp")));
    }
    // The editor goes first, so that its open table and its locks are released before the base
    // class takes the folder down.
    void TearDown() override {
        delete editor;
        StartFolderTest::TearDown();
    }

    // Answers the next save dialog with `name`.
    bool saveAs(const QString& name) {
        // The answer has to be arranged before SAVE is called, because SAVE stays inside the modal
        // dialog until a button is pressed. A wrong kind of dialog fails the assertion, which
        // leaves only this handler.
        test::onNextModal([name](QWidget* w) {
            auto* dialog = qobject_cast<DLGSAVELAYOUT*>(w);
            ASSERT_NE(dialog, nullptr);
            dialog->nameField()->setText(name);
            dialog->findChild<QAbstractButton*>(QStringLiteral("PUSHBUTTON1"))->click();
        });
        return editor->SAVE();
    }

    // The stored design, read through a table of our own.
    std::optional<LayoutRecord> stored(const QString& name) {
        rt::Table table;
        // A table that cannot be opened and a design that is not there both come back as nullopt,
        // so a test that expects a design asserts has_value first where it goes on to compare
        // fields.
        if (!table.open(QStringLiteral("layout.dbf"), {true, true}) ||
            !LayoutRecord::locate(table, QStringLiteral("PC01"), name))
            return std::nullopt;
        // The record is copied out while the table is open; the table closes on return, so a later
        // save is not disturbed by it.
        return LayoutRecord::read(table, nullptr);
    }

    // One of each kind: a picture, a frame picture, a rich text, a rotated
    // text, through the add commands at set add points.
    void addOneOfEach() {
        // Slots fill in the order of the calls: picture 1, frame picture 2, rich text 3, rotated
        // text 4. The tests that use this helper address the objects by these numbers.
        editor->OADPOINT = QPoint(20, 200);
        ASSERT_TRUE(editor->ADDIMAGE());
        auto* picture = qobject_cast<ACONTROL*>(editor->ALAYOUT[1].control.data());
        ASSERT_NE(picture, nullptr);
        // The path is handed to the control and not to the slot, so a test that finds it in the
        // stored record also shows that saving asks the control.
        ASSERT_FALSE(picture->FILENAME(path("assets/red.bmp")).isEmpty());
        editor->OADPOINT = QPoint(120, 200);
        ASSERT_TRUE(editor->ADDTIMAGE());
        // The text field does not land exactly here: its x is held to at least 22, so the stored
        // box starts at (22, 40), as the dbfread test expects.
        editor->OADPOINT = QPoint(20, 40);
        editor->ADDRTEXTFIELD();
        auto* rich = qobject_cast<MULTIRICH*>(editor->ALAYOUT[3].control.data());
        ASSERT_NE(rich, nullptr);
        rich->setPlainText(QStringLiteral("In loving memory"));
        editor->OADPOINT = QPoint(300, 100);
        editor->ADDDESC270();
    }

    // Null until SetUp creates it. TearDown also runs when an assertion stops SetUp early, and
    // deleting null is harmless.
    EditorContent* editor = nullptr;
};

// --- adding -------------------------------------------------------------

TEST_F(EditorContentTest, AddCommandsPlaceNewObjectsInsideTheCanvas) {
    struct Case {
        const char* command;
        std::optional<QPoint> addPoint;
        QString geometry;  // positions 52-71
        QString tail;      // positions 72-80
        QString text;
    };
    // The rows sit on both sides of the clamps. A 50 x 50 picture keeps 2 pixels from the right
    // and top edges: 400 - 50 - 2 = 348 and 300 - 50 - 2 = 248. A text field keeps 26 there,
    // giving 324 and 224, and at least 22 from the left and bottom. Without an add point the
    // object goes to x 0 at the top limit. For rotated text, x 1 becomes 0 while x 2 stays.
    const Case cases[] = {
        {"ADDRTEXTFIELD", QPoint(390, 10), "00324000220005000050", "C0000000R", ""},
        {"ADDRTEXTFIELD", QPoint(100, 290), "00100002240005000050", "C0000000R", ""},
        {"ADDRTEXTFIELD", QPoint(0, 0), "00022000220005000050", "C0000000R", ""},
        {"ADDRTEXTFIELD", std::nullopt, "00000002240005000050", "C0000000R", ""},
        {"ADDIMAGE", QPoint(0, 0), "00000000000005000050", "OB      I", ""},
        {"ADDIMAGE", QPoint(399, 299), "00348002480005000050", "OB      I", ""},
        {"ADDIMAGE", std::nullopt, "00000002480005000050", "OB      I", ""},
        {"ADDTIMAGE", QPoint(100, 117), "00100001170005000050", "OST     I", ""},
        {"ADDDESC270", QPoint(0, 0), "00000000000005000050", "CRD00000D", "TEXT"},
        {"ADDDESC90", QPoint(1, 100), "00000001000005000050", "CLD00000D", "TEXT"},
        {"ADDDESC90", QPoint(2, 100), "00002001000005000050", "CLD00000D", "TEXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.geometry.toStdString());
        editor->OADPOINT = c.addPoint;
        // Cleared in each round, so the check at the end proves that this very command marked the
        // design as changed.
        editor->LCHANGE = false;
        ASSERT_TRUE(rt::invokeMethod(editor, c.command));
        // Slots count from 1 and are filled here without gaps, so the number of filled slots is
        // also the number of the newest one.
        const int n = editor->ALAYOUT.filledCount();
        const Slot& slot = editor->ALAYOUT[n];
        EXPECT_EQ(slot.descriptor.field(52, 20), c.geometry);
        EXPECT_EQ(slot.descriptor.field(72, 9), c.tail);
        EXPECT_EQ(slot.text, c.text);
        ASSERT_NE(slot.control, nullptr);
        // The position is held twice, in the widget and in the descriptor. canvasOrigin turns the
        // widget's place into canvas coordinates so the two can be compared.
        EXPECT_EQ(QRect(canvasOrigin(slot.control), slot.control->size()), slot.descriptor.box());
        EXPECT_TRUE(slot.control->isVisible());
        EXPECT_FALSE(slot.control->isEnabled());
        EXPECT_TRUE(editor->LCHANGE);
    }
    // The heads: rich-text marker, rotated-text font, nothing for pictures.
    EXPECT_EQ(editor->ALAYOUT[1].descriptor.field(1, 51), QStringLiteral(".RTF").leftJustified(51));
    // Slot numbers follow the rows of the table: the fifth row is the first picture, the ninth the
    // first rotated text.
    EXPECT_EQ(editor->ALAYOUT[5].descriptor.field(1, 51), QString(51, u' '));
    // The head adds up to 51: 15 characters up to the font name, 27 blanks and nine zeros.
    EXPECT_EQ(editor->ALAYOUT[9].descriptor.field(1, 51),
              QStringLiteral("10-1370000Arial") + QString(27, u' ') + "000000000");
    EXPECT_EQ(editor->ALAYOUT[3].control->toolTip(), QStringLiteral("Text field 3"));
    EXPECT_EQ(qobject_cast<DECONTROL*>(editor->ALAYOUT[9].control.data())->CTEXT(),
              QStringLiteral("TEXT"));
}

// The dark pixels of `image` on the outline of `rect`.
int darkOnOutline(const QImage& image, const QRect& rect) {
    // The first loop takes the top and bottom rows with their corners, the second the sides
    // without them, so no corner counts twice. A 50 x 50 rectangle has 2 * 50 + 2 * 48 = 196
    // outline pixels.
    int dark = 0;
    for (int x = rect.left(); x <= rect.right(); ++x)
        for (int y : {rect.top(), rect.bottom()}) dark += qGray(image.pixel(x, y)) < 128;
    for (int y = rect.top() + 1; y < rect.bottom(); ++y)
        for (int x : {rect.left(), rect.right()}) dark += qGray(image.pixel(x, y)) < 128;
    return dark;
}

TEST_F(EditorContentTest, NewObjectIsSelectedAndShownAtOnce) {
    // The new object is selected only because the editor is in select mode here; the end of the
    // test repeats an add in preview, where ORECT stays empty.
    editor->EDITLAYOUT();
    for (const char* command : {"ADDRTEXTFIELD", "ADDIMAGE", "ADDTIMAGE", "ADDDESC90"}) {
        SCOPED_TRACE(command);
        editor->OADPOINT = QPoint(150, 120);
        ASSERT_TRUE(rt::invokeMethod(editor, command));
        const Slot& slot = editor->ALAYOUT[editor->ALAYOUT.filledCount()];
        ASSERT_NE(slot.control, nullptr);
        EXPECT_EQ(editor->OSELEDIT, slot.control.data());
        ASSERT_TRUE(editor->ORECT.has_value());
        EXPECT_EQ(editor->ORECT->box(), slot.descriptor.box());
        // Its frame is painted around it, though an empty text field shows
        // nothing of its own.
        const QImage shown = editor->CANVAS()->grab().toImage();
        // ORECT is in canvas coordinates and the grabbed image in widget ones, hence the flip by
        // the canvas height.
        const QRect frame = canvasToWidget(editor->ORECT->rect, kCanvas.height());
        // Width plus height is about half the outline, so more than half of it must be dark. For a
        // 50 x 50 frame that means over 100 of 196 pixels, which a few stray dark pixels cannot
        // reach.
        EXPECT_GT(darkOnOutline(shown, frame), frame.width() + frame.height()) << command;
    }
    // A new text field is centred, as its descriptor says, also once typed in.
    auto* rich = qobject_cast<MULTIRICH*>(editor->ALAYOUT[1].control.data());
    ASSERT_NE(rich, nullptr);
    EXPECT_EQ(editor->ALAYOUT[1].descriptor.alignment(), u'C');
    EXPECT_TRUE(rich->alignment() & Qt::AlignHCenter);
    // Inserted at the cursor, as typing would be, so the text goes into the existing paragraph and
    // has to take over its centring.
    rich->insertPlainText(QStringLiteral("Mother"));
    EXPECT_EQ(rich->paragraphAlignment(), 3);
    // Outside select and background mode nothing is selected.
    editor->FORMVIEW();
    editor->ADDRTEXTFIELD();
    EXPECT_FALSE(editor->ORECT.has_value());
}

TEST_F(EditorContentTest, LeavingTextModeDropsTheTextSelection) {
    editor->OADPOINT = QPoint(20, 200);
    editor->ADDRTEXTFIELD();
    auto* rich = qobject_cast<MULTIRICH*>(editor->ALAYOUT[1].control.data());
    ASSERT_NE(rich, nullptr);
    rich->setPlainText(QStringLiteral("Mother"));
    // A field without the focus paints its selection in the inactive colour, one with the focus in
    // the active colour. The counter below accepts either, so the result does not depend on which
    // widget has the focus.
    const QColor highlight = rich->palette().color(QPalette::Inactive, QPalette::Highlight);
    auto highlighted = [&] {
        const QImage shown = editor->CANVAS()->grab().toImage();
        int n = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                n += QColor(shown.pixel(x, y)) == highlight ||
                     QColor(shown.pixel(x, y)) == rich->palette().color(QPalette::Highlight);
        return n;
    };
    editor->EDITFORM();
    rich->selectAll();
    // This proves that the counter sees a selection at all; without it the zero after the change
    // of mode would mean nothing.
    EXPECT_GT(highlighted(), 20);
    // The change of mode has to clear the text cursor's selection itself. Both the cursor and the
    // painted canvas are checked, since either could keep a trace of it.
    editor->EDITLAYOUT();
    EXPECT_FALSE(rich->textCursor().hasSelection());
    EXPECT_EQ(highlighted(), 0);
}

TEST_F(EditorContentTest, BackgroundFillsTheCanvasLessItsBorder) {
    QWidget* control = editor->ADDBACKGROUND();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(editor->ALAYOUT[1].descriptor.text(),
              QString(51, u' ') + "00040000400032000220B       I");
    EXPECT_TRUE(editor->LCHANGE);
}

TEST_F(EditorContentTest, FullDesignAddsNothing) {
    editor->OADPOINT = QPoint(100, 100);
    // All pictures share one add point; objects may lie on top of each other, so only the number
    // of slots sets the limit.
    for (int n = 0; n < ObjectSlots::kCount; ++n) editor->ADDIMAGE();
    ASSERT_EQ(editor->ALAYOUT.filledCount(), 42);
    editor->LCHANGE = false;
    // ADDIMAGE returns true even when it adds nothing. A caller learns of the full design from
    // OUTOFOBJECTS, not from this result.
    EXPECT_TRUE(editor->ADDIMAGE());
    EXPECT_FALSE(editor->LCHANGE);
    EXPECT_TRUE(editor->OUTOFOBJECTS);
    EXPECT_EQ(editor->ADDBACKGROUND(), nullptr);
    editor->ADDDESC90();
    EXPECT_FALSE(editor->LCHANGE);
    editor->ADDRTEXTFIELD();  // marks the design changed all the same
    EXPECT_TRUE(editor->LCHANGE);
    EXPECT_EQ(editor->ALAYOUT.filledCount(), 42);
    // A control made before the slots were checked would be left on the canvas without a slot. The
    // count shows that there is one control for each slot and none besides.
    EXPECT_EQ(editor->CANVAS()->findChildren<ACONTROL*>().size(), 42);
}

// --- builders and rebuilding --------------------------------------------

TEST_F(EditorContentTest, BuildersMakeNothingOfABlankDescriptor) {
    // 80 blanks are the form in which a free slot is stored. The builders must return null for it
    // and also leave no half-made child widget on the canvas.
    const QString blank(80, u' ');
    EXPECT_EQ(editor->IMAGELOAD(blank, 1), nullptr);
    EXPECT_EQ(editor->BLOCKRICH(blank, 1), nullptr);
    EXPECT_EQ(editor->DESCLOAD(blank, 1), nullptr);
    EXPECT_TRUE(editor->CANVAS()->findChildren<QWidget*>().isEmpty());
}

TEST_F(EditorContentTest, RichTextTakesAlignmentAndBackgroundFromItsDescriptor) {
    // The head is 4 + 38 + 9 = 51 characters. Its last nine, positions 43 to 51, hold red, green
    // and blue in three characters each, so three zeros mean a black background, which is not the
    // same as blanks.
    ObjectDescriptor d(QStringLiteral(".RTF") + QString(38, u' ') + "  0  0  0");
    d.setBox(QRect(10, 10, 100, 40), ObjectDescriptor::Padding::Zeros);
    d.setAlignment(u'R');
    d.setType(ObjectDescriptor::kRichText);
    // The builder is called directly with a number whose slot is empty. The tool tip therefore
    // follows the number passed in, not the contents of ALAYOUT.
    auto* black = qobject_cast<MULTIRICH*>(editor->BLOCKRICH(d.text(), 4));
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(black->backgroundColor(), QColor(0, 0, 0));
    EXPECT_TRUE(black->alignment() & Qt::AlignRight);
    EXPECT_EQ(black->toolTip(), QStringLiteral("Text field 4"));
    // Its own text menu, whose items reach the editor.
    ASSERT_NE(black->CONTEXTMENU(), nullptr);
    auto* menu = qobject_cast<ContextMenu*>(black->CONTEXTMENU());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->menuClass(), QStringLiteral("BBTMENU"));
    EXPECT_TRUE(menu->item(28337)->isEnabled());  // the editor's ALLSELECT
    EXPECT_EQ(menu->item(28338), nullptr);        // no merge fields in prayer cards
    // Without a background the field must report an invalid colour, meaning none, where the black
    // one above reported (0, 0, 0).
    d.setBackground(std::nullopt);
    auto* clear = qobject_cast<MULTIRICH*>(editor->BLOCKRICH(d.text(), 5));
    EXPECT_FALSE(clear->backgroundColor().isValid());
}

TEST_F(EditorContentTest, RebuildKeepsLiveTextsAndTurnsPictures) {
    addOneOfEach();
    // 71 blanks and nine characters make 80; setBox then fills positions 52 to 71. The angle
    // stands in positions 77 to 79, just before the type letter.
    ObjectDescriptor turned(QString(71, u' ') + "OB   090I");
    turned.setBox(QRect(200, 20, 60, 60), ObjectDescriptor::Padding::Zeros);
    // The slot gets a descriptor and a path but no control. Compressing moves it from 7 to 5, and
    // the control appears only when __RELOAD builds it.
    editor->ALAYOUT[7] = {turned, nullptr, path("assets/red.bmp")};  // slots 5, 6 free
    editor->__COMPRESSLAYOUT();
    EXPECT_EQ(editor->ALAYOUT[5].descriptor, turned);
    EXPECT_TRUE(editor->ALAYOUT[6].isEmpty());

    // A QPointer turns null when its widget is destroyed, which is how the test can tell later
    // that the old control is gone and was not reused.
    QPointer<MULTIRICH> rich = qobject_cast<MULTIRICH*>(editor->ALAYOUT[3].control.data());
    // Typed into the control only. The rebuild destroys that control, so it has to fetch the text
    // from it first or the edit would be lost.
    rich->setPlainText(QStringLiteral("Edited since the last save"));
    editor->LCHANGE = false;
    editor->__RELOAD();

    EXPECT_TRUE(editor->LCHANGE);
    EXPECT_EQ(editor->NMODE, SelectMode);
    EXPECT_TRUE(rich.isNull());  // the old controls are gone
    auto* newRich = qobject_cast<MULTIRICH*>(editor->ALAYOUT[3].control.data());
    ASSERT_NE(newRich, nullptr);
    EXPECT_EQ(newRich->toPlainText(), QStringLiteral("Edited since the last save"));
    EXPECT_EQ(qobject_cast<ACONTROL*>(editor->ALAYOUT[1].control.data())->FILENAME(),
              path("assets/red.bmp"));
    // The 40 x 20 picture stands turned by 90 degrees.
    auto* turnedPicture = qobject_cast<ACONTROL*>(editor->ALAYOUT[5].control.data());
    ASSERT_NE(turnedPicture, nullptr);
    EXPECT_EQ(turnedPicture->IMAGEWIDTH(), 20);
    EXPECT_EQ(turnedPicture->IMAGEHEIGHT(), 40);
    // Five filled slots, five controls. Only direct children are counted, because a text control
    // brings child widgets of its own, such as its viewport.
    EXPECT_EQ(editor->CANVAS()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 5);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Prayer Card ") +
                                         editor->APRINTS.FODE().trimmed() + "  -  " +
                                         editor->CLAYOUT);
}

TEST_F(EditorContentTest, FramePictureTakesItsRotationOnRebuild) {
    // Both picture kinds have the type letter I. The letters from position 72 decide which control
    // is built: OB gives an ACONTROL, OST a TCONTROL.
    ObjectDescriptor frame(QString(71, u' ') + "OST  090I");
    frame.setBox(QRect(20, 20, 60, 60), ObjectDescriptor::Padding::Zeros);
    editor->ALAYOUT[1] = {frame, nullptr, path("assets/red.bmp")};
    editor->__RELOAD();
    auto* control = qobject_cast<TCONTROL*>(editor->ALAYOUT[1].control.data());
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->ROTATION(), 90);
    EXPECT_EQ(control->toolTip(), "Image - " + path("assets/red.bmp") + " (Frame)");
}

// --- saving -------------------------------------------------------------

TEST_F(EditorContentTest, SaveWritesTheLiveDesignAndReopensTheSame) {
    addOneOfEach();
    // Only the widget is moved and the descriptor is left alone. The saved x of 120 + 7 = 127
    // shows that saving takes the positions from the live controls.
    editor->ALAYOUT[2].control->move(editor->ALAYOUT[2].control->pos() + QPoint(7, 0));
    // The control is deleted before its slot is cleared, since the slot is where the pointer to it
    // is held.
    delete editor->ALAYOUT[1].control.data();  // a deleted object leaves a gap
    editor->ALAYOUT.clear(1);
    ASSERT_TRUE(saveAs(QStringLiteral("Smith")));

    EXPECT_FALSE(editor->LCHANGE);
    EXPECT_EQ(editor->CLAYOUT, QStringLiteral("Smith"));
    EXPECT_EQ(editor->windowTitle(),
              "Prayer Card " + editor->APRINTS.FODE().trimmed() + "  -  Smith");
    const std::optional<LayoutRecord> record = stored(QStringLiteral("Smith"));
    ASSERT_TRUE(record.has_value());
    // Compacted: frame, text, rotated text in slots 1-3; blank-padded numbers.
    EXPECT_EQ(record->objects[0].descriptor.text(),
              QString(51, u' ') + "  127  200   50   50OST     I");
    EXPECT_EQ(record->objects[1].descriptor.type(), u'R');
    EXPECT_TRUE(record->objects[1].text.contains(QStringLiteral("In loving memory")));
    // 29 characters from position 52 cover the four numbers and the nine characters after them, up
    // to the end at 80.
    EXPECT_EQ(record->objects[2].descriptor.field(52, 29),
              QStringLiteral("  300  100   50   50CRD00000D"));
    EXPECT_EQ(record->objects[2].text, QStringLiteral("TEXT"));
    // The record's objects count from 0 and the editor's slots from 1, so objects[n - 1] belongs
    // to ALAYOUT[n]. With three objects left, all from index 3 on must be free.
    for (int n = 3; n < LayoutRecord::kSlots; ++n)
        EXPECT_TRUE(record->objects[size_t(n)].descriptor.isFree()) << n;
    EXPECT_EQ(record->DSTAMP, QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    EXPECT_EQ(record->TSTAMP.size(), 8);
    // The slots in memory match what was written.
    for (int n = 1; n <= 42; ++n)
        EXPECT_EQ(editor->ALAYOUT[n].descriptor, record->objects[size_t(n - 1)].descriptor) << n;
}

// A design whose picture files are gone names each of them once, with why,
// when it is opened; files still there are not named, and a design without
// gaps says nothing.
TEST_F(EditorContentTest, OpeningNamesMissingPictureFilesOnce) {
    QImage blue(30, 20, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(path("assets/blue.bmp")));
    addOneOfEach();
    auto* frame = qobject_cast<TCONTROL*>(editor->ALAYOUT[2].control.data());
    ASSERT_NE(frame, nullptr);
    // The frame shows the same file as the picture in slot 1, so two objects lose one file and the
    // message may still name it only once.
    ASSERT_FALSE(frame->FILENAME(path("assets/red.bmp")).isEmpty());
    editor->OADPOINT = QPoint(200, 200);
    ASSERT_TRUE(editor->ADDIMAGE());
    auto* kept = qobject_cast<ACONTROL*>(editor->ALAYOUT[5].control.data());
    ASSERT_NE(kept, nullptr);
    ASSERT_FALSE(kept->FILENAME(path("assets/blue.bmp")).isEmpty());
    ASSERT_TRUE(saveAs(QStringLiteral("Gone")));

    {
        rt::MessageScript messages;
        // The first load is the control case: with every file in place the same design must open
        // without a message. The script ends with the block, so the second load starts with an
        // empty list.
        EXPECT_EQ(_LOADFORM(*editor, QStringLiteral("PC01"), QStringLiteral("Gone")), "PC01");
        EXPECT_TRUE(messages.shown().isEmpty()) << "every picture is there";
    }
    ASSERT_TRUE(QFile::remove(path("assets/red.bmp")));
    rt::MessageScript messages;
    EXPECT_EQ(_LOADFORM(*editor, QStringLiteral("PC01"), QStringLiteral("Gone")), "PC01");
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].caption, "Missing pictures");
    const QString text = messages.shown()[0].text;
    EXPECT_EQ(text.count(QStringLiteral("red.bmp")), 1) << text.toStdString();
    // Together with the count of one, the match at the end of the text shows that red.bmp has a
    // line of its own, with the full path and the reason.
    EXPECT_TRUE(text.endsWith("\n" + path("assets/red.bmp") + ": The file cannot be found."))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("blue.bmp")));
}

// In text mode an empty text field shows a dotted outline, all four edges
// of it, also while it has the focus, where a click types into it; a text
// of its own shows instead, and so does the preview.
TEST_F(EditorContentTest, EmptyTextFieldIsOutlinedInTextMode) {
    editor->OADPOINT = QPoint(20, 150);
    editor->ADDRTEXTFIELD();
    auto* rich = qobject_cast<MULTIRICH*>(editor->ALAYOUT[1].control.data());
    ASSERT_NE(rich, nullptr);
    // The outline runs just outside the field, which with the focus covers
    // its own box with white.
    const QRect box = rich->geometry().adjusted(-1, -1, 1, 1);
    // Dark pixels along each edge of the outline (top, bottom, left, right),
    // where nothing of a text lies, as shares of the edge's length.
    const auto edges = [&] {
        // Every call takes a new picture, so the shares belong to the mode and text of the current
        // row.
        const QImage shot = editor->CANVAS()->grab().toImage();
        const struct {
            QPoint from, step;
            int length;
        } sides[] = {
            {box.topLeft(), {1, 0}, box.width()},
            {box.bottomLeft(), {1, 0}, box.width()},
            {box.topLeft(), {0, 1}, box.height()},
            {box.topRight(), {0, 1}, box.height()},
        };
        QList<double> shares;
        for (const auto& e : sides) {
            int dark = 0;
            // The limit is 200 and not 128 as elsewhere in these tests, so that dots drawn in a
            // lighter grey count as well.
            for (int i = 0; i < e.length; ++i) dark += qGray(shot.pixel(e.from + i * e.step)) < 200;
            shares.append(double(dark) / e.length);
        }
        return shares;
    };
    // Each row sets the mode, text and focus anew. The third row leaves text and focus behind,
    // which the fourth must clear to be a true test of the empty preview.
    const struct {
        const char* what;
        const char* mode;
        const char* text;
        bool clicked;  // into the field, which takes the focus
        bool outlined;
    } cases[] = {
        {"text mode, empty", "EDITFORM", "", false, true},
        {"text mode, empty, clicked into", "EDITFORM", "", true, true},
        {"text mode, a text", "EDITFORM", "In loving memory", true, false},
        {"preview, empty", "FORMVIEW", "", false, false},
    };
    editor->show();
    editor->activateWindow();
    // A widget reports the focus only while its window is the active one, so the rows that click
    // into the field would fail without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor->window()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QMetaObject::invokeMethod(editor, c.mode));
        rich->setPlainText(QString::fromLatin1(c.text));
        if (c.clicked) {
            // The click goes to the viewport because a scrolling text widget receives its mouse
            // events there and not on its frame.
            QTest::mouseClick(rich->viewport(), Qt::LeftButton);
            ASSERT_TRUE(rich->hasFocus());
        } else {
            rich->clearFocus();
        }
        const QList<double> shares = edges();
        for (int side = 0; side < 4; ++side) {
            SCOPED_TRACE(side);
            // A dot every third pixel gives a share of about 0.33. On an edge of 52 pixels that is
            // 17 or 18 dots where 0.25 asks for 13, so a dot lost at a corner does no harm.
            // Without an outline the share must be exactly 0.
            if (c.outlined)
                EXPECT_GE(shares[side], 0.25);  // a dot every third pixel
            else
                EXPECT_EQ(shares[side], 0);
        }
    }
}

// A design saved on another workstation stores that one's path of its
// picture, where the file exists; missing from this workstation's picture
// folder, it is named as the file looked for here, with the path stored.
TEST_F(EditorContentTest, MissingPictureOfAnotherWorkstationIsNamedAsLookedForHere) {
    QTemporaryDir other;
    ASSERT_TRUE(QDir(other.path()).mkpath("assets"));
    // The file is there under its stored path, but no Lily.bmp lies in this workstation's assets
    // folder. It must be reported missing all the same, so the stored path alone does not count as
    // found.
    const QString theirs = other.filePath("assets/Lily.bmp");
    ASSERT_TRUE(QFile::copy(path("assets/red.bmp"), theirs));
    editor->OADPOINT = QPoint(20, 200);
    ASSERT_TRUE(editor->ADDIMAGE());
    auto* picture = qobject_cast<ACONTROL*>(editor->ALAYOUT[1].control.data());
    ASSERT_NE(picture, nullptr);
    ASSERT_FALSE(picture->FILENAME(path("assets/red.bmp")).isEmpty());
    ASSERT_TRUE(saveAs(QStringLiteral("Here")));
    // A design is saved here first only to borrow its valid picture descriptor; the record added
    // below joins it with the other workstation's path. OB1 takes the descriptor and OT1 the text
    // of the first object.
    const std::optional<LayoutRecord> here = stored(QStringLiteral("Here"));
    ASSERT_TRUE(here.has_value());
    ASSERT_NE(test::addDesign("PC01", "Theirs", "2026121409:00:00",
                              {{"OB1", here->objects[0].descriptor.text()}, {"OT1", theirs}}),
              0u);

    rt::MessageScript messages;
    EXPECT_EQ(_LOADFORM(*editor, QStringLiteral("PC01"), QStringLiteral("Theirs")), "PC01");
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].caption, "Missing pictures");
    EXPECT_EQ(messages.shown()[0].text,
              "These picture files could not be found or read:\n\n" + path("assets/Lily.bmp") +
                  ": The file cannot be found. The design gives it as " + theirs + ".");
}

// A picture file whose name is not plain ASCII keeps its name through the
// design table and in the picture's tool tip.
TEST_F(EditorContentTest, PictureFileNameKeepsItsLettersThroughTheTable) {
    // The letter lies outside ASCII but has a byte of its own in Windows-1252, so the table can
    // store it. TextTheTableCannotStoreAddsNoRecord covers letters that have none.
    const QString name = path(QStringLiteral("assets/Grandma \u00D6sa.bmp"));
    ASSERT_TRUE(QFile::copy(path("assets/red.bmp"), name));
    editor->OADPOINT = QPoint(20, 200);
    ASSERT_TRUE(editor->ADDIMAGE());
    auto* picture = qobject_cast<ACONTROL*>(editor->ALAYOUT[1].control.data());
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->FILENAME(name), name);
    ASSERT_TRUE(saveAs(QStringLiteral("Osa")));
    const std::optional<LayoutRecord> record = stored(QStringLiteral("Osa"));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->objects[0].text.trimmed(), name);

    rt::MessageScript messages;
    EXPECT_EQ(_LOADFORM(*editor, QStringLiteral("PC01"), QStringLiteral("Osa")), "PC01");
    EXPECT_TRUE(messages.shown().isEmpty());
    // Loading rebuilt the objects, so the control has to be fetched again; the earlier pointer
    // belonged to the design before the load.
    picture = qobject_cast<ACONTROL*>(editor->ALAYOUT[1].control.data());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->FILENAME(), name);
    EXPECT_EQ(picture->toolTip(), "Image - " + name);
}

TEST_F(EditorContentTest, SaveUnderANameThatBeginsAnotherFindsOnlyItsOwn) {
    // A search that compared only the beginning would take this record for "Smith" and overwrite
    // it. Its free first object and its unchanged date stamp show below that it was left alone.
    ASSERT_NE(test::addDesign("PC01", "Smith Family", "2025010112:00:00"), 0u);
    editor->ADDRTEXTFIELD();
    ASSERT_TRUE(saveAs(QStringLiteral("Smith")));
    const std::optional<LayoutRecord> family = stored(QStringLiteral("Smith Family"));
    ASSERT_TRUE(family.has_value());
    EXPECT_TRUE(family->objects[0].descriptor.isFree());
    EXPECT_EQ(family->DSTAMP, QStringLiteral("20250101"));
    ASSERT_TRUE(stored(QStringLiteral("Smith")).has_value());
}

TEST_F(EditorContentTest, SaveWhileAnotherHoldsTheRecordWritesNothing) {
    ASSERT_NE(test::addDesign("PC01", "Jones", "2025010112:00:00"), 0u);
    // The lock goes with the opened table and not with the process, so a second table in the same
    // test can stand for another workstation.
    rt::Table other;  // another workstation
    ASSERT_TRUE(other.open(QStringLiteral("layout.dbf"), {true, false}));
    ASSERT_TRUE(LayoutRecord::locate(other, "PC01", "Jones"));
    ASSERT_TRUE(other.rlock());
    editor->CLAYOUT = QStringLiteral("Jones");
    editor->ADDRTEXTFIELD();

    rt::MessageScript messages;
    messages.answer(rt::MessageAnswer::Ok);  // overwrite Jones
    const bool saved = saveAs(QStringLiteral("Jones"));
    EXPECT_FALSE(saved);
    // Two messages in this order: the question whether to overwrite, then the report that the
    // record could not be locked. Agreeing to overwrite does not get round the lock.
    ASSERT_EQ(messages.shown().size(), 2);
    EXPECT_EQ(messages.shown()[1].caption, QStringLiteral("Design not saved"));
    EXPECT_TRUE(editor->LCHANGE);
    const std::optional<LayoutRecord> jones = stored(QStringLiteral("Jones"));
    ASSERT_TRUE(jones.has_value());
    EXPECT_EQ(jones->DSTAMP, QStringLiteral("20250101"));
    EXPECT_TRUE(jones->objects[0].descriptor.isFree());

    // Once the other workstation lets go, the same save goes through.
    other.unlock();
    // Each question uses up one answer, so the second save needs its own.
    messages.answer(rt::MessageAnswer::Ok);
    EXPECT_TRUE(saveAs(QStringLiteral("Jones")));
    EXPECT_EQ(stored(QStringLiteral("Jones"))->objects[0].descriptor.type(), u'R');
}

TEST_F(EditorContentTest, ViewOnlyDesignSavesOnlyUnderANewName) {
    ASSERT_NE(test::addDesign("PC01", "Jones", "2025010112:00:00"), 0u);
    editor->CLAYOUT = QStringLiteral("Jones");
    editor->LVIEWONLY = true;
    editor->ADDRTEXTFIELD();
    rt::MessageScript messages;
    test::onNextModal([](QWidget* w) {
        auto* dialog = qobject_cast<DLGSAVELAYOUT*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->nameField()->setText(QStringLiteral("Jones"));
        dialog->findChild<QAbstractButton*>(QStringLiteral("PUSHBUTTON1"))->click();
        EXPECT_TRUE(dialog->isVisible());  // refused: still asking
        // The refused dialog is still open and SAVE would wait in it, so it has to be cancelled
        // here for the test to go on.
        dialog->findChild<QAbstractButton*>(QStringLiteral("PUSHBUTTON2"))->click();
    });
    EXPECT_FALSE(editor->SAVE());
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].caption, QStringLiteral("Layout is view only."));
    EXPECT_TRUE(stored(QStringLiteral("Jones"))->objects[0].descriptor.isFree());

    // A new name makes the design the user's own: the save goes through and lifts the view-only
    // state, while the record of Jones keeps its free first object.
    EXPECT_TRUE(saveAs(QStringLiteral("Jones again")));
    EXPECT_FALSE(editor->LVIEWONLY);
    EXPECT_EQ(stored(QStringLiteral("Jones again"))->objects[0].descriptor.type(), u'R');
    EXPECT_TRUE(stored(QStringLiteral("Jones"))->objects[0].descriptor.isFree());
}

TEST_F(EditorContentTest, SavedDesignKeepsItsLockAndLetsTheOldOneGo) {
    editor->ADDRTEXTFIELD();
    ASSERT_TRUE(saveAs(QStringLiteral("Smith")));
    // The second save moves the editor's lock from Smith to Brown. The two attempts from the other
    // table show both halves: Brown is refused, Smith can be locked.
    ASSERT_TRUE(saveAs(QStringLiteral("Brown")));
    rt::Table other;
    ASSERT_TRUE(other.open(QStringLiteral("layout.dbf"), {true, false}));
    ASSERT_TRUE(LayoutRecord::locate(other, "PC01", "Brown"));
    EXPECT_FALSE(other.rlock());
    ASSERT_TRUE(LayoutRecord::locate(other, "PC01", "Smith"));
    EXPECT_TRUE(other.rlock());
}

TEST_F(EditorContentTest, SaveCancelledOrWithoutFormatWritesNothing) {
    editor->ADDRTEXTFIELD();
    const int before = int(editor->OLSV->recCount());
    test::clickInNextModal(QStringLiteral("Cancel"));
    EXPECT_FALSE(editor->SAVE());
    // Without a format SAVE gives up before it opens the dialog, which is why no answer is
    // arranged for this call.
    editor->CFORMAT.clear();
    EXPECT_FALSE(editor->SAVE());  // no dialog: the test would hang on one
    EXPECT_EQ(int(editor->OLSV->recCount()), before);
    EXPECT_TRUE(editor->LCHANGE);
}

// The designs of this name and format that are shown (not deleted).
int designsNamed(const QString& name) {
    rt::Table table;
    // The -1 differs from every possible count, so a table that cannot be opened fails the
    // caller's comparison and does not pass for "no such design".
    if (!table.open(QStringLiteral("layout.dbf"), {true, true})) return -1;
    int n = 0;
    // Table fields are padded with blanks, hence the trimming before each comparison. Names are
    // compared whole, so "Smith Family" would not count as "Smith".
    for (table.goTop(); !table.eof(); table.skip())
        if (table.fieldGet("FOID").toString().trimmed() == "PC01" &&
            table.fieldGet("LODE").toString().trimmed() == name)
            ++n;
    return n;
}

TEST_F(EditorContentTest, ADesignSavedElsewhereAfterTheDialogLookedIsOfferedForOverwriting) {
    editor->ADDRTEXTFIELD();
    // Each answer gets a name of its own, so the second round starts with no record left over from
    // the first.
    for (const auto answer : {rt::MessageAnswer::Cancel, rt::MessageAnswer::Ok}) {
        SCOPED_TRACE(answer == rt::MessageAnswer::Ok ? "overwrite" : "cancel");
        const QString name = answer == rt::MessageAnswer::Ok ? "Lee" : "Kim";
        rt::MessageScript messages;
        messages.answer(answer);
        test::onNextModal([name](QWidget* w) {
            auto* dialog = qobject_cast<DLGSAVELAYOUT*>(w);
            ASSERT_NE(dialog, nullptr);
            dialog->nameField()->setText(name);
            // The click lets the dialog check the name while it is still unused. The record is
            // added right after, before SAVE gets control back, so only a second look by SAVE
            // itself can notice it.
            dialog->findChild<QAbstractButton*>(QStringLiteral("PUSHBUTTON1"))->click();
            // Another workstation saves the name between the dialog's look
            // and the save.
            ASSERT_NE(test::addDesign("PC01", name, "2025010112:00:00"), 0u);
        });
        EXPECT_EQ(editor->SAVE(), answer == rt::MessageAnswer::Ok);
        ASSERT_EQ(messages.shown().size(), 1);
        EXPECT_EQ(messages.shown()[0].caption, QStringLiteral("Name already exists."));
        EXPECT_EQ(designsNamed(name), 1);
        // After Cancel the other workstation's empty design is still stored; after Ok its record
        // holds the editor's text field. Either way there is one record of the name, not two.
        EXPECT_EQ(stored(name)->objects[0].descriptor.isFree(), answer != rt::MessageAnswer::Ok);
    }
}

// Two workstations save a new design of one name at the same moment: one
// adds it, the other finds it and is asked whether to overwrite it.
TEST_F(EditorContentTest, TwoProcessesSavingOneNewNameAtOnceMakeOneDesign) {
    editor->ADDRTEXTFIELD();
    // Which process comes first is left to chance, so the race is run several times, each time
    // under an unused name.
    constexpr int kTrials = 6;
    for (int trial = 0; trial < kTrials; ++trial) {
        const QString name = QStringLiteral("Both %1").arg(trial);
        const QByteArray said = test::raceTwo([&](const std::function<bool()>& start) {
            // A table of its own: a forked descriptor would share the parent's locks.
            editor->OLSV = std::make_unique<data::LAYOUTS>(true, false);
            rt::MessageScript messages;
            messages.answer(rt::MessageAnswer::Ok);
            test::onNextModal([&](QWidget* w) {
                auto* dialog = qobject_cast<DLGSAVELAYOUT*>(w);
                // Both processes wait at start with their dialogs open, so they press the button
                // at nearly the same moment and their saves overlap as far as possible.
                if (!dialog || !start()) return;
                dialog->nameField()->setText(name);
                dialog->findChild<QAbstractButton*>(QStringLiteral("PUSHBUTTON1"))->click();
            });
            // Asked, the save may still find the design held by the other
            // process, which keeps the lock of the design it saved.
            const bool saved = editor->SAVE();
            const bool asked =
                !messages.shown().isEmpty() &&
                messages.shown()[0].caption == QStringLiteral("Name already exists.");
            // One letter for each process: o when it was asked to overwrite, n when it saved
            // without a question, e when it did neither. Two n would mean two records of one name.
            return asked ? 'o' : saved ? 'n' : 'e';
        });
        EXPECT_EQ(said, "no") << name.toStdString() << ": one new, one asked to overwrite";
        EXPECT_EQ(designsNamed(name), 1) << name.toStdString();
    }
}

// The disk fills up while a new design's texts are written: no blank design
// is left behind, the table reads as before. A file-size limit stands for
// the full disk, in a process started afresh, where only the start keeps
// SIGXFSZ from ending it.
TEST_F(EditorContentTest, ANewDesignThatCannotBeWrittenLeavesNoRecord) {
    if (!qf::test::rowRunsHere(QStringLiteral("file-size limit"), true)) return;
    editor->ADDRTEXTFIELD();
    auto* rich = qobject_cast<MULTIRICH*>(editor->ALAYOUT[1].control.data());
    ASSERT_NE(rich, nullptr);
    const qint64 dbf = QFileInfo(path("layout.dbf")).size();
    const qint64 dbt = QFileInfo(path("layout.dbt")).size();
    // Room for the new record, none for its text.
    const qint64 limit = std::max(dbf + 8192, dbt);
    rich->setPlainText(QString(int(limit - dbt) + 4096, u'x'));
    const quint32 shownBefore = [] {
        rt::Table t;
        quint32 n = 0;
        if (t.open(QStringLiteral("layout.dbf"), {true, true}))
            for (t.goTop(); !t.eof(); t.skip()) ++n;
        return n;
    }();

    rt::MessageScript messages;
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Only the soft limit is lowered. The hard limit stays as it was, because an ordinary process
    // could not raise it again afterwards.
    const rlimit full{rlim_t(limit), old.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
    // The limit holds for every file this process writes, so it is in force for this one save only
    // and put back before anything is checked.
    const bool saved = saveAs(QStringLiteral("Levy"));
    ::setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_FALSE(saved);
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].caption, QStringLiteral("Design not saved"));
    // The message must name the file that could not grow, which is the one with the texts, not the
    // table itself.
    EXPECT_TRUE(messages.shown()[0].text.contains("layout.dbt"))
        << messages.shown()[0].text.toStdString();
    EXPECT_TRUE(editor->LCHANGE);
    rt::Table t;
    ASSERT_TRUE(t.open(QStringLiteral("layout.dbf"), {true, true}));
    quint32 shown = 0;
    for (t.goTop(); !t.eof(); t.skip()) {
        ++shown;
        // The record was added before its text failed. If it stayed behind it would show up here
        // as a design without a name, besides raising the count.
        EXPECT_FALSE(t.fieldGet("LODE").toString().trimmed().isEmpty()) << "a blank design";
    }
    EXPECT_EQ(shown, shownBefore);
    // Saved again with room to spare, it is there once.
    EXPECT_TRUE(saveAs(QStringLiteral("Levy")));
    EXPECT_EQ(designsNamed(QStringLiteral("Levy")), 1);
}

// A save of a new design stopped half-way leaves a blank record: the next
// new design takes it, unless another workstation still holds it.
TEST_F(EditorContentTest, ABlankRecordAStoppedSaveLeftIsTakenByTheNextNewDesign) {
    for (const bool heldElsewhere : {false, true}) {
        SCOPED_TRACE(heldElsewhere ? "held elsewhere" : "left");
        const QString name = heldElsewhere ? QStringLiteral("Cohen") : QStringLiteral("Levy");
        rt::Table other;
        ASSERT_TRUE(other.open(QStringLiteral("layout.dbf"), {true, false}));
        // This is the state a stopped save leaves behind: a record added and written out, with its
        // fields still blank.
        ASSERT_TRUE(other.append() && other.commit());
        const quint32 blank = other.recNo();
        // Closing the table gives up its hold on the blank record. In the other round it stays
        // open and keeps that hold while the editor saves.
        if (!heldElsewhere) other.close();
        // Counted after the blank record was added. If the save takes that record the number stays
        // the same; if it has to leave it alone the number grows by one.
        const quint32 before = editor->OLSV->recCount();
        editor->ADDRTEXTFIELD();
        ASSERT_TRUE(saveAs(name));
        EXPECT_EQ(editor->OLSV->recCount(), heldElsewhere ? before + 1 : before);
        EXPECT_EQ(designsNamed(name), 1);
        rt::Table t;
        ASSERT_TRUE(t.open(QStringLiteral("layout.dbf"), {true, true}));
        ASSERT_TRUE(t.goTo(blank));
        // The same record is looked at by its number: it now carries the new name, or it is still
        // blank because the other table held it.
        EXPECT_EQ(t.fieldGet("LODE").toString().trimmed(), heldElsewhere ? QString() : name);
    }
}

TEST_F(EditorContentTest, TextTheTableCannotStoreAddsNoRecord) {
    editor->ADDDESC90();
    auto* rotated = qobject_cast<DECONTROL*>(editor->ALAYOUT[1].control.data());
    rotated->setCTEXT(QStringLiteral("Shalom \u05e9\u05dc\u05d5\u05dd"));  // no Windows-1252 bytes
    const quint32 before = editor->OLSV->recCount();
    rt::MessageScript messages;
    EXPECT_FALSE(saveAs(QStringLiteral("Levy")));
    EXPECT_EQ(messages.shown().size(), 1);
    // The text has to be found unfit before a record is added, or the failed save would leave a
    // blank one. The design also stays unnamed and marked as changed.
    EXPECT_EQ(editor->OLSV->recCount(), before);
    EXPECT_TRUE(editor->LCHANGE);
    EXPECT_TRUE(editor->CLAYOUT.isEmpty());
}

TEST_F(EditorContentTest, SavedRecordReadByDbfread) {
    addOneOfEach();
    ASSERT_TRUE(saveAs(QStringLiteral("Smith")));
    // A reader that shares no code with the program checks the file format itself. With raw=True
    // it hands over the bytes as stored, so the padding blanks can be compared too.
    const QString script = QStringLiteral(
        "import json, sys\n"
        "from dbfread import DBF\n"
        "t = DBF(sys.argv[1], encoding='cp1252', raw=True)\n"
        "for r in t:\n"
        "    if r['LODE'].strip() == b'Smith':\n"
        "        print(json.dumps({k: v.decode('cp1252') for k, v in r.items()"
        " if k.startswith('OB') or k in ('FOID', 'LODE', 'DSTAMP', 'TSTAMP')}))\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), script, path(QStringLiteral("layout.dbf"))});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject row = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    // The script prints nothing when it finds no design of that name, which would give an empty
    // object here.
    ASSERT_FALSE(row.isEmpty());
    EXPECT_EQ(row["FOID"].toString(), QStringLiteral("PC01"));
    EXPECT_EQ(row["OB1"].toString(), QString(51, u' ') + "   20  200   50   50OB      I");
    EXPECT_EQ(row["OB2"].toString(), QString(51, u' ') + "  120  200   50   50OST     I");
    // 4 + 47 = 51 characters: the background positions are blank, as the new field has no colour.
    // The x of 22 comes from the left limit for text fields, as the add point was at 20.
    EXPECT_EQ(row["OB3"].toString(), ".RTF" + QString(47, u' ') + "   22   40   50   50C0000000R");
    EXPECT_EQ(row["OB4"].toString(), "10-1370000Arial" + QString(27, u' ') + "000000000" +
                                         "  300  100   50   50CRD00000D");
    EXPECT_EQ(row["OB5"].toString(), QString(80, u' '));
    EXPECT_EQ(row["DSTAMP"].toString().size(), 8);
    EXPECT_EQ(row["TSTAMP"].toString()[2], u':');
}

// --- drawing and the rotated-text edit -----------------------------------

TEST_F(EditorContentTest, DrawingLeavesTheDesignUnchanged) {
    addOneOfEach();
    editor->LCHANGE = false;
    editor->FORMVIEW();
    const QImage shown = editor->CANVAS()->grab().toImage();
    // Preview: the red picture is drawn by the repaint inside its box
    // (canvas (20, 200, 50, 50) is widget (20, 50); the 40 x 20 picture keeps
    // its size).
    EXPECT_EQ(shown.pixel(40, 60) & RGB_MASK, qRgb(255, 0, 0) & RGB_MASK);
    EXPECT_FALSE(editor->LCHANGE);

    const rt::DesignPicture picture = editor->METAGET();
    EXPECT_EQ(picture.frame(), QRectF(0, 0, 400, 300));
    // 2500 x 1875 is the canvas enlarged 6.25 times in both directions, so the middle of the
    // picture moves from (40, 60) to (250, 375). The page is filled with white first, so any red
    // comes from playing the picture.
    QImage page(2500, 1875, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixel is read.
        QPainter painter(&page);
        picture.play(painter, QRectF(page.rect()));
    }
    EXPECT_EQ(page.pixel(int(40 * 6.25), int(60 * 6.25)) & RGB_MASK, qRgb(255, 0, 0) & RGB_MASK);
    EXPECT_FALSE(editor->LCHANGE);
    EXPECT_TRUE(editor->RICHSHOW(editor->ALAYOUT[3].control, 3));
}

// The rows of `area` in `image` that hold ink: the first, the last and the
// number of runs of inked rows (lines of capitals, which do not touch).
struct Ink {
    // -1 in first and last means that no inked row was found; lines is then 0.
    int first = -1;
    int last = -1;
    int lines = 0;
};

Ink inkOf(const QImage& image, const QRect& area) {
    Ink ink;
    bool before = false;
    // A line starts where an inked row follows an empty one. Ink in rows 3 to 9 and 14 to 20 gives
    // first 3, last 20 and two lines. The search along a row stops at its first dark pixel.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        bool inked = false;
        for (int x = area.left(); x <= area.right() && !inked; ++x)
            inked = qGray(image.pixel(x, y)) < 128;
        if (inked) {
            if (ink.first < 0) ink.first = y;
            ink.last = y;
            if (!before) ++ink.lines;
        }
        before = inked;
    }
    return ink;
}

// A text longer than its box, and a word wider than its box, show the same
// lines in select, text and preview mode and on paper: the lines that fit
// whole, the word broken where its line ends. (Background mode shows no
// text.)
TEST_F(EditorContentTest, TextShowsTheSameLinesInEveryModeAndOnPaper) {
    // Ranges and not fixed counts, since the number of whole lines depends on the font's height.
    // The first box is low with a long text, the second narrow with one word wider than itself.
    const struct {
        QRect box;  // canvas pixels
        const char* text;
        int fewest, most;  // lines that fit whole
    } fields[] = {
        {QRect(20, 200, 100, 30), "IN LOVING MEMORY OF OUR MOTHER", 1, 1},
        {QRect(200, 150, 40, 60), "REMEMBRANCE", 2, 3},
    };
    for (const auto& f : fields) {
        ObjectDescriptor d(QStringLiteral(".RTF"));
        d.setType(ObjectDescriptor::kRichText);
        d.setBox(f.box, ObjectDescriptor::Padding::Zeros);
        // addObject returns the number of the slot it filled, which counts from 1, so a result
        // above 0 means the object was placed.
        ASSERT_GT(editor->addObject(d, QString::fromLatin1(f.text)), 0);
    }
    QList<QImage> shown;
    editor->EDITLAYOUT();
    shown << editor->CANVAS()->grab().toImage();
    editor->EDITFORM();
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();  // no caret
    shown << editor->CANVAS()->grab().toImage();
    editor->FORMVIEW();
    shown << editor->CANVAS()->grab().toImage();

    // On paper: the design picture in a PDF of the canvas's size, read back
    // at the screen's 96 dpi.
    {
        QPrinter pdf(QPrinter::HighResolution);
        pdf.setOutputFormat(QPrinter::PdfFormat);
        pdf.setOutputFileName(path("lines.pdf"));
        pdf.setResolution(600);
        pdf.setFullPage(true);
        // 400 / 96 by 300 / 96 inches. Read back at 96 dpi, the page has 400 x 300 pixels again
        // and can be compared with the grabs one to one. Full page and no margins keep the origin
        // in the page's corner.
        pdf.setPageSize(QPageSize(QSizeF(kCanvas) / 96.0, QPageSize::Inch));
        pdf.setPageMargins(QMarginsF());
        QPainter painter(&pdf);
        // The file is complete only when the painter and then the printer are destroyed at the end
        // of this block, so pdftoppm must not start before it.
        editor->METAGET().play(painter, QRectF(0, 0, pdf.width(), pdf.height()));
    }
    QProcess raster;
    raster.start(QStringLiteral("pdftoppm"),
                 {"-r", "96", "-png", "-singlefile", path("lines.pdf"), path("lines")});
    ASSERT_TRUE(raster.waitForFinished(30000));
    const QImage paper(path("lines.png"));
    ASSERT_EQ(paper.size(), kCanvas);
    shown << paper;

    // In the same order in which the images were added to the list above; the index i joins the
    // two.
    const char* const where[] = {"select mode", "text mode", "preview", "paper"};
    for (const auto& f : fields) {
        SCOPED_TRACE(f.text);
        // The box less its edges, where the text goes.
        const QRect area = canvasToWidget(f.box, kCanvas.height()).adjusted(2, 1, -2, -1);
        const Ink printed = inkOf(paper, area);
        EXPECT_GE(printed.lines, f.fewest);
        EXPECT_LE(printed.lines, f.most);
        for (int i = 0; i < shown.size(); ++i) {
            const Ink ink = inkOf(shown[i], area);
            EXPECT_EQ(ink.lines, printed.lines) << where[i];
            // One pixel is allowed because letters are smoothed differently on the screen and in
            // the PDF. The number of lines must agree exactly.
            EXPECT_NEAR(ink.first, printed.first, 1) << where[i];
            EXPECT_NEAR(ink.last, printed.last, 1) << where[i];
        }
    }
}

// Records the addresses handed to the desktop instead of opening them.
class OpenedLinks : public QObject {
    Q_OBJECT
public:
    // The handlers apply to the whole application, so a link opened from any place in the editor
    // is caught. The file scheme is among them so that a local path, if it were opened, would be
    // recorded and not started.
    OpenedLinks() {
        for (const char* s : kSchemes)
            QDesktopServices::setUrlHandler(QLatin1String(s), this, "open");
    }
    // Qt would otherwise keep calling a handler object that no longer exists.
    ~OpenedLinks() override {
        for (const char* s : kSchemes) QDesktopServices::unsetUrlHandler(QLatin1String(s));
    }
    QList<QUrl> urls;
public slots:
    // Called by its name through the meta-object, so it has to stay a slot named open that takes
    // one QUrl, and the class needs Q_OBJECT and the moc include at the end.
    void open(const QUrl& url) { urls.append(url); }

private:
    static constexpr const char* kSchemes[] = {"http", "https", "mailto", "file"};
};

TEST_F(EditorContentTest, ALinkPressOpensOnlyWebAndMailAddresses) {
    editor->ADDRTEXTFIELD();
    auto* rich = qobject_cast<MULTIRICH*>(editor->ALAYOUT[1].control.data());
    ASSERT_NE(rich, nullptr);
    // The whole field must be one address: blanks after it are dropped, but a word before it means
    // nothing is opened. In the last row the address part has 24 characters, so 119 - 24 = 95 of
    // the x remain.
    const struct {
        QString text;
        QString opened;  // empty: nothing opened
    } cases[] = {
        {"https://www.example.org/obituaries ", "https://www.example.org/obituaries"},
        {"mailto:office@example.org", "mailto:office@example.org"},
        {"/usr/bin/xterm", ""},
        {"file:///etc/passwd", ""},
        {"Visit https://www.example.org", ""},
        // The field is read up to 119 characters.
        {"https://www.example.org/" + QString(150, u'x'),
         "https://www.example.org/" + QString(95, u'x')},
    };
    for (const auto& c : cases) {
        // A new recorder for each row starts with an empty list, so an address opened by one row
        // cannot count for the next.
        OpenedLinks links;
        rich->setPlainText(c.text);
        // The signal is sent by hand with the same positions for each row, though the opened
        // addresses are much longer; what is opened depends on the field's text, not on this
        // range.
        emit rich->linkClicked(1, 5);
        const QStringList opened = [&] {
            QStringList l;
            for (const QUrl& u : links.urls) l << u.toString();
            return l;
        }();
        EXPECT_EQ(opened, c.opened.isEmpty() ? QStringList() : QStringList{c.opened})
            << c.text.toStdString();
    }
}

TEST_F(EditorContentTest, EditingARotatedTextMarksTheDesignChanged) {
    editor->ADDDESC270();
    auto* control = qobject_cast<DECONTROL*>(editor->ALAYOUT[1].control.data());
    // DESCEDIT works on the selected object, so the selection is set by hand here, without going
    // through select mode.
    editor->OSELEDIT = control;
    struct Case {
        bool ok;
        QString typed, expected;
    };
    // Accepted text loses the blanks at both ends, and its line break is stored as a carriage
    // return and line feed. The second row cancels and expects the result of the first, so the
    // rows depend on their order.
    for (const Case& c : {Case{true, "  Beloved\nMother ", "Beloved\r\nMother"},
                          Case{false, "ignored", "Beloved\r\nMother"}}) {
        editor->LCHANGE = false;
        test::onNextModal([c](QWidget* w) {
            auto* dialog = qobject_cast<EDITDESC1*>(w);
            ASSERT_NE(dialog, nullptr);
            dialog->field()->setPlainText(c.typed);
            const char* button = c.ok ? "PUSHBUTTON1" : "PUSHBUTTON2";
            dialog->findChild<QAbstractButton*>(QLatin1String(button))->click();
        });
        editor->DESCEDIT();
        // Holds in both rows: the design counts as changed even after Cancel, although the text
        // stays the same.
        EXPECT_TRUE(editor->LCHANGE);
        EXPECT_EQ(control->CTEXT(), c.expected);
        // The control and its slot each hold the text, and both must have the new one.
        EXPECT_EQ(editor->ALAYOUT[1].text, c.expected);
    }
}

}  // namespace
}  // namespace qf

#include "editorcontent_test.moc"
