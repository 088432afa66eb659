// A saved application area for the tests, laid out from the header and record layouts: three
// parts (FIRMWARE, DEV_INFO, TARGET_BIN as the sample INI file names its first slots), the device
// information at sector 256 over two sectors, the file ending with it.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "engine/agent/PartInfoHeader.h"
#include "engine/base/DownloadImage.h"
#include "engine/process/DeviceInformation.h"
#include "platform/base/ByteOrder.h"

namespace fwtests {

class AppAreaFixture {
public:
    static constexpr uint32_t kDeviceInfoSlot = 1;
    static constexpr uint32_t kDeviceInfoSector = 256;

    AppAreaFixture() : parameters_(engine::kDeviceParameterSize, 0) {}

    static tagPartInfoHeader Parts() {
        tagPartInfoHeader parts;
        parts.PartName[0] = "FIRMWARE";
        parts.PartName[1] = "DEV_INFO";
        parts.PartName[2] = "TARGET_BIN";
        return parts;
    }
    static void SetPart(std::vector<uint8_t>& file, uint32_t slot, uint32_t start, uint32_t count) {
        tagAppPartEntry entry;
        entry.dwStartSector = start;
        entry.dwSectorCount = count;
        entry.Store(file.data(), slot);
    }

    void SetActions(uint8_t bits) { parameters_[0x3E] = bits; }
    // A text of the parameter record: one 16-bit character per letter.
    void SetWordText(size_t offset, const std::string& text) {
        for (size_t i = 0; i < text.size(); ++i) {
            base::StoreLe16(parameters_.data() + offset + 2 * i, static_cast<uint8_t>(text[i]));
        }
    }

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> file((kDeviceInfoSector + 2) * engine::kSectorSize, 0xA5);
        std::memset(file.data(), 0, engine::kAppHeaderSize);
        std::memcpy(file.data(), "QVAP", 4);
        base::StoreLe16(file.data() + engine::kAppHeaderPartCount, 3);
        SetPart(file, 0, 128, 1);
        SetPart(file, kDeviceInfoSlot, kDeviceInfoSector, 2);
        SetPart(file, 2, kDeviceInfoSector + 2, 0);
        uint8_t* part = file.data() + kDeviceInfoSector * engine::kSectorSize;
        std::memcpy(part, parameters_.data(), parameters_.size());
        info.Store(part + engine::kDeviceParameterSize);
        return file;
    }

    tagDownloadInfo info;

private:
    std::vector<uint8_t> parameters_;
};

}  // namespace fwtests
