// Test entry: a QApplication on the offscreen platform unless the caller
// chose another, so widget tests run without a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>

#include "harness/modal.h"
#include "runtime/gui/onelinefields.h"

namespace {

// An answer still waiting for its dialog when its test ends would answer
// one of the next test's: each test ends with none, and says what it left.
class ModalAnswersEnd : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& test) override {
        if (const int n = qf::test::dropWaitingModalAnswers())
            std::fprintf(stderr, "%s.%s: %d answer(s) waited for a dialog that never came up\n",
                         test.test_suite_name(), test.name(), n);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qf::rt::installOneLineFieldKeys();  // as the program's application does
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ModalAnswersEnd);
    return RUN_ALL_TESTS();
}
