/*
 * Holds the texts and codes of the status indexes and finds the record for one. The lookup uses
 * the index as the array position and never compares dwId, so rows must stay in id order, with 255
 * last in both tables.
 */
#include "device/DFUOnlineStatusTable.h"

#include "device/ResultCodes.h"

namespace device {

// The order of the two tables must match kDFUOnlineProgressTable and kDFUOnlineResultTable. The
// "RFU" rows keep later records in position: without them, index 18 would miss "Upload ...".
const DFU_ONLINE_STATUS_RECORD DFUOnlineStatusTable[2][kDFUOnlineStatusRecords] = {
    {
        {0, "Initial ...", 0},
        {1, "Check ID ...", 0},
        {2, "Erase ...", 0},
        {3, "Blank Check ...", 0},
        {4, "Program ...", 0},
        {5, "Verify ...", 0},
        {6, "Serial Number ...", 0},
        {7, "Secure ...", 0},
        {8, "Trim ...", 0},
        {9, "RFU", 0},
        {10, "RFU", 0},
        {11, "RFU", 0},
        {12, "RFU", 0},
        {13, "RFU", 0},
        {14, "RFU", 0},
        {15, "RFU", 0},
        {16, "RFU", 0},
        {17, "RFU", 0},
        {18, "Upload ...", 0},
        {255, "DONE", 0},
    },
    {
        {0, "Unknown Error", kOnlineUnknownError},
        {1, "Check ID Error", kOnlineCheckIdError},
        {2, "Erase Error", kOnlineEraseError},
        {3, "Blank Check Error", kOnlineBlankCheckError},
        {4, "Program Error", kOnlineProgramError},
        {5, "Verify Error", kOnlineVerifyError},
        {6, "Serial Number Error", kOnlineSerialNumberError},
        {7, "Secure Error", kOnlineSecureError},
        {8, "Trim Error", kOnlineTrimError},
        {9, "Program Limite Error", kOnlineProgramLimitError},
        {10, "IC Secured", kOnlineChipSecured},
        {11, "IC Diff. Ver.", kOnlineChipOtherVersion},
        {12, "Core Error", kOnlineUnknownError},
        {13, "Board Error 1", kOnlineBoardError},
        {14, "Board Error 2", kOnlineBoardError},
        {15, "Board Error 3", kOnlineBoardError},
        {16, "IC Check Error", kOnlineChipCheckError},
        {17, "Tsk/Hdb/Bin Error", kOnlineFileError},
        {18, "Upload Error", kOnlineUploadError},
        {255, "Success !!", 0},
    },
};

// Index 18 gives record 18; 19 and 255 both give record 19, whose dwId is 255; 20 to 254 and
// anything above 255 give null.
const DFU_ONLINE_STATUS_RECORD* FindDFUOnlineStatus(uint32_t dwStatusIndex, bool bUseErrorTable) {
    constexpr uint32_t kFinalIndex = 255;
    size_t record;
    if (dwStatusIndex < kDFUOnlineStatusRecords)
        record = dwStatusIndex;
    else if (dwStatusIndex == kFinalIndex)
        record = kDFUOnlineStatusRecords - 1;
    else
        return nullptr;
    // Points into the static table, so the record stays valid and the caller must not free it.
    return &DFUOnlineStatusTable[bUseErrorTable ? kDFUOnlineResultTable : kDFUOnlineProgressTable][record];
}

}  // namespace device
