// The memories of an emulated legacy board, one file each in its folder:
// - sram.bin: 1 MB of staging RAM (reads 0 where never written);
// - sd.bin: 2 GB of SD storage, sparse (reads 0 where never written);
// - spi.bin: 8 MB of SPI flash, stored complemented so it reads 0xFF where never written;
// - otp<N>.bin for chips 0-7: 256 KB of OTP memory and a 128 KB information block after it, stored
//   complemented (blank reads 0xFF); programming can only clear bits;
// - setting.bin: the last 512-byte setting block.
// Each is opened as a writer's memories are: only where it is a regular file, never through a link
// in its place, never waiting for what stands there, and read no further than its area (see
// FolderFile.h). A file that is not there reads as never written.
#pragma once

#include <cstdint>
#include <string>

#include "emulator/FolderFile.h"

namespace emulator {

enum class LegacyArea { Sram, Sd, Spi, Otp, OtpInfo, Setting };

inline constexpr uint64_t kLegacySramSize = 1024 * 1024;
inline constexpr uint64_t kLegacySdSize = 2ull * 1024 * 1024 * 1024;
inline constexpr uint64_t kLegacySpiSize = 8ull * 1024 * 1024;
inline constexpr uint64_t kLegacyOtpSize = 256 * 1024;
inline constexpr uint64_t kLegacyInfoSize = 128 * 1024;
inline constexpr uint64_t kLegacySettingSize = 512;
inline constexpr unsigned kLegacyChips = 8;

class LegacyMemory {
public:
    // The memories of the board's open folder.
    explicit LegacyMemory(Folder folder) : folder_(std::move(folder)) {}

    static uint64_t SizeOf(LegacyArea area);
    // Whether offset and length lie inside the area (of a chip that is there, for the OTP areas):
    // what every access checks before any buffer of its length is made.
    static bool Fits(LegacyArea area, unsigned chip, uint64_t offset, uint64_t length);
    // False when the range is outside the area or the file cannot be used (then with Failure set).
    // chip is used by the OTP areas only.
    bool Read(LegacyArea area, unsigned chip, uint64_t offset, uint8_t* data, uint64_t length) const;
    bool Write(LegacyArea area, unsigned chip, uint64_t offset, const uint8_t* data, uint64_t length);
    // OTP programming: new = old AND data.
    bool Program(LegacyArea area, unsigned chip, uint64_t offset, const uint8_t* data, uint64_t length);
    // Sets a range to one value.
    bool Fill(LegacyArea area, unsigned chip, uint64_t offset, uint8_t value, uint64_t length);
    // Where an access above failed at a file: "cannot read <file>: <the cause>" (or write) for the
    // last such failure; empty before any.
    const std::string& Failure() const { return failure_; }

private:
    // The name of the area's file in the folder.
    static std::string FileOf(LegacyArea area, unsigned chip);
    static bool Complemented(LegacyArea area);
    // Keeps the failure with errno at the file as Failure and gives false.
    bool Fail(const char* verb, const std::string& name) const;

    Folder folder_;
    mutable std::string failure_;
};

}  // namespace emulator
