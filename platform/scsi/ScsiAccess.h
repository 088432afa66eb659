// How the legacy writer road reaches SCSI units: an executor and the sysfs tree it enumerates.
// Normally the SG_IO executor over /sys and /dev; when FUSEWRIGHT_EMULATOR names an emulator root,
// the emulated boards' executor from the emulator's library in the program folder, over the
// sysfs-like tree the emulator keeps for its boards.
#pragma once

#include <memory>
#include <string>

#include "platform/scsi/ScsiExecutor.h"

namespace platform::scsi {

// The library and its one export: ScsiExecutor* FW_CreateEmulatedScsiExecutor(const char* root).
inline constexpr char kEmulatedScsiLibrary[] = "libFusewrightLegacyBoards.so";
inline constexpr char kEmulatedScsiFactory[] = "FW_CreateEmulatedScsiExecutor";
using EmulatedScsiFactory = ScsiExecutor* (*)(const char* root);

// Below an emulator root: the boards' folder, and inside it the tree that stands in for sysfs and
// the folder that stands in for /dev.
inline constexpr char kEmulatedBoardsFolder[] = "legacy";
inline constexpr char kEmulatedSysfsFolder[] = "sys";
inline constexpr char kEmulatedDevFolder[] = "dev";

struct ScsiAccess {
    std::shared_ptr<ScsiExecutor> executor;
    std::string sysfsRoot;
    std::string devRoot;
};

// Chosen anew on every call from the environment. An emulator whose library cannot be loaded gives
// an executor that refuses every command (ENODEV), so no real device is reached by mistake.
ScsiAccess ScsiAccessForEnvironment();

}  // namespace platform::scsi
