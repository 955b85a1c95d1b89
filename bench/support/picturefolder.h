#pragma once

// Designs find their pictures in the picture folder of the start folder
// only: the benchmarks' photos are saved there.

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include "runtime/fs/startfolder.h"

namespace qf::bench {

// The path of `name` in the picture folder "assets/" of a temporary start
// folder, made the program's start folder on the first call.
inline QString inPictureFolder(const QString& name) {
    static QTemporaryDir dir;
    static const QString folder = [] {
        qf::rt::setStartFolder(dir.path());
        QDir(dir.path()).mkpath(QStringLiteral("assets"));
        return dir.filePath(QStringLiteral("assets/"));
    }();
    return folder + name;
}

}  // namespace qf::bench
