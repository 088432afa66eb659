// The device parameter and download information records read from arbitrary bytes (a writer's application
// area is outside input): every named field is read at its offset, writing the record back keeps exactly
// those bytes and clears the rest, and reading that again gives the same record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/process/DeviceInformation.h"
#include "fuzz/FuzzSupport.h"

std::vector<std::string> fwfuzz::Seeds() {
    uint8_t fresh[engine::kDownloadInfoSize];
    tagDownloadInfo().Store(fresh);
    return {std::string(reinterpret_cast<const char*>(fresh), sizeof fresh),
            std::string(engine::kDownloadInfoSize, '\xA5')};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t in[engine::kDownloadInfoSize] = {};
    std::memcpy(in, data, size < sizeof in ? size : sizeof in);
    const tagDownloadInfo first = tagDownloadInfo::Load(in);
    uint8_t out[engine::kDownloadInfoSize];
    first.Store(out);
    uint8_t again[engine::kDownloadInfoSize];
    tagDownloadInfo::Load(out).Store(again);
    FW_FUZZ_CHECK(std::memcmp(out, again, sizeof out) == 0, "the record does not read back as written");
    FW_FUZZ_CHECK(first.dwProgramLimitCount == base::LoadLe32(in), "the count is not the bytes' word");
    FW_FUZZ_CHECK(first.dwCRCProgramReservedSecured == base::LoadLe32(in + 348), "the last CRC is misplaced");
    for (size_t i = 0; i < sizeof out; ++i) {
        FW_FUZZ_CHECK(out[i] == in[i] || out[i] == 0, "a byte changed on the way back");
    }

    // The device parameter record before it, read from the same bytes in the same way.
    uint8_t words[engine::kDeviceParameterSize] = {};
    std::memcpy(words, data, size < sizeof words ? size : sizeof words);
    const tagDeviceParameterSetting parameters = tagDeviceParameterSetting::Load(words);
    uint8_t stored[engine::kDeviceParameterSize];
    parameters.Store(stored);
    uint8_t storedAgain[engine::kDeviceParameterSize];
    tagDeviceParameterSetting::Load(stored).Store(storedAgain);
    FW_FUZZ_CHECK(std::memcmp(stored, storedAgain, sizeof stored) == 0, "the parameters do not read back");
    FW_FUZZ_CHECK(parameters.wActionBits == base::LoadLe16(words + 0x3E), "the action bits are misplaced");
    FW_FUZZ_CHECK(parameters.wStatusTail[23] == base::LoadLe16(words + 510), "the last word is misplaced");
    for (size_t i = 0; i < sizeof stored; ++i) {
        FW_FUZZ_CHECK(stored[i] == words[i] || stored[i] == 0, "a parameter byte changed on the way back");
    }
    return 0;
}
