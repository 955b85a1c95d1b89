#pragma once

namespace qf::addresses {

// Registers the shell's address-book command: EDITMERGE runs the address
// book "Edit Address Book" modally.
void registerCommands();

}  // namespace qf::addresses
