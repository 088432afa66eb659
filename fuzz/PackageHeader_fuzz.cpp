// The mass-production package header: any bytes parse to one of the header results, a header
// that parses saves and loads back to the same bytes, and a package check over a folder holding
// those bytes as its header passes only for a well-formed header.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/agent/FusewrightAgent.h"
#include "engine/base/ResultCodes.h"
#include "engine/process/MassProductionPackageHeader.h"
#include "fuzz/FuzzSupport.h"

namespace {

using Header = C_MassProductionPackageHeader;
using engine::PackageCheck;

// Runs once per process, through the static in the fuzz entry. The trailing slash in the scratch
// name lets callers append file names directly. The header file is left out here because it is
// written anew for each input.
std::string Folder() {
    const std::string folder = fwfuzz::Scratch("package-header/");
    std::filesystem::create_directories(folder + "Firmware");
    fwfuzz::WriteFile(folder + "Firmware/ZT9_Main.bin", "");
    fwfuzz::WriteFile(folder + "Firmware/ZT9_Sub.bin", "");
    return folder;
}

}  // namespace

// Both strings are copies taken at different moments, so the first keeps the state before the two
// setters ran. The last seed has 5 + 1019 = 1024 bytes.
std::vector<std::string> fwfuzz::Seeds() {
    Header header;
    const std::string empty(reinterpret_cast<const char*>(header.Bytes().data()), Header::kSize);
    header.SetSlot(Header::kConfigurationSlot, 0x1234);
    header.SetInformationBlock(true);
    const std::string filled(reinterpret_cast<const char*>(header.Bytes().data()), Header::kSize);
    return {empty, filled, empty.substr(0, 1023), empty + '\0', std::string("QVMP\x02") + std::string(1019, '\0')};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = Folder();
    Header header;
    const PackageCheck parsed = header.Parse(data, size);
    FW_FUZZ_CHECK(parsed == PackageCheck::Ok || parsed == PackageCheck::HeaderSize ||
                      parsed == PackageCheck::HeaderTag || parsed == PackageCheck::HeaderVersion,
                  "an unknown parse result");
    // The loaded header is compared with the parsed one, not with the raw input.
    if (parsed == PackageCheck::Ok) {
        const std::string path = folder + "saved.bin";
        FW_FUZZ_CHECK(header.Save(C_CLString(path)), "cannot save");
        Header back;
        FW_FUZZ_CHECK(back.Load(C_CLString(path)) == PackageCheck::Ok && back.Bytes() == header.Bytes(),
                      "the saved header did not load back");
    }

    // Written whatever the parse result was, so that the package check meets malformed headers
    // too. The explicit size keeps NUL bytes in the file.
    fwfuzz::WriteFile(folder + engine::kPackageHeaderFileName,
                      std::string_view(reinterpret_cast<const char*>(data), size));
    static C_FusewrightAgent agent;
    agent.SetBodyName("ZT9");
    engine::PackageCheckReport report;
    const uint32_t result = Header::CheckPackage(C_CLString(folder), agent, nullptr, &report);
    FW_FUZZ_CHECK(result == 0 || result == engine::kProcessPackageCheckFailed, "an unknown check result");
    // Holds in one direction only: a header that parses may still fail the package check, but
    // result 0 with, say, HeaderTag from the parser is an error.
    FW_FUZZ_CHECK(result != 0 || parsed == PackageCheck::Ok, "a malformed header passed the check");
    return 0;
}
