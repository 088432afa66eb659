// The HDB header chunk reader on arbitrary bytes. A chunk that reads is written back raw and must
// read to the same record; the zipped form must read back too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/hdb/QVBinaryHeader.h"
#include "foundation/common/RiffFile.h"
#include "fuzz/FuzzSupport.h"
#include "platform/testing/ZipBomb.h"

namespace {

bool SameRecord(const QVBinaryHeaderRecord& a, const QVBinaryHeaderRecord& b) {
    uint8_t x[QVBinaryHeaderRecord::kSize];
    uint8_t y[QVBinaryHeaderRecord::kSize];
    a.WriteTo(x);
    b.WriteTo(y);
    return std::memcmp(x, y, sizeof(x)) == 0;
}

}  // namespace

std::vector<std::string> fwfuzz::Seeds() {
    // A raw record, the zipped chunk the writer makes of it, and a short raw chunk.
    C_QVBinaryHeader header;
    header.SetBodyName("ZT100A");
    header.SetHDBType(2);
    header.SetHDBVersion(0x0200);
    header.SetFlags(0x02);
    uint8_t raw[QVBinaryHeaderRecord::kSize];
    header.GetRecord().WriteTo(raw);
    std::vector<std::string> seeds{std::string(reinterpret_cast<const char*>(raw), sizeof raw),
                                   std::string(reinterpret_cast<const char*>(raw), 64)};
    C_RiffFile riff;
    FW_FUZZ_CHECK(header.WriteHeaderChunk(riff, 0x1234, 0x5678, 1, 0, 0) != 0, "cannot write a seed chunk");
    C_RiffChunk* chunk = riff.GetChunkList().FindChunk("hdr ");
    FW_FUZZ_CHECK(chunk != nullptr, "the seed chunk is missing");
    std::string zipped(chunk->GetSize(), '\0');
    FW_FUZZ_CHECK(chunk->Read(zipped.data(), chunk->GetSize(), 0) != 0, "cannot read the seed chunk");
    seeds.push_back(zipped);
    // The header version and an archive whose entry claims and holds 2,065 zeros, more than the
    // record's 124 zipped bytes.
    const std::vector<uint8_t> bomb = fwtest::ZipOfDeflated("HDBBuf", fwtest::DeflatedZeros(8),
                                                            static_cast<uint32_t>(fwtest::InflatedZeros(8)));
    seeds.push_back(zipped.substr(0, 4) + std::string(bomb.begin(), bomb.end()));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) {
        return 0;
    }
    C_RiffFile riff;
    C_RiffChunk* chunk = riff.AddChunk("hdr ", static_cast<uint32_t>(size));
    if (chunk == nullptr || (size != 0 && chunk->SetData(data) == 0)) {
        return 0;
    }
    C_QVBinaryHeader header;
    const int read = header.ReadHeaderChunk(riff);
    QVBinaryHeaderRecord decoded;
    if ((C_QVBinaryHeader::DecodeChunk(data, static_cast<uint32_t>(size), decoded) != 0) != (read != 0)) {
        std::abort();
    }
    if (read == 0) {
        return 0;
    }
    uint8_t raw[QVBinaryHeaderRecord::kSize];
    header.GetRecord().WriteTo(raw);
    QVBinaryHeaderRecord again;
    if (C_QVBinaryHeader::DecodeChunk(raw, sizeof(raw), again) == 0 ||
        !SameRecord(again, header.GetRecord())) {
        std::abort();
    }
    const QVBinaryHeaderRecord& record = header.GetRecord();
    C_RiffFile zipped;
    if (header.WriteHeaderChunk(zipped, record.dwChecksumA, record.dwChecksumB, record.wBinZipped,
                                record.byUserROMRangesPresent, record.dwUserROMRangeSum) == 0) {
        std::abort();
    }
    C_QVBinaryHeader reader;
    if (reader.ReadHeaderChunk(zipped) == 0 || !SameRecord(reader.GetRecord(), header.GetRecord())) {
        std::abort();
    }
    return 0;
}
