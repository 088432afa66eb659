// The version resource that the build embeds in every program and shared library of the suite, and
// its reader. Any module file can be asked for its version by path, as the suite's about boxes and
// debug log do.
//
// The resource is one block of bytes in the ELF section ".fwversion" of the file (the build writes
// it from the project version, see cmake/FwVersionRecord.cmake). All numbers are little-endian:
//
//   offset  size  field
//   0       4     tag "FWVR"
//   4       4     size of the whole block in bytes, this header included
//   8       52    fixed file information: 13 u32 in the order of FixedFileInfo below
//   60      2     translation count T
//   62      4*T   translations: u16 language, u16 code page
//   ..      2     string table count S, then S tables:
//                   u16 language, u16 code page, u16 string count N, then N strings:
//                     u16 name length, the name, u16 value length, the value (8-bit text, no
//                     terminator)
//
// The block ends exactly behind the last table. Names are 1 to 255 characters without '\' or NUL,
// unique (without regard to case) inside their table; tables are unique by translation. Anything
// else is refused as a whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/AsciiCase.h"
#include "platform/base/ByteOrder.h"

namespace platform {

inline constexpr char kVersionSectionName[] = ".fwversion";
inline constexpr char kVersionResourceTag[4] = {'F', 'W', 'V', 'R'};
// A larger section is not read.
inline constexpr size_t kMaxVersionResourceSize = 65536;
inline constexpr size_t kMaxVersionNameLength = 255;

// The fixed version information, in this field order in the block.
struct FixedFileInfo {
    static constexpr size_t kSize = 52;
    static constexpr uint32_t kSignature = 0xFEEF04BD;
    static constexpr uint32_t kStructureVersion = 0x00010000;
    // Flag bits and file types.
    static constexpr uint32_t kFlagDebug = 0x01;
    static constexpr uint32_t kFlagPrivateBuild = 0x08;
    static constexpr uint32_t kFlagsMask = 0x3F;
    static constexpr uint32_t kTypeApplication = 1;
    static constexpr uint32_t kTypeLibrary = 2;

    uint32_t dwSignature = kSignature;
    uint32_t dwStrucVersion = kStructureVersion;
    uint32_t dwFileVersionMS = 0;  // major << 16 | minor
    uint32_t dwFileVersionLS = 0;  // patch << 16 | tweak
    uint32_t dwProductVersionMS = 0;
    uint32_t dwProductVersionLS = 0;
    uint32_t dwFileFlagsMask = kFlagsMask;
    uint32_t dwFileFlags = 0;
    uint32_t dwFileOS = 0;
    uint32_t dwFileType = 0;
    uint32_t dwFileSubtype = 0;
    uint32_t dwFileDateMS = 0;
    uint32_t dwFileDateLS = 0;

    bool operator==(const FixedFileInfo&) const = default;
};

struct VersionTranslation {
    uint16_t language = 0;
    uint16_t codePage = 0;
    // Language in the high 16 bits, code page in the low 16 bits.
    constexpr uint32_t Key() const { return uint32_t{language} << 16 | codePage; }
    bool operator==(const VersionTranslation&) const = default;
};

// ---- Writing (usable at compile time: the build embeds the block as a constant) ----

struct VersionStringView {
    std::string_view name;
    std::string_view value;
};
struct VersionTableView {
    VersionTranslation translation;
    std::span<const VersionStringView> strings;
};
struct VersionResourceView {
    FixedFileInfo fixed;
    std::span<const VersionTranslation> translations;
    std::span<const VersionTableView> tables;
};

namespace detail {

constexpr bool ValidVersionName(std::string_view name) {
    if (name.empty() || name.size() > kMaxVersionNameLength)
        return false;
    for (char c : name) {
        if (c == '\\' || c == '\0')
            return false;
    }
    return true;
}

constexpr bool SameNameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (base::AsciiLower(a[i]) != base::AsciiLower(b[i]))
            return false;
    }
    return true;
}

constexpr void PutFixed(uint8_t* out, const FixedFileInfo& f) {
    const uint32_t fields[13] = {
        f.dwSignature,        f.dwStrucVersion,  f.dwFileVersionMS, f.dwFileVersionLS, f.dwProductVersionMS,
        f.dwProductVersionLS, f.dwFileFlagsMask, f.dwFileFlags,     f.dwFileOS,        f.dwFileType,
        f.dwFileSubtype,      f.dwFileDateMS,    f.dwFileDateLS};
    for (size_t i = 0; i < 13; ++i)
        base::StoreLe32(out + 4 * i, fields[i]);
}

