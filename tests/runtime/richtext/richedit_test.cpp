/*
 * Drives the rich text editor through its own calls and through simulated keys, clicks and
 * clipboard data, then reads the result back from the document, the stored RTF or a second reading
 * of that RTF. Positions handed to the editor count from 1, while formatAt, alignmentOf and
 * QTextCursor count from 0, so the character at editor position 18 is document position 17. Tests
 * that depend on pixels, focus or mouse hits use Editor and call show() first, since these need a
 * window on screen. Each test builds its own editor; what they share is the constant kVerse and
 * the application's clipboard.
 */
#include "runtime/richtext/richedit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include "richtesthelp.h"
#include "runtime/richtext/richlayout.h"

using namespace qf::rt;
using qf::test::fixtureBytes;
using qf::test::formatAt;
using qf::test::textOf;

namespace {

// Document positions the tests rely on: "In loving memory" takes 0 to 15 and its break 16, "struck
// and plain" 17 to 32 with break 33, and "three" starts at 34. The doubled blanks after \fs20 and
// \protect0 matter: the first ends the control word, the second is text. Changing any word here
// shifts the numbers in several tests.
const char* const kVerse =
    R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss\fcharset0 Arial;}{\f1\froman\fcharset0 Times New Roman;}})"
    R"({\colortbl ;\red10\green20\blue30;})"
    R"(\pard\qc\f0\fs20 In \b\fs28 loving\b0\fs20  memory\par)"
    R"(\pard\strike\up6\protect\f1\cf1 struck\strike0\up0\protect0  and \fs24 plain\par)"
    R"(\pard\qr three\par})";

// An editor inside a parent window, for tests that need focus, a background behind the editor or
// key events passed on to a parent. The window owns the editor through Qt's parent link, so
// nothing deletes `edit` by hand. `window` has to stay declared before `edit`, because the
// constructor passes its address on.
struct Editor {
    QWidget window;
    RichEdit* edit;
    Editor() : edit(new RichEdit(&window)) {
        window.resize(400, 300);
        // With the editor in the window's top left corner, viewport geometry can be used directly
        // as window coordinates, which the background test does when it picks a pixel.
        edit->setGeometry(0, 0, 300, 200);
    }
    // Waits until the window system has really exposed the window; before that, grabs, focus and
    // click positions would not be dependable.
    void show() {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Takes the caret rectangles on both sides of the character and returns the point halfway
    // between them, in viewport coordinates. For position 5 these are the carets at document
    // positions 4 and 5. Both must lie on the same line: for a character at a wrap or a paragraph
    // break the middle would fall somewhere else.
    QPoint pointOf(int position) {  // position from 1, the middle of that character
        QTextCursor c(edit->document());
        c.setPosition(position - 1);
        const QRect before = edit->cursorRect(c);
        c.setPosition(position);
        const QRect after = edit->cursorRect(c);
        return QPoint((before.x() + after.x()) / 2, before.center().y());
    }
};

}  // namespace

TEST(RichEdit, ValueGoesInAndOutAsRtf) {
    Editor e;
    // RTF is a stream of bytes, so Latin-1 is used to carry each byte into one QChar unchanged;
    // decoding the characters is left to the RTF reader.
    e.edit->setValue(QString::fromLatin1(fixtureBytes("prayer.rtf")));
    EXPECT_TRUE(e.edit->plainText().startsWith(QStringLiteral("The Lord\u2019s Prayer\n")));
    // QTextDocument counts the separator that ends its last paragraph, even in an empty document;
    // the editor's length leaves it out.
    EXPECT_EQ(e.edit->textLength(), e.edit->document()->characterCount() - 1);
    EXPECT_FALSE(e.edit->canUndo());

    RichEdit other;
    // A value read and written again must come out identical, otherwise merely loading and storing
    // a text would change it.
    other.setValue(e.edit->value());
    EXPECT_EQ(other.value(), e.edit->value());
    EXPECT_EQ(textOf(*other.document()), textOf(*e.edit->document()));

    // Plain text in the control's own format, CR LF ending paragraphs.
    other.setValue("<|FIRSTNAME|> <|LASTNAME|>\r\n<|COMPANY|>");
    // The length is 13 + 1 + 12 for the first paragraph, 1 for the break and 11 for the second, 38
    // in all: CR LF counts as one character.
    EXPECT_EQ(other.document()->blockCount(), 2);
    EXPECT_EQ(other.textLength(), 38);
    EXPECT_EQ(formatAt(*other.document(), 0).face, "Arial");
    EXPECT_EQ(formatAt(*other.document(), 0).points(), 10);

    QSignalSpy changed(e.edit, &QTextEdit::textChanged);
    e.edit->setValue("");
    EXPECT_EQ(e.edit->textLength(), 0);
    EXPECT_GE(changed.count(), 1);
}

