#include "runtime/fs/startfolder.h"

#include <QDir>

namespace qf::rt {

namespace {
QString& held() {
    static QString folder;
    return folder;
}
}  // namespace

QString startFolder() {
    if (held().isEmpty()) setStartFolder(QDir::currentPath());
    return held();
}

bool setStartFolder(const QString& path) {
    QString abs = QDir(path).absolutePath();
    if (!QDir::setCurrent(abs)) return false;
    if (!abs.endsWith(QLatin1Char('/'))) abs += QLatin1Char('/');
    held() = abs;
    return true;
}

}  // namespace qf::rt
