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
#include "emulator/FolderFile.h"
#include "emulator/LegacyCommands.h"
#include "emulator/SenseCodes.h"
#include "emulator/StateFile.h"
#include "emulator/UnpluggedFolder.h"
#include "emulator/WriterLock.h"
#include "platform/TextFile.h"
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

// Why a folder of the tree at path cannot be reached or made: "<path> is a symbolic link, which is
// not followed" for a link, else "cannot open <path>: <the system's error text>" ("cannot make" for
// one that was to be made).
std::string Unreachable(const std::string& path, int cause, bool make) {
    if (cause == ELOOP) {
        return LinkNotFollowed(path);
    }
    return (make ? "cannot make " : "cannot open ") + path + ": " + std::strerror(cause);
}

// Opens (with make, making what is missing) the folder inside below the open folder at, whose path
// is atPath, without following a link (platform::OpenFolderBelow). True with the folder in fd, or
// without make where it is not there with fd invalid; false with the cause in why.
bool OpenTreeFolder(int at, const std::string& atPath, const std::string& inside, bool make,
                    base::ScopedFd& fd, std::string& why) {
    std::string failedAt;
    fd = platform::OpenFolderBelow(at, inside, false, 0755, &failedAt);
    if (!fd.Valid() && errno == ENOENT && make) {
        fd = platform::OpenFolderBelow(at, inside, true, 0755, &failedAt);  // made where missing only
    }
    if (fd.Valid() || (errno == ENOENT && !make)) {
        return true;
    }
    why = Unreachable(atPath + "/" + failedAt, errno, make);
    return false;
}

