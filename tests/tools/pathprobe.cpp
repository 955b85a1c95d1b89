// Calls the guard must see, each in a function of its own, and calls it must
// leave alone. Never run: only its undefined symbols are read.

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QSettings>
#include <filesystem>
#include <fstream>
#include <string>

// By path: the fortified forms.
int openByPath(const char* path, int flags) {
    return open(path, flags);
}
bool realPathOf(const char* path) {
    char real[PATH_MAX];
    return realpath(path, real) != nullptr;
}
long linkOf(const char* path) {
    char target[64];
    return readlink(path, target, sizeof target);
}

// By path: C++.
bool fileThere(const std::string& path) {
    return std::filesystem::exists(path);
}
bool removeFile(const std::string& path) {
    return std::filesystem::remove(path);
}
bool readStream(const std::string& path) {
    std::ifstream in(path);
    return in.good();
}
bool writeStream(const char* path) {
    std::ofstream out;
    out.open(path);
    return out.good();
}

// By path: the toolkit's writers and readers.
bool saveImage(const QImage& image, const QString& path) {
    return image.save(path);
}
bool writeImage(const QImage& image, const QString& path) {
    QImageWriter writer(path, "png");
    return writer.write(image);
}
bool writePdf(const QString& path) {
    QPdfWriter pdf(path);
    return pdf.newPage();
}
void printTo(QPrinter& printer, const QString& path) {
    printer.setOutputFileName(path);
}
QString settingAt(const QString& path) {
    QSettings settings(path, QSettings::IniFormat);
    return settings.value("key").toString();
}
bool fileByName(const QString& path) {
    return QFile::exists(path);
}

// Not by path: on a handle, into a device, on a name as text.
int openInFolder(int folder, const char* name) {
    return openat(folder, name, O_RDONLY);
}
bool statOfHandle(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0;
}
std::string parentOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}
bool saveInto(const QImage& image, QIODevice* device) {
    return image.save(device, "PNG");
}
QString cleaned(const QString& path) {
    return QDir::cleanPath(path);
}
QByteArray nameBytes(const QString& path) {
    return QFile::encodeName(path);
}

// By path: a folder's listing and a program started by its name.
QStringList listed(const QString& path) {
    return QDir(path).entryList();
}
void runProgram(QProcess& process, const QString& program) {
    process.start(program, {});
}

// Not by path: a name joined to a folder's, as text.
QString joined(const QString& folder) {
    return QDir(folder).filePath("name");
}
