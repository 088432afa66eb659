// The challenge-response exchange that tells a genuine legacy writer board from any other USB disk,
// in both of its variants. The secret material (two 16-byte blocks, one per table type, a 48-byte
// block, a 128-byte table and the 16-bit constant of the short variant) are settings with built-in
// defaults; the host and the emulated board both compute from them. Nothing here is ever logged.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::scsi {

inline constexpr size_t kChallengeSize = 10;
inline constexpr size_t kAnswerSize = 8;
inline constexpr size_t kShortChallengeSize = 7;

// Ten bytes from the operating system's random source: a 32-bit value, a second 32-bit value and
// a 16-bit value hidden under the two. False when the random source fails.
bool DrawChallenge(uint8_t challenge[kChallengeSize]);
// The eight bytes a genuine board answers to a challenge under the table type (0 or 1).
void ExpectedAnswer(const uint8_t challenge[kChallengeSize], uint32_t tableType, uint8_t answer[kAnswerSize]);

// Seven random bytes for the short variant, and the 16-bit answer to them.
bool DrawShortChallenge(uint8_t challenge[kShortChallengeSize]);
uint16_t ExpectedShortAnswer(const uint8_t challenge[kShortChallengeSize]);

// Where the board's reply carries the eight answer bytes: reply bytes 0-2 and 5-9.
inline constexpr size_t kAnswerPlaces[kAnswerSize] = {0, 1, 2, 5, 6, 7, 8, 9};

// Parses a setting of exactly 2 x size hexadecimal digits into out; false (out untouched) for any
// other text.
bool ParseHexBytes(const char* text, uint8_t* out, size_t size);

}  // namespace platform::scsi