TEST(RichEdit, SelectionCountsFromOne) {
    RichEdit edit;
    edit.setValue("In loving\nmemory");  // 16 characters, the break is one
    // Start and length as asked for, then as the editor reports them. A length of -1 reaches to
    // the end. A start of 0 is moved to 1 with the length kept; {15, 10} is cut to the 2
    // characters left; {40, 3} ends as an empty selection at 17, the caret place behind the 16th
    // character. textRange must clip in the same way without going through the selection.
    struct Case {
        int start, length;
        int wantStart, wantLength;
        const char* text;
    } cases[] = {
        {1, -1, 1, 16, "In loving\nmemory"},
        {1, 0, 1, 0, ""},
        {4, 6, 4, 6, "loving"},
        {8, 5, 8, 5, "ng\nme"},
        {0, 2, 1, 2, "In"},
        {15, 10, 15, 2, "ry"},
        {40, 3, 17, 0, ""},
    };
    for (const Case& c : cases) {
        edit.setSelection(c.start, c.length);
        EXPECT_EQ(edit.selectionStart(), c.wantStart) << c.start << "," << c.length;
        EXPECT_EQ(edit.selectionLength(), c.wantLength) << c.start << "," << c.length;
        EXPECT_EQ(edit.selectedPlainText(), QString(c.text)) << c.start << "," << c.length;
        EXPECT_EQ(edit.textRange(c.start, c.length), QString(c.text));
    }
}

TEST(RichEdit, SelectionFormatIsTheFirstCharactersWithWhatIsShared) {
    RichEdit edit;
    edit.setValue(kVerse);
    edit.setSelection(1, 9);  // "In loving": mixed size and weight
    CharFormat f = edit.selectionCharFormat();
    // The values come from the first character, "I" at 10 points, or 200 twips at 20 to the point.
    // The mask then tells which of them hold for the whole selection, so a caller has to look at
    // the mask before trusting size or weight here.
    EXPECT_EQ(f.heightTwips, 200);
    EXPECT_FALSE(f.bold);
    EXPECT_EQ(f.face, "Arial");
    EXPECT_FALSE(f.mask & CharFormat::Size);
    EXPECT_FALSE(f.mask & CharFormat::Bold);
    EXPECT_TRUE(f.mask & CharFormat::Face);
    EXPECT_TRUE(f.mask & CharFormat::Italic);

    edit.setSelection(19, 3);  // inside "struck"
    f = edit.selectionCharFormat();
    EXPECT_EQ(f.mask, quint32(CharFormat::All));
    EXPECT_TRUE(f.strikeOut);
    EXPECT_TRUE(f.protect);
    EXPECT_EQ(f.offsetTwips, 60);
    EXPECT_EQ(f.color, QColor(10, 20, 30));
    EXPECT_EQ(f.face, "Times New Roman");

    edit.setSelection(6, 0);  // the caret inside "loving": typing goes on bold, 14 points
    f = edit.selectionCharFormat();
    EXPECT_TRUE(f.bold);
    EXPECT_EQ(f.points(), 14);
    EXPECT_EQ(edit.paragraphAlignment(), AlignCenter);
}

