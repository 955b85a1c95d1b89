#pragma once

namespace qf::rt {

// Initialises GraphicsMagick the first time it is called, with its resource
// limits set to the picture ceiling (dibimage.h) and no pixel cache on disk;
// every use of the library goes through here first.
void ensureMagick();

}  // namespace qf::rt
