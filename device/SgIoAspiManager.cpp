/*
 * Answers ASPI requests by turning them into SCSI executor calls on generic nodes. Both request
 * kinds first look up their address with Find, which yields either a unit or the status to report.
 * An execute request is then checked, run to completion, and its transport, target and sense
 * results are mapped back into the request block, while a disk-info request is answered from the
 * stored unit alone. The constructor sets the adapter lists and nothing changes them later, so the
 * pointers Find returns stay valid while the manager lives.
 */
#include "device/SgIoAspiManager.h"

#include <algorithm>

namespace device {

C_SgIoAspiManager::C_SgIoAspiManager(std::shared_ptr<platform::scsi::ScsiExecutor> executor,
                                     std::vector<std::vector<S_AspiUnit>> adapters)
    : m_executor(std::move(executor)), m_adapters(std::move(adapters)) {}

uint32_t C_SgIoAspiManager::GetASPI32SupportInfo() {
    // The count has one byte of the answer, so it is held at 255: 300 adapters report 0xFF instead
    // of spilling into the status byte above it.
    const size_t count = std::min<size_t>(m_adapters.size(), 0xFF);
    return uint32_t{SS_COMP} << 8 | static_cast<uint32_t>(count);
}

const S_AspiUnit* C_SgIoAspiManager::Find(uint8_t byHaId, uint8_t byTarget, uint8_t byLun,
                                          uint8_t* pbyStatus) const {
    if (byHaId >= m_adapters.size()) {
        *pbyStatus = SS_INVALID_HA;
        return nullptr;
    }
    for (const S_AspiUnit& unit : m_adapters[byHaId]) {
        if (unit.byTarget == byTarget && unit.byLun == byLun) {
            return &unit;
        }
    }
    *pbyStatus = SS_NO_DEVICE;
    return nullptr;
}

void C_SgIoAspiManager::SendASPI32Command(SRB_ExecSCSICmd& srb) {
    uint8_t byStatus = SS_PENDING;
    const S_AspiUnit* unit = Find(srb.SRB_HaId, srb.SRB_Target, srb.SRB_Lun, &byStatus);
    if (unit == nullptr) {
        srb.SRB_Status = byStatus;
    } else if (srb.SRB_CDBLen < 6 || srb.SRB_CDBLen > 16 || (srb.SRB_BufLen > 0 && !srb.SRB_BufPointer)) {
        srb.SRB_Status = SS_INVALID_SRB;
    } else {
        platform::scsi::ScsiRequest request;
        request.node = unit->node;
        request.cdb = srb.CDBByte;
        request.cdbLength = srb.SRB_CDBLen;
        // A zero length means no data whatever the flags say; with data, a missing SRB_DIR_OUT
        // means a read.
        request.direction = srb.SRB_BufLen == 0                  ? platform::scsi::ScsiRequest::None
                            : (srb.SRB_Flags & SRB_DIR_OUT) != 0 ? platform::scsi::ScsiRequest::Out
                                                                 : platform::scsi::ScsiRequest::In;
        request.data = srb.SRB_BufPointer;
        request.length = srb.SRB_BufLen;
        const platform::scsi::ScsiResult result = m_executor->Execute(request);
        if (!result.transportOk) {
            // A transport failure without a host status is reported as 0xFF, so that SRB_HaStat
            // still shows an error.
            srb.SRB_HaStat = static_cast<uint8_t>(result.hostStatus ? result.hostStatus : 0xFF);
            srb.SRB_Status = SS_ABORTED;
        } else if (result.scsiStatus != platform::scsi::kScsiStatusGood) {
            srb.SRB_TargStat = result.scsiStatus;
            std::copy_n(result.sense.begin(),
                        std::min<size_t>({result.sense.size(), sizeof srb.SenseArea, srb.SRB_SenseLen}),
                        srb.SenseArea);
            srb.SRB_Status = SS_ERR;
        } else {
            srb.SRB_Status = SS_COMP;
        }
    }
    // Signalled last, and for refused requests too, so a waiter finds the final SRB_Status.
    if ((srb.SRB_Flags & SRB_EVENT_NOTIFY) && srb.SRB_PostProc) {
        srb.SRB_PostProc->Set();
    }
}

void C_SgIoAspiManager::SendASPI32Command(SRB_GetDiskInfo& srb) {
    uint8_t byStatus = SS_PENDING;
    const S_AspiUnit* unit = Find(srb.SRB_HaId, srb.SRB_Target, srb.SRB_Lun, &byStatus);
    if (unit == nullptr) {
        srb.SRB_Status = byStatus;
        return;
    }
    srb.SRB_Int13HDriveInfo = unit->byInt13Drive;
    srb.SRB_Status = SS_COMP;
}

}  // namespace device
