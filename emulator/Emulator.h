// The software writer. Each plugged writer is a folder <root>/<serial>/ holding its state and its
// memories in files, so that separate processes (a test, the programs, the command-line tool)
// see one writer. Every command runs atomically under a lock on that folder.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emulator/WriterState.h"

namespace emulator {

// The root named by FUSEWRIGHT_EMULATOR; empty when it is not set.
std::string RootFromEnvironment();

struct WriterIdentity {
    std::string serial{};
    std::string vendor = "QUORVAN";
    std::string product = "USB-MSDC_DISK_A";
    uint16_t hub = 1;
    uint16_t port = 1;
    std::string folder{};  // the writer's folder (filled in by Enumerate)
};

enum class Direction { None, In, Out };

// What the writer answered, with SCSI semantics.
struct ScsiOutcome {
    enum class Kind { Good, CheckCondition, TransportError } kind = Kind::Good;
    uint8_t senseKey = 0, asc = 0, ascq = 0;
    uint32_t transferred = 0;  // bytes moved in the data phase
    // Fixed-format sense data (response code 0x70) when kind is CheckCondition.
    std::array<uint8_t, 18> Sense() const;
};

// One line of a writer's command log (see CommandLog.h for the text form).
struct LogEntry {
    uint64_t sequence = 0;
    std::array<uint8_t, 16> cdb{};
    Direction direction = Direction::None;
    uint32_t length = 0;  // the data phase the caller offered
    std::string decoded;  // e.g. "READ mem=0x83 addr=0x0000FF00 sectors=128"
    ScsiOutcome outcome;
    std::string note;  // "injected", "absent" or empty
    std::string line;  // the whole line as logged
};

// A seam for tests: when set, every unplug (of a writer or a legacy board, and the clean-up of a
// plug that failed) calls it with the folder's path right after it let go of the lock that guards
// the serial, before it removes what it moved out of the serial's way; an empty function removes it.
// Only for tests, which set it while no other thread unplugs.
void SetUnplugHook(std::function<void(const std::string& folder)> hook);
// A seam for tests: when set, a plug of a writer calls it with the serial's folder after it made the
// hidden folder it builds the writer in, under the root's lock, before it makes the writer's files;
// an empty function removes it. Only for tests, which set it while no other thread plugs.
void SetPlugHook(std::function<void(const std::string& folder)> hook);

class PresenceMemo;
class WriterMemory;

class Emulator {
public:
    explicit Emulator(std::string root);

    const std::string& Root() const { return root_; }

    // Plugs a new writer with fresh memories; false when the serial is taken or the writer cannot
    // be made. The writer is built under a hidden name and shown by one rename to its serial's
    // folder, under the root's lock (see UnpluggedFolder.h), which every plug and unplug holds; each
    // first clears what operations that were killed left.
    bool Plug(const WriterIdentity& identity, std::string* error = nullptr);
    // Removes the writer and its folder (see RetireFolder in UnpluggedFolder.h). A folder at the
    // serial that is no whole writer is removed too, and deadPlug then says so. False, with the
    // cause, when nothing was plugged, the folder cannot be looked at or removed, or the writer's
    // lock cannot be taken (then nothing changes: a command in progress holds that lock).
    bool Unplug(const std::string& serial, std::string* error = nullptr, bool* deadPlug = nullptr);

    // The writers present now, in serial order. A writer that is restarting after a reset stays
    // absent for a set number of enumerations; each call counts one down.
    std::vector<WriterIdentity> Enumerate();

    // Runs one 16-byte command block. For Direction::In, data receives up to length bytes; for
    // Direction::Out, data holds length bytes. A writer that is not present gives TransportError.
    // A command the writer runs that answers CHECK CONDITION leaves the writer as it was, but for its
    // command log and the log's sequence number (an injected fault is used up all the same); one
    // whose change cannot be kept answers 04/44/00 and leaves it as well.
    ScsiOutcome Execute(const std::string& serial, const uint8_t cdb[16], Direction direction, uint8_t* data,
                        uint32_t length, uint32_t timeoutSeconds);

