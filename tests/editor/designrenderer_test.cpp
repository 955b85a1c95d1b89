// The one renderer: a fixture design of every kind built through the object
// kinds, rendered into an image at 96 dpi and through the design picture at
// 600 dpi. Objects are found by measuring where their colours landed.
#include "editor/designrenderer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMargins>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextDocument>
#include <QWidget>
#include <vector>

#include "controls/fonthelpers.h"
#include "controls/picturedrawing.h"
#include "editor/designsnapshot.h"
#include "editor/editormode.h"
#include "editor/objectkind.h"
#include "editor/testkinds.h"
#include "harness/busypointer.h"
#include "harness/startfolderfixture.h"
#include "runtime/gui/designpicture.h"
#include "runtime/image/picturecache.h"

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

// A device that keeps nothing but the pointer shown at each image drawn on
// it.
class PointerDevice : public QPaintDevice {
public:
    explicit PointerDevice(QSize size) : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    const QList<Qt::CursorShape>& seen() const { return engine_.seen; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth:
                return size_.width();
            case PdmHeight:
                return size_.height();
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDepth:
                return 32;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return int(devicePixelRatioFScale());
            default:
                return QPaintDevice::metric(m);
        }
    }

private:
    struct Engine : QPaintEngine {
        QList<Qt::CursorShape> seen;
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {
            seen << qf::test::shownPointer();
        }
        void drawImage(const QRectF&, const QImage&, const QRectF&,
                       Qt::ImageConversionFlags) override {
            seen << qf::test::shownPointer();
        }
        Type type() const override { return QPaintEngine::User; }
    };
    mutable Engine engine_;
    QSize size_;
};

class DesignRendererTest : public qf::test::StartFolderTest {
protected:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 300;

    void SetUp() override {
        StartFolderTest::SetUp();
        canvas_.resize(kWidth, kHeight);
        slots_.resize(42);
        ASSERT_TRUE(QDir().mkpath(path("assets")));  // where a design's pictures are
        solid(QStringLiteral("red.bmp"), 40, 40, kRed);
        solid(QStringLiteral("green.bmp"), 40, 40, kGreen);
        // A frame: blue border, key-colour opening.
        QImage frame(40, 40, QImage::Format_RGB32);
        frame.fill(kBlue);
        for (int y = 8; y < 32; ++y)
            for (int x = 8; x < 32; ++x) frame.setPixel(x, y, qf::kFrameKeyColour);
        ASSERT_TRUE(frame.save(path(QStringLiteral("assets/frame.bmp"))));
    }

