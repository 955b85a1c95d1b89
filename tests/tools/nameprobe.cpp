// The libraries' own forms that take a file's name, each in a function of its
// own, beside their forms on a handle, on bytes or on a name that is no
// file's. Never run: only its undefined symbols are read.

#include <Magick++.h>
#include <cups/cups.h>
#include <dlfcn.h>
#include <sys/syscall.h>
#include <tiffio.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QIcon>
#include <QLibrary>
#include <QMimeDatabase>
#include <QPixmap>
#include <QStandardPaths>
#include <string>

// By name: the picture library.
void readPicture(Magick::Image& image, const std::string& path) {
    image.read(path);
}
void writePicture(Magick::Image& image, const std::string& path) {
    image.write(path);
}
Magick::Image pictureOf(const std::string& path) {
    return Magick::Image(path);
}
bool writeByInfo(MagickLib::ImageInfo* info, MagickLib::Image* image) {
    return MagickLib::WriteImage(info, image);
}

// By name: TIFF, the print service, a library loaded.
TIFF* tiffOf(const char* path) {
    return TIFFOpen(path, "r");
}
int printFile(const char* printer, const char* path) {
    return cupsPrintFile(printer, path, "card", 0, nullptr);
}
void* loadLibrary(const char* path) {
    return dlopen(path, RTLD_NOW);
}
ipp_t* sendFile(http_t* http, ipp_t* request, const char* path) {
    return cupsDoFileRequest(http, request, "/", path);
}
long openByNumber(const char* path) {
    return syscall(SYS_open, path, 0);
}

// By name: the toolkit.
QIcon iconOf(const QString& path) {
    return QIcon(path);
}
QString mimeOf(const QString& path) {
    return QMimeDatabase().mimeTypeForFile(path).name();
}
int addFont(const QString& path) {
    return QFontDatabase::addApplicationFont(path);
}
bool loadToolkitLibrary(const QString& path) {
    QLibrary library(path);
    return library.load();
}
QString located(const QString& name) {
    return QStandardPaths::locate(QStandardPaths::AppDataLocation, name);
}
void modelOf(QFileSystemModel& model, const QString& path) {
    model.setRootPath(path);
}
bool openDesktop(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

// Not by name: bytes, a handle, a theme, a type's name, a folder's name.
void readBlob(Magick::Image& image, const Magick::Blob& blob) {
    image.read(blob);
}
void writeBlob(Magick::Image& image, Magick::Blob* blob) {
    image.write(blob);
}
TIFF* tiffOnHandle(int fd) {
    return TIFFFdOpen(fd, "picture", "r");
}
QIcon themed() {
    return QIcon::fromTheme(QStringLiteral("document-open"));
}
QIcon iconOfPixmap(const QPixmap& pixmap) {
    return QIcon(pixmap);
}
QString mimeNamed(const QString& name) {
    return QMimeDatabase().mimeTypeForName(name).name();
}
int addFontData(const QByteArray& data) {
    return QFontDatabase::addApplicationFontFromData(data);
}
QString configFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}
