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

std::vector<BackendWriter> SgIoBackend::Enumerate(const WriterFilter& filter) {
    const std::string_view vendor = filter.vendorProductValid ? filter.vendor : platform::scsi::kWriterVendor;
    const std::string_view product =
        filter.vendorProductValid ? filter.product : platform::scsi::kWriterProduct;
    std::vector<BackendWriter> writers;
    for (const platform::scsi::ScsiNode& node :
         platform::scsi::ListMatchingScsiGenericNodes(vendor, product, sysfsRoot_, devRoot_)) {
        writers.push_back({node.serial, node.vendor, node.model, node.hub, node.port, node.node});
    }
    return writers;
}

bool SgIoBackend::IsPresent(const BackendWriter& writer) {
    const auto nodes = platform::scsi::ListScsiGenericNodes(sysfsRoot_, devRoot_);
    return std::any_of(nodes.begin(), nodes.end(), [&](const platform::scsi::ScsiNode& node) {
        return node.node == writer.path && node.serial == writer.serial;
    });
}

std::string SgIoBackend::CurrentNode(const BackendWriter& writer) const {
    if (writer.serial.empty()) {
        return {};
    }
    std::string found;
    for (const platform::scsi::ScsiNode& node :
         platform::scsi::ListMatchingScsiGenericNodes(writer.vendor, writer.product, sysfsRoot_, devRoot_)) {
        if (node.serial != writer.serial) {
            continue;
        }
        if (node.node == writer.path) {
            return node.node;  // still where it was listed
        }
        if (found.empty()) {
            found = node.node;
        }
    }
    return found;
}

TransferResult SgIoBackend::Transfer(const BackendWriter& writer, const uint8_t cdb[16],
                                     TransferDirection direction, uint8_t* data, uint32_t size,
                                     uint32_t timeoutSeconds) {
    ScsiRequest request;
    // Found again for every command: the node number of a writer is not fixed.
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
