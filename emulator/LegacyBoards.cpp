#include "emulator/LegacyBoards.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <optional>

#include "emulator/CommandLog.h"
#include "emulator/CommandSet.h"
#include "emulator/LegacyCommands.h"
#include "emulator/UnpluggedFolder.h"
#include "emulator/WriterLock.h"
#include "platform/base/FullIo.h"
#include "platform/base/RegularFile.h"
#include "platform/base/ScopedFd.h"
#include "platform/scsi/ScsiAccess.h"

namespace emulator {
namespace fs = std::filesystem;
namespace {

void SetError(std::string* error, const std::string& text) {
    if (error) {
        *error = text;
    }
}

// Makes folder and the folders above it that are missing, up to the emulator's root, which the
// folder lies in: a link in the place of one of them is no folder and is not followed, while the
// root is (it may be named through a link). 0, or the errno of the call that failed.
int MakeFolders(const std::string& folder, const std::string& root) {
    struct stat st {};
    if (folder.size() <= root.size()) {
        if (::stat(root.c_str(), &st) == 0) {
            return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
        }
        if (errno != ENOENT) {
            return errno;
        }
        std::error_code ec;
        fs::create_directories(root, ec);
        return ec.value();
    }
    int cause = LookAt(folder, st);
    if (cause == ENOENT) {
        cause = MakeFolders(fs::path(folder).parent_path().string(), root);
        if (cause != 0) {
            return cause;
        }
        if (::mkdir(folder.c_str(), 0755) == 0) {
            return 0;
        }
        cause = errno;
        if (cause != EEXIST) {
            return cause;
        }
        cause = LookAt(folder, st);  // made meanwhile by another plug
    }
    return cause == 0 && !S_ISDIR(st.st_mode) ? ENOTDIR : cause;
}

// Makes a folder of the tree as above; false with "cannot make <folder>: <the system's error
// text>" in why.
bool MakeTreeFolder(const std::string& folder, const std::string& root, std::string& why) {
    if (const int cause = MakeFolders(folder, root); cause != 0) {
        why = "cannot make " + folder + ": " + std::strerror(cause);
        return false;
    }
    return true;
}

// Writes a small file of the tree under the emulator's root, making its folders; false with the
// step and its cause in why.
bool WriteText(const fs::path& file, const std::string& text, const std::string& root, std::string& why) {
    if (!MakeTreeFolder(file.parent_path().string(), root, why)) {
        return false;
    }
    base::ScopedFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.Valid() || !base::WriteFull(fd.Get(), text.data(), text.size()) || !fd.Close()) {
        why = "cannot write " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

ScsiOutcome Transport() {
    ScsiOutcome outcome;
    outcome.kind = ScsiOutcome::Kind::TransportError;
    return outcome;
}

// What an entry of the boards' folder is, seen under the lock. A board's folder without a state
// file is what a plug or an unplug that was killed left: the state is the last thing a plug makes
// and the first of the folder an unplug removes. An entry that is no folder is no board's.
enum class Entry { Board, Dead, NoBoard, Unknown };
Entry LookAtBoard(const std::string& folder, LegacyBoardState& state, std::string& why) {
    struct stat st {};
    const int cause = LookAt(folder, st);
    if (cause == ENOENT || (cause == 0 && !S_ISDIR(st.st_mode))) {
        return Entry::NoBoard;
    }
    if (cause != 0) {
        why = "cannot read " + folder + ": " + std::strerror(cause);
        return Entry::Unknown;
    }
    bool missing = false;
    if (LegacyStateFile::Load(folder + "/state", state, &why, &missing)) {
        return Entry::Board;
    }
    return missing ? Entry::Dead : Entry::Unknown;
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

// A small file of the tree (a node, a unit's serial). cause is 0 where it was read, ENOENT where
// nothing is there, EINVAL where something else than a regular file is (a link, a fifo, a folder,
// a device: never opened, never read), and any other errno where it cannot be read now (a
// descriptor limit, say).
struct TreeFile {
    int cause = 0;
    std::vector<std::string> lines;
};

// Node and serial files are a serial (a folder's name, at most NAME_MAX bytes) and a line more.
constexpr size_t kTreeFileLimit = 4096;

// The first count lines of a small file of the tree, read only where it is a regular file: it is
// looked at first, its open follows no link and does not wait, and at most kTreeFileLimit bytes
// of it are read.
TreeFile ReadTreeFile(const fs::path& file, size_t count) {
    TreeFile read;
    struct stat st {};
    read.cause = LookAt(file.string(), st);
    if (read.cause == 0 && !S_ISREG(st.st_mode)) {
        read.cause = EINVAL;
    }
    if (read.cause != 0) {
        return read;
    }
    const base::ScopedFd fd = base::OpenRegularFile(file.c_str(), O_RDONLY | O_NOFOLLOW, &st);
    std::vector<uint8_t> bytes;
    if (!fd.Valid() ||
        !base::ReadOpenFile(
            fd.Get(), std::min<size_t>(static_cast<size_t>(std::max<off_t>(st.st_size, 0)), kTreeFileLimit),
            bytes)) {
        read.cause = errno == ELOOP || errno == EISDIR ? EINVAL : errno;
        return read;
    }
    const std::string text(bytes.begin(), bytes.end());
    for (size_t from = 0; read.lines.size() < count && from < text.size();) {
        const size_t end = std::min(text.find('\n', from), text.size());
        read.lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return read;
}

// The first lines of a small file of the tree: none where it is not there; nullopt where it is no
// regular file or cannot be read now, so that nothing is judged by it.
std::optional<std::vector<std::string>> Lines(const fs::path& file, size_t count) {
    const TreeFile read = ReadTreeFile(file, count);
    if (read.cause != 0 && read.cause != ENOENT) {
        return std::nullopt;
    }
    return read.lines;
}

// Whether the entry of a folder being listed is a folder itself, the entry not followed where it
// is a link (the type is the listing's where the file system gives one).
bool IsFolderEntry(const fs::directory_entry& entry) {
    std::error_code ec;
    return entry.symlink_status(ec).type() == fs::file_type::directory && !ec;
}

// Only "no such file" is known absence: a path whose look fails otherwise may be there.
bool Absent(const fs::path& path) {
    struct stat st {};
    return LookAt(path.string(), st) == ENOENT;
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
    root_ = emulatorRoot;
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
        if (!listed.contains(n) && Absent(fs::path(DevRoot()) / sg) &&
            Absent(fs::path(SysfsRoot()) / UsbFolder(n)) &&
            Absent(fs::path(SysfsRoot()) / "class" / "scsi_generic" / sg)) {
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
    std::string why;
    const bool ok = WriteText(usb / "busnum", "1\n", root_, why) &&
                    WriteText(usb / "devpath", n + "\n", root_, why) &&
                    WriteText(usb / "serial", state.serial + "\n", root_, why) &&
                    WriteText(scsi / "vendor", state.vendor + "\n", root_, why) &&
                    WriteText(scsi / "model", state.product + "\n", root_, why) &&
                    WriteText(scsi / "rev", state.revision + "\n", root_, why) &&
                    WriteText(scsi / "type", cdrom ? "5\n" : "0\n", root_, why) &&
                    WriteText(sgDir / "dev", "21:" + n + "\n", root_, why);
    if (!ok) {
        SetError(error, "cannot make the units of " + state.serial + ": " + why);
        return false;
    }
    const fs::path link = root / "class" / "scsi_generic" / ("sg" + n);
    fs::create_directory_symlink("../../../" + n + ":0:0:0", sgDir / "device", ec);
    if (!ec) {
        ec.assign(MakeFolders((root / "class" / "scsi_generic").string(), root_), std::generic_category());
    }
    if (!ec) {
        fs::create_directory_symlink(
            fs::path("../..") / UsbFolder(sg) / scsiRel / "scsi_generic" / ("sg" + n), link, ec);
    }
    if (ec) {
        SetError(error, "cannot make the links of " + state.serial + "'s sg" + n + ": " + ec.message());
        return false;
    }
    if (!WriteText(fs::path(DevRoot()) / ("sg" + n), state.serial + "\n" + (cdrom ? "1" : "0") + "\n", root_,
                   why)) {
        SetError(error, "cannot make the node of " + state.serial + ": " + why);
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

bool LegacyBoards::RemoveOwnUnits(const LegacyBoardState& state, std::string& why) {
    const fs::path sys = SysfsRoot();
    const std::string cannot = "cannot remove the units of " + state.serial + ": ";
    // First what is there and whose it is, then the removals, so that a unit that cannot be read
    // leaves every unit as it is.
    struct Unit {
        std::string node, link, folder;
        bool nodeOurs = false;
        bool folderOurs = false;
        bool folderThere = true;
    };
    std::vector<Unit> units;
    for (const auto& [sg, cdrom] : {std::pair{state.diskSg, false}, std::pair{state.cdromSg, true}}) {
        if (sg < 0) {
            continue;
        }
        const std::string n = "sg" + std::to_string(sg);
        Unit unit{DevRoot() + "/" + n, (sys / "class" / "scsi_generic" / n).string(),
                  (sys / UsbFolder(sg)).string()};
        const TreeFile node = ReadTreeFile(unit.node, 2);
        if (node.cause != 0 && node.cause != ENOENT && node.cause != EINVAL) {
            why = cannot + "cannot read " + unit.node + ": " + std::strerror(node.cause);
            return false;
        }
        unit.nodeOurs =
            node.cause == 0 && node.lines == std::vector<std::string>{state.serial, cdrom ? "1" : "0"};
        struct stat st {};
        const int look = LookAt(unit.folder, st);
        unit.folderThere = look != ENOENT;
        if (look == 0 && S_ISDIR(st.st_mode)) {
            const TreeFile named = ReadTreeFile(unit.folder + "/serial", 1);
            if (named.cause != 0 && named.cause != ENOENT && named.cause != EINVAL) {
                why = cannot + "cannot read " + unit.folder + "/serial: " + std::strerror(named.cause);
                return false;
            }
            unit.folderOurs = named.cause == 0 && named.lines == std::vector<std::string>{state.serial};
        } else if (look != 0 && look != ENOENT) {
            why = cannot + "cannot read " + unit.folder + ": " + std::strerror(look);
            return false;
        }
        units.push_back(unit);
    }
    const auto remove = [&](const std::string& path, bool tree) {
        std::error_code ec;
        if (tree) {
            fs::remove_all(path, ec);
        } else if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            ec.assign(errno, std::generic_category());
        }
        if (ec) {
            why = cannot + "cannot remove " + path + ": " + ec.message();
        }
        return !ec;
    };
    // The class link first: the programs' lister starts from it. It is the board's where its unit
    // is, or where no unit of that number is left.
    for (const Unit& unit : units) {
        if ((unit.folderOurs || !unit.folderThere) && !remove(unit.link, false)) {
            return false;
        }
    }
    for (const Unit& unit : units) {
        if ((unit.nodeOurs && !remove(unit.node, false)) || (unit.folderOurs && !remove(unit.folder, true))) {
            return false;
        }
    }
    return true;
}

LegacyBoards::Listed LegacyBoards::Sweep(const std::string& serial, RetiredFolder* deadOfSerial) {
    Listed listed;
    const std::string boards = base_ + "/boards";
    ClearHiddenFolders(root_, std::string(platform::scsi::kEmulatedBoardsFolder) + "/boards");
    std::error_code ec;
    std::vector<std::string> dead;
    // Only where every board's state was read is a node that none lists known to be no board's.
    bool known = true;
    for (fs::directory_iterator it(boards, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        LegacyBoardState state;
        std::string why;
        if (!Emulator::IsValidName(name)) {
            continue;
        }
        switch (LookAtBoard(it->path().string(), state, why)) {
            case Entry::Board:
                for (const auto& [sg, cdrom] :
                     {std::pair{state.diskSg, false}, std::pair{state.cdromSg, true}}) {
                    if (sg >= 0) {
                        listed.emplace(sg, ListedUnit{name, cdrom});
                    }
                }
                break;
            case Entry::Dead:
                dead.push_back(name);
                break;
            case Entry::NoBoard:
                break;  // left as it is
            case Entry::Unknown:
                known = false;
                break;
        }
    }
    if (ec && ec != std::errc::no_such_file_or_directory) {
        known = false;
    }
    for (const std::string& name : dead) {
        const RetiredFolder retired = RetireFolder(BoardFolder(name), [] {});
        if (deadOfSerial && name == serial) {
            *deadOfSerial = retired;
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
    // Only entries named as nodes are looked at, and only regular files among them read.
    for (fs::directory_iterator it(DevRoot(), ec), end; !ec && it != end; it.increment(ec)) {
        const int n = NumberAfter(it->path().filename().string(), "sg");
        if (n < 0) {
            continue;
        }
        const auto node = Lines(it->path(), 2);
        if (node && !(node->size() == 2 && ((*node)[1] == "0" || (*node)[1] == "1") &&
                      listedAs(n, (*node)[0], (*node)[1] == "1"))) {
            std::error_code removal;
            fs::remove(it->path(), removal);
        }
    }
    const fs::path usb = fs::path(SysfsRoot()) / "devices" / "legacy-usb";
    for (fs::directory_iterator it(usb, ec), end; !ec && it != end; it.increment(ec)) {
        const int n = NumberAfter(it->path().filename().string(), "1-");
        if (n < 0 || !IsFolderEntry(*it)) {
            continue;  // a link in a unit's place is not followed
        }
        const auto named = Lines(it->path() / "serial", 1);
        if (named && !(named->size() == 1 && listedAs(n, (*named)[0], std::nullopt))) {
            std::error_code removal;
            fs::remove_all(it->path(), removal);
        }
    }
    const fs::path links = fs::path(SysfsRoot()) / "class" / "scsi_generic";
    for (fs::directory_iterator it(links, ec), end; !ec && it != end; it.increment(ec)) {
        const int n = NumberAfter(it->path().filename().string(), "sg");
        if (n >= 0 && (!listed.contains(n) || Absent(fs::path(SysfsRoot()) / UsbFolder(n)))) {
            std::error_code removal;
            fs::remove(it->path(), removal);
        }
    }
    return listed;
}

bool LegacyBoards::Plug(const LegacyBoardState& initial, std::string* error) {
    if (!Emulator::IsValidName(initial.serial) || !Emulator::IsValidText(initial.vendor) ||
        !Emulator::IsValidText(initial.product) || !Emulator::IsValidText(initial.revision)) {
        SetError(error, "invalid serial number or texts");
        return false;
    }
    const std::string folder = BoardFolder(initial.serial);
    WriterLock lock;
    std::string why;
    if (!MakeTreeFolder(base_ + "/boards", root_, why) || !MakeTreeFolder(DevRoot(), root_, why) ||
        !MakeTreeFolder(SysfsRoot() + "/class/scsi_generic", root_, why) ||
        !lock.Acquire(base_, true, &why)) {
        SetError(error, "cannot plug legacy board " + initial.serial + ": " + why);
        return false;
    }
    // What plugs and unplugs that were killed left goes first, a dead folder of this serial too.
    const Listed listed = Sweep(initial.serial, nullptr);
    const std::string cannot = "cannot plug legacy board " + initial.serial + ": ";
    if (::mkdir(folder.c_str(), 0755) != 0) {
        const int cause = errno;
        LegacyBoardState plugged;
        switch (cause == EEXIST ? LookAtBoard(folder, plugged, why) : Entry::Unknown) {
            case Entry::Board:
                SetError(error, "board " + initial.serial + " is already plugged");
                break;
            case Entry::Dead:
                SetError(error, cannot + "what an earlier plug left at " + folder + " cannot be removed");
                break;
            case Entry::NoBoard:
                SetError(error, cannot + folder + " is no board's folder");
                break;
            case Entry::Unknown:
                SetError(error, cannot + (why.empty() ? "cannot make " + folder + ": " + std::strerror(cause)
                                                      : why));
                break;
        }
        return false;
    }
    LegacyBoardState state = initial;
    state.sequence = 0;
    Listed taken = listed;
    const auto addUnit = [&](bool cdrom, int& sg) {
        sg = FreeSg(taken);
        if (sg < 0) {
            SetError(error, "no free node number");
            return false;
        }
        taken.emplace(sg, ListedUnit{state.serial, cdrom});
        return AddUnit(state, cdrom, sg, error);
    };
    bool ok = addUnit(false, state.diskSg) && (!state.cdrom || addUnit(true, state.cdromSg));
    if (ok && !CommandLog(folder + "/commands.log").Clear()) {
        ok = false;
        SetError(error, "cannot make " + folder + "/commands.log: " + std::strerror(errno));
    }
    // The state comes last: it is what makes the board plugged.
    ok = ok && LegacyStateFile::Save(folder + "/state", state, error);
    if (!ok) {
        if (error) {
            *error = cannot + *error;
        }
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
    if (!Emulator::IsValidName(serial)) {
        SetError(error, "invalid serial number '" + serial + "'");
        return false;
    }
    const std::string folder = BoardFolder(serial);
    const std::string notPlugged = "no legacy board " + serial + " is plugged";
    const std::string cannot = "cannot unplug legacy board " + serial + ": ";
    WriterLock lock;
    std::string why;
    struct stat st {};
    if (LookAt(base_, st) == ENOENT) {
        SetError(error, notPlugged);
        return false;
    }
    if (!lock.Acquire(base_, true, &why)) {
        SetError(error, cannot + why);
        return false;
    }
    LegacyBoardState state;
    const Entry entry = LookAtBoard(folder, state, why);
    if (entry == Entry::Unknown) {
        SetError(error, cannot + why);
        return false;
    }
    // The units its state lists go first, whatever the other boards' states say, so that an unplug
    // that succeeds leaves none of them; one that cannot go fails the unplug and keeps the state.
    // Its state going is the board's unplug; the sweep then removes its folder, and what a plug or
    // an unplug that was killed left, as it would after an unplug that was killed right after that.
    if (entry == Entry::Board && !RemoveOwnUnits(state, why)) {
        SetError(error, cannot + why);
        return false;
    }
    if (entry == Entry::Board && ::unlink((folder + "/state").c_str()) != 0) {
        SetError(error, cannot + "cannot remove " + folder + "/state: " + std::strerror(errno));
        return false;
    }
    RetiredFolder dead;
    Sweep(serial, &dead);
    if (entry == Entry::NoBoard) {
        SetError(error, notPlugged);
        return false;
    }
    if (entry == Entry::Dead && !dead.nameFree) {
        SetError(error,
                 cannot + "what its plug left at " + folder + " cannot be removed" +
                     (dead.cause != 0 ? std::string(": ") + std::strerror(dead.cause) : std::string()));
        return false;
    }
    if (deadPlug) {
        *deadPlug = entry == Entry::Dead;
    }
    return true;
}

std::vector<LegacyBoardState> LegacyBoards::List(std::string* error) {
    std::vector<LegacyBoardState> boards;
    WriterLock lock;
    struct stat st {};
    if (LookAt(base_, st) == ENOENT) {
        return boards;
    }
    if (!lock.Acquire(base_, true, error)) {
        return boards;
    }
    std::string problems;
    std::error_code ec;
    for (fs::directory_iterator it(base_ + "/boards", ec), end; !ec && it != end; it.increment(ec)) {
        LegacyBoardState state;
        std::string why;
        if (!Emulator::IsValidName(it->path().filename().string())) {
            continue;
        }
        // A folder without a state is what a plug or an unplug that was killed left: no board, and
        // cleared by the next plug or unplug.
        switch (LookAtBoard(it->path().string(), state, why)) {
            case Entry::Board:
                boards.push_back(state);
                break;
            case Entry::Unknown:
                AddProblem(problems, why);
                break;
            case Entry::Dead:
            case Entry::NoBoard:
                break;
        }
    }
    if (ec && ec != std::errc::no_such_file_or_directory) {
        AddProblem(problems, "cannot read " + base_ + "/boards: " + ec.message());
    }
    SetError(error, problems);
    std::sort(boards.begin(), boards.end(), [](const auto& a, const auto& b) { return a.serial < b.serial; });
    return boards;
}

bool LegacyBoards::GetState(const std::string& serial, LegacyBoardState& state) {
    WriterLock lock;
    return Emulator::IsValidName(serial) && lock.Acquire(base_) &&
           LegacyStateFile::Load(BoardFolder(serial) + "/state", state);
}

bool LegacyBoards::Change(const std::string& serial, const std::function<void(LegacyBoardState&)>& change,
                          std::string* error) {
    WriterLock lock;
    LegacyBoardState state;
    const std::string path = BoardFolder(serial) + "/state";
    std::string why;
    // Only what is known not to be there makes the board not plugged: no lock file, no state.
    bool missing = !Emulator::IsValidName(serial);
    if (!missing && !lock.Acquire(base_, false, &why)) {
        missing = lock.Cause() == ENOENT;
    } else if (!missing && LegacyStateFile::Load(path, state, &why, &missing)) {
        change(state);
        if (LegacyStateFile::Save(path, state, &why)) {
            return true;
        }
    }
    SetError(error,
             missing ? "no legacy board " + serial + " is plugged" : "legacy board " + serial + ": " + why);
    return false;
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
    const TreeFile nodeFile = ReadTreeFile(node, 2);
    if (nodeFile.cause != 0 || nodeFile.lines.size() != 2 || !Emulator::IsValidName(nodeFile.lines[0])) {
        return Transport();
    }
    const std::string& serial = nodeFile.lines[0];
    const std::string& unit = nodeFile.lines[1];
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
    if (!Emulator::IsValidName(serial) || !lock.Acquire(base_)) {
        return {};
    }
    return CommandLog(BoardFolder(serial) + "/commands.log").Read();
}

bool LegacyBoards::ClearLog(const std::string& serial) {
    WriterLock lock;
    return Emulator::IsValidName(serial) && lock.Acquire(base_) &&
           CommandLog(BoardFolder(serial) + "/commands.log").Clear();
}

}  // namespace emulator
