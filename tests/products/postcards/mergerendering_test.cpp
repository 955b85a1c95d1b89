// Merge fields replaced and address blocks closed up as a post card prints:
// on a document copy, then through the editor's design picture at screen and
// printer resolution, with the live design left as it was.
#include <QPainter>
#include <QPdfWriter>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <functional>

#include "controls/canvascoords.h"
#include "postcardsshell.h"
#include "runtime/richtext/rtfreader.h"

namespace qf {
namespace {

using test::PostCardsTest;

// LASTNAME, FIRSTNAME, COMPANY, ADDRESS1, ADDRESS2, CITY, STATE, ZIP, PHONE.
MergeRecord record(const QString& last, const QString& first, const QString& company,
                   const QString& address1, const QString& address2) {
    return {last,     first,         company,          address1,      address2,
            "Dayton", QString("OH"), QString("45402"), "937-555-0100"};
}

QTextDocument* plainDocument(const QString& text) {
    auto* d = new QTextDocument;
    QTextCursor(d).insertText(text);
    return d;
}

TEST(MergeFields, ValuesReplaceTheFieldsInOnePass) {
    const MergeRecord ann = record("Smith", "Ann", "", "12 Oak St", "");
    MergeRecord noState = ann;
    noState[6].clear();
    MergeRecord tricky = ann;
    tricky[0] = QStringLiteral("<|FIRSTNAME|>{\\b }");
    const struct {
        const char* text;
        MergeRecord record;
        const char* printed;
    } cases[] = {
        {"<|CITY|>, <|STATE|>  <|ZIP|>", noState, "Dayton,   45402"},
        {"<|ZIP|> and <|ZIP|>", ann, "45402 and 45402"},
        {"No fields here", ann, "No fields here"},
        {"<|PHONE|>", ann, "937-555-0100"},
        {"<|lastname|> <|LASTNAME|", ann, "<|lastname|> <|LASTNAME|"},
        // As designed without an addressee.
        {"Dear <|FIRSTNAME|>", {}, "Dear <|FIRSTNAME|>"},
        // A value is text: no markup, and a field inside it stays.
        {"<|LASTNAME|>, <|FIRSTNAME|>", tricky, "<|FIRSTNAME|>{\\b }, Ann"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<QTextDocument> d(plainDocument(QString::fromLatin1(c.text)));
        _GETMERGELINE(*d, c.record);
        EXPECT_EQ(d->toPlainText(), QString::fromLatin1(c.printed));
    }
}

TEST(MergeFields, LabelsShowInPlaceOfTheFirstEightFields) {
    const struct {
        QVariant text;
        const char* shown;
    } cases[] = {
        {addressBlockText(),
         "First Name Last Name\r\nCompany\r\nAddress #1\r\nAddress #2\r\nCity, State  Zip"},
        {QStringLiteral("<|PHONE|>"), "<|PHONE|>"},
        {QStringLiteral("<|ZIP|><|ZIP|>, <|ADDRESS2|>"), "ZipZip, Address #2"},
        {QStringLiteral("<|lastname|> <|LASTNAME| <|CITY |>"),
         "<|lastname|> <|LASTNAME| <|CITY |>"},
        {QString(), ""},
        // Not a string: nothing, not the value's text.
        {QVariant(), ""},
        {QVariant(42), ""},
        {QVariant(QStringList{QStringLiteral("<|CITY|>")}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toString().toStdString());
        EXPECT_EQ(_GETMERGESHOW(c.text), QString::fromLatin1(c.shown));
    }
}

TEST(MergeFields, ValueTakesTheFieldsFormatAndTheRestKeepsItsOwn) {
    QTextDocument d;
    rt::setDocumentText(
        d, QStringLiteral(R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0\fs20 Dear {\b <|FIRSTNAME|>}, )"
                          R"({\i <|{\b LASTNAME}|>}\par})"));
    _GETMERGELINE(d, record("Smith", "Ann", "", "", ""));
    EXPECT_EQ(d.toPlainText(), QStringLiteral("Dear Ann, <|LASTNAME|>"));
    QTextCursor c(&d);
    c.setPosition(6);  // after "A"
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
    c.setPosition(5);  // after "Dear "
    EXPECT_NE(c.charFormat().fontWeight(), QFont::Bold);
}

// Blank lines go with the break that ends them, whether a paragraph break
// ("\n" below) or a line break inside a paragraph ("|"); the last line is
// emptied and the break before it stays.
TEST(MergeFields, BlankLinesGoWhateverSeparatesThem) {
    const struct {
        const char* text;
        const char* left;
    } cases[] = {
        {" \nA\n\t \nB", "A\nB"},
        {"A\n\nB\n  ", "A\nB\n"},
        {"A\nB", "A\nB"},
        {"   ", ""},
        {"A\n \n \n \nB\n", "A\nB\n"},
        {"A| |B", "A|B"},
        {"A||\t|B", "A|B"},
        {" |A|B", "A|B"},
        {"A|B| ", "A|B|"},
        {"A| \nB", "A\nB"},
        {"A\n |B", "A\nB"},
        {"A| \n \n|B", "A\nB"},
    };
    const auto raw = [](const char* text) {
        QString s = QString::fromLatin1(text);
        s.replace(u'|', QChar::LineSeparator);
        return s;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<QTextDocument> d(plainDocument(raw(c.text)));
        removeBlankLines(*d);
        QString left = raw(c.left);
        left.replace(u'\n', QChar::ParagraphSeparator);
        EXPECT_EQ(d->toRawText(), left);
    }
}

// Rows of `image` inside `region` that hold ink, as runs [top, bottom].
QList<QPair<int, int>> inkBands(const QImage& image, const QRect& region) {
    QList<QPair<int, int>> bands;
    bool inBand = false;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        bool ink = false;
        for (int x = region.left(); x <= region.right() && !ink; ++x)
            ink = qGray(image.pixel(x, y)) < 128;
        if (ink && !inBand) bands.append({y, y});
        if (ink) bands.last().second = y;
        inBand = ink;
    }
    return bands;
}

class MergeRendering : public PostCardsTest {
protected:
    // A new card: an address block in slot 1, "Dear <|FIRSTNAME|>," in slot 2
    // and an empty navy text in slot 3.
    POSTCARDS* openCard() {
        POSTCARDS* e = openNew();
        if (!e) return nullptr;
        e->OADPOINT = QPoint(20, e->NTOPY - 130);
        e->ADDRADDRESSFIELD();
        addText(*e, QPoint(20, 40), QStringLiteral("Dear <|FIRSTNAME|>,"));
        e->ALAYOUT[2].control->resize(200, 30);
        addText(*e, QPoint(300, 40), QString());
        richAt(*e, 3)->setBackgroundColor(QColor(0, 0, 128));
        e->FORMVIEW();
        return e;
    }

