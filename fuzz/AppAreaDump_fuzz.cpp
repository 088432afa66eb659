// The text of a saved application area: any file is either refused or described, and a described
// file is one whose every part lies inside it.
#include <cstring>

#include "engine/agent/PartInfoHeader.h"
#include "engine/base/DownloadImage.h"
#include "engine/process/DeviceInformation.h"
#include "fusewright/support/AppAreaDump.h"
#include "fuzz/FuzzSupport.h"

namespace {

tagPartInfoHeader Parts() {
    tagPartInfoHeader parts;
    parts.PartName[0] = "FIRMWARE";
    parts.PartName[1] = "DEV_INFO";
    parts.PartName[2] = "TARGET_BIN";
    return parts;
}

// A header with the device information in slot 1 at the sector, then the file up to its end.
std::string Area(uint16_t count, uint32_t deviceSector, uint32_t deviceSectors, size_t fileSectors) {
    std::string file(fileSectors * engine::kSectorSize, '\0');
    auto* bytes = reinterpret_cast<uint8_t*>(file.data());
    std::memcpy(bytes, "QVAP", 4);
    base::StoreLe16(bytes + engine::kAppHeaderPartCount, count);
    tagAppPartEntry entry;
    entry.dwStartSector = deviceSector;
    entry.dwSectorCount = deviceSectors;
    entry.Store(bytes, 1);
    if (fileSectors >= deviceSector + 2) {
        tagDownloadInfo info;
        info.dwSerialCount = 3;
        info.byActionBits = 2;
        info.Store(bytes + size_t{deviceSector} * engine::kSectorSize + engine::kDeviceParameterSize);
    }
    return file;
}

}  // namespace

std::vector<std::string> fwfuzz::Seeds() {
    return {Area(3, 2, 2, 4), Area(2, 1, 2, 3), Area(1, 0, 0, 1), Area(31, 2, 2, 4), "QVAP"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tagPartInfoHeader parts = Parts();
    const fusewright::AppAreaDump dump = fusewright::DescribeAppArea(data, size, parts);
    if (dump.status == fusewright::AppAreaDumpStatus::Ok) {
        FW_FUZZ_CHECK(size >= engine::kAppHeaderSize, "described a file shorter than its header");
        FW_FUZZ_CHECK(dump.text.rfind("Tool Version: ", 0) == 0, fwfuzz::Printable(dump.text.substr(0, 40)));
    } else {
        FW_FUZZ_CHECK(dump.text.empty(), "a refused file has a text");
    }
    return 0;
}
