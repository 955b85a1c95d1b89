#pragma once

namespace qf {

// Registers every product editor, window and shell command of the program
// with the shell; called once before the shell starts.
void registerProgramCommands();

}  // namespace qf
