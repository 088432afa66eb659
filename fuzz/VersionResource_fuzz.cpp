// The version-resource reader on arbitrary bytes, taken both as a whole module file and as the
// resource block itself. A block that parses writes back to the same bytes; a block placed in a
// module file is found there again, in memory and on disk alike.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/VersionResource.h"
#include "platform/testing/ElfImage.h"

namespace {

std::string Block() {
    static const platform::VersionStringView strings[] = {
        {"FileVersion", "1.0.0.0"}, {"LegalCopyright", "Copyright (C) Fuzz"}, {"PrivateBuild", "2021/03/05"}};
    static const platform::VersionTranslation translations[] = {{0x0409, 0xFDE9}};
    static const platform::VersionTableView tables[] = {{translations[0], strings}};
    platform::FixedFileInfo fixed;
    fixed.dwFileVersionMS = 0x00010002;
    fixed.dwProductVersionLS = 0x00030004;
    const platform::VersionResourceView view{fixed, translations, tables};
    std::string block(platform::VersionResourceSize(view), '\0');
    platform::WriteVersionResource(view, reinterpret_cast<uint8_t*>(block.data()));
    return block;
}

std::string AsText(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::vector<std::string> fwfuzz::Seeds() {
    const std::string block = Block();
    return {block, fwtest::BuildElfImage(true, {{".text", "code"}, {".fwversion", block}}).bytes,
            fwtest::BuildElfImage(false, {{".fwversion", block}, {".data", "xy"}}).bytes};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);

    // As a module file: in memory and from disk the same.
    const auto inImage = platform::FindVersionResourceInImage(input);
    FW_FUZZ_CHECK(!inImage || inImage->size() <= platform::kMaxVersionResourceSize, "section too large");
    const std::string path = fwfuzz::Scratch("module.so");
    fwfuzz::WriteFile(path, text);
    FW_FUZZ_CHECK(platform::ReadVersionResourceBytes(path) == inImage, "file and image readers differ");
    if (inImage)
        platform::ParseVersionResource(*inImage);

    // As a block.
    const auto resource = platform::ParseVersionResource(input);
    if (!resource)
        return 0;
    const std::vector<uint8_t> again = resource->Serialize();
    FW_FUZZ_CHECK(AsText(again) == text,
                  "a parsed block wrote back differently: " + fwfuzz::Printable(AsText(again)));
    const fwtest::ElfImage image = fwtest::BuildElfImage(size % 2 == 0, {{".fwversion", text}});
    const auto found = platform::FindVersionResourceInImage(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(image.bytes.data()), image.bytes.size()));
    FW_FUZZ_CHECK(found && AsText(*found) == text, "a block in a module file was not found again");
    return 0;
}
