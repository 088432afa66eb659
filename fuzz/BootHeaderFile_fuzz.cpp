// The boot-header reader on arbitrary files: the offset is taken exactly when the file holds the
// whole offset field, and then it is the file's own little-endian word at 0x110.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/agent/BootHeaderFile.h"
#include "fuzz/FuzzSupport.h"
#include "platform/base/ByteOrder.h"

std::vector<std::string> fwfuzz::Seeds() {
    std::string header(0x200, '\xFF');
    header[0x110] = '\x80';
    header[0x111] = header[0x112] = header[0x113] = '\0';
    return {header, header.substr(0, 0x114), header.substr(0, 0x113), std::string(), header + header};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fwfuzz::Scratch("boot-header.bin");
    fwfuzz::WriteFile(path, std::string(reinterpret_cast<const char*>(data), size));
    const uint32_t before = 0x5EED5EED;
    uint32_t offset = before;
    const engine::BootHeaderRead read = engine::ReadBootHeaderSectorOffset(path.c_str(), &offset);
    const uint32_t field = engine::kBootHeaderSectorOffsetField;
    if (size >= field + 4) {
        FW_FUZZ_CHECK(read == engine::BootHeaderRead::Read, "a whole field was not read");
        FW_FUZZ_CHECK(offset == base::LoadLe32(data + field), "the offset is not the file's word");
    } else {
        FW_FUZZ_CHECK(read == engine::BootHeaderRead::TooShort, "a short file was not told apart");
        FW_FUZZ_CHECK(offset == before, "a short file changed the offset");
    }
    return 0;
}
