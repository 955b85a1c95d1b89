// Every shipped stock format prints what its editor shows: a design of a
// one-inch square at the canvas's bottom left and a quarter-inch mark in the
// top right corner of its design area, opened in the product's editor and
// printed through its print dialog to a PDF rasterised at 600 dpi. Each
// printed item plays the canvas into the item less the product's inset, so
// the square prints one inch square where the canvas has the format's
// pixels per inch, and the mark ends at the item's far corner.

#include <gtest/gtest.h>

#include <QImageReader>
#include <QPageSize>
#include <QRadioButton>
#include <algorithm>
#include <cmath>
#include <ostream>

#include "app/programcommands.h"
#include "editor/formatarray.h"
#include "editor/pdfsheet.h"
#include "editor/printplan.h"
#include "products/acknowledgments/acknowledgmentsprofile.h"
#include "products/bookmarks/bookmarksprofile.h"
#include "products/calendars/calendarsprofile.h"
#include "products/folders/foldersprofile.h"
#include "products/gravemarkers/gravemarkersprofile.h"
#include "products/hangers/hangersprofile.h"
#include "products/postcards/postcardsprofile.h"
#include "products/prayercards/prayercardsprofile.h"
#include "products/productshell.h"
#include "products/programs/programsprofile.h"
#include "products/regbook/regbookprofile.h"
#include "products/yahrzeit/yahrzeitprofile.h"

