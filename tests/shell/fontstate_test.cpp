/*
 * Checks how the shell's font fields, the tool bar and the active editor keep in step. In one
 * direction a test sets fields such as SFACE and NPTS, calls SETFONTINFO() or SETALIGNMENT(), and
 * reads the boxes and buttons. In the other, a choice in the face or size box must reach those
 * fields and then the editor in OACTIVE. The last tests follow the sample window held in OFONTSHOW
 * while a list is open, including a shell or tool bar that is destroyed with its list still open.
 */
#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <functional>

#include "controls/richtextcontrols.h"
#include "shell/fontsample.h"
#include "shell/recentfixture.h"
#include "shell/shelltoolbar.h"

using namespace qf::shell;

namespace {

class FontState : public qf::test::RecentTest {
protected:
    void SetUp() override {
        RecentTest::SetUp();
        showShell();
        // This puts a fresh tool bar in place, so the bar is fetched and shown only afterwards.
        shell_->GETLAST5();
        shell_->TOOLBAR()->show();
    }
    // Asks the shell anew at each use, because a pointer kept across GETLAST5() would be to the
    // old bar.
    MYTOOLBAR* bar() { return shell_->TOOLBAR(); }
};

// An editor whose selected object may be rich text.
class FontEditor : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QObject* OSELEDIT MEMBER selected)
public:
    QObject* selected = nullptr;
    // One entry for each call, holding its arguments: two values from the form with a code, one
    // from the form without.
    QList<QVariantList> calls;
    // The shell cannot know this class, which is local to the test. It has to find OSELEDIT and
    // both forms of this method by name through the meta-object, so Q_OBJECT, the property and the
    // Q_INVOKABLE marks must stay.
    Q_INVOKABLE void RTFSETFONT(QObject* control, int code) {
        calls.append({QVariant::fromValue(control), code});
    }
    Q_INVOKABLE void RTFSETFONT(QObject* control) { calls.append({QVariant::fromValue(control)}); }
};

}  // namespace

TEST_F(FontState, FontInfoFillsBoxesAndFlags) {
    struct Case {
        int points;
        QString face;
        bool bold, italic, underline;
        QString sizeText;
    } cases[] = {
        {10, "Arial", true, false, false, "10"},
        {5, "  Times New Roman ", false, true, true, "5"},
        {0, "", false, false, false, "0"},
        {144, "Courier New", true, true, true, "144"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        shell_->NPTS = c.points;
        shell_->SFACE = c.face;
        shell_->LBOLD = c.bold;
        shell_->LITALIC = c.italic;
        shell_->LUNDERLINE = c.underline;
        shell_->SETFONTINFO();
        // The size is shown as the field has it, 0 included.
        EXPECT_EQ(shell_->O_SIZECB->currentText(), c.sizeText);
        // Blanks around the name are dropped: "  Times New Roman " is shown as "Times New Roman".
        EXPECT_EQ(shell_->O_FACECB->currentText(), c.face.trimmed());
        EXPECT_EQ(bar()->ISCLICKED(13130), c.bold);
        EXPECT_EQ(bar()->ISCLICKED(13131), c.italic);
        EXPECT_EQ(bar()->ISCLICKED(13132), c.underline);
    }
}

TEST_F(FontState, AlignmentPressesOneButtonOrNone) {
    const int left = 13111, centre = 13112, right = 13113, justify = 13114;
    const struct {
        int align;
        int pressed;  // 0: none
    } cases[] = {{1, left}, {2, right}, {3, centre}, {4, justify}, {0, 0}, {5, 0}, {-1, 0}};
    // NALIGN does not run in the order of the button ids: 2 presses 13113 and 3 presses 13112.
    // Values outside 1 to 4 leave all four buttons up. The cases share one bar, so the 0 that
    // follows 4 also shows that a pressed button is released.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.align);
        shell_->NALIGN = c.align;
        shell_->SETALIGNMENT();
        for (int id : {left, centre, right, justify})
            EXPECT_EQ(bar()->ISCLICKED(id), id == c.pressed) << id;
    }
}

TEST_F(FontState, CheckFontReachesOnlySelectedRichText) {
    shell_->CHECKFONT(4);  // no active window: nothing

    FontEditor editor;
    qf::RICHEDIT20 rich;
    QLabel picture;
    shell_->OACTIVE = &editor;
    shell_->CHECKFONT(1);  // nothing selected
    editor.selected = &picture;
    shell_->CHECKFONT(2);  // a picture
    // Covers both calls above: neither an empty selection nor a label may lead to RTFSETFONT.
    EXPECT_TRUE(editor.calls.isEmpty());

    editor.selected = &rich;
    shell_->CHECKFONT(5);
    shell_->CHECKFONT();  // the prayer window's form: no code
    ASSERT_EQ(editor.calls.size(), 2);
    EXPECT_EQ(editor.calls[0], (QVariantList{QVariant::fromValue<QObject*>(&rich), 5}));
    EXPECT_EQ(editor.calls[1], (QVariantList{QVariant::fromValue<QObject*>(&rich)}));
    // The editor is a local and ends with this test, while the shell lives on in the fixture, so
    // the pointer is taken back first.
    shell_->OACTIVE = nullptr;
}

