/*
 * Forwards a run's progress to the window functions in a replaceable table and turns error records
 * into message boxes. The table is looked up again at each call, so a replacement takes effect at
 * once, even for an agent that already exists.
 */
#include "fusewright/support/ProgressAgent.h"

#include <cstring>

#include "foundation/common/CLString.h"
#include "fusewright/support/ProgramLog.h"
#include "outside/progress/Progress.h"
#include "platform/UiService.h"

namespace fusewright {

ProgressFunctions& ProgressLibrary() {
    static ProgressFunctions functions{ShowProgress, ShowProgressSetPos, CloseProgress};
    return functions;
}

}  // namespace fusewright

using fusewright::ProgressLibrary;

C_ProgressAgent::~C_ProgressAgent() {
    ProgressLibrary().close("");
}

int32_t C_ProgressAgent::SetProgressPos(int32_t i32Percent) {
    return ProgressLibrary().setPos(i32Percent);
}

void C_ProgressAgent::SetProgressText(const char* pszText) {
    C_CLString text;
    // The text is passed as an argument, so a percent sign in it is not read as a format; null
    // shows an empty text.
    text.Format("%s", pszText != nullptr ? pszText : "");
    ProgressLibrary().show(text.GetString());
}

void C_ProgressAgent::ShowProgressText(const char* pszText) {
    char buffer[512] = {};
    if (pszText != nullptr) {
        // The buffer starts zeroed and its last byte is never written, so a cut text still ends
        // properly.
        std::strncpy(buffer, pszText, sizeof buffer - 1);
    }
    ProgressLibrary().show(buffer);
}

void C_ProgressAgent::ReportError(tagProgressErrorInfo* pRecord) {
    if (pRecord == nullptr) {
        return;
    }
    C_CLString text;
    unsigned icon = platform::MB_ICONEXCLAMATION;
    switch (pRecord->dwKind) {
        case 1:
            text.Format("Blank check failed at Address : [0x%05X], Value : [0x%02X]", pRecord->dwAddress,
                        pRecord->byActual);
            break;
        case 2:
            text.Format("Verify failed at Address : [0x%05X], Source Value : [0x%02X], OTP Value: [0x%02X]",
                        pRecord->dwAddress, pRecord->byActual, pRecord->byExpected);
            break;
        case 3:
            text = "User break action.";
            icon = platform::MB_ICONINFORMATION;
            break;
        case 4:
            // The low byte of dwAddress counts chips from 0 and the message from 1: 0x02 shows
            // IC-3.
            text.Format(
                "IC-%d doesn't match ,please select correct [Daughter Board] ,or check on board chip!",
                static_cast<int>(pRecord->dwAddress & 0xFF) + 1);
            break;
        default:
            // An unknown kind shows no box.
            return;
    }
    platform::ShowMessageBox(text.GetString(), fusewright::kProgramName, platform::MB_OK | icon);
}
