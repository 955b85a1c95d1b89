/*
 * Drives a rich text control inside a small editor window with simulated keys and mouse clicks,
 * and checks what it reports, undoes, draws and copies. A fixture builds the window and loads one
 * RTF text whose runs differ in size, face, weight, colour and alignment, so a report shows which
 * run the caret is in. Character positions depend on that text: "plain boldhalf" takes 0 to 13 and
 * "centred" starts at 15. setSelection counts from 1, while pointAt counts from 0. The window must
 * be exposed before events are sent, so that step comes last in the setup.
 */
#include "controls/richtextcontrols.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "runtime/gui/dispatch.h"

using qf::CaretFormat;
using qf::MULTIRICH;

namespace {

// An editor window that counts requests to redraw its object controls.
class Editor : public QWidget {
    Q_OBJECT
public:
    // Total since the window was made; a fresh fixture for each test starts it at 0.
    int redraws = 0;
    // Must stay invokable by name through the meta-object: nothing here calls it directly, and the
    // count rises only when the control reaches its owner this way.
    Q_INVOKABLE void __REDRAW() { ++redraws; }
};

// "plain " in 10 pt Arial, "bold" in 14 pt bold Times in colour 10/20/30,
// "half" in 12.5 pt, then a centred paragraph.
const char* kText =
    R"({\rtf1{\fonttbl{\f0 Arial;}{\f1 Times New Roman;}}{\colortbl;\red10\green20\blue30;})"
    R"(\f0\fs20 plain \f1\fs28\b\cf1 bold\b0\fs25 half\par\qc\f0\fs20\cf0 centred\par})";

class RichTextControlsTest : public ::testing::Test {
protected:
    // Runs before each test. The control is a child of the editor, which deletes it, so the raw
    // pointer needs no cleanup. If the window is never exposed, the fatal assertion skips the test
    // body.
    void SetUp() override {
        editor.resize(400, 300);
        rich = new MULTIRICH(&editor);
        rich->setGeometry(0, 0, 400, 300);
        rich->setValue(kText);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    }

    // With no report yet this gives a default format, so a comparison fails normally instead of
    // reading past the end of an empty list.
    CaretFormat lastReport(QSignalSpy& spy) {
        return spy.isEmpty() ? CaretFormat() : spy.last().at(0).value<CaretFormat>();
    }

    // The viewport point of the character at `position` (from 0).
    QPoint pointAt(int position) {
        // A separate cursor on the same document finds the place without moving the control's own
        // caret. The 2 pixels to the right put the point within the character instead of on the
        // boundary before it.
        QTextCursor cursor(rich->document());
        cursor.setPosition(position);
        return rich->cursorRect(cursor).center() + QPoint(2, 0);
    }

    Editor editor;
    MULTIRICH* rich = nullptr;
};

}  // namespace

TEST_F(RichTextControlsTest, ArrowKeysReportTheCaretFormatOtherKeysDoNot) {
    QSignalSpy spy(rich, &MULTIRICH::formatNotified);
    rich->setFocus();
    // Drops anything reported while focus was set. The exact count of 1 below therefore also shows
    // that setSelection itself reports nothing.
    spy.clear();
    rich->setSelection(8, 0);  // after "plain b"
    QTest::keyClick(rich, Qt::Key_Right);
    ASSERT_EQ(spy.size(), 1);
    CaretFormat f = lastReport(spy);
    // RTF sizes are in half points: \fs28 gives 14 here, and \fs25 gives the 12.5 used below.
    EXPECT_EQ(f.points, 14);
    EXPECT_TRUE(f.bold);
    EXPECT_EQ(f.face, "Times New Roman");
    EXPECT_EQ(QColor(f.red, f.green, f.blue), QColor(10, 20, 30));
    EXPECT_EQ(f.alignment, 1);

    // These keys may move the caret too, yet the count must stay at 1.
    for (const Qt::Key key : {Qt::Key_Home, Qt::Key_End, Qt::Key_PageDown})
        QTest::keyClick(rich, key);
    EXPECT_EQ(spy.size(), 1);

    // Start 13 is the caret after 12 characters, "plain boldha"; the left key moves it to 11,
    // still within "half".
    rich->setSelection(13, 0);  // inside "half": 12.5 points show as 12
    QTest::keyClick(rich, Qt::Key_Left);
    ASSERT_EQ(spy.size(), 2);
    f = lastReport(spy);
    EXPECT_EQ(f.points, 12);
    EXPECT_FALSE(f.bold);
}

