// The procession-tag editor: its die-cut guides measured on the canvas, the
// editor opened from the shell (chooser, menus, captions, saving, text
// mode), its print dialog's forms and the tags of a printed sheet.
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <cstdlib>
#include <vector>

#include "controls/canvascoords.h"
#include "controls/editorprompts.h"
#include "controls/picturecontrols.h"
#include "editor/formatarray.h"
#include "editor/objectdescriptor.h"
#include "editor/pdfsheet.h"
#include "editor/printplan.h"
#include "products/hangers/hangersextension.h"
#include "products/hangers/hangersprofile.h"
#include "products/productshell.h"
#include "shell/shelltoolbar.h"

namespace qf {
namespace {

bool isGuideGrey(const QImage& image, int x, int y) {
    const QRgb p = image.pixel(x, y);
    return qRed(p) == 242 && qGreen(p) == 242 && qBlue(p) == 242;
}

bool isWhite(const QImage& image, int x, int y) {
    return image.pixel(x, y) == qRgb(255, 255, 255);
}

// Dark pixels of row y (or of column x when `column`) from `from` to `to`.
int darkRun(const QImage& image, bool column, int at, int from, int to) {
    int dark = 0;
    for (int i = from; i <= to; ++i)
        if (test::isDark(image, column ? at : i, column ? i : at)) ++dark;
    return dark;
}

// A procession-tag editor without a shell whose canvas is `canvas` pixels
// and whose item is `itemWidth` inches wide.
struct TagCanvas {
    LayoutEditor editor{hangersProfile(), QStringLiteral("HA030"), nullptr};
    TagCanvas(const QString& format, const QSize& canvas, double itemWidth) {
        editor.setCanvasSize(canvas);
        editor.CFORMAT = format;
        editor.APRINTS.set(FormatArray::kSUBW, itemWidth);
    }
};

// The worked examples of the guides: one hole on a 3-inch tag of 300
// pixels, two on a 6-inch tag of 602 pixels (100.33 pixels an inch, inch
// scale 100), and a 2.5-inch tag of 254 pixels whose band (25) comes from
// the unrounded 101.6 pixels an inch, not from the inch scale 102.
TEST(DieCutGuides, WorkedExamplesMeasuredOnTheCanvas) {
    constexpr int kHigh = 900;
    const struct {
        const char* format;
        int wide;
        double inches;
        int band;
        QList<int> holes;  // centre columns; the last of two slits to the right
        int radius, diameter, slitTop, holeBottom;  // below the top edge
        int centreLine;                             // -1: none
        int lower;                                  // above the bottom edge
    } cases[] = {
        {"HA01", 300, 3, 25, {150}, 62, 125, 125, 187, -1, 250},
        {"HA03", 300, 3, 25, {150}, 62, 125, 125, 187, -1, 225},
        {"HA02", 602, 6, 25, {150, 450}, 62, 125, 125, 187, 301, 250},
        {"HA04", 602, 6, 25, {150, 450}, 62, 125, 125, 187, 301, 225},
        {"HA03", 254, 2.5, 25, {127}, 63, 127, 127, 191, -1, 229},
        {"HA07", 300, 3, 25, {150}, 62, 125, 125, 187, -1, 225},  // drawn as HA03
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.wide));
        TagCanvas tag(QString::fromLatin1(c.format), QSize(c.wide, kHigh), c.inches);
        const QImage image = test::canvasImage(tag.editor);
        ASSERT_EQ(image.size(), QSize(c.wide, kHigh));
        const int w = c.wide;

        // The band: lines `band` pixels wide whose centres lie half a band
        // (rounded down) in from each edge, in canvas pixels.
        const int half = c.band / 2;
        const auto inBand = [&](int at, int length) {
            return std::abs(at - half) <= half || std::abs(at - (length - half)) <= half;
        };
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(isGuideGrey(image, x, kHigh / 2), inBand(x, w)) << "column " << x;
        const int clear = w - c.band - 3;  // a column no hole or line crosses
        for (int row = 0; row < 40; ++row)
            for (int r : {row, kHigh - 1 - row})
                EXPECT_EQ(isGuideGrey(image, clear, r), inBand(kHigh - 1 - r, kHigh)) << r;

