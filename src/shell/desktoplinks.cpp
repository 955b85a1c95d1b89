#include "shell/desktoplinks.h"

#include <QDesktopServices>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

#include "runtime/fs/paths.h"
#include "runtime/fs/startfolder.h"
#include "runtime/gui/messagebox.h"

namespace qf::shell {

namespace {

const QString kCaption = QStringLiteral("Quillfern");
const QString kOpener = QStringLiteral("xdg-open");

void warn(QWidget* parent, const QString& text) {
    rt::showMessage(parent, kCaption, text, rt::MessageButtons::Ok, rt::MessageIcon::Warning);
}

// The file `name` of the start folder, or empty after telling the user that
// it is missing.
QString existingFile(QWidget* parent, const QString& name) {
    if (rt::pathExists(name)) return rt::resolvePath(name);
    warn(parent, QStringLiteral("Cannot find %1 in %2.")
                     .arg(name, QDir::toNativeSeparators(rt::startFolder())));
    return {};
}

// Starts `program` on the file `name` without waiting for it: a viewer runs
// as long as the user reads. When the program cannot be started or ends with
// an error code, the user is told which file could not be opened and why.
void runViewer(QWidget* parent, const QString& name, const QString& program,
               const QStringList& arguments) {
    auto* process = new QProcess;
    process->setStandardOutputFile(QProcess::nullDevice());
    const QPointer<QWidget> owner(parent);
    const QString folder = QDir::toNativeSeparators(rt::startFolder());
    auto report = [owner, name, folder](const QString& why) {
        warn(owner, QStringLiteral("Cannot open %1 in %2: %3.").arg(name, folder, why));
    };
    QObject::connect(process, &QProcess::errorOccurred, [=](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        process->deleteLater();
        report(program == kOpener
                   ? QStringLiteral("no program is set up on this computer to open it "
                                    "(xdg-open, of the package xdg-utils, is missing)")
                   : QStringLiteral("the program %1 cannot be started").arg(program));
    });
    QObject::connect(process, &QProcess::finished, [=](int code, QProcess::ExitStatus status) {
        const QString said = QString::fromLocal8Bit(process->readAllStandardError())
                                 .trimmed()
                                 .section(u'\n', -1)
                                 .trimmed();
        process->deleteLater();
        // A viewer ended by a signal was closed under the reader (a kill, the
        // end of the session), not refused the file.
        if (status == QProcess::CrashExit || code == 0) return;
        // xdg-open's exit code 3: nothing on this computer opens the kind of file.
        QString why = program == kOpener && code == 3
                          ? QStringLiteral("no program is set up on this computer to open it")
                          : QStringLiteral("%1 ended with an error").arg(program);
        if (!said.isEmpty()) why += QStringLiteral(" (%1)").arg(said);
        report(why);
    });
    process->start(program, arguments);
}

// True when the desktop opens help files in xchm, the viewer that can be
// told a page of the file.
bool helpViewerTakesPages() {
    if (QStandardPaths::findExecutable(QStringLiteral("xchm")).isEmpty()) return false;
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("application/vnd.ms-htmlhelp")});
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit ||
        query.exitCode() != 0)
        return false;
    return QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed() ==
           QStringLiteral("xchm.desktop");
}

}  // namespace

void openLocalFile(QWidget* parent, const QString& name) {
    const QString file = existingFile(parent, name);
    if (!file.isEmpty()) runViewer(parent, name, kOpener, {file});
}

void openHelpFile(QWidget* parent, const QString& name, const QString& page) {
    const QString file = existingFile(parent, name);
    if (file.isEmpty()) return;
    if (!page.isEmpty() && helpViewerTakesPages())
        runViewer(parent, name, QStringLiteral("xchm"),
                  {QStringLiteral("file:%1#xchm:/%2").arg(file, page)});
    else
        runViewer(parent, name, kOpener, {file});
}

void openWebPage(QWidget* parent, const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
        warn(parent, QStringLiteral("The web address \"%1\" is not an http or https address. "
                                    "Please correct it in quillfern.ini.")
                         .arg(address));
        return;
    }
    if (!QDesktopServices::openUrl(url))
        warn(parent,
             QStringLiteral("No web browser is set up on this computer to open %1.").arg(address));
}

}  // namespace qf::shell
