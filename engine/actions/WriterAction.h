// One scripted writer operation of a body's action sections: a two-letter code with its numbers,
// parsed from an action line (engine::CreateWriterAction). The body description owns the action
// lists; the writer agent runs a list by calling Execute of each action with one context, and the
// first result that is not 0 ends the list.
//
// Every action keeps its numbers in line order; the count is fixed per class (at most 16) and the
// last number is the progress percent the operation has reached when the action ends.
#pragma once

#include <cstdint>
#include <functional>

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

    // OTP programming, OTP reads and the ID checks move 64 sectors (32 KB) a command.
    static constexpr uint8_t kSectorsPerCommand = 64;

    // The gang of the writer actions. The status word of the writer's status block marks the chips
    // that failed the last gang command; the chips of it that take part join the failed mask.
    static void AddFailedFromStatus(C_USBWriter* pWriter, C_WriterActionContext* pContext);
    // After a command result r that is not 0: adds the failed chips and answers true when every
    // chip of the chip mask has failed, so that the action ends with r.
    static bool GangHasFailed(C_USBWriter* pWriter, C_WriterActionContext* pContext);

    // The writer compares dwLength bytes of the data phase with every chip at dwAddress (0xFD 0x3A);
    // the chips that differ are marked even when the run is then asked to stop.
    static int32_t CheckOnChips(C_USBWriter* pWriter, C_WriterActionContext* pContext, const uint8_t* pData,
                                uint32_t dwLength, uint32_t dwAddress, uint8_t byByte6, uint8_t byByte12,
                                uint32_t dwPercent);

    // A range run by the writer in pieces of at most 64 KB, with one progress report before each
    // piece and one at the end. With bGangRule a failing piece marks its chips and ends the action
    // only when every chip has failed; without it a failing piece is the action's result.
    using RangePiece = std::function<int32_t(uint32_t dwAddress, uint32_t dwPiece)>;
    static int32_t RunQuickRange(C_USBWriter* pWriter, C_WriterActionContext* pContext, uint32_t dwStart,
                                 uint32_t dwLength, uint32_t dwPercent, bool bGangRule, const RangePiece& piece);

    // Each chip of the mask alone: its setting block in the read form, a read from the sector
    // boundary below dwStart, and the check of the dwLength bytes from dwStart. The gang's block is
    // sent again after. -1 when every chip of the mask failed.
    using ChipCheck = std::function<bool(const uint8_t* pChip, uint32_t dwLength)>;
    static int32_t CheckEachChip(C_USBWriter* pWriter, C_WriterActionContext* pContext, uint32_t dwStart,
                                 uint32_t dwLength, uint32_t dwPercent, const ChipCheck& check);

private:
    uint32_t m_adwParameters[kMaxParameters] = {};
    uint16_t m_wParameterCount;
    uint32_t m_dwInBlankCheckSection = 0;
};
