// The grave-marker editor opened from the shell: the round trip of a
// design, the fold-over formats that design their lower half under a fold
// line and ignore presses above it, the tent sign's turned copy on screen
// and on paper, and the form sizes of the two-marker sheet.
#include <QApplication>
#include <QImageReader>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>
#include <QTest>
#include <algorithm>

#include "editor/pdfsheet.h"
#include "products/gravemarkers/gravemarkersprofile.h"
#include "products/productshell.h"

namespace qf {
namespace {

// GM03 and GM04: both halves of the letter sheet, each the 8 x 5 inches
// that print of its 8 1/2 x 5 1/2.
constexpr QSize kSheet(768, 960);
constexpr int kHalf = 480;  // their design area

class GraveMarkersEditorTest : public test::ProductShellTest {
protected:
    void SetUp() override {
        ProductShellTest::SetUp();
        openProduct(graveMarkersProfile());
    }

    // A new design of `format` from the menu item, its canvas menu left open.
    LayoutEditor* openNew(const QString& format) {
        test::onNextModal([=](QWidget* w) {
            auto* chooser = qobject_cast<DLGSELECTLAYOUT*>(w);
            ASSERT_NE(chooser, nullptr);
            test::selectFormat(chooser->formatList(), format);
            chooser->findChild<QAbstractButton*>("PUSHBUTTON5")->click();
        });
        shell_->MENU()->item(28612)->trigger();
        return current();
    }

    static QPoint widgetPoint(LayoutEditor& e, const QPoint& canvas) {
        return e.CANVAS()->toWidget(canvas);
    }
    static void click(LayoutEditor& e, const QPoint& canvas, Qt::MouseButton button) {
        QTest::mousePress(e.CANVAS(), button, {}, widgetPoint(e, canvas));
        QTest::mouseRelease(e.CANVAS(), button, {}, widgetPoint(e, canvas));
    }
    static void drag(LayoutEditor& e, const QPoint& from, const QPoint& to) {
        QTest::mousePress(e.CANVAS(), Qt::LeftButton, {}, widgetPoint(e, from));
        const QPoint w = widgetPoint(e, to);
        QMouseEvent move(QEvent::MouseMove, w, e.CANVAS()->mapToGlobal(w), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(e.CANVAS(), &move);
        QTest::mouseRelease(e.CANVAS(), Qt::LeftButton, {}, w);
    }

    // A design of `format` named "Tent": a black picture at the bottom left
    // of the design area and a rich text on a black background in it.
    void storeTent(const QString& format) {
        const QString black = blackPicture(QSize(20, 20));
        ObjectDescriptor picture;
        picture.setType(ObjectDescriptor::kPicture);
        picture.setBox(kPicture, ObjectDescriptor::Padding::Zeros);
        ObjectDescriptor rich(QStringLiteral(".RTF") + QString(38, u' ') + "  0  0  0");
        rich.setBox(kRich, ObjectDescriptor::Padding::Zeros);
        rich.setBackground(QColor(Qt::black));
        rich.setType(ObjectDescriptor::kRichText);
        ASSERT_NE(test::addDesign(format, "Tent", "2026010110:00:00",
                                  {{"OB1", picture.text()},
                                   {"OT1", black},
                                   {"OB2", rich.text()},
                                   {"OT2", R"({\rtf1\ansi\f0\fs20 In memory\par})"}}),
                  0u);
    }

    // Shows the print dialog's form `button` (0: leaves the preset) with
    // `count`, printing to sheet.pdf.
    void printForm(LayoutEditor& e, int button, int count, bool* formsShown = nullptr) {
        shell_->PRINTER()->setOutputFormat(QPrinter::PdfFormat);
        shell_->PRINTER()->setOutputFileName(path(QStringLiteral("sheet.pdf")));
        test::onNextModal([=](QWidget* w) {
            auto* d = qobject_cast<PrintDialog*>(w);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->windowTitle(), "Print Grave Markers");
            if (formsShown) *formsShown = !d->findChildren<QRadioButton*>().isEmpty();
            if (button > 0) {
                auto* radio =
                    d->findChild<QRadioButton*>(QStringLiteral("RADIOBUTTON%1").arg(button));
                ASSERT_NE(radio, nullptr);
                radio->click();
            }
            d->countField()->setText(QString::number(count));
            d->findChild<QPushButton*>("PUSHBUTTON1")->click();
        });
        e.PRINTIT();
        EXPECT_TRUE(e.OPRNTR.isNull());
    }

