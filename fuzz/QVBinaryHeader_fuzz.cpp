// The HDB header chunk reader on arbitrary bytes. A chunk that reads is written back raw and must
// read to the same record; the zipped form must read back too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/QVBinaryHeader.h"
#include "foundation/common/RiffFile.h"

namespace {

bool SameRecord(const QVBinaryHeaderRecord& a, const QVBinaryHeaderRecord& b) {
    uint8_t x[QVBinaryHeaderRecord::kSize];
    uint8_t y[QVBinaryHeaderRecord::kSize];
    a.WriteTo(x);
    b.WriteTo(y);
    return std::memcmp(x, y, sizeof(x)) == 0;
}

}  // namespace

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
