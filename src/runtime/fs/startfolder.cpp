#include "runtime/fs/startfolder.h"

#include <unistd.h>

#include <QFile>

#include "runtime/fs/paths.h"

namespace qf::rt {

namespace {
QString& held() {
    static QString folder;
    return folder;
}
}  // namespace

QString startFolder() {
    if (held().isEmpty()) setStartFolder(absolutePath(QString()));
    return held();
}

bool setStartFolder(const QString& path) {
    QString abs = absolutePath(path);
    if (::chdir(QFile::encodeName(abs).constData()) != 0) return false;
    if (!abs.endsWith(QLatin1Char('/'))) abs += QLatin1Char('/');
    held() = abs;
    return true;
}

}  // namespace qf::rt
