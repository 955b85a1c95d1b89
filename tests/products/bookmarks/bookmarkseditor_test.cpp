// The bookmark editor opened from the shell: the round trip of a design, a
// canvas with no guide, the sheets a count of bookmarks takes, and the
// design picture it shares with the other products.
#include <QPicture>

#include "controls/picturecontrols.h"
#include "editor/pdfsheet.h"
#include "products/bookmarks/bookmarksprofile.h"
#include "products/folders/foldersprofile.h"
#include "products/productshell.h"

namespace qf {
namespace {

class BookmarksEditorTest : public test::ProductShellTest {
protected:
    void SetUp() override {
        ProductShellTest::SetUp();
        openProduct(bookmarksProfile());
    }

    // A stored design of `format` that blackens its whole canvas, opened
    // through the chooser.
    LayoutEditor* openBlack(const QString& format, const QSize& canvas) {
        const QString black = blackPicture(canvas / 12);
        if (test::addDesign(format, "Black", "2026010110:00:00",
                            test::blackCanvas(black, canvas)) == 0)
            return nullptr;
        LayoutEditor* e = openFromMenu(format, QStringLiteral("Black"));
        return e && e->CLAYOUT == u"Black" ? e : nullptr;
    }
};

TEST_F(BookmarksEditorTest, DesignSavedAsSmithReopensFromTheRecentList) {
    roundTrip(QStringLiteral("Bookmark - Smith"));
}

TEST_F(BookmarksEditorTest, CanvasCarriesNoGuide) {
    LayoutEditor* e = openFromMenu(QStringLiteral("BK01"));
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->CANVAS()->size(), QSize(264, 816));
    int mode = 0;
    for (const QImage& canvas : canvasInEveryMode(*e)) {
        SCOPED_TRACE(++mode);
        for (int y = 60; y < canvas.height() - 60; ++y)
            for (int x = 60; x < canvas.width() - 60; ++x)
                ASSERT_FALSE(test::isDark(canvas, x, y)) << x << "," << y;
    }
}

TEST_F(BookmarksEditorTest, SheetsFollowTheBookmarksPrintedOnEach) {
    // Four a sheet: ten bookmarks take three sheets.
    LayoutEditor* e = openBlack(QStringLiteral("BK01"), QSize(264, 816));
    ASSERT_NE(e, nullptr);
    QString preset;
    printToPdf(*e, 10, &preset);
    EXPECT_EQ(preset, QStringLiteral("4"));
    EXPECT_EQ(test::pdfInfo(path("sheet.pdf")).pages, 3);
    constexpr int kDpi = 50;
    const QImage page = test::rasterisePdf(path("sheet.pdf"), kDpi);
    EXPECT_EQ(test::darkAreas(page).size(), 4);
}

TEST_F(BookmarksEditorTest, UnusableItemsPerSheetPrintOneBookmarkASheet) {
    // A format that gives no items per sheet prints one bookmark a sheet, at
    // the first origin, and as many sheets as bookmarks.
    ASSERT_TRUE(
        test::addFormat({"BK09", "L", 8.5, 11, 8.5, 2.75, 0, 816, 264, {{1, 0.25}, {5, 0.25}}}));
    LayoutEditor* e = openBlack(QStringLiteral("BK09"), QSize(264, 816));
    ASSERT_NE(e, nullptr);
    QString preset;
    printToPdf(*e, 12, &preset);
    EXPECT_EQ(preset, QStringLiteral("1"));
    EXPECT_EQ(test::pdfInfo(path("sheet.pdf")).pages, 12);

    constexpr int kDpi = 100;
    const QImage page = test::rasterisePdf(path("sheet.pdf"), kDpi);
    ASSERT_FALSE(page.isNull());
    const QList<QRect> items = test::darkAreas(page);
    ASSERT_EQ(items.size(), 1);
    // 2.25 x 8 inches, its lower left corner one inch right of and a
    // quarter inch above the printable area's lower left corner.
    const QRect area = printableArea(true, kDpi);
    EXPECT_NEAR(items[0].left(), area.left() + 100, 2);
    EXPECT_NEAR(items[0].bottom(), area.bottom() - 25, 3);
    EXPECT_NEAR(items[0].width(), 225, 3);
}

// Bookmarks and folders draw their designs alike: the same canvas and the
// same objects give the same picture, to the last drawing command.
TEST_F(BookmarksEditorTest, DesignPictureIsTheSharedEditors) {
    const QString flower = blackPicture(QSize(30, 20));
    QList<QPicture> pictures;
    QList<QRectF> frames;
    for (const ProductProfile* profile : {&bookmarksProfile(), &foldersProfile()}) {
        SCOPED_TRACE(profile->editorClass.toStdString());
        LayoutEditor e(*profile, profile->defaultStartKey, nullptr);
        e.setCanvasSize(QSize(300, 500));
        e.OADPOINT = QPoint(20, 400);
        e.ADDIMAGE();
        auto* picture = qobject_cast<ACONTROL*>(e.ALAYOUT[1].control.data());
        ASSERT_NE(picture, nullptr);
        ASSERT_FALSE(picture->FILENAME(flower).isEmpty());
        e.OADPOINT = QPoint(40, 200);
        e.ADDRTEXTFIELD();
        auto* rich = qobject_cast<MULTIRICH*>(e.ALAYOUT[2].control.data());
        ASSERT_NE(rich, nullptr);
        rich->setPlainText(QStringLiteral("Forever in our hearts"));
        e.OADPOINT = QPoint(200, 100);
        e.ADDDESC90();
        ASSERT_EQ(e.ALAYOUT.filledCount(), 3);

        const rt::DesignPicture design = e.METAGET();
        ASSERT_FALSE(design.isNull());
        frames.append(design.frame());
        QPicture recorded;
        {
            QPainter painter(&recorded);
            design.play(painter, QRectF(0, 0, 600, 1000));
        }
        pictures.append(recorded);
    }
    EXPECT_EQ(frames[0], QRectF(0, 0, 300, 500));
    EXPECT_EQ(frames[0], frames[1]);
    ASSERT_GT(pictures[0].size(), 0u);
    EXPECT_EQ(QByteArray(pictures[0].data(), pictures[0].size()),
              QByteArray(pictures[1].data(), pictures[1].size()));
}

}  // namespace
}  // namespace qf
