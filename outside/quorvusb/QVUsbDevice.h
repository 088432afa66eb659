// An opened writer. The agent keeps every device object it hands out until it is released itself;
// an object whose references are all released is reused for a later open.
#pragma once

#include <atomic>
#include <mutex>

#include "outside/quorvusb/QVUsbDeviceCommand.h"
#include "outside/quorvusb/QVUsbDeviceInfo.h"

namespace quorvusb {

class QVUsbDevice final : public I_QVUsbDevice {
public:
    // lock: the agent's lock, which also guards the reference count, so that a last release and
    // a reuse by the agent never overlap.
    QVUsbDevice(WriterBackend& backend, std::mutex& lock) : lock_(lock), command_(*this, backend) {}
    ~QVUsbDevice() = default;

    // Opens the object on a listed writer with one reference. The agent calls both under its lock.
    void Open(QVUsbDeviceInfo* info);
    // No reference left: the agent may open the object again.
    bool IsFree() const { return refs_ == 0; }

    uint32_t AddRef() override;
    void Release() override;
    int32_t GetInterface(uint32_t id, I_QVUsbDeviceCommand** command) override;
    int32_t IsOpen() override { return open_.load() ? 1 : 0; }
    void Close() override { open_.store(false); }
    I_QVUsbDeviceInfo* GetDeviceInfo() override { return info_.load(); }

    const BackendWriter& Writer() const { return info_.load()->Writer(); }

private:
    std::mutex& lock_;
    uint32_t refs_ = 0;
    std::atomic<bool> open_{false};
    std::atomic<QVUsbDeviceInfo*> info_{nullptr};
    QVUsbDeviceCommand command_;
};

}  // namespace quorvusb