    static constexpr QRect kPicture{0, 0, 100, 60};
    static constexpr QRect kRich{500, 200, 120, 80};
};

// The dark areas of an image with each one's turn about the image's centre.
QRect turned(const QRect& r, const QSize& image) {
    return QRect(image.width() - 1 - r.right(), image.height() - 1 - r.bottom(), r.width(),
                 r.height());
}

bool near(const QRect& a, const QRect& b, int slack) {
    return std::abs(a.left() - b.left()) <= slack && std::abs(a.top() - b.top()) <= slack &&
           std::abs(a.right() - b.right()) <= slack && std::abs(a.bottom() - b.bottom()) <= slack;
}

bool bandIsBlank(const QImage& image, int rows) {
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test::isDark(image, x, y)) return false;
    return true;
}

TEST_F(GraveMarkersEditorTest, DesignSavedAsSmithReopensFromTheRecentList) {
    // The chooser opens on the format of the latest design; without one it
    // would be the first by description, the fold-over marker.
    ASSERT_NE(test::addDesign("GM01", "Jones", "2025010110:00:00"), 0u);
    roundTrip(QStringLiteral("Grave Marker - Smith"));
}

TEST_F(GraveMarkersEditorTest, TentSignDesignsItsLowerHalfUnderTheFoldLine) {
    LayoutEditor* e = openNew("GM04");
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->CFORMAT, "GM04");
    EXPECT_EQ(e->windowTitle(), "Grave Marker/Sign  -  ");
    EXPECT_EQ(e->CANVAS()->size(), kSheet);
    EXPECT_EQ(e->NTOPY, kHalf);
    EXPECT_EQ(e->NENDX, kSheet.width());
    EXPECT_EQ(e->NMODE, SelectMode);

    // The canvas menu of the new design adds a text at the top of the half.
    ContextMenu* menu = e->shownMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->menuClass(), "DMENU");
    ASSERT_NE(menu->item(28487), nullptr);
    menu->item(28487)->trigger();
    const QString text = e->ALAYOUT[1].descriptor.text();
    EXPECT_EQ(e->ALAYOUT[1].descriptor.type(), ObjectDescriptor::kRichText);
    EXPECT_EQ(text.mid(51, 5), "00000");
    EXPECT_EQ(text.mid(56, 5), "00404");
    // Before any press the other add commands place against the top of the
    // half as well.
    for (const char* add : {"ADDIMAGE", "ADDDESC270", "ADDTIMAGE"}) {
        ASSERT_FALSE(e->OADPOINT.has_value());
        const int slot = e->ALAYOUT.firstFree();
        ASSERT_TRUE(QMetaObject::invokeMethod(e, add));
        EXPECT_EQ(e->ALAYOUT[slot].descriptor.text().mid(51, 10), "0000000428") << add;
    }

    // Select mode sets no canvas menu of its own.
    e->EDITLAYOUT();
    EXPECT_TRUE(e->CONTEXTMENU.isEmpty());

    // The fold line lies along the top row of the design area in every mode;
    // select mode draws nothing above it.
    const QList<QImage> modes = canvasInEveryMode(*e);
    for (int m = 0; m < modes.size(); ++m) {
        SCOPED_TRACE(m);
        for (int x = 0; x < kSheet.width(); ++x) {
            ASSERT_TRUE(test::isDark(modes[m], x, kHalf)) << x;
            ASSERT_FALSE(test::isDark(modes[m], x, kHalf - 1)) << x;
            ASSERT_FALSE(test::isDark(modes[m], x, kHalf + 1)) << x;
        }
    }
    EXPECT_TRUE(bandIsBlank(modes[0], kHalf));
    // The background the last mode added covers the half less its border.
    const Slot& background = e->ALAYOUT[e->ALAYOUT.filledCount()];
    EXPECT_EQ(background.descriptor.box(), QRect(40, 40, kSheet.width() - 80, kHalf - 80));
}

