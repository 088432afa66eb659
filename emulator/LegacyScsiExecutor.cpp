/*
 * Adapts SCSI requests to the emulated boards: Execute checks and translates a request, lets the
 * boards run it, and turns the outcome into the status, sense and residual a caller expects. The
 * exported function at the end creates the executor.
 */
#include "emulator/LegacyScsiExecutor.h"

#include <cerrno>

#include "platform/scsi/ScsiAccess.h"

namespace emulator {

platform::scsi::ScsiResult LegacyScsiExecutor::Execute(const platform::scsi::ScsiRequest& request) {
    platform::scsi::ScsiResult result;
    const bool moves = request.direction != platform::scsi::ScsiRequest::None && request.length > 0;
    // A malformed request is turned away here and never reaches a board.
    if (request.cdb == nullptr || (moves && request.data == nullptr)) {
        result.errnoValue = EINVAL;
        return result;
    }
    // A request of length 0 counts as no transfer, whatever direction it names.
    const Direction direction = !moves                                                 ? Direction::None
                                : request.direction == platform::scsi::ScsiRequest::In ? Direction::In
                                                                                       : Direction::Out;
    const ScsiOutcome outcome = boards_.Execute(request.node, request.cdb, request.cdbLength, direction,
                                                moves ? request.data : nullptr, moves ? request.length : 0);
    switch (outcome.kind) {
        case ScsiOutcome::Kind::TransportError:
            // Returns early, so transportOk is not set and no sense is parsed.
            result.errnoValue = EIO;
            result.hostStatus = 0x01;  // no connect
            return result;
        case ScsiOutcome::Kind::CheckCondition: {
            const auto sense = outcome.Sense();
            result.sense.assign(sense.begin(), sense.end());
            result.scsiStatus = platform::scsi::kScsiStatusCheckCondition;
            break;
        }
        case ScsiOutcome::Kind::Good:
            result.scsiStatus = platform::scsi::kScsiStatusGood;
            break;
    }
    result.transportOk = true;
    // The cap keeps the unsigned subtraction from wrapping; 96 bytes moved of 512 leave 416.
    result.residual = moves ? request.length - std::min(outcome.transferred, request.length) : 0;
    result.parsed = platform::scsi::ParseSense(result.sense.data(), result.sense.size());
    return result;
}

}  // namespace emulator

// The emulator library's one export, looked up by the SCSI layer when FUSEWRIGHT_EMULATOR is set.
extern "C" __attribute__((visibility("default"))) platform::scsi::ScsiExecutor* FW_CreateEmulatedScsiExecutor(
    const char* root) {
    if (root == nullptr || *root == '\0') {
        return nullptr;
    }
    // No exception may cross the C interface, so a failed construction becomes null. The object
    // comes from new and nothing here keeps it.
    try {
        return new emulator::LegacyScsiExecutor(root);
    } catch (...) {
        return nullptr;
    }
}
