#include "controls/fonthelpers.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <cmath>

#include "common/fontdescriptor.h"
#include "controls/fontchooser.h"
#include "controls/richtextcontrols.h"
#include "harness/modal.h"

using qf::FONTOBJECT;
using qf::ROTFONT;

namespace {

QString descriptor(const QString& head, const QString& colour = "000000000") {
    return head.leftJustified(42, u' ') + colour;
}

}  // namespace

TEST(FontHelpersTest, RotatedTextFontFromBothForms) {
    const QFont plain = ROTFONT(descriptor("10-1370000Arial"));
    EXPECT_EQ(plain.family(), "Arial");
    EXPECT_EQ(plain.pixelSize(), 13);
    EXPECT_EQ(plain.weight(), 700);
    EXPECT_FALSE(plain.italic());
    EXPECT_FALSE(plain.underline());

    // 12 points at the canvas's 96 dpi: 16 pixels.
    const QFont sized = ROTFONT(descriptor("!  1240000Arial"));
    EXPECT_EQ(ROTFONT(descriptor("!  1240000Arial")).pixelSize(), 16);
    EXPECT_EQ(ROTFONT(descriptor("!  1040000Arial")).pixelSize(), 13);  // 13.33 rounds down
    EXPECT_EQ(ROTFONT(descriptor("!   940000Arial")).pixelSize(), 12);
    EXPECT_EQ(sized.family(), "Arial");

    // A positive height is the whole cell: the character is smaller.
    const QFont cell = ROTFONT(descriptor("10 2040000Arial"));
    EXPECT_GT(cell.pixelSize(), 0);
    EXPECT_LT(cell.pixelSize(), 20);
}

// Every rotated-text font is sized in canvas pixels, so no device takes a
// point size at its own resolution. A plain height of 0 leaves the point
// size of positions 1-2; with no size at all, or no face, the system font's
// size in canvas pixels.
TEST(FontHelpersTest, RotatedTextFontIsAlwaysSizedInCanvasPixels) {
    const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const int systemPixels = system.pixelSize() > 0
                                 ? system.pixelSize()
                                 : int(std::lround(system.pointSizeF() * 96 / 72.0));
    const struct {
        const char* head;
        int pixels;  // 0: any size above 0; -1: the system font's
    } cases[] = {
        {"10-1370000Arial", 13},  // the character height
        {"10-2670000Arial", 26},  // twice that
        {"10  070000Arial", 13},  // height 0: 10 points at 96 dpi
        {"14  070000Arial", 19},  // 18.67
        {" 9 +070000Arial", 12},  // a zero height with its sign
        {"00  070000Arial", -1},  // neither height nor size
        {"!   070000Arial", -1},  // a size form of 0 points
        {"10 2070000Arial", 0},   // a cell height
        {"10-1370000", -1},       // no face: the system font
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        const QFont font = ROTFONT(descriptor(c.head));
        EXPECT_EQ(font.pointSize(), -1);  // no size in points
        if (c.pixels > 0)
            EXPECT_EQ(font.pixelSize(), c.pixels);
        else if (c.pixels < 0)
            EXPECT_EQ(font.pixelSize(), systemPixels);
        else
            EXPECT_GT(font.pixelSize(), 0);
    }
}

TEST(FontHelpersTest, FlagCharactersDifferBetweenTheTwoParsers) {
    const struct {
        QChar flag;
        bool rotated;
        bool object;
    } cases[] = {{u'0', false, false},
                 {u'1', true, true},
                 {u' ', true, false},
                 {QChar(0), true, false},
                 {QChar(0xff), true, true}};
    for (const auto& c : cases) {
        QString text = descriptor("10-1340000Arial");
        text[8] = c.flag;
        text[9] = c.flag;
        EXPECT_EQ(ROTFONT(text).italic(), c.rotated) << int(c.flag.unicode());
        EXPECT_EQ(ROTFONT(text).underline(), c.rotated) << int(c.flag.unicode());
        EXPECT_EQ(FONTOBJECT(text).italic(), c.object) << int(c.flag.unicode());
        EXPECT_EQ(FONTOBJECT(text).underline(), c.object) << int(c.flag.unicode());
    }
}

