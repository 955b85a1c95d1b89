#include "shell/shellfixture.h"

#include <QFile>
#include <QTest>

namespace qf::test {

void ShellTest::installProgramImage(const char* image, const QString& name) {
    const QString from = QStringLiteral(QF_IMAGES_DIR "/%1.exe").arg(QLatin1String(image));
    ASSERT_TRUE(QFile::copy(from, path(name))) << from.toStdString();
}

qf::shell::STANDARDSHELLWINDOW* ShellTest::makeShell() {
    shell_ = std::make_unique<qf::shell::STANDARDSHELLWINDOW>();
    return shell_.get();
}

void ShellTest::showShell() {
    if (!shell_) makeShell();
    shell_->resize(800, 600);
    shell_->show();
    shell_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell_.get()));
}

}  // namespace qf::test
