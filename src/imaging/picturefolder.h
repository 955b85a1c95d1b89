#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "runtime/image/picturefile.h"

namespace qf {

// Every step below reaches the picture folder through one handle on it,
// walked from the root as the clerk's folders are (rt::openFolder: a link
// on the way, at "assets" too, judged by the link rule) and held while the
// start folder stays the same; a name in it is then acted on through that
// handle, never by its path. Where the folder cannot be reached so, a step
// refuses with why and what frees it.

// The picture folder "assets/" of the start folder, where the editors look
// for picture files, with a trailing '/'. Found without regard to letter case.
QString pictureFolder();

// The path of the picture `name` in the picture folder, in its letter case
// on disk when it exists. The name is converted as every stored picture
// name is (fromWindowsPath: a backslash separates folders) and must then be
// a bare file name. Empty, with `error` set, for a name that would reach
// another folder: a folder part, "." or "..", an absolute path, a drive,
// nothing at all, a NUL byte (where the file system would end the name), a
// link in the picture folder that does not lead (each link judged by the
// link rule) to a file of that folder itself, or a picture folder that
// cannot be reached. Without a picture folder, where the file would be.
QString picturePath(const QString& name, QString* error = nullptr);

// The picture `name` (a picture name, see picturePath) opened for reading:
// the one way a picture of the picture folder is read. The name is judged
// through the folder's handle as picturePath judges it, and its file opened
// through that handle without following a link (a link of the folder: the
// file of the folder it leads to, opened the same way), so that the name,
// or the folder, swapped for a link after the judgement leads no read
// elsewhere; a name that has become a link meanwhile is judged again as
// that link. Not open, with the refusal: picturePath's, "The file cannot be
// found." where nothing has the name, or the reader's (rt::PictureFile::open:
// a pipe, a folder, a file too large). Named by its path in the folder.
rt::PictureFile openPicture(const QString& name);

// Whether `name` is a picture of the picture folder: an ordinary file there,
// or a link there to one.
bool pictureExists(const QString& name);

// Whether anything the reader may be shown has the picture name `name` in
// the picture folder: a file, a pipe, a device, a folder, or a link there to
// a file of it.
bool pictureNameTaken(const QString& name);

// Whether the file `file` (a path) is a picture of the picture folder: its
// folder, walked from the root, is the picture folder itself (told by device
// and inode), and its name one that pictureNameTaken takes.
bool isPictureFile(const QString& file);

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

// Renames the picture `name` to `newName` in the picture folder, the name
// itself (a link as the link). Refused, with `error` set, when either is
// not a picture name (picturePath), for a name that anything else already
// has (also in other letter case, a link to nothing too), also where it was
// taken just before the rename, which never replaces a name, or when the
// file system refuses.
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
