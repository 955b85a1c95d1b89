#include "runtime/gui/messagebox.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <gtest/gtest.h>

#include "harness/modal.h"
#include "runtime/gui/dialogunits.h"

using namespace qf::rt;

TEST(MessageBoxService, ScriptAnswersAndRecords) {
    MessageScript script;
    script.answer(MessageAnswer::Yes).answer(MessageAnswer::Retry);
    EXPECT_EQ(showMessage(nullptr, "WARNING!!!", "Save changes?", MessageButtons::YesNoCancel,
                          MessageIcon::Warning),
              MessageAnswer::Yes);
    EXPECT_EQ(showMessage(nullptr, "Lock", "Network lock unattainable", MessageButtons::RetryCancel),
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
    EXPECT_EQ(showMessage(nullptr, "Lock", "Busy", MessageButtons::RetryCancel), MessageAnswer::Retry);
}

TEST(DialogUnitsHelper, ScalesWithFont) {
    QFont small("DejaVu Sans");
    small.setPixelSize(11);
    QFont large = small;
    large.setPixelSize(22);
    const DialogUnits a(small), b(large);
    EXPECT_GT(a.x(100), 0);
    EXPECT_GT(b.x(100), a.x(100));
    EXPECT_GT(b.y(100), a.y(100));
    EXPECT_EQ(a.x(4), a.baseWidth());
    EXPECT_EQ(a.y(8), a.baseHeight());
}
