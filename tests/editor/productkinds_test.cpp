// A product of the tests' own on the shared editor: an object kind with a
// letter the editor has never heard of, a merge hook and a print plan. The
// shared code loads, draws, moves, rebuilds and prints it all through the
// kind and the hooks.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include "common/settingsvalues.h"
#include "controls/canvascontrol.h"
#include "controls/canvascoords.h"
#include "controls/richtextcontrols.h"
#include "dialogs/designdialogs.h"
#include "dialogs/printdialog.h"
#include "editor/editorlaunch.h"
#include "editor/layouteditor.h"
#include "editor/pdfsheet.h"
#include "editor/printingshell.h"
#include "editor/printplan.h"
#include "editor/productextension.h"
#include "editor/selectionframe.h"
#include "editor/shippedfolder.h"
#include "editor/testkinds.h"
#include "harness/modal.h"
#include "harness/startfolderfixture.h"
#include "products/prayercards/prayercardsprofile.h"
#include "runtime/gui/messagebox.h"

namespace qf {
namespace {

// Navy is the colour written in the square's stored text, #000080, so a search for it finds the
// square. Dark green is the background of the empty rich text: its nine characters "  0100  0"
// read as 0, 100, 0, and 100 is 0x64.
constexpr QRgb kNavy = 0xff000080;
constexpr QRgb kDarkGreen = 0xff006400;

// Whether the square kind shows its control in preview (it then paints
// itself there, and the renderer must leave it out).
bool squareShownInPreview = false;

// The product's hooks: "NAME" in a copy of every rich text becomes
// "Smith", an empty text's background is drawn, and the plan is the test's.
class KindsExtension : public ProductExtension {
public:
    using ProductExtension::ProductExtension;

    // Works on the copy it is handed, never on the control, so the design keeps its "NAME" however
    // often it is printed. The slot numbers gathered here let a test prove which objects came
    // through the hook.
    void mergeDocument(const SnapshotObject& object, QTextDocument& copy,
                       bool& drawEmptyBackground) override {
        merged << object.slot;
        // A found cursor has the word selected, so insertText replaces it; a null cursor means the
        // text has no "NAME" and is left alone. Only the first occurrence is replaced.
        QTextCursor at = copy.find(QStringLiteral("NAME"));
        if (!at.isNull()) at.insertText(name);
        drawEmptyBackground = true;
    }
    void preparePlan(PrintPlan& plan, const PrintSettings&) override {
        // Calling an empty std::function would throw, so a test that sets no plan leaves the
        // editor's own plan as it is.
        if (plan_) plan_(plan);
    }

    QList<int> merged;
    // Read at each merge, not once per job, so a sequence can change it between two items.
    QString name = QStringLiteral("Smith");
    std::function<void(PrintPlan&)> plan_;
};

// The editor under test: it owns its set of kinds and hands it to the shared code through KINDS().
// The square is added after the LayoutEditor constructor has run; a KINDS() call inside that
// constructor would not reach this override, so the design must be loaded later than that.
class KindsEditor : public LayoutEditor {
public:
    KindsEditor(const ProductProfile& profile, const QString& key,
                shell::STANDARDSHELLWINDOW* shell)
        : LayoutEditor(profile, key, shell) {
        // The flag is passed on when the editor is built, so a test has to set it before open().
        kinds_.add(std::make_shared<test::SquareKind>(squareShownInPreview));
    }
    const ObjectKinds& KINDS() const override { return kinds_; }

private:
    ObjectKinds kinds_;
};

// The prayer-card profile with just its extension factory replaced, built once and kept for the
// whole run. Command, formats and chooser therefore stay those of prayer cards, and the tests open
// their design as any PC01 design.
const ProductProfile& kindsProfile() {
    static const ProductProfile profile = [] {
        ProductProfile p = prayerCardsProfile();
        p.extension = [](QObject* editor) { return new KindsExtension(editor); };
        return p;
    }();
    return profile;
}

// The text goes in unescaped, so it must hold no braces or backslashes. \fs24 counts half points
// and gives 12 point type.
QString rtf(const QString& text) {
    return QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 ") + text +
           QStringLiteral("\\par}");
}

// Builds the 80-character descriptor of a rich text: 4 + 38 characters, the background in columns
// 43 to 51, 20 blanks for the box in columns 52 to 71, then the last 9.
ObjectDescriptor richDescriptor(const QRect& box, const QString& background) {
    // leftJustified pads a short background but does not cut a long one; more than nine characters
    // would push the box out of its columns.
    ObjectDescriptor d(QStringLiteral(".RTF") + QString(38, u' ') + background.leftJustified(9) +
                       QString(20, u' ') + "L0000000R");
    d.setBox(box, ObjectDescriptor::Padding::Zeros);
    return d;
}

// Page 1 of a PDF in colour at `dpi`.
QImage colourPage(const QString& pdf, int dpi) {
    // The folder and the picture in it vanish on return, which is harmless because the image is
    // read into memory first.
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("page"));
    QProcess tool;
    // With -singlefile the tool adds no page number to the name, so the result is page.ppm
    // whatever the number of pages.
    tool.start(
        QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QStringLiteral("1"),
         QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, base});
    // A tool that is not installed, fails or needs more than a minute gives a null image, which
    // the caller has to check.
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0) return {};
    return QImage(base + QStringLiteral(".ppm")).convertToFormat(QImage::Format_RGB32);
}

