// The one renderer: a fixture design of every kind built through the object
// kinds, rendered into an image at 96 dpi and through the design picture at
// 600 dpi. Objects are found by measuring where their colours landed.
#include "editor/designrenderer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QWidget>
#include <vector>

#include "controls/picturedrawing.h"
#include "editor/designsnapshot.h"
#include "editor/editormode.h"
#include "editor/objectkind.h"
#include "harness/startfolderfixture.h"
#include "runtime/gui/designpicture.h"

using qf::ObjectDescriptor;
using Padding = qf::ObjectDescriptor::Padding;

namespace {

constexpr QRgb kRed = 0xffff0000;
constexpr QRgb kGreen = 0xff00ff00;
constexpr QRgb kBlue = 0xff0000ff;
constexpr QRgb kYellow = 0xffffff00;
constexpr QRgb kGrey = 0xff808080;

// The bounding box of the pixels that `match` picks; empty when none.
QRect boxOf(const QImage& image, const std::function<bool(QRgb)>& match,
            const QRect& within = QRect()) {
    const QRect area = within.isNull() ? image.rect() : within & image.rect();
    QRect found;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (match(image.pixel(x, y))) found |= QRect(x, y, 1, 1);
        }
    }
    return found;
}

bool isColour(QRgb pixel, QRgb colour) {
    return (pixel & RGB_MASK) == (colour & RGB_MASK);
}
bool isDark(QRgb pixel) {
    return qRed(pixel) < 100 && qGreen(pixel) < 100 && qBlue(pixel) < 100;
}

ObjectDescriptor picture(const QRect& box, QChar layer, bool frame) {
    ObjectDescriptor d;
    d.setBox(box, Padding::Zeros);
    d.setLayer(layer);
    d.setAt(73, u'S');
    d.setAt(74, frame ? u'T' : u' ');
    d.setType(ObjectDescriptor::kPicture);
    return d;
}

class DesignRendererTest : public qf::test::StartFolderTest {
protected:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 300;

    void SetUp() override {
        StartFolderTest::SetUp();
        canvas_.resize(kWidth, kHeight);
        slots_.resize(42);
        solid(QStringLiteral("red.bmp"), 40, 40, kRed);
        solid(QStringLiteral("green.bmp"), 40, 40, kGreen);
        // A frame: blue border, key-colour opening.
        QImage frame(40, 40, QImage::Format_RGB32);
        frame.fill(kBlue);
        for (int y = 8; y < 32; ++y)
            for (int x = 8; x < 32; ++x) frame.setPixel(x, y, qf::kFrameKeyColour);
        ASSERT_TRUE(frame.save(path(QStringLiteral("frame.bmp"))));
    }

    void solid(const QString& name, int w, int h, QRgb colour) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(path(name)));
    }

    // Builds slot n through its kind, as the loader does.
    void put(int n, const ObjectDescriptor& d, const QString& text) {
        const qf::ObjectKind* kind = qf::ObjectKinds::standard().of(d);
        ASSERT_NE(kind, nullptr);
        QWidget* control = kind->create(&canvas_, n, d);
        ASSERT_NE(control, nullptr);
        kind->setText(control, d, text);
        slots_[n - 1] = {d, control, text};
    }

    // The fixture: an ordinary red picture over a green one, a frame over
    // the green one, a rotated text and a rich text on yellow.
    void fixture() {
        put(1, picture(QRect(50, 100, 60, 60), u'O', false), path("red.bmp"));
        put(2, picture(QRect(200, 150, 80, 80), u'O', true), path("frame.bmp"));
        put(3, picture(QRect(190, 140, 100, 100), u'U', false), path("green.bmp"));
        ObjectDescriptor rotated(QStringLiteral("10-1370000Arial") + QString(27, u' ') +
                                 "000000000" + QString(20, u' ') + "LRD00000D");
        rotated.setBox(QRect(330, 20, 40, 200), Padding::Zeros);
        put(4, rotated, QStringLiteral("HELLO THERE"));
        ObjectDescriptor rich(QStringLiteral(".RTF") + QString(38, u' ') + "255255  0" +
                              QString(20, u' ') + "L0000000R");
        rich.setBox(QRect(20, 20, 150, 60), Padding::Zeros);
        put(5, rich,
            QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 "
                           "In loving memory\\par}"));
    }

    qf::DesignSnapshot snapshot() const {
        std::vector<qf::LiveSlot> live;
        for (const Slot& s : slots_) live.push_back({s.descriptor, s.control, s.text});
        return qf::takeSnapshot(QSize(kWidth, kHeight), live, qf::ObjectKinds::standard());
    }

    QImage render(const qf::RenderOptions& options, QRgb ground = 0xffffffff) const {
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        image.fill(ground);
        QPainter painter(&image);
        qf::renderDesign(painter, snapshot(), options);
        return image;
    }

    struct Slot {
        ObjectDescriptor descriptor;
        QWidget* control = nullptr;
        QString text;
    };
    QWidget canvas_;
    std::vector<Slot> slots_;
};

