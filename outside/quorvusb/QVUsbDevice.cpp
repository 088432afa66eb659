#include "outside/quorvusb/QVUsbDevice.h"

namespace quorvusb {

void QVUsbDevice::Open(QVUsbDeviceInfo* info) {
    info_.store(info);
    open_.store(true);
    refs_ = 1;
}

uint32_t QVUsbDevice::AddRef() {
    std::lock_guard lock(lock_);
    return ++refs_;
}

void QVUsbDevice::Release() {
    std::lock_guard lock(lock_);
    // Never below zero: a surplus release must not hand the object out twice.
    if (refs_ > 0 && --refs_ == 0) {
        open_.store(false);
    }
}

int32_t QVUsbDevice::GetInterface(uint32_t id, I_QVUsbDeviceCommand** command) {
    if (command == nullptr) {
        return QVUSB_INVALID_ARGUMENT;
    }
    *command = nullptr;
    if (id != 1) {
        return QVUSB_NOT_SUPPORTED;
    }
    // Not counted: the channel lives as long as the device object.
    *command = &command_;
    return QVUSB_OK;
}

}  // namespace quorvusb
