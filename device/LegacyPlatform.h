// The operating-system test of the legacy road. This system always has SCSI pass-through and
// device interfaces, so it reports the version code of the newest road (7) and never the ASPI or
// Windows 98/Me roads.
#pragma once

#include <cstdint>

namespace device {

struct S_LegacyPlatform {
    uint32_t dwVersionCode = 7;
    bool bWin98Me = false;
    bool bAspi = false;
};

inline S_LegacyPlatform LegacyPlatform() {
    return S_LegacyPlatform{};
}

}  // namespace device