TEST_F(DesignRendererTest, PreviewPlacesEveryKindInsideItsBox) {
    fixture();
    const QImage image = render(qf::RenderOptions());
    // Red picture: canvas box (50, 100, 60, 60) is widget (50, 140); drawn
    // inside the 1-pixel border.
    EXPECT_EQ(boxOf(image, [](QRgb p) { return isColour(p, kRed); }), QRect(51, 141, 58, 58));
    // The frame's opening shows the green picture beneath it; its border is
    // blue over the green.
    EXPECT_TRUE(isColour(image.pixel(240, 110), kGreen));
    EXPECT_TRUE(isColour(image.pixel(204, 75), kBlue));
    EXPECT_EQ(boxOf(image, [](QRgb p) { return isColour(p, kBlue); }), QRect(201, 71, 78, 78));
    // Rotated text, turned right and left-aligned: dark pixels in a tall
    // narrow strip along the right edge (widget x 370), from the top (80).
    const QRect textBox = boxOf(image, isDark, QRect(330, 80, 40, 200));
    ASSERT_FALSE(textBox.isEmpty());
    EXPECT_LE(textBox.right(), 366);
    EXPECT_GE(textBox.right(), 360);
    EXPECT_GT(textBox.height(), 3 * textBox.width());
    EXPECT_LE(textBox.top(), 86);
    // Rich text: yellow ground inside the box, dark letters on it.
    const QRect yellow = boxOf(image, [](QRgb p) { return isColour(p, kYellow); });
    EXPECT_EQ(yellow.left(), 22);
    EXPECT_EQ(yellow.top(), 222);
    EXPECT_FALSE(boxOf(image, isDark, QRect(22, 222, 146, 56)).isEmpty());
}

TEST_F(DesignRendererTest, DesignPictureAt600DpiScalesEveryPosition) {
    fixture();
    const qf::DesignSnapshot design = snapshot();
    const qf::rt::DesignPicture picture(QRectF(0, 0, kWidth, kHeight), [design](QPainter& p) {
        qf::renderDesign(p, design, qf::RenderOptions());
    });
    const double scale = 600.0 / 96.0;
    QImage page(int(kWidth * scale), int(kHeight * scale), QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        picture.play(painter, QRectF(page.rect()));
    }
    const QRect red = boxOf(page, [](QRgb p) { return isColour(p, kRed); });
    EXPECT_NEAR(red.left(), 51 * scale, 2);
    EXPECT_NEAR(red.top(), 141 * scale, 2);
    EXPECT_NEAR(red.width(), 58 * scale, 2);
    EXPECT_NEAR(red.height(), 58 * scale, 2);
    // Pictures are combined at the page's resolution: the frame opening is
    // sharp-edged green, 24 picture pixels of 78/40 canvas pixels each.
    const QRect green = boxOf(
        page, [](QRgb p) { return isColour(p, kGreen); },
        QRect(int(201 * scale) + 2, int(71 * scale) + 2, int(78 * scale) - 4, int(78 * scale) - 4));
    EXPECT_NEAR(green.width(), 24 * 78 / 40.0 * scale, 3);
    // The rich text's letters stay in its box at the higher resolution.
    const QRect letters = boxOf(
        page, isDark, QRect(int(22 * scale), int(222 * scale), int(146 * scale), int(56 * scale)));
    EXPECT_FALSE(letters.isEmpty());
    const QImage screen = render(qf::RenderOptions());
    const QRect screenLetters = boxOf(screen, isDark, QRect(22, 222, 146, 56));
    EXPECT_NEAR(letters.left() / scale, screenLetters.left(), 2);
    EXPECT_NEAR(letters.width() / scale, screenLetters.width(), 3);
}

TEST_F(DesignRendererTest, LayersDrawInTheirOrder) {
    // A background picture with a white half over an under-layer picture,
    // an over-layer picture on both.
    QImage half(40, 40, QImage::Format_RGB32);
    half.fill(Qt::white);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 20; ++x) half.setPixel(x, y, qRgb(0, 0, 0x80));
    ASSERT_TRUE(half.save(path("half.bmp")));
    put(1, picture(QRect(10, 10, 100, 100), u'B', false), path("half.bmp"));
    put(2, picture(QRect(10, 10, 100, 100), u'U', false), path("green.bmp"));
    put(3, picture(QRect(80, 80, 60, 60), u'O', false), path("red.bmp"));
    // Within a layer the lower slot ends on top.
    put(4, picture(QRect(200, 10, 50, 50), u' ', false), path("green.bmp"));
    put(5, picture(QRect(220, 10, 50, 50), u' ', false), path("red.bmp"));

    const QImage image = render(qf::RenderOptions());
    // widget y of canvas y 50 is 250
    EXPECT_TRUE(isColour(image.pixel(90, 250), kGreen));  // white half: U shows
    EXPECT_EQ(image.pixel(30, 250) & RGB_MASK, qRgb(0, 0x80, 0) & qRgb(0, 0, 0x80) & RGB_MASK);
    EXPECT_TRUE(isColour(image.pixel(100, 200), kRed));    // O covers B
    EXPECT_TRUE(isColour(image.pixel(230, 270), kGreen));  // slot 4 over slot 5
    EXPECT_TRUE(isColour(image.pixel(260, 270), kRed));
}

