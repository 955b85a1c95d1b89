#include "harness/sharedinput.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

namespace qf::test {

namespace {

// Holds an exclusive lock on a file for its lifetime; the system lets go
// of it when the process ends, however it ends.
class FileLock {
public:
    explicit FileLock(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd_ < 0) return;
        int r;
        do r = ::flock(fd_, LOCK_EX);
        while (r != 0 && errno == EINTR);
        if (r != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

// Removes what a make left at `path`, a file or a folder.
void removeMade(const QString& path) {
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

}  // namespace

QString sharedInput(const QString& name, const QString& maker,
                    const std::function<bool(const QString& path)>& make) {
    // The maker's name and versions as one folder name.
    QString key = maker;
    for (QChar& c : key)
        if (!c.isLetterOrNumber() && c != u'.' && c != u'-') c = u'_';
    if (key.isEmpty() || key.startsWith(u'.')) key.prepend(u'_');
    const QDir folder(QStringLiteral(QF_TEST_INPUTS_FOLDER) + u'/' + key);
    const QString path = folder.filePath(name);
    if (QFile::exists(path)) return path;
    if (!folder.mkpath(QStringLiteral("."))) return {};
    const FileLock lock(path + QStringLiteral(".lock"));
    if (!lock.held()) return {};
    // Made by another test while this one waited.
    if (QFile::exists(path)) return path;
    // What a test stopped while making it left.
    const QString part = path + QStringLiteral(".part");
    removeMade(part);
    if (!make(part) ||
        ::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
        removeMade(part);
        return {};
    }
    return path;
}

QString sharedInput(const QString& name, const std::function<bool(const QString& path)>& make) {
    return sharedInput(name, QStringLiteral("by-name"), make);
}

QString thisProgram() {
    QFile program(QCoreApplication::applicationFilePath());
    QCryptographicHash digest(QCryptographicHash::Sha1);
    if (!program.open(QIODevice::ReadOnly) || !digest.addData(&program)) return {};
    return QFileInfo(program).fileName() + u'-' + QString::fromLatin1(digest.result().toHex());
}

}  // namespace qf::test
