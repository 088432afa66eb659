// The SCSI executor of emulated legacy boards: commands on the unit nodes of the emulator's tree
// go to the boards, any other node is refused.
#pragma once

#include "emulator/LegacyBoards.h"
#include "platform/scsi/ScsiExecutor.h"

namespace emulator {

class LegacyScsiExecutor final : public platform::scsi::ScsiExecutor {
public:
    explicit LegacyScsiExecutor(std::string emulatorRoot) : boards_(std::move(emulatorRoot)) {}
    platform::scsi::ScsiResult Execute(const platform::scsi::ScsiRequest& request) override;

private:
    LegacyBoards boards_;
};

}  // namespace emulator
