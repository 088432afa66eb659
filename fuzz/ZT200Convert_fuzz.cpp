// ZT200 definition files and images from arbitrary bytes: the definitions are read from a Config
// folder, the image's options taken and the image converted. The copy keeps the image's length,
// carries the tag and the chosen bits, and differs from the image only in the option bytes, the
// tag and the bytes the Destination entries address.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "option_tools/zt200/ZT200COptionInfo.h"
#include "option_tools/zt200/ZT200Image.h"

// Splits the input into two definition files, a byte of choices and an image, then runs them
// through the ZT200 conversion. The definitions are looked up by their role, Source or
// Destination, in a folder made anew for each input. LoadImage fills the state from the image, the
// choices byte overrides three of its fields, and Convert makes the copy that the checks compare
// with the image.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fwfuzz::Input in(data, size);
    const std::string folder = fwfuzz::Scratch("Config");
    // Clearing the folder keeps definitions of an earlier input from being found in this run.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    fwfuzz::WriteFile(folder + "/a.cfg", in.Text(2000));
    fwfuzz::WriteFile(folder + "/b.cfg", in.Text(2000));
    const uint8_t choices = in.Byte();
    const std::string rest = in.Rest();
    optiontools::Bytes image(rest.begin(), rest.end());
    // A short image is padded instead of dropped, so small inputs still reach the conversion.
    if (image.size() < zt200::kMinimumImageSize) {
        image.resize(zt200::kMinimumImageSize, 0x5A);
    }

    CZT200COptionInfo source, destination;
    zt200::FindDefinition(folder, "Source", source);
    zt200::FindDefinition(folder, "Destination", destination);
    FW_FUZZ_CHECK(source.entries.size() <= CZT200COptionInfo::kMaxEntries, "too many entries");
    zt200::State state;
    std::vector<std::string> skipped;
    zt200::LoadImage(image, source, destination, state, skipped);
    // Set after LoadImage, so that the choices win over what the image held. The modulo keeps the
    // series within 0 to 2: choices 10 gives voltage 0, series 5 % 3 = 2 and security 1.
    state.voltage = choices & 1;
    state.chipSeries = (choices >> 1) % 3;
    state.security = (choices >> 3) & 1;
    const optiontools::Bytes out = zt200::Convert(image, source, destination, state, skipped);

    FW_FUZZ_CHECK(out.size() == image.size(), "the copy's length differs");
    FW_FUZZ_CHECK(zt200::IsConverted(out), "no tag");
    FW_FUZZ_CHECK(((out[0x808] >> 5) & 3) == (state.voltage == zt200::V23 ? 3 : 1), "voltage bits");
    const int series = (out[0x808] >> 2) & 3;
    FW_FUZZ_CHECK(series == (state.chipSeries == zt200::ZT200A   ? 1
                             : state.chipSeries == zt200::ZT200B ? 2
                                                                 : 3),
                  "chip series bits");
    FW_FUZZ_CHECK((out[0x809] >> 7) == state.security, "security bit");
    // The fixed addresses may change whatever the definitions say; the entries add their own.
    std::set<uint32_t> addressed{0x806, 0x807, 0x808, 0x809, 0x818, 0x819};
    for (const tagOptionInfoParam& entry : destination.entries) {
        addressed.insert(entry.address);
    }
    // Only offsets inside the image are compared, so an entry address past its end, such as 0x900
    // with an image of 0x820 bytes, excuses nothing.
    for (size_t i = 0; i < image.size(); ++i) {
        FW_FUZZ_CHECK(out[i] == image[i] || addressed.count(static_cast<uint32_t>(i)) != 0,
                      "byte " + std::to_string(i) + " changed");
    }
    return 0;
}

std::vector<std::string> fwfuzz::Seeds() {
    const std::string source =
        "[BodyInfo]\r\nBodyName=ZT200\r\nBodyType=Source\r\n[MaskOption]\r\nTotalMaskOption=3\r\n"
        "Option0=ROM_SIZE1,0x700,1,0\r\nOption1=CH_SEL0,0x702,0,0\r\nOption2=SEC_EN,0x701,7,1\r\n";
    // The count is given in hexadecimal here, and the last entry has bit number 9 and an address
    // beyond the seed image.
    const std::string destination =
        "[BodyInfo]\r\nBodyType=Destination\r\n[MaskOption]\r\nTotalMaskOption=0x4\r\n"
        "Option0=ROM_SIZE1,0x806,1,0\r\nOption1=CH_SEL0,0x808,2,0\r\nOption2=SEC_EN,0x809,7,0\r\n"
        "Option3=FAR,0x900,9,1\r\n";
    std::string image(0x820, '\x11');
    std::vector<std::string> seeds;
    for (uint8_t choices : {0, 5, 10}) {
        seeds.push_back(
            fwfuzz::SeedWriter().Text(source, 2000).Text(destination, 2000).Byte(choices).Bytes(image).str());
    }
    image[0x818] = 0x03;
    image[0x819] = 0x18;
    // The two texts trade places, so the Destination definition is in a.cfg and the Source in
    // b.cfg.
    seeds.push_back(
        fwfuzz::SeedWriter().Text(destination, 2000).Text(source, 2000).Byte(3).Bytes(image).str());
    return seeds;
}
