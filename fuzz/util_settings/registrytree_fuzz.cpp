// Feeds arbitrary bytes to the registry's subtree-file decoder: it must
// answer a key or nothing, and a key it answers must encode to a file that
// decodes to the same encoding.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "util/settings/registrytree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<qf::util::RegistryKey> key = qf::util::decodeRegistryKey(text);
    if (!key) return 0;
    const QByteArray encoded = qf::util::encodeRegistryKey(*key);
    const std::optional<qf::util::RegistryKey> again = qf::util::decodeRegistryKey(encoded);
    if (!again || qf::util::encodeRegistryKey(*again) != encoded) std::abort();
    return 0;
}