TEST_F(GraveMarkersEditorTest, PressAboveTheDesignAreaChangesNothing) {
    LayoutEditor* e = openFromMenu("GM03");
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->NTOPY, kHalf);
    e->OADPOINT = QPoint(100, 300);
    e->ADDRTEXTFIELD();
    QWidget* text = e->ALAYOUT[1].control;
    ASSERT_NE(text, nullptr);

    const struct {
        int mode;
        Qt::MouseButton button;
    } cases[] = {{SelectMode, Qt::LeftButton},   {SelectMode, Qt::RightButton},
                 {SelectMode, Qt::MiddleButton}, {BackgroundMode, Qt::RightButton},
                 {TextMode, Qt::RightButton},    {PreviewMode, Qt::LeftButton},
                 {PreviewMode, Qt::RightButton}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " button " << c.button);
        e->EDITLAYOUT();
        e->SETRECT(text);
        if (c.mode == BackgroundMode) {
            e->NMODE = BackgroundMode;  // its entry would ask for a background
        } else if (c.mode == TextMode) {
            e->EDITFORM();
        } else if (c.mode == PreviewMode) {
            e->FORMVIEW();
        }
        e->OADPOINT = QPoint(7, 7);
        e->CONTEXTMENU = QStringLiteral("DMENU");
        const auto frame = e->ORECT;
        const QPointer<QWidget> selected = e->OSELEDIT;
        const int mode = e->NMODE;
        click(*e, QPoint(300, kHalf + 1), c.button);
        EXPECT_TRUE(e->CONTEXTMENU.isEmpty());
        EXPECT_FALSE(e->shownMenu() && e->shownMenu()->isVisible());
        EXPECT_EQ(e->OADPOINT, QPoint(7, 7));
        EXPECT_EQ(e->ORECT.has_value(), frame.has_value());
        if (frame) {
            EXPECT_EQ(e->ORECT->rect, frame->rect);
        }
        EXPECT_EQ(e->OSELEDIT.data(), selected.data());
        EXPECT_EQ(e->NMODE, mode);
    }

    // At the top of the design area the base handles it: an empty spot
    // drops the selection and sets the add point; a right press opens the
    // canvas menu.
    e->EDITLAYOUT();
    e->SETRECT(text);
    ASSERT_TRUE(e->ORECT.has_value());
    click(*e, QPoint(300, kHalf), Qt::LeftButton);
    EXPECT_FALSE(e->ORECT.has_value());
    EXPECT_EQ(e->OADPOINT, QPoint(0, kHalf - 100));
    click(*e, QPoint(300, kHalf), Qt::RightButton);
    ContextMenu* menu = e->shownMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->menuClass(), "DMENU");
    // A picture added there keeps its top 2 pixels below the half's top.
    menu->item(28486)->trigger();
    menu->close();
    EXPECT_EQ(e->ALAYOUT[2].descriptor.box(), QRect(300, kHalf - 52, 50, 50));

    // Moved towards the top, the text stops below it.
    drag(*e, QPoint(110, 310), QPoint(110, 700));
    const QRect moved = e->ALAYOUT[1].descriptor.box();
    EXPECT_GT(moved.y(), 300);
    EXPECT_LE(moved.y() + moved.height(), kHalf - 2);
}

TEST_F(GraveMarkersEditorTest, PreviewTurnsTheTentSignsHalfIntoTheBandAbove) {
    const struct {
        const char* format;
        bool copy;
    } cases[] = {{"GM04", true}, {"GM03", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        storeTent(c.format);
        LayoutEditor* e = openFromMenu(c.format, "Tent");
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->NMODE, PreviewMode);
        const QImage preview = test::canvasImage(*e);
        QList<QRect> areas = test::darkAreas(preview.convertToFormat(QImage::Format_Grayscale8));
        // The fold line, then the objects where their controls stand.
        const QRect fold(0, kHalf, kSheet.width(), 1);
        ASSERT_TRUE(areas.removeOne(fold));
        const QRect picture(0, kSheet.height() - kPicture.height(), kPicture.width(),
                            kPicture.height());
        const QRect rich = e->ALAYOUT[2].control->geometry();
        ASSERT_EQ(areas.size(), c.copy ? 4 : 2);
        const auto find = [&areas](const QRect& where, int slack) {
            return std::any_of(areas.cbegin(), areas.cend(),
                               [&](const QRect& a) { return near(a, where, slack); });
        };
        EXPECT_TRUE(find(picture, 1)) << "picture";
        EXPECT_TRUE(find(rich, 3)) << "rich text";
        if (c.copy) {
            // The picture turns up at the top right, the text at its turned
            // place: each half a turn about the canvas's centre.
            EXPECT_TRUE(find(QRect(kSheet.width() - 100, 0, 100, 60), 1));
            EXPECT_TRUE(find(turned(rich, kSheet), 3));
        } else {
            EXPECT_TRUE(bandIsBlank(preview, kHalf));
        }
        // No copy while the design is worked on.
        e->EDITLAYOUT();
        EXPECT_TRUE(bandIsBlank(test::canvasImage(*e), kHalf));
        e->EDITFORM();
        EXPECT_TRUE(bandIsBlank(test::canvasImage(*e), kHalf));
        EXPECT_EQ(e->ALAYOUT.filledCount(), 2);  // the copy is no object

        ASSERT_TRUE(closeUnsaved(*e));
    }
}

