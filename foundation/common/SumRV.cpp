#include "foundation/common/SumRV.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/common/ByteSum.h"
#include "foundation/common/PathHelpers.h"
#include "platform/base/ByteOrder.h"
#include "platform/base/FullIo.h"
#include "platform/base/RegularFile.h"
#include "platform/base/ScopedFd.h"
#include "platform/base/ScopedFile.h"

namespace {

// Adds one block of count bytes (block number index within the window) to running. The block buffer
// holds kBlockSize bytes, so a sum may pad a short last block with zero bytes inside it.
using BlockSum = uint32_t (*)(uint8_t* block, uint32_t count, uint32_t index, uint32_t running);

// Words per full block, the index step of the word-index sum from one block to the next.
constexpr uint32_t kWordsPerBlock = C_SumRV::kBlockSize / 2;

// Only regular files count: a directory or a device "cannot be opened" for summing.
bool RegularFileSize(int fd, uint64_t& size) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        return false;
    }
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

// The system's file interface: read-only, sequential access.
class DescriptorReader {
public:
    explicit DescriptorReader(const char* path) : fd_(base::OpenRegularFile(path, O_RDONLY)) {
        if (fd_.Valid()) {
            (void)posix_fadvise(fd_.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        }
    }

    bool IsOpen() const { return fd_.Valid(); }
    bool Size(uint64_t& size) const { return RegularFileSize(fd_.Get(), size); }
    bool Seek(uint64_t offset) {
        return lseek(fd_.Get(), static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
    }
    // True only when all count bytes were read.
    bool ReadFull(uint8_t* buf, uint32_t count) { return base::ReadFull(fd_.Get(), buf, count) == count; }

private:
    base::ScopedFd fd_;
};

// The C library's streams, byte mode.
class StreamReader {
public:
    explicit StreamReader(const char* path) : file_(base::OpenRegularStream(path)) {}

    bool IsOpen() const { return static_cast<bool>(file_); }
    bool Size(uint64_t& size) const { return RegularFileSize(fileno(file_.Get()), size); }
    bool Seek(uint64_t offset) { return fseeko(file_.Get(), static_cast<off_t>(offset), SEEK_SET) == 0; }
    bool ReadFull(uint8_t* buf, uint32_t count) { return fread(buf, 1, count, file_.Get()) == count; }

private:
    base::ScopedFile file_;
};

// The window rule shared by every file sum: length kToEndOfFile runs to the end; a window that
// does not lie inside the file fails. The window is read in full blocks while more than one block
// remains, then the rest (0 to kBlockSize bytes) in one piece.
template <typename Reader>
int SumFileWindow(const char* path, uint32_t* sum, uint32_t offset, uint32_t length, BlockSum blockSum) {
    if (path == nullptr || sum == nullptr) {
        return 0;
    }
    Reader reader(foundation::ToNativePath(path).c_str());
    uint64_t size = 0;
    if (!reader.IsOpen() || !reader.Size(size) || offset > size) {
        return 0;
    }
    uint64_t remaining = size - offset;
    if (length != C_SumRV::kToEndOfFile) {
        if (length > remaining) {
            return 0;
        }
        remaining = length;
    }
    if (!reader.Seek(offset)) {
        return 0;
    }
    alignas(64) uint8_t block[C_SumRV::kBlockSize];  // whole cache lines for the vector loads
    uint32_t running = 0;
    uint32_t index = 0;
    while (remaining > C_SumRV::kBlockSize) {
        if (!reader.ReadFull(block, C_SumRV::kBlockSize)) {
            return 0;
        }
        running = blockSum(block, C_SumRV::kBlockSize, index, running);
        ++index;
        remaining -= C_SumRV::kBlockSize;
    }
    const uint32_t last = static_cast<uint32_t>(remaining);
    if (!reader.ReadFull(block, last)) {
        return 0;
    }
    *sum = blockSum(block, last, index, running);
    return 1;
}

// Zero-fills the block behind its count bytes up to the next multiple of unit (a power of two that
// divides kBlockSize, so the padded count stays inside the block) and returns the padded count.
uint32_t PadBlock(uint8_t* block, uint32_t count, uint32_t unit) {
    const uint32_t padded = (count + unit - 1) & ~(unit - 1);
    memset(block + count, 0, padded - count);
    return padded;
}

uint32_t ByteBlock(uint8_t* block, uint32_t count, uint32_t, uint32_t running) {
    return C_SumRV::GetByteSum(block, count, running);
}
uint32_t WordIndexBlock(uint8_t* block, uint32_t count, uint32_t index, uint32_t running) {
    return C_SumRV::GetWordIndexSum(block, count, index * kWordsPerBlock, running);
}
uint32_t NibbleBlock(uint8_t* block, uint32_t count, uint32_t, uint32_t running) {
    return C_SumRV::GetNibbleSum(block, count, running);
}
uint32_t WordBlock(uint8_t* block, uint32_t count, uint32_t, uint32_t running) {
    return C_SumRV::GetWordSum(block, PadBlock(block, count, 2), running);
}
uint32_t DwordBlock(uint8_t* block, uint32_t count, uint32_t, uint32_t running) {
    return C_SumRV::GetDwordSum(block, PadBlock(block, count, 4), running);
}

}  // namespace

uint32_t C_SumRV::GetByteSum(const uint8_t* buf, uint32_t len, uint32_t initial) {
    return foundation::bytesum::Sum(buf, len, initial);
}

uint32_t C_SumRV::GetWordIndexSum(const uint8_t* buf, uint32_t len, uint32_t startIndex, uint32_t initial) {
    uint32_t sum = initial;
    for (uint32_t i = 0; i < len / 2; ++i) {
        const uint32_t word = base::LoadBe16(buf + 2 * i);
        sum += word ^ ((startIndex + i) & 0xFFFF);
    }
    return sum;
}

uint32_t C_SumRV::GetNibbleSum(const uint8_t* buf, uint32_t len, uint32_t initial) {
    uint32_t sum = initial;
    for (uint32_t i = 0; i < len; ++i) {
        sum += static_cast<uint32_t>(buf[i] >> 4) + (buf[i] & 0x0F);
    }
    return sum;
}

uint32_t C_SumRV::GetWordSum(const uint8_t* buf, uint32_t len, uint32_t initial) {
    uint32_t sum = initial;
    for (uint32_t i = 0; i < len / 2; ++i) {
        sum += base::LoadLe16(buf + 2 * i);
    }
    return sum;
}

uint32_t C_SumRV::GetDwordSum(const uint8_t* buf, uint32_t len, uint32_t initial) {
    uint32_t sum = initial;
    for (uint32_t i = 0; i < len / 4; ++i) {
        sum += base::LoadLe32(buf + 4 * i);
    }
    return sum;
}

int C_SumRV::GetBufferByteSum(const uint8_t* buf, uint32_t len, uint32_t* sum) {
    *sum = GetByteSum(buf, len, 0);
    return 1;
}
int C_SumRV::GetBufferWordIndexSum(const uint8_t* buf, uint32_t len, uint32_t* sum) {
    *sum = GetWordIndexSum(buf, len, 0, 0);
    return 1;
}
int C_SumRV::GetBufferNibbleSum(const uint8_t* buf, uint32_t len, uint32_t* sum) {
    *sum = GetNibbleSum(buf, len, 0);
    return 1;
}
int C_SumRV::GetBufferWordSum(const uint8_t* buf, uint32_t len, uint32_t* sum) {
    *sum = GetWordSum(buf, len, 0);
    return 1;
}
int C_SumRV::GetBufferDwordSum(const uint8_t* buf, uint32_t len, uint32_t* sum) {
    *sum = GetDwordSum(buf, len, 0);
    return 1;
}

int C_SumRV::GetFileByteSum(const char* path, uint32_t* sum, uint32_t offset, uint32_t length) {
    return SumFileWindow<DescriptorReader>(path, sum, offset, length, ByteBlock);
}
int C_SumRV::GetFileWordIndexSum(const char* path, uint32_t* sum, uint32_t offset, uint32_t length) {
    return SumFileWindow<StreamReader>(path, sum, offset, length, WordIndexBlock);
}
int C_SumRV::GetFileNibbleSum(const char* path, uint32_t* sum, uint32_t offset, uint32_t length) {
    return SumFileWindow<StreamReader>(path, sum, offset, length, NibbleBlock);
}
int C_SumRV::GetFileWordSum(const char* path, uint32_t* sum, uint32_t offset, uint32_t length) {
    return SumFileWindow<StreamReader>(path, sum, offset, length, WordBlock);
}
int C_SumRV::GetFileDwordSum(const char* path, uint32_t* sum, uint32_t offset, uint32_t length) {
    return SumFileWindow<StreamReader>(path, sum, offset, length, DwordBlock);
}
