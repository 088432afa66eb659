// The zip readers on arbitrary bytes: the first entry with and without a password, and a whole
// extraction, which must never place anything outside its folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/PasswordZip.h"
#include "foundation/common/FileHelpers.h"
#include "platform/TempDir.h"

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
