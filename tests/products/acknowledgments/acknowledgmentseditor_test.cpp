// The thank-you card editor opened from the shell: the round trip of a
// design, the fold line by the canvas's shape, text mode starting on the
// first rich text, and the two cards of a sheet.
#include <QApplication>

#include "editor/pdfsheet.h"
#include "products/acknowledgments/acknowledgmentsprofile.h"
#include "products/productshell.h"

namespace qf {
namespace {

class AcknowledgmentsEditorTest : public test::ProductShellTest {
protected:
    void SetUp() override {
        ProductShellTest::SetUp();
        openProduct(acknowledgmentsProfile());
    }
};

TEST_F(AcknowledgmentsEditorTest, DesignSavedAsSmithReopensFromTheRecentList) {
    roundTrip(QStringLiteral("Acknowledgment - Smith"));
}

TEST_F(AcknowledgmentsEditorTest, FoldLineFollowsTheCanvasShapeInEveryMode) {
    // A card taller than wide folds across; the shipped wide card folds down
    // the middle.
    ASSERT_TRUE(test::addFormat({"AK09", " ", 11, 8.5, 6.26, 4.17, 1, 601, 400, {{0, 0}}}));
    const struct {
        const char* format;
        QSize canvas;
        bool across;
        int at;  // column of a vertical line, row of a horizontal one
    } cases[] = {{"AK01", {768, 480}, false, 384}, {"AK09", {400, 601}, true, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        LayoutEditor* e = openFromMenu(QString::fromLatin1(c.format));
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->CFORMAT, QString::fromLatin1(c.format));
        ASSERT_EQ(e->CANVAS()->size(), c.canvas);
        int mode = 0;
        for (const QImage& canvas : canvasInEveryMode(*e)) {
            SCOPED_TRACE(++mode);
            const int length = c.across ? canvas.width() : canvas.height();
            for (int i = 0; i < length; ++i)
                ASSERT_TRUE(c.across ? test::isDark(canvas, i, c.at)
                                     : test::isDark(canvas, c.at, i))
                    << i;
            // Away from the background's selection frame, the line is all.
            for (int y = 60; y < canvas.height() - 60; ++y)
                for (int x = 60; x < canvas.width() - 60; ++x)
                    ASSERT_EQ(test::isDark(canvas, x, y), (c.across ? y : x) == c.at)
                        << x << "," << y;
        }
        // The line belongs to the design's canvas, not to the window.
        e->resize(e->size() / 2);
        const QImage small = test::canvasImage(*e);
        EXPECT_TRUE(c.across ? test::isDark(small, 0, c.at) : test::isDark(small, c.at, 0));
        ASSERT_TRUE(closeUnsaved(*e));
    }
}

class TextModeTest : public AcknowledgmentsEditorTest {
protected:
    // A new card with a rotated text in slot 1 and rich texts in slots 3
    // and 7, the slots between them free.
    LayoutEditor* openSpacedTexts() {
        LayoutEditor* e = openFromMenu();
        if (!e) return nullptr;
        e->OADPOINT = QPoint(300, 100);
        e->ADDDESC90();
        e->OADPOINT = QPoint(30, 60);
        e->ADDRTEXTFIELD();
        e->OADPOINT = QPoint(30, 300);
        e->ADDRTEXTFIELD();
        e->ALAYOUT[7] = e->ALAYOUT[3];
        e->ALAYOUT[3] = e->ALAYOUT[2];
        e->ALAYOUT.clear(2);
        e->__RELOAD();
        return e;
    }
};

TEST_F(TextModeTest, FirstRichTextIsSelectedEvenWithoutKeyboardFocus) {
    LayoutEditor* e = openSpacedTexts();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->ALAYOUT[1].descriptor.type(), ObjectDescriptor::kRotatedText);
    ASSERT_EQ(e->ALAYOUT[3].descriptor.type(), ObjectDescriptor::kRichText);
    ASSERT_EQ(e->ALAYOUT[7].descriptor.type(), ObjectDescriptor::kRichText);
    ASSERT_TRUE(e->ALAYOUT[2].isEmpty());
    QWidget* third = e->ALAYOUT[3].control;
    QWidget* seventh = e->ALAYOUT[7].control;
    ASSERT_NE(third, nullptr);
    ASSERT_NE(seventh, nullptr);

    // Another window has the keyboard, so no focus change reports the text.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    e->OSELEDIT = seventh;
    e->EDITFORM();
    EXPECT_NE(QApplication::focusWidget(), third);
    EXPECT_EQ(e->OSELEDIT.data(), third);

    // Back in text mode after editing the other text: the first one again.
    e->OSELEDIT = seventh;
    e->EDITLAYOUT();
    e->EDITFORM();
    EXPECT_EQ(e->OSELEDIT.data(), third);
}

TEST_F(TextModeTest, DesignWithoutRichTextKeepsTheSelection) {
    LayoutEditor* e = openFromMenu();
    ASSERT_NE(e, nullptr);
    e->OADPOINT = QPoint(300, 100);
    e->ADDDESC90();
    QWidget* rotated = e->ALAYOUT[1].control;
    ASSERT_NE(rotated, nullptr);
    for (QWidget* selected : {static_cast<QWidget*>(nullptr), rotated}) {
        e->OSELEDIT = selected;
        e->EDITFORM();
        EXPECT_EQ(e->OSELEDIT.data(), selected);
    }
}

TEST_F(AcknowledgmentsEditorTest, TwoCardsOfASheetAtTheirOrigins) {
    const QString black = blackPicture(QSize(68, 44));
    ASSERT_NE(test::addDesign("AK01", "Black", "2026010110:00:00",
                              test::blackCanvas(black, QSize(768, 480))),
              0u);
    LayoutEditor* e = openFromMenu(QStringLiteral("AK01"), QStringLiteral("Black"));
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->CLAYOUT, QStringLiteral("Black"));
    QString preset;
    printToPdf(*e, 2, &preset);
    EXPECT_EQ(preset, QStringLiteral("2"));
    EXPECT_EQ(test::pdfInfo(path("sheet.pdf")).pages, 1);

    constexpr int kDpi = 100;
    const QImage page = test::rasterisePdf(path("sheet.pdf"), kDpi);
    ASSERT_FALSE(page.isNull());
    EXPECT_LT(page.width(), page.height());  // portrait
    const QList<QRect> cards = test::darkAreas(page);
    ASSERT_EQ(cards.size(), 2);
    // Each card 8 x 5 inches, its lower left corner at its origin: (0, 5.5)
    // and (0, 0) inches from the printable area's lower left corner.
    const QRect area = printableArea(false, kDpi);
    const int bottoms[] = {area.bottom() - 550, area.bottom()};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(cards[i].left(), area.left(), 2);
        EXPECT_NEAR(cards[i].bottom(), bottoms[i], 3);
        EXPECT_NEAR(cards[i].width(), 800, 3);
        EXPECT_NEAR(cards[i].height(), 500, 3);
    }
}

}  // namespace
}  // namespace qf
