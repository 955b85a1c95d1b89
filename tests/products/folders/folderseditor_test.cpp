// The service-folder editor opened from the shell: the round trip of a
// design, the centre fold line on the canvas and its absence on paper.
#include "editor/pdfsheet.h"
#include "products/folders/foldersprofile.h"
#include "products/productshell.h"

namespace qf {
namespace {

class FoldersEditorTest : public test::ProductShellTest {
protected:
    void SetUp() override {
        ProductShellTest::SetUp();
        openProduct(foldersProfile());
    }
};

TEST_F(FoldersEditorTest, DesignSavedAsSmithReopensFromTheRecentList) {
    roundTrip(QStringLiteral("Folder - Smith"));
}

TEST_F(FoldersEditorTest, CentreLineInEveryMode) {
    LayoutEditor* e = openFromMenu(QStringLiteral("FO01"));
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->CANVAS()->size(), QSize(1008, 768));
    int mode = 0;
    for (const QImage& canvas : canvasInEveryMode(*e)) {
        SCOPED_TRACE(++mode);
        for (int y = 0; y < canvas.height(); ++y) ASSERT_TRUE(test::isDark(canvas, 504, y)) << y;
        // Away from the background's selection frame, the line is all.
        for (int y = 60; y < canvas.height() - 60; y += 7)
            for (int x = 60; x < canvas.width() - 60; ++x)
                ASSERT_EQ(test::isDark(canvas, x, y), x == 504) << x << "," << y;
    }
    // The line is a guide: the design picture does not carry it.
    QImage picture(e->CANVAS()->size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        e->METAGET().play(painter, picture.rect());
    }
    for (int y = 0; y < picture.height(); y += 5) ASSERT_FALSE(test::isDark(picture, 504, y)) << y;
}

TEST_F(FoldersEditorTest, PrintedSheetCarriesNoFoldLine) {
    // A black square in the folder's lower left corner, nothing else.
    const QString black = blackPicture(QSize(50, 50));
    ObjectDescriptor d;
    d.setType(ObjectDescriptor::kPicture);
    d.setBox(QRect(0, 0, 96, 96), ObjectDescriptor::Padding::Zeros);
    ASSERT_NE(
        test::addDesign("FO01", "Corner", "2026010110:00:00", {{"OB1", d.text()}, {"OT1", black}}),
        0u);
    LayoutEditor* e = openFromMenu(QStringLiteral("FO01"), QStringLiteral("Corner"));
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->CLAYOUT, QStringLiteral("Corner"));
    QString preset;
    printToPdf(*e, 1, &preset);
    EXPECT_EQ(preset, QStringLiteral("1"));
    EXPECT_EQ(test::pdfInfo(path("sheet.pdf")).pages, 1);

    constexpr int kDpi = 100;
    const QImage page = test::rasterisePdf(path("sheet.pdf"), kDpi);
    ASSERT_FALSE(page.isNull());
    const QList<QRect> areas = test::darkAreas(page);
    ASSERT_EQ(areas.size(), 1);
    // The folder prints 10.5 x 8 inches from the printable area's lower
    // left corner; the one-inch square of its 11-inch canvas is drawn there.
    const QRect area = printableArea(true, kDpi);
    EXPECT_NEAR(areas[0].left(), area.left(), 2);
    EXPECT_NEAR(areas[0].bottom(), area.bottom(), 3);
    // Not even a faint trace of a line down the middle of the folder.
    const int middle = area.left() + 525;
    for (int y = area.top(); y < areas[0].top() - 2; ++y)
        for (int x = middle - 3; x <= middle + 3; ++x)
            ASSERT_GE(qGray(page.pixel(x, y)), 250) << x << "," << y;
}

}  // namespace
}  // namespace qf
