#include "foundation/common/RiffChunkList.h"

#include <cstring>

#include "platform/base/ByteOrder.h"

namespace {

constexpr uint32_t kChunkHeaderSize = 8;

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

// Pad bytes (0x00) in front of a header are skipped and counted against the budget (which stops at
// 0), so padded files read as well as unpadded ones. A chunk may reach past the budget or the end of
// the file; it is listed, and the list ends behind it. Such a chunk notes how much of its data lies
// inside the budget, which bounds its own sub-chunks.
int C_RiffChunkList::Read(FILE* file, uint32_t budget) {
    if (file == nullptr) {
        return 1;
    }
    while (budget >= kChunkHeaderSize) {
        int c = fgetc(file);
        while (c == 0) {
            if (budget > 0) {
                --budget;
            }
            c = fgetc(file);
        }
        if (c == EOF || fseek(file, -1, SEEK_CUR) != 0) {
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
