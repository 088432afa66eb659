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
    // The socket of the writer's open folder.
    explicit ChipSocket(Folder folder) : folder_(std::move(folder)) {}

    // Puts a chip with these bytes into the socket; no bytes take the chip out.
    bool Set(const std::vector<uint8_t>& bytes);
    // The chip's bytes, at most the flash's size (see FolderFile.h); empty without a chip. False
    // where its file is there but cannot be read.
    bool Get(std::vector<uint8_t>& bytes) const;
    // The read-back at the end of an on-line process; Ok when there is no chip or no target part,
    // IoError where the chip cannot be read.
    MemoryResult ReadIntoTarget(const WriterState& state, WriterMemory& memory) const;

private:
    Folder folder_;
};

}  // namespace emulator