TEST(FontHelpersTest, ObjectFontWeightClassesAndScale) {
    const struct {
        const char* weight;
        int expected;
    } weights[] = {{"500", QFont::Normal},
                   {"501", QFont::Bold},
                   {"299", QFont::Light},
                   {"300", QFont::Normal},
                   {"900", QFont::Bold}};
    for (const auto& w : weights)
        EXPECT_EQ(FONTOBJECT(descriptor(QString("10-13%100Arial").arg(w.weight))).weight(),
                  w.expected)
            << w.weight;

    const QString twelve = descriptor("12-1640000Times New Roman");
    const struct {
        QVariant scale;
        int points;
    } scales[] = {{QVariant(), 12},   {0, 12}, {-2, 12},  {101, 12},
                  {QString("2"), 12}, {2, 24}, {1.5, 18}, {100, 1200}};
    for (const auto& s : scales)
        EXPECT_EQ(FONTOBJECT(twelve, s.scale).pointSize(), s.points)
            << s.scale.toString().toStdString();
    EXPECT_EQ(FONTOBJECT(descriptor("!  1440000Arial")).pointSize(), 14);

    // No face: 10 x scale point Arial, plain.
    const QFont none = FONTOBJECT(descriptor("10-1370011"), 1.5);
    EXPECT_EQ(none.family(), "Arial");
    EXPECT_EQ(none.pointSize(), 15);
    EXPECT_EQ(none.weight(), QFont::Normal);
    EXPECT_FALSE(none.italic());
}

TEST(FontHelpersTest, OlderFontObjectsReadTheLeadingPointSize) {
    const QString twelve = descriptor("12-1640001Times New Roman");
    const QString sizeForm = descriptor("!  1440010Arial");
    const struct {
        QString text;
        QVariant scale;
        int r;      // RFONTOBJECT and PFONTOBJECT
        int print;  // PRINTFONT without a device
    } cases[] = {
        {twelve, QVariant(), 12, 12},
        {twelve, 1.5, 18, 12},
        {twelve, 1.25, 15, 12},
        {twelve, 40, 480, 12},
        {twelve, 41, 12, 12},
        {twelve, 0, 12, 12},
        {twelve, -1, 12, 12},
        {twelve, "2", 12, 12},
        {sizeForm, QVariant(), 1, 1},
        {descriptor("11"), 2.5, 25, 25},  // no face: 10 x scale, truncated
        {descriptor("11"), 50, 10, 500},
    };
    for (const auto& c : cases) {
        const auto why = (c.text.left(10) + " x " + c.scale.toString()).toStdString();
        EXPECT_EQ(qf::RFONTOBJECT(c.text, c.scale).pointSize(), c.r) << why;
        EXPECT_EQ(qf::PFONTOBJECT(c.text, c.scale).pointSize(), c.r) << why;
        EXPECT_EQ(qf::PRINTFONT(c.text, c.scale).pointSize(), c.print) << why;
    }
    for (const QFont& f : {qf::RFONTOBJECT(twelve), qf::PRINTFONT(twelve)}) {
        EXPECT_EQ(f.family(), "Times New Roman");
        EXPECT_EQ(f.weight(), QFont::Normal);
        EXPECT_FALSE(f.italic());  // "0" is off, as everywhere in the descriptor
        EXPECT_TRUE(f.underline());
    }
    EXPECT_EQ(qf::RFONTOBJECT(descriptor("10-1370011Arial")).weight(), QFont::Bold);
    EXPECT_FALSE(qf::RFONTOBJECT(descriptor("10-13400  Arial")).italic());
}

TEST(FontHelpersTest, PrintFontIsSizedInDevicePixelsAndAsWideAsHigh) {
    QImage page(10, 10, QImage::Format_RGB32);
    page.setDotsPerMeterX(11811);  // 300 dpi
    page.setDotsPerMeterY(11811);
    ASSERT_EQ(page.logicalDpiY(), 300);
    const QString twelve = descriptor("12-1640000Arial");
    // 12 pt at 300 dpi is 50 pixels; the scale multiplies that, truncated.
    const struct {
        QVariant scale;
        int pixels;
    } cases[] = {{QVariant(), 50}, {1.5, 75}, {1.01, 50}, {0.5, 25}, {101, 50}};
    for (const auto& c : cases) {
        const QFont font = qf::PRINTFONT(twelve, c.scale, &page);
        EXPECT_EQ(font.pixelSize(), c.pixels) << c.scale.toString().toStdString();
        EXPECT_NEAR(QFontMetricsF(font).averageCharWidth(), c.pixels, c.pixels * 0.1)
            << c.scale.toString().toStdString();
    }
}

TEST(FontHelpersTest, ChosenFontBecomesASizeFormDescriptor) {
    QFont chosen("Courier New");
    chosen.setPointSizeF(12.5);
    chosen.setWeight(QFont::Bold);
    chosen.setItalic(true);
    const QString d = qf::fontSelectDescriptor(chosen, QColor(10, 20, 255));
    EXPECT_EQ(d, descriptor("!  1270010Courier New", " 10 20255"));
    EXPECT_EQ(d.size(), 51);
    EXPECT_EQ(d.mid(1, 4), "  12");

    for (const qreal points : {2.0, 3.9, 401.0}) {
        chosen.setPointSizeF(points);
        EXPECT_EQ(qf::fontSelectDescriptor(chosen, Qt::black).mid(1, 4), "  10") << points;
    }
    chosen.setPointSizeF(400);
    EXPECT_EQ(qf::fontSelectDescriptor(chosen, Qt::black).mid(1, 4), " 400");
}