        // Filled holes, each box `diameter` pixels high and wide; the side
        // away from its slit ends where the box does.
        const int top = c.holeBottom - c.diameter;
        const int middle = top + c.diameter / 2;
        for (int i = 0; i < c.holes.size(); ++i) {
            const int x = c.holes[i];
            const bool slitRight = i == 1;
            SCOPED_TRACE(x);
            EXPECT_TRUE(isGuideGrey(image, x, middle));
            EXPECT_TRUE(isWhite(image, x, top - 1));
            EXPECT_TRUE(isGuideGrey(image, x, top));
            EXPECT_TRUE(isGuideGrey(image, x, c.holeBottom - 1));
            EXPECT_TRUE(isWhite(image, x, c.holeBottom));
            const int side = slitRight ? x - c.radius : x + c.radius;
            const int outside = slitRight ? side - 1 : side + 1;
            EXPECT_TRUE(isGuideGrey(image, side, middle));
            EXPECT_TRUE(isWhite(image, outside, middle));
            // The slit from the hole's side at its centre height to the
            // nearer edge at the height of its bottom.
            const QPoint from(slitRight ? x + c.radius : x - c.radius, c.slitTop - 1);
            const QPoint to(slitRight ? w : 0, c.holeBottom - 1);
            const QPoint along = (from + to) / 2;
            EXPECT_TRUE(isGuideGrey(image, along.x(), along.y())) << along.x() << "," << along.y();
            EXPECT_TRUE(isWhite(image, along.x(), along.y() - 12));
        }

        // Dashed black lines: down the middle of the two-hole formats, and
        // across at the lower guide's height.
        const int row = kHigh - 1 - c.lower;
        const int across = darkRun(image, false, row, 0, w - 1);
        EXPECT_GT(across, w / 3);
        EXPECT_LT(across, w - 10);  // broken, not solid
        for (int y : {row - 3, row + 3}) EXPECT_LE(darkRun(image, false, y, 0, w - 1), 1) << y;
        const int middleColumn = c.centreLine < 0 ? w / 2 : c.centreLine;
        const int down = darkRun(image, true, middleColumn, 0, kHigh - 1);
        if (c.centreLine < 0) {
            EXPECT_LE(down, 1);  // the lower line's crossing
        } else {
            EXPECT_GT(down, kHigh / 3);
            EXPECT_LT(down, kHigh - 10);
            EXPECT_LE(darkRun(image, true, c.centreLine - 2, 0, kHigh - 1), 1);
            EXPECT_LE(darkRun(image, true, c.centreLine + 2, 0, kHigh - 1), 1);
        }
    }
}

TEST(DieCutGuides, NoItemWidthLeavesOutTheGuidesButNotTheDesign) {
    TagCanvas tag(QStringLiteral("HA03"), QSize(300, 900), 0);
    tag.editor.OADPOINT = QPoint(40, 500);
    tag.editor.ADDRTEXTFIELD();
    auto* rich = qobject_cast<MULTIRICH*>(tag.editor.ALAYOUT[1].control.data());
    ASSERT_NE(rich, nullptr);
    rich->setPlainText(QStringLiteral("In loving memory"));
    tag.editor.FORMVIEW();
    const QImage image = test::canvasImage(tag.editor);
    const QRect box = canvasToWidget(tag.editor.ALAYOUT[1].descriptor.box(), image.height());
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (box.contains(x, y))
                dark += test::isDark(image, x, y);
            else
                ASSERT_TRUE(isWhite(image, x, y)) << x << "," << y;
        }
    EXPECT_GT(dark, 0);  // the text, painted in preview
}

TEST(DieCutGuides, DesignPictureCarriesNone) {
    TagCanvas tag(QStringLiteral("HA02"), QSize(300, 400), 3);
    tag.editor.OADPOINT = QPoint(120, 200);
    tag.editor.ADDDESC90();
    ASSERT_EQ(tag.editor.ALAYOUT.filledCount(), 1);
    const QRect text = tag.editor.ALAYOUT[1].descriptor.box();
    const rt::DesignPicture picture = tag.editor.METAGET();
    ASSERT_FALSE(picture.isNull());
    // At 600 dpi, six device pixels to a canvas pixel.
    constexpr int kTimes = 6;
    QImage image(QSize(300, 400) * kTimes, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        picture.play(painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
    }
    const QRect textOnImage(text.x() * kTimes, (400 - text.y() - text.height()) * kTimes,
                            text.width() * kTimes, text.height() * kTimes);
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == qRgb(255, 255, 255)) continue;
            ASSERT_TRUE(textOnImage.contains(x, y)) << x << "," << y;
            if (qGray(line[x]) < 128) ++dark;
        }
    }
    EXPECT_GT(dark, 0);
}

// --- the print plan --------------------------------------------------------

// The plan of a print of `form` on `format`, as the editor prepares it.
PrintPlan tagPlan(const FormatArray& format, int form) {
    FormatArray sheet = format;
    HangersExtension hooks(nullptr);
    hooks.prepareSheet(sheet, QStringLiteral("HA01"), form, false);
    PrintRequest request;
    request.NFORM = form;
    PrintPlan plan = PrintPlan::make(sheet, QStringLiteral("HA01"), request, PrintSettings());
    hooks.preparePlan(plan, PrintSettings());
    return plan;
}

