#include "emulator/LegacyBoards.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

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

// Seen under the lock, a board's folder without a state file is what a plug or an unplug that was
// killed left: the state is the last thing a plug makes and the first an unplug removes.
bool IsDeadBoard(const std::string& folder) {
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::lstat((folder + "/state").c_str(), &st) != 0 && errno == ENOENT;
}

// The number N of a name "<prefix>N" (decimal digits only), or -1.
int NumberAfter(const std::string& name, const std::string& prefix) {
    int n = -1;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    if (name.size() <= prefix.size() || !name.starts_with(prefix) || *first == '+' ||
        std::from_chars(first, last, n).ptr != last) {
        return -1;
    }
    return n;
}

// The first lines of a small text file; nullopt where it is there but cannot be read now (a
// descriptor limit, say), so that nothing is judged by it.
std::optional<std::vector<std::string>> Lines(const fs::path& file, size_t count) {
    std::vector<std::string> lines;
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
        return errno == ENOENT ? std::optional(lines) : std::nullopt;
    }
    std::string line;
    while (lines.size() < count && std::getline(in, line)) {
        lines.push_back(line);
    }
    if (in.bad()) {
        return std::nullopt;
    }
    return lines;
}

bool Exists(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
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

int LegacyBoards::FreeSg(const Listed& listed) const {
    for (int n = 0; n < 100000; ++n) {
        const std::string sg = "sg" + std::to_string(n);
        if (!listed.contains(n) && !Exists(fs::path(DevRoot()) / sg) &&
            !Exists(fs::path(SysfsRoot()) / UsbFolder(n)) &&
            !Exists(fs::path(SysfsRoot()) / "class" / "scsi_generic" / sg)) {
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

LegacyBoards::Listed LegacyBoards::Sweep(const std::string& serial, bool* deadOfSerial) {
    Listed listed;
    const std::string boards = base_ + "/boards";
    ClearHiddenFolders(boards);
    std::error_code ec;
    std::vector<std::string> dead;
    // Only where every board's state was read is a node that none lists known to be no board's.
    bool known = true;
    for (fs::directory_iterator it(boards, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        LegacyBoardState state;
        if (!Emulator::IsValidSerial(name)) {
            continue;
        }
        if (LegacyStateFile::Load(it->path().string() + "/state", state)) {
            for (const auto& [sg, cdrom] : {std::pair{state.diskSg, false}, std::pair{state.cdromSg, true}}) {
                if (sg >= 0) {
                    listed.emplace(sg, ListedUnit{name, cdrom});
                }
            }
        } else if (IsDeadBoard(it->path().string())) {
            dead.push_back(name);
        } else {
            known = false;
        }
    }
    if (ec) {
        known = false;
    }
    for (const std::string& name : dead) {
        RetireFolder(BoardFolder(name), [] {});
        if (deadOfSerial && name == serial) {
            *deadOfSerial = true;
        }
    }
    // A node stays where a board's state lists its number and the node names that board and unit;
    // a unit stays where a state lists its number and the unit names that board. Anything else is
    // what a plug or an unplug that was killed left.
    const auto listedAs = [&listed](int n, const std::string& named, std::optional<bool> cdrom) {
        const auto found = listed.find(n);
        return found != listed.end() && found->second.serial == named &&
               (!cdrom || found->second.cdrom == *cdrom);
    };
    if (!known) {
        return listed;
    }
    for (fs::directory_iterator it(DevRoot(), ec), end; !ec && it != end; it.increment(ec)) {
        const int n = NumberAfter(it->path().filename().string(), "sg");
        const auto node = Lines(it->path(), 2);
        if (n >= 0 && node &&
            !(node->size() == 2 && ((*node)[1] == "0" || (*node)[1] == "1") &&
              listedAs(n, (*node)[0], (*node)[1] == "1"))) {
            std::error_code removal;
            fs::remove(it->path(), removal);
        }
    }
    const fs::path usb = fs::path(SysfsRoot()) / "devices" / "legacy-usb";
    for (fs::directory_iterator it(usb, ec), end; !ec && it != end; it.increment(ec)) {
        const int n = NumberAfter(it->path().filename().string(), "1-");
        const auto named = Lines(it->path() / "serial", 1);
        if (n >= 0 && named && !(named->size() == 1 && listedAs(n, (*named)[0], std::nullopt))) {
            std::error_code removal;
            fs::remove_all(it->path(), removal);
        }
    }
    const fs::path links = fs::path(SysfsRoot()) / "class" / "scsi_generic";
    for (fs::directory_iterator it(links, ec), end; !ec && it != end; it.increment(ec)) {
        const int n = NumberAfter(it->path().filename().string(), "sg");
        if (n >= 0 && !(listed.contains(n) && Exists(fs::path(SysfsRoot()) / UsbFolder(n)))) {
            std::error_code removal;
            fs::remove(it->path(), removal);
        }
    }
    return listed;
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
    std::string why;
    if (!lock.Acquire(base_, true, &why)) {
        SetError(error, "cannot plug legacy board " + initial.serial + ": " + why);
        return false;
    }
    // What plugs and unplugs that were killed left goes first, a dead folder of this serial too.
    const Listed listed = Sweep(initial.serial, nullptr);
    if (::mkdir(folder.c_str(), 0755) != 0) {
        SetError(error, errno == EEXIST ? "board " + initial.serial + " is already plugged"
                                        : "cannot plug legacy board " + initial.serial + ": cannot make " +
                                              folder + ": " + std::strerror(errno));
        return false;
    }
    LegacyBoardState state = initial;
    state.sequence = 0;
    Listed taken = listed;
    state.diskSg = FreeSg(taken);
    bool ok = state.diskSg >= 0 && AddUnit(state, false, state.diskSg, error);
    if (ok && state.cdrom) {
        taken.emplace(state.diskSg, ListedUnit{state.serial, false});
        state.cdromSg = FreeSg(taken);
        ok = state.cdromSg >= 0 && AddUnit(state, true, state.cdromSg, error);
    }
    // The state comes last: it is what makes the board plugged.
    ok = ok && CommandLog(folder + "/commands.log").Clear() &&
         LegacyStateFile::Save(folder + "/state", state, error);
    if (!ok) {
        RemoveUnit(state.diskSg);
        RemoveUnit(state.cdromSg);
        RetireFolder(folder, [&lock] { lock.Release(); });
    }
    return ok;
}

bool LegacyBoards::Unplug(const std::string& serial, bool* deadPlug, std::string* error) {
    if (deadPlug) {
        *deadPlug = false;
    }
    if (!Emulator::IsValidSerial(serial)) {
        SetError(error, "invalid serial number '" + serial + "'");
        return false;
    }
    const std::string folder = BoardFolder(serial);
    const std::string notPlugged = "no legacy board " + serial + " is plugged";
    WriterLock lock;
    std::string why;
    if (!Exists(base_)) {
        SetError(error, notPlugged);
        return false;
    }
    if (!lock.Acquire(base_, true, &why)) {
        SetError(error, "cannot unplug legacy board " + serial + ": " + why);
        return false;
    }
    LegacyBoardState state;
    const bool plugged = LegacyStateFile::Load(folder + "/state", state);
    // Its state going is the board's unplug; the sweep then removes its units, nodes and folder, as
    // it would after an unplug that was killed right after that.
    if (plugged && ::unlink((folder + "/state").c_str()) != 0) {
        SetError(error, "cannot unplug legacy board " + serial + ": cannot remove " + folder +
                            "/state: " + std::strerror(errno));
        return false;
    }
    bool dead = false;
    Sweep(serial, &dead);
    if (!plugged && !dead) {
        SetError(error, notPlugged);
        return false;
    }
    if (deadPlug) {
        *deadPlug = !plugged;
    }
    return true;
}

std::vector<LegacyBoardState> LegacyBoards::List(std::string* error) {
    std::vector<LegacyBoardState> boards;
    WriterLock lock;
    if (!Exists(base_)) {
        return boards;
    }
    if (!lock.Acquire(base_, true, error)) {
        return boards;
    }
    std::error_code ec;
    for (fs::directory_iterator it(base_ + "/boards", ec), end; !ec && it != end; it.increment(ec)) {
        LegacyBoardState state;
        if (Emulator::IsValidSerial(it->path().filename().string()) &&
            LegacyStateFile::Load(it->path().string() + "/state", state)) {
            boards.push_back(state);
        }
    }
    if (ec && ec != std::errc::no_such_file_or_directory) {
        SetError(error, "cannot read " + base_ + "/boards: " + ec.message());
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
    // The node is the board's only where the board's state lists it for that unit.
    const int sg = NumberAfter(node.substr(DevRoot().size() + 1), "sg");
    if (!LegacyStateFile::Load(folder + "/state", state) || (unit != "0" && unit != "1") ||
        sg != (unit == "1" ? state.cdromSg : state.diskSg)) {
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