TEST_F(DesignRendererTest, ModesDrawWhatTheyShow) {
    fixture();
    put(6, picture(QRect(10, 200, 30, 30), u'B', false), path("green.bmp"));
    struct Case {
        int mode;
        bool red, background, texts;
    };
    for (const Case& c :
         {Case{qf::SelectMode, false, true, false}, Case{qf::TextMode, true, true, false},
          Case{qf::BackgroundMode, false, false, false}, Case{qf::PreviewMode, true, true, true}}) {
        SCOPED_TRACE(c.mode);
        const QImage image = render(qf::renderOptionsForMode(c.mode));
        EXPECT_EQ(isColour(image.pixel(80, 170), kRed), c.red);
        EXPECT_EQ(isColour(image.pixel(25, 85), kGreen), c.background);
        EXPECT_EQ(!boxOf(image, isDark, QRect(330, 80, 40, 200)).isEmpty(), c.texts);
    }
}

TEST_F(DesignRendererTest, WhatLiesUnderThePicturesStaysVisible) {
    fixture();
    const QImage image = render(qf::RenderOptions(), kGrey);
    EXPECT_EQ(image.pixel(5, 5), kGrey);      // no object there
    EXPECT_EQ(image.pixel(120, 150), kGrey);  // between two pictures
    EXPECT_TRUE(isColour(image.pixel(80, 170), kRed));
}

TEST_F(DesignRendererTest, MissingFileAndEmptyTextDrawNothing) {
    put(1, picture(QRect(50, 100, 60, 60), u'O', false), path("red.bmp"));
    ObjectDescriptor rich(QStringLiteral(".RTF") + QString(38, u' ') + "  0  0  0" +
                          QString(20, u' ') + "C0000000R");
    rich.setBox(QRect(200, 20, 150, 60), Padding::Zeros);
    put(2, rich, QString());
    ASSERT_TRUE(QFile::remove(path("red.bmp")));
    const QImage image = render(qf::RenderOptions());
    // The control still shows the picture it loaded; the rendering leaves
    // the box blank, and the empty text shows no black background.
    EXPECT_TRUE(boxOf(image, [](QRgb p) { return !isColour(p, 0xffffffff); }).isEmpty());
}

TEST_F(DesignRendererTest, TurnedTextRunsAlongItsBox) {
    struct Case {
        QChar turn, align;
    };
    for (const Case& c : {Case{u'R', u'L'}, Case{u'R', u'R'}, Case{u'L', u'L'}, Case{u'L', u'R'},
                          Case{u'C', u'C'}}) {
        SCOPED_TRACE(QString(c.turn).toStdString() + QString(c.align).toStdString());
        slots_.assign(42, {});
        ObjectDescriptor d(QStringLiteral("10-1370000Arial") + QString(27, u' ') + "000000000" +
                           QString(20, u' ') + c.align + c.turn + "D00000D");
        d.setBox(QRect(100, 10, 60, 280), Padding::Zeros);
        put(1, d, QStringLiteral("ABC\nDEF"));
        const QImage image = render(qf::RenderOptions());
        const QRect ink = boxOf(image, isDark);
        ASSERT_FALSE(ink.isEmpty());
        const QRect box(100, 10, 60, 280);  // widget coordinates
        EXPECT_TRUE(box.contains(ink));
        const bool readsDown = c.turn == u'R';
        // Two lines side by side: the first along the right edge when read
        // downward, along the left edge otherwise.
        if (readsDown)
            EXPECT_GE(ink.right(), box.right() - 6);
        else
            EXPECT_LE(ink.left(), box.left() + 6);
        // Left alignment starts at the reading start (top when read down,
        // bottom when read up); right alignment ends at the other end.
        const bool nearTop = (c.align == u'L') == readsDown;
        if (c.align == u'C')
            EXPECT_NEAR((ink.top() + ink.bottom()) / 2.0, box.center().y(), 4);
        else if (nearTop)
            EXPECT_LE(ink.top(), box.top() + 6);
        else
            EXPECT_GE(ink.bottom(), box.bottom() - 6);
        for (QWidget* w : canvas_.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete w;
    }
}

TEST_F(DesignRendererTest, RenderingLeavesTheLiveDesignAlone) {
    fixture();
    const qf::DesignSnapshot before = snapshot();
    auto* rich = slots_[4].control;
    const QString text = qf::ObjectKinds::standard().of(slots_[4].descriptor)->text(rich);
    const QRect geometry = rich->geometry();
    render(qf::RenderOptions());
    EXPECT_EQ(qf::ObjectKinds::standard().of(slots_[4].descriptor)->text(rich), text);
    EXPECT_EQ(rich->geometry(), geometry);
    // The snapshot is a copy: moving a control later does not move it.
    rich->move(0, 0);
    EXPECT_EQ(before.at(5)->box, QRect(20, 20, 150, 60));
}

}  // namespace