TEST(RichEdit, MaskedFormatChangesOnlyTheMaskedAttributes) {
    // All four attributes are filled in once and the mask alone picks which one takes effect, so a
    // row also proves that the filled but unmasked values are ignored. Offset, strike-out,
    // protection and character set keep their defaults, which is what clears them when their bits
    // are set.
    CharFormat change;
    change.face = "Courier New";
    change.heightTwips = 360;
    change.bold = true;
    change.color = QColor(200, 0, 0);
    // Masks as the tool bar sends them: one attribute plus offset, strike-out,
    // protection and character set, which are always cleared.
    const quint32 always =
        CharFormat::Offset | CharFormat::StrikeOut | CharFormat::Protected | CharFormat::Charset;
    struct Case {
        quint32 mask;
        bool face, size, bold, color;
    } cases[] = {
        {CharFormat::Face | always, true, false, false, false},
        {CharFormat::Size | always, false, true, false, false},
        {CharFormat::Bold | always, false, false, true, false},
        {CharFormat::Color | always, false, false, false, true},
    };
    for (const Case& c : cases) {
        RichEdit edit;
        edit.setValue(kVerse);
        const QTextDocument& doc = *edit.document();
        // Has to be taken before applyCharFormat, since `doc` refers to the live document and
        // would show the changed format afterwards.
        const CharFormat before = formatAt(doc, 17);  // "struck"
        change.mask = c.mask;
        edit.setSelection(18, 15);  // "struck and plai": two sizes
        edit.applyCharFormat(change);
        // One character from each size run: 17 is the "s" of "struck", 29 the "l" of "plain" at 12
        // points. With the size unmasked both must keep their own height, so the selection may not
        // be levelled to the format of its first character.
        for (int p : {17, 29}) {
            const CharFormat was = p == 17 ? before : formatAt(*qf::test::readRtf(kVerse), p);
            const CharFormat now = formatAt(doc, p);
            EXPECT_EQ(now.face, c.face ? "Courier New" : was.face) << c.mask;
            EXPECT_EQ(now.heightTwips, c.size ? 360 : was.heightTwips) << c.mask;
            EXPECT_EQ(now.bold, c.bold) << c.mask;
            EXPECT_EQ(now.color, c.color ? QColor(200, 0, 0) : was.color) << c.mask;
            EXPECT_FALSE(now.strikeOut);
            EXPECT_FALSE(now.protect);
            EXPECT_EQ(now.offsetTwips, 0);
            EXPECT_EQ(now.charset, 0);
        }
        // Outside the selection nothing changed.
        EXPECT_EQ(formatAt(doc, 34), formatAt(*qf::test::readRtf(kVerse), 34)) << c.mask;
        // The neighbours on both sides: 34 is the first letter of "three", 15 the last letter of
        // "memory". The selection itself covers document positions 17 to 31.
        EXPECT_EQ(formatAt(doc, 15), formatAt(*qf::test::readRtf(kVerse), 15)) << c.mask;
    }
}

TEST(RichEdit, WithoutASelectionTheWordAtTheCaretTakesTheFormat) {
    struct Case {
        int caret;           // from 1
        const char* bolded;  // the characters that became bold
    } cases[] = {
        {6, "loving"},   // inside the word
        {4, "loving"},   // at its start
        {10, "loving"},  // at its end
        {1, "In"},       // at the start of the text
        {18, "memory"},  // at the end of the text
        {11, ""},        // between two blanks: no word
    };
    for (const Case& c : cases) {
        RichEdit edit;
        edit.setValue("In loving  memory");
        // The caret sits before the character of that number: 10 is just behind the "g" of
        // "loving", 11 between the two blanks, and 18 behind the last of the 17 characters.
        edit.setSelection(c.caret, 0);
        CharFormat bold;
        bold.mask = CharFormat::Bold;
        bold.bold = true;
        edit.applyCharFormat(bold);
        QString bolded;
        for (int p = 0; p < edit.textLength(); ++p)
            if (formatAt(*edit.document(), p).bold) bolded += edit.document()->characterAt(p);
        EXPECT_EQ(bolded, QString(c.bolded)) << c.caret;
        // Typing goes on in the new format, also where there was no word.
        EXPECT_TRUE(edit.selectionCharFormat().bold) << c.caret;
        // The word is formatted without becoming selected, so the next key typed does not replace
        // it.
        EXPECT_EQ(edit.selectionLength(), 0);
    }
}