    // Plugs a writer with a chosen initial state (firmware, model, modes ...); the serial, vendor and
    // product are checked as for Plug.
    bool PlugWithState(const WriterState& initial, std::string* error = nullptr);

    // A name of a writer's or a legacy board's folder: refused when empty, starting with '.' (the
    // emulator's own names), or holding '/' or a control character.
    static bool IsValidName(const std::string& name);
    // A writer's serial names a folder under the root: a valid name other than that of the legacy
    // boards' folder there. Vendor and product texts hold no control character.
    static bool IsValidSerial(const std::string& serial);
    static bool IsValidText(const std::string& text);
    std::string FolderOf(const std::string& serial) const { return root_ + "/" + serial; }

    // Every plugged writer with its state, restarting ones included; counts nothing down. What
    // cannot be read (the root, a writer's folder or state, a link in the place of a writer's folder,
    // which is never followed, or a file there, which is no writer) is left out, and error says what
    // and why; error is empty where everything was read.
    std::vector<WriterState> List(std::string* error = nullptr);
    // Plugged and not restarting. Asked again while nothing changed the writer's state (other than
    // through this object), it answers from what the last look found, at the cost of two lstat calls;
    // a change by another process, an unplug included, is seen at once.
    bool IsPresent(const std::string& serial);
    bool GetState(const std::string& serial, WriterState& state, std::string* error = nullptr);

    // State setters; false (with a reason) when the writer is not plugged or the state cannot be saved.
    bool SetFirmware(const std::string& serial, uint16_t version, std::string* error = nullptr);
    bool SetModel(const std::string& serial, uint8_t model, std::string* error = nullptr);
    bool SetModes(const std::string& serial, uint32_t modes, std::string* error = nullptr);
    bool SetSectorOffset(const std::string& serial, uint32_t offset, std::string* error = nullptr);
    // Keeps the writer away for the next n enumerations from now.
    bool SetAbsentCount(const std::string& serial, uint32_t count, std::string* error = nullptr);
    // How many enumerations a reset keeps the writer away for (2 at plugging).
    bool SetResetAbsence(const std::string& serial, uint32_t count, std::string* error = nullptr);
    // Arms (count > 0) or clears (count 0) the CHECK CONDITION or the transport fault.
    bool SetSenseFault(const std::string& serial, const FaultRule& rule, std::string* error = nullptr);
    bool SetTransportFault(const std::string& serial, const FaultRule& rule, std::string* error = nullptr);
    // Arms or clears the lost-command fault: matching commands answer GOOD and do nothing.
    bool SetDropFault(const std::string& serial, const FaultRule& rule, std::string* error = nullptr);
    // The firmware version the writer comes back with after its next restart; 0 clears it.
    bool SetFirmwareAfterReset(const std::string& serial, uint16_t version, std::string* error = nullptr);

    // The stepped operations: the timing chip erase, boot header and boot loader announce, the
    // on-line process's script, and the step fault (cleared with kind None).
    bool SetStepTiming(const std::string& serial, TimedOperation operation, const StepTiming& timing,
                       std::string* error = nullptr);
    bool SetOnlineScript(const std::string& serial, const OnlineScript& script, std::string* error = nullptr);
    bool SetStepFault(const std::string& serial, const StepFault& fault, std::string* error = nullptr);
    // Sets or clears one mode flag (kModeIsp, kModePowerKey), leaving the others.
    bool SetMode(const std::string& serial, uint32_t mode, bool on, std::string* error = nullptr);
    // Writes the factory's calibration record into the package area, or erases the package area
    // (a writer that was never calibrated).
    bool SetCalibration(const std::string& serial, bool present, std::string* error = nullptr);

