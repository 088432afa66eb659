/*
 * Sends 16-byte command blocks to the writer of one device through the backend and turns the
 * answer into a result code. Both data directions run through Transfer, which also stores the
 * sense, status and byte count that the getters return. The reference counts are passed on to the
 * device, whose open state decides whether a command is sent.
 */
#include "outside/quorvusb/QVUsbDeviceCommand.h"

#include <algorithm>
#include <cstring>

#include "outside/quorvusb/Guard.h"
#include "outside/quorvusb/QVUsbDevice.h"
#include "platform/scsi/ScsiExecutor.h"

namespace quorvusb {

uint32_t QVUsbDeviceCommand::AddRef() {
    return device_.AddRef();
}

// The 0 says nothing about the references left on the device.
uint32_t QVUsbDeviceCommand::Release() {
    device_.Release();
    return 0;
}

// Copies at most the 18 bytes kept: with a size of 32, the last 14 bytes of the caller's buffer
// stay untouched.
int32_t QVUsbDeviceCommand::GetLastSense(uint8_t* sense, uint32_t size) {
    if (size == 0) {
        return QVUSB_OK;
    }
    if (sense == nullptr) {
        return QVUSB_INVALID_ARGUMENT;
    }
    std::lock_guard lock(mutex_);
    std::memcpy(sense, lastSense_.data(), std::min<size_t>(size, lastSense_.size()));
    return QVUSB_OK;
}

uint32_t QVUsbDeviceCommand::GetLastScsiStatus() {
    std::lock_guard lock(mutex_);
    return lastStatus_;
}

uint32_t QVUsbDeviceCommand::GetLastTransferred() {
    std::lock_guard lock(mutex_);
    return lastTransferred_;
}

// A size of 0 means no data phase, and data may then be null.
int32_t QVUsbDeviceCommand::DataIn(const uint8_t* cdb, uint32_t cdbLength, uint8_t* data, uint32_t size,
                                   uint32_t timeoutSeconds, uint32_t) {
    return Transfer(size > 0 ? TransferDirection::In : TransferDirection::None, cdb, cdbLength, data, size,
                    timeoutSeconds);
}

int32_t QVUsbDeviceCommand::DataOut(const uint8_t* cdb, uint32_t cdbLength, uint8_t* data, uint32_t size,
                                    uint32_t timeoutSeconds, uint32_t) {
    return Transfer(size > 0 ? TransferDirection::Out : TransferDirection::None, cdb, cdbLength, data, size,
                    timeoutSeconds);
}

int32_t QVUsbDeviceCommand::Transfer(TransferDirection direction, const uint8_t* cdb, uint32_t cdbLength,
                                     uint8_t* data, uint32_t size, uint32_t timeoutSeconds) {
    // Vendor command blocks are always 16 bytes.
    if (cdb == nullptr || cdbLength != 16 || (data == nullptr && size > 0)) {
        // Refused before anything is stored, so the getters still describe the previous command.
        return QVUSB_INVALID_ARGUMENT;
    }
    return Guard(
        [&]() -> int32_t {
            TransferResult result;  // a transport error unless the writer answers
            bool gone = false;
            if (device_.IsOpen()) {
                result = backend_.Transfer(device_.Writer(), cdb, direction, data, size, timeoutSeconds);
                // A lost command of a writer still there is worth another try; one of a writer
                // that was unplugged is not.
                gone = result.kind == TransferResult::Kind::TransportError &&
                       !backend_.IsPresent(device_.Writer());
            }
            // Taken only after the backend returns, so the getters do not wait for a slow command.
            // When two commands overlap, the answer of the one that gets here last is kept.
            std::lock_guard lock(mutex_);
            lastSense_ = result.sense;
            lastTransferred_ = result.transferred;
            switch (result.kind) {
                case TransferResult::Kind::Good:
                    lastStatus_ = kStatusGood;
                    return QVUSB_OK;
                case TransferResult::Kind::CheckCondition:
                    lastStatus_ = kStatusCheckCondition;
                    return platform::scsi::SenseToResultCode(
                        platform::scsi::ParseSense(result.sense.data(), result.sense.size()));
                case TransferResult::Kind::TransportError:
                    break;
            }
            // Reached for a closed device too: nothing was sent, gone stayed false, and the caller
            // gets QVUSB_TRANSPORT_ERROR.
            lastStatus_ = kNoStatus;
            return gone ? QVUSB_DEVICE_GONE : QVUSB_TRANSPORT_ERROR;
        },
        int32_t{QVUSB_INTERNAL_ERROR});
}

}  // namespace quorvusb
