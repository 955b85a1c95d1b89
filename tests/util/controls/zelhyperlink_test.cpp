/*
 * Checks how a link sizes and paints itself and what a click on it leads to. The painting tests
 * lay links on a red window and count coloured pixels in the grabbed picture; a grab also matters
 * because the link takes its size when painted. The click tests put a recorder in place of the
 * desktop's handlers, so an address is noted and not opened, and count the calls of the window's
 * own method.
 */
#include "util/controls/zelhyperlink.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFontMetrics>
#include <QImage>
#include <QTest>
#include <QUrl>

namespace {

using namespace qf::util;

const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);

// Records the addresses handed to the desktop services instead of opening them.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // The handlers are global to the application, so the recorder has to exist before the click
    // and takes them out again when it is destroyed.
    OpenedUrls() {
        for (const char* scheme : kSchemes) QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~OpenedUrls() override {
        for (const char* scheme : kSchemes) QDesktopServices::unsetUrlHandler(scheme);
    }
    QStringList urls;
    Q_INVOKABLE void open(const QUrl& url) { urls << url.toString(); }

private:
    // Also lists kinds of address that the link must refuse, so that one let through would be
    // recorded and fail the test instead of being opened.
    static constexpr const char* kSchemes[] = {"http", "https", "mailto",
                                               "file", "ftp",   "javascript"};
};

class LinkWindow : public QWidget {
    Q_OBJECT
public:
    LinkWindow() {
        resize(300, 80);
        setAutoFillBackground(true);
        QPalette red = palette();
        red.setColor(QPalette::Window, kRed);
        setPalette(red);
    }
    int calls = 0;
    Q_INVOKABLE void OPENVENDOR() { ++calls; }
};

int countOf(const QImage& image, const QRect& area, const QColor& colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += image.pixelColor(x, y) == colour;
    return n;
}

TEST(ZelHyperlinkTest, StartsBlueUnderlinedSizedToTextWithTheHandCursor) {
    LinkWindow window;
    auto* link = new ZELHYPERLINK(&window);
    link->setCAPTION("Quillfern on the web");
    link->move(10, 10);
    window.grab();
    EXPECT_EQ(link->TEXTCOLOR(), kBlue);
    EXPECT_TRUE(link->FONT().UNDERLINE());
    EXPECT_TRUE(link->AUTOSIZE());
    EXPECT_FALSE(link->TRANSPARENT());
    EXPECT_EQ(link->ACTION(), "");

    const QFontMetrics metrics(link->FONT().HANDLE());
    EXPECT_EQ(link->size(),
              QSize(metrics.horizontalAdvance("Quillfern on the web"), metrics.height()));

    EXPECT_EQ(link->cursor().hotSpot(), QPoint(12, 1));
    EXPECT_EQ(link->cursor().pixmap().size(), QSize(32, 32));
}

TEST(ZelHyperlinkTest, TextIsBlueOverAnUnderlineRowAndTransparentKeepsTheBackground) {
    for (const bool transparent : {false, true}) {
        LinkWindow window;
        auto* link = new ZELHYPERLINK(&window);
        link->setCAPTION("mmmmmmmm");
        link->setTRANSPARENT(transparent);
        link->move(20, 20);
        window.grab();  // the first paint sizes the link
        const QImage picture = window.grab().toImage();
        const QRect area = link->geometry();

        // Finds the first row that is at least nine tenths pure blue: 72 pixels in a link 80 wide.
        // With no such row the value stays -1 and the assertion below fails.
        int underline = -1;
        for (int y = area.top(); y <= area.bottom() && underline < 0; ++y)
            if (countOf(picture, QRect(area.left(), y, area.width(), 1), kBlue) >=
                area.width() * 9 / 10)
                underline = y;
        ASSERT_GT(underline, area.top()) << transparent;
        // The glyphs above the underline are blue too (smoothed at their edges).
        int bluish = 0;
        for (int y = area.top(); y < underline; ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                // Counts a pixel whose blue exceeds the other two channels by 128 or more. Pure
                // blue gives 255, while an even mix with the red window gives about 0 and is left
                // out.
                bluish += c.blue() - std::max(c.red(), c.green()) >= 128;
            }
        EXPECT_GT(bluish, area.width()) << transparent;

        const QColor behind = transparent ? kRed : link->palette().color(QPalette::Button);
        // The top left corner lies above every glyph of "m".
        EXPECT_EQ(picture.pixelColor(area.topLeft()), behind) << transparent;
        EXPECT_EQ(picture.pixelColor(area.left() - 1, area.top()), kRed);
    }
}

