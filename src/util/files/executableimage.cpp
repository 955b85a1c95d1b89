/*
 * Locates the version block inside the raw bytes of a program file. The leading bytes choose
 * between a walk through the PE resource tree and a search of the ELF section table. Both walks
 * read through Reader, which refuses to go past the end of the data, and a structure that does not
 * hold together ends in an empty result.
 */
#include "util/files/executableimage.h"

#include <QtEndian>
#include <cstring>

namespace qf::util {

namespace {

// Bounds-checked little-endian reads; every offset in these files comes from
// the file itself.
class Reader {
public:
    // Keeps a reference only, so the bytes must outlive the reader.
    explicit Reader(const QByteArray& b) : b_(b) {}
    bool has(quint64 at, quint64 n) const {
        // Subtracting avoids the overflow that at + n could have. With 100 bytes, at 96 and n 8,
        // the test 8 <= 4 fails.
        return at <= quint64(b_.size()) && n <= quint64(b_.size()) - at;
    }
    template <typename T>
    T get(quint64 at, bool* ok) const {
        // The flag is only ever cleared, so a caller can make several reads and test it once
        // afterwards. Until then a 0 may stand for a failed read.
        if (!has(at, sizeof(T))) {
            *ok = false;
            return 0;
        }
        return qFromLittleEndian<T>(b_.constData() + at);
    }
    QByteArray slice(quint64 at, quint64 n) const {
        return has(at, n) ? b_.mid(qsizetype(at), qsizetype(n)) : QByteArray();
    }

private:
    const QByteArray& b_;
};

constexpr quint32 kRtVersion = 16;
constexpr quint32 kSubdirectoryFlag = 0x80000000u;

// PE: DOS header -> "PE\0\0" -> file header -> optional header with its data
// directories -> section table. The resource directory is data directory 2.
QByteArray peVersionBlock(const QByteArray& image) {
    const Reader r(image);
    bool ok = true;
    const quint32 pe = r.get<quint32>(0x3C, &ok);
    if (!ok || r.slice(pe, 4) != QByteArrayLiteral("PE\0\0")) return {};
    // Widened to 64 bits so that adding to a large offset from the file cannot wrap.
    const quint64 fileHeader = quint64(pe) + 4;
    const quint16 sectionCount = r.get<quint16>(fileHeader + 2, &ok);
    const quint16 optionalSize = r.get<quint16>(fileHeader + 16, &ok);
    const quint64 optional = fileHeader + 20;
    const quint16 magic = r.get<quint16>(optional, &ok);
    quint64 directories = 0;
    if (magic == 0x10B)
        directories = optional + 96;  // PE32
    else if (magic == 0x20B)
        directories = optional + 112;  // PE32+
    else
        return {};
    // The directory count occupies the four bytes just before the directories. Index 2 needs a
    // count of at least 3, and entries are 8 bytes long.
    const quint32 directoryCount = r.get<quint32>(directories - 4, &ok);
    if (!ok || directoryCount < 3) return {};
    const quint32 resourceRva = r.get<quint32>(directories + 2 * 8, &ok);
    if (!ok || resourceRva == 0) return {};

    // Relative virtual address -> file offset through the section table.
    const quint64 sections = optional + optionalSize;
    // For a section at address 0x3000 with raw data at 0x800, address 0x3010 becomes offset 0x810.
    // Section headers are 40 bytes apart.
    auto toOffset = [&](quint32 rva, quint32 size, quint64* offset) {
        for (quint16 i = 0; i < sectionCount; ++i) {
            const quint64 s = sections + quint64(i) * 40;
            bool good = true;
            const quint32 virtualSize = r.get<quint32>(s + 8, &good);
            const quint32 virtualAddress = r.get<quint32>(s + 12, &good);
            const quint32 rawSize = r.get<quint32>(s + 16, &good);
            const quint32 rawOffset = r.get<quint32>(s + 20, &good);
            if (!good) return false;
            // Either size may be the larger one. An address beyond the raw size still belongs to
            // the section but has no bytes in the file, so it is refused below.
            const quint32 extent = std::max(virtualSize, rawSize);
            if (rva < virtualAddress || rva - virtualAddress >= extent) continue;
            const quint64 inSection = rva - virtualAddress;
            if (inSection + size > rawSize) return false;
            *offset = rawOffset + inSection;
            return r.has(*offset, size);
        }
        return false;
    };
    quint64 root = 0;
    if (!toOffset(resourceRva, 16, &root)) return {};

    // Resource tree: type -> name -> language; entries point below the root.
    // Each level takes the entry with the wanted id, or the first entry.
    auto pick = [&](quint64 directory, std::optional<quint32> id, quint32* target) {
        // Named entries come before those with ids, and both counts stand in the 16-byte directory
        // header ahead of the 8-byte entries.
        bool good = true;
        const quint16 named = r.get<quint16>(directory + 12, &good);
        const quint16 ids = r.get<quint16>(directory + 14, &good);
        for (quint32 i = 0; good && i < quint32(named) + ids; ++i) {
            const quint64 e = directory + 16 + quint64(i) * 8;
            const quint32 name = r.get<quint32>(e, &good);
            const quint32 to = r.get<quint32>(e + 4, &good);
            if (!good) return false;
            // The first field of a named entry is not an id, so such entries are passed over when
            // an id is wanted.
            if (id && (i < named || name != *id)) continue;
            *target = to;
            return true;
        }
        return false;
    };
    quint32 entry = 0;
    // The top bit marks a subdirectory and the rest is an offset from the root: 0x80000018 leads
    // to root + 0x18. The first two levels must have the bit, the third must not.
    if (!pick(root, kRtVersion, &entry) || !(entry & kSubdirectoryFlag)) return {};
    if (!pick(root + (entry & ~kSubdirectoryFlag), std::nullopt, &entry) ||
        !(entry & kSubdirectoryFlag))
        return {};
    if (!pick(root + (entry & ~kSubdirectoryFlag), std::nullopt, &entry) ||
        (entry & kSubdirectoryFlag))
        return {};
    const quint64 dataEntry = root + entry;
    // Unlike the tree's offsets, this is a virtual address and needs the section table again.
    const quint32 dataRva = r.get<quint32>(dataEntry, &ok);
    const quint32 dataSize = r.get<quint32>(dataEntry + 4, &ok);
    quint64 data = 0;
    if (!ok || !toOffset(dataRva, dataSize, &data)) return {};
    return r.slice(data, dataSize);
}

// ELF (32 or 64 bit, little-endian): the section named kVersionSectionName.
QByteArray elfVersionBlock(const QByteArray& image) {
    const Reader r(image);
    const bool is64 = image.size() > 5 && image[4] == 2;
    if (image.size() < 6 || image[5] != 1) return {};  // little-endian only
    bool ok = true;
    const quint64 sectionTable = is64 ? r.get<quint64>(0x28, &ok) : r.get<quint32>(0x20, &ok);
    const quint16 entrySize = r.get<quint16>(is64 ? 0x3A : 0x2E, &ok);
    const quint16 count = r.get<quint16>(is64 ? 0x3C : 0x30, &ok);
    const quint16 namesIndex = r.get<quint16>(is64 ? 0x3E : 0x32, &ok);
    // Entries may be larger than the 64 or 40 bytes of a section header, since the file's own
    // entry size is the step; smaller ones would overlap.
    if (!ok || namesIndex >= count || entrySize < (is64 ? 64 : 40)) return {};

    auto section = [&](quint16 i, quint32* name, quint64* offset, quint64* size) {
        const quint64 s = sectionTable + quint64(i) * entrySize;
        bool good = true;
        *name = r.get<quint32>(s, &good);
        *offset = is64 ? r.get<quint64>(s + 0x18, &good) : r.get<quint32>(s + 0x10, &good);
        *size = is64 ? r.get<quint64>(s + 0x20, &good) : r.get<quint32>(s + 0x14, &good);
        return good;
    };
    quint32 unused = 0;
    quint64 names = 0;
    quint64 namesSize = 0;
    if (!section(namesIndex, &unused, &names, &namesSize) || !r.has(names, namesSize)) return {};
    // The closing zero is compared too, so a longer name with the same beginning does not match.
    const QByteArray wanted = QByteArray(kVersionSectionName) + '\0';
    for (quint16 i = 0; i < count; ++i) {
        quint32 name = 0;
        quint64 offset = 0;
        quint64 size = 0;
        if (!section(i, &name, &offset, &size)) return {};
        // The first test keeps the subtraction from wrapping when the name offset lies outside the
        // table.
        if (name >= namesSize || namesSize - name < quint64(wanted.size())) continue;
        if (r.slice(names + name, wanted.size()) != wanted) continue;
        return r.slice(offset, size);
    }
    return {};
}

}  // namespace

QByteArray versionBlockOf(const QByteArray& image) {
    if (image.startsWith("MZ")) return peVersionBlock(image);
    if (image.startsWith("\x7f"
                         "ELF"))
        return elfVersionBlock(image);
    return {};
}

}  // namespace qf::util
