// The split of a writer's application area (outside input: whatever the writer hands back). The
// first four bytes give the size of the application area in sectors, the rest is the image,
// header first. An accepted image gives no more programs left than its limit, and a serial list of
// the five header lines and at most as many serial lines as the image holds serial numbers, each
// of twice the serial length in upper-case digits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/agent/FusewrightAgent.h"
#include "engine/agent/PartInfoHeader.h"
#include "engine/base/DownloadImage.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/WriterProcess.h"
#include "fuzz/FuzzSupport.h"

namespace {

// DEV_INFO, PROGRAM_LIMIT and SERIAL_NUMBER at sectors 1, 4 and 5; with two parts the serial
// numbers have no part and count as zeros.
std::string Image(uint32_t limit, uint32_t count, uint8_t length, uint16_t partCount = 3) {
    std::string image(8 * 512, '\0');
    auto* p = reinterpret_cast<uint8_t*>(image.data());
    base::StoreLe32(p + 8, 8);
    base::StoreLe16(p + 12, partCount);
    const uint32_t sectors[] = {1, 4, 5};
    for (uint32_t i = 0; i < 3; ++i) {
        base::StoreLe32(p + 24 + 16 * i, sectors[i]);
        base::StoreLe32(p + 28 + 16 * i, 1);
    }
    base::StoreLe32(p + 512 + 512, limit);
    p[512 + 512 + 0xA3] = length;
    base::StoreLe32(p + 512 + 512 + 0xA8, count);
    std::memset(p + 4 * 512, 0xFF, (limit + 7) / 8);
    for (uint32_t i = 0; i < count * length && 5 * 512 + i < image.size(); ++i) {
        p[5 * 512 + i] = static_cast<uint8_t>(i);
    }
    return image;
}

}  // namespace

std::vector<std::string> fwfuzz::Seeds() {
    fwfuzz::SeedWriter area;
    area.U32(0xFF00);
    // An area larger than any writer's, with serial numbers that would fill it as zeros.
    fwfuzz::SeedWriter huge;
    huge.U32(0xFFFFFFFF);
    return {area.str() + Image(20, 10, 4), area.str() + Image(0, 0, 0), area.str() + Image(9, 30, 3),
            huge.str() + Image(9, 0x7FFFFFFF, 255, 2), huge.str() + Image(9, 0x1FE00, 255, 2)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fwfuzz::Input in(data, size);
    const uint64_t area = in.U32();
    const std::string image = in.Rest();
    if (image.size() >= engine::kAppHeaderSize) {
        // The header record carries every byte of the header.
        const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
        uint8_t again[engine::kAppHeaderSize];
        tagAppHeader::Load(bytes).Store(again);
        FW_FUZZ_CHECK(std::memcmp(again, bytes, sizeof again) == 0, "the header changed in a round trip");
    }
    tagPartInfoHeader parts;
    parts.PartName[0] = "DEV_INFO";
    parts.PartName[1] = "PROGRAM_LIMIT";
    parts.PartName[2] = "SERIAL_NUMBER";
    parts.PartName[3] = "TARGET_BIN";
    C_FusewrightAgent agent;
    CFusewrightCommon common;
    C_WriterProcess process(nullptr, &agent, &common);
    uint8_t device[512];
    uint8_t download[352];
    std::string list;
    bool usedUp = false;
    const uint32_t result =
        process.SplitApplicationArea(reinterpret_cast<const uint8_t*>(image.data()), image.size(), area, parts,
                                     device, download, &list, &usedUp);
    if (result != 0) {
        FW_FUZZ_CHECK(list.empty(), "a refused image gave a serial list");
        return 0;
    }
    const uint32_t left = base::LoadLe32(download);
    FW_FUZZ_CHECK(!usedUp || left == 0, "a used-up limit with programs left");
    if (list.empty()) {
        return 0;
    }
    const uint32_t length = download[0xA3];
    const uint32_t count = base::LoadLe32(download + 0xA8);
    FW_FUZZ_CHECK(uint64_t{count} * length <= engine::kApplicationAreaSize,
                  "serial numbers larger than the writer's application area");
    std::istringstream lines(list);
    std::string line;
    size_t n = 0;
    while (std::getline(lines, line)) {
        if (++n <= 5) {
            continue;
        }
        FW_FUZZ_CHECK(line.size() == 2 * size_t{length}, "a serial line of the wrong length: " + line);
        FW_FUZZ_CHECK(line.find_first_not_of("0123456789ABCDEF") == std::string::npos, "not upper-case hex: " + line);
    }
    FW_FUZZ_CHECK(n >= 5, "the list has no header");
    FW_FUZZ_CHECK(n - 5 <= std::min<uint64_t>(count, left), "more serial lines than serial numbers left");
    return 0;
}
