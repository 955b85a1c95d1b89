/*
 * Replaces the desktop's programs with shell scripts in a temporary folder that is the whole of
 * PATH while the object lives. Each script appends its calls to a log in that folder, and the
 * query methods read the logs back. PATH belongs to the whole process, so the destructor restores
 * it.
 */
#include "harness/fakedesktop.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

namespace qf::test {

FakeDesktop::FakeDesktop() : path_(qgetenv("PATH")) {
    // Nothing but these: a program taken out is missing, not found elsewhere.
    qputenv("PATH", dir_.path().toLocal8Bit());
    setOpenerResult(0);
    setHelpViewer(QStringLiteral("xchm.desktop"));
    writeScript(QStringLiteral("xchm"), {});
}

FakeDesktop::~FakeDesktop() {
    qputenv("PATH", path_);
}

// The body's exit status is saved before the log line, whose echo would replace it, and is handed
// on at the end. A body that ends the shell itself never reaches the log line.
void FakeDesktop::writeScript(const QString& program, const QString& body, const QString& log) {
    QFile script(dir_.filePath(program));
    script.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // The call is noted last, so a noted call has all but ended.
    script.write(QStringLiteral("#!/bin/sh\n%1\nstatus=$?\necho \"%2 $*\" >> \"%3/%4\"\n"
                                "exit $status\n")
                     .arg(body.isEmpty() ? QStringLiteral("true") : body, program, dir_.path(), log)
                     .toLocal8Bit());
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
}

void FakeDesktop::setOpenerResult(int code, const QString& message) {
    QFile said(dir_.filePath(QStringLiteral("said")));
    said.open(QIODevice::WriteOnly | QIODevice::Truncate);
    said.write(message.toLocal8Bit());
    said.close();
    // PATH holds no cat, so the shell's own read and echo copy the message; the -n test keeps a
    // last line without a newline. The subshell's exit sets the status without ending the script.
    writeScript(
        QStringLiteral("xdg-open"),
        QStringLiteral("while read -r line || [ -n \"$line\" ]; do echo \"$line\" >&2; done "
                       "< \"%1\"; (exit %2)")
            .arg(said.fileName())
            .arg(code));
}

void FakeDesktop::setOpenerKilled(const QString& message) {
    // The signal ends the shell before writeScript's closing lines run, so the body notes its call
    // itself.
    writeScript(QStringLiteral("xdg-open"),
                QStringLiteral("echo \"xdg-open $*\" >> \"%1/calls\"; echo '%2' >&2; kill -TERM $$")
                    .arg(dir_.path(), message));
}

void FakeDesktop::setHelpViewer(const QString& desktopFile) {
    writeScript(QStringLiteral("xdg-mime"), QStringLiteral("echo '%1'").arg(desktopFile),
                QStringLiteral("queries"));
}

void FakeDesktop::remove(const QString& program) {
    QFile::remove(dir_.filePath(program));
}

QStringList FakeDesktop::calls() const {
    return lines(QStringLiteral("calls"));
}

int FakeDesktop::helpViewerQueries() const {
    return int(lines(QStringLiteral("queries")).size());
}

QStringList FakeDesktop::lines(const QString& name) const {
    QFile log(dir_.filePath(name));
    if (!log.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

bool FakeDesktop::waitForCalls(int count) const {
    const bool made = QTest::qWaitFor([&] { return calls().size() >= count; }, 10000);
    // The program's end reaches the caller through the event loop.
    QTest::qWait(100);
    return made;
}

}  // namespace qf::test
