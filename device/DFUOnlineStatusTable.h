// The two tables of the writer's on-line process: the progress texts of its poll statuses and the
// texts and result codes of its finish statuses. A status index 0-19 selects that record; 255
// selects record 19. Every other index has no record.
#pragma once

#include <cstddef>
#include <cstdint>

namespace device {

struct DFU_ONLINE_STATUS_RECORD {
    uint32_t dwId;  // the status index the record stands for
    char szText[260];
    uint32_t dwCode;  // result code (progress table: always 0)
};
static_assert(sizeof(DFU_ONLINE_STATUS_RECORD) == 268);

inline constexpr size_t kDFUOnlineStatusRecords = 20;
inline constexpr size_t kDFUOnlineProgressTable = 0;
inline constexpr size_t kDFUOnlineResultTable = 1;

extern const DFU_ONLINE_STATUS_RECORD DFUOnlineStatusTable[2][kDFUOnlineStatusRecords];

// The record of a status index in the result table (bUseErrorTable) or the progress table; null
// for an index without a record.
const DFU_ONLINE_STATUS_RECORD* FindDFUOnlineStatus(uint32_t dwStatusIndex, bool bUseErrorTable);

}  // namespace device