TEST(RichEdit, ParagraphAlignmentOfTheSelectedParagraphs) {
    RichEdit edit;
    edit.setValue(kVerse);
    const QTextDocument& doc = *edit.document();
    // Editor positions 5 to 24 end inside the second paragraph, which begins at 18. Partly
    // selected paragraphs are aligned as a whole, while the third, from 35 on, must stay right
    // aligned through every round.
    edit.setSelection(5, 20);  // from the first into the second paragraph
    for (int code : {AlignJustify, AlignRight, AlignLeft, AlignCenter}) {
        edit.setParagraphAlignment(code);
        EXPECT_EQ(edit.paragraphAlignment(), code);
        EXPECT_EQ(qf::test::alignmentOf(doc, 0), code);
        EXPECT_EQ(qf::test::alignmentOf(doc, 1), code);
        EXPECT_EQ(qf::test::alignmentOf(doc, 2), AlignRight);
    }
    const auto back = qf::test::readRtf(edit.value());
    EXPECT_EQ(qf::test::alignmentOf(*back, 1), AlignCenter);
}

TEST(RichEdit, BackgroundColourOrTransparent) {
    Editor e;
    e.window.setAutoFillBackground(true);
    // The window gets a colour of its own, so that a transparent editor can be told from one that
    // paints some default background.
    QPalette p = e.window.palette();
    p.setColor(QPalette::Window, QColor(0, 200, 0));
    e.window.setPalette(p);
    e.show();

    e.edit->setBackgroundColor(QColor(10, 20, 30));
    EXPECT_EQ(e.edit->backgroundColor(), QColor(10, 20, 30));
    // Moved 60 pixels down from the middle, still within the 200 pixel high editor but well away
    // from the caret on the first line, whose pixels would spoil the comparison.
    const QPoint inside = e.edit->viewport()->geometry().center() + QPoint(0, 60);
    EXPECT_EQ(e.window.grab().toImage().pixelColor(inside), QColor(10, 20, 30));

    // An invalid QColor stands for transparent: the same pixel must now show the window behind.
    e.edit->setBackgroundColor(QColor());
    EXPECT_FALSE(e.edit->backgroundColor().isValid());
    EXPECT_EQ(e.window.grab().toImage().pixelColor(inside), QColor(0, 200, 0));
}