// What the person sees in preview is what the folded sheet shows: each
// object prints at its size on screen and as far from the fold (the middle
// of the paper) as it stands below the fold line, within 1/32 inch; the tent
// sign's copy is the design turned about the fold, on screen and on paper.
TEST_F(GraveMarkersEditorTest, FoldedSheetPrintsTheDesignAsTheScreenShowsIt) {
    const struct {
        const char* format;
        bool copy;
    } cases[] = {{"GM04", true}, {"GM03", false}};
    constexpr int kDpi = 600;
    constexpr double kSlack = 1.0 / 32;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        storeTent(c.format);
        LayoutEditor* e = openFromMenu(c.format, "Tent");
        ASSERT_NE(e, nullptr);

        // On screen, in inches: each object's size and its top edge's
        // distance below the fold line; the copy the exact mirror above.
        QList<QRect> shown =
            test::darkAreas(test::canvasImage(*e).convertToFormat(QImage::Format_Grayscale8));
        ASSERT_TRUE(shown.removeOne(QRect(0, kHalf, kSheet.width(), 1)));  // the fold line
        QList<QRect> design;
        for (const QRect& r : shown)
            if (r.top() >= kHalf) design << r;
        ASSERT_EQ(design.size(), 2);
        ASSERT_EQ(shown.size(), c.copy ? 4 : 2);
        for (const QRect& r : design) {
            if (c.copy) {
                EXPECT_TRUE(shown.contains(turned(r, kSheet))) << r.x() << "," << r.y();
            }
        }

        bool formsShown = true;
        printForm(*e, 0, 1, &formsShown);
        // A letter page in grey at 600 dpi is larger than Qt reads by default.
        QImageReader::setAllocationLimit(1024);
        EXPECT_FALSE(formsShown);  // only the two-marker sheet has form sizes
        EXPECT_EQ(test::pdfInfo(path("sheet.pdf")).pages, 1);
        const QImage page = test::rasterisePdf(path("sheet.pdf"), kDpi);
        ASSERT_FALSE(page.isNull());
        const QList<QRect> printed = test::darkAreas(page);
        ASSERT_EQ(printed.size(), c.copy ? 4 : 2);
        const double fold = page.height() / 2.0;
        for (const QRect& r : design) {
            SCOPED_TRACE(testing::Message() << r.x() << "," << r.y());
            const double wide = r.width() / 96.0, high = r.height() / 96.0;
            const double below = (r.top() - kHalf) / 96.0;
            const auto same = [&](const QRect& p) {
                return std::abs(p.width() / double(kDpi) - wide) <= kSlack &&
                       std::abs(p.height() / double(kDpi) - high) <= kSlack &&
                       std::abs((p.top() - fold) / kDpi - below) <= kSlack;
            };
            const auto at = std::find_if(printed.cbegin(), printed.cend(), same);
            ASSERT_NE(at, printed.cend());
            // Its copy: half a turn about the middle of the page.
            const bool copied = std::any_of(printed.cbegin(), printed.cend(), [&](const QRect& p) {
                return near(p, turned(*at, page.size()), 3);
            });
            EXPECT_EQ(copied, c.copy);
        }
        e->LCHANGE = false;
        test::onNextModal([](QWidget* w) {
            if (auto* chooser = qobject_cast<QDialog*>(w)) chooser->reject();
        });
        e->close();
        settle();
    }
}

