/*
 * Stores small per-user texts in a profile file, with one section per login name and one entry per
 * role. Load finds an entry and decodes it, or falls back to the caller's default; Save encodes a
 * value and writes it. Stored and PutBack move the encoded text as it is, without a key, so an
 * entry can be restored exactly. Both writers run PrepareFile first, while the readers leave the
 * file alone. An empty file path or user name turns all four off.
 */
#include "elevrun/RememberedSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "foundation/runtime/RuntimeHelpers.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "platform/TextFile.h"
#include "platform/base/HexDigits.h"
#include "platform/base/ScopedFd.h"

namespace elevrun {

namespace {

// These two texts are part of the stored format: changing either one makes entries written earlier
// unfindable.
constexpr const char* kSectionPrefix = "{6FC59734-AD23-44be-88F6-7ACB571B86D3}";
constexpr const char* kEntrySuffix = "_QuorvaneApp_3E91_07C2D84B_A615F03D";

// Bit i of a character moves to bit kPermutation[i] (7 is prime to 16, so every position is taken
// once).
constexpr std::array<uint8_t, 16> MakePermutation() {
    std::array<uint8_t, 16> p{};
    for (unsigned i = 0; i < 16; ++i) {
        // Bit 0 goes to 3, bit 1 to 10 and bit 2 to 17 % 16 = 1. Stored entries can be read back
        // only while these numbers stay the same.
        p[i] = static_cast<uint8_t>((i * 7 + 3) % 16);
    }
    return p;
}
constexpr std::array<uint8_t, 16> kPermutation = MakePermutation();

}  // namespace

RememberedSettings::RememberedSettings(std::string file, std::string processUser)
    : file_(std::move(file)), user_(std::move(processUser)) {}

std::string RememberedSettings::DefaultFile() {
    const std::string registry = platform::RegistryFile(platform::Hive::CurrentUser);
    if (registry.empty())
        return std::string();
    return platform::FolderOf(registry) + "/Elevrun.ini";
}

std::string RememberedSettings::Section() const {
    return std::string(kSectionPrefix) + "_" + user_;
}

std::string RememberedSettings::EntryName(const std::string& role) {
    return role + kEntrySuffix;
}

uint16_t RememberedSettings::Scramble(uint16_t c, uint16_t key) {
    const uint16_t x = static_cast<uint16_t>(c ^ key);
    uint16_t out = 0;
    for (unsigned i = 0; i < 16; ++i) {
        if ((x >> i) & 1u)
            out = static_cast<uint16_t>(out | (1u << kPermutation[i]));
    }
    return out;
}

// Undoes Scramble in reverse order: each bit returns from kPermutation[i] to i, then the XOR
// removes the key. 0xA1EF with key 0x5A3C becomes 0x5A7D and then 0x41, 'A'.
uint16_t RememberedSettings::Unscramble(uint16_t c, uint16_t key) {
    uint16_t x = 0;
    for (unsigned i = 0; i < 16; ++i) {
        if ((c >> kPermutation[i]) & 1u)
            x = static_cast<uint16_t>(x | (1u << i));
    }
    return static_cast<uint16_t>(x ^ key);
}

std::string RememberedSettings::Encode(const std::u16string& text, uint16_t key) {
    std::string out;
    for (size_t i = 0; i < text.size() && i < kMaxCharacters && text[i] != 0; ++i) {
        const uint16_t s = Scramble(static_cast<uint16_t>(text[i]), key);
        // Low byte first, four digits for each character: 'A' with key 0x5A3C scrambles to 0xA1EF
        // and is written as EFA1.
        for (unsigned byte : {s & 0xFFu, static_cast<unsigned>(s >> 8)}) {
            out += base::HexDigitUpper(byte >> 4);
            out += base::HexDigitUpper(byte);
        }
    }
    return out;
}

// An empty value decodes to an empty text, not to nothing, so Load then returns that empty text
// instead of the default.
std::optional<std::u16string> RememberedSettings::Decode(const std::string& value, uint16_t key) {
    if (value.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    for (size_t i = 0; i < value.size(); i += 2) {
        const int high = base::HexDigitValue(value[i]);
        const int low = base::HexDigitValue(value[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
    }
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size() && text.size() < kMaxCharacters; i += 2) {
        const uint16_t s = static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) |
                                                 (static_cast<uint8_t>(bytes[i + 1]) << 8));
        const uint16_t c = Unscramble(s, key);
        if (c == 0)
            break;
        text += static_cast<char16_t>(c);
    }
    return text;
}

std::string RememberedSettings::Load(const std::string& defaultValue, const std::string& role, uint16_t key) const {
    if (file_.empty() || user_.empty())
        return defaultValue;
    const std::optional<std::string> stored = platform::FindProfileValue(Section(), EntryName(role), file_);
    if (!stored)
        return defaultValue;
    const std::optional<std::u16string> text = Decode(*stored, key);
    return text ? ToUtf8(*text) : defaultValue;
}

bool RememberedSettings::Save(const std::string& role, const std::string& value, uint16_t key) const {
    if (file_.empty() || user_.empty() || !PrepareFile())
        return false;
    return platform::WritePrivateProfileString(Section().c_str(), EntryName(role).c_str(),
                                               Encode(ToUtf16(value), key).c_str(), file_.c_str());
}

std::optional<std::string> RememberedSettings::Stored(const std::string& role) const {
    if (file_.empty() || user_.empty())
        return std::nullopt;
    return platform::FindProfileValue(Section(), EntryName(role), file_);
}

bool RememberedSettings::PutBack(const std::string& role, const std::optional<std::string>& stored) const {
    if (file_.empty() || user_.empty() || !PrepareFile())
        return false;
    // The null value deletes the entry, which is what undoing the first Save of a role needs.
    return platform::WritePrivateProfileString(Section().c_str(), EntryName(role).c_str(),
                                               stored ? stored->c_str() : nullptr, file_.c_str());
}

// The file exists afterwards as a regular file of ours that only we can read and write.
bool RememberedSettings::PrepareFile() const {
    if (!platform::MakeFolders(platform::FolderOf(file_), 0700))
        return false;
    // O_NOFOLLOW makes the open fail when the last path part is a symbolic link, and without
    // O_TRUNC an existing file keeps its entries. The checks below use this descriptor, so they
    // judge the file that was opened even if the name changes meanwhile.
    base::ScopedFd fd(::open(file_.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat st {};
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())
        return false;
    // An existing file may have a wider mode, and the umask may have taken bits from a new one;
    // both are brought to exactly 0600.
    if ((st.st_mode & 07777) != 0600 && fchmod(fd.Get(), 0600) != 0)
        return false;
    return true;
}

std::u16string ToUtf16(const std::string& text) {
    return foundation::AnsiToSysString(text.c_str(), static_cast<int>(text.size()));
}

std::string ToUtf8(const std::u16string& text) {
    // At most three bytes for each UTF-16 unit, and the terminator.
    std::string out(text.size() * 3 + 1, '\0');
    foundation::WideToAnsi(out.data(), text.c_str(), static_cast<int>(out.size()), 65001);
    // Cuts the buffer to the converted bytes; a text with a zero character inside ends there.
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

}  // namespace elevrun
