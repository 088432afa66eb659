/*
 * Packs the fields into a zero-filled block, so byte 9 stays 0; address 0x01020304 fills bytes 2
 * to 5 with 01 02 03 04.
 */
#include "platform/testing/CommandBlock.h"

#include "platform/base/ByteOrder.h"

namespace fwtest {

Cdb MakeCdb(uint8_t opcode, uint8_t subCode, uint32_t address, uint8_t memory, uint16_t sectors,
            uint32_t longSectors) {
    Cdb c{};
    c[0] = opcode;
    c[1] = subCode;
    base::StoreBe32(&c[2], address);
    c[6] = memory;
    base::StoreBe16(&c[7], sectors);
    base::StoreBe32(&c[10], longSectors);
    c[14] = 'Q';
    c[15] = 'V';
    return c;
}

}  // namespace fwtest
