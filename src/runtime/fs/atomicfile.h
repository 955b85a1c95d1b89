#pragma once

#include <QByteArray>
#include <QString>

namespace qf::rt {

// Writes `data` to a temporary file beside `path`, flushes it to disk and
// renames it over `path`, so readers see the old file or the new one, never a
// part. A file it replaces keeps its mode and owner (see keepFileMode). On
// failure `path` is untouched and `error` says why.
bool atomicWrite(const QString& path, const QByteArray& data, QString* error = nullptr);

// Writes `data` as the new file `path`: to a temporary file beside it, flushed
// to disk, which then takes the name only when no file has it, so that a stop
// at any point leaves no part under that name and another file is never
// replaced. On failure nothing is left, `exists` (when given) says whether a
// file of that name was in the way and `error` says why.
bool createWhole(const QString& path, const QByteArray& data, bool* exists = nullptr,
                 QString* error = nullptr);

// Flushes the finished file `from` to disk and renames it over `to` (same
// folder), then flushes the folder entry. A file it replaces keeps its mode
// and owner (see keepFileMode).
bool atomicReplace(const QString& from, const QString& to, QString* error = nullptr);

// Gives the open new file `fd` the permission bits of the file `original` and,
// where the system allows it, its owner and group, so that a file rebuilt
// under another name stays open to the users of a shared folder. Nothing
// happens when `original` does not exist. False with `error` set only when
// the permission bits cannot be set.
bool keepFileMode(int fd, const QString& original, QString* error = nullptr);

}  // namespace qf::rt
