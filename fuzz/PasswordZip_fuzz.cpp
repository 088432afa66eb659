// The zip readers on arbitrary bytes: the first entry with and without a password, and a whole
// extraction, which must never place anything outside its folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/PasswordZip.h"
#include "foundation/common/FileHelpers.h"
#include "fuzz/FuzzSupport.h"
#include "platform/TempDir.h"

std::vector<std::string> fwfuzz::Seeds() {
    // One-entry archives with and without a password, and a small folder tree.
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
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::zip::Bytes content;
    engine::zip::UnzipFirstEntry(data, size, "KT_73946281_lohWeM_nu4", content);
    engine::zip::UnzipFirstEntry(data, size, "", content);

    const std::string archive = platform::TempPath("fuzz.zip");
    const std::string folder = platform::TempPath("fuzz-tree");
    if (engine::zip::WriteWholeFile(archive, data, size)) {
        engine::zip::UnzipToFolder(archive, folder, "");
        unlink(archive.c_str());
        foundation::DeleteFolderContents(folder.c_str(), 1);
    }
    return 0;
}
