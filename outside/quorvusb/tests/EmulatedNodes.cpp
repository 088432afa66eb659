/*
 * Runs each SCSI request on the emulated writer attached to its node and turns the outcome into a
 * ScsiResult. Failures without a SCSI status return early with only an errno value, while good and
 * check condition outcomes both count as a completed transport.
 */
#include "outside/quorvusb/tests/EmulatedNodes.h"

#include <algorithm>
#include <cerrno>

namespace quorvusb_test {

using platform::scsi::ScsiRequest;
using platform::scsi::ScsiResult;

ScsiResult EmulatedNodes::Execute(const ScsiRequest& request) {
    ScsiResult result;
    const auto it = nodes_.find(request.node);
    // An unattached node gives ENOENT even when the command block is bad too; EINVAL is left for a
    // null block or one that is not 16 bytes.
    if (it == nodes_.end() || request.cdb == nullptr || request.cdbLength != 16) {
        result.errnoValue = it == nodes_.end() ? ENOENT : EINVAL;
        return result;
    }
    const emulator::Direction direction = request.direction == ScsiRequest::In    ? emulator::Direction::In
                                          : request.direction == ScsiRequest::Out ? emulator::Direction::Out
                                                                                  : emulator::Direction::None;
    const uint32_t length = request.direction == ScsiRequest::None ? 0 : request.length;
    const emulator::ScsiOutcome outcome =
        emulator_.Execute(it->second, request.cdb, direction, request.data, length, request.timeoutMs / 1000);
    switch (outcome.kind) {
        case emulator::ScsiOutcome::Kind::TransportError:
            result.errnoValue = EIO;
            return result;
        case emulator::ScsiOutcome::Kind::Good:
            result.scsiStatus = platform::scsi::kScsiStatusGood;
            break;
        case emulator::ScsiOutcome::Kind::CheckCondition: {
            result.scsiStatus = platform::scsi::kScsiStatusCheckCondition;
            const auto sense = outcome.Sense();
            result.sense.assign(sense.begin(), sense.end());
            result.parsed = platform::scsi::ParseSense(result.sense.data(), result.sense.size());
            break;
        }
    }
    result.transportOk = true;
    // The minimum keeps the unsigned subtraction from wrapping: 1024 asked and 512 moved leaves
    // 512, more moved than asked leaves 0.
    result.residual = length - std::min(outcome.transferred, length);
    return result;
}

}  // namespace quorvusb_test
