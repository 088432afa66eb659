// What a legacy writer board answers: INQUIRY identification, the drive-information table and the
// status block.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/DriveInfoTable.h"
#include "device/SCSIDevice.h"
#include "device/USBWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    C_SCSIDevice::IdentificationMatches(data, size, false);
    C_SCSIDevice::IdentificationMatches(data, size, true);
    // The table parse takes exactly 512 bytes; shorter input is padded the way a zeroed reply is.
    std::vector<uint8_t> table(data, data + std::min<size_t>(size, C_DriveInfoTable::kSize));
    table.resize(C_DriveInfoTable::kSize, 0);
    C_DriveInfoTable parsed;
    parsed.Parse(table.data(), table.size());
    parsed.Parse(data, size);
    for (uint32_t i = 0; i < 260; i += 7) {
        C_USBWriter::StatusBlockWord(data, size, i);
    }
    return 0;
}
