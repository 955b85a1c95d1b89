#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qf::util {

// What our program states about itself in its version block.
struct VersionTexts {
    std::array<std::uint16_t, 4> number;  // major, minor, patch, build
    std::u16string_view companyName;
    std::u16string_view fileDescription;
    std::u16string_view fileVersion;
    std::u16string_view internalName;
    std::u16string_view legalCopyright;
    std::u16string_view originalFileName;
    std::u16string_view productName;
    std::u16string_view productVersion;
};

struct VersionBlock {
    std::array<std::uint8_t, 2048> bytes{};
    std::size_t size = 0;
};

// Lays out a VS_VERSIONINFO block as the Windows resource compiler does, at
// compile time, so the block can sit in a section of our ELF program and be
// read back like the version resource of a PE file. One translation: US
// English, Unicode (block "040904B0").
constexpr VersionBlock buildVersionBlock(const VersionTexts& t) {
    VersionBlock b;
    auto u16 = [&](std::uint16_t v) {
        b.bytes[b.size++] = std::uint8_t(v & 0xFF);
        b.bytes[b.size++] = std::uint8_t(v >> 8);
    };
    auto u32 = [&](std::uint32_t v) {
        u16(std::uint16_t(v & 0xFFFF));
        u16(std::uint16_t(v >> 16));
    };
    auto pad = [&] {
        while (b.size % 4) b.bytes[b.size++] = 0;
    };
    // A node's header; its length is patched in by close().
    auto open = [&](std::u16string_view key, std::uint16_t valueLength, bool text) {
        const std::size_t at = b.size;
        u16(0);
        u16(valueLength);
        u16(text ? 1 : 0);
        for (char16_t c : key) u16(c);
        u16(0);
        pad();
        return at;
    };
    auto close = [&](std::size_t at) {
        const std::size_t length = b.size - at;
        b.bytes[at] = std::uint8_t(length & 0xFF);
        b.bytes[at + 1] = std::uint8_t(length >> 8);
        pad();
    };
    auto string = [&](std::u16string_view key, std::u16string_view value) {
        const std::size_t at = open(key, std::uint16_t(value.size() + 1), true);
        for (char16_t c : value) u16(c);
        u16(0);
        close(at);
    };

    const std::size_t root = open(u"VS_VERSION_INFO", 52, false);
    const std::uint32_t high = std::uint32_t(t.number[0]) << 16 | t.number[1];
    const std::uint32_t low = std::uint32_t(t.number[2]) << 16 | t.number[3];
    u32(0xFEEF04BD);  // VS_FIXEDFILEINFO signature
    u32(0x00010000);  // structure version
    u32(high);        // file version
    u32(low);
    u32(high);  // product version
    u32(low);
    u32(0x3F);        // flags mask
    u32(0);           // flags
    u32(0x00040004);  // VOS_NT_WINDOWS32
    u32(1);           // VFT_APP
    u32(0);           // subtype
    u32(0);           // date
    u32(0);
    pad();

    const std::size_t strings = open(u"StringFileInfo", 0, true);
    const std::size_t table = open(u"040904B0", 0, true);
    string(u"CompanyName", t.companyName);
    string(u"FileDescription", t.fileDescription);
    string(u"FileVersion", t.fileVersion);
    string(u"InternalName", t.internalName);
    string(u"LegalCopyright", t.legalCopyright);
    string(u"OriginalFilename", t.originalFileName);
    string(u"ProductName", t.productName);
    string(u"ProductVersion", t.productVersion);
    close(table);
    close(strings);

    const std::size_t vars = open(u"VarFileInfo", 0, true);
    const std::size_t translation = open(u"Translation", 4, false);
    u16(0x0409);
    u16(1200);
    close(translation);
    close(vars);
    close(root);
    return b;
}

// The block cut to its exact size, for placing in a section.
template <std::size_t N>
constexpr std::array<std::uint8_t, N> exactVersionBlock(const VersionBlock& b) {
    std::array<std::uint8_t, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = b.bytes[i];
    return out;
}

}  // namespace qf::util
