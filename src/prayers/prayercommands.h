#pragma once

namespace qf::prayers {

// Registers the shell's prayer commands: OPENPRAYERSEDIT opens the prayer
// library window, OPENPRINTPRAYERS runs the prayer printing dialog.
void registerCommands();

}  // namespace qf::prayers