// The text of a PDF, or of one of its pages.
QString pdfText(const QString& pdf, int page = 0) {
    // Page 0 stands for the whole document, since the tool counts pages from 1.
    QStringList arguments;
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
                  << QString::number(page);
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), arguments << pdf << QStringLiteral("-"));
    // Failure gives an empty string, in which no word is found. A check that a word is absent
    // therefore needs a check beside it that another word is present.
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0) return {};
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// Pixels near `colour` (each channel within 40), and their bounding box.
QRect colourBox(const QImage& image, QRgb colour, int* count = nullptr) {
    // Starts as a null rectangle, which adds nothing to a union, so the first hit becomes the box;
    // with no hit it stays null.
    QRect found;
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // The tolerance lets smoothed edges and colour conversion through. For navy, blue may
            // run from 89 to 167 while red and green stay below 40, so black text does not match.
            if (std::abs(qRed(p) - qRed(colour)) < 40 &&
                std::abs(qGreen(p) - qGreen(colour)) < 40 &&
                std::abs(qBlue(p) - qBlue(colour)) < 40) {
                found |= QRect(x, y, 1, 1);
                ++n;
            }
        }
    }
    if (count) *count = n;
    return found;
}

// Each test starts from a stored design of three objects: the square in slot 1, a rich text
// holding "NAME" in slot 2 and an empty rich text with a background in slot 3. SetUp only stores
// it; open() then brings it up through the shell's own command and chooser.
class ProductKinds : public test::StartFolderTest {
protected:
    // Canvas coordinates, in which y grows upwards: the square at 300 stands above the letter at
    // 150 and the empty text at 20. Pictures and mouse events need them converted first.
    static constexpr QRect kSquare{20, 300, 60, 60};
    static constexpr QRect kLetter{20, 150, 200, 60};
    static constexpr QRect kEmpty{20, 20, 100, 60};

    void SetUp() override {
        StartFolderTest::SetUp();
        ASSERT_TRUE(test::copyShippedData(dir_.path()));
        // TearDown restores these by position, so the order here and there must agree.
        settings_ = {GLPSETSIZ, GLPMFEDGE, GLRITEDGE};
        GLPSETSIZ = false;
        GLPMFEDGE = GLRITEDGE = true;
        // From here on the prayer-card command builds a KindsEditor, which is why this must happen
        // before open().
        registerProductEditor(kindsProfile(), [](const ProductProfile& p, const QString& key,
                                                 shell::STANDARDSHELLWINDOW& shell) {
            return new KindsEditor(p, key, &shell);
        });
        ObjectDescriptor square;
        square.setType(test::SquareKind::kLetter);
        square.setBox(kSquare, ObjectDescriptor::Padding::Zeros);
        // The blanks around the colour are there to show that the kind trims its text when
        // loading. addDesign answers 0 when it stored nothing.
        ASSERT_NE(test::addDesign("PC01", "Kinds", "2026010110:00:00",
                                  {{"OB1", square.text()},
                                   {"OT1", "  #000080  "},
                                   {"OB2", richDescriptor(kLetter, "").text()},
                                   {"OT2", rtf("Dear NAME")},
                                   {"OB3", richDescriptor(kEmpty, "  0100  0").text()}}),
                  0u);
    }
    void TearDown() override {
        // There is no shell when a test stopped before open() made one. The shell goes first, so
        // that its editor still has the test's settings and folder while it closes.
        if (shell_) {
            shell_->LQUITING = true;
            shell_.reset();
        }
        GLPSETSIZ = settings_[0];
        GLPMFEDGE = settings_[1];
        GLRITEDGE = settings_[2];
        // A global of this file, not a member of the fixture, so it would otherwise carry over
        // into the next test.
        squareShownInPreview = false;
        StartFolderTest::TearDown();
    }

