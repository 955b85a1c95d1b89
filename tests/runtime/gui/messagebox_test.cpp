/*
 * Checks message boxes and the helpers around them: the busy pointer, dialog units and caption
 * width. A box is answered in one of two ways. While a MessageScript is in scope, its queued
 * answers are returned and the calls recorded; otherwise a real QMessageBox opens and a handler
 * set beforehand clicks a button in it. The pointer test uses such a real box to see what the user
 * would see over it.
 */
#include "runtime/gui/messagebox.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>

#include "harness/busypointer.h"
#include "harness/modal.h"
#include "runtime/gui/busycursor.h"
#include "runtime/gui/dialogunits.h"
#include "runtime/gui/windowcaption.h"

using namespace qf::rt;

TEST(MessageBoxService, ScriptAnswersAndRecords) {
    // The two queued answers go to the first two calls in order. The last two calls find the queue
    // empty, so four are shown and two count as unanswered.
    MessageScript script;
    script.answer(MessageAnswer::Yes).answer(MessageAnswer::Retry);
    EXPECT_EQ(showMessage(nullptr, "WARNING!!!", "Save changes?", MessageButtons::YesNoCancel,
                          MessageIcon::Warning),
              MessageAnswer::Yes);
    EXPECT_EQ(
        showMessage(nullptr, "Lock", "Network lock unattainable", MessageButtons::RetryCancel),
        MessageAnswer::Retry);
    // Nothing queued: answered as if closed, and counted.
    EXPECT_EQ(showMessage(nullptr, "Q", "Sure?", MessageButtons::YesNo), MessageAnswer::No);
    EXPECT_EQ(showMessage(nullptr, "Done", "Backup is complete"), MessageAnswer::Ok);
    ASSERT_EQ(script.shown().size(), 4);
    EXPECT_EQ(script.shown()[0].caption, "WARNING!!!");
    EXPECT_EQ(script.shown()[0].text, "Save changes?");
    EXPECT_EQ(script.shown()[0].icon, MessageIcon::Warning);
    EXPECT_EQ(script.shown()[1].buttons, MessageButtons::RetryCancel);
    EXPECT_EQ(script.unanswered(), 2);
}

TEST(MessageBoxService, RealBoxAnsweredByModalHelper) {
    QString seenCaption;
    // Set before showMessage, which doesn't return until the box is answered. The ASSERT inside
    // leaves only the handler, not the test.
    qf::test::onNextModal([&](QWidget* w) {
        seenCaption = w->windowTitle();
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Delete this design?");
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(showMessage(nullptr, "Delete", "Delete this design?", MessageButtons::YesNo,
                          MessageIcon::Question),
              MessageAnswer::No);
    EXPECT_EQ(seenCaption, "Delete");

    qf::test::clickInNextModal("Retry");
    EXPECT_EQ(showMessage(nullptr, "Lock", "Busy", MessageButtons::RetryCancel),
              MessageAnswer::Retry);
}

// Guards nest and end early or at their end; a box that comes up under the
// busy pointer has the arrow while it waits on the clerk.
TEST(BusyCursorGuard, NestsAndGivesMessageBoxesTheArrow) {
    using qf::test::shownPointer;
    {
        BusyCursor busy;
        EXPECT_EQ(shownPointer(), Qt::WaitCursor);
        {
            BusyCursor job(Qt::BusyCursor);
            EXPECT_EQ(shownPointer(), Qt::BusyCursor);
            // Starts as a shape that neither guard sets, so the arrow check below fails if the
            // handler never ran.
            Qt::CursorShape overBox = Qt::BlankCursor;
            qf::test::onNextModal([&](QWidget* w) {
                overBox = shownPointer();
                qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
            });
            EXPECT_EQ(showMessage(nullptr, "Printing", "Stopped"), MessageAnswer::Ok);
            EXPECT_EQ(overBox, Qt::ArrowCursor);
            EXPECT_EQ(shownPointer(), Qt::BusyCursor);
            job.reset();
            EXPECT_EQ(shownPointer(), Qt::WaitCursor);
            // A second reset must change nothing: if it took another cursor off the stack, the
            // outer guard's wait cursor would go. The same holds for the destructor at the closing
            // brace.
            job.reset();
            EXPECT_EQ(shownPointer(), Qt::WaitCursor);
        }
        EXPECT_EQ(shownPointer(), Qt::WaitCursor);
    }
    // Null means the override stack is empty, so the guards took off as many cursors as they put
    // on.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(DialogUnitsHelper, ScalesWithFont) {
    QFont small("DejaVu Sans");
    // Pixel sizes keep the font's size independent of the screen's resolution, which point sizes
    // would not.
    small.setPixelSize(11);
    QFont large = small;
    large.setPixelSize(22);
    const DialogUnits a(small), b(large);
    EXPECT_GT(a.x(100), 0);
    EXPECT_GT(b.x(100), a.x(100));
    EXPECT_GT(b.y(100), a.y(100));
    // Four horizontal units make one base width and eight vertical units one base height; with a
    // base width of 6, x(4) would be 6.
    EXPECT_EQ(a.x(4), a.baseWidth());
    EXPECT_EQ(a.y(8), a.baseHeight());
}

// A short text must not make the box too narrow for its caption.
TEST(MessageBoxService, BoxIsWideEnoughForItsCaption) {
    const struct {
        QString caption;
        QString text;
    } cases[] = {
        {"Network lock unattainable", "Record in use by another"},
        {"Warning ! Files with more recent dates will be overwriten", "Continue?"},
        {"Exclusive use of Prayer file required.", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        int width = 0;
        qf::test::onNextModal([&](QWidget* w) {
            // Read while the box is still open, since the click below ends it.
            width = w->width();
            static_cast<QMessageBox*>(w)->button(QMessageBox::Retry)->click();
        });
        showMessage(nullptr, c.caption, c.text, MessageButtons::RetryCancel);
        // The caption is measured in bold, wider than the plain font as a rule, and the box must
        // be strictly wider than that bare text.
        QFont bold = QApplication::font();
        bold.setBold(true);
        EXPECT_GT(width, QFontMetrics(bold).horizontalAdvance(c.caption));
        EXPECT_GE(width, captionWidth(c.caption));
    }
}
