#include "runtime/image/magick.h"

#include <Magick++.h>

#include <mutex>

#include "runtime/image/dibimage.h"

namespace qf::rt {

void ensureMagick() {
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        using namespace MagickLib;
        // No picture beyond the ceiling, whatever its header said; room in
        // memory for one at the ceiling (8 bytes a pixel at 16 bits a
        // sample) and the library's working copies, and nothing in a pixel
        // cache on disk or mapped from a file in the temp folder.
        SetMagickResourceLimit(PixelsResource, kMaxPicturePixels);
        SetMagickResourceLimit(WidthResource, kMaxPictureSide);
        SetMagickResourceLimit(HeightResource, kMaxPictureSide);
        SetMagickResourceLimit(MemoryResource, kMaxPicturePixels * 8 + (qint64(512) << 20));
        SetMagickResourceLimit(MapResource, 0);
        SetMagickResourceLimit(DiskResource, 0);
        // Its changes (a turn by any angle when printing) run in the calling
        // thread: short of memory, a thread that cannot start would end the
        // program.
        SetMagickResourceLimit(ThreadsResource, 1);
    });
}

MagickUse::MagickUse() {
    ensureMagick();
    counted_ = MagickLib::GetMagickResource(MagickLib::MemoryResource);
}

MagickUse::~MagickUse() {
    const std::uint64_t now = MagickLib::GetMagickResource(MagickLib::MemoryResource);
    if (now > counted_)
        MagickLib::LiberateMagickResource(MagickLib::MemoryResource, now - counted_);
}

}  // namespace qf::rt
