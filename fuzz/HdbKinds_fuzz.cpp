// The writer and mass-production HDB loaders on arbitrary bytes. The first byte chooses the kind
// (even: writer, odd: mass production), the rest is the file. A file that loads with its image is
// saved again and must load back to the same image, header values and writer record or block; the
// Cod file of a mass-production block is extracted as well.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/hdb/FusewrightHeaderBinFile.h"
#include "engine/hdb/FusewrightMassProductionHeaderBinFile.h"
#include "engine/hdb/PasswordZip.h"
#include "foundation/common/FileHelpers.h"
#include "foundation/common/RiffFile.h"
#include "fuzz/FuzzSupport.h"
#include "platform/base/ByteOrder.h"

namespace {

constexpr char kWriterKind = 0;
constexpr char kMassProductionKind = 1;

struct Paths {
    std::string input = fwfuzz::Scratch("fuzz-kind.hdb");
    std::string image = fwfuzz::Scratch("fuzz-kind.bin");
    std::string again = fwfuzz::Scratch("fuzz-kind-again.hdb");
    std::string imageAgain = fwfuzz::Scratch("fuzz-kind-again.bin");
    ~Paths() {
        for (const std::string* path : {&input, &image, &again, &imageAgain}) {
            unlink(path->c_str());
        }
    }
};

bool SameHeader(const C_QVBinaryHeader& a, const C_QVBinaryHeader& b) {
    return a.GetBodyName() == b.GetBodyName() && a.GetHDBType() == b.GetHDBType() &&
           a.GetHDBVersion() == b.GetHDBVersion() && a.GetFlags() == b.GetFlags() &&
           a.GetChecksumA() == b.GetChecksumA() && a.GetChecksumB() == b.GetChecksumB();
}

// Loads the file with its image into a fresh object of the kind, saves it again and loads that.
// A file that loads names itself an HDB file and holds no more chunks than one.
template <typename File, typename Same>
void RoundTrip(const Paths& paths, Same same) {
    C_RiffFile riff;
    const bool tooManyChunks = riff.Open(paths.input.c_str(), "QHDB") != 0 &&
                               riff.GetChunkList().GetCount() > C_QVHeaderBinFile::kMaxChunkCount;
    riff.Close();
    File file;
    file.SetBinFilePath(paths.image.c_str());
    if (file.Load(paths.input.c_str(), 0) == 0) {
        return;
    }
    FW_FUZZ_CHECK(C_QVHeaderBinFile::IsContainer(paths.input.c_str()), "a file that loads is no container");
    FW_FUZZ_CHECK(!tooManyChunks, "a file with more chunks than an HDB file holds loads");
    if (file.Load(paths.input.c_str(), 1) == 0 || foundation::GetFileSizeByName(paths.image.c_str()) == 0) {
        return;  // an empty image loads (an archive may hold an empty entry) but is never saved
    }
    FW_FUZZ_CHECK(file.Save(paths.again.c_str(), file.GetHeader().GetBinZippedFlag()) != 0,
                  "a loaded file cannot be saved again");
    File reloaded;
    reloaded.SetBinFilePath(paths.imageAgain.c_str());
    FW_FUZZ_CHECK(reloaded.Load(paths.again.c_str(), 1) != 0, "a saved file does not load");
    engine::zip::Bytes first;
    engine::zip::Bytes second;
    FW_FUZZ_CHECK(engine::zip::ReadWholeFile(paths.image, first) &&
                      engine::zip::ReadWholeFile(paths.imageAgain, second) && first == second,
                  "the image changed on the round trip");
    FW_FUZZ_CHECK(SameHeader(file.GetHeader(), reloaded.GetHeader()), "the header changed on the round trip");
    same(file, reloaded);
}

}  // namespace

