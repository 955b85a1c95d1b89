// Two tests run through the suite's own test main by
// ModalAnswers.TheTestMainFailsATestThatLeavesAnAnswerWaiting, never by
// ctest itself: the first leaves an answer waiting, the second uses all of
// its own.
#include <gtest/gtest.h>

#include <QDialog>

#include "harness/modal.h"

namespace {

void accept(QWidget* w) {
    static_cast<QDialog*>(w)->accept();
}

TEST(LeftWaiting, AnAnswerWhoseDialogNeverCame) {
    qf::test::onNextModal(accept);
    qf::test::onNextModal(accept);
    QDialog only;
    EXPECT_EQ(only.exec(), QDialog::Accepted);
}

TEST(LeftWaiting, EveryAnswerUsed) {
    qf::test::onNextModal(accept);
    QDialog one;
    EXPECT_EQ(one.exec(), QDialog::Accepted);
}

}  // namespace
