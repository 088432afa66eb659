/*
 * Keeps the board's memories in files and makes them behave like RAM, flash or one-time
 * programmable chips. Each access checks its range with Fits, finds its file and place through
 * FileOf and FileOffset, and complements the bytes of flash and OTP areas on the way in and out.
 * Program and Fill are built on Read and Write, so they work on the values the host sees, not on
 * the stored ones. Files are opened for each access, and the last file error is kept for Failure.
 */
#include "emulator/LegacyMemory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "emulator/FolderFile.h"
#include "platform/base/FullIo.h"
#include "platform/base/ScopedFd.h"

namespace emulator {

uint64_t LegacyMemory::SizeOf(LegacyArea area) {
    switch (area) {
        case LegacyArea::Sram:
            return kLegacySramSize;
        case LegacyArea::Sd:
            return kLegacySdSize;
        case LegacyArea::Spi:
            return kLegacySpiSize;
        case LegacyArea::Otp:
            return kLegacyOtpSize;
        case LegacyArea::OtpInfo:
            return kLegacyInfoSize;
        case LegacyArea::Setting:
            break;
    }
    return kLegacySettingSize;
}

// A file gives 0 for holes and for what was never written; complemented, that becomes the 0xFF of
// a blank chip without having to fill the file first.
bool LegacyMemory::Complemented(LegacyArea area) {
    return area == LegacyArea::Spi || area == LegacyArea::Otp || area == LegacyArea::OtpInfo;
}

std::string LegacyMemory::FileOf(LegacyArea area, unsigned chip) {
    switch (area) {
        case LegacyArea::Sram:
            return "sram.bin";
        case LegacyArea::Sd:
            return "sd.bin";
        case LegacyArea::Spi:
            return "spi.bin";
        case LegacyArea::Otp:
        case LegacyArea::OtpInfo:
            return "otp" + std::to_string(chip) + ".bin";
        case LegacyArea::Setting:
            break;
    }
    return "setting.bin";
}

// Must be called before anything else can change errno, which supplies the cause.
bool LegacyMemory::Fail(const char* verb, const std::string& name) const {
    failure_ = FileFailure(verb, folder_, name, errno);
    return false;
}

namespace {

uint64_t FileOffset(LegacyArea area, uint64_t offset) {
    // The information block follows the OTP in the same file, so its offset 0 is byte 262144.
    return area == LegacyArea::OtpInfo ? kLegacyOtpSize + offset : offset;
}

}  // namespace

bool LegacyMemory::Fits(LegacyArea area, unsigned chip, uint64_t offset, uint64_t length) {
    const uint64_t size = SizeOf(area);
    const bool otp = area == LegacyArea::Otp || area == LegacyArea::OtpInfo;
    // Written as a subtraction because offset + length could wrap around. In the OTP, offset
    // 262000 takes 144 bytes but not 145.
    return (!otp || chip < kLegacyChips) && offset <= size && length <= size - offset;
}

bool LegacyMemory::Read(LegacyArea area, unsigned chip, uint64_t offset, uint8_t* data,
                        uint64_t length) const {
    if (!Fits(area, chip, offset, length)) {
        return false;
    }
    const uint8_t fill = Complemented(area) ? 0xFF : 0x00;
    // Zeroed first, so that bytes the file does not supply count as stored zeros below.
    for (uint64_t i = 0; i < length; ++i) {
        data[i] = 0;
    }
    const std::string file = FileOf(area, chip);
    const base::ScopedFd fd = OpenFolderFile(folder_, file, O_RDONLY);
    if (fd.Valid()) {
        // A short count with errno 0 is the end of the file, not an error.
        if (base::PreadFull(fd.Get(), data, length, static_cast<off_t>(FileOffset(area, offset))) < length &&
            errno != 0) {
            return Fail("read", file);
        }
    } else if (errno != ENOENT) {
        // A missing file is no failure; it reads as never written.
        return Fail("read", file);
    }
    // Past the end of the file the memory was never written.
    for (uint64_t i = 0; i < length; ++i) {
        data[i] = static_cast<uint8_t>(data[i] ^ fill);
    }
    return true;
}

bool LegacyMemory::Write(LegacyArea area, unsigned chip, uint64_t offset, const uint8_t* data,
                         uint64_t length) {
    if (!Fits(area, chip, offset, length)) {
        return false;
    }
    const uint8_t fill = Complemented(area) ? 0xFF : 0x00;
    std::vector<uint8_t> stored(data, data + length);
    for (uint8_t& b : stored) {
        b = static_cast<uint8_t>(b ^ fill);
    }
    const std::string file = FileOf(area, chip);
    // Opened without truncation, so the rest of the file survives a partial write.
    base::ScopedFd fd = OpenFolderFile(folder_, file, O_WRONLY | O_CREAT);
    // Close is checked as well, since a write error may show up only there.
    if (!fd.Valid() ||
        !base::PwriteFull(fd.Get(), stored.data(), stored.size(),
                          static_cast<off_t>(FileOffset(area, offset))) ||
        !fd.Close()) {
        return Fail("write", file);
    }
    return true;
}

bool LegacyMemory::Program(LegacyArea area, unsigned chip, uint64_t offset, const uint8_t* data,
                           uint64_t length) {
    if (!Fits(area, chip, offset, length)) {
        return false;
    }
    std::vector<uint8_t> old(length);
    if (!Read(area, chip, offset, old.data(), length)) {
        return false;
    }
    for (uint64_t i = 0; i < length; ++i) {
        // Bits can only go from 1 to 0: 0xF0 programmed with 0x3C leaves 0x30.
        old[i] = static_cast<uint8_t>(old[i] & data[i]);
    }
    return Write(area, chip, offset, old.data(), length);
}

bool LegacyMemory::Fill(LegacyArea area, unsigned chip, uint64_t offset, uint8_t value, uint64_t length) {
    // Checked here although Write checks again, because the buffer is made first.
    if (!Fits(area, chip, offset, length)) {
        return false;
    }
    const std::vector<uint8_t> data(length, value);
    return Write(area, chip, offset, data.data(), length);
}

}  // namespace emulator