    // Raw memory access for tests and the tool, in the type's own units (sectors for 0x83): no
    // command, no log, no faults. Writes set bytes exactly (no NOR rule, the identification block
    // is writable; writing it updates the firmware version and model in the state).
    bool ReadMemory(const std::string& serial, uint8_t type, uint64_t address, uint8_t* data, uint32_t length,
                    std::string* error = nullptr);
    bool WriteMemory(const std::string& serial, uint8_t type, uint64_t address, const uint8_t* data,
                     uint32_t length, std::string* error = nullptr);
    // The data of the last boot header parsed; empty before any. Where it cannot be read, empty
    // with the cause in error (left as it is otherwise).
    std::vector<uint8_t> BootHeader(const std::string& serial, std::string* error = nullptr);
    // The boot header or boot loader the writer keeps (the data of its last 0xF8 0x10 or 0x12
    // command); empty before any. Where it cannot be read, as above.
    std::vector<uint8_t> StoredData(const std::string& serial, StoredImage image,
                                    std::string* error = nullptr);

    // Puts a chip with these bytes into the writer's socket (see ChipSocket.h); no bytes take it out.
    bool SetChip(const std::string& serial, const std::vector<uint8_t>& bytes, std::string* error = nullptr);

    // The command log, oldest first, and clearing it (sequence numbers go on counting). A log that
    // is not there is empty; one that cannot be read gives no entries and the cause in error. Of a
    // long log only the latest lines are read (see CommandLog::Read): older, when given, receives
    // how many bytes of the log before them are left out.
    std::vector<LogEntry> ReadLog(const std::string& serial, std::string* error = nullptr,
                                  uint64_t* older = nullptr);
    bool ClearLog(const std::string& serial, std::string* error = nullptr);

    // Standalone mode: the writer programs chips on its own from the set-up a download left in its
    // application area. Each chip takes one program from the program-limit bitmap (its highest set
    // bit is cleared) and, when the set-up has serial numbers, the next unused one: with N serial
    // numbers and k programs left before the chip, serial number N - k. Stops early when no program
    // is left. Without a program limit the chips use nothing up.
    struct ProgrammedChip {
        std::string serial;  // hexadecimal, most significant byte first; empty without one
    };
    struct StandaloneRun {
        std::vector<ProgrammedChip> chips;
        bool limited = false;  // the set-up has a program limit
        uint32_t programsLeft = 0;
    };
    // False (with a reason) when the writer is not plugged, holds no download or its flash cannot be
    // read or written (the file named with the system's error). A chip whose serial number cannot
    // be read uses up no program; run then holds the chips programmed before it. programmed, when
    // given, is called with each chip as soon as it is programmed (its program used up), so that a
    // run ended on the way has shown what it used up.
    bool ProgramChips(const std::string& serial, uint32_t count, StandaloneRun& run,
                      std::string* error = nullptr,
                      const std::function<void(const ProgrammedChip& chip)>& programmed = {});

private:
    using Action = std::function<bool(WriterState& state, WriterMemory& memory, std::string* error)>;
    // Runs an action on a plugged writer under its lock; saves the state afterwards when asked
    // and the action succeeded. Before that save the restarting mark (see CommandSet.h) is made or
    // removed as the new state says; a mark that cannot be set fails the action, and a save that
    // fails after it puts the mark back. An identification block the action staged (see
    // WriterMemory) replaces the block once the state is saved, and goes where the action, the mark
    // or the save failed; a block that cannot replace the old one puts the state (and the mark)
    // back as it was, so that a failure leaves the files as they were. Keeps the presence memo of
    // the writer up to date; with remember, starts one for it. Where given, settled is called with
    // the result after all that, still under the lock.
    // Only a writer known not to be there is absent ("no writer S is plugged", and absent set); any
    // other failure gives its cause.
    bool WithWriter(const std::string& serial, bool save, const Action& action, std::string* error,
                    bool remember = false, bool* absent = nullptr,
                    const std::function<void(bool kept)>& settled = {});

    std::string RootLockPath() const { return root_ + "/.lock"; }

    std::string root_;
    // Shared by copies: what it holds is about the files under the root, not about this object.
    std::shared_ptr<PresenceMemo> presence_;
};

}  // namespace emulator