constexpr size_t PutText(uint8_t* out, size_t at, std::string_view text) {
    base::StoreLe16(out + at, static_cast<uint16_t>(text.size()));
    for (size_t i = 0; i < text.size(); ++i)
        out[at + 2 + i] = static_cast<uint8_t>(text[i]);
    return at + 2 + text.size();
}

}  // namespace detail

// The size of the block for the view; 0 when the view breaks a rule of the format (a name, a
// count or a value too long, a duplicate name or table) or the block would exceed
// kMaxVersionResourceSize.
constexpr size_t VersionResourceSize(const VersionResourceView& view) {
    if (view.translations.size() > 0xFFFF || view.tables.size() > 0xFFFF)
        return 0;
    size_t size = 8 + FixedFileInfo::kSize + 2 + 4 * view.translations.size() + 2;
    for (size_t t = 0; t < view.tables.size(); ++t) {
        const VersionTableView& table = view.tables[t];
        for (size_t u = 0; u < t; ++u) {
            if (view.tables[u].translation == table.translation)
                return 0;
        }
        if (table.strings.size() > 0xFFFF)
            return 0;
        size += 6;
        for (size_t s = 0; s < table.strings.size(); ++s) {
            const VersionStringView& entry = table.strings[s];
            if (!detail::ValidVersionName(entry.name) || entry.value.size() > 0xFFFF)
                return 0;
            for (size_t r = 0; r < s; ++r) {
                if (detail::SameNameNoCase(table.strings[r].name, entry.name))
                    return 0;
            }
            size += 4 + entry.name.size() + entry.value.size();
            if (size > kMaxVersionResourceSize)
                return 0;
        }
    }
    return size > kMaxVersionResourceSize ? 0 : size;
}

// Writes the block into out, which holds VersionResourceSize(view) bytes (not 0).
constexpr void WriteVersionResource(const VersionResourceView& view, uint8_t* out) {
    const size_t size = VersionResourceSize(view);
    for (size_t i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(kVersionResourceTag[i]);
    base::StoreLe32(out + 4, static_cast<uint32_t>(size));
    detail::PutFixed(out + 8, view.fixed);
    size_t at = 8 + FixedFileInfo::kSize;
    base::StoreLe16(out + at, static_cast<uint16_t>(view.translations.size()));
    at += 2;
    for (const VersionTranslation& translation : view.translations) {
        base::StoreLe16(out + at, translation.language);
        base::StoreLe16(out + at + 2, translation.codePage);
        at += 4;
    }
    base::StoreLe16(out + at, static_cast<uint16_t>(view.tables.size()));
    at += 2;
    for (const VersionTableView& table : view.tables) {
        base::StoreLe16(out + at, table.translation.language);
        base::StoreLe16(out + at + 2, table.translation.codePage);
        base::StoreLe16(out + at + 4, static_cast<uint16_t>(table.strings.size()));
        at += 6;
        for (const VersionStringView& entry : table.strings) {
            at = detail::PutText(out, at, entry.name);
            at = detail::PutText(out, at, entry.value);
        }
    }
}

// ---- Reading ----

struct VersionString {
    std::string name;
    std::string value;
    bool operator==(const VersionString&) const = default;
};
struct VersionTable {
    VersionTranslation translation;
    std::vector<VersionString> strings;
    bool operator==(const VersionTable&) const = default;
};

// A parsed block.
struct VersionResource {
    FixedFileInfo fixed;
    std::vector<VersionTranslation> translations;
    std::vector<VersionTable> tables;

    bool operator==(const VersionResource&) const = default;

    // The value of name (without regard to case) in the table of the translation key (language in
    // the high 16 bits); null when there is no such table or value.
    const std::string* FindString(uint32_t translationKey, std::string_view name) const;
    // The block again, as WriteVersionResource lays it out.
    std::vector<uint8_t> Serialize() const;
};

// Parses a block; nullopt when it breaks any rule of the format.
std::optional<VersionResource> ParseVersionResource(std::span<const uint8_t> bytes);

// Reads the block of a module file: the bytes of its ".fwversion" section. nullopt when the file
// cannot be read, is no ELF file (32 or 64 bits, little-endian), carries no such section or one
// larger than kMaxVersionResourceSize. The bytes are not parsed here.
std::optional<std::vector<uint8_t>> ReadVersionResourceBytes(const std::string& path);

// The same over a file image in memory (whole ELF file bytes).
std::optional<std::vector<uint8_t>> FindVersionResourceInImage(std::span<const uint8_t> image);

}  // namespace platform
