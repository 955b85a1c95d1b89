#pragma once

#include <QByteArray>
#include <QString>

namespace qf::rt {

// Writes `data` to a temporary file beside `path`, flushes it to disk and
// renames it over `path`, so readers see the old file or the new one, never a
// part. On failure `path` is untouched and `error` says why.
bool atomicWrite(const QString& path, const QByteArray& data, QString* error = nullptr);

// Flushes the finished file `from` to disk and renames it over `to` (same
// folder), then flushes the folder entry.
bool atomicReplace(const QString& from, const QString& to, QString* error = nullptr);

}  // namespace qf::rt
