/*
 * Plays an upload script, which builds pieces of an output file in one buffer and hands them to a
 * sink. Run picks the step by class name, and the helpers return 0 or a failure code that ends the
 * run. The buffer is the state the steps share, so a create step has to come before reads, fills
 * and writes. It is dropped at the start and the end of each run.
 */
#include "fusewright/support/UploadInterpreter.h"

#include <algorithm>

#include "engine/base/ResultCodes.h"
#include "fusewright/support/ProgramLog.h"

namespace fusewright {

namespace {

constexpr uint32_t kFailed = engine::kProcessPartOutsideImage;

}  // namespace

uint32_t UploadInterpreter::Run(const ActionScript& actions, ByteSink& output) {
    m_pBuffer.reset();
    uint32_t dwRetVal = 0;
    for (const ScriptAction& action : actions) {
        if (action.name == "C_WriterActionCreateBuffer") {
            if (action.p[1] > kMaxBufferSize) {
                Log(3, "**** FAIL: Upload: Create Buffer Action fail, Size = %u. ****", action.p[1]);
                dwRetVal = kFailed;
            } else {
                // A second create replaces the buffer and its content. Bytes that no later step
                // sets go out as 0xFF.
                m_pBuffer = std::make_unique<std::vector<uint8_t>>(action.p[1], 0xFF);
            }
        } else if (action.name == "C_WriterActionReadOTP") {
            dwRetVal = ReadOTP(action);
        } else if (action.name == "C_WriterActionFillBuffer") {
            dwRetVal = Fill(action);
        } else if (action.name == "C_WriterActionWriteFile") {
            dwRetVal = WriteFile(action, output);
        } else if (action.name == "C_WriterActionDeleteBuffer") {
            m_pBuffer.reset();
        }
        // What earlier steps wrote to the sink stays there when a later one fails.
        if (dwRetVal != 0) {
            break;
        }
    }
    m_pBuffer.reset();
    return dwRetVal;
}

uint32_t UploadInterpreter::ReadOTP(const ScriptAction& action) {
    if (!m_pBuffer) {
        Log(3, "**** FAIL: Upload: Read OTP Action fail. ****");
        return kFailed;
    }
    const uint32_t address = action.p[1], length = action.p[2], at = action.p[3];
    // The address is compared with the start before the subtraction, which would wrap otherwise.
    // With start 0x1000 and 0x200 data bytes, address 0x1180 lies 0x180 in, so a length of 0x80
    // passes and 0x81 fails.
    if (!Within(at, length, m_pBuffer->size()) || address < m_dwMemoryStart ||
        !Within(address - m_dwMemoryStart, length, m_dwDataSize)) {
        return kFailed;
    }
    std::copy_n(m_pData + (address - m_dwMemoryStart), length, m_pBuffer->begin() + at);
    return 0;
}

uint32_t UploadInterpreter::Fill(const ScriptAction& action) {
    if (!m_pBuffer) {
        Log(3, "**** FAIL: Upload: Fill Buffer Action fail. ****");
        return kFailed;
    }
    const uint32_t at = action.p[1], length = action.p[2];
    if (!Within(at, length, m_pBuffer->size())) {
        return kFailed;
    }
    // Only the low byte of the value counts: 0x1FF fills with 0xFF.
    std::fill_n(m_pBuffer->begin() + at, length, static_cast<uint8_t>(action.p[3]));
    return 0;
}

uint32_t UploadInterpreter::WriteFile(const ScriptAction& action, ByteSink& output) {
    if (!m_pBuffer) {
        Log(3, "**** FAIL: Upload: Write Buffer to File Action fail. ****");
        return kFailed;
    }
    const uint32_t fileOffset = action.p[1], length = action.p[2], at = action.p[3];
    // The range test has to stand first, so that the sink is only given a pointer to bytes the
    // buffer holds.
    if (!Within(at, length, m_pBuffer->size()) ||
        !output.WriteAt(fileOffset, m_pBuffer->data() + at, length)) {
        return kFailed;
    }
    return 0;
}

}  // namespace fusewright
