#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace qf::test {

// Makes PATH hold nothing but programs of the desktop's own for the life of
// the object: xdg-open, xdg-mime and xchm as small shell scripts that note
// each call and answer as the test sets. The real ones would open windows.
class FakeDesktop {
public:
    FakeDesktop();
    ~FakeDesktop();

    // xdg-open ends with `code`, saying `message` on its error output.
    void setOpenerResult(int code, const QString& message = {});
    // xdg-open notes its call, says `message` and is killed (SIGTERM), as
    // a viewer closed under its reader.
    void setOpenerKilled(const QString& message);
    // The desktop's viewer for help files, as xdg-mime names it.
    void setHelpViewer(const QString& desktopFile);
    // Leaves `program` out, as on a machine without it.
    void remove(const QString& program);

    // Each call of xdg-open and xchm so far, one line each: the program and
    // its arguments, separated by blanks.
    QStringList calls() const;
    // How often xdg-mime was asked for the viewer of help files; the caller
    // waits for its answer.
    int helpViewerQueries() const;
    // Waits (the event loop running) until `count` calls were made and
    // their programs have ended.
    bool waitForCalls(int count) const;

private:
    void writeScript(const QString& program, const QString& body,
                     const QString& log = QStringLiteral("calls"));
    QStringList lines(const QString& log) const;

    QTemporaryDir dir_;
    QByteArray path_;
};

}  // namespace qf::test
