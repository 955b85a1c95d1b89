#include "runtime/fs/startfolder.h"

#include <unistd.h>

#include <QFile>

#include "runtime/fs/pathtext.h"
#include "runtime/fs/resolve.h"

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
    // Held for the run and entered through its handle; a folder the walk
    // refuses is entered by its path as before, held by nothing, and every
    // step in it is judged as it comes.
    QStringList rest;
    Folder folder = holdFolder(HeldFolder::Start, abs) ? heldFolderOn(abs, &rest) : Folder();
    if (!rest.isEmpty()) folder = {};
    if (folder.isOpen() ? ::fchdir(folder.fd()) != 0
                        : ::chdir(QFile::encodeName(abs).constData()) != 0)
        return false;
    if (!abs.endsWith(QLatin1Char('/'))) abs += QLatin1Char('/');
    held() = abs;
    return true;
}

}  // namespace qf::rt
