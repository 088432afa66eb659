// Everything a plugged writer keeps between commands and between runs, apart from its memories.
#pragma once

#include <cstdint>
#include <string>

namespace emulator {

// A fault armed for the next `count` commands that match; each matching command uses one.
struct FaultRule {
    uint32_t count = 0;
    // The sense a CHECK CONDITION fault answers with (unused for transport faults).
    uint8_t senseKey = 3, asc = 0x11, ascq = 0;
    // Limits the fault to one opcode and/or sub-code; -1 matches any.
    int opcode = -1;
    int subCode = -1;

    bool Matches(const uint8_t cdb[16]) const {
        return count > 0 && (opcode < 0 || cdb[0] == opcode) && (subCode < 0 || cdb[1] == subCode);
    }
};

// Mode flags of a writer. No command reads them yet; they are kept for the modes that later
// command families model.
enum : uint32_t {
    kModeIsp = 0x1,
    kModePowerKey = 0x2,
};

struct WriterState {
    std::string serial{};
    std::string vendor = "QUORVAN";
    std::string product = "USB-MSDC_DISK_A";
    uint16_t hub = 1;
    uint16_t port = 1;
    uint16_t firmware = 0x0100;
    uint8_t model = 0x21;
    uint32_t modes = 0;
    // Sector offset of memory type 0x83, from the last boot header parsed.
    uint32_t sectorOffset = 0;
    // Enumerations the writer still stays away for (restarting after a reset).
    uint32_t absentCount = 0;
    // How many enumerations a reset keeps the writer away for.
    uint32_t resetAbsence = 2;
    // The last jump command's address, and how many jumps were received.
    uint32_t lastJump = 0;
    uint32_t jumpCount = 0;
    uint32_t resetCount = 0;
    FaultRule senseFault;
    FaultRule transportFault;
    // Sequence number of the last logged command.
    uint64_t sequence = 0;
};

}  // namespace emulator