    void open() {
        shell_ = test::shellPrintingTo(path("sheet.pdf"));
        // The cast proves that the registered KindsEditor was opened and not the product's own
        // editor. Waiting for exposure matters because the tests grab the canvas and send it mouse
        // events.
        editor_ = dynamic_cast<KindsEditor*>(
            test::openFromChooser(*shell_, "OPENPRAYERCARDS", QStringLiteral("Kinds")));
        ASSERT_TRUE(editor_);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor_));
    }
    KindsExtension* extension() const {
        return dynamic_cast<KindsExtension*>(editor_->EXTENSION());
    }

    // The slot whose text holds `text`, 0 when none.
    int slotHolding(const QString& text) const {
        // Slots count from 1, and those without a control or a known kind are passed over.
        // Searching by text lets a test find its object again after a rebuild, when an earlier
        // slot number may no longer fit.
        for (int n = 1; n <= ObjectSlots::kCount; ++n) {
            const Slot& slot = editor_->ALAYOUT.at(n);
            const ObjectKind* kind = editor_->KINDS().of(slot.descriptor);
            if (slot.control && kind && kind->text(slot.control).contains(text)) return n;
        }
        return 0;
    }
    QRect boxOf(int n) const {
        const QWidget* control = editor_->ALAYOUT.at(n).control;
        return QRect(canvasOrigin(control), control->size());
    }

    // Must be called before PRINTIT(), because the print dialog is modal and blocks the test until
    // this handler answers it. One call answers one dialog, so every print needs its own.
    void answerPrint(const QString& count) {
        test::onNextModal([=](QWidget* w) {
            auto* d = qobject_cast<PrintDialog*>(w);
            ASSERT_TRUE(d);
            d->countField()->setText(count);
            d->findChild<QRadioButton*>(QStringLiteral("RADIOBUTTON1"))->click();
            d->findChild<QPushButton*>("PUSHBUTTON1")->click();
        });
    }

    QPoint widgetPoint(const QPoint& c) const { return editor_->CANVAS()->toWidget(c); }

    QList<bool> settings_;
    std::unique_ptr<shell::STANDARDSHELLWINDOW> shell_;
    KindsEditor* editor_ = nullptr;
};

