/*
 * Plays a verify script, which loads parts of two files into numbered buffers and compares them.
 * Run picks the step by class name; Read serves both files, and Range turns an index and a span
 * into a buffer or null. The steps share the buffers and the size of the last one created, and
 * both are cleared when a run starts. The first nonzero result ends the run.
 */
#include "fusewright/support/VerifyInterpreter.h"

#include <cstdio>

#include "engine/base/ResultCodes.h"
#include "fusewright/support/ProgramLog.h"

namespace fusewright {

namespace {

constexpr uint32_t kFailed = engine::kProcessCompareFailed;

}  // namespace

// The index is tested before it reaches the array. The pointer leads into m_Buffers and holds
// until that buffer is created anew or deleted.
std::vector<uint8_t>* VerifyInterpreter::Range(uint32_t index, uint64_t offset, uint64_t length) {
    if (index >= kBufferCount || !m_Buffers[index] || !Within(offset, length, m_Buffers[index]->size())) {
        return nullptr;
    }
    return &*m_Buffers[index];
}

// Takes the buffer index, file offset, length and buffer offset from p0 to p3. With checkLastSize
// the span must also fit the size created last, whichever buffer that was: after buffer 0 with
// 0x200 bytes and buffer 1 with 0x100, a read of 0x180 into buffer 0 is refused.
uint32_t VerifyInterpreter::Read(const ScriptAction& action, ByteSource& file, bool checkLastSize) {
    const uint32_t index = action.p[0], fileOffset = action.p[1], length = action.p[2], at = action.p[3];
    // The sum is taken in 64 bits, as 0xFFFFFFFF + 2 would come to 1 in 32 bits and pass.
    if (index >= kBufferCount || (checkLastSize && (!m_LastSize || uint64_t{length} + at > *m_LastSize))) {
        if (checkLastSize) {
            Log(3, "**** FAIL: Verify: Read OTP fail. ****");
        }
        return kFailed;
    }
    std::vector<uint8_t>* buffer = Range(index, at, length);
    if (buffer == nullptr) {
        return kFailed;
    }
    // A file shorter than the range leaves the rest of the buffer as it was.
    return file.ReadAt(fileOffset, buffer->data() + at, length) < 0 ? kFailed : 0;
}

uint32_t VerifyInterpreter::Run(const ActionScript& actions, ByteSource& compareFile,
                                ByteSource& uploadedFile, std::string* pMessage) {
    for (Buffer& buffer : m_Buffers) {
        buffer.reset();
    }
    m_LastSize.reset();
    // Clearing first means that a failure other than a difference leaves the message empty.
    if (pMessage != nullptr) {
        pMessage->clear();
    }
    uint32_t dwRetVal = 0;
    for (const ScriptAction& action : actions) {
        const uint32_t index = action.p[0];
        if (action.name == "C_WriterActionCreateBuffer") {
            if (index >= kBufferCount || action.p[1] > kMaxBufferSize) {
                Log(3, "**** FAIL: Verify: Create Buffer Action fail. ****");
                dwRetVal = kFailed;
            } else {
                m_Buffers[index].emplace(action.p[1], 0xFF);
                // Deleting a buffer does not clear this size, so Range must still find out whether
                // the buffer exists.
                m_LastSize = action.p[1];
            }
        } else if (action.name == "C_WriterActionReadFile") {
            dwRetVal = Read(action, compareFile, false);
        } else if (action.name == "C_WriterActionReadOTP") {
            dwRetVal = Read(action, uploadedFile, true);
        } else if (action.name == "C_WriterActionFillBuffer") {
            const uint32_t at = action.p[1], length = action.p[2];
            std::vector<uint8_t>* buffer = nullptr;
            // The order of the tests decides the code: a span past the last created size gives
            // kProcessPartOutsideImage, while one within it on a missing or smaller buffer gives
            // kFailed.
            if (!m_LastSize || uint64_t{at} + length > *m_LastSize) {
                dwRetVal = engine::kProcessPartOutsideImage;
            } else if ((buffer = Range(index, at, length)) == nullptr) {
                dwRetVal = kFailed;
            } else {
                std::fill_n(buffer->begin() + at, length, static_cast<uint8_t>(action.p[3]));
            }
        } else if (action.name == "C_WriterActionVerifyBuffer") {
            const uint32_t atA = action.p[2], atB = action.p[3], length = action.p[4];
            if (index >= kBufferCount) {
                Log(3, "**** FAIL: Verify: Verify fail. ****");
                dwRetVal = kFailed;
            } else {
                // Both spans are checked here, so the loop below can index without tests. A length
                // of 0 compares as equal, provided that both buffers exist.
                const std::vector<uint8_t>* a = Range(index, atA, length);
                const std::vector<uint8_t>* b = Range(action.p[1], atB, length);
                if (a == nullptr || b == nullptr) {
                    dwRetVal = kFailed;
                } else {
                    for (uint32_t i = 0; i < length; ++i) {
                        const uint8_t byteA = (*a)[atA + i], byteB = (*b)[atB + i];
                        if (byteA != byteB) {
                            char text[96];
                            // The offset shown counts from the start of the first buffer, not of
                            // the compared span: atA 0x100 and i 5 give 0x00000105. The text takes
                            // 57 characters and fits the array.
                            std::snprintf(text, sizeof text,
                                          "Verify fail, Offset: 0x%08X, Data1: 0x%02X, Data2: 0x%02X",
                                          atA + i, byteA, byteB);
                            if (pMessage != nullptr) {
                                *pMessage = text;
                            }
                            dwRetVal = kFailed;
                            // This leaves only the byte loop; the test of dwRetVal after the
                            // branches ends the script.
                            break;
                        }
                    }
                }
            }
        } else if (action.name == "C_WriterActionDeleteBuffer") {
            if (index >= kBufferCount) {
                Log(3, "**** FAIL: Verify: Delete Buffer fail. ****");
                dwRetVal = kFailed;
            } else {
                m_Buffers[index].reset();
            }
        }
        if (dwRetVal != 0) {
            break;
        }
    }
    for (Buffer& buffer : m_Buffers) {
        buffer.reset();
    }
    return dwRetVal;
}

}  // namespace fusewright