TEST(RichEdit, ReturnReadOnlyAndUndo) {
    Editor e;
    e.show();
    e.edit->setFocus();
    QTest::keyClicks(e.edit, "ab");
    QTest::keyClick(e.edit, Qt::Key_Return);
    EXPECT_EQ(e.edit->document()->blockCount(), 2);
    EXPECT_TRUE(e.edit->canUndo());

    // Without want-return the key goes on to the window; Ctrl+Return still breaks.
    e.edit->setWantReturn(false);
    // Counts key presses that reach the parent window. Qt passes a key event up to the parent when
    // the widget does not accept it, so one count means the editor let the Return go. Releases are
    // not counted, and returning false leaves the event to its normal handling.
    struct Window : QObject {
        int returns = 0;
        bool eventFilter(QObject*, QEvent* ev) override {
            if (ev->type() == QEvent::KeyPress) ++returns;
            return false;
        }
    } window;
    e.window.installEventFilter(&window);
    QTest::keyClick(e.edit, Qt::Key_Return);
    EXPECT_EQ(e.edit->document()->blockCount(), 2);
    EXPECT_EQ(window.returns, 1);
    QTest::keyClick(e.edit, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(e.edit->document()->blockCount(), 3);

    e.edit->setReadOnly(true);
    QTest::keyClicks(e.edit, "xyz");
    EXPECT_EQ(e.edit->plainText(), "ab\n\n");

    e.edit->setReadOnly(false);
    // The two undos take back the two breaks, Ctrl+Return first and then the plain Return; the
    // letters typed before them stay.
    e.edit->undo();
    e.edit->undo();
    EXPECT_EQ(e.edit->plainText(), "ab");
}

// Every Return starts a paragraph in the format of the one it breaks, an
// empty one too: a blank line stays between two lines of any alignment, and
// the line after it keeps the alignment and font, as stored and read back.
TEST(RichEdit, ReturnsKeepBlankLinesAlignmentAndFont) {
    const struct {
        int align;
        int returns;
    } rows[] = {
        {AlignCenter, 2}, {AlignCenter, 3}, {AlignRight, 2}, {AlignLeft, 3}, {AlignJustify, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << "alignment " << row.align << ", " << row.returns << " Returns");
        Editor e;
        e.show();
        e.edit->setFocus();
        e.edit->setParagraphAlignment(row.align);
        CharFormat bold;
        bold.mask = CharFormat::Bold | CharFormat::Size;
        bold.bold = true;
        bold.heightTwips = 280;
        // The document is still empty, so there is no word to format: the format is kept at the
        // caret and must be taken up by the typing that follows.
        e.edit->applyCharFormat(bold);
        QTest::keyClicks(e.edit, "Dates");
        for (int i = 0; i < row.returns; ++i) QTest::keyClick(e.edit, Qt::Key_Return);
        QTest::keyClicks(e.edit, "Service");

        QStringList paragraphs{"Dates"};
        // Breaks stand between paragraphs, so n Returns leave n - 1 blank ones: 3 Returns give
        // "Dates", two empty paragraphs and "Service".
        for (int i = 1; i < row.returns; ++i) paragraphs << "";
        paragraphs << "Service";
        EXPECT_EQ(e.edit->paragraphAlignment(), row.align);  // what the tool bar shows
        const auto back = qf::test::readRtf(e.edit->value());
        for (const QTextDocument* doc :
             {e.edit->document(), static_cast<QTextDocument*>(back.get())}) {
            EXPECT_EQ(textOf(*doc), paragraphs.join(u'\n'));
            for (int p = 0; p < paragraphs.size(); ++p)
                EXPECT_EQ(qf::test::alignmentOf(*doc, p), row.align) << "paragraph " << p;
            const int service = int(textOf(*doc).indexOf("Service"));
            EXPECT_TRUE(formatAt(*doc, service).bold);
            EXPECT_EQ(formatAt(*doc, service).points(), 14);
        }
        // One step takes back the last Return, as any typing.
        e.edit->undoStep();
        // The first step removed the word "Service", this one removes the Return before it. With 3
        // Returns there were 4 paragraphs, and 3 remain.
        e.edit->undoStep();
        EXPECT_EQ(e.edit->document()->blockCount(), row.returns);
    }
}

// A value put in place of the text (a prayer into a design's field) reads
// as setValue reads it, and one undo brings back what was there, typed
// before or not.
TEST(RichEdit, ReplaceValueIsOneStepUndoTakesBack) {
    const QString texts[] = {QString::fromLatin1(fixtureBytes("prayer.rtf")), kVerse,
                             QStringLiteral("Plain words\r\nin two paragraphs")};
    for (const QString& text : texts) {
        // A second editor loaded with setValue serves as the yardstick, so the test does not
        // depend on how the RTF is spelled.
        RichEdit expected;
        expected.setValue(text);
        RichEdit edit;
        edit.setValue(QStringLiteral(R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\pard\qr\f0\fs28 )"
                                     R"(Typed {\b here}\par})"));
        // Read back from the editor, not taken from the literal above, because the editor writes
        // RTF in its own form.
        const QString before = edit.value();
        edit.replaceValue(text);
        EXPECT_EQ(edit.value(), expected.value());
        EXPECT_EQ(edit.selectionStart(), 1);
        ASSERT_TRUE(edit.canUndo());
        EXPECT_TRUE(edit.undoStep());
        EXPECT_EQ(edit.value(), before);
        EXPECT_TRUE(edit.redoStep());
        EXPECT_EQ(edit.value(), expected.value());
    }
}

