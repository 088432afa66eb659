#include "platform/testing/CommandBlock.h"

namespace fwtest {

Cdb MakeCdb(uint8_t opcode, uint8_t subCode, uint32_t address, uint8_t memory, uint16_t sectors,
            uint32_t longSectors) {
    Cdb c{};
    c[0] = opcode;
    c[1] = subCode;
    c[2] = static_cast<uint8_t>(address >> 24);
    c[3] = static_cast<uint8_t>(address >> 16);
    c[4] = static_cast<uint8_t>(address >> 8);
    c[5] = static_cast<uint8_t>(address);
    c[6] = memory;
    c[7] = static_cast<uint8_t>(sectors >> 8);
    c[8] = static_cast<uint8_t>(sectors);
    c[10] = static_cast<uint8_t>(longSectors >> 24);
    c[11] = static_cast<uint8_t>(longSectors >> 16);
    c[12] = static_cast<uint8_t>(longSectors >> 8);
    c[13] = static_cast<uint8_t>(longSectors);
    c[14] = 'Q';
    c[15] = 'V';
    return c;
}

}  // namespace fwtest