// Follows one design through its three outputs, the preview on screen, the recorded picture and
// the PDF, and checks that each draws the square in its place.
TEST_F(ProductKinds, NewLetterIsLoadedDrawnAndPrinted) {
    open();
    const Slot& slot = editor_->ALAYOUT.at(1);
    ASSERT_TRUE(slot.control);
    EXPECT_EQ(slot.control->property(kWindowIdProperty).toInt(), 5001);
    EXPECT_EQ(slot.text, "#000080");  // the kind trims its text on loading

    // Preview: the control is hidden there, so the renderer draws the square.
    editor_->FORMVIEW();
    const QImage screen = editor_->CANVAS()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The conversion needs the canvas height to turn the upward y into the downward y of a widget.
    // The screen shows one pixel per canvas unit, so the boxes must match exactly.
    const QRect shown = canvasToWidget(kSquare, editor_->NTOPY);
    EXPECT_EQ(colourBox(screen, kNavy), shown);

    // The design picture at 600 dpi.
    const rt::DesignPicture picture = editor_->METAGET();
    // The canvas has 96 units to the inch, so 600 dpi enlarges by 6.25: a width of 60 becomes 375
    // pixels. Rounding at the edges accounts for the tolerance of 2.
    const double scale = 600.0 / 96.0;
    QImage page(int(editor_->NENDX * scale), int(editor_->NTOPY * scale), QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        // The painter must be gone before the page is read, hence the inner block.
        QPainter painter(&page);
        picture.play(painter, QRectF(page.rect()));
    }
    const QRect big = colourBox(page, kNavy);
    EXPECT_NEAR(big.left(), shown.left() * scale, 2);
    EXPECT_NEAR(big.top(), shown.top() * scale, 2);
    EXPECT_NEAR(big.width(), shown.width() * scale, 2);

    // Printed: the square, the merged text and the empty text's background
    // box; the control keeps its own text and the design stays unchanged.
    const QString before = editor_->KINDS()
                               .of(editor_->ALAYOUT.at(2).descriptor)
                               ->text(editor_->ALAYOUT.at(2).control);
    // A single position puts one item on the sheet; with more, colourBox would return one box
    // around all the squares.
    extension()->plan_ = [](PrintPlan& plan) { plan.positions = {1}; };
    answerPrint("1");
    editor_->PRINTIT();
    EXPECT_EQ(test::pdfInfo(path("sheet.pdf")).pages, 1);
    const QString text = pdfText(path("sheet.pdf"));
    EXPECT_TRUE(text.contains("Dear Smith")) << text.toStdString();
    EXPECT_FALSE(text.contains("NAME"));
    const QImage sheet = colourPage(path("sheet.pdf"), 50);
    ASSERT_FALSE(sheet.isNull());
    int navy = 0, green = 0;
    const QRect square = colourBox(sheet, kNavy, &navy);
    const QRect box = colourBox(sheet, kDarkGreen, &green);
    // The floor of 100 pixels keeps a few stray blended pixels from passing for a printed shape.
    EXPECT_GT(navy, 100);
    EXPECT_GT(green, 100);
    // The canvas is played into the item's (SUBW - 0.5) x (SUBH - 0.5) inches.
    const double squeeze = (editor_->APRINTS.SUBW() - 0.5) / editor_->NENDX /
                           ((editor_->APRINTS.SUBH() - 0.5) / editor_->NTOPY);
    // The canvas is stretched separately in each direction, so a printed square need not be
    // square. If 300 x 400 units filled 2 x 3 inches, for example, its width over height would be
    // (2 / 300) / (3 / 400), about 0.89.
    EXPECT_NEAR(double(square.width()) / square.height(), squeeze, 0.1);
    // The box of the 100 x 60 text is drawn 96 x 58 units, a ratio of about 1.66 before the same
    // stretching.
    EXPECT_NEAR(double(box.width()) / box.height(), 96.0 / 58 * squeeze, 0.2);
    EXPECT_LT(square.bottom(), box.top());  // the square above, as on the canvas
    EXPECT_EQ(editor_->KINDS()
                  .of(editor_->ALAYOUT.at(2).descriptor)
                  ->text(editor_->ALAYOUT.at(2).control),
              before);
    EXPECT_TRUE(before.contains("NAME"));
    // Merging and printing must not mark the design as changed.
    EXPECT_FALSE(editor_->LCHANGE);
    EXPECT_TRUE(extension()->merged.contains(2));
    EXPECT_TRUE(extension()->merged.contains(3));
}

TEST_F(ProductKinds, ShownControlPaintsItselfOnScreen) {
    squareShownInPreview = true;
    open();
    editor_->FORMVIEW();
    ASSERT_TRUE(editor_->ALAYOUT.at(1).control->isVisible());
    const QImage screen = editor_->CANVAS()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int navy = 0;
    colourBox(screen, kNavy, &navy);
    EXPECT_EQ(navy, 0);  // left to its control, which here paints nothing
    // Paper still gets it.
    const rt::DesignPicture picture = editor_->METAGET();
    // One pixel per canvas unit this time, so the square's box can be compared exactly.
    QImage page(editor_->NENDX, editor_->NTOPY, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        picture.play(painter, QRectF(page.rect()));
    }
    EXPECT_EQ(colourBox(page, kNavy), canvasToWidget(kSquare, editor_->NTOPY));
}

