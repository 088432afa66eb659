// Standalone programming: what the writer's firmware does with the download in its application
// area when chips are programmed without a computer (its parts found as DownloadParts.h says).
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "emulator/DownloadParts.h"
#include "emulator/Emulator.h"
#include "emulator/WriterMemory.h"
#include "platform/base/ByteOrder.h"
#include "platform/base/HexDigits.h"

namespace emulator {
namespace {

constexpr uint32_t kDownloadInfoOffset = 512;

// Programs left in a bitmap: a byte 2^k - 1 counts k, any other byte 0.
uint32_t CountLeft(const std::vector<uint8_t>& bitmap) {
    uint32_t left = 0;
    for (uint8_t b : bitmap) {
        for (uint32_t k = 1; k <= 8; ++k) {
            // 0x07 matches k = 3 and 0xFF matches k = 8, since the shift is done in unsigned int
            // and 1u << 8 does not wrap. 0x05 matches no k and adds nothing.
            if (b == (1u << k) - 1) {
                left += k;
                break;
            }
        }
    }
    return left;
}

// Walks from the last byte to the first, so a number stored low byte first reads in the usual
// order: the bytes 0x34 0x12 give "1234".
std::string SerialText(const uint8_t* bytes, uint32_t length) {
    std::string text;
    for (uint32_t i = length; i-- > 0;) {
        char pair[2];
        base::ByteToHex(bytes[i], pair);
        text.append(pair, 2);
    }
    return text;
}

}  // namespace

// Programs up to count chips inside one WithWriter call. The run is cleared first and filled chip
// by chip, so after a failure it still lists the chips finished before it. Running out of programs
// is no failure: the loop stops early and run.chips is then shorter than count.
bool Emulator::ProgramChips(const std::string& serial, uint32_t count, StandaloneRun& run, std::string* error,
                            const std::function<void(const ProgrammedChip& chip)>& programmed) {
    run = StandaloneRun();
    const auto done = [&](const ProgrammedChip& chip) {
        run.chips.push_back(chip);
        if (programmed) {
            programmed(chip);
        }
    };
    return WithWriter(
        serial, false,
        [&](WriterState& s, WriterMemory& m, std::string* e) {
            const auto fail = [e](const std::string& text) {
                if (e != nullptr) {
                    *e = text;
                }
                return false;
            };
            // The offset is cut down to a whole sector: data begins at the start of the sector
            // that holds it, and the caller skips the rest itself.
            const auto read = [&](uint64_t sector, uint64_t offset, uint8_t* data, uint32_t length) {
                return m.Read(kMemFlashSectors, sector + offset / kSectorSize, s.sectorOffset, data, length);
            };
            // An access that failed at the flash's file names it with the system's error.
            const auto failed = [&](const std::string& what, const char* access) {
                return fail(what + " of writer " + serial + " cannot be " + access +
                            (m.Failure().empty() ? std::string() : ": " + m.Failure()));
            };
            const auto unreadable = [&](const std::string& what) { return failed(what, "read"); };
            const DownloadParts parts(m, s);
            // This has to come before the HasDownload test, or a flash file that cannot be read
            // would be reported as a writer without a download.
            if (!parts.Readable() && !m.Failure().empty()) {
                return unreadable("the download");
            }
            if (!parts.HasDownload()) {
                return fail("writer " + serial + " holds no download");
            }
            const std::optional<PartSpan> devInfo = parts.Find(kPartDeviceInfo);
            uint8_t info[352] = {};
            // The part must hold at least 512 + 352 = 864 bytes. A missing or shorter part is
            // treated as OutOfRange without a read, and so ends in the "no device information"
            // message rather than the read error.
            const MemoryResult infoRead = !devInfo || devInfo->bytes < kDownloadInfoOffset + sizeof info
                                              ? MemoryResult::OutOfRange
                                              : read(devInfo->start, kDownloadInfoOffset, info, sizeof info);
            if (infoRead == MemoryResult::IoError) {
                return unreadable("the device information");
            }
            if (infoRead != MemoryResult::Ok) {
                return fail("the download of writer " + serial + " has no device information");
            }
            const uint32_t limit = base::LoadLe32(info);
            const bool withSerials = (info[4] & 1) != 0;
            const uint32_t serialLength = info[0xA3];
            const uint32_t serialCount = base::LoadLe32(info + 0xA8);
            const std::optional<PartSpan> bitmapPart = parts.Find(kPartProgramLimit);
            const std::optional<PartSpan> serialPart = parts.Find(kPartSerialNumber);

            if (limit == 0 || !bitmapPart) {
                for (uint32_t chip = 0; chip < count; ++chip) {
                    done({});  // nothing to count down, no serial numbers to hand out
                }
                return true;
            }
            run.limited = true;
            // One bit for each program, rounded up to bytes: a limit of 10 gives (10 + 7) / 8 = 2.
            // The sum is done in 64 bits so that a limit near the top of 32 bits does not wrap,
            // and the part's own size caps the result.
            const uint64_t bitmapBytes = std::min<uint64_t>((uint64_t{limit} + 7) / 8, bitmapPart->bytes);
            // Whole sectors, so a changed byte can be programmed back in place.
            std::vector<uint8_t> bitmap((bitmapBytes + kSectorSize - 1) / kSectorSize * kSectorSize);
            // An empty bitmap part skips the read; the count below is then 0 and no chip is
            // programmed.
            if (!bitmap.empty() && m.Read(kMemFlashSectors, bitmapPart->start, s.sectorOffset, bitmap.data(),
                                          static_cast<uint32_t>(bitmap.size())) != MemoryResult::Ok) {
                return unreadable("the program-limit bitmap");
            }
            // Only these bytes count as programs. What follows them in the last sector stays in
            // bitmap alone, so that it is written back unchanged.
            std::vector<uint8_t> counted(bitmap.begin(), bitmap.begin() + static_cast<long>(bitmapBytes));
            for (uint32_t chip = 0; chip < count; ++chip) {
                const uint32_t left = CountLeft(counted);
                if (left == 0) {
                    break;
                }
                ProgrammedChip chipDone;
                // The last test keeps serialCount - left from wrapping below zero. With 10 serial
                // numbers and 10 programs left the chip takes number 0, and with 9 left number 1,
                // so the bitmap alone tells which number is next.
                if (withSerials && serialPart && serialLength > 0 && serialCount >= left) {
                    const uint64_t at = uint64_t{serialCount - left} * serialLength;
                    // Room for each sector the number touches: one of 4 bytes that starts 2 bytes
                    // before the end of a sector needs two.
                    std::vector<uint8_t> sectors((at % kSectorSize + serialLength + kSectorSize - 1) /
                                                 kSectorSize * kSectorSize);
                    const MemoryResult serialRead =
                        at + serialLength <= serialPart->bytes
                            ? read(serialPart->start, at - at % kSectorSize, sectors.data(),
                                   static_cast<uint32_t>(sectors.size()))
                            : MemoryResult::OutOfRange;
                    // A chip whose serial number cannot be read is not programmed: it uses up no
                    // program, and the chips before it keep theirs.
                    if (serialRead == MemoryResult::IoError) {
                        return unreadable("serial number " + std::to_string(serialCount - left + 1));
                    }
                    // OutOfRange ends up here too: the chip is still programmed and uses up a
                    // program, but gets no serial text.
                    if (serialRead == MemoryResult::Ok) {
                        chipDone.serial = SerialText(sectors.data() + at % kSectorSize, serialLength);
                    }
                }
                // The highest set bit of the last byte still holding programs goes.
                size_t last = counted.size();
                // A count above 0 means that some byte is not 0, so the search stops with last at
                // 1 or more and the bit search below ends as well. A byte of 0x07 becomes 0x03,
                // which takes its count from 3 to 2.
                while (last > 0 && counted[last - 1] == 0) {
                    --last;
                }
                uint8_t& byte = counted[last - 1];
                uint8_t top = 0x80;
                while ((byte & top) == 0) {
                    top >>= 1;
                }
                byte = static_cast<uint8_t>(byte & ~top);
                bitmap[last - 1] = byte;
                const uint64_t sector = (last - 1) / kSectorSize;
                // Only the sector with the changed byte is written, and before done is called, so
                // a chip is reported only once its program has been taken off.
                if (m.Program(kMemFlashSectors, bitmapPart->start + sector, s.sectorOffset,
                              bitmap.data() + sector * kSectorSize, kSectorSize) != MemoryResult::Ok) {
                    return failed("the program-limit bitmap", "written");
                }
                done(chipDone);
            }
            // Reached only by a limited run that did not fail; the other ways out leave
            // programsLeft as the reset at the top set it.
            run.programsLeft = CountLeft(counted);
            return true;
        },
        error);
}

}  // namespace emulator
