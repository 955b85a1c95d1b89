#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

#include "util/files/zelfilebin.h"
#include "util/files/zelfilebin64.h"
#include "util/files/zelmappedfile.h"

namespace qf::test {

// The three file object classes, for tables that run one case on each.
enum class FileKind { Bin, Mapped, Bin64 };
inline constexpr FileKind kAllKinds[] = {FileKind::Bin, FileKind::Mapped, FileKind::Bin64};

inline const char* kindName(FileKind k) {
    return k == FileKind::Bin      ? "ZELFILEBIN"
           : k == FileKind::Mapped ? "ZELMAPPEDFILE"
                                   : "ZELFILEBIN64";
}

inline std::unique_ptr<util::ZELFILEBIN> makeFile(FileKind k, const QString& path = QString()) {
    switch (k) {
        case FileKind::Mapped:
            return path.isNull() ? std::make_unique<util::ZELMAPPEDFILE>()
                                 : std::make_unique<util::ZELMAPPEDFILE>(path);
        case FileKind::Bin64:
            return path.isNull() ? std::make_unique<util::ZELFILEBIN64>()
                                 : std::make_unique<util::ZELFILEBIN64>(path);
        case FileKind::Bin:
            break;
    }
    return path.isNull() ? std::make_unique<util::ZELFILEBIN>()
                         : std::make_unique<util::ZELFILEBIN>(path);
}

inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs a tool and returns its standard output; fails the test when it does
// not finish within a minute or exits with an error.
inline QString runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    const bool finished = p.waitForFinished(60000);
    EXPECT_TRUE(finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        << program.toStdString() << " " << args.join(' ').toStdString() << ": "
        << p.readAllStandardError().toStdString();
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// Open descriptors of this process.
inline int openDescriptors() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

}  // namespace qf::test
