#include "emulator/LegacyBoards.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "emulator/CommandLog.h"
#include "emulator/CommandSet.h"
#include "emulator/LegacyCommands.h"
#include "emulator/UnpluggedFolder.h"
#include "emulator/WriterLock.h"
#include "platform/scsi/ScsiAccess.h"

namespace emulator {
namespace fs = std::filesystem;
namespace {

void SetError(std::string* error, const std::string& text) {
    if (error) {
        *error = text;
    }
}

bool WriteText(const fs::path& file, const std::string& text) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

ScsiOutcome Transport() {
    ScsiOutcome outcome;
    outcome.kind = ScsiOutcome::Kind::TransportError;
    return outcome;
}

// Seen under the lock, a board's folder without a state file is what a plug that was killed left.
bool IsDeadPlug(const std::string& folder) {
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::lstat((folder + "/state").c_str(), &st) != 0 && errno == ENOENT;
}

// The USB device folder of a unit's node inside the tree.
std::string UsbFolder(int sg) {
    return "devices/legacy-usb/1-" + std::to_string(sg);
}

}  // namespace

LegacyBoards::LegacyBoards(std::string emulatorRoot) {
    while (emulatorRoot.size() > 1 && emulatorRoot.back() == '/') {
        emulatorRoot.pop_back();
    }
    base_ = emulatorRoot + "/" + platform::scsi::kEmulatedBoardsFolder;
}

std::string LegacyBoards::SysfsRoot() const {
    return base_ + "/" + platform::scsi::kEmulatedSysfsFolder;
}

std::string LegacyBoards::DevRoot() const {
    return base_ + "/" + platform::scsi::kEmulatedDevFolder;
}

int LegacyBoards::FreeSg() const {
    std::error_code ec;
    for (int n = 0; n < 100000; ++n) {
        if (!fs::exists(fs::path(DevRoot()) / ("sg" + std::to_string(n)), ec)) {
            return n;
        }
    }
    return -1;
}

// devices/legacy-usb/1-N/{busnum,devpath,serial}/1-N:1.0/hostN/targetN:0:0/N:0:0:0/{vendor,model,rev,
// type}/scsi_generic/sgN/dev, its device link, and class/scsi_generic/sgN; the node file names the
// board and the unit.
bool LegacyBoards::AddUnit(const LegacyBoardState& state, bool cdrom, int sg, std::string* error) {
    const fs::path root = SysfsRoot();
    const std::string n = std::to_string(sg);
    const fs::path usb = root / UsbFolder(sg);
    const fs::path scsiRel =
        fs::path("1-" + n + ":1.0") / ("host" + n) / ("target" + n + ":0:0") / (n + ":0:0:0");
    const fs::path scsi = usb / scsiRel;
    const fs::path sgDir = scsi / "scsi_generic" / ("sg" + n);
    std::error_code ec;
    const bool ok =
        WriteText(usb / "busnum", "1\n") && WriteText(usb / "devpath", n + "\n") &&
        WriteText(usb / "serial", state.serial + "\n") && WriteText(scsi / "vendor", state.vendor + "\n") &&
        WriteText(scsi / "model", state.product + "\n") && WriteText(scsi / "rev", state.revision + "\n") &&
        WriteText(scsi / "type", cdrom ? "5\n" : "0\n") && WriteText(sgDir / "dev", "21:" + n + "\n");
    if (!ok) {
        SetError(error, "cannot make the units of " + state.serial);
        return false;
    }
    fs::create_directory_symlink("../../../" + n + ":0:0:0", sgDir / "device", ec);
    fs::create_directories(root / "class" / "scsi_generic", ec);
    fs::create_directory_symlink(fs::path("../..") / UsbFolder(sg) / scsiRel / "scsi_generic" / ("sg" + n),
                                 root / "class" / "scsi_generic" / ("sg" + n), ec);
    if (ec ||
        !WriteText(fs::path(DevRoot()) / ("sg" + n), state.serial + "\n" + (cdrom ? "1" : "0") + "\n")) {
        SetError(error, "cannot make the node of " + state.serial);
        return false;
    }
    return true;
}

void LegacyBoards::RemoveUnit(int sg) {
    if (sg < 0) {
        return;
    }
    std::error_code ec;
    const std::string n = "sg" + std::to_string(sg);
    fs::remove(fs::path(SysfsRoot()) / "class" / "scsi_generic" / n, ec);
    fs::remove_all(fs::path(SysfsRoot()) / UsbFolder(sg), ec);
    fs::remove(fs::path(DevRoot()) / n, ec);
}

void LegacyBoards::RemoveUnitsOf(const std::string& serial) {
    std::vector<int> units;
    std::error_code ec;
    for (fs::directory_iterator it(DevRoot(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        int sg = -1;
        const char* digits = name.data() + 2;
        const char* last = name.data() + name.size();
        if (name.size() <= 2 || !name.starts_with("sg") || std::from_chars(digits, last, sg).ptr != last) {
            continue;
        }
        std::ifstream node(it->path(), std::ios::binary);
        std::string named;
        if (std::getline(node, named) && named == serial) {
            units.push_back(sg);
        }
    }
    for (const int sg : units) {
        RemoveUnit(sg);
    }
}

bool LegacyBoards::Plug(const LegacyBoardState& initial, std::string* error) {
    if (!Emulator::IsValidSerial(initial.serial) || !Emulator::IsValidText(initial.vendor) ||
        !Emulator::IsValidText(initial.product) || !Emulator::IsValidText(initial.revision)) {
        SetError(error, "invalid serial number or texts");
        return false;
    }
    std::error_code ec;
    fs::create_directories(base_ + "/boards", ec);
    fs::create_directories(DevRoot(), ec);
    fs::create_directories(fs::path(SysfsRoot()) / "class" / "scsi_generic", ec);
    const std::string folder = BoardFolder(initial.serial);
    WriterLock lock;
    // What a killed plug left goes first; clearing it lets go of the lock, so the plug starts again.
    for (bool cleared = false;; cleared = true) {
        if (!lock.Acquire(base_, true)) {
            SetError(error, "cannot lock " + base_);
            return false;
        }
        if (::mkdir(folder.c_str(), 0755) == 0) {
            break;
        }
        if (errno != EEXIST) {
            SetError(error, "cannot make " + folder + ": " + std::strerror(errno));
            return false;
        }
        if (cleared || !IsDeadPlug(folder)) {
            SetError(error, "board " + initial.serial + " is already plugged");
            return false;
        }
        RemoveUnitsOf(initial.serial);
        RetireFolder(folder, lock);
    }
    LegacyBoardState state = initial;
    state.sequence = 0;
    state.diskSg = FreeSg();
    bool ok = state.diskSg >= 0 && AddUnit(state, false, state.diskSg, error);
    if (ok && state.cdrom) {
        state.cdromSg = FreeSg();
        ok = state.cdromSg >= 0 && AddUnit(state, true, state.cdromSg, error);
    }
    ok = ok && CommandLog(folder + "/commands.log").Clear() &&
         LegacyStateFile::Save(folder + "/state", state, error);
    if (!ok) {
        RemoveUnit(state.diskSg);
        RemoveUnit(state.cdromSg);
        RetireFolder(folder, lock);
    }
    return ok;
}

bool LegacyBoards::Unplug(const std::string& serial, bool* deadPlug) {
    if (deadPlug) {
        *deadPlug = false;
    }
    if (!Emulator::IsValidSerial(serial)) {
        return false;
    }
    const std::string folder = BoardFolder(serial);
    WriterLock lock;
    LegacyBoardState state;
    if (!lock.Acquire(base_)) {
        return false;
    }
    const bool plugged = LegacyStateFile::Load(folder + "/state", state);
    const bool dead = !plugged && IsDeadPlug(folder);
    if (!plugged && !dead) {
        return false;
    }
    if (plugged) {
        RemoveUnit(state.diskSg);
        RemoveUnit(state.cdromSg);
    } else {
        RemoveUnitsOf(serial);
    }
    // As a writer's: the board's folder is moved out of its serial's way before it goes.
    const RetiredFolder retired = RetireFolder(folder, lock);
    if (deadPlug) {
        *deadPlug = dead;
    }
    return (retired.hadState || dead) && retired.nameFree;
}

std::vector<LegacyBoardState> LegacyBoards::List() {
    std::vector<LegacyBoardState> boards;
    WriterLock lock;
    if (!lock.Acquire(base_)) {
        return boards;
    }
    std::error_code ec;
    for (fs::directory_iterator it(base_ + "/boards", ec), end; !ec && it != end; it.increment(ec)) {
        LegacyBoardState state;
        if (LegacyStateFile::Load(it->path().string() + "/state", state)) {
            boards.push_back(state);
        }
    }
    std::sort(boards.begin(), boards.end(), [](const auto& a, const auto& b) { return a.serial < b.serial; });
    return boards;
}

bool LegacyBoards::GetState(const std::string& serial, LegacyBoardState& state) {
    WriterLock lock;
    return Emulator::IsValidSerial(serial) && lock.Acquire(base_) &&
           LegacyStateFile::Load(BoardFolder(serial) + "/state", state);
}

bool LegacyBoards::Change(const std::string& serial, const std::function<void(LegacyBoardState&)>& change) {
    WriterLock lock;
    LegacyBoardState state;
    const std::string path = BoardFolder(serial) + "/state";
    if (!Emulator::IsValidSerial(serial) || !lock.Acquire(base_) || !LegacyStateFile::Load(path, state)) {
        return false;
    }
    change(state);
    return LegacyStateFile::Save(path, state);
}

ScsiOutcome LegacyBoards::Execute(const std::string& node, const uint8_t* cdb, uint8_t cdbLength,
                                  Direction direction, uint8_t* data, uint32_t length) {
    // Only node files of this tree are looked at: "<dev root>/sg<digits>".
    const std::string prefix = DevRoot() + "/sg";
    if (cdb == nullptr || cdbLength < 6 || cdbLength > 16 || node.size() <= prefix.size() ||
        node.compare(0, prefix.size(), prefix) != 0 ||
        !std::all_of(node.begin() + static_cast<std::ptrdiff_t>(prefix.size()), node.end(),
                     [](char c) { return c >= '0' && c <= '9'; })) {
        return Transport();
    }
    WriterLock lock;
    if (!lock.Acquire(base_)) {
        return Transport();
    }
    std::ifstream nodeFile(node, std::ios::binary);
    std::string serial, unit;
    if (!std::getline(nodeFile, serial) || !std::getline(nodeFile, unit) ||
        !Emulator::IsValidSerial(serial)) {
        return Transport();
    }
    const std::string folder = BoardFolder(serial);
    LegacyBoardState state;
    if (!LegacyStateFile::Load(folder + "/state", state)) {
        return Transport();
    }
    if (data == nullptr) {
        length = 0;
    }
    uint8_t block[16] = {};
    std::copy(cdb, cdb + cdbLength, block);
    LogEntry entry;
    std::copy(block, block + 16, entry.cdb.begin());
    entry.direction = direction;
    entry.length = length;
    entry.decoded = DecodeLegacyCommand(block, cdbLength);
    ScsiOutcome outcome = Transport();
    if (state.transportFault.Matches(block)) {
        --state.transportFault.count;
        entry.note = "injected";
    } else if (state.senseFault.Matches(block)) {
        --state.senseFault.count;
        outcome = Check(state.senseFault.senseKey, state.senseFault.asc, state.senseFault.ascq);
        entry.note = "injected";
    } else {
        LegacyMemory memory(folder);
        LegacyCommandContext context{state, memory, block, cdbLength, unit == "1", direction, data, length};
        outcome = RunLegacyCommand(context);
    }
    entry.sequence = ++state.sequence;
    entry.outcome = outcome;
    CommandLog(folder + "/commands.log").Append(entry);
    LegacyStateFile::Save(folder + "/state", state);
    return outcome;
}

bool LegacyBoards::ReadMemory(const std::string& serial, LegacyArea area, unsigned chip, uint64_t offset,
                              uint8_t* data, uint64_t length) {
    WriterLock lock;
    LegacyBoardState state;
    return GetState(serial, state) && lock.Acquire(base_) &&
           LegacyMemory(BoardFolder(serial)).Read(area, chip, offset, data, length);
}

bool LegacyBoards::WriteMemory(const std::string& serial, LegacyArea area, unsigned chip, uint64_t offset,
                               const uint8_t* data, uint64_t length) {
    WriterLock lock;
    LegacyBoardState state;
    return GetState(serial, state) && lock.Acquire(base_) &&
           LegacyMemory(BoardFolder(serial)).Write(area, chip, offset, data, length);
}

std::vector<LogEntry> LegacyBoards::ReadLog(const std::string& serial) {
    WriterLock lock;
    if (!Emulator::IsValidSerial(serial) || !lock.Acquire(base_)) {
        return {};
    }
    return CommandLog(BoardFolder(serial) + "/commands.log").Read();
}

bool LegacyBoards::ClearLog(const std::string& serial) {
    WriterLock lock;
    return Emulator::IsValidSerial(serial) && lock.Acquire(base_) &&
           CommandLog(BoardFolder(serial) + "/commands.log").Clear();
}

}  // namespace emulator