TEST(FontHelpersTest, FontDialogAnswersTheChoiceOrTheGivenDescriptor) {
    const QString given = descriptor("10-1370000Arial", "000000128");
    qf::test::onNextModal([](QWidget* dialog) {
        // The dialog's own buttons.
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(buttons, nullptr);
        buttons->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(qf::FONTSELECT(given, nullptr), given);

    qf::test::onNextModal([](QWidget* dialog) {
        auto* fonts = dialog->findChild<qf::FontChooser*>();
        ASSERT_NE(fonts, nullptr);
        QFont font("DejaVu Sans");
        font.setPointSize(14);
        fonts->setCurrentFont(font);
        auto* color = dialog->findChild<QComboBox*>("color");
        ASSERT_NE(color, nullptr);
        EXPECT_EQ(color->currentData().value<QColor>(), QColor(0, 0, 128));  // preset: navy
        color->setCurrentIndex(color->findText("Red"));
        dialog->findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly)
            ->button(QDialogButtonBox::Ok)
            ->click();
    });
    const qf::FontDescriptor chosen = qf::FontDescriptor::parse(qf::FONTSELECT(given, nullptr));
    EXPECT_TRUE(chosen.sizeForm);
    EXPECT_EQ(chosen.points, 14);
    EXPECT_EQ(chosen.face, "DejaVu Sans");
    EXPECT_EQ(chosen.color(), QColor(255, 0, 0));
}

// The font list shows each face once, without foundry tags, and the chooser
// answers the face, style, size and effects set in it.
TEST(FontHelpersTest, FontChooserListsFacesOnceAndAnswersTheChoice) {
    qf::FontChooser chooser;
    auto* families = chooser.findChild<QListWidget*>("families");
    ASSERT_NE(families, nullptr);
    ASSERT_GT(families->count(), 0);
    QSet<QString> seen;
    for (int row = 0; row < families->count(); ++row) {
        const QString name = families->item(row)->text();
        EXPECT_FALSE(name.contains(u'[')) << name.toStdString();
        EXPECT_FALSE(seen.contains(name.toCaseFolded())) << name.toStdString();
        seen.insert(name.toCaseFolded());
    }

    QFont font("DejaVu Serif");
    font.setBold(true);
    font.setPointSizeF(14);
    font.setStrikeOut(true);
    chooser.setCurrentFont(font);
    QFont chosen = chooser.currentFont();
    EXPECT_EQ(chosen.family(), "DejaVu Serif");
    EXPECT_TRUE(chosen.bold());
    EXPECT_EQ(chosen.pointSizeF(), 14);
    EXPECT_TRUE(chosen.strikeOut());
    EXPECT_FALSE(chosen.underline());

    // Typed sizes and picked faces reach the answer.
    auto* size = chooser.findChild<QLineEdit*>("size");
    ASSERT_NE(size, nullptr);
    size->clear();
    QTest::keyClicks(size, "9.5");
    ASSERT_TRUE(families->findItems("DejaVu Sans", Qt::MatchFixedString).size() == 1);
    families->setCurrentItem(families->findItems("DejaVu Sans", Qt::MatchFixedString)[0]);
    chosen = chooser.currentFont();
    EXPECT_EQ(chosen.family(), "DejaVu Sans");
    EXPECT_EQ(chosen.pointSizeF(), 9.5);
    EXPECT_TRUE(chosen.bold());  // the style is kept where the new face has it
}

TEST(FontHelpersTest, MeasuringNeedsAPainter) {
    EXPECT_EQ(qf::GETTXLEN(nullptr, "Text"), 0);
    EXPECT_EQ(qf::GETTXHGT(nullptr, "Text"), 0);
    QImage canvas(100, 100, QImage::Format_RGB32);
    QPainter painter(&canvas);
    painter.setFont(ROTFONT(descriptor("10-1340000Arial")));
    EXPECT_GT(qf::GETTXLEN(&painter, "Text"), qf::GETTXLEN(&painter, "T"));
    EXPECT_GE(qf::GETTXHGT(&painter, "Text"), 13);
}

TEST(FontHelpersTest, TextOutPlacesTheLineByItsAnchorAndTurn) {
    // Where the ink of "WWWW" lands for each anchor and turn, from a
    // reference point in the middle of the picture.
    const struct {
        int escapement;
        qf::TextAnchor anchor;
        QRect within;  // the ink's bounds must lie inside
    } cases[] = {
        {0, qf::TextAnchor::Left, QRect(100, 100, 100, 40)},
        {0, qf::TextAnchor::Right, QRect(0, 100, 100, 40)},
        {0, qf::TextAnchor::Center, QRect(50, 100, 100, 40)},
        {2700, qf::TextAnchor::Left, QRect(60, 100, 40, 100)},  // reads downward, to the left
        {900, qf::TextAnchor::Left, QRect(100, 0, 40, 100)},    // reads upward, to the right
        {900, qf::TextAnchor::Right, QRect(100, 100, 40, 100)},
    };
    for (const auto& c : cases) {
        QImage canvas(200, 200, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        {
            QPainter painter(&canvas);
            painter.setFont(ROTFONT(descriptor("20-2640000Arial")));
            painter.setPen(Qt::black);
            qf::textOut(painter, QPointF(100, 100), "WWWW", c.escapement, c.anchor);
        }
        QRect ink;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if (qGray(canvas.pixel(x, y)) < 128) ink |= QRect(x, y, 1, 1);
        EXPECT_FALSE(ink.isEmpty());
        EXPECT_TRUE(c.within.contains(ink))
            << c.escapement << " " << int(c.anchor) << " ink " << ink.x() << "," << ink.y() << " "
            << ink.width() << "x" << ink.height();
    }
}

TEST(FontHelpersTest, SetFontGivesRichTextsPlainTenPointArialOnly) {
    QWidget notRich;
    qf::SETFONT(&notRich);  // nothing to do, nothing broken
    qf::SETFONT(nullptr);

    qf::MULTIRICH rich;
    rich.setValue(R"({\rtf1{\fonttbl{\f0 Times New Roman;}}{\colortbl;\red255\green0\blue0;})"
                  R"(\f0\fs40\b\i\cf1 Hello world})");
    rich.setSelection(1, -1);
    const QString before = rich.value();
    qf::SETFONT(&rich);
    EXPECT_EQ(rich.CTEXT(), before);
    const qf::CaretFormat f = rich.caretFormat();
    EXPECT_EQ(f.face, "Arial");
    EXPECT_EQ(f.points, 10);
    EXPECT_FALSE(f.bold);
    EXPECT_FALSE(f.italic);
    EXPECT_EQ(QColor(f.red, f.green, f.blue), QColor(Qt::black));
}

TEST(FontHelpersTest, FontListIsRebuiltSortedAndPadded) {
    qf::GAFONTS = QStringList{"left over"};
    ASSERT_TRUE(qf::_FILLAFONTS());
    const QStringList first = qf::GAFONTS;
    ASSERT_FALSE(first.isEmpty());
    EXPECT_FALSE(first.contains("left over"));
    for (int i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].size(), std::max<qsizetype>(40, first[i].trimmed().size()));
        if (i > 0) {
            EXPECT_LE(first[i - 1].compare(first[i], Qt::CaseInsensitive), 0);
        }
    }
    EXPECT_TRUE(first.contains(QString("DejaVu Sans").leftJustified(40)));
    ASSERT_TRUE(qf::_FILLAFONTS());
    EXPECT_EQ(qf::GAFONTS, first);  // rebuilt, not doubled
}

