// The command channel of an opened writer: one command block with an optional data phase, and
// what the last command answered.
#pragma once

#include <array>
#include <mutex>

#include "outside/quorvusb/WriterBackend.h"
#include "outside/quorvusb/QVUsbApi.h"

namespace quorvusb {

class QVUsbDevice;

class QVUsbDeviceCommand final : public I_QVUsbDeviceCommand {
public:
    QVUsbDeviceCommand(QVUsbDevice& device, WriterBackend& backend) : device_(device), backend_(backend) {}
    ~QVUsbDeviceCommand() = default;

    // Owned by its device: the counts are the device's.
    uint32_t AddRef() override;
    uint32_t Release() override;
    uint32_t GetInterfaceId() override { return 1; }
    int32_t GetLastSense(uint8_t* sense, uint32_t size) override;
    uint32_t GetLastScsiStatus() override;
    uint32_t GetLastTransferred() override;
    int32_t Reserved6() override { return QVUSB_NOT_SUPPORTED; }
    int32_t DataIn(const uint8_t* cdb, uint32_t cdbLength, uint8_t* data, uint32_t size,
                   uint32_t timeoutSeconds, uint32_t flag) override;
    int32_t DataOut(const uint8_t* cdb, uint32_t cdbLength, uint8_t* data, uint32_t size,
                    uint32_t timeoutSeconds, uint32_t flag) override;
    int32_t Reserved9() override { return QVUSB_NOT_SUPPORTED; }
    uint32_t GetMaxTransferLength() override { return 65536; }
    uint32_t GetLogicalUnitCount() override { return 1; }

    // SCSI status of the last command; kNoStatus when it was lost.
    static constexpr uint32_t kStatusGood = 0;
    static constexpr uint32_t kStatusCheckCondition = 2;
    static constexpr uint32_t kNoStatus = 0xFFFFFFFF;

private:
    int32_t Transfer(TransferDirection direction, const uint8_t* cdb, uint32_t cdbLength, uint8_t* data,
                     uint32_t size, uint32_t timeoutSeconds);

    QVUsbDevice& device_;
    WriterBackend& backend_;
    std::mutex mutex_;  // guards the last-command fields
    std::array<uint8_t, 18> lastSense_{};
    uint32_t lastStatus_ = 0;
    uint32_t lastTransferred_ = 0;
};

}  // namespace quorvusb