std::vector<std::string> fwfuzz::Seeds() {
    const Paths paths;
    std::string bytes(2048, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 13 + 5);
    }
    WriteFile(paths.image, bytes);
    const std::string cod = Scratch("fuzz-seed.cod");
    WriteFile(cod, std::string(300, 'C'));
    std::vector<std::string> seeds;

    CFusewrightHeaderBinFile writer;
    writer.SetBinFilePath(paths.image.c_str());
    writer.GetHeader().SetHDBType(C_QVBinaryHeader::kTypeWriterConfiguration);
    writer.GetHeader().SetBodyName("QVWRITER_FOR_MP");
    tagWriterInfoRecord record;
    record.byMarker = tagWriterInfoRecord::kMarker;
    writer.SetWriterInfoRecord(record);
    writer.SetWriterInfo("information", 1, 2, "data");
    FW_FUZZ_CHECK(writer.Save(paths.input.c_str(), 1) != 0, "cannot save a seed writer HDB file");
    const std::string writerFile = ReadFile(paths.input);
    seeds.push_back(std::string(1, kWriterKind).append(writerFile));
    // Writer files that only name themselves HDB files (the first byte changed, only "RIFF"), and
    // one with a chunk more than an HDB file holds.
    seeds.push_back(std::string(1, kWriterKind).append("S").append(writerFile.substr(1)));
    seeds.push_back(std::string(1, kWriterKind).append(writerFile.substr(0, 4)));
    std::string flood = writerFile;
    for (int i = 0; i < 3; ++i) {
        flood.append("none\0\0\0\0", 8);
    }
    uint8_t riffSize[4];
    base::StoreLe32(riffSize, static_cast<uint32_t>(flood.size() - 8));
    flood.replace(4, 4, reinterpret_cast<const char*>(riffSize), 4);
    seeds.push_back(std::string(1, kWriterKind).append(flood));

    for (bool withCod : {false, true}) {
        CFusewrightMassProductionHeaderBinFile mp;
        mp.SetBinFilePath(paths.image.c_str());
        mp.GetHeader().SetHDBType(C_QVBinaryHeader::kTypeMassProduction);
        mp.GetHeader().SetBodyName("LOT7");
        FW_FUZZ_CHECK(!withCod || mp.SetCodFile(cod.c_str()) != 0, "cannot zip a seed Cod file");
        FW_FUZZ_CHECK(mp.Save(paths.input.c_str(), withCod ? 1 : 0) != 0, "cannot save a seed HDB file");
        seeds.push_back(std::string(1, kMassProductionKind).append(ReadFile(paths.input)));
    }
    unlink(cod.c_str());
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const Paths paths;
    if (!engine::zip::WriteWholeFile(paths.input, data + 1, size - 1)) {
        return 0;
    }
    if ((data[0] & 1) == kWriterKind) {
        RoundTrip<CFusewrightHeaderBinFile>(
            paths, [](const CFusewrightHeaderBinFile& a, const CFusewrightHeaderBinFile& b) {
                tagWriterInfoRecord first;
                tagWriterInfoRecord second;
                a.GetWriterInfoRecord(&first);
                b.GetWriterInfoRecord(&second);
                FW_FUZZ_CHECK(first == second, "the writer record changed on the round trip");
            });
    } else {
        RoundTrip<CFusewrightMassProductionHeaderBinFile>(
            paths,
            [](CFusewrightMassProductionHeaderBinFile& a, const CFusewrightMassProductionHeaderBinFile& b) {
                for (size_t i = 0; i < CFusewrightMassProductionHeaderBinFile::kValueCount; ++i) {
                    FW_FUZZ_CHECK(a.GetValue(i) == b.GetValue(i), "a block value changed on the round trip");
                }
                FW_FUZZ_CHECK(a.GetCodData() == b.GetCodData(), "the Cod archive changed on the round trip");
                const std::string cod = a.GetCodFile();
                if (!cod.empty()) {
                    unlink(cod.c_str());
                }
            });
    }
    return 0;
}