TEST(RichEdit, ReplaceSelectionInsertsPlainTextInPlaceWithoutUndo) {
    RichEdit edit;
    edit.setValue(kVerse);
    edit.setSelection(4, 6);  // "loving", bold 14 points
    edit.deleteSelection();
    EXPECT_TRUE(edit.canUndo());
    // Deleting a selection is an ordinary step that can be undone, in contrast to replaceSelection
    // below, which leaves nothing to undo.
    edit.undo();
    EXPECT_EQ(edit.document()->firstBlock().text(), "In loving memory");

    edit.setSelection(4, 6);
    edit.replaceSelection("<|LASTNAME|>\r\nline");
    EXPECT_EQ(textOf(*edit.document()).section(u'\n', 0, 1), "In <|LASTNAME|>\nline memory");
    EXPECT_FALSE(edit.canUndo());
    EXPECT_TRUE(formatAt(*edit.document(), 3).bold);
    EXPECT_EQ(formatAt(*edit.document(), 3).points(), 14);
    // Start 4 plus 12 characters for the tag, 1 for the break and 4 for "line" gives 21; CR LF
    // went in as a single paragraph break. The new text also takes over the bold 14 points of the
    // word it replaced.
    EXPECT_EQ(edit.selectionStart(), 21);  // the caret after the inserted text
    EXPECT_EQ(edit.selectionLength(), 0);

    edit.setSelection(1, 0);
    edit.replaceSelection("A ");
    EXPECT_TRUE(edit.plainText().startsWith("A In"));
}

TEST(RichEdit, ClipboardCarriesOnlyWhatTheWriterStores) {
    Editor e;
    e.edit->setValue(kVerse);
    e.edit->setSelection(4, 6);
    e.edit->copy();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied->hasFormat("text/rtf"));
    EXPECT_EQ(copied->text(), "loving");

    RichEdit other;
    other.setValue("x");
    // Position 2 is the caret behind the "x". The paste must continue that paragraph without
    // adding a break of its own.
    other.setSelection(2, 0);
    other.paste();
    EXPECT_EQ(other.plainText(), "xloving");
    EXPECT_TRUE(formatAt(*other.document(), 1).bold);
    EXPECT_EQ(formatAt(*other.document(), 1).points(), 14);

    // HTML from elsewhere: pictures and tables do not come in, text and its formats do.
    auto* html = new QMimeData;
    html->setHtml(
        "<p>before <b>bold</b><img src='data:image/png;base64,iVBORw0KGgo='/></p>"
        "<table><tr><td>cell</td><td>two</td></tr></table><p style='font-size:20pt'>big</p>");
    RichEdit target;
    target.setSelection(1, 0);
    // The clipboard takes ownership of `html` and drops its former contents, so `copied` must not
    // be used from here on.
    QApplication::clipboard()->setMimeData(html);
    target.paste();
    const QString text = target.plainText();
    // Qt's documents hold an inline picture as this placeholder character, so its absence shows
    // that the picture stayed out.
    EXPECT_FALSE(text.contains(QChar::ObjectReplacementCharacter));
    EXPECT_TRUE(text.contains("before bold")) << text.toStdString();
    EXPECT_TRUE(text.contains("cell")) << text.toStdString();
    EXPECT_TRUE(formatAt(*target.document(), int(text.indexOf("bold"))).bold);
    EXPECT_EQ(formatAt(*target.document(), int(text.indexOf("big"))).points(), 20);
    // A table is a child frame of the root frame in QTextDocument; none may be left, though the
    // text of the cells has come in.
    EXPECT_EQ(target.document()->rootFrame()->childFrames().size(), 0);
}

