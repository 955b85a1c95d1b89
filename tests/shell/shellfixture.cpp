/*
 * Builds and shows the shell under test, and holds back a test's steps until the program's main
 * event loop runs.
 */
#include "shell/shellfixture.h"

#include <QFile>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace qf::test {

void ShellTest::installProgramImage(const char* image, const QString& name) {
    const QString from = QStringLiteral(QF_IMAGES_DIR "/%1.exe").arg(QLatin1String(image));
    ASSERT_TRUE(QFile::copy(from, path(name))) << from.toStdString();
}

qf::shell::STANDARDSHELLWINDOW* ShellTest::makeShell() {
    shell_ = std::make_unique<qf::shell::STANDARDSHELLWINDOW>();
    shell_->startPrinter();
    return shell_.get();
}

void ShellTest::showShell() {
    if (!shell_) makeShell();
    shell_->resize(800, 600);
    shell_->show();
    shell_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell_.get()));
}

void afterStart(std::function<void()> then) {
    auto* poll = new QTimer;
    poll->setInterval(5);
    // Inside a nested wait the level is 2 or more, so that tick is skipped and a later one looks
    // again.
    QObject::connect(poll, &QTimer::timeout, [poll, then] {
        // The program's own loop, not one of a wait inside it.
        if (QThread::currentThread()->loopLevel() != 1) return;
        // Stopped first, or an event loop run by then() could fire it again; deleteLater because
        // the timer is still emitting.
        poll->stop();
        poll->deleteLater();
        then();
    });
    poll->start();
}

}  // namespace qf::test
