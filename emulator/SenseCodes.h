// The sense data the emulated writer answers a CHECK CONDITION with: sense key, additional sense
// code and its qualifier. Our USB device-agent library turns each into its result code.
#pragma once

#include <cstdint>

namespace emulator {

struct SenseCode {
    uint8_t key;
    uint8_t asc;
    uint8_t ascq;
};

// Illegal request (key 5): the command block is not one the writer takes.
inline constexpr SenseCode kSenseInvalidOpcode{0x05, 0x20, 0x00};  // unknown opcode or sub-code
inline constexpr SenseCode kSenseAddressOutOfRange{0x05, 0x21, 0x00};
inline constexpr SenseCode kSenseInvalidField{0x05, 0x24, 0x00};   // a field of the block, or the tag
inline constexpr SenseCode kSenseSequenceError{0x05, 0x2C, 0x00};  // a step out of its order
// Data protect (key 7): a write to read-only memory.
inline constexpr SenseCode kSenseWriteProtected{0x07, 0x27, 0x00};
// Hardware error (key 4): the memory file could not be read or written.
inline constexpr SenseCode kSenseInternalFailure{0x04, 0x44, 0x00};

}  // namespace emulator