TEST(TagPrintPlan, PositionsOfEachFormWhateverTheItemsPerSheet) {
    const struct {
        int form, itemsPerSheet;
        std::vector<int> positions;
        int sheetsForFive;
    } cases[] = {
        {1, 2, {1, 2}, 3}, {1, 0, {1}, 5}, {1, 11, {1}, 5},      {2, 2, {1}, 5},
        {2, 4, {1}, 5},    {2, 0, {1}, 5}, {3, 2, {1}, 5},       {3, 4, {1, 3, 4}, 2},
        {3, 1, {1}, 5},    {4, 2, {2}, 5}, {4, 4, {2, 3, 4}, 2}, {4, 1, {}, 0},
    };
    for (const auto& c : cases) {
        FormatArray format;
        format.set(FormatArray::kNSUB, c.itemsPerSheet);
        const PrintPlan plan = tagPlan(format, c.form);
        EXPECT_EQ(std::vector<int>(plan.positions.cbegin(), plan.positions.cend()), c.positions)
            << c.form << " on " << c.itemsPerSheet;
        EXPECT_EQ(plan.sheetsFor(5), c.sheetsForFive) << c.form << " on " << c.itemsPerSheet;
    }
}

// A tag at (0.5, 1.0) inches, 3.5 x 9 inches, on a printable page 6600
// dots high: placed at its full size less a quarter inch at the left and
// the bottom, each axis by its own resolution.
TEST(TagPrintPlan, FullSizeWithAQuarterInchEdge) {
    FormatArray format;
    format.set(1, 0.5);
    format.set(2, 1.0);
    format.set(FormatArray::kSUBW, 3.5);
    format.set(FormatArray::kSUBH, 9.0);
    format.set(FormatArray::kNSUB, 1);
    const struct {
        int dpiX, dpiY;
        QRect rect;  // left, top, width, height in dots
    } cases[] = {
        {600, 600, QRect(150, 750, 2100, 5400)},
        {300, 600, QRect(75, 750, 1050, 5400)},
        {600, 300, QRect(150, 6600 - 225 - 2700, 2100, 2700)},
    };
    for (const auto& c : cases) {
        const PrintPlan plan = tagPlan(format, 1);
        EXPECT_EQ(plan.place(1, c.dpiX, c.dpiY, QSize(5100, 6600)).rect, c.rect)
            << c.dpiX << " x " << c.dpiY;
    }
    // The single tag's own width makes the sheet.
    format.set(FormatArray::kFWID, 8.5);
    format.set(FormatArray::kFHIG, 11.0);
    PrintSettings setsPaper;
    setsPaper.setPaperSize = true;
    FormatArray sheet = format;
    HangersExtension(nullptr).prepareSheet(sheet, QStringLiteral("HA01"), 2, false);
    const PrintPlan single = PrintPlan::make(sheet, QStringLiteral("HA01"), {}, setsPaper);
    EXPECT_EQ(single.paperLength, 2794);
    EXPECT_EQ(single.paperWidth, 889);
}

// --- from the shell -----------------------------------------------------------

class HangersEditorTest : public test::ProductShellTest {
protected:
    void SetUp() override {
        ProductShellTest::SetUp();
        openProduct(hangersProfile());
    }
    bool menuEnabled(int id) const {
        QAction* a = shell_->MENU()->item(id);
        return a && a->isEnabled();
    }
    // Closes an editor whose changes are dropped and cancels the chooser
    // it brings back; answers the format that chooser had chosen.
    QString closeAndCancel(LayoutEditor* e) {
        e->LCHANGE = false;
        QString format;
        test::onNextModal([&format](QWidget* w) {
            auto* chooser = qobject_cast<DLGSELECTLAYOUT*>(w);
            if (!chooser) return;
            if (QListWidgetItem* current = chooser->formatList()->currentItem())
                format = current->data(Qt::UserRole).toString().trimmed();
            chooser->reject();
        });
        e->close();
        settle();
        return format;
    }
};

