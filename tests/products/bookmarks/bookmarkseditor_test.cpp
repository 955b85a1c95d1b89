// The bookmark editor opened from the shell: the round trip of a design, a
// canvas with no guide, the sheets a count of bookmarks takes, and the
// design picture it shares with the other products.
#include <QDesktopServices>
#include <QPicture>
#include <QUrl>

#include "controls/picturecontrols.h"
#include "editor/formatarray.h"
#include "editor/layoutrecord.h"
#include "editor/pdfsheet.h"
#include "editor/printplan.h"
#include "products/bookmarks/bookmarksprofile.h"
#include "products/folders/foldersprofile.h"
#include "products/productshell.h"
#include "runtime/table/table.h"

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
    ASSERT_EQ(e->CANVAS()->size(), QSize(216, 768));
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
    LayoutEditor* e = openBlack(QStringLiteral("BK01"), QSize(216, 768));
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

// Items are placed across by the horizontal resolution and up by the
// vertical one, half an inch smaller than the format's item.
TEST_F(BookmarksEditorTest, PlacementTakesEachAxisByItsOwnResolution) {
    data::FORMATS formats(true, true);
    const std::optional<FormatArray> bk01 = FormatArray::read(formats, QStringLiteral("BK01"));
    ASSERT_TRUE(bk01.has_value());
    FormatArray example;  // one item at (0.25, 0.5) inches, 2 x 7 inches
    example.set(1, 0.25);
    example.set(2, 0.5);
    example.set(FormatArray::kSUBW, 2.0);
    example.set(FormatArray::kSUBH, 7.0);
    example.set(FormatArray::kNSUB, 1);
    const struct {
        const FormatArray* format;
        int item, dpiX, dpiY, pageHigh;
        QRect rect;
    } cases[] = {
        {&example, 1, 300, 300, 3200, QRect(75, 1100, 450, 1950)},
        // BK01, 2.75 x 8.5 inches at (2.75 k, 0): 2.25 x 8 inches printed.
        {&*bk01, 1, 600, 300, 2550, QRect(0, 2550 - 2400, 1350, 2400)},
        {&*bk01, 2, 600, 300, 2550, QRect(1650, 2550 - 2400, 1350, 2400)},
        {&*bk01, 4, 300, 600, 5100, QRect(2475, 5100 - 4800, 675, 4800)},
    };
    for (const auto& c : cases) {
        PrintRequest request;  // the sheet as the format lies: no feed offsets
        request.landscape = c.format->isLandscape();
        const PrintPlan plan =
            PrintPlan::make(*c.format, QStringLiteral("BK01"), request, PrintSettings());
        EXPECT_EQ(plan.place(c.item, c.dpiX, c.dpiY, QSize(6600, c.pageHigh)).rect, c.rect)
            << c.item << " at " << c.dpiX << " x " << c.dpiY;
    }
}

TEST_F(BookmarksEditorTest, SaveThatWritesNothingAnswersFalse) {
    ASSERT_NE(test::addDesign("BK01", "Jones", "2025010112:00:00"), 0u);
    rt::Table other;  // another workstation holds the record
    ASSERT_TRUE(other.open(QStringLiteral("layout.dbf"), {true, false}));
    ASSERT_TRUE(LayoutRecord::locate(other, "BK01", "Jones"));
    ASSERT_TRUE(other.rlock());
    LayoutEditor* e = openFromMenu(QStringLiteral("BK01"));
    ASSERT_NE(e, nullptr);
    e->ADDRTEXTFIELD();

    rt::MessageScript messages;
    messages.answer(rt::MessageAnswer::Ok);  // replace Jones
    EXPECT_FALSE(saveAs(*e, QStringLiteral("Jones")));
    EXPECT_TRUE(e->LCHANGE);
    EXPECT_EQ(e->CLAYOUT, QString());
    EXPECT_EQ(e->windowTitle(), QStringLiteral("Bookmark  -  "));
    ASSERT_FALSE(messages.shown().isEmpty());
    EXPECT_EQ(messages.shown().last().caption, QStringLiteral("Design not saved"));
    data::LAYOUTS layouts(true, true);
    ASSERT_TRUE(LayoutRecord::locate(layouts, "BK01", "Jones"));
    EXPECT_TRUE(layouts.fieldGet(QStringLiteral("OB1")).toString().trimmed().isEmpty());
    other.unlock();
}

// Records the addresses handed to the desktop instead of opening them.
class OpenedLinks : public QObject {
    Q_OBJECT
public:
    OpenedLinks() {
        for (const char* s : kSchemes)
            QDesktopServices::setUrlHandler(QLatin1String(s), this, "open");
    }
    ~OpenedLinks() override {
        for (const char* s : kSchemes) QDesktopServices::unsetUrlHandler(QLatin1String(s));
    }
    QStringList urls;
public slots:
    void open(const QUrl& url) { urls.append(url.toString()); }

private:
    static constexpr const char* kSchemes[] = {"http", "https", "mailto", "file"};
};

TEST_F(BookmarksEditorTest, LinkPressOpensOnlyWebAndMailAddresses) {
    LayoutEditor* e = openFromMenu(QStringLiteral("BK01"));
    ASSERT_NE(e, nullptr);
    e->ADDRTEXTFIELD();
    auto* rich = qobject_cast<MULTIRICH*>(e->ALAYOUT[1].control.data());
    ASSERT_NE(rich, nullptr);
    const struct {
        const char* text;
        const char* opened;  // empty: nothing opened
    } cases[] = {
        {"https://www.example.org/memorial", "https://www.example.org/memorial"},
        {"http://example.org", "http://example.org"},
        {"mailto:office@example.org", "mailto:office@example.org"},
        {"file:///bin/sh", ""},
        {"/usr/bin/xterm", ""},
    };
    for (const auto& c : cases) {
        OpenedLinks links;
        rich->setPlainText(QString::fromLatin1(c.text));
        emit rich->linkClicked(1, 5);
        EXPECT_EQ(links.urls,
                  *c.opened ? QStringList{QString::fromLatin1(c.opened)} : QStringList())
            << c.text;
    }
}

}  // namespace
}  // namespace qf

#include "bookmarkseditor_test.moc"