    // The card drawn through its design picture at `dpi`.
    static QImage draw(const rt::DesignPicture& picture, const QSize& canvas, int dpi) {
        const double scale = dpi / 96.0;
        QImage image(int(canvas.width() * scale), int(canvas.height() * scale),
                     QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        picture.play(painter, QRectF(image.rect()));
        return image;
    }

    // The card printed at 600 dpi as pdftotext reads it, line by line.
    QStringList printedLines(const rt::DesignPicture& picture, const QSize& canvas) {
        const QString pdf = path(QStringLiteral("card.pdf"));
        {
            QPdfWriter writer(pdf);
            writer.setResolution(600);
            writer.setPageSize(QPageSize(QSizeF(canvas) / 96.0, QPageSize::Inch));
            writer.setPageMargins(QMarginsF());
            QPainter painter(&writer);
            picture.play(painter, QRectF(0, 0, writer.width(), writer.height()));
        }
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, "-"});
        if (!text.waitForFinished(30000)) return {};
        QStringList lines;
        for (const QString& line : QString::fromUtf8(text.readAllStandardOutput()).split(u'\n'))
            if (!line.trimmed().isEmpty()) lines << line.simplified();
        return lines;
    }
};

TEST_F(MergeRendering, AddressBlocksCloseUpAndTheDesignStaysAsItWas) {
    POSTCARDS* e = openCard();
    ASSERT_NE(e, nullptr);
    const QSize canvas(e->NENDX, e->NTOPY);
    QStringList before;
    for (int n = 1; n <= 3; ++n) before << richAt(*e, n)->VALUE();
    e->LCHANGE = false;

    const struct {
        const char* name;
        MergeRecord record;
        QStringList block;  // the address block's lines, top to bottom
    } cases[] = {
        {"no company, no second line",
         record("Smith", "Ann", "", "12 Oak St", ""),
         {"Ann Smith", "12 Oak St", "Dayton, OH 45402"}},
        {"no company, no first line",
         record("Smith", "Ann", "", "", "Apt 4"),
         {"Ann Smith", "Apt 4", "Dayton, OH 45402"}},
        {"a company and no name",
         record("", "", "Acme Florists", "12 Oak St", ""),
         {"Acme Florists", "12 Oak St", "Dayton, OH 45402"}},
        {"markup characters",
         record("O{Brien}\\", "Ann", "", "12 Oak St", ""),
         {"Ann O{Brien}\\", "12 Oak St", "Dayton, OH 45402"}},
    };
    const QRect block = canvasToWidget(e->ALAYOUT[1].descriptor.box(), e->NTOPY);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const rt::DesignPicture picture = e->METAGET(c.record);
        for (const int dpi : {96, 600}) {
            SCOPED_TRACE(dpi);
            const double scale = dpi / 96.0;
            const QImage card = draw(picture, canvas, dpi);
            const QRect region =
                QRectF(QPointF(block.topLeft()) * scale, QSizeF(block.size()) * scale).toRect();
            const QList<QPair<int, int>> bands = inkBands(card, region);
            ASSERT_EQ(bands.size(), c.block.size());
            // One line below the other, no gap, the first at the block's top.
            const int pitch = bands[1].first - bands[0].first;
            EXPECT_LT(bands[0].first - region.top(), pitch);
            EXPECT_NEAR(bands[2].first - bands[1].first, pitch, 2 * scale);
            // The empty navy text prints as its box.
            const QRect navy = canvasToWidget(e->ALAYOUT[3].descriptor.box(), e->NTOPY);
            EXPECT_EQ(card.pixel((QPointF(navy.center()) * scale).toPoint()), qRgb(0, 0, 128));
        }
        QStringList lines = printedLines(picture, canvas);
        ASSERT_GE(lines.size(), 4) << lines.join(" | ").toStdString();
        EXPECT_EQ(lines.mid(0, 3), c.block);
        EXPECT_EQ(lines.last(), QStringLiteral("Dear ") + c.record[1] + u',');
    }
    // The screen shows the fields as typed and the block's five lines.
    e->FORMVIEW();
    EXPECT_EQ(inkBands(test::canvasImage(*e), block).size(), 5);
    // Every control keeps its text; the design is not marked changed.
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(richAt(*e, n)->VALUE(), before[n - 1]) << n;
    EXPECT_FALSE(e->LCHANGE);
    EXPECT_TRUE(e->__ISMERGE());
}

