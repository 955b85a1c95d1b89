#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace qf {

// Writes `values` (column and value, in this order) into the settings record:
// the first record of sysset.dbf in the start folder, which is opened
// exclusively for the moment of writing and gets a record when it has none.
// False when nothing could be written: `problem` then says why, or stays
// empty when another holder has the file.
bool writeSettingsRecord(const QList<QPair<QString, QVariant>>& values, QString* problem);

}  // namespace qf
