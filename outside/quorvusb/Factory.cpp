// The library's one export. The backend is chosen when the agent is made: emulated writers when
// FUSEWRIGHT_EMULATOR names a root folder, real writers on SG_IO when it is unset or empty.
#include <memory>

#include "outside/quorvusb/EmulatorBackend.h"
#include "outside/quorvusb/Guard.h"
#include "outside/quorvusb/QVUsbDeviceAgent.h"
#include "outside/quorvusb/SgIoBackend.h"

extern "C" __attribute__((visibility("default"))) int32_t QVAPI_CreateQVUsbDeviceAgent(
    uint32_t reserved, I_QVUsbDeviceAgent** agent) {
    if (agent == nullptr) {
        return QVUSB_INVALID_ARGUMENT;
    }
    *agent = nullptr;
    if (reserved != 0) {
        return QVUSB_INVALID_ARGUMENT;
    }
    return quorvusb::Guard(
        [&] {
            std::unique_ptr<quorvusb::WriterBackend> backend;
            const std::string root = emulator::RootFromEnvironment();
            if (root.empty()) {
                backend = std::make_unique<quorvusb::SgIoBackend>();
            } else {
                backend = std::make_unique<quorvusb::EmulatorBackend>(root);
            }
            *agent = new quorvusb::QVUsbDeviceAgent(std::move(backend));
            return int32_t{QVUSB_OK};
        },
        int32_t{QVUSB_INTERNAL_ERROR});
}