// An address block whose lines are separated by line breaks, typed with
// Shift+Enter or read from stored rich text, closes up as one of paragraphs
// does: a card for an addressee without a company prints three lines.
TEST_F(MergeRendering, AddressBlocksOfLineBreaksCloseUp) {
    POSTCARDS* e = openCard();
    ASSERT_NE(e, nullptr);
    const QSize canvas(e->NENDX, e->NTOPY);
    MULTIRICH* block = richAt(*e, 1);
    const QRect box = block->geometry();
    const QStringList lines = {"<|FIRSTNAME|> <|LASTNAME|>", "<|COMPANY|>", "<|ADDRESS1|>",
                               "<|CITY|>, <|STATE|>  <|ZIP|>"};
    const struct {
        const char* name;
        std::function<void()> write;
    } cases[] = {
        {"typed with Shift+Enter",
         [&] {
             e->EDITFORM();
             block->VALUE(QString());
             block->setFocus();
             for (int i = 0; i < lines.size(); ++i) {
                 if (i > 0) QTest::keyClick(block, Qt::Key_Return, Qt::ShiftModifier);
                 QTest::keyClicks(block, lines[i]);
             }
             e->FORMVIEW();
         }},
        {"stored with \\line",
         [&] {
             block->VALUE(QStringLiteral(R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0\fs20 )") +
                          lines.join(QStringLiteral("\\line ")) + QStringLiteral("\\par})"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.write();
        ASSERT_EQ(block->document()->blockCount(), 1);
        ASSERT_EQ(block->document()->toRawText().count(QChar::LineSeparator), 3);
        const rt::DesignPicture picture = e->METAGET(record("Smith", "Ann", "", "12 Oak St", ""));
        const QList<QPair<int, int>> bands = inkBands(draw(picture, canvas, 96), box);
        ASSERT_EQ(bands.size(), 3);
        const int pitch = bands[1].first - bands[0].first;
        EXPECT_NEAR(bands[2].first - bands[1].first, pitch, 2);
        EXPECT_EQ(printedLines(picture, canvas).mid(0, 3),
                  QStringList({"Ann Smith", "12 Oak St", "Dayton, OH 45402"}));
    }
}

TEST_F(MergeRendering, OrdinaryTextKeepsAnEmptyLineAndPlainPrintKeepsTheDesign) {
    POSTCARDS* e = openCard();
    ASSERT_NE(e, nullptr);
    const QSize canvas(e->NENDX, e->NTOPY);
    // An ordinary text with the company on a line of its own keeps that
    // line empty; an address block loses the blank line typed into it.
    MULTIRICH* greeting = richAt(*e, 2);
    greeting->VALUE(QStringLiteral("With thanks\r\n<|COMPANY|>\r\nThe Smiths"));
    greeting->resize(200, 60);
    MULTIRICH* block = richAt(*e, 1);
    block->VALUE(QStringLiteral("First line\r\n \r\nLast line"));
    const QString blockText = block->VALUE();
    e->LCHANGE = false;

    const QRect greetingBox = greeting->geometry();
    const QRect blockBox = block->geometry();
    for (const bool merged : {true, false}) {
        SCOPED_TRACE(merged);
        const rt::DesignPicture picture =
            merged ? e->METAGET(record("Smith", "Ann", "", "12 Oak St", "")) : e->METAGET();
        const QImage card = draw(picture, canvas, 96);
        const QList<QPair<int, int>> kept = inkBands(card, greetingBox);
        ASSERT_EQ(kept.size(), merged ? 2 : 3);
        if (merged) {
            // The empty line stays between the two.
            const QList<QPair<int, int>> closed = inkBands(card, blockBox);
            ASSERT_EQ(closed.size(), 2);
            const int pitch = closed[1].first - closed[0].first;
            EXPECT_GT(kept[1].first - kept[0].first, pitch * 3 / 2);
        } else {
            // Printed as designed, fields as typed; the block still closes up.
            ASSERT_EQ(inkBands(card, blockBox).size(), 2);
        }
    }
    const QStringList plain = printedLines(e->METAGET(), canvas);
    EXPECT_TRUE(plain.contains(QStringLiteral("<|COMPANY|>"))) << plain.join(" | ").toStdString();
    // The block's blank line is still in the design, which is unchanged.
    EXPECT_EQ(block->VALUE(), blockText);
    EXPECT_EQ(block->document()->blockCount(), 3);
    EXPECT_FALSE(e->LCHANGE);
}

}  // namespace
}  // namespace qf