TEST(FontHelpersTest, FontListsShowEachFamilyOnceWithoutFoundryTags) {
    const struct {
        QStringList families;
        QStringList listed;
    } cases[] = {
        {{"C059 [urw]", "C059 [UKWN]", "Arial"}, {"Arial", "C059"}},
        {{"DejaVu Sans", "dejavu sans", "DejaVu Sans Mono"}, {"DejaVu Sans", "DejaVu Sans Mono"}},
        {{"Nimbus Roman [urw]", "Nimbus Roman"}, {"Nimbus Roman"}},
        {{"Symbol [Bitstream]", "Standard Symbols PS"}, {"Standard Symbols PS", "Symbol"}},
        {{"Font [with] brackets inside"}, {"Font [with] brackets inside"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qf::listedFontFamilies(c.families), c.listed)
            << c.families.join('|').toStdString();

    // The installed fonts: no tags, no family twice.
    ASSERT_TRUE(qf::_FILLAFONTS());
    QSet<QString> seen;
    for (const QString& padded : qf::GAFONTS) {
        const QString name = padded.trimmed();
        EXPECT_FALSE(name.contains('[')) << name.toStdString();
        EXPECT_FALSE(seen.contains(name.toCaseFolded())) << name.toStdString();
        seen.insert(name.toCaseFolded());
    }
}
