/*
 * Draws sample texts with drawRichText and holds the result against a RichLayout built from the
 * same document at the same width. The layout supplies the expected line count, line rectangles
 * and text positions, while scans of the image's pixel rows show where ink was really painted.
 * Boxes are given in 96 dpi pixels, and a painter scaled by kPrinterScale carries them to 600 dpi.
 * One test prints to a PDF and reads its lines back with pdftotext; the last ones pin indents,
 * spacing and the partial layout of long texts.
 */
#include "runtime/richtext/richlayout.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTextCursor>

#include "harness/startfolderfixture.h"
#include "richtesthelp.h"

using namespace qf::rt;

namespace {

constexpr qreal kPrinterScale = 600.0 / 96.0;

// Three paragraphs with three alignments: centred, justified and right-aligned. \fs counts half
// points, so the first line is 14 points high and the rest 10.
std::unique_ptr<QTextDocument> verse() {
    return qf::test::readRtf(
        R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss\fcharset0 Arial;}{\f1\froman\fcharset0 Times New Roman;}})"
        R"(\pard\qc\f1\fs28\b Do not stand at my grave and weep\b0\par)"
        R"(\pard\qj\f0\fs20 I am not there; I do not sleep. I am a thousand winds that blow, I am the )"
        R"(diamond glints on snow, I am the sunlight on ripened grain, I am the gentle autumn rain.\par)"
        R"(\pard\qr\i When you awaken in the morning\rquote s hush I am the swift uplifting rush of )"
        R"(quiet birds in circled flight.\i0\par})");
}

QImage blank(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// Rows run up to but not including `bottom` and are clipped to the image. A gray below 160 counts
// as ink, so the faint edges of smoothed glyphs are passed over.
bool inkInRows(const QImage& image, int top, int bottom) {
    for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160) return true;
    return false;
}

// The ink extent of the rows from `top` to `bottom`: leftmost and rightmost column.
std::pair<int, int> inkColumns(const QImage& image, int top, int bottom) {
    // Without any ink these start values come back as {width, -1}, so a negative right column
    // tells the caller that the rows were empty.
    int left = image.width(), right = -1;
    for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160)
                left = std::min(left, x), right = std::max(right, x);
    return {left, right};
}

}  // namespace

TEST(RichLayout, DrawsOnlyTheWholeLinesThatFit) {
    const auto doc = verse();
    const RichLayout layout(*doc, 180);
    ASSERT_GT(layout.lineCount(), 6);
    const int lines = 3;
    // Half of the fourth line would fit: it is left out, and so is its ink.
    const qreal height = layout.lineRect(lines - 1).bottom() + layout.lineRect(lines).height() / 2;
    EXPECT_EQ(layout.linesFitting(height), lines);

    QImage image = blank(QSize(200, 200));
    QPainter painter(&image);
    const int fitted = drawRichText(painter, *doc, QRectF(10, 10, 180, height));
    painter.end();
    // The answer is the position of the first character not drawn, here the start of the fourth
    // line.
    EXPECT_EQ(fitted, layout.lineStart(lines));
    EXPECT_EQ(fitted, layout.positionOfLine(lines));
    EXPECT_TRUE(inkInRows(image, 10, 10 + int(layout.lineRect(lines - 1).bottom())));
    // The scan starts one row lower because a fractional bottom shares its row with the third
    // line: 10 + 45.6 ends inside row 55, so the empty part begins at row 56.
    EXPECT_FALSE(inkInRows(image, 11 + int(layout.lineRect(lines - 1).bottom()), 200));

    // Everything fits: the answer is the text length; nothing fits: 0.
    QImage big = blank(QSize(200, 400));
    QPainter all(&big);
    // characterCount() includes the separator that ends the last paragraph, so the text itself is
    // one shorter.
    EXPECT_EQ(drawRichText(all, *doc, QRectF(0, 0, 180, 400)), doc->characterCount() - 1);
    EXPECT_EQ(drawRichText(all, *doc, QRectF(0, 0, 180, 5)), 0);

    // Lines as laid out: text without the breaks, starts that cover the text.
    EXPECT_TRUE(layout.lineText(0).startsWith("Do not stand at"))
        << layout.lineText(0).toStdString();
    EXPECT_EQ(layout.lineStart(0), 0);
    QString joined;
    for (int i = 0; i < layout.lineCount(); ++i) joined += layout.lineText(i);
    // Blanks are taken out on both sides, so it does not matter whether a line keeps the blank at
    // which it was broken.
    EXPECT_EQ(joined.remove(u' '), doc->toPlainText().remove(u' ').remove(u'\n'));
}