TEST_F(HangersEditorTest, MenuItemOpensTheChooserOnTheDefaultFormat) {
    QAction* item = shell_->MENU()->item(28611);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("Funeral Procession &Tags"));
    QString title, opening;
    test::onNextModal([&](QWidget* w) {
        auto* chooser = qobject_cast<DLGSELECTLAYOUT*>(w);
        ASSERT_NE(chooser, nullptr);
        title = chooser->windowTitle();
        if (auto* editor = qobject_cast<LayoutEditor*>(chooser->parentWidget()))
            opening = editor->CFORMAT;
        test::selectFormat(chooser->formatList(), opening);
        chooser->findChild<QAbstractButton*>("PUSHBUTTON5")->click();  // new design
    });
    item->trigger();
    EXPECT_EQ(title, QStringLiteral("Select a Procession Tag"));
    EXPECT_EQ(opening, QStringLiteral("HA03"));  // the menu item's key
    LayoutEditor* e = current();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->objectName(), QStringLiteral("HANGERS"));
    EXPECT_EQ(e->CFORMAT, QStringLiteral("HA03"));
    EXPECT_FALSE(menuEnabled(28611));
    EXPECT_EQ(GCLASTFORMATHA, QStringLiteral("HA03"));
    EXPECT_EQ(e->windowTitle(), QStringLiteral("Procession Tag, ") + e->APRINTS.FODE().trimmed() +
                                    QStringLiteral("  -  "));

    // A new design opens with the shared add menu, frame image included.
    auto* popup = e->findChild<ContextMenu*>();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->menuClass(), QStringLiteral("DMENU"));
    EXPECT_TRUE(popup->isVisible());
    ASSERT_NE(popup->item(28491), nullptr);
    popup->close();

    // Select and background mode set the tag menu: no frame image, and the
    // number-field and stub items, which have no operation, greyed.
    e->EDITLAYOUT();
    EXPECT_EQ(e->CONTEXTMENU, QStringLiteral("DAMENU"));
    ContextMenu tagMenu(e->CONTEXTMENU, e);
    for (int id : {28298, 28299, 28301, 28302}) EXPECT_TRUE(tagMenu.item(id)->isEnabled()) << id;
    for (int id : {28304, 28305, 28306, 28307}) EXPECT_FALSE(tagMenu.item(id)->isEnabled()) << id;
    rt::MessageScript yes;
    yes.answer(rt::MessageAnswer::Yes);
    ASSERT_TRUE(e->EDITBACK());
    EXPECT_EQ(e->CONTEXTMENU, QStringLiteral("DAMENU"));

    // Guides in every mode: the hole at the middle of the 3.5-inch tag and
    // the lower line 2.25 inches up.
    int mode = 0;
    for (const QImage& canvas : canvasInEveryMode(*e)) {
        SCOPED_TRACE(++mode);
        EXPECT_TRUE(isGuideGrey(canvas, 175, 124));
        EXPECT_GT(darkRun(canvas, false, canvas.height() - 1 - 225, 100, 250), 50);
    }
}

TEST_F(HangersEditorTest, SavedOneSidedTagNamesItsStockAndOpensASecondEditorFromRecent) {
    LayoutEditor* e = openFromMenu(QStringLiteral("HA01"));
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->CFORMAT, QStringLiteral("HA01"));
    const QString stock = e->APRINTS.FODE().trimmed();
    ASSERT_FALSE(stock.isEmpty());
    e->OADPOINT = QPoint(30, 300);
    e->ADDRTEXTFIELD();
    ASSERT_TRUE(saveAs(*e, QStringLiteral("Smith")));
    EXPECT_EQ(e->windowTitle(), QStringLiteral("Procession Tag, ") + stock + "  -  Smith");
    EXPECT_EQ(storedFormats().value(QStringLiteral("Smith")).toString(), QStringLiteral("HA01"));
    // The menu rebuilt by the save keeps the product's item off while its
    // editor is open, and the item of the design it has open; another
    // recent design of the product still opens a second one.
    EXPECT_FALSE(menuEnabled(28611));
    EXPECT_FALSE(menuEnabled(13001));
    ASSERT_TRUE(saveAs(*e, QStringLiteral("Brown")));
    EXPECT_FALSE(menuEnabled(13001));
    ASSERT_EQ(shell_->MENU()->item(13002)->text(), QStringLiteral("Procession Tag - Smith"));
    ASSERT_TRUE(menuEnabled(13002));
    shell_->MENU()->item(13002)->trigger();
    ASSERT_EQ(shell_->ACHILDWINDOWS.size(), 2);
    LayoutEditor* again = current();
    ASSERT_NE(again, e);
    EXPECT_EQ(again->objectName(), QStringLiteral("HANGERS"));
    EXPECT_EQ(again->windowTitle(), QStringLiteral("Procession Tag, ") + stock + "  -  Smith");
    EXPECT_EQ(GCLASTLAYOUTHA, QStringLiteral("Smith"));
}

