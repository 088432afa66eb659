// The manager's records of accepted units and of boards (one group per board), zero-filled when
// made.
#pragma once

#include <cstdint>

struct S_QVDriveInfo {
    uint8_t byDriveLetter = 0;  // 0 on the device-interface road
    uint32_t dwGroup = 0;
    uint16_t wTableWord0 = 0;
    uint16_t wTableWord1 = 0;
    char szDeviceString[26] = {};
    char szVendor[9] = {};
    char szProduct[17] = {};
    char szRevision[5] = {};
    char szExtra[16] = {};
    uint8_t byUnitIndex = 0;
    uint32_t adwDeviceWords[3] = {};
};

struct S_QVDriveGroup {
    static constexpr uint8_t kLetterSlots = 4;
    uint8_t abyDriveLetters[kLetterSlots] = {};
    uint32_t dwGroup = 0;
    char szDeviceString[26] = {};
    char szVendor[9] = {};
    char szProduct[17] = {};
    char szRevision[5] = {};
    char szExtra[16] = {};
    uint32_t adwDeviceWords[3] = {};
};
