// What the agent knows of one listed writer. Immutable once made, so any thread may read it.
#pragma once

#include "outside/quorvusb/WriterBackend.h"
#include "outside/quorvusb/QVUsbApi.h"

namespace quorvusb {

class QVUsbDeviceInfo final : public I_QVUsbDeviceInfo {
public:
    explicit QVUsbDeviceInfo(BackendWriter writer) : writer_(std::move(writer)) {}
    ~QVUsbDeviceInfo() = default;

    const char* GetSerialNumber() override { return writer_.serial.c_str(); }
    uint16_t GetHubNumber() override { return writer_.hub; }
    uint16_t GetPortNumber() override { return writer_.port; }
    const char* GetVendor() override { return writer_.vendor.c_str(); }
    const char* GetProduct() override { return writer_.product.c_str(); }
    const char* GetDevicePath() override { return writer_.path.c_str(); }

    const BackendWriter& Writer() const { return writer_; }

private:
    const BackendWriter writer_;
};

}  // namespace quorvusb