TEST_F(HangersEditorTest, TwoSidedTagKeepsItsOpeningCaption) {
    LayoutEditor* e = openFromMenu(QStringLiteral("HA02"));
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->CFORMAT, QStringLiteral("HA02"));
    const QString opening = QStringLiteral("Procession Tag - ");
    EXPECT_EQ(e->windowTitle(), opening);
    e->OADPOINT = QPoint(30, 300);
    e->ADDRTEXTFIELD();
    e->OADPOINT = QPoint(300, 300);
    e->ADDDESC90();
    {
        // Closing with changes asks first; Cancel keeps the window.
        rt::MessageScript ask;
        ask.answer(rt::MessageAnswer::Cancel);
        EXPECT_FALSE(e->QUERYCLOSE());
        ASSERT_EQ(ask.shown().size(), 1);
        EXPECT_EQ(ask.shown()[0].caption, QStringLiteral("Changes to Hangers"));
    }
    ASSERT_TRUE(saveAs(*e, QStringLiteral("Jones")));
    EXPECT_EQ(e->windowTitle(), opening);
    EXPECT_EQ(storedFormats().value(QStringLiteral("Jones")).toString(), QStringLiteral("HA02"));
    e->EDITLAYOUT();
    e->OSELEDIT = e->ALAYOUT[1].control;
    e->DELETEOBJECT();
    EXPECT_EQ(e->ALAYOUT.filledCount(), 1);
    EXPECT_EQ(e->windowTitle(), opening);
    // Closing brings the chooser back on the last format.
    EXPECT_EQ(closeAndCancel(e), QStringLiteral("HA02"));
    EXPECT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
    EXPECT_TRUE(menuEnabled(28611));
}

TEST_F(HangersEditorTest, TextModeSelectsTheFirstRichTextAndOffersNoPrayer) {
    LayoutEditor* e = openFromMenu();
    ASSERT_NE(e, nullptr);
    e->OADPOINT = QPoint(300, 100);
    e->ADDDESC90();
    QWidget* rotated = e->ALAYOUT[1].control;
    e->OSELEDIT = rotated;
    e->EDITFORM();
    EXPECT_EQ(e->OSELEDIT.data(), rotated);  // no rich text: unchanged
    e->EDITLAYOUT();
    e->OADPOINT = QPoint(30, 60);
    e->ADDRTEXTFIELD();
    e->OADPOINT = QPoint(30, 400);
    e->ADDRTEXTFIELD();
    QWidget* first = e->ALAYOUT[2].control;
    ASSERT_NE(qobject_cast<MULTIRICH*>(first), nullptr);
    e->OSELEDIT = e->ALAYOUT[3].control;
    e->EDITFORM();
    EXPECT_EQ(e->OSELEDIT.data(), first);
    QAction* prayer = shell_->TOOLBAR()->item(SelectPrayerItem);
    ASSERT_NE(prayer, nullptr);
    EXPECT_FALSE(prayer->isEnabled());
}

// The text redraw repaints the texts and leaves the pictures alone.
TEST_F(HangersEditorTest, TextRedrawRepaintsAllButThePictures) {
    ObjectDescriptor d;
    d.setType(ObjectDescriptor::kPicture);
    d.setBox(QRect(200, 20, 40, 40), ObjectDescriptor::Padding::Zeros);
    ASSERT_NE(test::addDesign("HA03", "Corner", "2026010110:00:00",
                              {{"OB1", d.text()}, {"OT1", blackPicture(QSize(8, 8))}}),
              0u);
    LayoutEditor* e = openFromMenu(QStringLiteral("HA03"), QStringLiteral("Corner"));
    ASSERT_NE(e, nullptr);
    e->OADPOINT = QPoint(20, 300);
    e->ADDRTEXTFIELD();
    e->OADPOINT = QPoint(150, 300);
    e->ADDDESC90();
    QWidget* picture = e->ALAYOUT[1].control;
    ASSERT_NE(qobject_cast<ACONTROL*>(picture), nullptr);
    QList<QWidget*> texts = {e->ALAYOUT[2].control, e->ALAYOUT[3].control};
    ASSERT_TRUE(texts[0] && texts[1]);
    QApplication::processEvents();

    struct Painted : QObject {
        QMap<QObject*, int> count;
        bool eventFilter(QObject* o, QEvent* ev) override {
            if (ev->type() == QEvent::Paint) ++count[o];
            return false;
        }
    } painted;
    for (QWidget* w : {picture, texts[0], texts[1]}) w->installEventFilter(&painted);
    ASSERT_TRUE(QMetaObject::invokeMethod(e->EXTENSION(), "__REDRAWTEXT"));
    QApplication::processEvents();
    EXPECT_GT(painted.count.value(texts[0]), 0);
    EXPECT_GT(painted.count.value(texts[1]), 0);
    EXPECT_EQ(painted.count.value(picture), 0);
}

