#pragma once

#include <QList>

#include "runtime/table/dbfformat.h"

class QWidget;

namespace qf::shell {

// The fields of the settings table sysset.dbf, in the order a new table has
// them.
QList<rt::FieldDef> settingsStructure();

// The first phase of the shell's post-set-up: installs sysset.dbf from the
// shipped syssetnu.dbf when the user has none, adds the fields an older
// table lacks and loads the nine process-wide values. A table held open
// elsewhere, or missing, gives the defaults; a damaged one is reported
// (owned by `owner`) before the defaults are used. The repair builds the new
// table beside the old one and renames it into place only when it is
// complete, so the user's settings are never lost.
void SETTINGSSETUP(QWidget* owner);

}  // namespace qf::shell
