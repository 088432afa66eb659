// What a legacy writer board answers: INQUIRY identification, the drive-information table and the
// status block.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/DriveInfoTable.h"
#include "device/SCSIDevice.h"
#include "device/USBWriter.h"
#include "fuzz/FuzzSupport.h"

std::vector<std::string> fwfuzz::Seeds() {
    // INQUIRY answers of a board in either identification mode, then a drive-information table
    // that also serves as a status block.
    std::string internal(44, ' ');
    internal.replace(8, 7, "QUORVAN");
    internal.replace(16, 14, "USB-ALL-WRITER");
    internal.replace(32, 12, "1.00QV-TOOLS");
    std::string production = internal;
    production.replace(32, 12, "2.10QV-PROD.");
    std::string table(512, '\0');
    table[0] = 0x01;
    table[2] = 0x02;
    for (size_t i = 4; i < table.size(); i += 2) {
        table[i] = static_cast<char>(i);
        table[i + 1] = static_cast<char>(i >> 8);
    }
    return {internal, production, table, std::string(12, '\xFF')};
}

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
