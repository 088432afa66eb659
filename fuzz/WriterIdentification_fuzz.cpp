// What a writer answers about itself: the identification block (tag, firmware version, model
// code) and the first bytes of its user area (the writer ID). The block gives only the two
// states the check can reach, with a model value from the model table; the ID is at most 32
// characters without a NUL. Round trip: an ID read back is stored as the same 32 bytes it was
// read from, up to the first NUL.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/process/WriterIDBlock.h"
#include "engine/process/WriterIdentification.h"
#include "engine/process/WriterProcess.h"
#include "fuzz/FuzzSupport.h"

std::vector<std::string> fwfuzz::Seeds() {
    std::string ready(512, '\0');
    ready.replace(0, 7, std::string("QVFZ\x00\x01\x21", 7));
    std::string id(32, '\0');
    id.replace(0, 10, "WRITER-001");
    return {ready, std::string("QVFZ\x03\x01\x30", 7), id, std::string(32, '\xFF'), "QVF"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint16_t expected = size >= 6 ? base::LoadLe16(data + 4) : 0x0100;
    uint32_t model = 0xDEAD;
    const int32_t state = C_WriterProcess::ClassifyIdentification(data, size, expected, model);
    FW_FUZZ_CHECK(state == C_WriterProcess::kWriterReady || state == C_WriterProcess::kWriterNeedsFirmware,
                  std::to_string(state));
    FW_FUZZ_CHECK(model == 0 || model == 2 || model == 4 || model == 0x10, std::to_string(model));
    FW_FUZZ_CHECK(state == C_WriterProcess::kWriterReady || model == 0, std::to_string(model));

    if (size >= tagWriterIdentification::kReadSize) {
        // The record keeps the bytes it names and stores the rest as 0.
        uint8_t block[tagWriterIdentification::kSize];
        tagWriterIdentification::Load(data).Store(block);
        FW_FUZZ_CHECK(std::memcmp(block, data, tagWriterIdentification::kReadSize) == 0, "identification");
        FW_FUZZ_CHECK(std::all_of(block + tagWriterIdentification::kReadSize, std::end(block),
                                  [](uint8_t b) { return b == 0; }),
                      "identification tail");
    }
    if (size >= tagWriterIDBlock::kIDSize) {
        uint8_t block[tagWriterIDBlock::kSize];
        tagWriterIDBlock::Load(data).Store(block);
        FW_FUZZ_CHECK(std::memcmp(block, data, tagWriterIDBlock::kIDSize) == 0, "writer ID block");
        FW_FUZZ_CHECK(std::all_of(block + tagWriterIDBlock::kIDSize, std::end(block),
                                  [](uint8_t b) { return b == 0xFF; }),
                      "writer ID block tail");
    }

    uint8_t stored[C_WriterProcess::kWriterIDSize];
    std::memset(stored, 0xFF, sizeof stored);
    std::memcpy(stored, data, std::min(size, sizeof stored));
    const C_CLString id = C_WriterProcess::WriterIDOf(stored);
    FW_FUZZ_CHECK(id.size() <= C_WriterProcess::kWriterIDSize && id.find('\0') == std::string::npos,
                  fwfuzz::Printable(id));
    if (!id.empty()) {
        uint8_t again[C_WriterProcess::kWriterIDSize];
        FW_FUZZ_CHECK(C_WriterProcess::MakeWriterID(id, again), fwfuzz::Printable(id));
        FW_FUZZ_CHECK(C_WriterProcess::WriterIDOf(again) == id, fwfuzz::Printable(id));
        FW_FUZZ_CHECK(std::memcmp(again, stored, id.size()) == 0, fwfuzz::Printable(id));
    }
    return 0;
}