// The lstat of the entry name of an open folder: 0 where it is there (st filled in), else the errno.
// A folder not held (one that is not there) holds nothing: ENOENT.
int LookAtEntry(int folderFd, const std::string& name, struct stat& st) {
    if (folderFd < 0) {
        return ENOENT;
    }
    return ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

// Only "no such file" is known absence: an entry whose look fails otherwise may be there.
bool Absent(int folderFd, const std::string& name) {
    struct stat st {};
    return LookAtEntry(folderFd, name, st) == ENOENT;
}

// Removes the entry name of an open folder: a file or a link, or with tree a folder with what it
// holds (never through a link). True where nothing of that name is left.
bool RemoveEntry(int folderFd, const std::string& name, bool tree) {
    if (folderFd < 0) {
        return true;
    }
    if (tree) {
        return platform::RemoveFolderTree(folderFd, name);
    }
    return ::unlinkat(folderFd, name.c_str(), 0) == 0 || errno == ENOENT;
}

// Writes a small file name of the open folder of the tree at folder (its path); false with the
// step and its cause in why.
bool WriteText(const base::ScopedFd& folderFd, const std::string& folder, const std::string& name,
               const std::string& text, std::string& why) {
    base::ScopedFd fd(
        ::openat(folderFd.Get(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.Valid() || !base::WriteFull(fd.Get(), text.data(), text.size()) || !fd.Close()) {
        why = "cannot write " + folder + "/" + name + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Why an operation on a board failed: "no legacy board S is plugged" where it is known not to be
// there, else the cause.
std::string BoardFailure(const std::string& serial, bool missing, const std::string& why) {
    return missing ? "no legacy board " + serial + " is plugged" : "legacy board " + serial + ": " + why;
}

ScsiOutcome Transport() {
    ScsiOutcome outcome;
    outcome.kind = ScsiOutcome::Kind::TransportError;
    return outcome;
}

// What an entry of the boards' folder is, seen under the lock. A board's folder without a state
// file is what a plug or an unplug that was killed left: the state is the last thing a plug makes
// and the first of the folder an unplug removes. An entry that is no folder (File) is no board's,
// and a link is not followed; both are named as failures where the boards are listed. A link, as
// what cannot be read, may stand for a board: the sweep keeps what its state may list.
enum class Entry { Board, Dead, NoBoard, File, Link, Unknown };
// Where given, opened receives the board's folder, opened once (through no link) for its state.
Entry LookAtBoard(int boardsFd, const std::string& name, const std::string& folder, LegacyBoardState& state,
                  std::string& why, base::ScopedFd* opened = nullptr) {
    struct stat st {};
    const int cause = LookAtEntry(boardsFd, name, st);
    if (cause == 0 && S_ISLNK(st.st_mode)) {
        why = Unreachable(folder, ELOOP, false);
        return Entry::Link;
    }
    if (cause == ENOENT) {
        return Entry::NoBoard;
    }
    if (cause == 0 && !S_ISDIR(st.st_mode)) {
        why = NotAFolder(folder);
        return Entry::File;
    }
    if (cause != 0) {
        why = "cannot read " + folder + ": " + std::strerror(cause);
        return Entry::Unknown;
    }
    // Its state read relative to the folder, opened once, through no link.
    base::ScopedFd board = platform::OpenFolderBelow(boardsFd, name);
    if (!board.Valid()) {
        const int failed = errno;
        why = Unreachable(folder, failed, false);
        return failed == ELOOP ? Entry::Link : failed == ENOENT ? Entry::NoBoard : Entry::Unknown;
    }
    bool missing = false;
    const bool loaded = LegacyStateFile::Load(Folder{board.Get(), folder}, state, &why, &missing);
    if (opened) {
        *opened = std::move(board);
    }
    if (loaded) {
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

// The first count lines of the small file name of an open folder of the tree, read only where it is
// a regular file: it is looked at first, its open follows no link and does not wait, and at most
// kTreeFileLimit bytes of it are read.
TreeFile ReadTreeFile(int folderFd, const std::string& name, size_t count) {
    TreeFile read;
    struct stat st {};
    read.cause = LookAtEntry(folderFd, name, st);
    if (read.cause == 0 && !S_ISREG(st.st_mode)) {
        read.cause = EINVAL;
    }
    if (read.cause != 0) {
        return read;
    }
    const base::ScopedFd fd = base::OpenRegularFileAt(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW, &st);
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
std::optional<std::vector<std::string>> Lines(int folderFd, const std::string& name, size_t count) {
    const TreeFile read = ReadTreeFile(folderFd, name, count);
    if (read.cause != 0 && read.cause != ENOENT) {
        return std::nullopt;
    }
    return read.lines;
}

// The folder of a unit's node among the units (sys/devices/legacy-usb).
std::string UnitName(int sg) {
    return "1-" + std::to_string(sg);
}

// Where the tree's folders lie inside the boards' folder, the units' and the class links' inside sys.
constexpr char kBoardsInside[] = "boards";
constexpr char kUnitsInside[] = "devices/legacy-usb";
constexpr char kLinksInside[] = "class/scsi_generic";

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

struct LegacyBoards::Tree {
    base::ScopedFd base;    // the boards' folder <root>/legacy
    base::ScopedFd boards;  // boards
    base::ScopedFd dev;     // dev
    base::ScopedFd units;   // sys/devices/legacy-usb
    base::ScopedFd links;   // sys/class/scsi_generic
    base::ScopedFd board;   // the folder of the board an operation uses, among the boards
};

emulator::Folder LegacyBoards::BoardFiles(const Tree& tree, const std::string& serial) const {
    return emulator::Folder{tree.board.Get(), BoardFolder(serial)};
}

bool LegacyBoards::OpenBase(Tree& tree, bool make, std::string& why) const {
    base::ScopedFd root(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.Valid() && errno == ENOENT && make) {
        std::error_code ec;
        fs::create_directories(root_, ec);
        root.Reset(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (!root.Valid()) {
        if (errno == ENOENT && !make) {
            return true;
        }
        why = Unreachable(root_, errno, make);
        return false;
    }
    return OpenTreeFolder(root.Get(), root_, platform::scsi::kEmulatedBoardsFolder, make, tree.base, why);
}

bool LegacyBoards::OpenWholeTree(Tree& tree, bool make, std::string& why) const {
    const int at = tree.base.Get();
    base::ScopedFd sys;
    return OpenTreeFolder(at, base_, kBoardsInside, make, tree.boards, why) &&
           OpenTreeFolder(at, base_, platform::scsi::kEmulatedDevFolder, make, tree.dev, why) &&
           OpenTreeFolder(at, base_, platform::scsi::kEmulatedSysfsFolder, make, sys, why) &&
           (!sys.Valid() || (OpenTreeFolder(sys.Get(), SysfsRoot(), kUnitsInside, make, tree.units, why) &&
                             OpenTreeFolder(sys.Get(), SysfsRoot(), kLinksInside, make, tree.links, why)));
}

bool LegacyBoards::LockBoards(WriterLock& lock, Tree& tree, std::string& why, bool& missing) const {
    missing = false;
    if (!OpenBase(tree, false, why)) {
        return false;
    }
    if (!tree.base.Valid()) {
        missing = true;
        return false;
    }
    if (!lock.Acquire(base_, false, &why)) {
        missing = lock.Cause() == ENOENT;
        return false;
    }
    if (!OpenTreeFolder(tree.base.Get(), base_, kBoardsInside, false, tree.boards, why)) {
        return false;
    }
    missing = !tree.boards.Valid();
    return !missing;
}

bool LegacyBoards::LookAtBoardFolder(Tree& tree, const std::string& serial, std::string& why,
                                     bool& missing) const {
    struct stat st {};
    int cause = LookAtEntry(tree.boards.Get(), serial, st);
    if (cause == 0) {
        // Opened once, through no link: its files are opened relative to it from now on.
        tree.board = platform::OpenFolderBelow(tree.boards.Get(), serial);
        cause = tree.board.Valid() ? 0 : errno;
    }
    missing = cause == ENOENT;
    if (cause == ELOOP || (cause == 0 && S_ISLNK(st.st_mode))) {
        why = Unreachable(BoardFolder(serial), ELOOP, false);
        return false;
    }
    if (cause != 0 && !missing) {
        why = "cannot read " + BoardFolder(serial) + ": " + std::strerror(cause);
    }
    return cause == 0;
}

bool LegacyBoards::ReachBoard(const std::string& serial, WriterLock& lock, Tree& tree, std::string& why,
                              bool& missing) const {
    missing = !Emulator::IsValidName(serial);
    return !missing && LockBoards(lock, tree, why, missing) && LookAtBoardFolder(tree, serial, why, missing);
}

int LegacyBoards::FreeSg(const Tree& tree, const Listed& listed) const {
    for (int n = 0; n < 100000; ++n) {
        const std::string sg = "sg" + std::to_string(n);
        if (!listed.contains(n) && Absent(tree.dev.Get(), sg) && Absent(tree.units.Get(), UnitName(n)) &&
            Absent(tree.links.Get(), sg)) {
            return n;
        }
    }
    return -1;
}

// devices/legacy-usb/1-N/{busnum,devpath,serial}/1-N:1.0/hostN/targetN:0:0/N:0:0:0/{vendor,model,rev,
// type}/scsi_generic/sgN/dev, its device link, and class/scsi_generic/sgN; the node file names the
// board and the unit. Each folder is made inside the one before it, through its descriptor.
bool LegacyBoards::AddUnit(const Tree& tree, const LegacyBoardState& state, bool cdrom, int sg,
                           std::string* error) {
    const std::string n = std::to_string(sg);
    const std::string sgName = "sg" + n;
    const std::string scsiInside = UnitName(sg) + ":1.0/host" + n + "/target" + n + ":0:0/" + n + ":0:0:0";
    const std::string sgInside = "scsi_generic/" + sgName;
    const std::string usb = SysfsRoot() + "/devices/legacy-usb/" + UnitName(sg);
    const std::string scsi = usb + "/" + scsiInside;
    const std::string sgDir = scsi + "/" + sgInside;
    base::ScopedFd usbFd, scsiFd, sgFd;
    std::string why;
    const bool ok = OpenTreeFolder(tree.units.Get(), SysfsRoot() + "/devices/legacy-usb", UnitName(sg), true,
                                   usbFd, why) &&
                    WriteText(usbFd, usb, "busnum", "1\n", why) &&
                    WriteText(usbFd, usb, "devpath", n + "\n", why) &&
                    WriteText(usbFd, usb, "serial", state.serial + "\n", why) &&
                    OpenTreeFolder(usbFd.Get(), usb, scsiInside, true, scsiFd, why) &&
                    WriteText(scsiFd, scsi, "vendor", state.vendor + "\n", why) &&
                    WriteText(scsiFd, scsi, "model", state.product + "\n", why) &&
                    WriteText(scsiFd, scsi, "rev", state.revision + "\n", why) &&
                    WriteText(scsiFd, scsi, "type", cdrom ? "5\n" : "0\n", why) &&
                    OpenTreeFolder(scsiFd.Get(), scsi, sgInside, true, sgFd, why) &&
                    WriteText(sgFd, sgDir, "dev", "21:" + n + "\n", why);
    if (!ok) {
        SetError(error, "cannot make the units of " + state.serial + ": " + why);
        return false;
    }
    const std::string classLink =
        "../../devices/legacy-usb/" + UnitName(sg) + "/" + scsiInside + "/" + sgInside;
    if (::symlinkat(("../../../" + n + ":0:0:0").c_str(), sgFd.Get(), "device") != 0 ||
        ::symlinkat(classLink.c_str(), tree.links.Get(), sgName.c_str()) != 0) {
        SetError(error,
                 "cannot make the links of " + state.serial + "'s " + sgName + ": " + std::strerror(errno));
        return false;
    }
    if (!WriteText(tree.dev, DevRoot(), sgName, state.serial + "\n" + (cdrom ? "1" : "0") + "\n", why)) {
        SetError(error, "cannot make the node of " + state.serial + ": " + why);
        return false;
    }
    return true;
}

void LegacyBoards::RemoveUnit(const Tree& tree, int sg) {
    if (sg < 0) {
        return;
    }
    const std::string n = "sg" + std::to_string(sg);
    RemoveEntry(tree.links.Get(), n, false);
    RemoveEntry(tree.units.Get(), UnitName(sg), true);
    RemoveEntry(tree.dev.Get(), n, false);
}

bool LegacyBoards::RemoveOwnUnits(const Tree& tree, const LegacyBoardState& state, std::string& why) {
    const std::string cannot = "cannot remove the units of " + state.serial + ": ";
    const std::string unitsPath = SysfsRoot() + "/devices/legacy-usb";
    // First what is there and whose it is, then the removals, so that a unit that cannot be read
    // leaves every unit as it is.
    struct Unit {
        std::string node, folder;  // the node's and the link's name, the unit's folder's
        bool nodeOurs = false;
        bool folderOurs = false;
        bool folderThere = true;
    };
    std::vector<Unit> units;
    for (const auto& [sg, cdrom] : {std::pair{state.diskSg, false}, std::pair{state.cdromSg, true}}) {
        if (sg < 0) {
            continue;
        }
        Unit unit{"sg" + std::to_string(sg), UnitName(sg)};
        const TreeFile node = ReadTreeFile(tree.dev.Get(), unit.node, 2);
        if (node.cause != 0 && node.cause != ENOENT && node.cause != EINVAL) {
            why = cannot + "cannot read " + DevRoot() + "/" + unit.node + ": " + std::strerror(node.cause);
            return false;
        }
        unit.nodeOurs =
            node.cause == 0 && node.lines == std::vector<std::string>{state.serial, cdrom ? "1" : "0"};
        const std::string folder = unitsPath + "/" + unit.folder;
        struct stat st {};
        const int look = LookAtEntry(tree.units.Get(), unit.folder, st);
        unit.folderThere = look != ENOENT;
        if (look == 0 && S_ISDIR(st.st_mode)) {
            // A link or a file that took the folder's place since the look is no unit of the board's.
            const base::ScopedFd opened = platform::OpenFolderBelow(tree.units.Get(), unit.folder);
            const int cause = opened.Valid() ? 0 : errno;
            const TreeFile named = opened.Valid()
                                       ? ReadTreeFile(opened.Get(), "serial", 1)
                                       : TreeFile{cause == ENOTDIR || cause == ELOOP ? EINVAL : cause, {}};
            if (named.cause != 0 && named.cause != ENOENT && named.cause != EINVAL) {
                why = cannot + "cannot read " + folder + "/serial: " + std::strerror(named.cause);
                return false;
            }
            unit.folderOurs = named.cause == 0 && named.lines == std::vector<std::string>{state.serial};
        } else if (look != 0 && look != ENOENT) {
            why = cannot + "cannot read " + folder + ": " + std::strerror(look);
            return false;
        }
        units.push_back(unit);
    }
    const auto remove = [&](int folderFd, const std::string& folder, const std::string& name, bool whole) {
        if (RemoveEntry(folderFd, name, whole)) {
            return true;
        }
        why = cannot + "cannot remove " + folder + "/" + name + ": " + std::strerror(errno);
        return false;
    };
    // The class link first: the programs' lister starts from it. It is the board's where its unit
    // is, or where no unit of that number is left.
    for (const Unit& unit : units) {
        if ((unit.folderOurs || !unit.folderThere) &&
            !remove(tree.links.Get(), SysfsRoot() + "/class/scsi_generic", unit.node, false)) {
            return false;
        }
    }
    for (const Unit& unit : units) {
        if ((unit.nodeOurs && !remove(tree.dev.Get(), DevRoot(), unit.node, false)) ||
            (unit.folderOurs && !remove(tree.units.Get(), unitsPath, unit.folder, true))) {
            return false;
        }
    }
    return true;
}

LegacyBoards::Listed LegacyBoards::Sweep(const Tree& tree, const std::string& serial,
                                         RetiredFolder* deadOfSerial) {
    Listed listed;
    std::vector<std::string> names;
    // Only where every board's state was read is a node that none lists known to be no board's.
    bool known = true;
    if (tree.boards.Valid()) {
        ClearHiddenFolders(tree.boards.Get());
        known = platform::ReadFolderEntryNames(tree.boards.Get(), names);
    }
    std::vector<std::string> dead;
    for (const std::string& name : names) {
        LegacyBoardState state;
        std::string why;
        if (!Emulator::IsValidName(name)) {
            continue;
        }
        switch (LookAtBoard(tree.boards.Get(), name, BoardFolder(name), state, why)) {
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
            case Entry::File:
                break;         // left as it is
            case Entry::Link:  // never followed, and no absence: what it may list stays
            case Entry::Unknown:
                known = false;
                break;
        }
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
    const auto entries = [](const base::ScopedFd& folder) {
        return folder.Valid() ? platform::FolderEntryNames(folder.Get()) : std::vector<std::string>{};
    };
    // Only entries named as nodes are looked at, and only regular files among them read.
    for (const std::string& name : entries(tree.dev)) {
        const int n = NumberAfter(name, "sg");
        if (n < 0) {
            continue;
        }
        const auto node = Lines(tree.dev.Get(), name, 2);
        if (node && !(node->size() == 2 && ((*node)[1] == "0" || (*node)[1] == "1") &&
                      listedAs(n, (*node)[0], (*node)[1] == "1"))) {
            RemoveEntry(tree.dev.Get(), name, false);
        }
    }
    for (const std::string& name : entries(tree.units)) {
        const int n = NumberAfter(name, "1-");
        // (A link in a unit's place is not followed.)
        const base::ScopedFd unit =
            n < 0 ? base::ScopedFd() : platform::OpenFolderBelow(tree.units.Get(), name);
        const auto named = unit.Valid() ? Lines(unit.Get(), "serial", 1) : std::nullopt;
        if (named && !(named->size() == 1 && listedAs(n, (*named)[0], std::nullopt))) {
            RemoveEntry(tree.units.Get(), name, true);
        }
    }
    for (const std::string& name : entries(tree.links)) {
        const int n = NumberAfter(name, "sg");
        if (n >= 0 && (!listed.contains(n) || Absent(tree.units.Get(), UnitName(n))) &&
            !RemoveEntry(tree.links.Get(), name, false) && errno == EISDIR) {
            ::unlinkat(tree.links.Get(), name.c_str(), AT_REMOVEDIR);  // an empty folder goes too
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
    const std::string cannot = "cannot plug legacy board " + initial.serial + ": ";
    WriterLock lock;
    Tree tree;
    std::string why;
    if (!OpenBase(tree, true, why) || !lock.Acquire(base_, true, &why) || !OpenWholeTree(tree, true, why)) {
        SetError(error, cannot + why);
        return false;
    }
    // What plugs and unplugs that were killed left goes first, a dead folder of this serial too.
    const Listed listed = Sweep(tree, initial.serial, nullptr);
    if (::mkdirat(tree.boards.Get(), initial.serial.c_str(), 0755) != 0) {
        const int cause = errno;
        LegacyBoardState plugged;
        switch (cause == EEXIST ? LookAtBoard(tree.boards.Get(), initial.serial, folder, plugged, why)
                                : Entry::Unknown) {
            case Entry::Board:
                SetError(error, "board " + initial.serial + " is already plugged");
                break;
            case Entry::Dead:
                SetError(error, cannot + "what an earlier plug left at " + folder + " cannot be removed");
                break;
            case Entry::NoBoard:
            case Entry::File:
                SetError(error, cannot + folder + " is no board's folder");
                break;
            case Entry::Link:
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
        sg = FreeSg(tree, taken);
        if (sg < 0) {
            SetError(error, "no free node number");
            return false;
        }
        taken.emplace(sg, ListedUnit{state.serial, cdrom});
        return AddUnit(tree, state, cdrom, sg, error);
    };
    bool ok = addUnit(false, state.diskSg) && (!state.cdrom || addUnit(true, state.cdromSg));
    tree.board = platform::OpenFolderBelow(tree.boards.Get(), initial.serial);
    if (ok && !tree.board.Valid()) {
        ok = false;
        SetError(error, Unreachable(folder, errno, false));
    }
    const emulator::Folder files = BoardFiles(tree, initial.serial);
    if (ok && !CommandLog(files).Clear()) {
        ok = false;
        SetError(error, "cannot make " + files.PathOf(kLogFileName) + ": " + std::strerror(errno));
    }
    // The state comes last: it is what makes the board plugged.
    ok = ok && LegacyStateFile::Save(files, state, error);
    if (!ok) {
        if (error) {
            *error = cannot + *error;
        }
        RemoveUnit(tree, state.diskSg);
        RemoveUnit(tree, state.cdromSg);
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
    Tree tree;
    std::string why;
    if (!OpenBase(tree, false, why)) {
        SetError(error, cannot + why);
        return false;
    }
    if (!tree.base.Valid()) {
        SetError(error, notPlugged);
        return false;
    }
    if (!lock.Acquire(base_, true, &why) || !OpenWholeTree(tree, false, why)) {
        SetError(error, cannot + why);
        return false;
    }
    LegacyBoardState state;
    const Entry entry = LookAtBoard(tree.boards.Get(), serial, folder, state, why, &tree.board);
    if (entry == Entry::Unknown || entry == Entry::Link) {
        SetError(error, cannot + why);
        return false;
    }
    // The units its state lists go first, whatever the other boards' states say, so that an unplug
    // that succeeds leaves none of them; one that cannot go fails the unplug and keeps the state.
    // Its state going is the board's unplug; the sweep then removes its folder, and what a plug or
    // an unplug that was killed left, as it would after an unplug that was killed right after that.
    if (entry == Entry::Board && !RemoveOwnUnits(tree, state, why)) {
        SetError(error, cannot + why);
        return false;
    }
    if (entry == Entry::Board && ::unlinkat(tree.board.Get(), kStateFileName, 0) != 0) {
        SetError(error, cannot + "cannot remove " + folder + "/state: " + std::strerror(errno));
        return false;
    }
    RetiredFolder dead;
    Sweep(tree, serial, &dead);
    if (entry == Entry::NoBoard || entry == Entry::File) {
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
    Tree tree;
    std::string why;
    if (!OpenBase(tree, false, why) ||
        (tree.base.Valid() &&
         (!lock.Acquire(base_, true, &why) ||
          !OpenTreeFolder(tree.base.Get(), base_, kBoardsInside, false, tree.boards, why)))) {
        SetError(error, why);
        return boards;
    }
    std::string problems;
    std::vector<std::string> names;
    if (tree.boards.Valid() && !platform::ReadFolderEntryNames(tree.boards.Get(), names)) {
        AddProblem(problems, "cannot read " + base_ + "/boards: " + std::strerror(errno));
    }
    for (const std::string& name : names) {
        LegacyBoardState state;
        if (!Emulator::IsValidName(name)) {
            continue;
        }
        // A folder without a state is what a plug or an unplug that was killed left: no board, and
        // cleared by the next plug or unplug.
        switch (LookAtBoard(tree.boards.Get(), name, BoardFolder(name), state, why)) {
            case Entry::Board:
                boards.push_back(state);
                break;
            case Entry::File:  // no board, but no absence of one either
            case Entry::Link:  // never followed, and no absence
            case Entry::Unknown:
                AddProblem(problems, why);
                break;
            case Entry::Dead:
            case Entry::NoBoard:
                break;
        }
    }
    SetError(error, problems);
    std::sort(boards.begin(), boards.end(), [](const auto& a, const auto& b) { return a.serial < b.serial; });
    return boards;
}

bool LegacyBoards::GetState(const std::string& serial, LegacyBoardState& state) {
    WriterLock lock;
    Tree tree;
    std::string why;
    bool missing = false;
    return ReachBoard(serial, lock, tree, why, missing) &&
           LegacyStateFile::Load(BoardFiles(tree, serial), state);
}

bool LegacyBoards::Change(const std::string& serial, const std::function<void(LegacyBoardState&)>& change,
                          std::string* error) {
    WriterLock lock;
    Tree tree;
    LegacyBoardState state;
    std::string why;
    // Only what is known not to be there makes the board not plugged: no boards' folder, no lock
    // file, no board's folder, no state.
    bool missing = false;
    if (ReachBoard(serial, lock, tree, why, missing) &&
        LegacyStateFile::Load(BoardFiles(tree, serial), state, &why, &missing)) {
        change(state);
        if (LegacyStateFile::Save(BoardFiles(tree, serial), state, &why)) {
            return true;
        }
    }
    SetError(error, BoardFailure(serial, missing, why));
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
    Tree tree;
    std::string why;
    bool missing = false;
    if (!LockBoards(lock, tree, why, missing) ||
        !OpenTreeFolder(tree.base.Get(), base_, platform::scsi::kEmulatedDevFolder, false, tree.dev, why)) {
        return Transport();
    }
    const std::string name = node.substr(DevRoot().size() + 1);
    const TreeFile nodeFile = ReadTreeFile(tree.dev.Get(), name, 2);
    if (nodeFile.cause != 0 || nodeFile.lines.size() != 2 || !Emulator::IsValidName(nodeFile.lines[0])) {
        return Transport();
    }
    const std::string& serial = nodeFile.lines[0];
    const std::string& unit = nodeFile.lines[1];
    LegacyBoardState state;
    // The node is the board's only where the board's state lists it for that unit.
    const int sg = NumberAfter(name, "sg");
    if (!LookAtBoardFolder(tree, serial, why, missing) ||
        !LegacyStateFile::Load(BoardFiles(tree, serial), state) || (unit != "0" && unit != "1") ||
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
        LegacyMemory memory(BoardFiles(tree, serial));
        LegacyCommandContext context{state, memory, block, cdbLength, unit == "1", direction, data, length};
        outcome = RunLegacyCommand(context);
        // A memory file the board cannot use is a failure of its own, named in the log.
        if (!memory.Failure().empty()) {
            outcome = Check(kSenseInternalFailure);
            entry.note = memory.Failure();
        }
    }
    entry.sequence = ++state.sequence;
    // An answer whose change cannot be kept is a failure of the board's own, named in the log; the
    // state as it stays is the one before the command.
    std::string unsaved;
    if (!LegacyStateFile::Save(BoardFiles(tree, serial), state, &unsaved) &&
        outcome.kind != ScsiOutcome::Kind::TransportError) {
        outcome = Check(kSenseInternalFailure);
        entry.note = unsaved;
    }
    entry.outcome = outcome;
    CommandLog(BoardFiles(tree, serial)).Append(entry);
    return outcome;
}

bool LegacyBoards::AccessMemory(const std::string& serial, std::string* error,
                                const std::function<bool(LegacyMemory& memory)>& access) {
    WriterLock lock;
    Tree tree;
    std::string why;
    bool missing = false;
    LegacyBoardState state;
    if (ReachBoard(serial, lock, tree, why, missing) &&
        LegacyStateFile::Load(BoardFiles(tree, serial), state, &why, &missing)) {
        LegacyMemory memory(BoardFiles(tree, serial));
        if (access(memory)) {
            return true;
        }
        why = memory.Failure().empty() ? "the range is outside the memory" : memory.Failure();
    }
    SetError(error, BoardFailure(serial, missing, why));
    return false;
}

bool LegacyBoards::ReadMemory(const std::string& serial, LegacyArea area, unsigned chip, uint64_t offset,
                              uint8_t* data, uint64_t length, std::string* error) {
    return AccessMemory(serial, error,
                        [&](LegacyMemory& memory) { return memory.Read(area, chip, offset, data, length); });
}

bool LegacyBoards::WriteMemory(const std::string& serial, LegacyArea area, unsigned chip, uint64_t offset,
                               const uint8_t* data, uint64_t length, std::string* error) {
    return AccessMemory(serial, error,
                        [&](LegacyMemory& memory) { return memory.Write(area, chip, offset, data, length); });
}

std::vector<LogEntry> LegacyBoards::ReadLog(const std::string& serial) {
    WriterLock lock;
    Tree tree;
    std::string why;
    bool missing = false;
    if (!ReachBoard(serial, lock, tree, why, missing)) {
        return {};
    }
    return CommandLog(BoardFiles(tree, serial)).Read();
}

bool LegacyBoards::ClearLog(const std::string& serial) {
    WriterLock lock;
    Tree tree;
    std::string why;
    bool missing = false;
    return ReachBoard(serial, lock, tree, why, missing) && CommandLog(BoardFiles(tree, serial)).Clear();
}

}  // namespace emulator
