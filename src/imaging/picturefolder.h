#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qf {

// The picture folder "assets/" of the start folder, where the editors look
// for picture files, with a trailing '/'. Found without regard to letter case.
QString pictureFolder();

// The path of the picture `name` in the picture folder, in its letter case
// on disk when it exists. The name is converted as every stored picture
// name is (fromWindowsPath: a backslash separates folders) and must then be
// a bare file name. Empty, with `error` set, for a name that would reach
// another folder: a folder part, "." or "..", an absolute path, a drive,
// nothing at all, a NUL byte (where the file system would end the name), or
// a link in the picture folder to a file whose real path lies outside it.
QString picturePath(const QString& name, QString* error = nullptr);

// `name` as messages name a picture: whole, with each control character (a
// NUL byte a stored name may hold among them) written as "\xNN", where a
// message would end the name or break its line.
QString shownPictureName(const QString& name);

// The line a message names a picture with: its shown name, then ": " and
// why when a reason is given.
QString pictureLine(const QString& name, const QString& why);

// The picture types the picture manager lists, in its order.
enum class PictureType { Bmp, Jpg, Pcx, Tif };

// Bare names (no folder) of the files of the given types in the picture
// folder, extensions matched without regard to case, sorted as a list box
// sorts (ignoring case). Empty when the folder is missing.
QStringList listPictures(const QList<PictureType>& types);

// Renames the picture `name` to `newName` in the picture folder. Refused,
// with `error` set, when either is not a picture name (picturePath), for a
// name that another file already has (also in other letter case), or when
// the file system refuses.
bool renamePicture(const QString& name, const QString& newName, QString* error = nullptr);

// Deletes the picture `name`; false with `error` set when it stays.
bool deletePicture(const QString& name, QString* error = nullptr);

// The bare name a scanned picture is saved under, from what the user chose
// (any folder dropped, after the conversion of picturePath): with the
// extension ".bmp", which replaces a picture extension the user gave, since
// the file holds a BMP whatever it is called. Empty when nothing usable
// remains.
QString scannedPictureName(const QString& chosen);

// Writes a new picture file `name` (a picture name, see picturePath) into
// the picture folder. Unless `replace`, an existing file (in any letter
// case) is never touched: the write is refused with `exists` set. A failed
// write leaves no part of the file behind and says why in `error`.
bool writePicture(const QString& name, const QByteArray& bytes, bool replace, bool* exists,
                  QString* error);

}  // namespace qf
