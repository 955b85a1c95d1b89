#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>

#include "harness/startfolderfixture.h"
#include "shell/standardshellwindow.h"

namespace qf::test {

// Records the addresses the program asks the desktop to open, instead of
// starting a browser or viewer.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    OpenedUrls() {
        for (const char* s : {"file", "http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(s), this, "open");
    }
    ~OpenedUrls() override {
        for (const char* s : {"file", "http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(s));
    }
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.append(url); }
};

// A start folder in which shells are built; quillapp.exe and quillfern.ini
// are laid in as a test needs them.
class ShellTest : public StartFolderTest {
protected:
    void TearDown() override {
        shell_.reset();
        StartFolderTest::TearDown();
    }

    // Copies one of the built PE images in as `name` (quillapp.exe).
    void installProgramImage(const char* image, const QString& name = "quillapp.exe");
    void writeSettings(const QByteArray& ini) { writeFile("quillfern.ini", ini); }

    // The shell as the program makes it, with its printer.
    qf::shell::STANDARDSHELLWINDOW* makeShell();
    // Shows the shell and waits until it is the active window.
    void showShell();

    std::unique_ptr<qf::shell::STANDARDSHELLWINDOW> shell_;
};

// Runs `then` once from the program's event loop, once its start is over:
// the shell shown and its printer looked up. The look-up's wait runs the
// event loop too (a timer set before the start may fire there), and keeps
// what is done to the shell meanwhile from it.
void afterStart(std::function<void()> then);

}  // namespace qf::test
