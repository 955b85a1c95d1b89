#include "common/remedies.h"

#include <QDir>

namespace qf {

namespace {

struct Remedy {
    rt::FailCause cause;
    const char* text;  // %1 the folder or file
    bool again;        // freed by the user, then done again
};

const Remedy kRemedies[] = {
    {rt::FailCause::Damaged,
     "Restore the data files from a backup with Restore on the Utilities menu. The file was "
     "left as it is.",
     false},
    // The shared tables' only index file is the prayers' name index.
    {rt::FailCause::DamagedIndex,
     "Build it again with Reindex Prayers Database on the Utilities menu, or restore the data "
     "files from a backup with Restore on the Utilities menu.",
     false},
    {rt::FailCause::ReadOnly, "The disk it is on can only be read. Make it writable", true},
    {rt::FailCause::NoRight, "This user may not write it. Let this user write %1", true},
    {rt::FailCause::NoRoom, "There is no room on the disk. Make room on it", true},
    {rt::FailCause::NotAFile,
     "No file has the name %1. Move what is there away and put the file back in its place", true},
    {rt::FailCause::InUse, "Close it there", true},
    {rt::FailCause::Unreached, "Bring back the disk it is on", true},
};

}  // namespace

QString remedyFor(rt::FailCause cause, const QString& where, const QString& then) {
    for (const Remedy& r : kRemedies) {
        if (r.cause != cause) continue;
        QString text = QString::fromLatin1(r.text);
        if (text.contains(QLatin1String("%1"))) text = text.arg(QDir::toNativeSeparators(where));
        return r.again ? text + then : text;
    }
    return {};
}

}  // namespace qf