TEST(RichLayout, BackgroundFillsItsRectangleFirst) {
    const auto doc = qf::test::readRtf(R"({\rtf1 x})");
    QImage image = blank(QSize(100, 60));
    QPainter painter(&image);
    // The background has a rectangle of its own, larger than the text box. Its last column is 18 +
    // 64 - 1 = 81 and its last row 8 + 44 - 1 = 51; column 17 lies just outside.
    drawRichText(painter, *doc, QRectF(20, 10, 60, 40), QColor(10, 20, 30), QRectF(18, 8, 64, 44));
    drawRichText(painter, *doc, QRectF(0, 55, 100, 5));  // no background: nothing but text
    painter.end();
    EXPECT_EQ(image.pixelColor(18, 8), QColor(10, 20, 30));
    EXPECT_EQ(image.pixelColor(81, 51), QColor(10, 20, 30));
    EXPECT_EQ(image.pixelColor(17, 8), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(50, 57), QColor(Qt::white));
}

TEST(RichLayout, SameLineBreaksAt96And600Dpi) {
    const auto doc = verse();
    const QRectF box(4, 4, 230, 150);
    const RichLayout layout(*doc, box.width());

    QImage screen = blank(QSize(240, 160));
    QPainter sp(&screen);
    const int screenFitted = drawRichText(sp, *doc, box);
    sp.end();

    // Multiplying before dividing keeps the integers exact: 240 * 600 / 96 = 1500, while 600 / 96
    // alone would give 6.
    QImage printer = blank(QSize(240 * 600 / 96, 160 * 600 / 96));
    // QImage states its resolution in dots per metre, and an inch is 0.0254 m, so 600 dpi becomes
    // 23622.
    printer.setDotsPerMeterX(int(600 / 0.0254));
    printer.setDotsPerMeterY(int(600 / 0.0254));
    QPainter pp(&printer);
    pp.scale(kPrinterScale, kPrinterScale);
    const int printerFitted = drawRichText(pp, *doc, box);
    pp.end();

    EXPECT_EQ(screenFitted, printerFitted);
    const int drawn = layout.linesFitting(box.height());
    ASSERT_GT(drawn, 4);
    for (int i = 0; i < drawn; ++i) {
        const QRectF r = layout.lineRect(i).translated(box.topLeft());
        const auto [l96, r96] = inkColumns(screen, int(r.top()), int(r.bottom()));
        const auto [l600, r600] =
            inkColumns(printer, int(r.top() * kPrinterScale), int(r.bottom() * kPrinterScale));
        ASSERT_GE(r96, 0) << "line " << i;
        // Printer dots are brought back to screen pixels first. Two pixels of slack allow for
        // glyphs being rounded differently at the two resolutions.
        EXPECT_NEAR(l600 / kPrinterScale, l96, 2.0) << "line " << i;
        EXPECT_NEAR(r600 / kPrinterScale, r96, 2.0) << "line " << i;
    }
}

// A separate suite, because googletest does not allow TEST and TEST_F to share one suite name.
class RichLayoutPdf : public qf::test::StartFolderTest {};

TEST_F(RichLayoutPdf, PrinterAt600DpiBreaksLinesAsLaidOut) {
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const auto doc = verse();
    const QRectF box(20, 20, 260, 400);
    const RichLayout layout(*doc, box.width());

    QPdfWriter pdf(path("verse.pdf"));
    pdf.setResolution(600);
    // The sheet measures 384 by 480 layout units and the box ends at 280 by 420, so it fits. With
    // no margins the origin is the corner of the paper.
    pdf.setPageSize(QPageSize(QSizeF(4, 5), QPageSize::Inch));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&pdf);
    painter.scale(kPrinterScale, kPrinterScale);
    EXPECT_EQ(drawRichText(painter, *doc, box), doc->characterCount() - 1);
    painter.end();

    QProcess p;
    p.start(pdftotext, {path("verse.pdf"), "-"});
    ASSERT_TRUE(p.waitForFinished(60000));
    QStringList printed;
    // Trimming removes the indent that may stand before centred and right-aligned lines, and the
    // form feed that ends a page. Empty lines between paragraphs have no counterpart in the layout
    // and are dropped.
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
        if (!line.trimmed().isEmpty() && line.trimmed() != "\f") printed << line.trimmed();
    QStringList laidOut;
    for (int i = 0; i < layout.lineCount(); ++i) laidOut << layout.lineText(i).trimmed();
    EXPECT_EQ(printed, laidOut);
}

