#include "imaging/picturefolder.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "runtime/fs/atomicfile.h"
#include "runtime/fs/paths.h"
#include "runtime/fs/startfolder.h"

namespace qf {

namespace {

const char* suffixOf(PictureType t) {
    switch (t) {
        case PictureType::Bmp:
            return "bmp";
        case PictureType::Jpg:
            return "jpg";
        case PictureType::Pcx:
            return "pcx";
        case PictureType::Tif:
            return "tif";
    }
    return "";
}

bool refuse(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

// The existing file `name` of the picture folder, in its case on disk.
QString existing(const QString& name, QString* error) {
    const QString path = picturePath(name, error);
    if (path.isEmpty()) return {};
    if (QFileInfo(path).isFile()) return path;
    refuse(error, QStringLiteral("The file %1 does not exist.").arg(name.trimmed()));
    return {};
}

}  // namespace

QString pictureFolder() {
    return rt::resolvePath(QStringLiteral("assets"), rt::startFolder()) + QLatin1Char('/');
}

QString picturePath(const QString& name, QString* error) {
    const QString bare = rt::fromWindowsPath(name);
    if (bare.isEmpty() || bare == QLatin1String(".") || bare == QLatin1String("..") ||
        bare.contains(QLatin1Char('/')) || bare.contains(QChar(0))) {
        refuse(error, QStringLiteral("\"%1\" is not a file name of the picture folder: a picture "
                                     "name has no folder, no \"..\", no backslash and no NUL.")
                          .arg(shownPictureName(name.trimmed())));
        return {};
    }
    const QString folder = pictureFolder();
    const QString path = rt::resolvePath(bare, folder);
    // A link is followed only to a file of the folder itself, found by
    // real paths, so that the folder may be a link (to a share) itself.
    const QFileInfo file(path);
    if (file.isSymLink()) {
        const QString real = file.canonicalFilePath();
        if (real.isEmpty() ||
            QFileInfo(real).absolutePath() != QFileInfo(folder).canonicalFilePath()) {
            refuse(error, QStringLiteral("\"%1\" is a link to a file outside the picture folder; "
                                         "copy the picture into the folder instead.")
                              .arg(shownPictureName(name.trimmed())));
            return {};
        }
    }
    return path;
}

QString shownPictureName(const QString& name) {
    QString shown;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            shown += QStringLiteral("\\x%1").arg(uint(c.unicode()), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

QString pictureLine(const QString& name, const QString& why) {
    const QString shown = shownPictureName(name);
    return why.isEmpty() ? shown : shown + QStringLiteral(": ") + why;
}

QStringList listPictures(const QList<PictureType>& types) {
    const QFileInfoList files = QDir(pictureFolder()).entryInfoList(QDir::Files, QDir::Name);
    QStringList names;
    for (PictureType t : types)
        for (const QFileInfo& f : files)
            if (f.suffix().compare(QLatin1String(suffixOf(t)), Qt::CaseInsensitive) == 0)
                names.append(f.fileName());
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), collator);
    return names;
}

bool renamePicture(const QString& name, const QString& newName, QString* error) {
    const QString from = existing(name, error);
    if (from.isEmpty()) return false;
    const QString target = picturePath(newName, error);
    if (target.isEmpty()) return false;
    // The same file under another letter case is a rename of its own.
    const QString to = newName.trimmed();
    if (QFileInfo::exists(target) && QFileInfo(target) != QFileInfo(from))
        return refuse(error, QStringLiteral("A file named %1 exists already.").arg(to));
    QFile file(from);
    if (!file.rename(pictureFolder() + to)) return refuse(error, file.errorString());
    return true;
}

bool deletePicture(const QString& name, QString* error) {
    const QString path = existing(name, error);
    if (path.isEmpty()) return false;
    QFile file(path);
    if (file.remove()) return true;
    return refuse(error, file.errorString());
}

QString scannedPictureName(const QString& chosen) {
    QString name = rt::fromWindowsPath(chosen).section(QLatin1Char('/'), -1).trimmed();
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == QLatin1String("bmp") || suffix == QLatin1String("jpg") ||
        suffix == QLatin1String("jpeg") || suffix == QLatin1String("pcx") ||
        suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
        name.chop(suffix.size() + 1);
    name = name.trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?')))
        return {};
    return name + QStringLiteral(".bmp");
}

bool writePicture(const QString& name, const QByteArray& bytes, bool replace, bool* exists,
                  QString* error) {
    if (exists) *exists = false;
    if (picturePath(name, error).isEmpty()) return false;
    // Made for every member of the start folder's group, as its files are.
    const QString folder = pictureFolder().chopped(1);
    if (!QFileInfo(folder).isDir() && !rt::makeSharedFolder(folder) && !QFileInfo(folder).isDir())
        return refuse(error, QStringLiteral("The picture folder cannot be created."));
    const QString target = picturePath(name);
    if (replace) return rt::atomicWrite(target, bytes, error);
    if (QFileInfo::exists(target)) {
        if (exists) *exists = true;
        return false;
    }
    // Written beside it and given the name whole, only while no file has it,
    // also if one appeared since anyone looked.
    return rt::createWhole(target, bytes, exists, error);
}

}  // namespace qf
