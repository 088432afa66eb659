/*
 * Turns raw sense bytes into a key, ASC and ASCQ, then maps that triple to a 16-bit result code.
 * The two steps are separate: the mapping looks only at the three numbers and ignores the valid
 * flag. Both are free of shared state.
 */
#include "platform/scsi/ScsiExecutor.h"

namespace platform::scsi {

SenseInfo ParseSense(const uint8_t* sense, size_t length) {
    SenseInfo info;
    if (sense == nullptr || length < 1) {
        return info;
    }
    auto at = [&](size_t i) -> uint8_t { return i < length ? sense[i] : 0; };
    // Bit 7 of a fixed-format response code only says the information field is valid.
    switch (sense[0] & 0x7F) {
        case 0x70:
        case 0x71:
            // The key in byte 2 is the least a fixed-format buffer must hold. With 8 bytes the
            // result is valid, with ASC and ASCQ zero.
            if (length < 3) {
                return info;
            }
            info.key = at(2) & 0x0F;
            info.asc = at(12);
            info.ascq = at(13);
            break;
        case 0x72:
        case 0x73:
            if (length < 2) {
                return info;
            }
            info.key = at(1) & 0x0F;
            info.asc = at(2);
            info.ascq = at(3);
            break;
        default:
            return info;
    }
    info.valid = true;
    return info;
}

uint16_t SenseToResultCode(const SenseInfo& sense) {
    // Packs the triple into one number for the switch: key 0x06, ASC 0x28, ASCQ 0x00 become
    // 0x062800, which gives 0x8005.
    const uint32_t key = uint32_t{sense.key} << 16 | uint32_t{sense.asc} << 8 | sense.ascq;
    switch (key) {
        case 0x000000:
            return 0x8001;
        case 0x023A00:
            return 0x8002;
        case 0x052000:
            return 0x8003;
        case 0x052400:
            return 0x8004;
        case 0x062800:
            return 0x8005;
        case 0x063F0E:
            return 0x8006;
        case 0x072700:
            return 0x8007;
        case 0x0FFFFF:
            return 0x8008;
        case 0x0FFF00:
            return 0x8009;
        case 0x0F0301:
            return 0x800A;
        case 0x020801:
            return 0x800B;
        default:
            return 0x8FFF;
    }
}

}  // namespace platform::scsi
