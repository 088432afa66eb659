// The emulated legacy writer boards under an emulator root. Each board is a folder
// <root>/legacy/boards/<serial>/ with its state, memories and command log. Plugging a board also
// adds its units to a tree shaped like sysfs (<root>/legacy/sys) with one SCSI generic node per
// unit (<root>/legacy/dev/sgN, a file naming the board and unit), so the device layer finds
// emulated boards with the same lister it uses on real ones. Every change and every command runs
// under one lock on <root>/legacy.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "emulator/Emulator.h"
#include "emulator/LegacyBoardState.h"
#include "emulator/LegacyMemory.h"

namespace emulator {

class LegacyBoards {
public:
    explicit LegacyBoards(std::string emulatorRoot);

    std::string Folder() const { return base_; }
    std::string SysfsRoot() const;
    std::string DevRoot() const;
    std::string BoardFolder(const std::string& serial) const { return base_ + "/boards/" + serial; }

    // A new board with fresh memories and its units in the tree; false when the serial is taken or
    // invalid. A plug runs wholly under the lock, so a board's folder without a state file is what a
    // plug that was killed left, never one in progress: a plug replaces it, and an unplug removes it
    // (deadPlug then says so), both with the units whose nodes name its serial.
    bool Plug(const LegacyBoardState& initial, std::string* error = nullptr);
    bool Unplug(const std::string& serial, bool* deadPlug = nullptr);
    std::vector<LegacyBoardState> List();
    bool GetState(const std::string& serial, LegacyBoardState& state);
    // Changes a plugged board's state (faults, failing chips, ...).
    bool Change(const std::string& serial, const std::function<void(LegacyBoardState&)>& change);

    // One command block arriving on a unit node. A node that names no plugged board gives a
    // transport error.
    ScsiOutcome Execute(const std::string& node, const uint8_t* cdb, uint8_t cdbLength, Direction direction,
                        uint8_t* data, uint32_t length);

    // Raw memory access for tests and the tool: no command, no log, no faults.
    bool ReadMemory(const std::string& serial, LegacyArea area, unsigned chip, uint64_t offset, uint8_t* data,
                    uint64_t length);
    bool WriteMemory(const std::string& serial, LegacyArea area, unsigned chip, uint64_t offset,
                     const uint8_t* data, uint64_t length);

    std::vector<LogEntry> ReadLog(const std::string& serial);
    bool ClearLog(const std::string& serial);

private:
    bool AddUnit(const LegacyBoardState& state, bool cdrom, int sg, std::string* error);
    void RemoveUnit(int sg);
    void RemoveUnitsOf(const std::string& serial);
    int FreeSg() const;

    std::string base_;
};

}  // namespace emulator
