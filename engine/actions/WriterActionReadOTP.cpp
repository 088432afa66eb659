/*
 * Reads an OTP range into a buffer of the context, where later actions can use it. The read mode
 * is set once by the constructor and goes out with the command, which lets a derived class read
 * another area through the same Execute.
 */
#include "engine/actions/WriterActionReadOTP.h"

#include "device/USBWriter.h"
#include "engine/actions/WriterActionContext.h"
#include "engine/actions/WriterActionProgress.h"
#include "engine/base/EngineLog.h"
#include "engine/base/ResultCodes.h"

// The plain OTP read is mode 0.
C_WriterActionReadOTP::C_WriterActionReadOTP() : C_WriterActionReadOTP(0) {}

C_WriterActionReadOTP::C_WriterActionReadOTP(uint8_t byReadMode)
    : C_WriterAction(kParameterCount), m_byReadMode(byReadMode) {}

int32_t C_WriterActionReadOTP::Execute(C_USBWriter* pWriter, C_WriterActionContext* pContext) {
    if (pWriter == nullptr) {
        return engine::kAgentNotInitialized;
    }
    uint8_t* pData = pContext->InBuffer(GetBufferNumber() - 1, GetBufferOffset(), GetLength());
    if (pData == nullptr) {
        return engine::kActionNoBuffer;
    }
    engine::Log("Read Buffer Index:%02x, Start : %04x , End : %04x ", GetBufferNumber(), GetAddress(),
                GetAddress() + GetLength() - 1);
    C_WriterActionProgress progress(pContext, static_cast<int32_t>(GetPercent()));
    // The buffer offset moves only the destination; the chip address is a separate parameter.
    const int32_t r = pWriter->USB_ReadOTPData(0xFD, 0x38, pData + GetBufferOffset(), GetLength(), GetAddress(), 3,
                                               kSectorsPerCommand, &progress, false, m_byReadMode);
    // There is no gang rule for a read: any nonzero result, a user break included, ends the action
    // and is returned unchanged.
    if (r != 0) {
        return r;
    }
    return FinishWithProgress(pContext, GetPercent());
}

C_CLString C_WriterActionReadOTP::GetErrorMessage() const {
    C_CLString text;
    text.Format("Read OTP range [0x%X ~ 0x%X] failed!!", GetAddress(), GetAddress() + GetLength() - 1);
    return text;
}

const char* C_WriterActionReadOTP::GetActionName() const {
    return "C_WriterActionReadOTP";
}
