/*
 * Keeps the content of the socketed chip as a file in the emulator's folder, where a missing file
 * means an empty socket, and copies it into the writer's flash sectors at the place that the
 * header there names for the target part.
 */
#include "emulator/ChipSocket.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "emulator/FolderFile.h"
#include "platform/base/ByteOrder.h"
#include "platform/base/FullIo.h"

namespace emulator {

namespace {

constexpr uint32_t kHeaderEntries = 30;
constexpr uint32_t kFirstEntry = 24;
constexpr uint32_t kEntrySize = 16;
constexpr char kChipFile[] = "chip.bin";

}  // namespace

bool ChipSocket::Set(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) {
        return ::unlinkat(folder_.fd, kChipFile, 0) == 0 || errno == ENOENT;
    }
    base::ScopedFd file = OpenFolderFile(folder_, kChipFile, O_WRONLY | O_CREAT | O_TRUNC);
    const bool written = file.Valid() && base::WriteFull(file.Get(), bytes.data(), bytes.size());
    // Close comes first so that it also runs after a failed write, and its own error counts as a
    // failure.
    return file.Close() && written;
}

bool ChipSocket::Get(std::vector<uint8_t>& bytes) const {
    return ReadFolderFile(folder_, kChipFile, kFlashSize, bytes) || errno == ENOENT;
}

MemoryResult ChipSocket::ReadIntoTarget(const WriterState& state, WriterMemory& memory) const {
    std::vector<uint8_t> chip;
    if (!Get(chip)) {
        return MemoryResult::IoError;
    }
    uint8_t header[kSectorSize];
    // An empty socket, an unreadable header or a missing mark is no error; nothing is copied.
    if (chip.empty() ||
        memory.Read(kMemFlashSectors, 0, state.sectorOffset, header, kSectorSize) != MemoryResult::Ok ||
        !std::equal(header, header + 4, "QVAP")) {
        return MemoryResult::Ok;
    }
    // The last entry ends at byte 24 + 30 * 16 = 504, so kSectorSize may not be smaller. The first
    // matching entry wins.
    for (uint32_t i = 0; i < kHeaderEntries; ++i) {
        const uint8_t* entry = header + kFirstEntry + i * kEntrySize;
        const uint32_t sectors = base::LoadLe32(entry + 4);
        if (base::LoadLe32(entry + 12) != kTargetPartAttribute || sectors == 0) {
            continue;
        }
        // The product is taken in 64 bits because a large sector count would overflow 32.
        const uint64_t length = std::min<uint64_t>(chip.size(), uint64_t{sectors} * kSectorSize);
        return memory.Store(kMemFlashSectors, base::LoadLe32(entry), state.sectorOffset, chip.data(),
                            static_cast<uint32_t>(length));
    }
    return MemoryResult::Ok;
}

}  // namespace emulator
