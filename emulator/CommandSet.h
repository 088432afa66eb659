// Command dispatch: one handler per (opcode, sub-code). A command family lives in a source file of
// its own and contributes its handlers to the table in CommandSet.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "emulator/Emulator.h"
#include "emulator/SenseCodes.h"
#include "emulator/WriterMemory.h"

namespace emulator {

// What a handler works on: the writer's state (saved after the command) and memories, the command
// block, and the data phase (length 0 when there is none or it goes the wrong way).
struct CommandContext {
    WriterState& state;
    WriterMemory& memory;
    const uint8_t* cdb;
    uint8_t* data;
    uint32_t length;
};

struct CommandHandler {
    uint8_t opcode;
    uint8_t subCode;
    Direction data;  // the direction of the command's data phase; None for commands without one
    std::string (*decode)(const uint8_t* cdb);
    ScsiOutcome (*run)(CommandContext& context);
};

// Outcomes shared by the handlers.
ScsiOutcome Good(uint32_t transferred = 0);
ScsiOutcome Check(uint8_t key, uint8_t asc, uint8_t ascq);
ScsiOutcome Check(const SenseCode& sense);
ScsiOutcome CheckInvalidField();  // 5/24/00
// Ok -> GOOD; out of range 5/21/00, bad memory type 5/24/00, read-only 7/27/00, I/O 4/44/00.
ScsiOutcome FromMemory(MemoryResult result, uint32_t transferred);

// The writer restarts: it stays away for the given number of enumerations and comes back with
// the firmware it was given to run after a restart, if any, else with the version of the firmware
// image that the download in its application area carries (see DownloadParts.h), else with the
// version it had. False, with the state as it was and nothing staged, when the application area
// cannot be read (a firmware image outside the flash included) or the identification block cannot
// be staged.
bool Restart(WriterState& state, WriterMemory& memory, uint32_t absence);

// While a writer is away after a restart its folder holds this file, so that a watcher of the
// folder sees the writer go at the restart and come back when its absence is over, as the
// enumerations of a real writer's bus would show it.
inline constexpr char kRestartingMark[] = "restarting";
// Makes or removes the mark in a writer's open folder; false, with the cause, where that fails.
bool MarkRestarting(const Folder& folder, bool restarting, std::string* error = nullptr);

class CommandSet {
public:
    static const CommandHandler* Find(const uint8_t* cdb);
    // The log's decoded form of a command block.
    static std::string Decode(const uint8_t* cdb);
    // Checks the tag, finds the handler, fits the data phase to the handler's direction and runs it.
    static ScsiOutcome Run(WriterState& state, WriterMemory& memory, const uint8_t* cdb, Direction direction,
                           uint8_t* data, uint32_t length);
};

}  // namespace emulator
