#include "emulator/ChipSocket.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/base/ByteOrder.h"

namespace emulator {

namespace {

constexpr uint32_t kHeaderEntries = 30;
constexpr uint32_t kFirstEntry = 24;
constexpr uint32_t kEntrySize = 16;

}  // namespace

bool ChipSocket::Set(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) {
        std::remove(Path().c_str());
        return true;
    }
    std::ofstream file(Path(), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file.flush());
}

std::vector<uint8_t> ChipSocket::Get() const {
    std::ifstream file(Path(), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

MemoryResult ChipSocket::ReadIntoTarget(const WriterState& state, WriterMemory& memory) const {
    const std::vector<uint8_t> chip = Get();
    uint8_t header[kSectorSize];
    if (chip.empty() ||
        memory.Read(kMemFlashSectors, 0, state.sectorOffset, header, kSectorSize) != MemoryResult::Ok ||
        !std::equal(header, header + 4, "QVAP")) {
        return MemoryResult::Ok;
    }
    for (uint32_t i = 0; i < kHeaderEntries; ++i) {
        const uint8_t* entry = header + kFirstEntry + i * kEntrySize;
        const uint32_t sectors = base::LoadLe32(entry + 4);
        if (base::LoadLe32(entry + 12) != kTargetPartAttribute || sectors == 0) {
            continue;
        }
        const uint64_t length = std::min<uint64_t>(chip.size(), uint64_t{sectors} * kSectorSize);
        return memory.Store(kMemFlashSectors, base::LoadLe32(entry), state.sectorOffset, chip.data(),
                            static_cast<uint32_t>(length));
    }
    return MemoryResult::Ok;
}

}  // namespace emulator