TEST_F(RichTextControlsTest, LeftReleaseReportsRightPressDoesNot) {
    QSignalSpy spy(rich, &MULTIRICH::formatNotified);
    rich->setFocus();
    spy.clear();
    const QPoint centred = pointAt(17);  // inside "centred"
    QTest::mouseClick(rich->viewport(), Qt::RightButton, {}, centred);
    EXPECT_TRUE(spy.isEmpty());
    QTest::mouseClick(rich->viewport(), Qt::LeftButton, {}, centred);
    // Checked only for being non-empty, as a click may report more than once; the last report is
    // the one that counts.
    ASSERT_FALSE(spy.isEmpty());
    // The \qc paragraph reports 3, where the first paragraph, with no alignment of its own,
    // reported 1.
    EXPECT_EQ(lastReport(spy).alignment, 3);
    EXPECT_EQ(lastReport(spy).points, 10);
    EXPECT_EQ(rich->caretFormat(), lastReport(spy));
}

TEST_F(RichTextControlsTest, PressesAskTheEditorToRedraw) {
    QTest::mouseClick(rich->viewport(), Qt::LeftButton, {}, pointAt(2));
    QTest::mouseClick(rich->viewport(), Qt::RightButton, {}, pointAt(2));
    // Two whole clicks, each a press and a release, add exactly two, so the release does not ask
    // again.
    EXPECT_EQ(editor.redraws, 2);

    // An owner without the method is simply not asked.
    QWidget plain;
    // Passes if the click returns normally; there is no counter to look at.
    auto* other = new MULTIRICH(&plain);
    other->resize(100, 50);
    QTest::mouseClick(other->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
}

TEST_F(RichTextControlsTest, RightPressReadiesTheContextMenu) {
    QMenu menu;
    QMap<int, QAction*> items;
    for (const int id :
         std::initializer_list<int>{qf::UndoItem, qf::CutItem, qf::CopyItem, qf::DeleteItem, 28334})
        (items[id] = menu.addAction(QString::number(id)))->setData(id);
    rich->CONTEXTMENU(&menu);
    const auto rightPress = [&] {
        QTest::mousePress(rich->viewport(), Qt::RightButton, {}, pointAt(2));
        QTest::mouseRelease(rich->viewport(), Qt::RightButton, {}, pointAt(2));
    };
    // A bare caret in an unedited text: nothing to undo, cut, copy or delete.
    rich->setSelection(1, 0);
    rightPress();
    for (const int id : {qf::UndoItem, qf::CutItem, qf::CopyItem, qf::DeleteItem})
        EXPECT_FALSE(items[id]->isEnabled()) << id;
    EXPECT_TRUE(items[28334]->isEnabled());  // other items are left alone

    rich->setSelection(1, 5);  // "plain"
    rich->deleteSelection();   // something to undo
    // The deletion left no selection, so a new one is needed for cut, copy and delete, while the
    // deletion itself enables undo.
    rich->setSelection(1, 3);
    rightPress();
    for (const int id : {qf::UndoItem, qf::CutItem, qf::CopyItem, qf::DeleteItem})
        EXPECT_TRUE(items[id]->isEnabled()) << id;
}

TEST_F(RichTextControlsTest, KeyPressesKeepTheTextBeforeTheChange) {
    rich->setFocus();
    const QString before = rich->value();
    rich->setSelection(1, 0);
    QTest::keyClick(rich, Qt::Key_X);
    EXPECT_EQ(rich->CTEXT(), before);
    EXPECT_NE(rich->value(), before);
    EXPECT_TRUE(rich->UNDO());
    // Six letters are enough: had the typed x stayed in front, they would read "xplain".
    EXPECT_EQ(rich->plainText().left(6), "plain ");
}

TEST_F(RichTextControlsTest, RedoRepeatsWhatUndoTookBackAndNamesIt) {
    rich->setFocus();
    EXPECT_EQ(rich->GETREDONAME(), 0);
    struct Step {
        std::function<void()> edit;
        int kind;
    } steps[] = {
        {[&] { rich->setSelection(1, 0), QTest::keyClicks(rich, "ab"); }, 1},
        {[&] { rich->setSelection(3, 5), QTest::keyClick(rich, Qt::Key_X, Qt::ControlModifier); },
         4},
        {[&] { rich->setSelection(1, 0), QTest::keyClick(rich, Qt::Key_V, Qt::ControlModifier); },
         5},
        {[&] { rich->setSelection(2, 3), QTest::keyClick(rich, Qt::Key_Delete); }, 2},
        {[&] { rich->setSelection(4, 2), rich->deleteSelection(); }, 2},
        {[&] { rich->setSelection(1, 1), qf::rt::invokeMethod(rich, "CUT"); }, 4},
    };
    // Holds the text before step i at index i and after it at i + 1, so the undo loop compares
    // with i and the redo loop with i + 1.
    QStringList texts{rich->plainText()};
    for (const Step& s : steps) {
        s.edit();
        texts << rich->plainText();
    }
    // The steps start "plain boldhalf", "abplain boldhalf", "ab boldhalf", "plainab boldhalf",
    // "pnab boldhalf", "pnaboldhalf" and end in "naboldhalf". A wrong step is caught here, before
    // the undo checks can mislead.
    ASSERT_EQ(texts.last().left(6), "nabold") << texts.join('|').toStdString();
    // Goes backwards, since undo takes back the latest edit first. The two letters typed in the
    // first step must go in a single undo.
    for (int i = int(std::size(steps)) - 1; i >= 0; --i) {
        ASSERT_TRUE(rich->UNDO());
        EXPECT_EQ(rich->plainText(), texts[i]);
        EXPECT_EQ(rich->GETREDONAME(), steps[i].kind) << i;
    }
    EXPECT_FALSE(rich->UNDO());
    for (size_t i = 0; i < std::size(steps); ++i) {
        // The name is read before REDO because it tells what the next redo would repeat, not the
        // last one done.
        EXPECT_EQ(rich->GETREDONAME(), steps[i].kind) << i;
        rich->REDO();
        EXPECT_EQ(rich->plainText(), texts[i + 1]);
    }
    EXPECT_EQ(rich->GETREDONAME(), 0);
    // The keyboard's undo and redo keep the names in line; a new edit drops what was undone.
    QTest::keyClick(rich, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rich->GETREDONAME(), 4);
    QTest::keyClick(rich, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(rich->plainText(), texts.last());
    rich->UNDO();
    QTest::keyClicks(rich, "q");
    EXPECT_EQ(rich->GETREDONAME(), 0);
    // Nothing is left to redo, so this call must leave the typed q in place.
    rich->REDO();
    EXPECT_TRUE(rich->plainText().contains('q'));
}

TEST_F(RichTextControlsTest, LinkDetectionIsOffUntilSet) {
    rich->setValue(QStringLiteral("see www.example.org"));
    EXPECT_FALSE(rich->ISAUTOURL());
    EXPECT_EQ(rich->linkTarget(6), "");
    EXPECT_TRUE(rich->URLSET(true));
    EXPECT_TRUE(rich->ISAUTOURL());
    // Position 6 falls inside the "www" part; the target gains a scheme that the text does not
    // have.
    EXPECT_EQ(rich->linkTarget(6), "http://www.example.org");
    EXPECT_FALSE(rich->URLSET(false));
    EXPECT_EQ(rich->linkTarget(6), "");
}

TEST_F(RichTextControlsTest, GetMetaIsAPictureOfTheTextAsItWas) {
    // 3 pixels go to the edge on each side: 306 - 6 = 300 and 46 - 6 = 40.
    rich->setGeometry(0, 0, 306, 46);  // text 300 x 40 pixels inside the edges
    rich->setBackgroundColor(QColor(250, 240, 200));
    // The frame is in hundredths of a millimetre with the fraction dropped: 7937.5 becomes 7937.
    const qf::rt::DesignPicture picture = rich->GETMETA();
    // 300 and 40 pixels at 96 dpi are 79.375 and 10.58 mm.
    EXPECT_EQ(picture.frame(), QRectF(0, 0, 7937, 1058));
    auto render = [](const std::function<void(QPainter&)>& draw) {
        QImage image(300, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        draw(p);
        return image;
    };
    // Counts dark pixels as a measure of how much text was drawn. The cream background has a grey
    // value of about 237 and so never counts.
    auto inkOf = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += qGray(image.pixel(x, y)) < 128;
        return n;
    };
    // Drawn from the live control, so it has to come before the text is emptied below.
    const QImage direct = render([&](QPainter& p) { MULTIRICH::SETFORMAT(*rich, p); });
    rich->setValue(QString());  // later edits do not reach the picture
    const QImage played = render([&](QPainter& p) { picture.play(p, QRectF(0, 0, 300, 40)); });
    ASSERT_GT(inkOf(direct), 100);
    // Allows 5 percent, as the played picture need not match pixel for pixel. The check above for
    // over 100 dark pixels keeps two empty images from passing.
    EXPECT_NEAR(inkOf(played), inkOf(direct), inkOf(direct) / 20);
    EXPECT_EQ(played.pixelColor(299, 39), QColor(250, 240, 200));
    EXPECT_EQ(direct.pixelColor(299, 39), QColor(250, 240, 200));

    // A transparent control leaves what lies beneath.
    rich->setValue(kText);
    // An invalid colour stands for no background, so the white of the image shows in the corner.
    rich->setBackgroundColor(QColor());
    const QImage clear =
        render([&](QPainter& p) { rich->GETMETA().play(p, QRectF(0, 0, 300, 40)); });
    EXPECT_EQ(clear.pixelColor(299, 39), QColor(Qt::white));
    EXPECT_GT(inkOf(clear), 100);
}

TEST_F(RichTextControlsTest, TextCopyServesUntilTheTextChanges) {
    // Every repaint of the design takes a copy: an unchanged text is not
    // copied again, and any change, of letters or of format, makes a new one.
    const std::shared_ptr<const QTextDocument> first = rich->textCopy();
    EXPECT_EQ(rich->textCopy(), first);
    EXPECT_EQ(first->toPlainText(), rich->document()->toPlainText());

    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"typed", [&] { QTest::keyClick(rich, Qt::Key_X); }},
        {"bold",
         [&] {
             rich->setSelection(1, 4);
             qf::rt::CharFormat bold;
             bold.mask = qf::rt::CharFormat::Bold;
             bold.bold = true;
             rich->applyCharFormat(bold);
         }},
        {"aligned", [&] { rich->setParagraphAlignment(3); }},
        {"replaced", [&] { rich->setValue(QStringLiteral("Rest in peace")); }},
    };
    // Holding the old copy keeps its memory in use, so a new copy cannot get the same address and
    // be mistaken for it.
    std::shared_ptr<const QTextDocument> before = first;
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        const QString old = before->toHtml();
        edit();
        const std::shared_ptr<const QTextDocument> after = rich->textCopy();
        EXPECT_NE(after, before);
        EXPECT_EQ(before->toHtml(), old);  // a copy taken earlier stays as it was
        // Compared as HTML because the bold and alignment edits leave the plain text the same.
        EXPECT_EQ(after->toHtml(), rich->document()->toHtml());
        before = after;
    }
}

TEST_F(RichTextControlsTest, DisabledFieldLetsTheMouseThroughToTheEditor) {
    const QPoint inside(50, 50);
    EXPECT_NE(editor.childAt(inside), nullptr);
    rich->setEnabled(false);
    // Qt's childAt still finds a widget that is merely disabled, so a null here needs the control
    // to let the mouse through as well.
    EXPECT_EQ(editor.childAt(inside), nullptr);
    rich->setEnabled(true);
    EXPECT_NE(editor.childAt(inside), nullptr);
}

#include "richtextcontrols_test.moc"