TEST(RichLayout, IndentsAndSpacingPlaceTheLines) {
    // Two one-line paragraphs with their own words; 15 twips to the 96 dpi pixel.
    auto layOut = [](const char* words, const char* second = "") {
        // The document is a temporary that is gone once the lambda returns, so the layout has to
        // answer later questions without it. The second \pard keeps the first paragraph's
        // properties from reaching the second.
        return std::make_unique<RichLayout>(
            *qf::test::readRtf(QStringLiteral(R"({\rtf1{\fonttbl{\f0 Arial;}}\f0\fs24\pard%1 )"
                                              R"(Amen\par\pard%2 Amen\par})")
                                   .arg(QLatin1String(words), QLatin1String(second))),
            400);
    };
    const qreal single = layOut("")->lineRect(1).top();  // one line's advance
    // The cases need a natural line taller than 10 pixels: \sl-150 then presses it down to 10,
    // while \sl150 leaves it as it is.
    ASSERT_GT(single, 10);
    // `left` and `right` are the edges of the first line, `secondTop` the top of the second.
    // \li1440\fi-720 starts at (1440 - 720) / 15 = 48, \ri1500 ends at 400 - 100 = 300, and \sb300
    // adds 20. A negative \sl is an exact height and a positive one a minimum; with \slmult1 it
    // counts in 240ths of a line, so 480 doubles the advance.
    struct Case {
        const char* words;
        const char* second;
        qreal left, right, secondTop;
    } cases[] = {
        {R"(\li1440\fi-720)", "", 48, 400, single},
        {R"(\fi300)", "", 20, 400, single},
        {R"(\li720\ri1500)", "", 48, 300, single},
        {"", R"(\sb300)", 0, 400, single + 20},
        {R"(\sa450)", "", 0, 400, single + 30},
        {R"(\sl-600)", "", 0, 400, 40},
        {R"(\sl-150)", "", 0, 400, 10},
        {R"(\sl600)", "", 0, 400, 40},
        {R"(\sl150)", "", 0, 400, single},
        {R"(\sl480\slmult1)", "", 0, 400, 2 * single},
    };
    for (const Case& k : cases) {
        const auto layout = layOut(k.words, k.second);
        ASSERT_EQ(layout->lineCount(), 2) << k.words;
        EXPECT_NEAR(layout->lineRect(0).left(), k.left, 0.01) << k.words;
        EXPECT_NEAR(layout->lineRect(0).right(), k.right, 0.01) << k.words;
        EXPECT_NEAR(layout->lineRect(1).top(), k.secondTop, 0.5) << k.words;
    }
}

// A long text into a small box is laid out only as far as the box needs:
// what is drawn and the answer are those of the whole text laid out.
TEST(RichLayout, ALongTextDrawsAsTheWholeTextLaidOut) {
    const QString words = QStringLiteral("Do not stand at my grave and weep; I am not there. ");
    const QString rtfWords =
        QStringLiteral("\\b Do not \\b0 stand \\i at my grave\\i0  and weep; ");
    // The cases differ in what a partial layout could get wrong: one huge paragraph, format
    // changes inside justified lines, many paragraphs, varying paragraph formats, a tall box, and
    // a text shorter than its box.
    const struct {
        const char* what;
        QString rtf;
        QSizeF box;
    } cases[] = {
        {"one plain paragraph",
         QStringLiteral("{\\rtf1\\ansi\\f0\\fs20 %1\\par}").arg(words.repeated(400)),
         {180, 120}},
        {"justified runs",
         QStringLiteral("{\\rtf1\\ansi\\qj\\f0\\fs24 %1\\par}").arg(rtfWords.repeated(500)),
         {240, 300}},
        {"paragraphs",
         QStringLiteral("{\\rtf1\\ansi\\qc\\f0\\fs22 %1}")
             .arg((words.repeated(3) + "\\par ").repeated(200)),
         {200, 400}},
        {"short paragraphs, each with a format of its own",
         QStringLiteral("{\\rtf1\\ansi\\f0\\fs20 %1}")
             .arg(QStringLiteral("\\pard\\qr\\sb60 In loving memory\\par"
                                 "\\pard\\li360\\sa120\\b Rest\\b0  in peace\\par"
                                 "\\pard\\qc\\fi-200\\fs28 Forever\\fs20\\par\\pard\\par ")
                      .repeated(3000)),
         {220, 9000}},
        {"a box taller than the first part",
         QStringLiteral("{\\rtf1\\ansi\\f0\\fs16 %1\\par}").arg(words.repeated(600)),
         {300, 2000}},
        {"all of it fits",
         QStringLiteral("{\\rtf1\\ansi\\f0\\fs16 %1\\par}").arg(words.repeated(100)),
         {400, 5000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto doc = qf::test::readRtf(c.rtf);
        const QRectF box(QPointF(4, 6), c.box);
        // With the box at (4, 6), the extra 10 and 12 leave 6 pixels to its right and below, where
        // stray ink would show in the comparison.
        const QSize size = (c.box + QSizeF(10, 12)).toSize();
        QImage whole = blank(size);
        const RichLayout layout(*doc, box.width());
        const int lines = layout.linesFitting(box.height());
        {
            QPainter painter(&whole);
            layout.draw(painter, box.topLeft(), lines);
        }
        QImage drawn = blank(size);
        QPainter painter(&drawn);
        // When the whole text fits, `lines` equals the line count, so positionOfLine must also
        // answer for the end of the text.
        EXPECT_EQ(drawRichText(painter, *doc, box), layout.positionOfLine(lines));
        painter.end();
        EXPECT_TRUE(drawn == whole);
        // Keeps two nearly empty images from passing as equal.
        EXPECT_GT(lines, 2);
    }
}
