// The generation of a serial-number list: the values (random or sequential), their texts and the
// list file the main program's serial-number reader loads.
//
// List file: lines ended by a single line feed; the size, the target address ("%X"), the type, the
// actual size and the list version 1001, then one serial number a line: "FF" for each byte above
// the actual size, then the value's last 2 x actual size hexadecimal digits (upper case, padded
// with "0").
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "serialforge/SerialSettings.h"

namespace serialforge {

// Random draws in a row that may hit serial numbers already drawn before the generation fails.
inline constexpr uint32_t kMaxDuplicatesInARow = 200;

struct GenerationResult {
    bool bSucceeded = false;
    std::vector<std::string> serials;  // in generation order; empty on failure
};

// Progress positions 0 to 80 while the values are made and formatted.
using ProgressSink = std::function<void(uint32_t position)>;

// Makes the block's serial numbers, each from the start to the end, both included. Random values
// are drawn from the sequence of the seed: each the product of three draws (doubled after each
// step that leaves it even) modulo the number of values in the range, plus the start. No two serial
// numbers of a list have the same text: a random draw that repeats one is drawn again, and the
// generation fails after kMaxDuplicatesInARow such draws in a row; a sequential list whose texts
// repeat (values that share their last digits) fails at once. A block that CheckSerialSettings
// refuses fails.
GenerationResult GenerateSerialNumbers(const SerialSettings& block, uint32_t seed,
                                       const ProgressSink& progress = {});

// The text of one value.
std::string FormatSerialNumber(uint64_t value, uint32_t size, uint32_t actualSize);

// The whole list file.
std::string SerialListText(const SerialSettings& block, const std::vector<std::string>& serials);

// Replaces the file at path with the list. False when it cannot be written, with the system's
// error in error (when given); no partial file stays.
bool WriteSerialNumberCsv(const std::string& path, const SerialSettings& block,
                          const std::vector<std::string>& serials, int* error = nullptr);

}  // namespace serialforge
