#include "platform/scsi/SysfsLister.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/base/FullIo.h"
#include "platform/base/ScopedFd.h"

namespace platform::scsi {

namespace fs = std::filesystem;

namespace {

std::string_view TrimTrailing(std::string_view text) {
    const size_t end = text.find_last_not_of(" \t\r\n");
    return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

// A sysfs attribute without its trailing blanks; nullopt when it cannot be read. Read with one
// call: the kernel hands an attribute over whole, and attributes are at most a page (of a larger
// file only the first page is read).
std::optional<std::string> ReadAttribute(const std::string& file) {
    base::ScopedFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    char buffer[4096];
    const ssize_t length = base::RetryOnEintr([&] { return ::read(fd.Get(), buffer, sizeof buffer); });
    if (length < 0) {
        return std::nullopt;
    }
    return std::string(TrimTrailing(std::string_view(buffer, static_cast<size_t>(length))));
}
std::optional<std::string> ReadAttribute(const fs::path& file) {
    return ReadAttribute(file.string());
}

template <typename T>
std::optional<T> ParseDecimal(std::string_view text) {
    T value{};
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The number of an "sgN" name, nullopt for any other name.
std::optional<unsigned> SgNumber(std::string_view name) {
    if (name.substr(0, 2) != "sg" || name.size() > 8) {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(2);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return ParseDecimal<unsigned>(digits);
}

// The path with every link resolved, as fs::canonical gives it, in far fewer system calls (sysfs
// paths are deep); nullopt when it does not exist.
std::optional<fs::path> Resolved(const fs::path& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
        return std::nullopt;
    }
    return fs::path(resolved);
}

bool IsWithin(const fs::path& path, const fs::path& root) {
    auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return r == root.end();
}

// Fills serial, hub and port from the nearest ancestor of scsiDevice that is a USB device (the
// first folder with "busnum" and "devpath"). Returns false when that device's numbers are
// unreadable; a node with no USB ancestor keeps the defaults and counts as read.
bool ReadUsbAncestor(const fs::path& scsiDevice, const fs::path& root, ScsiNode& node) {
    for (fs::path dir = scsiDevice.parent_path(); dir != root && IsWithin(dir, root);
         dir = dir.parent_path()) {
        std::error_code ec;
        if (!fs::exists(dir / "busnum", ec) || !fs::exists(dir / "devpath", ec)) {
            continue;
        }
        const auto busnum = ReadAttribute(dir / "busnum");
        const auto devpath = ReadAttribute(dir / "devpath");
        if (!busnum || !devpath) {
            return false;
        }
        // devpath is the chain of port numbers from the root hub, "2.3" for port 3 of the hub
        // on port 2.
        const size_t dot = devpath->find_last_of('.');
        const auto bus = ParseDecimal<uint16_t>(*busnum);
        const auto port =
            ParseDecimal<uint16_t>(std::string_view(*devpath).substr(dot == std::string::npos ? 0 : dot + 1));
        if (!bus || !port) {
            return false;
        }
        node.hub = *bus;
        node.port = *port;
        node.usbDevicePath = dir.string();
        // A USB device without a serial number has no "serial" file.
        node.serial = ReadAttribute(dir / "serial").value_or(std::string{});
        return true;
    }
    return true;
}

// Fills the address from a SCSI device folder's name "H:C:T:L"; leaves it unset for any other.
void ReadAddress(const std::string& name, ScsiNode& node) {
    int parts[4] = {};
    std::string_view rest(name);
    for (int i = 0; i < 4; ++i) {
        const size_t colon = i < 3 ? rest.find(':') : rest.size();
        if (colon == std::string_view::npos) {
            return;
        }
        const auto value = ParseDecimal<int>(rest.substr(0, colon));
        if (!value || *value < 0) {
            return;
        }
        parts[i] = *value;
        rest = i < 3 ? rest.substr(colon + 1) : std::string_view{};
    }
    node.host = parts[0];
    node.channel = parts[1];
    node.target = parts[2];
    node.lun = parts[3];
}

std::optional<ScsiNode> ReadNode(const fs::path& entry, const std::string& name, const fs::path& root,
                                 const std::string& devRoot) {
    std::error_code ec;
    const std::optional<fs::path> sgDevice = Resolved(entry);
    if (!sgDevice || !IsWithin(*sgDevice, root)) {
        return std::nullopt;
    }
    // From the resolved folder, so that the class link is not followed a second time.
    const std::optional<fs::path> scsiDevice = Resolved(*sgDevice / "device");
    if (!scsiDevice || !IsWithin(*scsiDevice, root)) {
        return std::nullopt;
    }
    auto vendor = ReadAttribute(*scsiDevice / "vendor");
    auto model = ReadAttribute(*scsiDevice / "model");
    if (!vendor || !model) {
        return std::nullopt;
    }
    ScsiNode node;
    node.node = devRoot + (devRoot.ends_with('/') ? "" : "/") + name;
    node.name = name;
    node.vendor = std::move(*vendor);
    node.model = std::move(*model);
    node.sysfsPath = sgDevice->string();
    node.scsiDevicePath = scsiDevice->string();
    node.classLink = entry.string();
    node.classLinkTarget = fs::read_symlink(entry, ec).string();
    node.revision = ReadAttribute(*scsiDevice / "rev").value_or(std::string{});
    ReadAddress(scsiDevice->filename().string(), node);
    if (const auto type = ReadAttribute(*scsiDevice / "type")) {
        node.type = ParseDecimal<int>(*type).value_or(-1);
    }
    if (!ReadUsbAncestor(*scsiDevice, root, node)) {
        return std::nullopt;
    }
    return node;
}

}  // namespace

std::vector<ScsiNode> ListScsiGenericNodes(const std::string& sysfsRoot, const std::string& devRoot) {
    std::vector<std::pair<unsigned, ScsiNode>> found;
    const std::optional<fs::path> resolvedRoot = Resolved(sysfsRoot);
    if (!resolvedRoot) {
        return {};
    }
    const fs::path& root = *resolvedRoot;
    std::error_code ec;
    const fs::path classDir = root / "class" / "scsi_generic";
    fs::directory_iterator it(classDir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const auto number = SgNumber(name);
        if (!number) {
            continue;
        }
        if (auto node = ReadNode(it->path(), name, root, devRoot)) {
            found.emplace_back(*number, std::move(*node));
        }
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ScsiNode> nodes;
    nodes.reserve(found.size());
    for (auto& [number, node] : found) {
        nodes.push_back(std::move(node));
    }
    return nodes;
}

bool IsNodeOfProduct(const ScsiNode& node, std::string_view vendor, std::string_view product) {
    return !node.serial.empty() && node.vendor == TrimTrailing(vendor) && node.model == TrimTrailing(product);
}

std::optional<ScsiNode> ReadScsiGenericNode(std::string_view name, const std::string& sysfsRoot,
                                            const std::string& devRoot) {
    if (!SgNumber(name)) {
        return std::nullopt;
    }
    const std::optional<fs::path> root = Resolved(sysfsRoot);
    if (!root) {
        return std::nullopt;
    }
    return ReadNode(*root / "class" / "scsi_generic" / name, std::string(name), *root, devRoot);
}

bool StillCarries(const ScsiNode& known, std::string_view serial, std::string_view vendor,
                  std::string_view product) {
    if (known.classLink.empty() || known.classLinkTarget.empty()) {
        return false;
    }
    char target[4096];
    const ssize_t length = ::readlink(known.classLink.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<size_t>(length) == sizeof target ||
        std::string_view(target, static_cast<size_t>(length)) != known.classLinkTarget) {
        return false;
    }
    ScsiNode now;
    now.serial = known.usbDevicePath.empty()
                     ? std::string()
                     : ReadAttribute(known.usbDevicePath + "/serial").value_or(std::string{});
    if (now.serial.empty() || now.serial != serial) {
        return false;
    }
    const auto nowVendor = ReadAttribute(known.scsiDevicePath + "/vendor");
    const auto nowModel = ReadAttribute(known.scsiDevicePath + "/model");
    if (!nowVendor || !nowModel) {
        return false;
    }
    now.vendor = *nowVendor;
    now.model = *nowModel;
    return IsNodeOfProduct(now, vendor, product);
}

std::optional<uint64_t> ReadDeviceEventCount(const std::string& sysfsRoot) {
    const std::string path = sysfsRoot + (sysfsRoot.ends_with('/') ? "" : "/") + "kernel/uevent_seqnum";
    base::ScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        return std::nullopt;
    }
    // One read, as for an attribute: the kernel hands the count over whole.
    char text[32];
    const ssize_t length = base::RetryOnEintr([&] { return ::read(fd.Get(), text, sizeof text); });
    if (length <= 0 || static_cast<size_t>(length) == sizeof text) {
        return std::nullopt;
    }
    return ParseDecimal<uint64_t>(TrimTrailing(std::string_view(text, static_cast<size_t>(length))));
}

std::vector<ScsiNode> ListMatchingScsiGenericNodes(std::string_view vendor, std::string_view product,
                                                   const std::string& sysfsRoot, const std::string& devRoot) {
    std::vector<ScsiNode> nodes = ListScsiGenericNodes(sysfsRoot, devRoot);
    std::erase_if(nodes, [&](const ScsiNode& node) { return !IsNodeOfProduct(node, vendor, product); });
    return nodes;
}

}  // namespace platform::scsi