// The procession tags' forms in their print dialog, as the editor opens it.
TEST_F(HangersEditorTest, PrintDialogFormsCountsAndCopies) {
    const PrintDialogKind* kind = printDialogKind(hangersProfile().printDialogClass);
    ASSERT_NE(kind, nullptr);
    const auto open = [&](const QString& format, int nsub) {
        PrintDialogInput in;
        in.format = format;
        in.itemsPerSheet = nsub;
        in.NCARDS = 2;
        in.forms = hangersProfile().forms(format);
        return std::make_unique<PrintDialog>(*kind, shell_.get(), in, shell_->PRINTER());
    };
    const auto radio = [](PrintDialog& d, int n) {
        return d.findChild<QRadioButton*>(QStringLiteral("RADIOBUTTON%1").arg(n));
    };
    const auto print = [](PrintDialog& d, const QString& count) {
        d.countField()->setText(count);
        d.findChild<QPushButton*>("PUSHBUTTON1")->click();
        EXPECT_EQ(d.RESULT, 1);
        return d.device().copyCount();
    };
    {
        // The two-sided tag: no choice, both tags, and the note on what
        // prints.
        auto d = open(QStringLiteral("HA02"), 2);
        d->show();
        for (QRadioButton* r : d->findChildren<QRadioButton*>()) EXPECT_FALSE(r->isVisible());
        EXPECT_TRUE(d->findChild<QLabel*>("FIXEDTEXT2")->isVisible());
        EXPECT_TRUE(d->findChild<QLabel*>("FIXEDTEXT3")->isVisible());
        EXPECT_EQ(print(*d, "5"), 3);
        EXPECT_EQ(d->NFORM, 1);
    }
    const struct {
        int button;
        const char* text;
        const char* shown;
        int form, copies;
    } cases[] = {{1, "Print left side (2up format)", "  1", 3, 5},
                 {2, "Print right side (2 up format)", "  1", 4, 5},
                 {4, "Print Single (1-up format)", "  1", 2, 5},
                 {3, "Print both sides (2 up format)", "  2", 1, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        auto d = open(QStringLiteral("HA01"), 2);
        d->show();
        EXPECT_FALSE(d->findChild<QLabel*>("FIXEDTEXT2")->isVisible());
        EXPECT_EQ(d->findChild<QGroupBox*>("GROUPBOX1")->title(), QStringLiteral("Select format"));
        EXPECT_TRUE(radio(*d, 3)->isChecked());  // both sides
        EXPECT_EQ(radio(*d, c.button)->text(), QString::fromLatin1(c.text));
        radio(*d, 1)->click();
        radio(*d, c.button)->click();
        EXPECT_EQ(d->countField()->text(), QString::fromLatin1(c.shown));
        for (int n = 1; n <= 4; ++n) EXPECT_EQ(radio(*d, n)->isChecked(), n == c.button);
        EXPECT_EQ(print(*d, "5"), c.copies);
        EXPECT_EQ(d->NFORM, c.form);
    }
    auto d = open(QStringLiteral("HA01"), 0);  // no usable items per sheet
    EXPECT_EQ(print(*d, "5"), 5);
}

// --- printing -------------------------------------------------------------

class HangersPrintTest : public HangersEditorTest {
protected:
    void SetUp() override {
        HangersEditorTest::SetUp();
        shell_->PRINTER()->setOutputFileName(path(QStringLiteral("sheet.pdf")));
    }
    // The stored design "Black" of `format`, its canvas all black, opened
    // through the chooser.
    LayoutEditor* openBlack(const QString& format, const QSize& canvas) {
        const QString black = blackPicture(canvas / 10);
        if (test::addDesign(format, "Black", "2026010110:00:00",
                            test::blackCanvas(black, canvas)) == 0)
            return nullptr;
        LayoutEditor* e = openFromMenu(format, QStringLiteral("Black"));
        return e && e->CLAYOUT == u"Black" ? e : nullptr;
    }
    // PRINTIT to sheet.pdf with form button `button` (0: none touched) and
    // the count `count`; the messages shown go to `script`.
    void print(LayoutEditor& e, int button, int count) {
        shell_->PRINTER()->setOutputFormat(QPrinter::PdfFormat);
        bool seen = false;
        test::onNextModal([=, &seen](QWidget* w) {
            auto* d = qobject_cast<PrintDialog*>(w);
            ASSERT_NE(d, nullptr);
            seen = true;
            if (button > 0) {
                auto* r = d->findChild<QRadioButton*>(QStringLiteral("RADIOBUTTON%1").arg(button));
                ASSERT_NE(r, nullptr);
                r->click();
            }
            d->countField()->setText(QString::number(count));
            d->findChild<QPushButton*>("PUSHBUTTON1")->click();
        });
        e.PRINTIT();
        EXPECT_TRUE(seen);
        EXPECT_TRUE(e.OPRNTR.isNull());
        EXPECT_EQ(e.NMODE, PreviewMode);
    }
    // The dark areas of the printed sheet at kDpi, in inches from the
    // printable area's lower left corner: left, bottom, width, height.
    QList<QRectF> tagsOnSheet() {
        const QImage page = test::rasterisePdf(path("sheet.pdf"), kDpi);
        EXPECT_FALSE(page.isNull());
        const QRect area = printableArea(false, kDpi);
        QList<QRectF> tags;
        for (const QRect& r : test::darkAreas(page))
            tags.append(QRectF(double(r.left() - area.left()) / kDpi,
                               double(area.bottom() - r.bottom()) / kDpi, double(r.width()) / kDpi,
                               double(r.height()) / kDpi));
        std::sort(tags.begin(), tags.end(),
                  [](const QRectF& a, const QRectF& b) { return a.x() < b.x(); });
        return tags;
    }
    static constexpr int kDpi = 100;
};

// HA01 places its two 3 x 8 inch tags at (1, 1.5) and (4.5, 1.5) inches,
// less the quarter-inch edge allowance.
TEST_F(HangersPrintTest, FormsPrintTheirPositionsAtFullSize) {
    LayoutEditor* e = openBlack(QStringLiteral("HA01"), QSize(300, 800));
    ASSERT_NE(e, nullptr);
    const struct {
        const char* what;
        int button;    // RADIOBUTTON n
        bool centred;  // manual feed not edge-justified
        int hadj;      // 1/32 inch
        QList<double> lefts;
    } cases[] = {
        {"both sides", 3, false, 0, {0.75, 4.25}},
        {"left side", 1, false, 0, {0.75}},
        {"right side", 2, false, 0, {4.25}},
        {"single, edge-justified", 4, false, 0, {0.75}},
        {"single, centred by the tag's width", 4, true, 0, {3.5}},
        {"both sides moved right", 3, false, 8, {1.0, 4.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GLPMFEDGE = !c.centred;
        e->APRINTS.setXDEV(c.hadj);
        print(*e, c.button, 1);
        EXPECT_EQ(test::pdfInfo(path("sheet.pdf")).pages, 1);
        const QList<QRectF> tags = tagsOnSheet();
        ASSERT_EQ(tags.size(), c.lefts.size());
        for (int i = 0; i < tags.size(); ++i) {
            EXPECT_NEAR(tags[i].x(), c.lefts[i], 0.03) << i;
            EXPECT_NEAR(tags[i].y(), 1.25, 0.03) << i;
            EXPECT_NEAR(tags[i].width(), 3.0, 0.03) << i;
            EXPECT_NEAR(tags[i].height(), 8.0, 0.03) << i;
        }
    }
}

TEST_F(HangersPrintTest, NothingToPrintOrNoPrinterIsSaid) {
    // A one-up format has no right-hand tag.
    ASSERT_TRUE(test::addFormat({"HA09", " ", 11, 8.5, 8, 3, 1, 800, 300, {{1, 1.5}}}));
    LayoutEditor* e = openBlack(QStringLiteral("HA09"), QSize(300, 800));
    ASSERT_NE(e, nullptr);
    const struct {
        const char* what;
        const char* file;
        int button;
        const char* says;
    } cases[] = {
        {"right side of a one-up sheet", "sheet.pdf", 2, "no position to print"},
        {"file in a missing folder", "/nonexistent-folder/sheet.pdf", 3,
         "The file /nonexistent-folder/sheet.pdf could not be written: its folder does not "
         "exist."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path("sheet.pdf"));
        shell_->PRINTER()->setOutputFileName(c.file[0] == '/' ? QString::fromLatin1(c.file)
                                                              : path(c.file));
        rt::MessageScript script;
        print(*e, c.button, 1);
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown()[0].caption, QStringLiteral("Hangers"));
        EXPECT_TRUE(script.shown()[0].text.contains(QLatin1String(c.says)))
            << script.shown()[0].text.toStdString();
        EXPECT_FALSE(QFile::exists(path("sheet.pdf")));
    }
}

TEST_F(HangersPrintTest, UnturnedRotatedTextPrintsAsShown) {
    // A stored rotated text whose turn is neither right nor left: the sheet
    // carries it where the preview shows it.
    ObjectDescriptor d;
    d.setType(ObjectDescriptor::kRotatedText);
    d.setBox(QRect(40, 300, 60, 400), ObjectDescriptor::Padding::Zeros);
    FontDescriptor font;
    font.points = 24;
    font.height = -32;
    font.weight = 700;
    font.face = QStringLiteral("Arial");
    d.setFont(font);
    d.setAlignment(u'L');
    d.setTurn(u'C');
    ASSERT_NE(test::addDesign("HA01", "Across", "2026010110:00:00",
                              {{QStringLiteral("OB1"), d.text()},
                               {QStringLiteral("OT1"), QStringLiteral("MEMORIAL")}}),
              0u);
    LayoutEditor* e = openFromMenu(QStringLiteral("HA01"), QStringLiteral("Across"));
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->ALAYOUT[1].descriptor.turn(), u'C');
    ASSERT_EQ(e->NMODE, PreviewMode);

    // The preview's dark pixels above the lower guide line, in inches from
    // the tag's lower left corner (100 canvas pixels an inch).
    const QImage canvas = test::canvasImage(*e);
    QRect shown;
    for (int y = 0; y < canvas.height() - 260; ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (test::isDark(canvas, x, y)) shown = shown.united(QRect(x, y, 1, 1));
    ASSERT_FALSE(shown.isEmpty());
    const QRectF expected(shown.left() / 100.0, (canvas.height() - 1 - shown.bottom()) / 100.0,
                          shown.width() / 100.0, shown.height() / 100.0);

    print(*e, 1, 1);  // the left tag only, its corner at (0.75, 1.25)
    QRectF printed;
    for (const QRectF& m : tagsOnSheet()) printed = printed.united(m);
    ASSERT_FALSE(printed.isEmpty());
    EXPECT_NEAR(printed.left(), 0.75 + expected.left(), 0.05);
    EXPECT_NEAR(printed.top(), 1.25 + expected.top(), 0.05);  // the bottom, inches up
    EXPECT_NEAR(printed.width(), expected.width(), 0.05);
    EXPECT_NEAR(printed.height(), expected.height(), 0.05);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {path("sheet.pdf"), QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains("MEMORIAL"));
}

// A tag made from the menu, saved, closed, opened again from the recent list
// as it was, and printed on both sides with its verse.
TEST_F(HangersPrintTest, SavedTagIsReopenedFromTheRecentListAndPrinted) {
    LayoutEditor* e = openFromMenu(QStringLiteral("HA01"));
    ASSERT_NE(e, nullptr);
    e->OADPOINT = QPoint(20, 500);
    e->ADDRTEXTFIELD();
    auto* rich = qobject_cast<MULTIRICH*>(e->ALAYOUT[1].control.data());
    ASSERT_NE(rich, nullptr);
    rich->setPlainText(QStringLiteral("Funeral"));
    e->OADPOINT = QPoint(200, 600);
    e->ADDDESC90();
    ASSERT_EQ(e->ALAYOUT.filledCount(), 2);
    const QString rotated = e->ALAYOUT[2].text;
    const ObjectDescriptor turned = e->ALAYOUT[2].descriptor;
    ASSERT_TRUE(saveAs(*e, QStringLiteral("Smith")));
    const QString caption =
        QStringLiteral("Procession Tag, ") + e->APRINTS.FODE().trimmed() + "  -  Smith";
    EXPECT_EQ(closeAndCancel(e), QStringLiteral("HA01"));
    ASSERT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
    EXPECT_TRUE(menuEnabled(28611));

    QAction* recent = shell_->MENU()->item(13001);
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(recent->iconText(), QStringLiteral("Procession Tag - Smith"));
    recent->trigger();
    LayoutEditor* again = current();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->windowTitle(), caption);
    EXPECT_FALSE(menuEnabled(28611));
    ASSERT_EQ(again->ALAYOUT.filledCount(), 2);
    auto* verse = qobject_cast<MULTIRICH*>(again->ALAYOUT[1].control.data());
    ASSERT_NE(verse, nullptr);
    EXPECT_EQ(verse->plainText().trimmed(), QStringLiteral("Funeral"));
    EXPECT_EQ(again->ALAYOUT[2].descriptor.box(), turned.box());
    EXPECT_EQ(again->ALAYOUT[2].descriptor.turn(), turned.turn());
    EXPECT_EQ(again->ALAYOUT[2].text, rotated);
    EXPECT_FALSE(again->LCHANGE);
    {
        rt::MessageScript none;
        EXPECT_TRUE(again->QUERYCLOSE());
        EXPECT_TRUE(none.shown().isEmpty());
    }

    print(*again, 3, 2);  // both sides
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {path("sheet.pdf"), QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    // The verse wraps inside its narrow box.
    const QString printed =
        QString::fromUtf8(text.readAllStandardOutput()).remove(QRegularExpression("\\s"));
    EXPECT_EQ(printed.count(QStringLiteral("Funeral")), 2) << printed.toStdString();
    EXPECT_EQ(printed.count(rotated.trimmed()), 2) << printed.toStdString();
}

}  // namespace
}  // namespace qf
