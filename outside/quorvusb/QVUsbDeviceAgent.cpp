/*
 * Lists the writers a backend finds and turns them into information and device objects that the
 * agent owns. An enumeration fills the listing, and later calls pick a writer from it by index or
 * serial number, so it has to come first. Opening checks that the writer is still present, then
 * takes a free device object or makes a new one. One mutex guards the listing, the owned objects
 * and the last result, and the devices share it for their reference counts.
 */
#include "outside/quorvusb/QVUsbDeviceAgent.h"

#include <cstring>

#include "outside/quorvusb/Guard.h"

namespace quorvusb {
namespace {

// A filter text field: NUL-padded, not terminated when it fills all 32 bytes.
std::string FieldText(const char (&field)[32]) {
    return std::string(field, strnlen(field, sizeof field));
}

WriterFilter FilterOf(const S_UsbDeviceFilter* filter) {
    WriterFilter f;
    if (filter != nullptr && filter->dwVendorProductValid != 0) {
        f.vendorProductValid = true;
        f.vendor = FieldText(filter->szVendor);
        f.product = FieldText(filter->szProduct);
    }
    return f;
}

// All six fields must match, so a writer that comes back at another port or path counts as a
// different one and gets its own information object.
bool SameWriter(const BackendWriter& a, const BackendWriter& b) {
    return a.serial == b.serial && a.vendor == b.vendor && a.product == b.product && a.hub == b.hub &&
           a.port == b.port && a.path == b.path;
}

}  // namespace

QVUsbDeviceAgent::QVUsbDeviceAgent(std::unique_ptr<WriterBackend> backend) : backend_(std::move(backend)) {}

// Members are destroyed in reverse order of declaration, so the devices go before the backend and
// the mutex they hold references to.
QVUsbDeviceAgent::~QVUsbDeviceAgent() = default;

void QVUsbDeviceAgent::Release() {
    delete this;
}

int32_t QVUsbDeviceAgent::Result(int32_t result) {
    lastError_ = static_cast<uint32_t>(result);
    return result;
}

int32_t QVUsbDeviceAgent::SetAccessCode(const char* code) {
    return Guard(
        [&] {
            std::lock_guard lock(mutex_);
            accessCode_ = code ? code : "";  // kept only; never logged
            return Result(QVUSB_OK);
        },
        int32_t{QVUSB_INTERNAL_ERROR});
}

QVUsbDeviceInfo* QVUsbDeviceAgent::InfoFor(const BackendWriter& writer) {
    // Reuse the object of an unchanged writer, so that repeated enumerations do not pile up objects.
    for (const auto& info : infos_) {
        if (SameWriter(info->Writer(), writer)) {
            return info.get();
        }
    }
    // Held by pointer, so growth of the vector does not move objects already handed out.
    infos_.push_back(std::make_unique<QVUsbDeviceInfo>(writer));
    return infos_.back().get();
}

// The sign is tested before the cast, since -1 would become a huge size_t. With two writers
// listed, 0 and 1 are valid and 2 gives null. Caller holds mutex_.
QVUsbDeviceInfo* QVUsbDeviceAgent::Listed(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < listed_.size() ? listed_[static_cast<size_t>(index)]
                                                                     : nullptr;
}

int32_t QVUsbDeviceAgent::Enumerate(const S_UsbEnumDescriptor* descriptor) {
    return Guard(
        [&] {
            std::lock_guard lock(mutex_);
            if (descriptor == nullptr) {
                return Result(QVUSB_INVALID_ARGUMENT);
            }
            std::vector<QVUsbDeviceInfo*> listed;
            for (const BackendWriter& writer : backend_->Enumerate(FilterOf(descriptor->pFilter))) {
                listed.push_back(InfoFor(writer));
            }
            // Replaced only once the backend has answered, so an exception on the way keeps the
            // former listing; an empty answer does clear it.
            listed_ = std::move(listed);
            return Result(listed_.empty() ? QVUSB_NO_DEVICES : QVUSB_OK);
        },
        int32_t{QVUSB_INTERNAL_ERROR});
}

int32_t QVUsbDeviceAgent::GetDeviceCount() {
    std::lock_guard lock(mutex_);
    return static_cast<int32_t>(listed_.size());
}

I_QVUsbDeviceInfo* QVUsbDeviceAgent::GetDeviceInfo(int32_t index) {
    std::lock_guard lock(mutex_);
    return Listed(index);
}

I_QVUsbDeviceInfo* QVUsbDeviceAgent::GetDeviceInfoBySerial(const char* serial) {
    std::lock_guard lock(mutex_);
    if (serial == nullptr) {
        return nullptr;
    }
    for (QVUsbDeviceInfo* info : listed_) {
        if (info->Writer().serial == serial) {
            return info;
        }
    }
    return nullptr;
}

int32_t QVUsbDeviceAgent::OpenDevice(int32_t index, uint32_t, I_QVUsbDevice** device) {
    return Guard(
        [&] {
            std::lock_guard lock(mutex_);
            if (device == nullptr) {
                return Result(QVUSB_INVALID_ARGUMENT);
            }
            *device = nullptr;
            QVUsbDeviceInfo* info = Listed(index);
            if (info == nullptr) {
                return Result(QVUSB_INVALID_ARGUMENT);
            }
            // A writer that left since the enumeration cannot be opened.
            if (!backend_->IsPresent(info->Writer())) {
                return Result(QVUSB_TRANSPORT_ERROR);
            }
            QVUsbDevice* chosen = nullptr;
            for (const auto& d : devices_) {
                if (d->IsFree()) {
                    chosen = d.get();
                    break;
                }
            }
            if (chosen == nullptr) {
                devices_.push_back(std::make_unique<QVUsbDevice>(*backend_, mutex_));
                chosen = devices_.back().get();
            }
            // Open takes no lock itself and relies on mutex_ being held here. The device has the
            // same non-recursive mutex, so calling its AddRef at this point would lock it a second
            // time.
            chosen->Open(info);
            *device = chosen;
            return Result(QVUSB_OK);
        },
        int32_t{QVUSB_INTERNAL_ERROR});
}

// Sends the writer no command; the result only tells whether it is still present.
int32_t QVUsbDeviceAgent::DeviceOperation(int32_t index) {
    return Guard(
        [&] {
            std::lock_guard lock(mutex_);
            QVUsbDeviceInfo* info = Listed(index);
            if (info == nullptr) {
                return Result(QVUSB_INVALID_ARGUMENT);
            }
            return Result(backend_->IsPresent(info->Writer()) ? QVUSB_OK : QVUSB_TRANSPORT_ERROR);
        },
        int32_t{QVUSB_INTERNAL_ERROR});
}

// Lookups and the device count leave this value alone, and so do commands sent through an opened
// device, which keeps its own last status.
uint32_t QVUsbDeviceAgent::GetLastError() {
    std::lock_guard lock(mutex_);
    return lastError_;
}

}  // namespace quorvusb
