// ZT300 images from arbitrary bytes: loading one and saving its output, then loading the output
// again gives the same option block (PWMSEL aside, which follows the body), the same named body,
// and one set of vectors in all eight banks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "option_tools/zt300/ZT300Block.h"

// Takes a selector byte and an image, loads the image into option values, builds the output for a
// body and loads that output again. The selector picks the image size and, where the image leaves
// the body to the user, the body as well.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fwfuzz::Input in(data, size);
    static constexpr uint32_t kSizes[] = {0x18000, 0x20000, 0x40000};
    const uint8_t selector = in.Byte();
    const std::string rest = in.Rest();
    optiontools::Bytes image(rest.begin(), rest.end());
    // Cuts a long input or fills a short one with 0xFF, so that the image has one of the three
    // sizes.
    image.resize(kSizes[selector % 3], 0xFF);

    zt300::Values values;
    const zt300::LoadedImage loaded = zt300::LoadImage(image, values);
    int body = loaded.body;
    if (loaded.userChoice) {
        // Dividing by 3 first makes the body independent of the size: selector 5 gives size
        // 0x40000 and the body after ZT300C.
        body = zt300::ZT300C + (selector / 3) % 3;
        FW_FUZZ_CHECK(zt300::ChooseBody(body, values), "a user's body is refused");
    }
    const optiontools::Bytes out = zt300::BuildOutput(image, values, body);
    FW_FUZZ_CHECK(out.size() == zt300::kOutputSize, "the output is not 0x40000 bytes");
    FW_FUZZ_CHECK(std::equal(image.begin(), image.begin() + zt300::kBlockOffset, out.begin()),
                  "the image before the block changed");

    zt300::Values again;
    const zt300::LoadedImage reloaded = zt300::LoadImage(out, again);
    FW_FUZZ_CHECK(reloaded.vectorMismatchBank == -1, "the output's banks differ");
    // From ZT300C on, the reloaded image need not name the body.
    FW_FUZZ_CHECK(body >= zt300::ZT300C || reloaded.body == body, "the output names another body");
    // Copied over so that the comparison below leaves this value out.
    again.pwmsel = values.pwmsel;
    FW_FUZZ_CHECK(zt300::BuildBlock(again) == zt300::BuildBlock(values), "block -> values -> block differs");
    return 0;
}

std::vector<std::string> fwfuzz::Seeds() {
    std::vector<std::string> seeds;
    zt300::Values values;
    values.efpl[3] = 1;
    const zt300::Block block = zt300::BuildBlock(values);
    for (uint8_t selector : {0, 1, 2, 5, 8}) {
        // The seed only has to reach past the block, as the harness extends it to full size.
        std::string image(0x400, '\x33');
        image.replace(zt300::kBlockOffset, block.size(), std::string(block.begin(), block.end()));
        seeds.push_back(std::string(1, static_cast<char>(selector)) + image);
    }
    return seeds;
}
