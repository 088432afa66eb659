/*
 * Adapts the software emulator to the backend interface of the USB library. Enumerate turns the
 * emulator's writers into BackendWriter entries, and the later calls pass only the serial from
 * such an entry back to the emulator. Transfer maps the direction one way and the outcome the
 * other, so callers see the library's own types.
 */
#include "outside/quorvusb/EmulatorBackend.h"

namespace quorvusb {

EmulatorBackend::EmulatorBackend(std::string root) : emulator_(std::move(root)) {}

std::vector<BackendWriter> EmulatorBackend::Enumerate(const WriterFilter& filter) {
    std::vector<BackendWriter> writers;
    // Every present writer counts one enumeration, listed or not.
    for (const emulator::WriterIdentity& w : emulator_.Enumerate()) {
        // Emulated writers carry no numeric identifiers, so only the texts filter, exactly.
        if (!filter.vendorProductValid || (w.vendor == filter.vendor && w.product == filter.product)) {
            writers.push_back({w.serial, w.vendor, w.product, w.hub, w.port, w.folder});
        }
    }
    return writers;
}

bool EmulatorBackend::IsPresent(const BackendWriter& writer) {
    return emulator_.IsPresent(writer.serial);
}

TransferResult EmulatorBackend::Transfer(const BackendWriter& writer, const uint8_t cdb[16],
                                         TransferDirection direction, uint8_t* data, uint32_t size,
                                         uint32_t timeoutSeconds) {
    const emulator::Direction d = direction == TransferDirection::In    ? emulator::Direction::In
                                  : direction == TransferDirection::Out ? emulator::Direction::Out
                                                                        : emulator::Direction::None;
    const emulator::ScsiOutcome outcome =
        emulator_.Execute(writer.serial, cdb, d, data, size, timeoutSeconds);
    TransferResult result;
    // Copied before the outcome is examined, so the byte count is passed on for failed commands as
    // well.
    result.transferred = outcome.transferred;
    switch (outcome.kind) {
        case emulator::ScsiOutcome::Kind::Good:
            result.kind = TransferResult::Kind::Good;
            break;
        case emulator::ScsiOutcome::Kind::CheckCondition:
            result.kind = TransferResult::Kind::CheckCondition;
            // Sense data is filled in only for a check condition; the other outcomes leave the
            // result's default.
            result.sense = outcome.Sense();
            break;
        case emulator::ScsiOutcome::Kind::TransportError:
            result.kind = TransferResult::Kind::TransportError;
            break;
    }
    return result;
}

}  // namespace quorvusb
