// Everything a plugged writer keeps between commands and between runs, apart from its memories.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// Mode flags of a writer.
enum : uint32_t {
    // Running its boot loader: the identification probe fails.
    kModeIsp = 0x1,
    // The power key is held: bit 1 of the status word's first byte reads as set.
    kModePowerKey = 0x2,
};

// What the writer keeps of the boot header and boot loader it was given.
enum class StoredImage { BootHeader, BootLoader };

// The stepped operations whose timing can be set.
enum class TimedOperation { ChipErase, BootHeader, BootLoader };

// What the start reply of a stepped operation announces, and after how many polls the writer
// reports done.
struct StepTiming {
    uint16_t polls = 10;
    uint16_t pollMs = 1000;
    uint16_t doneAfter = 3;
};

// The on-line process as the writer plays it: the start reply's poll count, poll time, pause and
// first pause; one status index per poll, after which the polls report done; the finish reply's
// result index. Any byte or word value is kept, inside the tables or not.
struct OnlineScript {
    uint16_t polls = 10;
    uint16_t pollMs = 1000;
    uint16_t pause = 0;
    uint16_t firstPause = 0;
    std::vector<uint8_t> statuses{};
    uint16_t result = 255;
    // Enumerations the writer stays away for after the finish step; unset: its reset absence.
    std::optional<uint32_t> absent{};
    // The time-tag record the writer leaves in its register space (at kTimeTagAddress) when the
    // process finishes; empty: the register space is left alone.
    std::vector<uint8_t> timeTags{};
};

// Where the on-line process leaves its time tags.
inline constexpr uint32_t kTimeTagAddress = 0xB1007E00;

// A fault in the replies of the stepped operations; stays armed until cleared.
struct StepFault {
    enum class Kind { None, WrongEcho, NeverDone };
    Kind kind = Kind::None;
    uint8_t step = 0;  // WrongEcho: the step whose reply echoes another step number
    int subCode = -1;  // limits the fault to one step sub-code; -1 matches any

    bool Matches(Kind k, uint8_t stepSubCode) const {
        return kind == k && (subCode < 0 || subCode == stepSubCode);
    }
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
    // Matching commands answer GOOD and are not carried out, as a writer that loses a command.
    FaultRule dropFault;
    // The firmware version the writer runs after its next restart (a reset or the end of the
    // on-line process), as after a firmware download; 0: it keeps its version.
    uint16_t firmwareAfterReset = 0;
    // Sequence number of the last logged command.
    uint64_t sequence = 0;

    StepTiming eraseTiming{};
    StepTiming bootHeaderTiming{};
    StepTiming bootLoaderTiming{};
    OnlineScript online{};
    StepFault stepFault{};
    // The stepped operation in progress: its step sub-code (0 when none), the polls answered
    // since its start, and whether it has reported done.
    uint8_t stepOperation = 0;
    uint32_t stepPolls = 0;
    bool stepDone = false;
    // A boot header or boot loader has arrived and waits for its steps.
    bool bootHeaderPending = false;
    bool bootLoaderPending = false;
};

}  // namespace emulator
