// The lists of legacy writer units the manager keeps: the device ids found by the last walk, one
// record per accepted unit (sorted by drive letter) and one group per board; the device-interface
// enumeration that fills them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "device/LegacyContext.h"
#include "device/QVDriveRecords.h"

class C_DriveLetterList {
public:
    using DeviceId = std::array<char, 26>;

    virtual ~C_DriveLetterList() = default;

    // Empties every list and forgets the remembered count.
    void Clear();
    // Rebuilds the device-id list from the units whose vendor and product are the filter's: disk
    // units first, then CD-ROM units; an id already listed is not added again.
    void DeviceIdWalk(const device::S_LegacyContext& context);
    // Walks, and when the number of ids changed probes every id and regroups; the changed flag
    // says whether it did.
    void RefreshDeviceList(const device::S_LegacyContext& context, bool* pbChanged);
    // Opens, identifies, authenticates one id and reads its table; an accepted unit is added.
    void AddLogivalQVDriveInfo(const device::S_LegacyContext& context, const char* pszDeviceId);
    // Rebuilds the groups from the single records.
    void Regroup();

    uint32_t m_dwRemembered = 0;
    std::vector<DeviceId> m_listDeviceId;
    std::vector<std::string> m_listDriveEntry;
    std::vector<S_QVDriveInfo> m_listSingleDriveLetter;
    std::vector<S_QVDriveGroup> m_listQVGroupLetter;
};
