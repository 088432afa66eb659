// The body-information reader on any file: it never reads past the file or the record, and a
// block placed behind bytes that cannot start a marker is always found with its record restored.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "ideprobe/BodyInformation.h"
#include "ideprobe/Ideprobe.h"

namespace {

uint8_t Reversed(uint8_t b) {
    b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

std::string Block(const std::string& record) {
    std::string block("QV_INFO\0\0\0\x48\0", 12);
    for (unsigned char c : record) {
        block += static_cast<char>(Reversed(c));
    }
    return block;
}

}  // namespace

std::vector<std::string> fwfuzz::Seeds() {
    std::string record(72, '\0');
    record.replace(0, 6, "ZT200A");
    return {
        Block(record),
        std::string(32760, 'Q') + Block(record),
        std::string(100, '\0') + std::string("QV_INFO\0\0\0\x47\0", 12) + std::string(80, 'x') +
            Block(record),
        "QV_INF",
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = fwfuzz::Scratch("fuzz-image.bin");
    uint8_t record[ideprobe::kRecordSize];
    std::memset(record, 0xEE, sizeof record);

    fwfuzz::WriteFile(path, bytes);
    if (ideprobe::ReadBodyInformation(path.c_str(), record) == 0) {
        for (uint8_t b : record) {
            FW_FUZZ_CHECK(b == 0xEE, "a failed read touched the buffer");
        }
    }
    (void)ideprobe::RecordBodyName(record);

    // Round trip: the input without any 'Q' cannot hold a marker, so the block placed behind it is
    // the first one; its record comes back as it was before the bit reversal.
    std::string prefix = bytes.substr(0, bytes.size() / 2);
    for (char& c : prefix) {
        if (c == 'Q') {
            c = 'q';
        }
    }
    std::string original = bytes.substr(bytes.size() / 2);
    original.resize(ideprobe::kRecordSize, '\0');
    fwfuzz::WriteFile(path, prefix + Block(original) + bytes);
    FW_FUZZ_CHECK(ideprobe::ReadBodyInformation(path.c_str(), record) == 1, "a placed block was not found");
    FW_FUZZ_CHECK(std::memcmp(record, original.data(), sizeof record) == 0, "the record changed on the way");
    return 0;
}
