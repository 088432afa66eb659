// The device agent: lists the writers a backend finds, filtered by vendor and product, and opens
// them. Every information and device object it hands out stays valid until the agent itself is
// released, across enumerations. Safe to call from several threads.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "outside/quorvusb/QVUsbDevice.h"
#include "outside/quorvusb/QVUsbDeviceInfo.h"
#include "outside/quorvusb/WriterBackend.h"
#include "outside/quorvusb/QVUsbApi.h"

namespace quorvusb {

class QVUsbDeviceAgent final : public I_QVUsbDeviceAgent {
public:
    explicit QVUsbDeviceAgent(std::unique_ptr<WriterBackend> backend);
    ~QVUsbDeviceAgent();

    void Release() override;
    int32_t SetAccessCode(const char* code) override;
    int32_t Enumerate(const S_UsbEnumDescriptor* descriptor) override;
    int32_t GetDeviceCount() override;
    I_QVUsbDeviceInfo* GetDeviceInfo(int32_t index) override;
    I_QVUsbDeviceInfo* GetDeviceInfoBySerial(const char* serial) override;
    int32_t OpenDevice(int32_t index, uint32_t flags, I_QVUsbDevice** device) override;
    int32_t DeviceOperation(int32_t index) override;
    uint32_t GetLastError() override;
    uint32_t GetVersion() override { return kVersion; }
    int32_t Control(uint32_t, uint32_t) override { return QVUSB_NOT_SUPPORTED; }

    static constexpr uint32_t kVersion = 0x01000000;

private:
    int32_t Result(int32_t result);  // records the last result; caller holds mutex_
    QVUsbDeviceInfo* InfoFor(const BackendWriter& writer);
    QVUsbDeviceInfo* Listed(int32_t index) const;

    std::mutex mutex_;
    std::unique_ptr<WriterBackend> backend_;
    std::vector<std::unique_ptr<QVUsbDeviceInfo>> infos_;  // every one handed out
    std::vector<QVUsbDeviceInfo*> listed_;                 // the last enumeration
    std::vector<std::unique_ptr<QVUsbDevice>> devices_;    // every one handed out
    std::string accessCode_;
    uint32_t lastError_ = 0;
};

}  // namespace quorvusb