namespace qf {
namespace {

constexpr int kDpi = 600;

// The print rule of one format: inches off the item's width and height,
// canvas pixels per inch, the fixed edge allowance in inches, and whether
// the item hangs from the fold of the sheet (the fold-over formats, whose
// design area is the lower half and whose item is half the sheet).
struct Row {
    const char* code;
    double inset;
    int ppi;
    double edge = 0;
    bool foldOver = false;
    bool turnedCopy = false;
};

// One row per shipped format.
const Row kRows[] = {
    {"PC01", 0.5, 96},      {"PC02", 0.5, 96},          {"PC03", 0.5, 96},
    {"PC04", 0.5, 96},      {"FO01", 0.5, 96},          {"AK01", 0.5, 96},
    {"PG01", 0.5, 96},      {"PG02", 0.5, 96},          {"PG03", 0.5, 96},
    {"PG04", 0.5, 96},      {"PG05", 0.5, 96},          {"RB01", 0.5, 96},
    {"BK01", 0.5, 96},      {"CA01", 0.5, 96},          {"CA02", 0.2, 96},
    {"GM01", 0.5, 96},      {"GM03", 0.5, 96, 0, true}, {"GM04", 0.5, 96, 0, true, true},
    {"HA01", 0, 100, 0.25}, {"HA02", 0, 100, 0.25},     {"HA03", 0, 100, 0.25},
    {"HA04", 0, 100, 0.25}, {"PO01", 0.5, 96},          {"YZ01", 0, 100, 0.25},
    {"YZ02", 0, 100, 0.25}, {"YZ04", 0, 100, 0.25},     {"YZ06", 0, 100, 0.25},
    {"YZ07", 0, 100, 0.25}, {"YZ09", 0, 100, 0.25},
};

// Names the row in test listings.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.code;
}

const ProductProfile& profileOf(const QString& code) {
    const ProductProfile* all[] = {
        &prayerCardsProfile(), &foldersProfile(),      &acknowledgmentsProfile(),
        &programsProfile(),    &regBookProfile(),      &bookmarksProfile(),
        &calendarsProfile(),   &graveMarkersProfile(), &hangersProfile(),
        &postCardsProfile(),   &yahrzeitProfile()};
    for (const ProductProfile* p : all)
        if (code.startsWith(p->prefix)) return *p;
    ADD_FAILURE() << "no product for " << code.toStdString();
    return prayerCardsProfile();
}

bool matches(const QRect& found, const QRectF& expected) {
    // Sizes within 2 % (at least 3 dots), places within 1/100 inch.
    const double slack = std::max(3.0, 0.02 * std::max(expected.width(), expected.height()));
    return std::abs(found.width() - expected.width()) <= slack &&
           std::abs(found.height() - expected.height()) <= slack &&
           std::abs(found.left() - expected.left()) <= 6 &&
           std::abs(found.top() - expected.top()) <= 6;
}

class ShippedFormatsTest : public test::ProductShellTest {
protected:
    void SetUp() override {
        ProductShellTest::SetUp();
        // A letter page in grey at 600 dpi is larger than Qt reads by default.
        QImageReader::setAllocationLimit(1024);
        openProduct(prayerCardsProfile());
        registerProgramCommands();
    }
};

// Each row prints a full page at 600 dpi: a case of its own, so that ctest
// runs them side by side.
class PrintSizeTest : public ShippedFormatsTest, public ::testing::WithParamInterface<Row> {};

TEST_F(ShippedFormatsTest, EveryShippedFormatHasARow) {
    QStringList shipped;
    {
        data::FORMATS table;
        for (table.goTop(); !table.eof(); table.skip())
            shipped << table.FOID().toString().trimmed();
    }
    QStringList covered;
    for (const Row& row : kRows) covered << QString::fromLatin1(row.code);
    EXPECT_EQ(covered, shipped);
}

TEST_P(PrintSizeTest, PrintsItsCanvasAtTheSizeOnScreen) {
    const QString black = blackPicture(QSize(8, 8));
    const Row& row = GetParam();
    const QString code = QString::fromLatin1(row.code);
    SCOPED_TRACE(row.code);
    std::optional<FormatArray> format;
    std::optional<QSize> canvas;
    {
        data::FORMATS table;
        format = FormatArray::read(table, code);
        canvas = FormatArray::canvasSize(table, code);
    }
    ASSERT_TRUE(format && canvas);
    const int high = row.foldOver ? canvas->height() / 2 : canvas->height();

    // The canvas is the printed part of the item at its pixels per inch.
    const double itemHigh = row.foldOver ? format->SUBH() / 2 : format->SUBH();
    EXPECT_NEAR(canvas->width(), (format->SUBW() - row.inset) * row.ppi, 1);
    EXPECT_NEAR(high, (itemHigh - row.inset) * row.ppi, 1);

    // A picture shows a pixel inside its box each way: boxes of an inch
    // and a quarter inch plus that border, half an inch in from the
    // corners, where no printer's margin cuts them.
    const int square = row.ppi + 2, mark = row.ppi / 4 + 2, half = row.ppi / 2;
    ObjectDescriptor a, b;
    a.setType(ObjectDescriptor::kPicture);
    a.setBox(QRect(half, half, square, square), ObjectDescriptor::Padding::Zeros);
    b.setType(ObjectDescriptor::kPicture);
    b.setBox(QRect(canvas->width() - half - mark, high - half - mark, mark, mark),
             ObjectDescriptor::Padding::Zeros);
    ASSERT_NE(
        test::addDesign(code, "Marks", "2026010110:00:00",
                        {{"OB1", a.text()}, {"OT1", black}, {"OB2", b.text()}, {"OT2", black}}),
        0u);
    profile_ = &profileOf(code);
    test::onNextModal([code](QWidget* w) {
        auto* chooser = qobject_cast<DLGSELECTLAYOUT*>(w);
        ASSERT_NE(chooser, nullptr);
        test::selectFormat(chooser->formatList(), code);
        chooser->designList()->setCurrentRow(0);
        chooser->findChild<QAbstractButton*>("PUSHBUTTON1")->click();
    });
    // The yahrzeit editor has a menu item of its own.
    QAction* item = shell_->MENU()->item(code.startsWith(u"YZ") ? 28619 : profile_->menuItem);
    ASSERT_NE(item, nullptr);
    item->trigger();
    LayoutEditor* e = current();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->CFORMAT, code);
    EXPECT_EQ(e->CANVAS()->size(), *canvas);
    EXPECT_EQ(e->NTOPY, high);

