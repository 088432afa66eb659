#include "device/DFUOnlineStatusTable.h"

namespace device {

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
        {0, "Unknown Error", 0xAFFFFFFF},       {1, "Check ID Error", 0xA0000140},
        {2, "Erase Error", 0xA0000141},         {3, "Blank Check Error", 0xA0000142},
        {4, "Program Error", 0xA0000143},       {5, "Verify Error", 0xA0000144},
        {6, "Serial Number Error", 0xA0000146}, {7, "Secure Error", 0xA0000145},
        {8, "Trim Error", 0xA0000147},          {9, "Program Limite Error", 0xA0000149},
        {10, "IC Secured", 0xA000014A},         {11, "IC Diff. Ver.", 0xA000014B},
        {12, "Core Error", 0xAFFFFFFF},         {13, "Board Error 1", 0xA000014C},
        {14, "Board Error 2", 0xA000014C},      {15, "Board Error 3", 0xA000014C},
        {16, "IC Check Error", 0xA000014D},     {17, "Tsk/Hdb/Bin Error", 0xA000014E},
        {18, "Upload Error", 0xA0000148},       {255, "Success !!", 0},
    },
};

const DFU_ONLINE_STATUS_RECORD* FindDFUOnlineStatus(uint32_t dwStatusIndex, bool bUseErrorTable) {
    constexpr uint32_t kFinalIndex = 255;
    size_t record;
    if (dwStatusIndex < kDFUOnlineStatusRecords)
        record = dwStatusIndex;
    else if (dwStatusIndex == kFinalIndex)
        record = kDFUOnlineStatusRecords - 1;
    else
        return nullptr;
    return &DFUOnlineStatusTable[bUseErrorTable ? kDFUOnlineResultTable : kDFUOnlineProgressTable][record];
}

}  // namespace device
