// Test entry: a QApplication on the offscreen platform unless the caller
// chose another, so widget tests run without a display.
#include <QApplication>
#include <gtest/gtest.h>

#include "runtime/gui/onelinefields.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qf::rt::installOneLineFieldKeys();  // as the program's application does
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