TEST(RichEdit, LinesAsLaidOut) {
    Editor e;
    // Narrow enough that the long street line in the second value has to wrap.
    e.edit->setFixedWidth(120);
    e.show();
    RichEdit& edit = *e.edit;
    edit.setValue("");
    EXPECT_EQ(edit.lineCount(), 1);
    EXPECT_EQ(edit.lineIndex(1), 1);
    EXPECT_EQ(edit.line(1), "");
    // A line number past the end gives -1, while an empty text still counts as one line starting
    // at position 1.
    EXPECT_EQ(edit.lineIndex(2), -1);

    edit.setValue("Ann Smith\r\n \r\n\r\n12 Long Street Name That Wraps Over Lines\r\nTown");
    const int n = edit.lineCount();
    ASSERT_GT(n, 5);  // the long paragraph takes more than one line
    EXPECT_EQ(edit.line(1), "Ann Smith");
    EXPECT_EQ(edit.line(2), " ");
    EXPECT_EQ(edit.line(3), "");
    EXPECT_EQ(edit.lineIndex(2), 11);
    EXPECT_EQ(edit.lineIndex(3), 13);
    EXPECT_EQ(edit.line(n), "Town");
    EXPECT_EQ(edit.lineIndex(n + 1), -1);
    QString joined;
    for (int i = 1; i <= n; ++i) {
        EXPECT_EQ(edit.textRange(edit.lineIndex(i), int(edit.line(i).size())), edit.line(i));
        joined += edit.line(i);
    }
    // Blanks are dropped from both sides, so the check does not depend on what happens to the
    // blank at a wrap. Line feeds go as well, because the lines are joined without them.
    EXPECT_EQ(joined.remove(u' '), edit.plainText().remove(u' ').remove(u'\n'));

    // Removing a line by its indexes, as an address block drops its empty lines.
    edit.setSelection(edit.lineIndex(2), edit.lineIndex(3) - edit.lineIndex(2));
    // Positions 11 and 12, the blank and its break, are deleted. The line that was third and empty
    // moves up to second place.
    edit.deleteSelection();
    EXPECT_EQ(edit.line(2), "");
    EXPECT_EQ(edit.lineCount(), n - 1);
}

TEST(RichEdit, CaretFormatAndLinkSignals) {
    Editor e;
    e.show();
    RichEdit& edit = *e.edit;
    edit.setValue(
        R"({\rtf1 See {\field{\*\fldinst HYPERLINK "https://example.org/x"}{\fldrslt our {\b page}}} today\par})");
    QSignalSpy format(&edit, &RichEdit::caretFormatChanged);
    QSignalSpy link(&edit, &RichEdit::linkClicked);

    // A widget can only have the focus in the active window. Clearing the focus first makes
    // setFocus a real change, and the spy is emptied so that only the report caused by gaining it
    // is counted.
    QApplication::setActiveWindow(&e.window);
    edit.clearFocus();
    format.clear();
    edit.setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(edit.hasFocus());
    EXPECT_GE(format.count(), 1);  // gaining the focus reports the format
    format.clear();

    // Whether the format is reported depends on the key, not on caret movement: End moves the
    // caret and stays silent. End comes before A in the table, so the typed letter lands behind
    // the link and the positions clicked later still hold.
    struct Key {
        Qt::Key key;
        bool reports;
    } keys[] = {{Qt::Key_Right, true}, {Qt::Key_Left, true},  {Qt::Key_Down, true},
                {Qt::Key_Up, true},    {Qt::Key_Home, false}, {Qt::Key_End, false},
                {Qt::Key_A, false}};
    for (const Key& k : keys) {
        format.clear();
        QTest::keyClick(&edit, k.key);
        EXPECT_EQ(format.count(), k.reports ? 1 : 0) << k.key;
    }

    format.clear();
    // A right click reports nothing. A left click on plain text reports the caret's format but no
    // link.
    QTest::mouseClick(edit.viewport(), Qt::RightButton, {}, e.pointOf(2));
    EXPECT_EQ(format.count(), 0);
    EXPECT_EQ(link.count(), 0);
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, e.pointOf(2));
    EXPECT_EQ(format.count(), 1);
    EXPECT_EQ(link.count(), 0);

    // "See our page today": the link is "our page", positions 5 to 12.
    for (int hit : {5, 10, 12}) {
        link.clear();
        QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, e.pointOf(hit));
        ASSERT_EQ(link.count(), 1) << hit;
        EXPECT_EQ(link.at(0).at(0).toInt(), 5);
        EXPECT_EQ(link.at(0).at(1).toInt(), 8);
    }
    EXPECT_EQ(edit.textRange(5, 8), "our page");
    EXPECT_EQ(edit.linkTarget(6), "https://example.org/x");
    EXPECT_EQ(edit.linkTarget(2), "");
}