    void solid(const QString& name, int w, int h, QRgb colour) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(path("assets/" + name)));
    }

    // Builds slot n through its kind, as the loader does.
    void put(int n, const ObjectDescriptor& d, const QString& text) {
        const qf::ObjectKind* kind = kinds_.of(d);
        ASSERT_NE(kind, nullptr);
        QWidget* control = kind->create(&canvas_, n, d);
        ASSERT_NE(control, nullptr);
        kind->setText(control, d, text);
        slots_[n - 1] = {d, control, text};
    }

    // The fixture: an ordinary red picture over a green one, a frame over
    // the green one, a rotated text and a rich text on yellow.
    void fixture() {
        put(1, picture(QRect(50, 100, 60, 60), u'O', false), path("assets/red.bmp"));
        put(2, picture(QRect(200, 150, 80, 80), u'O', true), path("assets/frame.bmp"));
        put(3, picture(QRect(190, 140, 100, 100), u'U', false), path("assets/green.bmp"));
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
        return qf::takeSnapshot(QSize(kWidth, kHeight), live, kinds_);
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
    qf::ObjectKinds kinds_;  // the base editor's, and whatever a test adds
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
    ASSERT_TRUE(half.save(path("assets/half.bmp")));
    put(1, picture(QRect(10, 10, 100, 100), u'B', false), path("assets/half.bmp"));
    put(2, picture(QRect(10, 10, 100, 100), u'U', false), path("assets/green.bmp"));
    put(3, picture(QRect(80, 80, 60, 60), u'O', false), path("assets/red.bmp"));
    // Within a layer the lower slot ends on top.
    put(4, picture(QRect(200, 10, 50, 50), u' ', false), path("assets/green.bmp"));
    put(5, picture(QRect(220, 10, 50, 50), u' ', false), path("assets/red.bmp"));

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
    put(6, picture(QRect(10, 200, 30, 30), u'B', false), path("assets/green.bmp"));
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

// Background and frame pictures are read from their files once and drawn
// again from memory; a file replaced under the same name, or a picture
// turned, is drawn as it now is.
TEST_F(DesignRendererTest, RepaintsFollowReplacedFilesAndTurns) {
    put(1, picture(QRect(10, 200, 40, 30), u'B', false), path("assets/green.bmp"));
    put(2, picture(QRect(200, 150, 80, 80), u'O', true), path("assets/frame.bmp"));
    const qf::RenderOptions options = qf::renderOptionsForMode(qf::PreviewMode);
    const QImage first = render(options);
    EXPECT_TRUE(isColour(first.pixel(25, 85), kGreen));
    EXPECT_TRUE(isColour(first.pixel(205, 75), kBlue));  // the frame's border
    EXPECT_EQ(render(options), first);

    // Replaced as the picture folder replaces files: a new file renamed over.
    solid(QStringLiteral("new.bmp"), 40, 40, kRed);
    ASSERT_TRUE(QFile::remove(path("assets/green.bmp")));
    ASSERT_TRUE(QFile::rename(path("assets/new.bmp"), path("assets/green.bmp")));
    EXPECT_TRUE(isColour(render(options).pixel(25, 85), kRed));

    // A turned picture: a half-red one turned a half turn shows its red half
    // on the other side.
    QImage half(40, 40, QImage::Format_RGB32);
    half.fill(kBlue);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 20; ++x) half.setPixel(x, y, kRed);
    ASSERT_TRUE(half.save(path("assets/half.bmp")));
    ObjectDescriptor turned = picture(QRect(100, 200, 40, 40), u'B', false);
    put(3, turned, path("assets/half.bmp"));
    const QImage upright = render(options);
    EXPECT_TRUE(isColour(upright.pixel(105, 80), kRed));
    turned.setRotation(180);
    put(3, turned, path("assets/half.bmp"));
    const QImage halfTurn = render(options);
    EXPECT_TRUE(isColour(halfTurn.pixel(105, 80), kBlue));
    EXPECT_TRUE(isColour(halfTurn.pixel(135, 80), kRed));
}

// Pictures read from their files are read, and drawn, under the busy
// pointer, which is gone once the design is drawn; a repaint from kept
// pictures leaves the pointer alone.
TEST_F(DesignRendererTest, PicturesAreReadUnderTheBusyPointer) {
    put(1, picture(QRect(50, 100, 60, 60), u'O', false), path("assets/red.bmp"));
    put(2, picture(QRect(200, 150, 80, 80), u'B', false), path("assets/green.bmp"));
    qf::RenderOptions options;
    options.rotatedTexts = options.richTexts = false;
    const auto draw = [&] {
        PointerDevice device(QSize(kWidth, kHeight));
        QPainter painter(&device);
        qf::renderDesign(painter, snapshot(), options);
        painter.end();
        return device.seen();
    };
    qf::rt::PictureCache::shared().clear();
    // The two pictures lie apart: each is drawn as an image of its own.
    EXPECT_EQ(draw(), (QList<Qt::CursorShape>{Qt::WaitCursor, Qt::WaitCursor}));
    EXPECT_EQ(qf::test::shownPointer(), Qt::ArrowCursor);
    EXPECT_EQ(draw(), (QList<Qt::CursorShape>{Qt::ArrowCursor, Qt::ArrowCursor}));
}

TEST_F(DesignRendererTest, WhatLiesUnderThePicturesStaysVisible) {
    fixture();
    const QImage image = render(qf::RenderOptions(), kGrey);
    EXPECT_EQ(image.pixel(5, 5), kGrey);      // no object there
    EXPECT_EQ(image.pixel(120, 150), kGrey);  // between two pictures
    EXPECT_TRUE(isColour(image.pixel(80, 170), kRed));
}

