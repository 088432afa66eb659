// The HDB file loader on arbitrary bytes. A file that loads with its image is saved again and must
// load back to the same image, header values and mask options.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/PasswordZip.h"
#include "engine/QVHeaderBinFile.h"
#include "foundation/common/FileHelpers.h"
#include "platform/TempDir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = platform::TempPath("fuzz.hdb");
    const std::string image = platform::TempPath("fuzz.bin");
    const std::string again = platform::TempPath("fuzz-again.hdb");
    const std::string imageAgain = platform::TempPath("fuzz-again.bin");
    if (!engine::zip::WriteWholeFile(input, data, size)) {
        return 0;
    }
    C_QVHeaderBinFile file;
    file.SetBinFilePath(image.c_str());
    // An empty image loads (an archive may hold an empty entry) but is never saved.
    if (file.Load(input.c_str(), 0) != 0 && file.Load(input.c_str(), 1) != 0 &&
        foundation::GetFileSizeByName(image.c_str()) != 0) {
        const C_QVBinaryHeader& header = file.GetHeader();
        if (file.Save(again.c_str(), header.GetBinZippedFlag()) == 0) {
            std::abort();
        }
        C_QVHeaderBinFile reloaded;
        reloaded.SetBinFilePath(imageAgain.c_str());
        engine::zip::Bytes first;
        engine::zip::Bytes second;
        if (reloaded.Load(again.c_str(), 1) == 0 || !engine::zip::ReadWholeFile(image, first) ||
            !engine::zip::ReadWholeFile(imageAgain, second) || first != second) {
            std::abort();
        }
        const C_QVBinaryHeader& back = reloaded.GetHeader();
        if (back.GetBodyName() != header.GetBodyName() || back.GetHDBType() != header.GetHDBType() ||
            back.GetHDBVersion() != header.GetHDBVersion() || back.GetFlags() != header.GetFlags() ||
            back.GetChecksumA() != header.GetChecksumA() || back.GetChecksumB() != header.GetChecksumB() ||
            reloaded.GetMaskOptionArray().GetCount() != file.GetMaskOptionArray().GetCount()) {
            std::abort();
        }
        for (int i = 0; i < file.GetMaskOptionArray().GetCount(); ++i) {
            const tagQVMaskOption a = file.GetMaskOptionArray().GetAt(i);
            const tagQVMaskOption b = reloaded.GetMaskOptionArray().GetAt(i);
            if (a.dwValue1 != b.dwValue1 || a.dwValue2 != b.dwValue2) {
                std::abort();
            }
        }
    }
    unlink(input.c_str());
    unlink(image.c_str());
    unlink(again.c_str());
    unlink(imageAgain.c_str());
    return 0;
}