TEST_F(FontState, ChoosingFromEitherBoxReadsBothAndReturnsFocus) {
    auto* editor = new FontEditor;
    auto* rich = new qf::RICHEDIT20(editor);
    editor->selected = rich;
    QMdiSubWindow* sub = shell_->CANVASAREA()->addSubWindow(editor);
    sub->show();
    shell_->OACTIVE = editor;

    CBSPECIAL* face = bar()->faceBox();
    CBSPECIALSIZE* size = bar()->sizeBox();
    ASSERT_GT(face->count(), 0);
    // Typed but not chosen. Choosing a face below must still pick up this 24, since either box
    // causes both to be read.
    size->setEditText("24");
    face->setFocus();
    // Setting the index from code does not emit activated(), which Qt keeps for a choice by the
    // user, so the next line emits it by hand.
    face->setCurrentIndex(0);
    emit face->activated(0);
    EXPECT_EQ(shell_->SFACE, face->itemText(0).trimmed());
    EXPECT_EQ(shell_->NPTS, 24);

    face->setEditText("  Some Face  ");
    // Row 3 of the size list is 8 points. The face typed above is read along with it, without its
    // blanks.
    size->setCurrentIndex(3);
    emit size->activated(3);
    EXPECT_EQ(shell_->NPTS, 8);
    EXPECT_EQ(shell_->SFACE, "Some Face");

    ASSERT_EQ(editor->calls.size(), 2);
    // The code tells the editor which box was used: 1 for the face, 2 for the size.
    EXPECT_EQ(editor->calls[0].value(1).toInt(), 1);
    EXPECT_EQ(editor->calls[1].value(1).toInt(), 2);
    EXPECT_TRUE(editor->hasFocus());
}

// The face box shows a face by its name alone, however it came there, so
// what is typed at its end follows the name; text typed into either box and
// not chosen is gone when the focus leaves, the box showing the font it
// showed before, for the next editor as well.
TEST_F(FontState, BoxesShowTheNameAndDropWhatWasNotChosen) {
    auto* editor = new FontEditor;
    auto* rich = new qf::RICHEDIT20(editor);
    editor->selected = rich;
    shell_->CANVASAREA()->addSubWindow(editor)->show();
    shell_->OACTIVE = editor;
    CBSPECIAL* face = bar()->faceBox();
    CBSPECIALSIZE* size = bar()->sizeBox();
    const QString listed = QStringLiteral("DejaVu Sans Mono");
    // The list holds its names padded with blanks to 40 characters, and findText() matches the
    // whole text. "DejaVu Sans Mono" has 16 characters, so it is found only with 24 blanks after
    // it.
    const int row = face->findText(listed.leftJustified(40, u' '));
    ASSERT_GE(row, 0);
    const struct {
        const char* how;
        std::function<void()> show;
    } ways[] = {
        {"the shell's font",
         [&] {
             shell_->SFACE = listed;
             shell_->SETFONTINFO();
         }},
        {"picked from the list",
         [&] {
             face->showPopup();
             QAbstractItemView* list = face->view();
             const QModelIndex index = list->model()->index(row, 0);
             // A row outside the visible part of the list has its rectangle outside the viewport,
             // and the click would miss it.
             list->scrollTo(index);
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                               list->visualRect(index).center());
         }},
        {"typed and confirmed",
         [&] {
             QTest::mouseClick(face->lineEdit(), Qt::LeftButton);
             face->lineEdit()->selectAll();
             // Typed in other letter cases: after Return the box must show the spelling of the
             // list, "DejaVu Sans Mono".
             QTest::keyClicks(QApplication::focusWidget(), "dejavu sans MONO");
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
         }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.how);
        // Starts each way from another face, so that the expected name cannot be left over from
        // the way before.
        shell_->SFACE = "DejaVu Sans";
        shell_->NPTS = 12;
        shell_->SETFONTINFO();
        w.show();
        EXPECT_EQ(face->currentText(), listed);
        // Typed at the end, not chosen, and the focus goes to the text.
        for (QComboBox* box : {static_cast<QComboBox*>(face), static_cast<QComboBox*>(size)}) {
            const QString before = box->currentText();
            QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
            // The box itself holds the focus, not its line edit, so the keys below are sent to the
            // box.
            ASSERT_EQ(QApplication::focusWidget(), box);
            QTest::keyClick(box, Qt::Key_End);
            QTest::keyClicks(box, "xk");
            // Also shows that no padding is left behind the name: with the blanks kept, "xk" would
            // stand far to its right.
            EXPECT_EQ(box->currentText(), before + "xk");
            // Clicking into the text moves the focus away from the box, and that is what drops the
            // "xk".
            QTest::mouseClick(rich->viewport(), Qt::LeftButton);
            EXPECT_EQ(box->currentText(), before);
        }
    }
    // The font of the next editor's text, shown while the clerk was typing,
    // is what stays.
    QTest::mouseClick(face->lineEdit(), Qt::LeftButton);
    QTest::keyClick(face, Qt::Key_End);
    QTest::keyClicks(face, "xk");
    shell_->SFACE = "DejaVu Serif";
    shell_->SETFONTINFO();
    QTest::mouseClick(rich->viewport(), Qt::LeftButton);
    EXPECT_EQ(face->currentText(), "DejaVu Serif");
}

