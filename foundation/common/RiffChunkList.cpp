#include "foundation/common/RiffChunkList.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/base/ByteOrder.h"

namespace {

constexpr uint32_t kChunkHeaderSize = 8;
constexpr size_t kPadBlock = 16384;

// Skips the 0x00 bytes at the file's position, at most limit of them and none past the file's end,
// and leaves the position on the first byte that is not one (or where the skipping stopped).
// Returns how many were skipped. The bytes are looked at a block at a time, and the holes of a
// sparse file (zeros that are not stored) are passed without being read at all. The descriptor's
// own position is left as it was, so the stream's view of the file stays true.
uint64_t SkipPad(FILE* file, uint64_t limit) {
    const int fd = fileno(file);
    const off_t start = ftello(file);
    const off_t saved = fd < 0 ? -1 : lseek(fd, 0, SEEK_CUR);
    struct stat st {};
    if (fd < 0 || start < 0 || saved < 0 || fstat(fd, &st) != 0) {
        // A stream without a file behind it: one byte at a time, within the limit.
        uint64_t skipped = 0;
        int c = 0;
        while (skipped < limit && (c = fgetc(file)) == 0) {
            ++skipped;
        }
        if (c != EOF && c != 0) {
            fseeko(file, -1, SEEK_CUR);
        }
        return skipped;
    }
    const off_t end = std::max<off_t>(
        start, static_cast<off_t>(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), start + limit)));
    off_t at = start;
    uint8_t block[kPadBlock];
    while (at < end) {
        const off_t data = lseek(fd, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO) {
            at = end;  // nothing but a hole up to the end of the file
            break;
        }
        if (data > at) {
            at = std::min(data, end);
            continue;
        }
        const ssize_t n = pread(
            fd, block, static_cast<size_t>(std::min<off_t>(static_cast<off_t>(sizeof block), end - at)), at);
        if (n <= 0) {
            break;
        }
        const uint8_t* nonZero = std::find_if(block, block + n, [](uint8_t b) { return b != 0; });
        at += nonZero - block;
        if (nonZero != block + n) {
            break;
        }
    }
    lseek(fd, saved, SEEK_SET);
    fseeko(file, at, SEEK_SET);
    return static_cast<uint64_t>(at - start);
}

}  // namespace

C_RiffChunkList::~C_RiffChunkList() = default;

C_RiffChunk* C_RiffChunkList::FindChunk(const char id[4], int startIndex) const {
    if (id == nullptr) {
        return nullptr;
    }
    for (int i = startIndex < 0 ? 0 : startIndex; i < GetCount(); ++i) {
        C_RiffChunk* chunk = GetAt(i);
        if (chunk != nullptr && chunk->IsId(id)) {
            return chunk;
        }
    }
    return nullptr;
}

C_RiffChunk* C_RiffChunkList::AddChunk(const char id[4], uint32_t size) {
    if (id == nullptr) {
        return nullptr;
    }
    auto* chunk = new C_RiffChunk(id, size);
    Add(chunk);
    return chunk;
}

uint32_t C_RiffChunkList::GetTotalSize() const {
    return static_cast<uint32_t>(GetTotalSize64());
}

uint64_t C_RiffChunkList::GetTotalSize64() const {
    uint64_t total = 0;
    for (int i = 0; i < GetCount(); ++i) {
        if (const C_RiffChunk* chunk = GetAt(i)) {
            total += static_cast<uint64_t>(chunk->GetSize()) + kChunkHeaderSize;
        }
    }
    return total;
}

int C_RiffChunkList::Write(FILE* file) {
    if (file == nullptr) {
        return 0;
    }
    for (int i = 0; i < GetCount(); ++i) {
        C_RiffChunk* chunk = GetAt(i);
        if (chunk != nullptr && chunk->Write(file) == 0) {
            return 0;
        }
    }
    return 1;
}

// Pad bytes (0x00) in front of a header are skipped and counted against the budget, so padded
// files read as well as unpadded ones; padding that fills the budget or runs to the end of the file
// ends the list. A chunk may reach past the budget or the end of the file; it is listed, and the
// list ends behind it. Such a chunk notes how much of its data lies inside the budget, which bounds
// its own sub-chunks.
int C_RiffChunkList::Read(FILE* file, uint32_t budget, int maxChunks) {
    if (file == nullptr) {
        return 1;
    }
    while (budget >= kChunkHeaderSize) {
        budget -= static_cast<uint32_t>(SkipPad(file, budget));
        if (budget == 0) {
            return 1;
        }

        uint8_t header[kChunkHeaderSize];
        if (fread(header, 1, sizeof(header), file) != sizeof(header)) {
            return 1;
        }
        const uint32_t size = base::LoadLe32(header + 4);
        const off_t dataOffset = ftello(file);
        if (dataOffset < 0 || dataOffset > static_cast<off_t>(UINT32_MAX) ||
            fseeko(file, static_cast<off_t>(size), SEEK_CUR) != 0) {
            return 1;
        }
        if (GetCount() >= maxChunks) {
            return 0;
        }
        char id[4];
        std::memcpy(id, header, sizeof(id));
        const uint32_t room = budget > kChunkHeaderSize ? budget - kChunkHeaderSize : 0;
        Add(new C_RiffChunk(id, size, file, static_cast<uint32_t>(dataOffset), room));

        const uint64_t used = static_cast<uint64_t>(size) + kChunkHeaderSize;
        if (budget < used) {
            return 1;
        }
        budget -= static_cast<uint32_t>(used);
    }
    return 1;
}

int C_RiffChunkList::LoadData() {
    for (int i = 0; i < GetCount(); ++i) {
        C_RiffChunk* chunk = GetAt(i);
        if (chunk != nullptr && chunk->LoadData() == 0) {
            return 0;
        }
    }
    return 1;
}

void C_RiffChunkList::ForgetFile(FILE* file) {
    for (int i = 0; i < GetCount(); ++i) {
        if (C_RiffChunk* chunk = GetAt(i)) {
            chunk->ForgetFile(file);
        }
    }
}