TEST_F(DesignRendererTest, MissingFileAndEmptyTextDrawNothing) {
    put(1, picture(QRect(50, 100, 60, 60), u'O', false), path("assets/red.bmp"));
    ObjectDescriptor rich(QStringLiteral(".RTF") + QString(38, u' ') + "  0  0  0" +
                          QString(20, u' ') + "C0000000R");
    rich.setBox(QRect(200, 20, 150, 60), Padding::Zeros);
    put(2, rich, QString());
    ASSERT_TRUE(QFile::remove(path("assets/red.bmp")));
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

// A kind of the test's own, drawn in the rotated-text pass: over every
// picture, under every rich text, and among the rotated texts by slot from
// 42 down (the lower slot ends on top).
TEST_F(DesignRendererTest, SelfDrawingKindTakesItsPassInSlotOrder) {
    kinds_.add(std::make_shared<qf::test::SquareKind>());
    constexpr QRgb kNavy = 0xff000080;
    const auto square = [](const QRect& box) {
        ObjectDescriptor d;
        d.setBox(box, Padding::Zeros);
        d.setType(qf::test::SquareKind::kLetter);
        return d;
    };
    const auto rotated = [](const QRect& box) {
        ObjectDescriptor d(QStringLiteral("10-1370000Arial") + QString(27, u' ') + "000000000" +
                           QString(20, u' ') + "CLD00000D");
        d.setBox(box, Padding::Zeros);
        return d;
    };
    // Picture under a square; a rich text on yellow over another square.
    put(1, picture(QRect(20, 150, 100, 100), u'O', false), path("assets/red.bmp"));
    put(2, square(QRect(60, 150, 100, 100)), QStringLiteral("#000080"));
    ObjectDescriptor rich(QStringLiteral(".RTF") + QString(38, u' ') + "255255  0" +
                          QString(20, u' ') + "L0000000R");
    rich.setBox(QRect(200, 150, 100, 100), Padding::Zeros);
    put(3, rich, QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 x\\par}"));
    put(4, square(QRect(240, 150, 100, 100)), QStringLiteral("#000080"));
    // A square below a rotated text covers it; one above it lies under it.
    put(5, square(QRect(20, 10, 60, 100)), QStringLiteral("#000080"));
    put(6, rotated(QRect(20, 10, 60, 100)), QStringLiteral("WWWWWW"));
    put(7, rotated(QRect(200, 10, 60, 100)), QStringLiteral("WWWWWW"));
    put(8, square(QRect(200, 10, 60, 100)), QStringLiteral("#000080"));

    const QImage image = render(qf::RenderOptions());
    // widget y = 300 - canvas y - height
    EXPECT_TRUE(isColour(image.pixel(40, 100), kRed));
    EXPECT_TRUE(isColour(image.pixel(100, 100), kNavy));  // over the picture
    EXPECT_TRUE(isColour(image.pixel(150, 100), kNavy));
    EXPECT_TRUE(isColour(image.pixel(270, 100), kYellow));  // under the rich text
    EXPECT_TRUE(isColour(image.pixel(320, 100), kNavy));
    const auto ink = [&](const QRect& area) { return !boxOf(image, isDark, area).isEmpty(); };
    EXPECT_FALSE(ink(QRect(20, 190, 60, 100)));  // slot 5 drawn after slot 6
    EXPECT_TRUE(ink(QRect(200, 190, 60, 100)));  // slot 7 drawn after slot 8
    EXPECT_TRUE(isColour(image.pixel(202, 192), kNavy));
}

TEST_F(DesignRendererTest, SelfDrawingKindThroughTheDesignPictureAt600Dpi) {
    kinds_.add(std::make_shared<qf::test::SquareKind>());
    ObjectDescriptor d;
    d.setBox(QRect(100, 50, 40, 30), Padding::Zeros);
    d.setType(qf::test::SquareKind::kLetter);
    put(3, d, QStringLiteral("#000080"));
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
    const QRect found = boxOf(page, [](QRgb p) { return isColour(p, 0xff000080); });
    EXPECT_NEAR(found.left(), 100 * scale, 2);
    EXPECT_NEAR(found.top(), (300 - 80) * scale, 2);
    EXPECT_NEAR(found.width(), 40 * scale, 2);
    EXPECT_NEAR(found.height(), 30 * scale, 2);
}

// A square that fills more than its box: the renderer clips it to the box
// grown by what the kind declares, on the sides it declares.
class ReachingSquareKind : public qf::test::SquareKind {
public:
    ReachingSquareKind(QMargins drawn, QMargins declared) : drawn_(drawn), declared_(declared) {}
    qf::SnapshotObject snapshot(const QWidget* control, int slot, const ObjectDescriptor& d,
                                const QString& text) const override {
        qf::SnapshotObject object = SquareKind::snapshot(control, slot, d, text);
        object.paint = [drawn = drawn_](QPainter& painter, const QRect& box) {
            painter.fillRect(box.marginsAdded(drawn), QColor(0xff000080));
        };
        return object;
    }
    QMargins overhang(const qf::SnapshotObject&) const override { return declared_; }

private:
    QMargins drawn_;
    QMargins declared_;
};

TEST_F(DesignRendererTest, SelfDrawingKindReachesBeyondItsBoxOnlyAsFarAsItSays) {
    // The box (100, 50) 40 x 30 lies at widget (100, 220) 40 x 30.
    const QRect box(100, 220, 40, 30);
    const struct {
        QMargins drawn, declared;
        QRect expected;
    } cases[] = {
        {{0, 0, 0, 3}, {}, box},
        {{0, 0, 0, 3}, {0, 0, 0, 3}, box.adjusted(0, 0, 0, 3)},
        {{5, 5, 5, 5}, {0, 0, 0, 3}, box.adjusted(0, 0, 0, 3)},
        {{5, 5, 5, 5}, {2, 1, 0, 9}, box.adjusted(-2, -1, 0, 5)},
    };
    for (const auto& c : cases) {
        kinds_.add(std::make_shared<ReachingSquareKind>(c.drawn, c.declared));
        ObjectDescriptor d;
        d.setBox(QRect(100, 50, 40, 30), Padding::Zeros);
        d.setType(qf::test::SquareKind::kLetter);
        put(3, d, QStringLiteral("#000080"));
        const QImage image = render(qf::RenderOptions());
        EXPECT_EQ(boxOf(image, [](QRgb p) { return isColour(p, 0xff000080); }), c.expected)
            << c.declared.bottom() << " " << c.drawn.bottom();
    }
}

// Rows of `image` inside `area` that hold dark pixels, as runs [first, last].
QList<QPair<int, int>> inkBands(const QImage& image, const QRect& area) {
    QList<QPair<int, int>> bands;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        bool dark = false;
        for (int x = area.left(); x <= area.right() && !dark; ++x) dark = isDark(image.pixel(x, y));
        if (!dark) continue;
        if (!bands.isEmpty() && bands.last().second >= y - 1)
            bands.last().second = y;
        else
            bands.append({y, y});
    }
    return bands;
}