TEST_F(FontState, SampleFollowsTheOpenListAndGoesWithIt) {
    CBSPECIALSIZE* size = bar()->sizeBox();
    shell_->NPTS = 0;
    shell_->SFACE = "DejaVu Sans";
    shell_->LBOLD = true;
    shell_->NRED = 200;
    size->showPopup();
    auto* sample = qobject_cast<FONTSAMPLE*>(shell_->OFONTSHOW.data());
    ASSERT_NE(sample, nullptr);
    EXPECT_TRUE(sample->isVisible());
    // NPTS is 0 here, for which the sample uses 12 points.
    EXPECT_EQ(sample->sampleFont().pointSize(), 12);
    EXPECT_TRUE(sample->sampleFont().bold());
    // Only the red part was set; the other two are expected to be 0.
    EXPECT_EQ(sample->sampleColor(), QColor(200, 0, 0));

    // Moving through the list shows each highlighted size.
    emit size->highlighted(21);
    // Row 21 of the size list is 36 points.
    EXPECT_EQ(sample->sampleFont().pointSize(), 36);
    EXPECT_EQ(shell_->OFONTSHOW.data(), sample) << "one sample window at a time";

    size->hidePopup();
    // An object given to deleteLater() goes only when its deferred delete event is handled. The
    // test is not back in the event loop at this point, so it has the event delivered here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shell_->OFONTSHOW.isNull());

    CBSPECIAL* face = bar()->faceBox();
    face->showPopup();
    ASSERT_FALSE(shell_->OFONTSHOW.isNull());
    EXPECT_NE(shell_->OFONTSHOW.data(), nullptr);
    emit face->highlighted(1);
    // Both sides go through QFont, and the padding of the list entry is trimmed off, so that only
    // the families are compared.
    EXPECT_EQ(qobject_cast<FONTSAMPLE*>(shell_->OFONTSHOW.data())->sampleFont().family(),
              QFont(face->itemText(1).trimmed()).family());
    face->hidePopup();
}

TEST_F(FontState, ShellClosedWithAnOpenListLeavesNothingToReport) {
    // The lists close as the shell goes; a sanitizer build stops at any call
    // into the half-destroyed shell or tool bar.
    shell_->SFACE = "DejaVu Sans";
    shell_->NPTS = 12;
    bar()->faceBox()->showPopup();
    ASSERT_FALSE(shell_->OFONTSHOW.isNull());
    // These are QPointers because they turn null when their object is destroyed, which can then be
    // checked after the shell is gone.
    const QPointer<QWidget> sample = shell_->OFONTSHOW.data();
    const QPointer<CBSPECIAL> face = bar()->faceBox();
    shell_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(face.isNull());
    EXPECT_TRUE(sample.isNull());

    // A retired bar with an open list goes on its own as well.
    showShell();
    shell_->GETLAST5();
    shell_->TOOLBAR()->show();
    MYTOOLBAR* old = bar();
    old->sizeBox()->showPopup();
    shell_->GETLAST5();  // a fresh bar; the old one goes once back in the loop
    ASSERT_NE(bar(), old);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Moves the focus to a window outside the shell once the old bar is gone. Anything of its
    // boxes that still listened for focus changes would be called now.
    QLineEdit outside;
    outside.show();
    outside.activateWindow();
    // Activation is granted by the window system some time later, and setFocus() takes effect only
    // in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&outside));
    outside.setFocus();
    EXPECT_TRUE(outside.hasFocus());
}

#include "fontstate_test.moc"
