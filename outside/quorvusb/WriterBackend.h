// How the agent reaches writers: enumeration and one command block with its data phase. One
// backend serves emulated writers, the other real writers on SG_IO.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvusb {

struct BackendWriter {
    std::string serial{};
    std::string vendor{};
    std::string product{};
    uint16_t hub = 0;
    uint16_t port = 0;
    std::string path{};  // device node or emulator folder
};

// The writers an enumeration asks for: those whose vendor and product are these texts when
// vendorProductValid is set.
struct WriterFilter {
    bool vendorProductValid = false;
    std::string vendor{};
    std::string product{};
};

enum class TransferDirection { None, In, Out };

struct TransferResult {
    enum class Kind { Good, CheckCondition, TransportError } kind = Kind::TransportError;
    std::array<uint8_t, 18> sense{};  // fixed-format sense data for a CHECK CONDITION
    uint32_t transferred = 0;
};

// Every operation may be called from several threads at once.
class WriterBackend {
public:
    virtual ~WriterBackend() = default;
    // The writers present now that the filter lets through.
    virtual std::vector<BackendWriter> Enumerate(const WriterFilter& filter) = 0;
    // Whether a writer is still there (without counting as an enumeration).
    virtual bool IsPresent(const BackendWriter& writer) = 0;
    virtual TransferResult Transfer(const BackendWriter& writer, const uint8_t cdb[16],
                                    TransferDirection direction, uint8_t* data, uint32_t size,
                                    uint32_t timeoutSeconds) = 0;
};

}  // namespace quorvusb
