// The 21 part names of the download image, in the slot order of the agent's part table.
#pragma once

#include "engine/actions/WriterDaughterBoardInfo.h"

namespace engine {

inline constexpr int kPartNameCount = 21;
inline constexpr const char* kPartNameList[kPartNameCount] = {
    "APPHEADER",    "FIRMWARE",      "MULTI_BIN_0",   "MULTI_BIN_1",  "MULTI_BIN_2",  "MULTI_BIN_3",
    "MULTI_BIN_4",  "MULTI_BIN_5",   "MULTI_BIN_6",   "MULTI_BIN_7",  "MULTI_BIN_8",  "DFU_BIN",
    "DEV_INFO",     "TARGET_BIN",    "CONFIG_DATA0",  "CONFIG_DATA1", "CONFIG_DATA2", "CONFIG_DATA3",
    "CONFIG_DATA4", "PROGRAM_LIMIT", "SERIAL_NUMBER",
};

// The slot of a part name, compared with letter case; -1 for any other text (null included).
int FindPartSlot(const char* name);

}  // namespace engine

// Empties the list, then fills it with the part names in slot order.
void BuildPartNameList(TextList& list);
