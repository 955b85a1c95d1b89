#pragma once

namespace qf::rt {

// Initialises GraphicsMagick the first time it is called; every use of the
// library goes through here first.
void ensureMagick();

}  // namespace qf::rt
