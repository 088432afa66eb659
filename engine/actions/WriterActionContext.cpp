/*
 * Holds the state that the actions of one run share: files, buffers, progress and the mask of
 * failed chips. Buffer actions create a slot, reach its bytes through InBuffer and free it, while
 * gang actions add failed chips and compare the result with the chip mask. Progress goes through
 * SetProgress, whose nonzero answer tells an action to stop.
 */
#include "engine/actions/WriterActionContext.h"

#include <cstring>
#include <new>

#include "engine/base/ResultCodes.h"

namespace {

FILE* OpenFile(const char* pszPath, const char* pszMode) {
    return pszPath != nullptr && pszPath[0] != '\0' ? std::fopen(pszPath, pszMode) : nullptr;
}

}  // namespace

C_WriterActionContext::C_WriterActionContext(const char* pszInputPath, const char* pszOutputPath,
                                             uint32_t dwChipMask, I_WriterActionSetting* pSetting,
                                             I_ProgressCallback* pCallback)
    : m_pInputFile(OpenFile(pszInputPath, "rb")),
      m_pOutputFile(OpenFile(pszOutputPath, "wb")),
      m_dwChipMask(dwChipMask),
      m_pSetting(pSetting),
      m_pCallback(pCallback) {}

C_WriterActionContext::~C_WriterActionContext() {
    if (m_pInputFile != nullptr) {
        std::fclose(m_pInputFile);
    }
    if (m_pOutputFile != nullptr) {
        std::fclose(m_pOutputFile);
    }
}

bool C_WriterActionContext::CreateBuffer(uint32_t dwIndex, uint32_t dwSize) {
    // The size comes from a body's action line: one above the bound is refused before any memory
    // is taken, and so is a size the system cannot give.
    if (dwIndex >= kBufferCount || dwSize == 0 || dwSize > kMaxBufferSize || m_buffers[dwIndex].data) {
        return false;
    }
    // The nothrow form turns a lack of memory into a null pointer, so the caller gets false
    // instead of an exception. The slot is changed only after this succeeds.
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[dwSize]);
    if (!data) {
        return false;
    }
    std::memset(data.get(), 0xFF, dwSize);
    m_buffers[dwIndex].data = std::move(data);
    m_buffers[dwIndex].size = dwSize;
    return true;
}

bool C_WriterActionContext::DeleteBuffer(uint32_t dwIndex) {
    if (dwIndex >= kBufferCount) {
        return false;
    }
    m_buffers[dwIndex].data.reset();
    // The size must drop to 0 together with the data, because InBuffer and GetBufferSize rely on
    // the pair matching.
    m_buffers[dwIndex].size = 0;
    return true;
}

uint8_t* C_WriterActionContext::GetBuffer(uint32_t dwIndex) const {
    return dwIndex < kBufferCount ? m_buffers[dwIndex].data.get() : nullptr;
}

uint32_t C_WriterActionContext::GetBufferSize(uint32_t dwIndex) const {
    return dwIndex < kBufferCount ? m_buffers[dwIndex].size : 0;
}

uint8_t* C_WriterActionContext::InBuffer(uint32_t dwIndex, uint32_t dwOffset, uint32_t dwLength) const {
    uint8_t* pData = GetBuffer(dwIndex);
    // The sum is made in 64 bits: offset 0xFFFFFFFF with length 2 gives 0x100000001 and is
    // refused, where 32 bits would wrap to 1 and pass. An offset equal to the size passes with
    // length 0.
    if (pData == nullptr || uint64_t{dwOffset} + dwLength > m_buffers[dwIndex].size) {
        return nullptr;
    }
    return pData;
}

int32_t C_WriterActionContext::SetProgress(int32_t i32Percent) {
    // Stored even without a callback, since RunQuickRange reads it back as the starting point for
    // its steps.
    m_i32CurrentPercent = i32Percent;
    if (m_pCallback == nullptr) {
        return 0;
    }
    const int32_t i32Answer = m_pCallback->SetProgressPos(i32Percent);
    return i32Answer == 1 ? engine::kActionUserBreak : i32Answer;
}

void C_WriterActionContext::ReportError(tagProgressErrorInfo* pRecord) {
    if (m_pCallback != nullptr) {
        m_pCallback->ReportError(pRecord);
    }
}

uint32_t C_WriterActionContext::AddFailedChips(uint32_t dwMask) {
    // Status bits of chips outside the gang are dropped, so the failed mask can equal the chip
    // mask when the whole gang has failed: 0x0F reported for gang 0x05 adds 0x05.
    const uint32_t dwFailed = dwMask & m_dwChipMask;
    m_dwFailedMask |= dwFailed;
    return dwFailed;
}
