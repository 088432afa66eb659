/*
 * Converts a version block between bytes and a VersionResource, and finds the block in ELF files.
 * The two lookups, over an image in memory and over a file on disk, each hand a bounds-checked
 * read callback to one shared section search, which returns the section's raw bytes. Parsing them
 * is a separate call: a cursor whose failure sticks walks the block, and the caller gets a whole
 * resource or nothing. Serializing first builds views over the resource, then sizes the buffer
 * from them and fills it.
 */
#include "platform/VersionResource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/base/FullIo.h"
#include "platform/base/RegularFile.h"

namespace platform {
namespace {

// ---- The block ----

// Reads little-endian values front to back; once a read runs past the end every later read fails.
class Cursor {
public:
    explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool Ok() const { return ok_; }
    size_t Position() const { return pos_; }

    uint16_t U16() {
        const uint8_t* p = Take(2);
        return p ? base::LoadLe16(p) : 0;
    }
    uint32_t U32() {
        const uint8_t* p = Take(4);
        return p ? base::LoadLe32(p) : 0;
    }
    // A 16-bit length, then that many bytes without a terminator. If the length itself cannot be
    // read it counts as 0, but Take still returns null because the failure sticks.
    std::string Text() {
        const size_t length = U16();
        const uint8_t* p = Take(length);
        return p ? std::string(reinterpret_cast<const char*>(p), length) : std::string();
    }

private:
    // pos_ never passes the end, so the subtraction cannot wrap. With 10 bytes and pos_ at 8,
    // Take(4) compares 4 with 2, fails and leaves pos_ where it was.
    const uint8_t* Take(size_t n) {
        if (!ok_ || n > bytes_.size() - pos_) {
            ok_ = false;
            return nullptr;
        }
        const uint8_t* p = bytes_.data() + pos_;
        pos_ += n;
        return p;
    }

    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    bool ok_ = true;
};

bool ReadTable(Cursor& in, VersionTable& table) {
    table.translation.language = in.U16();
    table.translation.codePage = in.U16();
    const uint16_t count = in.U16();
    for (uint32_t i = 0; i < count && in.Ok(); ++i) {
        VersionString entry;
        entry.name = in.Text();
        entry.value = in.Text();
        if (!in.Ok() || !detail::ValidVersionName(entry.name))
            return false;
        // Names that differ only in case count as duplicates and refuse the table: FindString
        // returns the first match, so a second entry could never be found.
        for (const VersionString& earlier : table.strings) {
            if (detail::SameNameNoCase(earlier.name, entry.name))
                return false;
        }
        table.strings.push_back(std::move(entry));
    }
    return in.Ok();
}

// ---- ELF files ----

constexpr uint32_t kSectionNoBits = 8;  // SHT_NOBITS: the section takes no room in the file
constexpr uint16_t kMaxSectionEntrySize = 256;

struct Section {
    uint32_t name = 0;
    uint32_t type = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
};

// Whether [offset, offset + size) lies inside a file of fileSize bytes.
bool Inside(uint64_t offset, uint64_t size, uint64_t fileSize) {
    // Subtracts instead of adding, since offset + size could wrap for values taken from a file.
    // For a file of 100 bytes, offset 90 with size 20 fails because only 10 bytes remain.
    return offset <= fileSize && size <= fileSize - offset;
}

// Finds the named section through read(offset, buffer, size) -> bool over a file of fileSize
// bytes and returns its bytes. Every offset and size taken from the file is checked against the
// file before it is used.
template <typename Read>
std::optional<std::vector<uint8_t>> FindSection(uint64_t fileSize, const Read& read,
                                                std::string_view wanted) {
    uint8_t header[64] = {};
    // Only the first 16 bytes are read here: they tell whether the full header is 52 or 64 bytes
    // long.
    if (!read(0, header, 16) || std::memcmp(header,
                                            "\x7F"
                                            "ELF",
                                            4) != 0)
        return std::nullopt;
    const bool is64 = header[4] == 2;
    if ((header[4] != 1 && !is64) || header[5] != 1)  // 32 or 64 bits, little-endian
        return std::nullopt;
    if (!read(0, header, is64 ? 64 : 52))
        return std::nullopt;
    const uint64_t tableOffset = is64 ? base::LoadLe64(header + 0x28) : base::LoadLe32(header + 0x20);
    const uint16_t entrySize = base::LoadLe16(header + (is64 ? 0x3A : 0x2E));
    const uint16_t count = base::LoadLe16(header + (is64 ? 0x3C : 0x30));
    const uint16_t namesIndex = base::LoadLe16(header + (is64 ? 0x3E : 0x32));
    // Entries are 64 or 40 bytes; a larger size is allowed up to a bound, so that the table read
    // stays small whatever the header says.
    if (entrySize < (is64 ? 64 : 40) || entrySize > kMaxSectionEntrySize || count == 0 || namesIndex >= count)
        return std::nullopt;
    // At most 256 * 65535 = 16776960 bytes, so a forged header cannot ask for a larger table.
    const uint64_t tableSize = uint64_t{entrySize} * count;
    if (!Inside(tableOffset, tableSize, fileSize))
        return std::nullopt;
    std::vector<uint8_t> table(static_cast<size_t>(tableSize));
    if (!read(tableOffset, table.data(), table.size()))
        return std::nullopt;

    // The index must be below count. The fields read end at byte 40 of a 64-bit entry and byte 24
    // of a 32-bit one, inside the minimum entry size checked above.
    auto sectionAt = [&](uint32_t index) {
        const uint8_t* p = table.data() + size_t{index} * entrySize;
        Section s;
        s.name = base::LoadLe32(p);
        s.type = base::LoadLe32(p + 4);
        s.offset = is64 ? base::LoadLe64(p + 24) : base::LoadLe32(p + 16);
        s.size = is64 ? base::LoadLe64(p + 32) : base::LoadLe32(p + 20);
        return s;
    };
    const Section names = sectionAt(namesIndex);
    // Besides needing bytes in the file, this keeps names.offset + s.name in the loop from
    // wrapping.
    if (names.type == kSectionNoBits || !Inside(names.offset, names.size, fileSize))
        return std::nullopt;

    // The name with its terminator.
    std::vector<uint8_t> candidate(wanted.size() + 1);
    for (uint32_t i = 0; i < count; ++i) {
        const Section s = sectionAt(i);
        // A name too near the end of the name section to hold the wanted text and its terminator
        // is skipped, not treated as an error.
        if (s.name >= names.size || candidate.size() > names.size - s.name)
            continue;
        if (!read(names.offset + s.name, candidate.data(), candidate.size()))
            return std::nullopt;
        // The last byte must be 0, or a longer section name that merely starts with the wanted one
        // would match.
        if (std::memcmp(candidate.data(), wanted.data(), wanted.size()) != 0 || candidate.back() != 0)
            continue;
        // The first section of the name counts.
        if (s.type == kSectionNoBits || s.size > kMaxVersionResourceSize ||
            !Inside(s.offset, s.size, fileSize))
            return std::nullopt;
        // Allocated only after the size was checked against both the limit and the file.
        std::vector<uint8_t> bytes(static_cast<size_t>(s.size));
        if (!read(s.offset, bytes.data(), bytes.size()))
            return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}

}  // namespace

// Only the first table with the key is searched. The pointer leads into this resource, so it is
// valid only while the resource and its tables stay unchanged; null means not found, while an
// empty value gives a pointer to an empty string.
const std::string* VersionResource::FindString(uint32_t translationKey, std::string_view name) const {
    for (const VersionTable& table : tables) {
        if (table.translation.Key() != translationKey)
            continue;
        for (const VersionString& entry : table.strings) {
            if (detail::SameNameNoCase(entry.name, name))
                return &entry.value;
        }
        return nullptr;
    }
    return nullptr;
}

std::vector<uint8_t> VersionResource::Serialize() const {
    // Holds the string views the table views are built from, so it has to live until the block is
    // written.
    std::vector<std::vector<VersionStringView>> strings;
    std::vector<VersionTableView> tableViews;
    strings.reserve(tables.size());
    for (const VersionTable& table : tables) {
        std::vector<VersionStringView>& views = strings.emplace_back();
        for (const VersionString& entry : table.strings)
            views.push_back({entry.name, entry.value});
        tableViews.push_back({table.translation, views});
    }
    const VersionResourceView view{fixed, translations, tableViews};
    std::vector<uint8_t> bytes(VersionResourceSize(view));
    if (!bytes.empty())
        WriteVersionResource(view, bytes.data());
    return bytes;
}

std::optional<VersionResource> ParseVersionResource(std::span<const uint8_t> bytes) {
    // The length test comes first, because the tag and the total length take up 8 bytes. The
    // stored length must equal the span's, so a cut or padded block is refused.
    if (bytes.size() < 8 || bytes.size() > kMaxVersionResourceSize ||
        std::memcmp(bytes.data(), kVersionResourceTag, 4) != 0 ||
        base::LoadLe32(bytes.data() + 4) != bytes.size())
        return std::nullopt;
    Cursor in(bytes.subspan(8));
    VersionResource resource;
    FixedFileInfo& f = resource.fixed;
    // The order of this list is the order in the block: 13 fields of 4 bytes, 52 in all.
    for (uint32_t* field : {&f.dwSignature, &f.dwStrucVersion, &f.dwFileVersionMS, &f.dwFileVersionLS,
                            &f.dwProductVersionMS, &f.dwProductVersionLS, &f.dwFileFlagsMask, &f.dwFileFlags,
                            &f.dwFileOS, &f.dwFileType, &f.dwFileSubtype, &f.dwFileDateMS, &f.dwFileDateLS})
        *field = in.U32();
    if (!in.Ok() || f.dwSignature != FixedFileInfo::kSignature)
        return std::nullopt;
    const uint16_t translationCount = in.U16();
    // The count is not trusted: the loop ends at the first short read, and the final check then
    // discards what was collected.
    for (uint32_t i = 0; i < translationCount && in.Ok(); ++i) {
        VersionTranslation translation;
        translation.language = in.U16();
        translation.codePage = in.U16();
        resource.translations.push_back(translation);
    }
    const uint16_t tableCount = in.U16();
    for (uint32_t i = 0; i < tableCount && in.Ok(); ++i) {
        VersionTable table;
        if (!ReadTable(in, table))
            return std::nullopt;
        // Two tables of one translation are refused, as FindString would never reach the second.
        for (const VersionTable& earlier : resource.tables) {
            if (earlier.translation == table.translation)
                return std::nullopt;
        }
        resource.tables.push_back(std::move(table));
    }
    // Positions start after the 8-byte head, so a block of 100 bytes must end at exactly 92;
    // leftover bytes make it invalid.
    if (!in.Ok() || in.Position() != bytes.size() - 8)
        return std::nullopt;
    return resource;
}

std::optional<std::vector<uint8_t>> FindVersionResourceInImage(std::span<const uint8_t> image) {
    auto read = [image](uint64_t offset, void* out, size_t size) {
        if (!Inside(offset, size, image.size()))
            return false;
        // An empty image may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (size != 0)
            std::memcpy(out, image.data() + offset, size);
        return true;
    };
    return FindSection(image.size(), read, kVersionSectionName);
}

std::optional<std::vector<uint8_t>> ReadVersionResourceBytes(const std::string& path) {
    struct stat st {};
    base::ScopedFd fd = base::OpenRegularFile(path.c_str(), O_RDONLY, &st);
    if (!fd.Valid() || st.st_size < 0)
        return std::nullopt;
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    // The size is taken once, at opening. If the file shrinks afterwards, the read comes back
    // short and the search ends with nothing.
    auto read = [&fd, fileSize](uint64_t offset, void* out, size_t size) {
        return Inside(offset, size, fileSize) &&
               base::PreadFull(fd.Get(), out, size, static_cast<off_t>(offset)) == size;
    };
    return FindSection(fileSize, read, kVersionSectionName);
}

}  // namespace platform
