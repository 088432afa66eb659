#include "emulator/MemoryCommands.h"

#include <algorithm>

#include "platform/base/ByteOrder.h"
#include "platform/base/HexDigits.h"

namespace emulator {
namespace {

// Field layout shared by the family: bytes 2-5 address, 6 memory type, 7-8 sector count, 10-13 a
// second sector count (all big-endian).
uint32_t Address(const uint8_t* cdb) {
    return base::LoadBe32(cdb + 2);
}
uint8_t MemoryTypeOf(const uint8_t* cdb) {
    return cdb[6];
}
uint16_t Sectors(const uint8_t* cdb) {
    return base::LoadBe16(cdb + 7);
}
uint32_t LongSectors(const uint8_t* cdb) {
    return base::LoadBe32(cdb + 10);
}

std::string MemAddrText(const uint8_t* cdb) {
    return "mem=0x" + base::HexUpper(MemoryTypeOf(cdb), 2) + " addr=0x" + base::HexUpper(Address(cdb), 8);
}

// The bytes a data phase carries for a command of `sectors` sectors: what fits in both.
uint32_t PhaseBytes(const CommandContext& c, uint16_t sectors) {
    return static_cast<uint32_t>(std::min<uint64_t>(c.length, uint64_t{sectors} * kSectorSize));
}

std::string DecodeRead(const uint8_t* cdb) {
    return "READ " + MemAddrText(cdb) + " sectors=" + std::to_string(Sectors(cdb));
}

// The command covers its whole sector count; a shorter data phase receives what fits.
ScsiOutcome RunRead(CommandContext& c) {
    const uint16_t sectors = Sectors(c.cdb);
    const MemoryResult fits = c.memory.Check(MemoryTypeOf(c.cdb), Address(c.cdb), c.state.sectorOffset,
                                             uint64_t{sectors} * kSectorSize);
    if (fits != MemoryResult::Ok) {
        return FromMemory(fits, 0);
    }
    const uint32_t bytes = PhaseBytes(c, sectors);
    if (bytes == 0) {
        return Good(0);
    }
    const MemoryResult read =
        c.memory.Read(MemoryTypeOf(c.cdb), Address(c.cdb), c.state.sectorOffset, c.data, bytes);
    // A held power key shows in the status word, whatever the register space holds.
    constexpr uint32_t kStatusWord = 0xB1007FFC;
    if (read == MemoryResult::Ok && (c.state.modes & kModePowerKey) && MemoryTypeOf(c.cdb) == kMemRegisters &&
        Address(c.cdb) <= kStatusWord && kStatusWord - Address(c.cdb) < bytes) {
        c.data[kStatusWord - Address(c.cdb)] |= 0x02;
    }
    return FromMemory(read, bytes);
}

std::string DecodeWrite(const uint8_t* cdb) {
    return "WRITE " + MemAddrText(cdb) + " sectors=" + std::to_string(Sectors(cdb)) +
           " length-sectors=" + std::to_string(LongSectors(cdb));
}

// Writes what the data phase carries, at most the sector count.
ScsiOutcome RunWrite(CommandContext& c) {
    const uint16_t sectors = Sectors(c.cdb);
    const MemoryResult fits = c.memory.Check(MemoryTypeOf(c.cdb), Address(c.cdb), c.state.sectorOffset,
                                             uint64_t{sectors} * kSectorSize);
    if (fits != MemoryResult::Ok) {
        return FromMemory(fits, 0);
    }
    if (MemoryTypeOf(c.cdb) == kMemIdentification) {
        return FromMemory(MemoryResult::ReadOnly, 0);
    }
    const uint32_t bytes = PhaseBytes(c, sectors);
    if (bytes == 0) {
        return Good(0);
    }
    return FromMemory(
        c.memory.Program(MemoryTypeOf(c.cdb), Address(c.cdb), c.state.sectorOffset, c.data, bytes), bytes);
}

std::string DecodeErase(const uint8_t* cdb) {
    return "ERASE " + MemAddrText(cdb);
}

ScsiOutcome RunErase(CommandContext& c) {
    if (MemoryTypeOf(c.cdb) != kMemFlash) {
        return CheckInvalidField();
    }
    return FromMemory(c.memory.EraseBlock(Address(c.cdb)), 0);
}

std::string DecodeJump(const uint8_t* cdb) {
    return "JUMP addr=0x" + base::HexUpper(Address(cdb), 8);
}

ScsiOutcome RunJump(CommandContext& c) {
    c.state.lastJump = Address(c.cdb);
    ++c.state.jumpCount;
    return Good();
}

std::string DecodeReset(const uint8_t*) {
    return "RESET";
}

// The writer restarts: it leaves the bus for a few enumerations.
ScsiOutcome RunReset(CommandContext& c) {
    if (!Restart(c.state, c.memory, c.state.resetAbsence)) {
        return FromMemory(MemoryResult::IoError, 0);
    }
    return Good();
}

std::string DecodeBootHeader(const uint8_t* cdb) {
    return "BOOTHEADER " + MemAddrText(cdb) + " sectors=" + std::to_string(Sectors(cdb)) +
           " length-sectors=" + std::to_string(LongSectors(cdb));
}

constexpr uint32_t kBootHeaderOffsetField = 0x110;

// Keeps the header and takes the sector offset of memory type 0x83 from it. A header too short to
// hold the offset is refused and changes nothing.
ScsiOutcome RunBootHeader(CommandContext& c) {
    const uint32_t bytes = PhaseBytes(c, Sectors(c.cdb));
    if (bytes < kBootHeaderOffsetField + 4) {
        return CheckInvalidField();
    }
    if (!c.memory.SaveBootHeader(c.data, bytes)) {
        return FromMemory(MemoryResult::IoError, 0);
    }
    c.state.sectorOffset = base::LoadLe32(c.data + kBootHeaderOffsetField);
    return Good(bytes);
}

const CommandHandler kHandlers[] = {
    {0xFF, 0x28, Direction::In, DecodeRead, RunRead},
    {0xFF, 0x2A, Direction::Out, DecodeWrite, RunWrite},
    {0xFF, 0x20, Direction::None, DecodeErase, RunErase},
    {0xFF, 0xFF, Direction::None, DecodeJump, RunJump},
    {0xFF, 0xFE, Direction::None, DecodeReset, RunReset},
    {0xFF, 0x51, Direction::Out, DecodeBootHeader, RunBootHeader},
};

}  // namespace

std::span<const CommandHandler> MemoryCommandHandlers() {
    return kHandlers;
}

}  // namespace emulator
