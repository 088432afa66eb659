// One scripted writer operation of a body's action sections: a two-letter code with its numbers,
// parsed from an action line (engine::CreateWriterAction). The body description owns the action
// lists; the writer agent runs a list by calling Execute of each action with one context, and the
// first result that is not 0 ends the list.
//
// Every action keeps its numbers in line order; the count is fixed per class (at most 16) and the
// last number is the progress percent the operation has reached when the action ends.
#pragma once

#include <cstdint>

#include "foundation/common/CLString.h"

class C_USBWriter;
class C_WriterActionContext;

class C_WriterAction {
public:
    static constexpr uint16_t kMaxParameters = 16;

    virtual ~C_WriterAction();
    C_WriterAction(const C_WriterAction&) = delete;
    C_WriterAction& operator=(const C_WriterAction&) = delete;

    // Runs the action on the context's buffers and files, and through the writer where it drives
    // one (the memory and file actions accept a null writer). 0 = success.
    virtual int32_t Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) = 0;
    // The class's failure message with its numbers filled in.
    virtual C_CLString GetErrorMessage() const = 0;
    // The name the lookups by kind compare; a few classes answer another class's name.
    virtual const char* GetActionName() const = 0;

    uint16_t GetParameterCount() const { return m_wParameterCount; }
    // The number at index in line order; 0 outside the class's count.
    uint32_t GetParameter(int index) const;
    void SetParameter(int index, uint32_t value);

    void SetInBlankCheckSection(uint32_t flag) { m_dwInBlankCheckSection = flag; }
    uint32_t GetInBlankCheckSection() const { return m_dwInBlankCheckSection; }

protected:
    explicit C_WriterAction(uint16_t wParameterCount);

    // The ending every memory and file action shares: report the percent; any non-zero answer
    // is a stop request.
    static int32_t FinishWithProgress(C_WriterActionContext* pContext, uint32_t dwPercent);

private:
    uint32_t m_adwParameters[kMaxParameters] = {};
    uint16_t m_wParameterCount;
    uint32_t m_dwInBlankCheckSection = 0;
};
