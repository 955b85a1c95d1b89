#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QString>

namespace qf::test {

// Every file and folder below `root` (relative name -> bytes; folders map to
// "<dir>"), so a test can tell exactly what an operation created, changed or
// removed anywhere in its folder.
inline QMap<QString, QByteArray> folderSnapshot(const QString& root) {
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString p = it.next();
        QFile f(p);
        files.insert(base.relativeFilePath(p), it.fileInfo().isDir() ? QByteArray("<dir>")
                                               : f.open(QIODevice::ReadOnly)
                                                   ? f.readAll()
                                                   : QByteArray("<unreadable>"));
    }
    return files;
}

}  // namespace qf::test
