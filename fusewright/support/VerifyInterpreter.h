// The body's verify list run over two files: ten buffers, read from the compare file and from
// the uploaded file, filled by value and compared. Indexes, buffers and ranges are checked before
// any byte moves; the first difference ends the list with its message.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fusewright/support/ScriptAction.h"

namespace fusewright {

class VerifyInterpreter {
public:
    static constexpr uint32_t kBufferCount = 10;
    static constexpr uint32_t kMaxBufferSize = C_WriterActionContext::kMaxBufferSize;

    // 0; engine::kProcessCompareFailed for a bad index, a missing buffer, a range outside a
    // buffer, a file that cannot be read or a difference (with *pMessage set); a FillBuffer
    // beyond the last created size gives engine::kProcessPartOutsideImage.
    uint32_t Run(const ActionScript& actions, ByteSource& compareFile, ByteSource& uploadedFile,
                 std::string* pMessage);

private:
    using Buffer = std::optional<std::vector<uint8_t>>;
    // The buffer of the index when it exists and holds the range.
    std::vector<uint8_t>* Range(uint32_t index, uint64_t offset, uint64_t length);
    uint32_t Read(const ScriptAction& action, ByteSource& file, bool checkLastSize);

    std::array<Buffer, kBufferCount> m_Buffers;
    std::optional<uint64_t> m_LastSize;
};

}  // namespace fusewright
