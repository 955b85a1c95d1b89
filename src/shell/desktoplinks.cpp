#include "shell/desktoplinks.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

#include "runtime/fs/paths.h"
#include "runtime/fs/startfolder.h"
#include "runtime/gui/messagebox.h"

namespace qf::shell {

namespace {

const QString kCaption = QStringLiteral("Quillfern");

}  // namespace

void openLocalFile(QWidget* parent, const QString& name) {
    if (!rt::pathExists(name)) {
        rt::showMessage(parent, kCaption,
                        QStringLiteral("Cannot find %1 in %2.")
                            .arg(name, QDir::toNativeSeparators(rt::startFolder())),
                        rt::MessageButtons::Ok, rt::MessageIcon::Warning);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(rt::resolvePath(name))))
        rt::showMessage(
            parent, kCaption,
            QStringLiteral("No program is set up on this computer to open %1.").arg(name),
            rt::MessageButtons::Ok, rt::MessageIcon::Warning);
}

void openWebPage(QWidget* parent, const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
        rt::showMessage(parent, kCaption,
                        QStringLiteral("The web address \"%1\" is not an http or https address. "
                                       "Please correct it in quillfern.ini.")
                            .arg(address),
                        rt::MessageButtons::Ok, rt::MessageIcon::Warning);
        return;
    }
    if (!QDesktopServices::openUrl(url))
        rt::showMessage(
            parent, kCaption,
            QStringLiteral("No web browser is set up on this computer to open %1.").arg(address),
            rt::MessageButtons::Ok, rt::MessageIcon::Warning);
}

}  // namespace qf::shell
