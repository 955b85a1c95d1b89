#include "runtime/gui/toolkitsettings.h"

#include <QSettings>

namespace qf::rt {

void keepNoToolkitSettings() {
    // No folder can be made under /dev/null, by root neither: the toolkit
    // finds no settings there to read and takes none as written.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
}

}  // namespace qf::rt
