/*
 * Copies a range of a numbered buffer into the writer's SD storage and proves it by reading the
 * same range back. Execute sends the data, reads it into a temporary buffer of the same length and
 * compares the two. Device errors are returned unchanged, and progress is reported only after the
 * data has matched.
 */
#include "engine/actions/WriterActionWriteSDC.h"

#include <cstring>
#include <vector>
#include "device/USBWriter.h"
#include "engine/actions/WriterActionContext.h"
#include "engine/actions/WriterActionProgress.h"
#include "engine/base/EngineLog.h"
#include "engine/base/ResultCodes.h"

C_WriterActionWriteSDC::C_WriterActionWriteSDC() : C_WriterAction(kParameterCount) {}

int32_t C_WriterActionWriteSDC::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    if (pWriter == nullptr) {
        return engine::kAgentNotInitialized;
    }
    const uint8_t* pData = pContext->InBuffer(GetBufferNumber() - 1, GetBufferOffset(), GetLength());
    if (pData == nullptr) {
        return engine::kActionFileNotOpen;
    }
    // InBuffer was given the offset but answers with the buffer's start, so the pointer is moved
    // once here, for both the write and the compare.
    pData += GetBufferOffset();
    constexpr uint8_t kStorage = 1;
    constexpr uint8_t kSectorsPerStorageCommand = 128;
    int32_t r = pWriter->USB_WriteData(0xFD, 0x2A, pData, GetLength(), GetSDCardAddress(), kStorage,
                                       kSectorsPerStorageCommand, false, false, 0, nullptr);
    if (r != 0) {
        return r;
    }
    // The range is read back: a failed read or a difference means the storage does not hold what
    // the later actions will program from.
    std::vector<uint8_t> back(GetLength(), 0);
    r = pWriter->USB_ReadData(0xFD, 0x28, back.data(), GetLength(), GetSDCardAddress(), kStorage,
                              kSectorsPerStorageCommand, nullptr, false);
    if (r != 0) {
        return r;
    }
    // With a length of 0 the vector may have no storage, so memcmp is not called.
    if (GetLength() > 0 && std::memcmp(back.data(), pData, GetLength()) != 0) {
        return engine::kActionVerifyFailed;
    }
    // A nonzero answer ends the action as a user break, although the data is already stored and
    // compared.
    const int32_t i32Answer = pContext->SetProgress(static_cast<int32_t>(GetPercent()));
    if (i32Answer != 0) {
        engine::Log("Writer SDC Action : Progress return : %02x", static_cast<unsigned>(i32Answer));
        return engine::kActionUserBreak;
    }
    return engine::kActionOk;
}

C_CLString C_WriterActionWriteSDC::GetErrorMessage() const {
    C_CLString text;
    text.Format("Write SDC range [0x%X ~ 0x%X] failed!!", GetSDCardAddress(),
                GetSDCardAddress() + GetLength() - 1);
    return text;
}

const char* C_WriterActionWriteSDC::GetActionName() const {
    return "C_WriterActionWriteSDC";
}