TEST(RichEdit, BreaksLinesAsTheDrawingDoes) {
    Editor e;
    e.show();
    RichEdit& edit = *e.edit;
    // Long lines of small text, where hinted and unhinted advances part.
    QString words;
    // The growing number makes the lines differ in width, so breaks fall at varied places in the
    // words.
    for (int i = 0; i < 60; ++i) words += QStringLiteral("illuminate minimum %1 wavy ").arg(i * 37);
    edit.setValue(
        QStringLiteral(
            R"({\rtf1{\fonttbl{\f0 Arial;}{\f1 Times New Roman;}}\f0\fs15 %1\par\f1\fs17 %1\par})")
            .arg(words));
    // QTextDocument keeps a margin inside its width by default. RichLayout is given the full
    // viewport width, so the margin has to go for both to break at the same width.
    edit.document()->setDocumentMargin(0);
    // Built after the text is in and the window is shown, as it takes the viewport's width at this
    // moment and a later change of size would not reach it. Its line numbers and positions count
    // from 0, hence the + 1 in the comparisons.
    const RichLayout layout(*edit.document(), edit.viewport()->width());
    ASSERT_EQ(edit.lineCount(), layout.lineCount());
    for (int i = 0; i < layout.lineCount(); ++i) {
        EXPECT_EQ(edit.lineIndex(i + 1), layout.lineStart(i) + 1) << i;
        EXPECT_EQ(edit.line(i + 1), layout.lineText(i)) << i;
    }
}

TEST(RichEdit, AutomaticLinkDetection) {
    Editor e;
    e.show();
    RichEdit& edit = *e.edit;
    struct Case {
        const char16_t* text;
        int position;  // from 1
        const char* target;
    } cases[] = {
        {u"see https://example.org/a?b=1 now", 7, "https://example.org/a?b=1"},
        {u"(www.example.org/memorial).", 3, "http://www.example.org/memorial"},
        {u"write to mailto:office@example.org.", 12, "mailto:office@example.org"},
        {u"\u201cftp://files.example.org/x\u201d", 3, "ftp://files.example.org/x"},
        {u"HTTP://EXAMPLE.ORG", 1, "HTTP://EXAMPLE.ORG"},
        {u"second line\nhttps://example.org", 14, "https://example.org"},
        {u"office@www.example.org", 9, ""},
        {u"xhttps://example.org", 3, ""},
        {u"http:// nothing", 2, ""},
        {u"plain words", 2, ""},
    };
    for (const Case& k : cases) {
        const QString text = QString::fromUtf16(k.text);
        // The editor is used again for every row, so detection left on by the row before must be
        // switched off to show that the text alone carries no link.
        edit.setAutoUrlDetect(false);
        edit.setValue(text);
        EXPECT_EQ(edit.linkTarget(k.position), "") << text.toStdString();
        const QString stored = edit.value();
        edit.setAutoUrlDetect(true);
        EXPECT_EQ(edit.linkTarget(k.position), k.target) << text.toStdString();
        EXPECT_EQ(edit.value(), stored);  // detected links are not stored
    }

    // A click on a detected link reports it; the detection follows typing.
    edit.setValue(QStringLiteral("Visit www.example.org today"));
    QSignalSpy link(&edit, &RichEdit::linkClicked);
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, e.pointOf(10));
    ASSERT_EQ(link.count(), 1);
    EXPECT_EQ(link.at(0).at(0).toInt(), 7);
    EXPECT_EQ(link.at(0).at(1).toInt(), 15);
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, e.pointOf(3));
    EXPECT_EQ(link.count(), 1);
    // The caret at 22 is directly behind the address, so the typed "/xyz" must become part of the
    // link. Turning detection off then removes the link, and the last click adds no signal.
    edit.setSelection(22, 0);
    QTest::keyClicks(&edit, "/xyz");
    EXPECT_EQ(edit.linkTarget(8), "http://www.example.org/xyz");
    edit.setAutoUrlDetect(false);
    EXPECT_EQ(edit.linkTarget(8), "");
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, e.pointOf(10));
    EXPECT_EQ(link.count(), 1);
}
