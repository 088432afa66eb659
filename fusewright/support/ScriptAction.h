// The actions of a body's upload and verify lists as the Read/Upload dialog interprets them: the
// class name and the numbers of the action's line, and the byte stores the interpreters read and
// write through, so that they run on files and on memory alike.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/actions/WriterActionContext.h"
#include "engine/actions/WriterDaughterBoardInfo.h"
#include "platform/SafeSave.h"

namespace fusewright {

struct ScriptAction {
    static constexpr int kMaxParameters = 16;
    std::string name;
    // p0, p1, ... in line order; 0 past the action's own count.
    std::array<uint32_t, kMaxParameters> p{};
};
using ActionScript = std::vector<ScriptAction>;

// The list's actions in order.
ActionScript ScriptOf(WriterActionList& list);

// Whether [offset, offset + length) lies within size bytes, counted in 64 bits so that no
// 32-bit sum wraps.
inline bool Within(uint64_t offset, uint64_t length, uint64_t size) {
    return offset <= size && length <= size - offset;
}

// Where an interpretation writes its output file.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes the bytes at the offset from the start; false when that cannot be done.
    virtual bool WriteAt(uint64_t offset, const uint8_t* data, uint32_t length) = 0;
};

// A file an interpretation reads.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to length bytes at the offset; the count read (short at the end of the file), or
    // -1 when the file cannot be opened, positioned or read.
    virtual int64_t ReadAt(uint64_t offset, uint8_t* data, uint32_t length) = 0;
};

// The same stores in memory; the sink refuses to grow past its limit.
class MemorySink final : public ByteSink {
public:
    explicit MemorySink(uint64_t limit) : limit_(limit) {}
    bool WriteAt(uint64_t offset, const uint8_t* data, uint32_t length) override;
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    uint64_t limit_;
    std::vector<uint8_t> bytes_;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    int64_t ReadAt(uint64_t offset, uint8_t* data, uint32_t length) override;

private:
    std::vector<uint8_t> bytes_;
};

// An output file open for writing (the descriptor is not owned).
// The new content of a file being saved (platform/SafeSave.h); the caller commits it.
class FileSink final : public ByteSink {
public:
    explicit FileSink(platform::SafeSave& save) : save_(save) {}
    bool WriteAt(uint64_t offset, const uint8_t* data, uint32_t length) override;

private:
    platform::SafeSave& save_;
};

// A file opened for each access and closed again.
class FileSource final : public ByteSource {
public:
    explicit FileSource(std::string path) : path_(std::move(path)) {}
    int64_t ReadAt(uint64_t offset, uint8_t* data, uint32_t length) override;

private:
    std::string path_;
};

}  // namespace fusewright