TEST(ZelHyperlinkTest, WithoutAutoSizeTheSizeStaysAndAnEmptyCaptionIsOnlyBackground) {
    LinkWindow window;
    auto* fixed = new ZELHYPERLINK(&window);
    fixed->setAUTOSIZE(false);
    fixed->setGeometry(0, 0, 25, 30);
    fixed->setCAPTION("a caption far wider than the link");
    window.grab();
    EXPECT_EQ(fixed->size(), QSize(25, 30));

    auto* empty = new ZELHYPERLINK(&window);
    empty->setAUTOSIZE(false);
    empty->setGeometry(100, 0, 40, 20);
    const QImage picture = empty->grab().toImage();
    // Without a caption the 40 by 20 pixels hold nothing but the button colour. With sizing turned
    // on, the next paint makes the link 0 wide and one line high.
    EXPECT_EQ(countOf(picture, picture.rect(), empty->palette().color(QPalette::Button)), 40 * 20);

    empty->setAUTOSIZE(true);
    empty->grab();
    EXPECT_EQ(empty->size(), QSize(0, QFontMetrics(empty->FONT().HANDLE()).height()));
}

TEST(ZelHyperlinkTest, UnderlinesACopyOfTheOwnersFont) {
    LinkWindow window;
    QFont serif(QStringLiteral("Liberation Serif"));
    serif.setPixelSize(18);
    window.setFont(serif);
    auto* link = new ZELHYPERLINK(&window);
    // The underline goes onto the link's own copy: the window's font stays plain, while face and
    // size carry over, 18 pixels reading back as height -18.
    EXPECT_FALSE(window.font().underline());
    EXPECT_TRUE(link->FONT().UNDERLINE());
    EXPECT_EQ(link->FONT().description().faceName, "Liberation Serif");
    EXPECT_EQ(link->FONT().description().height, -18);
}

TEST(ZelHyperlinkTest, ClickOpensTheActionElseCallsTheOwnerElseOpensTheCaption) {
    struct Case {
        const char* name;
        const char* action;
        const char* caption;
        QStringList opened;
        int calls;
    };
    // An action with more than white space decides the click: if its address is refused, the owner
    // is not called either, as the file row shows with OPENVENDOR called 0 times. With a blank
    // action the owner's method named like the link is called, even if the caption is an address.
    // The caption comes last, when the owner has no such method.
    const Case cases[] = {
        {"OPENVENDOR",
         "https://example.com/a",
         "https://example.com/b",
         {"https://example.com/a"},
         0},
        {"OPENVENDOR", "", "https://example.com/b", {}, 1},
        {"OPENVENDOR", " \t\r\n", "https://example.com/b", {}, 1},
        {"OTHER", "", "http://example.com/b", {"http://example.com/b"}, 0},
        {"OTHER", "", "mailto:office@example.com", {"mailto:office@example.com"}, 0},
        {"OTHER", "mailto:office@example.com", "", {"mailto:office@example.com"}, 0},
        // Never a local file, a program or another kind of address.
        {"OPENVENDOR", "file:///etc/passwd", "", {}, 0},
        {"OPENVENDOR", "/usr/bin/xterm", "", {}, 0},
        {"OTHER", "", "ftp://example.com/x", {}, 0},
        {"OTHER", "", "javascript:alert(1)", {}, 0},
        {"OTHER", "", "qf_manual.pdf", {}, 0},
        {"OTHER", "", "", {}, 0},
        {"", "", "", {}, 0},
    };
    for (const Case& c : cases) {
        // Made first and so destroyed last, after the window and its link; a new one for each case
        // starts with no addresses.
        OpenedUrls opened;
        LinkWindow window;
        auto* link = new ZELHYPERLINK(&window);
        link->setObjectName(c.name);
        link->setACTION(c.action);
        link->setCAPTION(c.caption);
        // A fixed size keeps the click at (5, 5) on the link even for an empty caption, which
        // would shrink it to width 0.
        link->setAUTOSIZE(false);
        link->setGeometry(0, 0, 50, 20);
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(opened.urls, c.opened) << c.name << " " << c.action << " " << c.caption;
        EXPECT_EQ(window.calls, c.calls) << c.name << " " << c.action << " " << c.caption;
    }
}

TEST(ZelHyperlinkTest, OnlyALeftReleaseOnTheLinkClicks) {
    LinkWindow window;
    auto* link = new ZELHYPERLINK(&window);
    link->setObjectName("OPENVENDOR");
    link->setAUTOSIZE(false);
    link->setGeometry(0, 0, 50, 20);
    QTest::mouseClick(link, Qt::RightButton, {}, QPoint(5, 5));
    QTest::mousePress(link, Qt::LeftButton, {}, QPoint(5, 5));
    // Outside the 50 by 20 link, so the release there is no click.
    QTest::mouseMove(link, QPoint(80, 40));
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(80, 40));
    EXPECT_EQ(window.calls, 0);
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(45, 15));
    EXPECT_EQ(window.calls, 2);
}

}  // namespace

#include "zelhyperlink_test.moc"
