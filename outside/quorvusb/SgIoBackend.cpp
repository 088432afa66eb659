#include "outside/quorvusb/SgIoBackend.h"

#include <algorithm>
#include <limits>

#include "platform/scsi/SgIoExecutor.h"
#include "platform/scsi/SysfsLister.h"

namespace quorvusb {
namespace {

using platform::scsi::ScsiRequest;
using platform::scsi::ScsiResult;

// Fixed-format sense data (response code 0x70) for what the device answered, whatever its format;
// without usable sense data, key, ASC and ASCQ are 0.
std::array<uint8_t, 18> FixedSense(const ScsiResult& result) {
    std::array<uint8_t, 18> sense{};
    const uint8_t format = result.sense.empty() ? 0 : result.sense[0] & 0x7F;
    if (result.parsed.valid && (format == 0x70 || format == 0x71)) {
        std::copy_n(result.sense.begin(), std::min(result.sense.size(), sense.size()), sense.begin());
        return sense;
    }
    sense[0] = 0x70;
    sense[2] = result.parsed.key;
    sense[7] = 10;  // additional sense length
    sense[12] = result.parsed.asc;
    sense[13] = result.parsed.ascq;
    return sense;
}

}  // namespace

SgIoBackend::SgIoBackend(std::string sysfsRoot, std::string devRoot,
                         std::unique_ptr<platform::scsi::ScsiExecutor> executor)
    : sysfsRoot_(std::move(sysfsRoot)),
      devRoot_(std::move(devRoot)),
      executor_(executor ? std::move(executor) : std::make_unique<platform::scsi::SgIoExecutor>()) {}

SgIoBackend::~SgIoBackend() = default;

// Why the node of a writer is not looked for among all nodes before every command, and why that is
// safe.
//
// A writer's node number is not fixed: after a reset or a replug it can come back at another node,
// and its old node can go to another writer or to a disk. Every command must go to the node that
// carries the writer's serial number, vendor and model now; scanning all nodes for it before each
// command is a walk of sysfs that grows with the SCSI devices of the machine.
//
// The kernel counts every device event in kernel/uevent_seqnum, synchronously, as part of adding or
// removing the device: a node's remove event is counted before its number is freed, and a new node
// appears only after the add events of the devices above it (the USB device, its interface, the
// SCSI host, target and device) were counted. So while the count read before the last look is
// unchanged, no node has gone or changed hands since, and the node found then still is the
// writer's. When the count moved, the node found last is read alone (its serial number, vendor and
// model), and only when it no longer carries the writer are all nodes searched. Where the count
// cannot be read, the node found last is read before every command.
//
// Other stamps were not sound: sysfs keeps no directory times that follow devices coming and
// going, and udev events reach a program through a daemon some time after the kernel's change (or
// never, in a container without udev), so a command could slip in before the event that says its
// node moved.
namespace {

constexpr size_t kMaxRemembered = 64;  // writers whose node is kept; more start the memory afresh

}  // namespace

std::vector<BackendWriter> SgIoBackend::Enumerate(const WriterFilter& filter) {
    const std::string_view vendor = filter.vendorProductValid ? filter.vendor : platform::scsi::kWriterVendor;
    const std::string_view product =
        filter.vendorProductValid ? filter.product : platform::scsi::kWriterProduct;
    const std::optional<uint64_t> events = platform::scsi::ReadDeviceEventCount(sysfsRoot_);
    std::vector<platform::scsi::ScsiNode> nodes =
        platform::scsi::ListMatchingScsiGenericNodes(vendor, product, sysfsRoot_, devRoot_);
    std::vector<BackendWriter> writers;
    std::lock_guard lock(mutex_);
    if (found_.size() + nodes.size() > kMaxRemembered) {
        found_.clear();
    }
    for (platform::scsi::ScsiNode& node : nodes) {
        writers.push_back({node.serial, node.vendor, node.model, node.hub, node.port, node.node});
        const BackendWriter& w = writers.back();
        found_[{w.serial, w.vendor, w.product, w.path}] = {std::move(node), events};
    }
    return writers;
}

std::optional<platform::scsi::ScsiNode> SgIoBackend::NodeAt(const std::string& path) const {
    const std::string prefix = devRoot_ + (devRoot_.ends_with('/') ? "" : "/");
    if (!path.starts_with(prefix)) {
        return std::nullopt;
    }
    return platform::scsi::ReadScsiGenericNode(std::string_view(path).substr(prefix.size()), sysfsRoot_,
                                               devRoot_);
}

bool SgIoBackend::IsPresent(const BackendWriter& writer) {
    const std::optional<uint64_t> events = platform::scsi::ReadDeviceEventCount(sysfsRoot_);
    std::optional<Found> last;
    {
        std::lock_guard lock(mutex_);
        const auto it = found_.find({writer.serial, writer.vendor, writer.product, writer.path});
        if (it != found_.end() && it->second.node.node == writer.path) {
            last = it->second;
        }
    }
    if (last && ((events && last->events == events) ||
                 platform::scsi::StillCarries(last->node, writer.serial, writer.vendor, writer.product))) {
        return true;
    }
    const std::optional<platform::scsi::ScsiNode> node = NodeAt(writer.path);
    return node && node->serial == writer.serial;
}

std::optional<platform::scsi::ScsiNode> SgIoBackend::LookUpNode(
    const BackendWriter& writer, const std::optional<platform::scsi::ScsiNode>& last) const {
    // Where it was found last, then where it was listed: while either carries the writer, the
    // command goes there.
    if (last && platform::scsi::StillCarries(*last, writer.serial, writer.vendor, writer.product)) {
        return last;
    }
    if (!last || last->node != writer.path) {
        std::optional<platform::scsi::ScsiNode> listed = NodeAt(writer.path);
        if (listed && listed->serial == writer.serial &&
            platform::scsi::IsNodeOfProduct(*listed, writer.vendor, writer.product)) {
            return listed;
        }
    }
    for (platform::scsi::ScsiNode& node :
         platform::scsi::ListMatchingScsiGenericNodes(writer.vendor, writer.product, sysfsRoot_, devRoot_)) {
        if (node.serial == writer.serial) {
            return std::move(node);
        }
    }
    return std::nullopt;
}

std::string SgIoBackend::CurrentNode(const BackendWriter& writer) {
    if (writer.serial.empty()) {
        return {};
    }
    const WriterKey key{writer.serial, writer.vendor, writer.product, writer.path};
    // Read before the look, so that any change during it moves the count past what is kept.
    const std::optional<uint64_t> events = platform::scsi::ReadDeviceEventCount(sysfsRoot_);
    std::optional<platform::scsi::ScsiNode> last;
    {
        std::lock_guard lock(mutex_);
        if (const auto it = found_.find(key); it != found_.end()) {
            if (events && it->second.events == events) {
                return it->second.node.node;
            }
            last = it->second.node;
        }
    }
    std::optional<platform::scsi::ScsiNode> node = LookUpNode(writer, last);
    std::lock_guard lock(mutex_);
    if (!node) {
        found_.erase(key);
        return {};
    }
    if (found_.size() >= kMaxRemembered && found_.find(key) == found_.end()) {
        found_.clear();
    }
    std::string path = node->node;
    found_[key] = {std::move(*node), events};
    return path;
}

TransferResult SgIoBackend::Transfer(const BackendWriter& writer, const uint8_t cdb[16],
                                     TransferDirection direction, uint8_t* data, uint32_t size,
                                     uint32_t timeoutSeconds) {
    ScsiRequest request;
    request.node = CurrentNode(writer);
    if (request.node.empty()) {
        return {};  // a transport error: the writer is gone
    }
    request.cdb = cdb;
    request.cdbLength = 16;
    request.direction = direction == TransferDirection::In    ? ScsiRequest::In
                        : direction == TransferDirection::Out ? ScsiRequest::Out
                                                              : ScsiRequest::None;
    request.data = request.direction == ScsiRequest::None ? nullptr : data;
    request.length = request.direction == ScsiRequest::None ? 0 : size;
    // Clamped rather than wrapped: a huge time-out must not become a short one.
    request.timeoutMs = static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{timeoutSeconds} * 1000, std::numeric_limits<uint32_t>::max()));

    const ScsiResult result = executor_->Execute(request);
    TransferResult transfer;  // a transport error unless the command completed
    if (!result.transportOk) {
        return transfer;
    }
    if (result.scsiStatus == platform::scsi::kScsiStatusGood) {
        transfer.kind = TransferResult::Kind::Good;
        transfer.transferred = request.length - std::min(result.residual, request.length);
    } else if (result.scsiStatus == platform::scsi::kScsiStatusCheckCondition) {
        transfer.kind = TransferResult::Kind::CheckCondition;
        transfer.sense = FixedSense(result);
    }
    return transfer;
}

}  // namespace quorvusb
