// Feeds arbitrary bytes to the version reader as a program image (PE or
// ELF): it must find a block or nothing, and read its texts, without reading
// outside the bytes or looping.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "util/files/fileversion.h"
#include "util/files/versioninfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray image =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    qf::util::ZELFILEVERSION v;
    qf::util::readVersionTexts(image, &v);
    // The bytes taken as a bare version block as well.
    const qf::util::VersionInfo info{QByteArray(image)};
    info.text(u"\\StringFileInfo\\040904B0\\ProductVersion");
    info.value(u"\\VarFileInfo\\Translation");
    return 0;
}
