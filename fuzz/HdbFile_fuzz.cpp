// The HDB file loader on arbitrary bytes. A file that loads with its image is saved again and must
// load back to the same image, header values and mask options.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/hdb/PasswordZip.h"
#include "engine/hdb/QVHeaderBinFile.h"
#include "foundation/common/FileHelpers.h"
#include "foundation/common/RiffFile.h"
#include "fuzz/FuzzSupport.h"
#include "platform/TempDir.h"
#include "platform/base/ByteOrder.h"
#include "platform/testing/ZipBomb.h"

namespace {

// The HDB file with the data of its chunk id replaced (after the 12-byte header, each chunk is its
// id, size and data, written without pad bytes).
std::string WithChunk(const std::string& file, const char* id, const std::vector<uint8_t>& data) {
    std::string out = file.substr(0, 12);
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t size = base::LoadLe32(reinterpret_cast<const uint8_t*>(file.data()) + at + 4);
        if (file.compare(at, 4, id) == 0) {
            uint8_t header[8];
            std::copy_n(id, 4, header);
            base::StoreLe32(header + 4, static_cast<uint32_t>(data.size()));
            out.append(reinterpret_cast<const char*>(header), sizeof header);
            out.append(data.begin(), data.end());
        } else {
            out.append(file, at, 8 + size);
        }
        at += 8 + size;
    }
    uint8_t size[4];
    base::StoreLe32(size, static_cast<uint32_t>(out.size() - 8));
    out.replace(4, 4, reinterpret_cast<const char*>(size), 4);
    return out;
}

}  // namespace

std::vector<std::string> fwfuzz::Seeds() {
    // HDB files saved by the loader's own class: raw and zipped images, with mask options; and the
    // zipped one with an image entry that claims 1,000 bytes and inflates to 16 MB.
    const std::string image = Scratch("seed.bin");
    const std::string hdb = Scratch("seed.hdb");
    std::string bytes(4096, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7 + 3);
    }
    WriteFile(image, bytes);
    std::vector<std::string> seeds;
    for (uint16_t zipped : {0, 1}) {
        C_QVHeaderBinFile file;
        file.SetBinFilePath(image.c_str());
        file.GetHeader().SetBodyName("ZT100A");
        file.GetHeader().SetHDBType(1);
        file.GetHeader().SetHDBVersion(0x0102);
        tagQVMaskOption option{};
        option.dwValue1 = 0x12345678;
        option.dwValue2 = zipped;
        file.GetMaskOptionArray().Add(option);
        FW_FUZZ_CHECK(file.Save(hdb.c_str(), zipped) != 0, "cannot save a seed HDB file");
        seeds.push_back(ReadFile(hdb));
    }
    unlink(image.c_str());
    unlink(hdb.c_str());
    const std::string zipped = seeds.back();
    seeds.push_back(WithChunk(
        zipped, "bin ", fwtest::ZipOfDeflated("seed.bin", fwtest::DeflatedZeros((16u << 20) / 258), 1000)));
    // An image entry that says it holds 256 MiB, more than any load unpacks.
    seeds.push_back(WithChunk(zipped, "bin ",
                              fwtest::ZipOfDeflated("seed.bin", fwtest::DeflatedZeros(1000), 256u << 20)));
    // Files that name themselves HDB files: the first byte changed, only "RIFF", a header that
    // claims nearly 4 GB over zeros, and more chunks than an HDB file holds.
    seeds.push_back("S" + zipped.substr(1));
    seeds.push_back(zipped.substr(0, 4));
    seeds.push_back(std::string("RIFF\xF0\xFF\xFF\xFFQHDB", 12) + std::string(4096, '\0'));
    std::string flood = zipped;
    for (int i = 0; i < C_QVHeaderBinFile::kMaxChunkCount; ++i) {
        flood.append("none\0\0\0\0", 8);
    }
    uint8_t riffSize[4];
    base::StoreLe32(riffSize, static_cast<uint32_t>(flood.size() - 8));
    flood.replace(4, 4, reinterpret_cast<const char*>(riffSize), 4);
    seeds.push_back(flood);
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = platform::TempPath("fuzz.hdb");
    const std::string image = platform::TempPath("fuzz.bin");
    const std::string again = platform::TempPath("fuzz-again.hdb");
    const std::string imageAgain = platform::TempPath("fuzz-again.bin");
    if (!engine::zip::WriteWholeFile(input, data, size)) {
        return 0;
    }
    // A file that loads names itself an HDB file, holds no more chunks than one, and unpacks no
    // more than its bound; an image entry that says it holds more is refused from what it says.
    {
        C_RiffFile riff;
        const bool tooManyChunks = riff.Open(input.c_str(), "QHDB") != 0 &&
                                   riff.GetChunkList().GetCount() > C_QVHeaderBinFile::kMaxChunkCount;
        riff.Close();
        C_QVHeaderBinFile bounded;
        bounded.SetBinFilePath(image.c_str());
        bounded.SetBinSizeLimit(1000);
        const int loaded = bounded.Load(input.c_str(), 1);
        const uint64_t refused = bounded.GetRefusedBinSize();
        const uint64_t unpacked = foundation::GetFileSizeByName(image.c_str());
        FW_FUZZ_CHECK(loaded == 0 || unpacked <= 1000, "a load unpacks more than its bound");
        FW_FUZZ_CHECK(refused == 0 || (loaded == 0 && refused > 1000 && unpacked == 0),
                      "an image refused for its size is unpacked, or was within the bound");
        if (loaded != 0 || bounded.Load(input.c_str(), 0) != 0) {
            FW_FUZZ_CHECK(C_QVHeaderBinFile::IsContainer(input.c_str()), "a file that loads is no container");
            FW_FUZZ_CHECK(!tooManyChunks, "a file with more chunks than an HDB file holds loads");
        }
        unlink(image.c_str());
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
