// Writers of the software emulator under its root folder.
#pragma once

#include "outside/quorvusb/WriterBackend.h"
#include "emulator/Emulator.h"

namespace quorvusb {

// Keeps no list of writers itself: presence checks and transfers go to the emulator, which looks
// the writer up by serial.
class EmulatorBackend final : public WriterBackend {
public:
    explicit EmulatorBackend(std::string root);

    std::vector<BackendWriter> Enumerate(const WriterFilter& filter) override;
    bool IsPresent(const BackendWriter& writer) override;
    TransferResult Transfer(const BackendWriter& writer, const uint8_t cdb[16], TransferDirection direction,
                            uint8_t* data, uint32_t size, uint32_t timeoutSeconds) override;

private:
    // Held by value, so it is built from the root folder and destroyed together with the backend.
    emulator::Emulator emulator_;
};

}  // namespace quorvusb