    // On screen, in preview: the square one inch each way, `ppi`
    // pixels, near the bottom left; the mark near the far corner.
    const QList<QRect> shown =
        test::darkAreas(test::canvasImage(*e).convertToFormat(QImage::Format_Grayscale8));
    const QRect onScreen[] = {
        QRect(half + 1, canvas->height() - half - square + 1, row.ppi, row.ppi),
        QRect(canvas->width() - half - mark + 1, canvas->height() - high + half + 1, mark - 2,
              mark - 2)};
    for (const QRect& r : onScreen)
        EXPECT_TRUE(std::any_of(shown.cbegin(), shown.cend(),
                                [&](const QRect& s) { return s.intersected(r) == r; }))
            << r.x() << "," << r.y();

    // The form of the format's own sheet, where the dialog offers forms.
    shell_->PRINTER()->setOutputFormat(QPrinter::PdfFormat);
    shell_->PRINTER()->setOutputFileName(path(QStringLiteral("sheet.pdf")));
    test::onNextModal([n = format->NSUB()](QWidget* w) {
        auto* d = qobject_cast<PrintDialog*>(w);
        ASSERT_NE(d, nullptr);
        if (auto* own = d->findChild<QRadioButton*>(QStringLiteral("RADIOBUTTON1"))) own->click();
        d->countField()->setText(QString::number(n));
        d->findChild<QPushButton*>("PUSHBUTTON1")->click();
    });
    e->PRINTIT();
    const QImage page = test::rasterisePdf(path(QStringLiteral("sheet.pdf")), kDpi);
    ASSERT_FALSE(page.isNull());
    const bool landscape = page.width() > page.height();
    const QSizeF paper = landscape ? QSizeF(page.height(), page.width()) / kDpi
                                   : QSizeF(page.width(), page.height()) / kDpi;
    const QRect area = printableArea(
        landscape, kDpi, QPageSize(paper, QPageSize::Inch, {}, QPageSize::FuzzyMatch).id());

    // Where the rule puts each item (the design area's bottom left
    // corner), the screen's square and mark in it at `ppi` pixels an
    // inch, and the tent sign's copies half a turn about the printable
    // area's centre.
    const double w = (format->SUBW() - row.inset) * kDpi;
    const double h = (itemHigh - row.inset) * kDpi;
    const double edge = row.edge * kDpi;
    const double scale = double(kDpi) / row.ppi;
    QList<QRectF> expected;
    for (int k = 1; k <= PrintPlan::itemsOnSheet(*format); ++k) {
        double left = area.left() + int(format->itemX(k) * kDpi) - edge;
        double bottom = area.top() + area.height() - int(format->itemY(k) * kDpi) + edge;
        if (row.foldOver) {
            left = area.left() + (area.width() - int(w)) / 2;
            bottom = area.top() + area.height() / 2 + h;
        }
        for (const QRect& r : onScreen) {
            const QRectF at(left + r.left() * scale, bottom - (canvas->height() - r.top()) * scale,
                            r.width() * scale, r.height() * scale);
            expected << at;
            if (row.turnedCopy) {
                const QPointF c = QRectF(area).center();
                expected << QRectF(2 * c - at.bottomRight(), at.size());
            }
        }
    }
    const QList<QRect> printed = test::darkAreas(page);
    ASSERT_GE(printed.size(), 2);
    int squares = 0;
    for (const QRect& found : printed) {
        const bool placed = std::any_of(expected.cbegin(), expected.cend(),
                                        [&](const QRectF& r) { return matches(found, r); });
        EXPECT_TRUE(placed) << found.x() << "," << found.y() << " " << found.width() << "x"
                            << found.height();
        if (found.width() > kDpi / 2) {
            // A square, an inch each way.
            ++squares;
            EXPECT_NEAR(found.width(), kDpi, 0.02 * kDpi);
            EXPECT_NEAR(found.height(), kDpi, 0.02 * kDpi);
        }
    }
    EXPECT_EQ(squares * 2, printed.size());

    ASSERT_TRUE(closeUnsaved(*e));
}

INSTANTIATE_TEST_SUITE_P(Shipped, PrintSizeTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.code);
                         });

}  // namespace
}  // namespace qf
