/*
 * Makes a list of serial numbers with distinct texts from checked settings and a seed, and saves
 * it as a text file. GenerateSerialNumbers first collects all values and formats them only once
 * the count is reached, so success means a complete list. The same settings and seed give the same
 * list. Saving is a separate step: WriteSerialNumberCsv logs around WriteListFile, which saves
 * what SerialListText composes.
 */
#include "serialforge/SerialGenerator.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <unordered_set>

#include "platform/SafeSave.h"
#include "serialforge/RandomSequence.h"
#include "serialforge/SerialLog.h"

namespace serialforge {
namespace {

// What decides a value's text: its low 32 bits, cut to the digits the text keeps.
uint32_t TextKey(uint64_t value, uint32_t actualSize) {
    // Must agree with FormatSerialNumber: with one byte kept, 0x1AB and 0xAB both print as AB and
    // so count as duplicates.
    return static_cast<uint32_t>(value) & MostActualSizeHolds(actualSize);
}

// Multiplies three 15-bit draws, doubling after each round that leaves an even product; the result
// stays below 2^48. Seed 1 draws 41, 18467 and 6334: the product 4795769098 is even and doubles to
// 9591538196, which for the range 1 to 100 gives 96 + 1 = 97. The range size is computed in 64
// bits, so the full 32-bit range does not wrap to 0.
uint64_t RandomValue(RandomSequence& random, const SerialSettings& block) {
    uint64_t p = 1;
    for (int i = 0; i < 3; ++i) {
        p *= random.Next();
        if (p % 2 == 0)
            p *= 2;
    }
    // The check keeps the end above the start.
    return p % (uint64_t{block.dwEnd} - block.dwStartFrom + 1) + block.dwStartFrom;
}

// Reports a position once, when it changes.
class Progress {
public:
    explicit Progress(const ProgressSink& sink) : sink_(sink) {}
    void Report(uint32_t position) {
        if (sink_ && position != last_) {
            last_ = position;
            sink_(position);
        }
    }

private:
    const ProgressSink& sink_;
    // No position reported here reaches this value, so the first one, 0, gets through.
    uint32_t last_ = UINT32_MAX;
};

}  // namespace

GenerationResult GenerateSerialNumbers(const SerialSettings& block, uint32_t seed, const ProgressSink& sink) {
    GenerationResult result;
    if (!CheckSerialSettings(block))
        return result;
    Progress progress(sink);
    RandomSequence random(seed);
    std::vector<uint64_t> values;
    values.reserve(block.dwTotalNumbers);
    std::unordered_set<uint32_t> texts;
    uint32_t duplicatesInARow = 0;
    while (values.size() < block.dwTotalNumbers && duplicatesInARow < kMaxDuplicatesInARow) {
        // Counts stored values, not draws, so a rejected draw does not advance it.
        const uint32_t i = static_cast<uint32_t>(values.size());
        const bool sequential = block.dwSerialType == kSerialTypeSequential;
        const uint64_t value = sequential ? uint64_t{block.dwSequentialStep} * i + block.dwStartFrom
                                          : RandomValue(random, block);
        if (texts.insert(TextKey(value, block.dwActualSize)).second) {
            values.push_back(value);
            duplicatesInARow = 0;
        } else if (sequential) {
            return result;  // the next draw would give the same value again
        } else {
            ++duplicatesInARow;
        }
        const uint64_t lastStored = values.empty() ? 0 : values.size() - 1;
        // Collecting covers 0 to 69: for 100 numbers the last gives 70 * 99 / 100 = 69.
        progress.Report(static_cast<uint32_t>(70 * lastStored / block.dwTotalNumbers));
    }
    if (duplicatesInARow >= kMaxDuplicatesInARow)
        return result;
    result.serials.reserve(values.size());
    for (uint64_t value : values)
        result.serials.push_back(FormatSerialNumber(value, block.dwSize, block.dwActualSize));
    progress.Report(80);
    result.bSucceeded = true;
    return result;
}

std::string FormatSerialNumber(uint64_t value, uint32_t size, uint32_t actualSize) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", static_cast<uint32_t>(value));
    std::string digits = hex;
    // Two digits per byte. Longer values lose their leading digits, shorter ones are padded with
    // zeros, and the bytes beyond actualSize become FF in front: 0x1AB with size 4 and actualSize
    // 1 gives FFFFFFAB.
    const size_t width = 2 * size_t{actualSize};
    if (digits.size() > width)
        digits.erase(0, digits.size() - width);
    std::string text;
    for (uint32_t i = actualSize; i < size; ++i)
        text += "FF";
    text.append(width - digits.size(), '0');
    return text + digits;
}

std::string SerialListText(const SerialSettings& block, const std::vector<std::string>& serials) {
    char header[96];
    // Five header lines come before the serials; the address is hexadecimal without a prefix, the
    // others decimal.
    std::snprintf(header, sizeof header, "%d\n%X\n%d\n%d\n%d\n", static_cast<int>(block.dwSize),
                  block.dwTargetAddress, static_cast<int>(block.dwSerialType),
                  static_cast<int>(block.dwActualSize), static_cast<int>(block.dwCSVVersion));
    std::string text = header;
    for (const std::string& serial : serials)
        text += serial + "\n";
    return text;
}

namespace {

bool WriteListFile(const std::string& path, const SerialSettings& block,
                   const std::vector<std::string>& serials, int* error) {
    // The new list replaces the old file only when it is complete.
    platform::SaveFailure failure = platform::SaveFailure::None;
    int saveError = 0;
    if (platform::SaveFile(path, SerialListText(block, serials), {}, &failure, &saveError))
        return true;
    Log(2, "**** FAIL: %s ****", platform::SaveFailureText(path, failure, saveError).c_str());
    // Written on failure only, and may be null.
    if (error)
        *error = saveError;
    return false;
}

}  // namespace

bool WriteSerialNumberCsv(const std::string& path, const SerialSettings& block,
                          const std::vector<std::string>& serials, int* error) {
    Log(2, "=> WriteSerialNumberCsv(), path = %s, count = %zu", path.c_str(), serials.size());
    const bool written = WriteListFile(path, block, serials, error);
    Log(2, "<= WriteSerialNumberCsv(), bRetVal = %d", written ? 1 : 0);
    return written;
}

}  // namespace serialforge
