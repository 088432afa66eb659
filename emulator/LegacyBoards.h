// The emulated legacy writer boards under an emulator root. Each board is a folder
// <root>/legacy/boards/<serial>/ with its state, memories and command log. Plugging a board also
// adds its units to a tree shaped like sysfs (<root>/legacy/sys) with one SCSI generic node per
// unit (<root>/legacy/dev/sgN, a file naming the board and unit), so the device layer finds
// emulated boards with the same lister it uses on real ones. Every change and every command runs
// under one lock on <root>/legacy. The folders of the tree are reached from the root (which may be
// named through a link) one name at a time, through descriptors, and never through a link: where
// one of the folders an operation uses is a link, the operation fails and says so, and nothing
// outside the root is read, written or removed. Of what else the tree may hold, only entries named
// as nodes and units are looked at and only regular files read: a link there is never followed, a
// fifo or a device never opened.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "emulator/Emulator.h"
#include "emulator/FolderFile.h"
#include "emulator/LegacyBoardState.h"
#include "emulator/LegacyMemory.h"
#include "emulator/UnpluggedFolder.h"
#include "emulator/WriterLock.h"

namespace emulator {

class LegacyBoards {
public:
    explicit LegacyBoards(std::string emulatorRoot);

    std::string Folder() const { return base_; }
    std::string SysfsRoot() const;
    std::string DevRoot() const;
    std::string BoardFolder(const std::string& serial) const { return base_ + "/boards/" + serial; }

    // A new board with fresh memories and its units in the tree; false when the serial is taken or
    // invalid. Plugs and unplugs run wholly under the lock, and a board's state file is what makes
    // it plugged: a plug writes it last; an unplug removes the units the state lists first (so that
    // one that succeeds leaves none of them for the programs to find, whatever the other boards'
    // states say, and one that cannot remove them fails and keeps the state), then the state, the
    // first thing of the board's folder. Each first clears what plugs and unplugs that were killed
    // left (see Sweep); an unplug that finds only such a folder of its serial removes it and
    // succeeds, and deadPlug then says so. Only "no such file" means a board is not there; any
    // other failure to read it is reported with its cause and changes nothing of the board's
    // folder. False, with the cause in error, where nothing was plugged or the lock cannot be had.
    bool Plug(const LegacyBoardState& initial, std::string* error = nullptr);
    bool Unplug(const std::string& serial, bool* deadPlug = nullptr, std::string* error = nullptr);
    // The plugged boards. A folder without a state (what a killed plug or unplug left) is no board
    // and passed over. What cannot be read (the boards' folder, a board's state, a link in the place
    // of a board's folder, never followed, or a file there) is left out, and error says what and
    // why; error is empty where everything was read.
    std::vector<LegacyBoardState> List(std::string* error = nullptr);
    bool GetState(const std::string& serial, LegacyBoardState& state);
    // Changes a plugged board's state (faults, failing chips, ...). False with the cause in error:
    // "no legacy board S is plugged" only where none is known to be there.
    bool Change(const std::string& serial, const std::function<void(LegacyBoardState&)>& change,
                std::string* error = nullptr);

    // One command block arriving on a unit node. A node that names no plugged board gives a
    // transport error.
    ScsiOutcome Execute(const std::string& node, const uint8_t* cdb, uint8_t cdbLength, Direction direction,
                        uint8_t* data, uint32_t length);

    // Raw memory access for tests and the tool: no command, no log, no faults. False with the cause
    // in error: "no legacy board S is plugged" only where none is known to be there, else what could
    // not be used (a memory file named with what stands there, see LegacyMemory.h).
    bool ReadMemory(const std::string& serial, LegacyArea area, unsigned chip, uint64_t offset, uint8_t* data,
                    uint64_t length, std::string* error = nullptr);
    bool WriteMemory(const std::string& serial, LegacyArea area, unsigned chip, uint64_t offset,
                     const uint8_t* data, uint64_t length, std::string* error = nullptr);

    std::vector<LogEntry> ReadLog(const std::string& serial);
    bool ClearLog(const std::string& serial);

private:
    struct ListedUnit {
        std::string serial;
        bool cdrom = false;
    };
    // Node numbers and the units the boards' states list for them.
    using Listed = std::map<int, ListedUnit>;
    // The open folders of the tree that an operation uses; one that is not there is not held.
    struct Tree;

    // Opens the boards' folder, with make making it and the root where they are missing. True,
    // without the folder where it is not there (and is not to be made); false with the cause in why.
    bool OpenBase(Tree& tree, bool make, std::string& why) const;
    // The same, below the boards' folder, for the boards', the nodes', the units' and the class
    // links' folders.
    bool OpenWholeTree(Tree& tree, bool make, std::string& why) const;
    // Takes the boards' lock and opens their folder and the boards'. False with the cause in why, or
    // with missing set where one of them or the lock file is not there.
    bool LockBoards(WriterLock& lock, Tree& tree, std::string& why, bool& missing) const;
    // Whether the folder of serial among the boards is there and no link, opened then (tree.board)
    // for its files to be opened relative to it; false with the cause in why, or with missing set
    // where nothing is there.
    bool LookAtBoardFolder(Tree& tree, const std::string& serial, std::string& why, bool& missing) const;
    // The files of the board's folder that tree holds open.
    emulator::Folder BoardFiles(const Tree& tree, const std::string& serial) const;
    // Both, for a valid serial (missing for any other).
    bool ReachBoard(const std::string& serial, WriterLock& lock, Tree& tree, std::string& why,
                    bool& missing) const;

    bool AddUnit(const Tree& tree, const LegacyBoardState& state, bool cdrom, int sg, std::string* error);
    void RemoveUnit(const Tree& tree, int sg);
    // Under the lock: removes the class links, nodes and units that the board's state lists and
    // that name the board (a link goes with its unit). False, with the cause in why, where one of
    // them cannot be read or removed; where one cannot be read, nothing is removed.
    bool RemoveOwnUnits(const Tree& tree, const LegacyBoardState& state, std::string& why);
    // Under the lock: removes the hidden folders, the boards' folders without a state, and every node,
    // unit and class link that no state lists, matched by what the node and the unit name (a unit
    // 1-N goes with the node sgN), never by numbers alone. deadOfSerial, when given, receives how the
    // folder of serial went where it was one without a state. Gives what the states list.
    // Entries of the boards' folder that are no folders are no boards and are left as they are; where
    // a board's folder or state cannot be read, or a link stands in a board's folder's place, no node
    // or unit is removed.
    Listed Sweep(const Tree& tree, const std::string& serial, RetiredFolder* deadOfSerial);
    // The lowest number that no state lists and no node, unit or link uses.
    int FreeSg(const Tree& tree, const Listed& listed) const;
    // Runs access on the memories of a plugged board under the lock; false with the cause in error.
    bool AccessMemory(const std::string& serial, std::string* error,
                      const std::function<bool(LegacyMemory& memory)>& access);

    std::string root_;  // the emulator's root
    std::string base_;
};

}  // namespace emulator
