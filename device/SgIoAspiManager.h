// The ASPI manager stand-in over the SCSI executor: each host adapter is a list of SCSI generic
// nodes, addressed by target id with logical units 0 and 1 on one node pair. Requests complete at
// once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device/AspiManager.h"
#include "platform/scsi/ScsiExecutor.h"

namespace device {

struct S_AspiUnit {
    uint8_t byTarget = 0;
    uint8_t byLun = 0;
    std::string node;
    uint8_t byInt13Drive = 0xFF;  // the BIOS unit of the disk, 0xFF when it has none
};

class C_SgIoAspiManager final : public I_AspiManager {
public:
    C_SgIoAspiManager(std::shared_ptr<platform::scsi::ScsiExecutor> executor,
                      std::vector<std::vector<S_AspiUnit>> adapters);

    uint32_t GetASPI32SupportInfo() override;
    void SendASPI32Command(SRB_ExecSCSICmd& srb) override;
    void SendASPI32Command(SRB_GetDiskInfo& srb) override;

private:
    const S_AspiUnit* Find(uint8_t byHaId, uint8_t byTarget, uint8_t byLun, uint8_t* pbyStatus) const;

    std::shared_ptr<platform::scsi::ScsiExecutor> m_executor;
    std::vector<std::vector<S_AspiUnit>> m_adapters;
};

}  // namespace device
