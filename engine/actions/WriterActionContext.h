// The work area of one run of an action list: the operation's input and output files, the chip
// mask of the gang with the chips that failed so far, the body's writer settings, the progress
// sink and sixteen memory buffers. A context lives for one operation; its buffers and files go
// with it.
//
// Each buffer's size is kept beside it, so that every range an action line names can be checked
// against the buffer before any byte is touched (InBuffer).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "device/ProgressCallback.h"
#include "engine/actions/WriterActionSetting.h"

class C_WriterActionContext {
public:
    static constexpr uint32_t kBufferCount = 16;
    // The largest buffer an action list may create: more than any chip's program memory. The
    // interpreters of the upload and verify lists keep to the same bound.
    static constexpr uint32_t kMaxBufferSize = 64u * 1024 * 1024;

    // The files are opened for binary reading and writing (the output file is created or emptied)
    // when their paths are given and not empty; a file that cannot be opened stays null, and the
    // action that needs it fails. Neither the setting nor the callback is owned; both may be null.
    C_WriterActionContext(const char* pszInputPath, const char* pszOutputPath, uint32_t dwChipMask,
                          I_WriterActionSetting* pSetting, I_ProgressCallback* pCallback);
    virtual ~C_WriterActionContext();
    C_WriterActionContext(const C_WriterActionContext&) = delete;
    C_WriterActionContext& operator=(const C_WriterActionContext&) = delete;

    // A new buffer of size bytes filled with 0xFF. Fails for an index of 16 or more, a size of 0
    // or above kMaxBufferSize, a slot that already holds a buffer, or when the memory cannot be
    // had.
    bool CreateBuffer(uint32_t dwIndex, uint32_t dwSize);
    // Frees the slot's buffer when there is one; fails only for an index of 16 or more.
    bool DeleteBuffer(uint32_t dwIndex);
    // Null for an index of 16 or more or an empty slot.
    uint8_t* GetBuffer(uint32_t dwIndex) const;
    // 0 for an index of 16 or more or an empty slot.
    uint32_t GetBufferSize(uint32_t dwIndex) const;
    // The buffer when offset and length lie inside it (computed without overflow); null otherwise.
    uint8_t* InBuffer(uint32_t dwIndex, uint32_t dwOffset, uint32_t dwLength) const;

    // Stores the percent and hands it to the callback: 0 without one; 86 when the callback asks to
    // stop (answers 1), otherwise its answer.
    int32_t SetProgress(int32_t i32Percent);
    int32_t GetProgress() const { return m_i32CurrentPercent; }
    void ReportError(tagProgressErrorInfo* pRecord);

    FILE* GetInputFile() const { return m_pInputFile; }
    FILE* GetOutputFile() const { return m_pOutputFile; }
    I_WriterActionSetting* GetSetting() const { return m_pSetting; }
    uint32_t GetChipMask() const { return m_dwChipMask; }
    uint32_t GetFailedMask() const { return m_dwFailedMask; }
    // Adds the chips of mask that take part to the failed mask; returns those chips.
    uint32_t AddFailedChips(uint32_t dwMask);

private:
    struct Buffer {
        std::unique_ptr<uint8_t[]> data;
        uint32_t size = 0;
    };

    FILE* m_pInputFile = nullptr;
    FILE* m_pOutputFile = nullptr;
    uint32_t m_dwChipMask;
    uint32_t m_dwFailedMask = 0;
    I_WriterActionSetting* m_pSetting;
    I_ProgressCallback* m_pCallback;
    Buffer m_buffers[kBufferCount];
    int32_t m_i32CurrentPercent = 0;
};
