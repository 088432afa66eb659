// The settings the elevation library remembers for each user between runs: the user last started
// as, the remember flag and the force-dialog flag. They live in Elevrun.ini beside the user's
// registry file (${XDG_CONFIG_HOME:-~/.config}/Quorvane/), a file only its owner may read or write
// (0600, in a 0700 folder when the library makes it). Each value is the setting's UTF-16 text,
// scrambled character by character and written as hexadecimal bytes, low byte first. A password is
// never remembered: the system's prompt asks for it each time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace elevrun {

class RememberedSettings {
public:
    // The role texts of the remembered values.
    static constexpr const char* kUserRole = "{A6F47B4B-4481-496a-B1BF-ABA3095F7669}";
    static constexpr const char* kRememberRole = "{9C10CC5F-F409-40cf-841D-6A916C4045E4}";
    static constexpr const char* kForceDialogRole = "ForceDisplayUI";
    // Scrambling keys of the user entry and of the two flags.
    static constexpr uint16_t kUserKey = 0x5A3C;
    static constexpr uint16_t kFlagKey = 0x1E87;
    // The longest text stored; a longer one is cut.
    static constexpr size_t kMaxCharacters = 4095;

    // file: the settings file; processUser: the login name whose section is used (empty: nothing
    // is stored and every read gives its default).
    RememberedSettings(std::string file, std::string processUser);

    // The file of the current user.
    static std::string DefaultFile();

    std::string Load(const std::string& defaultValue, const std::string& role, uint16_t key) const;
    // False when the file cannot be written (the caller goes on: the start has happened).
    bool Save(const std::string& role, const std::string& value, uint16_t key) const;

    // The stored text of a role's entry as it is in the file (nothing when there is none), and the
    // entry put back to such a text (nothing removes it); for undoing a Save.
    std::optional<std::string> Stored(const std::string& role) const;
    bool PutBack(const std::string& role, const std::optional<std::string>& stored) const;

    std::string Section() const;
    static std::string EntryName(const std::string& role);

    // The stored form of a text and back. Encode takes the text up to its first zero character
    // and at most kMaxCharacters; Decode gives nothing for a value that is not whole hexadecimal
    // bytes, ignores an odd last byte, reads at most kMaxCharacters and stops at the first zero
    // character.
    static std::string Encode(const std::u16string& text, uint16_t key);
    static std::optional<std::u16string> Decode(const std::string& value, uint16_t key);

    // The scrambling of one character and back.
    static uint16_t Scramble(uint16_t c, uint16_t key);
    static uint16_t Unscramble(uint16_t c, uint16_t key);

private:
    bool PrepareFile() const;

    std::string file_;
    std::string user_;
};

// UTF-8 and UTF-16 texts (invalid sequences become U+FFFD).
std::u16string ToUtf16(const std::string& text);
std::string ToUtf8(const std::u16string& text);

}  // namespace elevrun
