// Stands in for real writers until the SG_IO backend exists: there are never any.
#pragma once

#include "WriterBackend.h"

namespace quorvusb {

class NoHardwareBackend final : public WriterBackend {
public:
    std::vector<BackendWriter> Enumerate() override { return {}; }
    bool IsPresent(const BackendWriter&) override { return false; }
    TransferResult Transfer(const BackendWriter&, const uint8_t*, TransferDirection, uint8_t*, uint32_t,
                            uint32_t) override {
        return {};
    }
};

}  // namespace quorvusb