TEST_F(GraveMarkersEditorTest, TwoMarkerSheetPrintsItsFormSizes) {
    const QString black = blackPicture(QSize(20, 20));
    ASSERT_NE(test::addDesign("GM01", "Black", "2026010110:00:00",
                              test::blackCanvas(black, QSize(768, 480))),
              0u);
    LayoutEditor* e = openFromMenu("GM01", "Black");
    ASSERT_NE(e, nullptr);
    constexpr int kDpi = 50;

    // The small form: one marker on a 5 1/2 x 8 1/2 inch landscape sheet,
    // whose size the program sets.
    GLPSETSIZ = true;
    printForm(*e, 2, 1);
    test::PdfInfo info = test::pdfInfo(path("sheet.pdf"));
    EXPECT_EQ(info.pages, 1);
    EXPECT_NEAR(info.pageSize.width(), 612, 1);
    EXPECT_NEAR(info.pageSize.height(), 396, 1);
    EXPECT_EQ(test::darkAreas(test::rasterisePdf(path("sheet.pdf"), kDpi)).size(), 1);

    // Top only: the upper marker alone, one a sheet: three markers are
    // three sheets.
    GLPSETSIZ = false;
    printForm(*e, 3, 3);
    info = test::pdfInfo(path("sheet.pdf"));
    EXPECT_EQ(info.pages, 3);
    EXPECT_LT(info.pageSize.width(), info.pageSize.height());
    const QList<QRect> areas = test::darkAreas(test::rasterisePdf(path("sheet.pdf"), kDpi));
    ASSERT_EQ(areas.size(), 1);
    EXPECT_NEAR(areas[0].bottom(), printableArea(false, kDpi).bottom() - 5.5 * kDpi, 2);

    // Both: two markers a sheet.
    printForm(*e, 1, 4);
    EXPECT_EQ(test::pdfInfo(path("sheet.pdf")).pages, 2);
    EXPECT_EQ(test::darkAreas(test::rasterisePdf(path("sheet.pdf"), kDpi)).size(), 2);
}

TEST_F(GraveMarkersEditorTest, SavedTentSignKeepsTheBaseRecordAlone) {
    LayoutEditor* e = openFromMenu("GM04");
    ASSERT_NE(e, nullptr);
    e->OADPOINT = QPoint(200, 100);
    e->ADDIMAGE();
    e->OADPOINT = QPoint(300, 300);
    e->ADDRTEXTFIELD();
    const ObjectDescriptor picture = e->ALAYOUT[1].descriptor;
    const ObjectDescriptor text = e->ALAYOUT[2].descriptor;
    ASSERT_TRUE(saveAs(*e, "Tent"));

    // python3-dbfread reads the record as any other program would.
    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import json, sys\n"
                        "from dbfread import DBF\n"
                        "r = [r for r in DBF(sys.argv[1], encoding='cp1252')"
                        " if r['LODE'].strip() == 'Tent'][0]\n"
                        "print(json.dumps({k: r[k] for k in ('FOID', 'XTRA', 'XSIZ', 'YSIZ',"
                        " 'MSIZ')}))\n"),
         path(QStringLiteral("layout.dbf"))});
    ASSERT_TRUE(python.waitForFinished(30000));
    const QJsonObject record = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    EXPECT_EQ(record["FOID"].toString(), "GM04");
    EXPECT_TRUE(record["XTRA"].toString().trimmed().isEmpty());
    // Never written: blank, which dBASE programs read as zero (dbfread as
    // none).
    for (const char* column : {"XSIZ", "YSIZ", "MSIZ"})
        EXPECT_TRUE(record[column].isNull() || record[column].toDouble(-1) == 0) << column;

    test::onNextModal([](QWidget* w) {
        if (auto* chooser = qobject_cast<QDialog*>(w)) chooser->reject();
    });
    e->close();
    settle();
    ASSERT_TRUE(shell_->ACHILDWINDOWS.isEmpty());
    LayoutEditor* again = openFromMenu("GM04", "Tent");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->NTOPY, kHalf);
    EXPECT_EQ(again->NMODE, PreviewMode);
    EXPECT_EQ(again->ALAYOUT[1].descriptor.box(), picture.box());
    EXPECT_EQ(again->ALAYOUT[2].descriptor.box(), text.box());
}

}  // namespace
}  // namespace qf
