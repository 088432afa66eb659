// What a pass-through device object reads of the mass-storage device manager: how units are
// reached (executor and sysfs tree), the command time-out, the recognition options and the vendor
// and product filter.
#pragma once

#include <cstdint>
#include <string>

#include "platform/scsi/ScsiAccess.h"

namespace device {

struct S_LegacyContext {
    platform::scsi::ScsiAccess access;
    uint32_t dwTimeout = 20;       // seconds
    uint32_t dwAuthorizeType = 0;  // 0 long authentication and table reads, 1 short variant
    uint32_t dwTableType = 0;      // opcode of the long authentication
    uint32_t dwInternalMode = 0;   // 1: only boards with the tools identification
    std::string vendor = "QUORVAN";
    std::string product = "USB-MSDC_DISK_A";
};

}  // namespace device
