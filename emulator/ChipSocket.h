// The chip in a writer's socket, kept as chip.bin in the writer's folder (no file: the socket is
// empty). When an on-line process finishes, a writer with a chip reads the chip's memory into
// the target part of its application area, where the program reads it back: the entry of the
// application header at sector 0 whose attribute is kTargetPartAttribute, as many bytes as the
// chip and the entry's sectors both hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emulator/WriterMemory.h"
#include "emulator/WriterState.h"

namespace emulator {

inline constexpr uint32_t kTargetPartAttribute = 3;

class ChipSocket {
public:
    explicit ChipSocket(std::string folder) : folder_(std::move(folder)) {}

    // Puts a chip with these bytes into the socket; no bytes take the chip out.
    bool Set(const std::vector<uint8_t>& bytes);
    // The chip's bytes; empty without a chip.
    std::vector<uint8_t> Get() const;
    // The read-back at the end of an on-line process; Ok when there is no chip or no target part.
    MemoryResult ReadIntoTarget(const WriterState& state, WriterMemory& memory) const;

private:
    std::string Path() const { return folder_ + "/chip.bin"; }
    std::string folder_;
};

}  // namespace emulator
