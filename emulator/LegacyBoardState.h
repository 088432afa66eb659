// Everything an emulated legacy writer board keeps between commands, apart from its memories, and
// its state file (<board folder>/state, one key=value a line).
#pragma once

#include <cstdint>
#include <string>

#include "emulator/FolderFile.h"
#include "emulator/WriterState.h"

namespace emulator {

struct LegacyBoardState {
    std::string serial{};
    std::string vendor = "QUORVAN";
    std::string product = "USB-ALL-WRITER";
    std::string revision = "1.00";
    // INQUIRY bytes 32-43: the product revision and the identification word.
    std::string identification = "1.00QV-TOOLS";
    bool cdrom = false;  // a CD-ROM unit beside the disk unit, with the same serial
    uint8_t diskUnitIndex = 0;
    uint8_t cdromUnitIndex = 1;
    int diskSg = -1;
    int cdromSg = -1;
    uint16_t tableWord0 = 0x0001;
    uint16_t tableWord1 = 0x0002;
    uint16_t boardId = 0x0100;
    std::string boardVersion = "QVLB-V2.10";
    uint16_t powerPin = 0x0003;
    bool writeProtected = false;
    // The board's own view: LED, operation state, last power step, loopback.
    uint8_t led = 0;
    uint8_t operationState = 0;
    int powerStep = -1;
    uint8_t loopback = 0;
    // Chips that fail every gang operation, and the failed-chip mask of the last one.
    uint16_t failingChips = 0;
    uint16_t failedMask = 0;
    // Off: a gang command answers GOOD while any enabled chip still works (the status block tells
    // which failed). On: it answers CHECK CONDITION as soon as one enabled chip failed.
    bool checkOnAnyFailedChip = false;
    // Faults: CHECK CONDITION or transport error for matching commands, a wrong byte in the next
    // authentication answers, a failing drive-information table read.
    FaultRule senseFault{};
    FaultRule transportFault{};
    uint32_t wrongAnswer = 0;
    uint64_t sequence = 0;
};

namespace LegacyStateFile {
bool Save(const std::string& path, const LegacyBoardState& state, std::string* error = nullptr);
// As the writer's StateFile::Load: false with the cause in error, missing set where the file is
// known not to exist.
bool Load(const std::string& path, LegacyBoardState& state, std::string* error = nullptr,
          bool* missing = nullptr);
// The same for the state file of the board's open folder.
bool Save(const Folder& folder, const LegacyBoardState& state, std::string* error = nullptr);
bool Load(const Folder& folder, LegacyBoardState& state, std::string* error = nullptr,
          bool* missing = nullptr);
// Of the file name of the folder (a whole path with Folder::ByPath()).
bool SaveAt(const Folder& folder, const std::string& name, const LegacyBoardState& state, std::string* error);
bool LoadAt(const Folder& folder, const std::string& name, LegacyBoardState& state, std::string* error,
            bool* missing);
}  // namespace LegacyStateFile

}  // namespace emulator
