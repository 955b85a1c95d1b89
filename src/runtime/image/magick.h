#pragma once

#include <cstdint>

namespace qf::rt {

// Initialises GraphicsMagick the first time it is called, with its resource
// limits set to the picture ceiling (dibimage.h) and no pixel cache on disk;
// every use of the library goes through here first.
void ensureMagick();

// Held around a use of the library that makes pictures (ensureMagick
// included). The library counts each picture's pixels against its memory
// limit, and one whose pixels found no memory half-way is freed but stays
// counted: after enough turns refused for memory it would refuse every
// picture, whatever memory there is again. What the use leaves counted
// when it ends is taken off; every picture it made must be gone by then.
// Used from one thread at a time.
class MagickUse {
public:
    MagickUse();
    ~MagickUse();
    MagickUse(const MagickUse&) = delete;
    MagickUse& operator=(const MagickUse&) = delete;

private:
    std::uint64_t counted_;
};

}  // namespace qf::rt
