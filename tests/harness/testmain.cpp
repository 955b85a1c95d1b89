// Test entry: the program's first call, then a QApplication on the offscreen
// platform unless the caller chose another, so widget tests run without a
// display.
#include <gtest/gtest.h>

#include <QApplication>

#include "harness/modal.h"
#include "runtime/fs/filesizelimit.h"
#include "runtime/gui/onelinefields.h"
#include "runtime/gui/toolkitsettings.h"
#include "runtime/table/tablereplace.h"

namespace {

// An answer still waiting for its dialog when its test ends fails that test
// (listeners hear of a test's end in reverse order, so this one is heard
// before the printer reports the test) and would answer one of the next
// test's: each test ends with none.
class ModalAnswersEnd : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { qf::test::failOnWaitingModalAnswers(); }
};

// A shell window installs the open policy for the process; no test's policy
// outlives it to judge the opens of the tests after it.
class OpenPolicyEnds : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { qf::rt::tablereplace::setOpenPolicy({}); }
};

}  // namespace

int main(int argc, char** argv) {
    qf::rt::failWritesPastTheFileSizeLimit();  // the program's first call
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qf::rt::installOneLineFieldKeys();  // as the program's application does
    qf::rt::keepNoToolkitSettings();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ModalAnswersEnd);
    ::testing::UnitTest::GetInstance()->listeners().Append(new OpenPolicyEnds);
    return RUN_ALL_TESTS();
}