// A horizontal field: lines from the top of the box, one line height
// apart, an empty line keeping its height; aligned by 72. The same layout
// at 96 dpi and through the design picture at 600 dpi.
TEST_F(DesignRendererTest, HorizontalFieldLinesRunDownFromTheTop) {
    kinds_.add(std::make_shared<qf::test::HorizontalTextKind>());
    const QString head = QStringLiteral("20-1370000Arial") + QString(27, u' ') + "000000000";
    const QRect box(40, 20, 300, 200);  // widget (40, 80) to (340, 280)
    int lineHeight = 0;
    {
        QImage probe(10, 10, QImage::Format_RGB32);
        QPainter p(&probe);
        p.setFont(qf::ROTFONT(head));
        lineHeight = qf::GETTXHGT(&p, QString());
    }
    ASSERT_GT(lineHeight, 10);
    const double scale = 600.0 / 96.0;
    for (const QChar align : {u'L', u'R', u'C'}) {
        SCOPED_TRACE(QString(align).toStdString());
        slots_.assign(42, {});
        ObjectDescriptor d(head + QString(20, u' ') + align + "CD00000D");
        d.setBox(box, Padding::Zeros);
        put(1, d, QStringLiteral("  HIH  \r\n\r\nHIH"));
        const QImage screen = render(qf::RenderOptions());
        const qf::DesignSnapshot design = snapshot();
        const qf::rt::DesignPicture picture(QRectF(0, 0, kWidth, kHeight), [design](QPainter& p) {
            qf::renderDesign(p, design, qf::RenderOptions());
        });
        QImage page(int(kWidth * scale), int(kHeight * scale), QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter painter(&page);
            picture.play(painter, QRectF(page.rect()));
        }
        for (const bool paper : {false, true}) {
            SCOPED_TRACE(paper ? "600 dpi" : "96 dpi");
            const double k = paper ? scale : 1.0;
            const QImage& image = paper ? page : screen;
            const QList<QPair<int, int>> bands =
                inkBands(image, QRect(int(40 * k), int(80 * k), int(300 * k), int(200 * k)));
            ASSERT_EQ(bands.size(), 2);
            // The first line's letters start below the box's top, within its line.
            EXPECT_GE(bands[0].first / k, 80);
            EXPECT_LT(bands[0].first / k, 80 + lineHeight / 2.0);
            // The empty middle line keeps its height: two line heights on.
            EXPECT_NEAR((bands[1].first - bands[0].first) / k, 2 * lineHeight, 1.5);
            // Leading and trailing blanks are trimmed before aligning.
            const QRect ink =
                boxOf(image, isDark, QRect(int(40 * k), int(80 * k), int(300 * k), int(200 * k)));
            const double left = ink.left() / k, right = (ink.right() + 1) / k;
            const double expected = align == u'L' ? 40 + 3 : align == u'R' ? 340 - 3 : 40 + 1 + 150;
            const double measured = align == u'L'   ? left
                                    : align == u'R' ? right
                                                    : (left + right) / 2;
            EXPECT_NEAR(measured, expected, 3);
        }
        for (QWidget* w : canvas_.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete w;
    }
}

// The merge hook gets each rich text's object and a copy of its document;
// the snapshot's own document stays as it was, and an empty text's
// background is drawn only when the hook asks for it.
TEST_F(DesignRendererTest, MergeHookChangesACopyOfEachRichText) {
    ObjectDescriptor filled(QStringLiteral(".RTF") + QString(38, u' ') + "255255  0" +
                            QString(20, u' ') + "L0000000R");
    filled.setBox(QRect(20, 20, 150, 60), Padding::Zeros);
    put(2, filled, QStringLiteral("Dear NAME"));
    ObjectDescriptor empty(QStringLiteral(".RTF") + QString(38, u' ') + "  0128  0" +
                           QString(20, u' ') + "L0000000R");
    empty.setBox(QRect(200, 20, 150, 60), Padding::Zeros);
    put(5, empty, QString());
    const qf::DesignSnapshot design = snapshot();
    for (const bool askBackground : {false, true}) {
        SCOPED_TRACE(askBackground);
        QList<int> seen;
        qf::RenderOptions options;
        options.merge = [&](const qf::SnapshotObject& object, QTextDocument& copy,
                            bool& drawEmpty) {
            seen << object.slot;
            EXPECT_EQ(object.descriptor.field(1, 4), ".RTF");
            if (!copy.isEmpty()) {
                EXPECT_EQ(copy.toPlainText(), "Dear NAME");
                copy.setPlainText(copy.toPlainText().replace("NAME", "Smith"));
            }
            drawEmpty = askBackground;
        };
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            qf::renderDesign(painter, design, options);
        }
        EXPECT_EQ(seen, (QList<int>{2, 5}));
        EXPECT_EQ(design.at(2)->document->toPlainText(), "Dear NAME");
        const QRect green = boxOf(image, [](QRgb p) { return isColour(p, 0xff008000); });
        EXPECT_EQ(green.isEmpty(), !askBackground);
        if (askBackground) {
            EXPECT_EQ(green, QRect(202, 222, 146, 58));
        }
    }
}

}  // namespace
