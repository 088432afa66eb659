/*
 * Turns a command block for the emulated board into a SCSI outcome, and into a text for the log.
 * RunLegacyCommand answers the standard commands first, then demands the tag before it passes a
 * block to authentication, the 0xF0 replies or Board, which dispatches on byte 1. Small replies
 * leave through Reply, which clips them to the host's buffer. Work on the OTP chips runs through
 * Gang, which takes the chips from the stored setting block and leaves the failed mask for a later
 * status read. Until a setting block enables chips, gang operations touch none and still answer
 * Good.
 */
#include "emulator/LegacyCommands.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "emulator/CommandSet.h"
#include "platform/base/ByteOrder.h"
#include "platform/base/HexDigits.h"
#include "platform/scsi/WriterAuthentication.h"

namespace emulator {
namespace {

constexpr uint32_t kSector = 512;
// Memory codes as they stand in byte 6 of the board's read and write commands; AreaOf maps them
// and refuses the rest.
constexpr uint8_t kMemSram = 0;
constexpr uint8_t kMemSd = 1;
constexpr uint8_t kMemOtp = 3;

// ILLEGAL REQUEST, logical block address out of range.
ScsiOutcome OutOfRange() {
    return Check(0x05, 0x21, 0x00);
}
// Every chip of the gang failed.
ScsiOutcome AllChipsFailed() {
    return Check(0x0F, 0xFF, 0x00);
}
// HARDWARE ERROR, internal target failure.
ScsiOutcome IoError() {
    return Check(0x04, 0x44, 0x00);
}

// A 24-bit field of the block, most significant byte first.
uint32_t Be24(const uint8_t* p) {
    // The bytes 01 02 03 give 0x010000 | 0x0203 = 66051.
    return uint32_t{p[0]} << 16 | base::LoadBe16(p + 1);
}

// Data moved in: at most what both sides allow.
ScsiOutcome Reply(LegacyCommandContext& c, const uint8_t* reply, uint32_t size) {
    // A host that asks for no data in still gets Good, with nothing copied and 0 bytes reported.
    if (c.direction != Direction::In || c.data == nullptr) {
        return Good(0);
    }
    // A 512-byte block asked for with a 64-byte buffer copies 64 bytes and reports 64, so the copy
    // stays inside both buffers.
    const uint32_t n = std::min(c.length, size);
    std::memcpy(c.data, reply, n);
    return Good(n);
}

// Gives the data phase only when the host sends one, so callers need a single null test to rule
// out the wrong direction.
const uint8_t* Outgoing(const LegacyCommandContext& c) {
    return c.direction == Direction::Out ? c.data : nullptr;
}

// The chips the setting block enables (bits 0-7 of its first word).
uint16_t EnabledChips(LegacyCommandContext& c) {
    // The setting block is read anew on each call, so a new one takes effect with the next
    // command. Without a setting file both bytes read 0 and no chip is enabled. The bytes 0F 00
    // load as 0x000F, which enables chips 0 to 3.
    uint8_t block[2] = {};
    c.memory.Read(LegacyArea::Setting, 0, 0, block, sizeof block);
    return static_cast<uint16_t>(base::LoadLe16(block) & 0xFF);
}

// Runs a gang operation on every enabled chip that does not fail by itself; the chips that fail
// go into the failed mask. CHECK CONDITION when no chip succeeded, or when any chip failed on a
// board set to report that.
template <typename F>
ScsiOutcome Gang(LegacyCommandContext& c, F perChip) {
    const uint16_t enabled = EnabledChips(c);
    uint16_t failed = 0;
    for (unsigned chip = 0; chip < kLegacyChips; ++chip) {
        const uint16_t bit = static_cast<uint16_t>(1u << chip);
        if (!(enabled & bit)) {
            continue;
        }
        // The test on failingChips comes first and short-circuits: a chip set to fail never runs
        // perChip, so its memory stays as it was.
        if ((c.state.failingChips & bit) || !perChip(chip)) {
            failed |= bit;
        }
    }
    // The mask is replaced, not added to, so it describes the latest gang operation only; a run
    // without failures clears it.
    c.state.failedMask = failed;
    // With chips 0x0F enabled and 0x02 failed the answer is Good unless checkOnAnyFailedChip is
    // set; with 0x0F failed it is CHECK CONDITION either way. The test for enabled chips is needed
    // because with none enabled both masks are 0 and would compare equal.
    if (enabled != 0 && (failed == enabled || (failed != 0 && c.state.checkOnAnyFailedChip))) {
        return AllChipsFailed();
    }
    return Good(0);
}

// A gang operation whose range lies outside the chips' memory: every enabled chip fails it, as
// each would fail the access.
ScsiOutcome GangOutOfRange(LegacyCommandContext& c) {
    // Going through Gang rather than answering directly also records the failed chips in the mask.
    return Gang(c, [](unsigned) { return false; });
}

// Whether a range lies inside the OTP of a chip: the chips' memories are alike.
bool FitsOtp(LegacyArea area, uint64_t offset, uint64_t length) {
    return LegacyMemory::Fits(area, 0, offset, length);
}

// The chip a read comes from: the first enabled chip that works (chip 0 before any setting block);
// -1 when every enabled chip fails.
int ReadChip(LegacyCommandContext& c) {
    // Only the failing flags decide here, no memory is tried. With chips 0x0F enabled and chip 0
    // failing, chip 1 is read.
    const uint16_t enabled = EnabledChips(c);
    if (enabled == 0) {
        return 0;
    }
    for (unsigned chip = 0; chip < kLegacyChips; ++chip) {
        if ((enabled >> chip & 1) && !(c.state.failingChips >> chip & 1)) {
            return static_cast<int>(chip);
        }
    }
    return -1;
}

// Fills the fixed INQUIRY layout; the device type in byte 0 is the one field that depends on the
// unit, 0x05 for CD-ROM and 0x00 for a disk.
ScsiOutcome Inquiry(LegacyCommandContext& c) {
    uint8_t reply[96] = {};
    reply[0] = c.cdromUnit ? 0x05 : 0x00;
    reply[1] = 0x80;  // removable
    reply[2] = 0x02;
    reply[3] = 0x02;
    // The additional length counts the bytes after byte 4: 96 - 5 = 91.
    reply[4] = sizeof reply - 5;
    // Text fields have a fixed width: longer text is cut, shorter text is padded with spaces, and
    // no terminator is written.
    auto put = [&](size_t at, const std::string& text, size_t width) {
        for (size_t i = 0; i < width; ++i) {
            reply[at + i] = static_cast<uint8_t>(i < text.size() ? text[i] : ' ');
        }
    };
    put(8, c.state.vendor, 8);
    put(16, c.state.product, 16);
    put(32, c.state.identification, 12);
    // Byte 4 is the host's allocation length; Reply then clips once more to the real buffer.
    return Reply(c, reply, std::min<uint32_t>(c.cdb[4], sizeof reply));
}

// Only the four-byte mode header is sent: 3 bytes follow the first one, bit 7 of the third is
// write protection, and the last 0 says that no block descriptor follows.
ScsiOutcome ModeSense(LegacyCommandContext& c) {
    const uint8_t reply[4] = {3, 0, static_cast<uint8_t>(c.state.writeProtected ? 0x80 : 0x00), 0};
    return Reply(c, reply, std::min<uint32_t>(c.cdb[4], sizeof reply));
}

// The transfer length tells the two forms of the exchange apart: opcode 0xF0 with exactly 2 bytes
// gets the short answer, anything else the 10-byte reply.
ScsiOutcome Authenticate(LegacyCommandContext& c) {
    const bool shortVariant = c.cdb[0] == 0xF0 && c.length == 2;
    if (shortVariant) {
        uint16_t answer = platform::scsi::ExpectedShortAnswer(c.cdb + 2);
        // wrongAnswer counts the answers still to be spoiled, and both forms share it: at 2, the
        // next two exchanges come out wrong and the third is right.
        if (c.state.wrongAnswer > 0) {
            --c.state.wrongAnswer;
            // Stored most significant byte first, this flips the lowest bit of the first byte
            // sent.
            answer ^= 0x0100;
        }
        uint8_t reply[2];
        base::StoreBe16(reply, answer);
        return Reply(c, reply, sizeof reply);
    }
    uint8_t answer[platform::scsi::kAnswerSize];
    platform::scsi::ExpectedAnswer(c.cdb + 3, c.cdb[0] == 0xF0 ? 1 : 0, answer);
    uint8_t reply[10] = {};
    // The answer bytes are scattered over the reply at the places the authentication code names;
    // the bytes between them stay 0.
    for (size_t k = 0; k < platform::scsi::kAnswerSize; ++k) {
        reply[platform::scsi::kAnswerPlaces[k]] = answer[k];
    }
    if (c.state.wrongAnswer > 0) {
        --c.state.wrongAnswer;
        reply[9] ^= 0x01;
    }
    return Reply(c, reply, sizeof reply);
}

// Lays the identity fields out at fixed offsets in a zeroed 512-byte table, so short texts end in
// zeros here, not in the spaces INQUIRY uses.
ScsiOutcome DriveInfoTable(LegacyCommandContext& c) {
    uint8_t table[512] = {};
    base::StoreLe16(table + 0, c.state.tableWord0);
    base::StoreLe16(table + 2, c.state.tableWord1);
    // Each serial character takes a 16-bit little-endian word, so "AB" becomes 41 00 42 00.
    // Sixteen of them fill bytes 52 to 83, right up to the vendor at 84.
    for (size_t i = 0; i < 16 && i < c.state.serial.size(); ++i) {
        base::StoreLe16(table + 52 + 2 * i, static_cast<uint8_t>(c.state.serial[i]));
    }
    std::memcpy(table + 84, c.state.vendor.data(), std::min<size_t>(8, c.state.vendor.size()));
    std::memcpy(table + 92, c.state.product.data(), std::min<size_t>(16, c.state.product.size()));
    std::memcpy(table + 108, c.state.revision.data(), std::min<size_t>(4, c.state.revision.size()));
    return Reply(c, table, sizeof table);
}

// Index 0 names the unit the command came through; other indexes get 48 zero bytes and still Good.
ScsiOutcome UnitData(LegacyCommandContext& c) {
    uint8_t reply[48] = {};
    if (c.cdb[2] == 0) {
        reply[0] = c.cdromUnit ? c.state.cdromUnitIndex : c.state.diskUnitIndex;
    }
    return Reply(c, reply, sizeof reply);
}

// Gathers what earlier commands left behind: the operation state and LED set through Board, and
// the mask of the latest gang operation.
ScsiOutcome StatusBlock(LegacyCommandContext& c) {
    uint8_t block[512] = {};
    base::StoreLe16(block + 0, c.state.operationState);
    base::StoreLe16(block + 2, c.state.led);
    base::StoreLe16(block + 4, c.state.failedMask);
    base::StoreLe16(block + 6, EnabledChips(c));
    base::StoreLe16(block + 18, c.state.boardId);
    // The tail holds the low byte of each position: 464 is 0x1D0 and gives 0xD0, up to 0xFF at
    // 511.
    for (size_t i = 464; i < 512; ++i) {
        block[i] = static_cast<uint8_t>(i);
    }
    return Reply(c, block, sizeof block);
}

// Leaves area unset when it gives false, so callers must not use it then.
bool AreaOf(uint8_t memory, LegacyArea& area) {
    switch (memory) {
        case kMemSram:
            area = LegacyArea::Sram;
            return true;
        case kMemSd:
            area = LegacyArea::Sd;
            return true;
        case kMemOtp:
            area = LegacyArea::Otp;
            return true;
        default:
            return false;
    }
}

// 0xFD 0x28: bytes 3-5 sector, byte 6 memory, byte 8 sectors.
ScsiOutcome ReadMemory(LegacyCommandContext& c) {
    LegacyArea area;
    if (!AreaOf(c.cdb[6], area)) {
        return CheckInvalidField();
    }
    // Widened before the multiplication, since a 24-bit sector times 512 can pass 32 bits. Sector
    // 0x400000 lands on 2 GB, the end of the SD storage.
    const uint64_t offset = uint64_t{Be24(c.cdb + 3)} * kSector;
    // The smaller of the host's buffer and the count in the block: 8 sectors are 4096 bytes, but a
    // 1024-byte buffer gets 1024.
    const uint32_t bytes = std::min<uint32_t>(c.length, uint32_t{c.cdb[8]} * kSector);
    if (c.direction != Direction::In || bytes == 0) {
        return Good(0);
    }
    // Only the OTP differs from chip to chip; for the other areas the chip number is ignored and 0
    // will do.
    const int chip = area == LegacyArea::Otp ? ReadChip(c) : 0;
    if (chip < 0) {
        return AllChipsFailed();
    }
    if (!c.memory.Read(area, static_cast<unsigned>(chip), offset, c.data, bytes)) {
        return OutOfRange();
    }
    return Good(bytes);
}

// 0xFD 0x2A: bytes 2-5 sector, byte 6 memory; the data phase is what is written.
ScsiOutcome WriteMemory(LegacyCommandContext& c) {
    LegacyArea area;
    // OTP is refused because a plain write could set bits again; it is changed through the
    // programming and erase commands instead.
    if (!AreaOf(c.cdb[6], area) || area == LegacyArea::Otp) {
        return CheckInvalidField();
    }
    const uint8_t* data = Outgoing(c);
    if (data == nullptr || c.length == 0) {
        return Good(0);
    }
    // The amount comes from the data phase alone, the block names only the start. The sector is
    // widened to 64 bits before it is scaled.
    if (!c.memory.Write(area, 0, uint64_t{base::LoadBe32(c.cdb + 2)} * kSector, data, c.length)) {
        return OutOfRange();
    }
    return Good(c.length);
}

// 0xFD 0x03: the setting block.
ScsiOutcome Setting(LegacyCommandContext& c) {
    const uint8_t* data = Outgoing(c);
    // A shorter phase is refused whole, so a partial block never replaces the stored one. Of a
    // longer phase only the first 512 bytes are kept, though all of it is reported as taken.
    if (data == nullptr || c.length < kLegacySettingSize) {
        return CheckInvalidField();
    }
    if (!c.memory.Write(LegacyArea::Setting, 0, 0, data, kLegacySettingSize)) {
        // The range is fixed and fits the area, so a failed write can only come from the file.
        return IoError();
    }
    return Good(c.length);
}

// The unit of this field depends on the command: bytes for OtpProgram, sectors for InfoProgram,
// 16-bit words for BufferToOtp.
uint32_t Start(const LegacyCommandContext& c) {
    return base::LoadBe32(c.cdb + 2);
}
uint32_t Length(const LegacyCommandContext& c) {
    return base::LoadBe32(c.cdb + 7);
}
// The bytes of a data phase that count: a last piece names its length in bytes 7-10 and comes
// padded to whole sectors; a whole piece counts entirely.
uint32_t DataLength(const LegacyCommandContext& c) {
    // With a phase of 1024 bytes, a named length of 700 gives 700, while 0 or 2000 gives 1024. The
    // result never exceeds the phase, so callers can read that many bytes from it.
    const uint32_t named = Length(c);
    return named != 0 && named <= c.length ? named : c.length;
}

// 0xFD 0x37: program the OTP of every chip from the SD storage at the same byte address. Each range
// is checked against its memory before a buffer of its length is made.
ScsiOutcome OtpProgram(LegacyCommandContext& c) {
    // A bad SD range ends the command before any chip is involved and leaves the failed mask
    // alone; a bad OTP range counts as a failure of the chips.
    if (!LegacyMemory::Fits(LegacyArea::Sd, 0, Start(c), Length(c))) {
        return OutOfRange();
    }
    if (!FitsOtp(LegacyArea::Otp, Start(c), Length(c))) {
        return GangOutOfRange(c);
    }
    // Read once and shared, so all chips are programmed from the same bytes.
    std::vector<uint8_t> source(Length(c));
    if (!c.memory.Read(LegacyArea::Sd, 0, Start(c), source.data(), source.size())) {
        return OutOfRange();
    }
    return Gang(c, [&](unsigned chip) {
        return c.memory.Program(LegacyArea::Otp, chip, Start(c), source.data(), source.size());
    });
}

// 0xFD 0x34: program the information block from the staging RAM; bytes 2-5 a sector number.
ScsiOutcome InfoProgram(LegacyCommandContext& c) {
    // The one offset serves both sides: sector 2 reads the staging RAM at 1024 and programs the
    // information block at 1024.
    const uint64_t offset = uint64_t{Start(c)} * kSector;
    if (!LegacyMemory::Fits(LegacyArea::Sram, 0, offset, Length(c))) {
        return OutOfRange();
    }
    std::vector<uint8_t> source(Length(c));
    if (!c.memory.Read(LegacyArea::Sram, 0, offset, source.data(), source.size())) {
        return OutOfRange();
    }
    // The range inside the information block is checked by Program itself, which then fails on
    // each chip it is called for.
    return Gang(c, [&](unsigned chip) {
        return c.memory.Program(LegacyArea::OtpInfo, chip, offset, source.data(), source.size());
    });
}

// 0xFD 0x38: read the OTP (byte 11 mode 2: the information block) of the first working chip.
ScsiOutcome OtpRead(LegacyCommandContext& c) {
    const LegacyArea area = c.cdb[11] == 2 ? LegacyArea::OtpInfo : LegacyArea::Otp;
    // The smaller of the buffer and the length named in the block; the start is a byte address
    // here.
    const uint32_t bytes = std::min(c.length, Length(c));
    if (c.direction != Direction::In || bytes == 0) {
        return Good(0);
    }
    const int chip = ReadChip(c);
    if (chip < 0) {
        return AllChipsFailed();
    }
    if (!c.memory.Read(area, static_cast<unsigned>(chip), Start(c), c.data, bytes)) {
        return OutOfRange();
    }
    return Good(bytes);
}

// 0xFD 0x39: the data phase goes into the OTP of every chip at the word address of bytes 2-5.
ScsiOutcome BufferToOtp(LegacyCommandContext& c) {
    const uint8_t* data = Outgoing(c);
    if (data == nullptr || c.length == 0) {
        return Good(0);
    }
    // Words are two bytes, so word 0x100 is byte 512.
    const uint64_t offset = uint64_t{Start(c)} * 2;
    const uint32_t n = DataLength(c);
    // No buffer is made here, so the range is left to Program, which refuses one outside the OTP
    // chip by chip.
    return Gang(c, [&](unsigned chip) { return c.memory.Program(LegacyArea::Otp, chip, offset, data, n); });
}

ScsiOutcome QuickBlank(LegacyCommandContext& c) {
    // The length comes straight from the block and can reach 4 GB, so it must be checked before
    // the per-chip buffers are made.
    if (!FitsOtp(LegacyArea::Otp, Start(c), Length(c))) {
        return GangOutOfRange(c);
    }
    return Gang(c, [&](unsigned chip) {
        std::vector<uint8_t> bytes(Length(c));
        // A chip is blank when the range reads 0xFF throughout; a file error counts as not blank,
        // and an empty range as blank.
        return c.memory.Read(LegacyArea::Otp, chip, Start(c), bytes.data(), bytes.size()) &&
               std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
    });
}

// Against the SD storage at the same byte address.
ScsiOutcome QuickVerify(LegacyCommandContext& c) {
    if (!LegacyMemory::Fits(LegacyArea::Sd, 0, Start(c), Length(c))) {
        return OutOfRange();
    }
    if (!FitsOtp(LegacyArea::Otp, Start(c), Length(c))) {
        return GangOutOfRange(c);
    }
    std::vector<uint8_t> expected(Length(c));
    if (!c.memory.Read(LegacyArea::Sd, 0, Start(c), expected.data(), expected.size())) {
        return OutOfRange();
    }
    // Each chip is compared on its own, so the mask shows which ones differ from the SD storage.
    return Gang(c, [&](unsigned chip) {
        std::vector<uint8_t> bytes(expected.size());
        return c.memory.Read(LegacyArea::Otp, chip, Start(c), bytes.data(), bytes.size()) &&
               bytes == expected;
    });
}

// A chip is secured once the first byte of its information block is programmed to 0.
ScsiOutcome QuickSecure(LegacyCommandContext& c) {
    return Gang(c, [&](unsigned chip) {
        // Starts as not secured; a blank information block also reads 0xFF and fails the check.
        uint8_t flag = 0xFF;
        return c.memory.Read(LegacyArea::OtpInfo, chip, 0, &flag, 1) && flag == 0x00;
    });
}

// 0xFD 0x3A: the chips' information blocks must hold the data phase (body id and lot) at the word
// address of bytes 2-5.
ScsiOutcome IdCheck(LegacyCommandContext& c) {
    const uint8_t* data = Outgoing(c);
    // With nothing to compare, the enabled chips pass, except those set to fail.
    if (data == nullptr || c.length == 0) {
        return Gang(c, [](unsigned) { return true; });
    }
    const uint64_t offset = uint64_t{Start(c)} * 2;
    const uint32_t n = DataLength(c);
    return Gang(c, [&](unsigned chip) {
        // Sized by the data phase, not by the block alone, so a large named length cannot enlarge
        // it.
        std::vector<uint8_t> bytes(n);
        return c.memory.Read(LegacyArea::OtpInfo, chip, offset, bytes.data(), n) &&
               std::equal(bytes.begin(), bytes.end(), data);
    });
}

// Fill overwrites instead of ANDing, so unlike programming this can turn 0 bits back to 1. Byte 12
// is the value written.
ScsiOutcome EraseInfo(LegacyCommandContext& c) {
    return Gang(c, [&](unsigned chip) {
        return c.memory.Fill(LegacyArea::OtpInfo, chip, Start(c), c.cdb[12], Length(c));
    });
}

// Clears the main OTP only. The information block keeps its content, so a chip that QuickSecure
// accepts is still accepted afterwards.
ScsiOutcome MtpErase(LegacyCommandContext& c) {
    return Gang(c,
                [&](unsigned chip) { return c.memory.Fill(LegacyArea::Otp, chip, 0, 0xFF, kLegacyOtpSize); });
}

// Bank comparisons: byte 2 zero, bytes 3-5 start sector, bytes 7-9 sectors.
uint64_t CompareLength(const LegacyCommandContext& c) {
    return uint64_t{Be24(c.cdb + 7)} * kSector;
}

// Both memories belong to the board, not to a chip, so this neither depends on the enabled chips
// nor changes the failed mask.
ScsiOutcome CompareSdWithSpi(LegacyCommandContext& c) {
    const uint64_t offset = uint64_t{Be24(c.cdb + 3)} * kSector;
    if (!LegacyMemory::Fits(LegacyArea::Sd, 0, offset, CompareLength(c)) ||
        !LegacyMemory::Fits(LegacyArea::Spi, 0, offset, CompareLength(c))) {
        return OutOfRange();
    }
    std::vector<uint8_t> sd(CompareLength(c));
    std::vector<uint8_t> spi(sd.size());
    if (!c.memory.Read(LegacyArea::Sd, 0, offset, sd.data(), sd.size()) ||
        !c.memory.Read(LegacyArea::Spi, 0, offset, spi.data(), spi.size())) {
        return OutOfRange();
    }
    return sd == spi ? Good(0) : Check(0x0F, 0x03, 0x01);
}

// The chips' counterpart of the SD and SPI comparison: a mismatch becomes a bit of the failed
// mask, and the answer follows the gang rule.
ScsiOutcome CompareOtpWithSd(LegacyCommandContext& c) {
    const uint64_t offset = uint64_t{Be24(c.cdb + 3)} * kSector;
    if (!LegacyMemory::Fits(LegacyArea::Sd, 0, offset, CompareLength(c))) {
        return OutOfRange();
    }
    if (!FitsOtp(LegacyArea::Otp, offset, CompareLength(c))) {
        return GangOutOfRange(c);
    }
    std::vector<uint8_t> sd(CompareLength(c));
    if (!c.memory.Read(LegacyArea::Sd, 0, offset, sd.data(), sd.size())) {
        return OutOfRange();
    }
    return Gang(c, [&](unsigned chip) {
        std::vector<uint8_t> otp(sd.size());
        return c.memory.Read(LegacyArea::Otp, chip, offset, otp.data(), otp.size()) && otp == sd;
    });
}

ScsiOutcome Board(LegacyCommandContext& c) {
    const uint8_t sub = c.cdb[1];
    switch (sub) {
        case 0x00:
        case 0x01:
            c.state.led = sub == 0x00 ? 1 : 0;
            return Good(0);
        case 0x02:
            return StatusBlock(c);
        case 0x03:
            return Setting(c);
        // Two separate runs of sub-codes form one scale of steps: 0x04 to 0x08 give 0 to 4, and
        // 0x0D to 0x0F give 5 to 7.
        case 0x04:
        case 0x05:
        case 0x06:
        case 0x07:
        case 0x08:
            c.state.powerStep = sub - 0x04;
            return Good(0);
        case 0x0D:
        case 0x0E:
        case 0x0F:
            c.state.powerStep = sub - 0x0D + 5;
            return Good(0);
        case 0x09:
        case 0x0A:
            c.state.loopback = sub == 0x0A ? 1 : 0;
            return Good(0);
        case 0x0C:
            // Only recorded; StatusBlock hands it back in its first word.
            c.state.operationState = c.cdb[2];
            return Good(0);
        case 0x28:
            return ReadMemory(c);
        case 0x2A:
            return WriteMemory(c);
        case 0x34:
            return InfoProgram(c);
        case 0x35:
            return QuickBlank(c);
        case 0x36:
            return QuickVerify(c);
        case 0x37:
            return OtpProgram(c);
        case 0x38:
            return OtpRead(c);
        case 0x39:
            return BufferToOtp(c);
        case 0x3A:
            return IdCheck(c);
        case 0x3B:
            return EraseInfo(c);
        case 0x3C:
            return QuickSecure(c);
        case 0x3D:
            return MtpErase(c);
        case 0x40: {
            uint8_t reply[2];
            base::StoreLe16(reply, c.state.powerPin);
            return Reply(c, reply, sizeof reply);
        }
        case 0xF6:
            return CompareOtpWithSd(c);
        case 0xFC:
            return CompareSdWithSpi(c);
        default:
            return Check(0x05, 0x20, 0x00);
    }
}

std::string Hex32(const uint8_t* p) {
    return "0x" + base::HexUpper(base::LoadBe32(p), 8);
}

// The log's name of a board command with the fields that tell one run from another; empty for a
// sub-code without one.
std::string BoardCommandName(const uint8_t* cdb) {
    const uint8_t sub = cdb[1];
    // The same step numbers Board stores, so the log and the state agree: 0x0E is step 6 in both.
    if ((sub >= 0x04 && sub <= 0x08) || (sub >= 0x0D && sub <= 0x0F)) {
        return "POWER step=" + std::to_string(sub <= 0x08 ? sub - 0x04 : sub - 0x0D + 5);
    }
    // The raw fields of the block, not scaled: for INFO-PROGRAM the start is a sector, for
    // OTP-PROGRAM a byte address.
    const std::string range = " start=" + Hex32(cdb + 2) + " length=" + Hex32(cdb + 7);
    switch (sub) {
        case 0x02:
            return "STATUS";
        case 0x03:
            return "SETTING";
        case 0x0C:
            return "STATE " + std::to_string(cdb[2]);
        case 0x34:
            return "INFO-PROGRAM" + range;
        case 0x35:
            return "QUICK-BLANK" + range;
        case 0x36:
            return "QUICK-VERIFY" + range;
        case 0x37:
            return "OTP-PROGRAM" + range;
        case 0x38:
            return "OTP-READ" + range + " mode=" + std::to_string(cdb[11]);
        case 0x39:
            return "BUFFER-TO-OTP word=" + Hex32(cdb + 2);
        case 0x3A:
            return "ID-CHECK word=" + Hex32(cdb + 2);
        case 0x3B:
            return "INFO-ERASE" + range + " value=" + std::to_string(cdb[12]);
        case 0x3C:
            return "QUICK-SECURE" + range;
        case 0x3D:
            return "MTP-ERASE type=" + std::to_string(cdb[6]);
        default:
            return std::string();
    }
}

// The length is tested first, so bytes 14 and 15 are not read from a shorter block.
bool HasTag(const uint8_t* cdb, uint8_t length) {
    return length == 16 && cdb[14] == 'Q' && cdb[15] == 'V';
}

}  // namespace

// The order of the tests matters. The three standard commands are answered without a tag, and
// authentication is picked out before the switch on 0xF0 sub-codes, which would refuse 0xF0 as
// unknown.
ScsiOutcome RunLegacyCommand(LegacyCommandContext& c) {
    switch (c.cdb[0]) {
        case 0x00:
            return Good(0);
        case 0x12:
            return Inquiry(c);
        case 0x1A:
            return ModeSense(c);
        default:
            break;
    }
    if (!HasTag(c.cdb, c.cdbLength)) {
        return CheckInvalidField();
    }
    if (c.cdb[1] == 0xF0 && (c.cdb[0] == 0xFF || c.cdb[0] == 0xF0)) {
        return Authenticate(c);
    }
    if (c.cdb[0] == 0xF0) {
        switch (c.cdb[1]) {
            case 0x00:
                return DriveInfoTable(c);
            case 0x01:
                return UnitData(c);
            case 0x10: {
                std::vector<uint8_t> text(c.state.boardVersion.begin(), c.state.boardVersion.end());
                // Padded with zeros to at least 12 bytes: a 4-character version is followed by 8
                // zeros. A longer one is kept, and Reply cuts it to the buffer.
                text.resize(std::max<size_t>(text.size(), 12), 0);
                return Reply(c, text.data(), static_cast<uint32_t>(text.size()));
            }
            default:
                return Check(0x05, 0x20, 0x00);
        }
    }
    if (c.cdb[0] == 0xFD) {
        return Board(c);
    }
    return Check(0x05, 0x20, 0x00);
}

// Reads the block only and changes no state. It names a block even if RunLegacyCommand would
// refuse it.
std::string DecodeLegacyCommand(const uint8_t* cdb, uint8_t cdbLength) {
    switch (cdb[0]) {
        case 0x00:
            return "TEST-UNIT-READY";
        case 0x12:
            return "INQUIRY length=" + std::to_string(cdb[4]);
        case 0x1A:
            return "MODE-SENSE length=" + std::to_string(cdb[4]);
        default:
            break;
    }
    std::string text;
    if (cdb[1] == 0xF0 && (cdb[0] == 0xFF || cdb[0] == 0xF0)) {
        text = "AUTHENTICATE";
    } else if (cdb[0] == 0xF0 && cdb[1] == 0x00) {
        text = "DRIVE-INFO-TABLE";
    } else if (cdb[0] == 0xF0 && cdb[1] == 0x01) {
        text = "UNIT-DATA index=" + std::to_string(cdb[2]);
    } else if (cdb[0] == 0xFD && !BoardCommandName(cdb).empty()) {
        text = BoardCommandName(cdb);
    } else {
        // Keeps the raw codes for whatever has no name, including board sub-codes such as 0x28 for
        // which BoardCommandName gives an empty text.
        text = "LEGACY op=0x" + base::HexUpper(cdb[0], 2) + " sub=0x" + base::HexUpper(cdb[1], 2);
    }
    // Marks blocks that RunLegacyCommand answers with an invalid field; the standard commands have
    // returned above and need no tag.
    if (!HasTag(cdb, cdbLength)) {
        text += " bad-tag";
    }
    return text;
}

}  // namespace emulator