TEST_F(ProductKinds, FixedSizeObjectHasNoHandlesAndMovesWhenDragged) {
    open();
    editor_->EDITLAYOUT();
    QWidget* control = editor_->ALAYOUT.at(1).control;
    editor_->SETRECT(control);
    ASSERT_TRUE(editor_->ORECT);
    EXPECT_FALSE(editor_->ORECT->sizable);
    const QImage canvas = editor_->CANVAS()->grab().toImage();
    // The frame still answers where each handle would lie although it is not sizable, so the test
    // can look at those very places.
    for (DragPart part :
         {DragPart::Top, DragPart::Right, DragPart::Bottom, DragPart::Left, DragPart::Corner}) {
        const QRect handle = canvasToWidget(editor_->ORECT->handle(part), editor_->NTOPY);
        int black = 0;
        for (int y = handle.top(); y <= handle.bottom(); ++y)
            for (int x = handle.left(); x <= handle.right(); ++x)
                black += (canvas.pixel(x, y) & RGB_MASK) == 0;
        // Some black is allowed, as the frame's own lines may cross the spot; only a solid black
        // block counts as a handle.
        EXPECT_LT(black, handle.width() * handle.height()) << int(part);
        // No sizing pointer over where a handle would be.
        const QPoint over = widgetPoint(editor_->ORECT->handle(part).center());
        QMouseEvent hover(QEvent::MouseMove, over, editor_->CANVAS()->mapToGlobal(over),
                          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(editor_->CANVAS(), &hover);
        EXPECT_EQ(editor_->CANVAS()->cursor().shape(), Qt::ArrowCursor) << int(part);
    }
    const QPoint from = kSquare.center();
    const QPoint to = from + QPoint(30, -40);
    QTest::mousePress(editor_->CANVAS(), Qt::LeftButton, {}, widgetPoint(from));
    // A move event names no button as its cause but lists the left one as held down, and that is
    // what makes it a drag.
    QMouseEvent move(QEvent::MouseMove, widgetPoint(to),
                     editor_->CANVAS()->mapToGlobal(widgetPoint(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(editor_->CANVAS(), &move);
    QTest::mouseRelease(editor_->CANVAS(), Qt::LeftButton, {}, widgetPoint(to));
    // Up is positive on the canvas, so -40 moves the square down: from 20, 300 to 50, 260, its
    // size unchanged.
    const QRect moved = kSquare.translated(30, -40);
    EXPECT_EQ(boxOf(1), moved);
    ObjectDescriptor expected = editor_->ALAYOUT.at(1).descriptor;
    expected.setBox(moved, ObjectDescriptor::Padding::Blanks);
    EXPECT_EQ(editor_->ALAYOUT.at(1).descriptor.field(52, 20), expected.field(52, 20));
    // Four numbers, each five characters wide and filled with blanks, although the design was
    // stored with zeros. The literal text keeps this check independent of setBox.
    EXPECT_EQ(editor_->ALAYOUT.at(1).descriptor.field(52, 20),
              QStringLiteral("   50  260   60   60"));
    EXPECT_TRUE(editor_->LCHANGE);
}

// A rebuild takes what the controls hold, text and box, as a save would.
TEST_F(ProductKinds, ChangeHeldInAControlSurvivesARebuild) {
    open();
    editor_->EDITLAYOUT();
    const int n = slotHolding("Dear NAME");
    ASSERT_GT(n, 0);
    auto* rich = qobject_cast<RICHEDIT20*>(editor_->ALAYOUT.at(n).control);
    ASSERT_TRUE(rich);
    // Text and box are changed on the control alone, so the slot's descriptor still has the old
    // box until a rebuild collects the new one.
    rich->VALUE(rtf("Changed in the control"));
    const QRect box(40, 120, 180, 70);
    placeOnCanvas(rich, box.topLeft(), box.size());

    // The steps run in this order on the same editor, the second starting from what the first left
    // behind. That is why the second looks its object up by text instead of using a slot number.
    struct Step {
        const char* name;
        std::function<void()> run;
    } steps[] = {
        {"to the front",
         [&] {
             editor_->OSELEDIT = editor_->ALAYOUT.at(1).control;
             editor_->MOVETOFRONT();
         }},
        {"delete another",
         [&] {
             editor_->OSELEDIT = editor_->ALAYOUT.at(slotHolding("#000080")).control;
             editor_->DELETEOBJECT();
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        const int now = slotHolding("Changed in the control");
        ASSERT_GT(now, 0);
        EXPECT_EQ(boxOf(now), box);
        EXPECT_EQ(editor_->ALAYOUT.at(now).descriptor.box(), box);
    }
    EXPECT_EQ(slotHolding("#000080"), 0);
}

// The product's plan: only the second position, on Legal paper; the sheet
// count follows the positions. A plan with no position prints nothing.
TEST_F(ProductKinds, ProductPlanSetsPositionsAndPaper) {
    open();
    extension()->plan_ = [](PrintPlan& plan) {
        plan.positions = {2};
        plan.standardPaper = QPageSize::Legal;
    };
    // Three items at one position per sheet need three sheets.
    answerPrint("3");
    editor_->PRINTIT();
    const test::PdfInfo info = test::pdfInfo(path("sheet.pdf"));
    EXPECT_EQ(info.pages, 3);
    // Legal paper is 8.5 x 14 inches, 612 x 1008 points at 72 to the inch. Taking the smaller and
    // the larger side makes the check independent of the orientation.
    EXPECT_NEAR(std::min(info.pageSize.width(), info.pageSize.height()), 612, 1);
    EXPECT_NEAR(std::max(info.pageSize.width(), info.pageSize.height()), 1008, 1);

    // Without this the file of the first print would still be there and the last check could not
    // tell whether anything was written.
    QFile::remove(path("sheet.pdf"));
    extension()->plan_ = [](PrintPlan& plan) { plan.positions.clear(); };
    answerPrint("3");
    rt::MessageScript script;
    editor_->PRINTIT();
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_TRUE(script.shown()[0].text.contains("nothing was printed"));
    EXPECT_FALSE(QFile::exists(path("sheet.pdf")));
}

// A sequence job from the editor: five items over the plan's four
// positions, each item's design readied by its number before its picture
// is taken; two sheets, one copy.
TEST_F(ProductKinds, SequenceJobPrintsEachItemOnce) {
    open();
    extension()->plan_ = [](PrintPlan& plan) { plan.positions = {1, 2, 3, 4}; };
    PrintRequest request;
    request.NFORM = 1;
    request.landscape = editor_->APRINTS.isLandscape();
    request.copies = 2;  // a sequence prints each item once
    // Both directions fill the first sheet with four items and leave one for the second: item 5
    // going forwards, item 1 in reverse.
    for (const bool reverse : {false, true}) {
        SCOPED_TRACE(reverse);
        QList<int> asked;
        rt::MessageScript script;
        // Called with each item's number before its picture is taken. The name set here is what
        // mergeDocument then puts into that item's text.
        EXPECT_TRUE(editor_->printSequence(request, 5, reverse, [&](int number) {
            asked << number;
            extension()->name = QStringLiteral("Item%1").arg(number);
        }));
        EXPECT_TRUE(script.shown().isEmpty());
        const QList<int> order = reverse ? QList<int>{5, 4, 3, 2, 1} : QList<int>{1, 2, 3, 4, 5};
        EXPECT_EQ(asked, order);
        EXPECT_TRUE(editor_->OPRNTR.isNull());
        // Five items over four positions make two sheets; had the two copies been honoured there
        // would be four.
        EXPECT_EQ(test::pdfInfo(path("sheet.pdf")).pages, 2);
        const QString first = pdfText(path("sheet.pdf"), 1);
        const QString second = pdfText(path("sheet.pdf"), 2);
        const int last = reverse ? 1 : 5;
        for (int n = 1; n <= 5; ++n) {
            const QString item = QStringLiteral("Item%1").arg(n);
            EXPECT_EQ(first.count(item), n == last ? 0 : 1) << n;
            EXPECT_EQ(second.count(item), n == last ? 1 : 0) << n;
        }
    }
    // The control's text stays as loaded.
    EXPECT_TRUE(editor_->KINDS()
                    .of(editor_->ALAYOUT.at(2).descriptor)
                    ->text(editor_->ALAYOUT.at(2).control)
                    .contains("NAME"));
}

}  // namespace
}  // namespace qf
