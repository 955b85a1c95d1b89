#include "shell/localsettings.h"

#include <QSettings>
#include <QtDebug>

#include "runtime/fs/paths.h"

namespace qf::shell {

namespace {

const QString kWindowGeometry = QStringLiteral("Window/Geometry");

}  // namespace

QString LocalSettings::fileName() {
    return QStringLiteral("quillfern.ini");
}

LocalSettings LocalSettings::load() {
    LocalSettings s;
    if (!rt::pathExists(fileName())) return s;
    const QSettings ini(rt::resolvePath(fileName()), QSettings::IniFormat);
    bool known = true;
    const QString edition = ini.value(QStringLiteral("Edition")).toString();
    s.edition = editionFromName(edition, &known);
    if (!known)
        qWarning().noquote() << fileName() << ": unknown edition" << edition
                             << "- using the standard edition";
    s.vendorSite = ini.value(QStringLiteral("Web/Vendor")).toString().trimmed();
    s.partnerSite = ini.value(QStringLiteral("Web/Partner")).toString().trimmed();
    s.makerSite = ini.value(QStringLiteral("Web/Maker")).toString().trimmed();
    s.windowGeometry = ini.value(kWindowGeometry).toByteArray();
    return s;
}

void LocalSettings::saveWindowGeometry(const QByteArray& geometry) {
    QSettings ini(rt::resolvePath(fileName()), QSettings::IniFormat);
    ini.setValue(kWindowGeometry, geometry);
}

}  // namespace qf::shell
