// The body's upload list run over the chip data the writer read back: one buffer, filled from
// the data and by value, written into the output file. Every range is checked against the
// buffer's own size and the data's size; a failing action ends the list with its result.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "fusewright/support/ScriptAction.h"

namespace fusewright {

class UploadInterpreter {
public:
    static constexpr uint32_t kMaxBufferSize = C_WriterActionContext::kMaxBufferSize;

    // The data read back, whose first byte is the chip address dwMemoryStart.
    UploadInterpreter(const uint8_t* pData, uint32_t dwDataSize, uint32_t dwMemoryStart)
        : m_pData(pData), m_dwDataSize(dwDataSize), m_dwMemoryStart(dwMemoryStart) {}

    // 0, or engine::kProcessPartOutsideImage for a range outside the buffer or the data, a buffer
    // that is too large, an action before any buffer exists, or a write the sink refuses.
    // Actions of other classes are skipped.
    uint32_t Run(const ActionScript& actions, ByteSink& output);

private:
    uint32_t ReadOTP(const ScriptAction& action);
    uint32_t Fill(const ScriptAction& action);
    uint32_t WriteFile(const ScriptAction& action, ByteSink& output);

    const uint8_t* m_pData;
    uint32_t m_dwDataSize;
    uint32_t m_dwMemoryStart;
    std::unique_ptr<std::vector<uint8_t>> m_pBuffer;
};

}  // namespace fusewright
