// The ZT100 option block read back from arbitrary bytes. The values read build a block that reads
// back to itself (block -> values -> block), keeps the common bits of the input and the body code
// it named, and the patched image holds it at 0x47F0.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "option_tools/zt100/ZT100Block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fwfuzz::Input in(data, size);
    zt100::Values values = zt100::DefaultValues();
    values.body = in.Byte() % zt100::kBodyCount;
    const std::string file = in.Rest();
    const optiontools::Bytes bytes(file.begin(), file.end());
    zt100::Block block{};
    if (!zt100::BlockOfFile(bytes, block)) {
        std::copy_n(bytes.begin(), std::min(bytes.size(), block.size()), block.begin());
    }
    const bool known = zt100::ReadBlock(block, values);
    const zt100::Block built = zt100::BuildBlock(values);
    FW_FUZZ_CHECK((built[1] & 0x70) == (block[1] & 0x70) && (built[8] & 1) == (block[8] & 1),
                  "the common options changed");
    FW_FUZZ_CHECK(!known || (built[0] & 0x0F) == (block[0] & 0x0F), "the body code changed");

    zt100::Values again = zt100::DefaultValues();
    FW_FUZZ_CHECK(zt100::ReadBlock(built, again), "a built block names no body");
    FW_FUZZ_CHECK(zt100::BuildBlock(again) == built, "block -> values -> block differs");

    const optiontools::Bytes patched = zt100::PatchImage(bytes, built);
    FW_FUZZ_CHECK(patched.size() == std::max<size_t>(bytes.size(), zt100::kOptionFileSize),
                  "wrong image size");
    FW_FUZZ_CHECK(zt100::BlockOfFile(patched, block) && block == built, "the block is not at 0x47F0");
    return 0;
}

std::vector<std::string> fwfuzz::Seeds() {
    std::vector<std::string> seeds;
    for (int body = 0; body < zt100::kBodyCount; ++body) {
        zt100::Values values = zt100::DefaultValues();
        values.body = body;
        const zt100::Block block = zt100::BuildBlock(values);
        seeds.push_back(std::string(1, static_cast<char>(body)) + std::string(block.begin(), block.end()));
    }
    const optiontools::Bytes file = zt100::OptionFile(zt100::BuildBlock(zt100::DefaultValues()));
    seeds.push_back(std::string(1, '\x01') + std::string(file.begin(), file.end()));
    return seeds;
}
