// The zip readers on arbitrary bytes: the first entry with and without a password, and a whole
// extraction, which must never place anything outside its folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/hdb/PasswordZip.h"
#include "foundation/common/FileHelpers.h"
#include "fuzz/FuzzSupport.h"
#include "platform/TempDir.h"
#include "platform/testing/ZipBomb.h"

namespace {

// A reader's limit well below the fuzzer's memory limit; a few inputs of it fit at once.
constexpr engine::zip::Limit kLimit = engine::zip::UpTo(1024 * 1024);

}  // namespace

std::vector<std::string> fwfuzz::Seeds() {
    // One-entry archives with and without a password, a small folder tree, and two bombs: an
    // entry that claims 1,000 bytes and inflates to 16 MB, and one that claims and holds more
    // than the limit.
    const std::string content = "program image bytes \x01\x02\x03\xFF repeated repeated repeated";
    std::vector<std::string> seeds;
    for (const char* password : {"KT_73946281_lohWeM_nu4", ""}) {
        engine::zip::Bytes archive;
        FW_FUZZ_CHECK(engine::zip::ZipBuffer(content.data(), content.size(), "image.bin", password, archive),
                      "cannot zip a seed");
        seeds.emplace_back(archive.begin(), archive.end());
    }
    const std::string folder = Scratch("seed-tree");
    const std::string zip = Scratch("seed-tree.zip");
    foundation::CreateDirectoryTree((folder + "/sub").c_str());
    WriteFile(folder + "/a.txt", "first");
    WriteFile(folder + "/sub/b.txt", "second");
    FW_FUZZ_CHECK(engine::zip::ZipFolderToFile(folder, zip, ""), "cannot zip the seed tree");
    seeds.push_back(ReadFile(zip));
    unlink(zip.c_str());
    foundation::DeleteFolderContents(folder.c_str(), 1);
    const uint64_t matches = 16 * 1024 * 1024 / 258;
    for (const uint64_t claimed : {uint64_t{1000}, fwtest::InflatedZeros(matches)}) {
        const std::vector<uint8_t> bomb = fwtest::ZipOfDeflated("image.bin", fwtest::DeflatedZeros(matches),
                                                                static_cast<uint32_t>(claimed));
        seeds.emplace_back(bomb.begin(), bomb.end());
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::zip::Bytes content;
    engine::zip::UnzipFirstEntry(data, size, "KT_73946281_lohWeM_nu4", kLimit, content);
    engine::zip::UnzipFirstEntry(data, size, "", kLimit, content);
    // A reader that takes the first bytes of a longer entry gets exactly them or nothing.
    if (engine::zip::UnzipFirstEntry(data, size, "", engine::zip::FirstBytes(201), content) &&
        content.size() > 201) {
        std::abort();
    }

    const std::string archive = platform::TempPath("fuzz.zip");
    const std::string folder = platform::TempPath("fuzz-tree");
    if (engine::zip::WriteWholeFile(archive, data, size)) {
        engine::zip::UnzipToFolder(archive, folder, "", kLimit.bytes);
        unlink(archive.c_str());
        foundation::DeleteFolderContents(folder.c_str(), 1);
    }
    return 0;
}
