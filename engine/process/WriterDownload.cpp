// The download of a set-up into one writer: the writer parses the boot header, the device
// information and the image are built, and every part is erased and written (with verification)
// into the writer's application area, the application header last, so that the writer only finds
// a valid header once every part is in place.
#include <cstdio>
#include <string>
#include <vector>

#include "device/ProgressCallback.h"
#include "engine/agent/PartInfoHeader.h"
#include "engine/base/DownloadImage.h"
#include "engine/base/EngineLog.h"
#include "engine/base/ResultCodes.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/ConfigurationRules.h"
#include "engine/process/DeviceInformation.h"
#include "engine/process/WriterProcess.h"
#include "engine/writeragent/USBWriterAgent.h"
#include "foundation/common/PathHelpers.h"
#include "platform/TextFile.h"

namespace {

using device::ExitLog;

constexpr uint32_t kTimeOut = 3;
constexpr uint16_t kRetries = 20;
constexpr uint16_t kRetrySleep = 250;
// The erase and write loops below move on by kPartAlignSectors sectors of 512 bytes for each
// piece, so this size has to equal kPartAlignSectors * 512 (65536 bytes are 128 sectors). If only
// one of the two changes, pieces overlap or leave gaps.
constexpr uint32_t kPiece = 65536;  // one erase block, one write command

// Accepts a null callback, so callers need no check. The fraction is cut off, not rounded: 12.9 is
// reported as 12.
void Progress(I_ProgressCallback* p, double percent) {
    if (p != nullptr) {
        p->SetProgressPos(static_cast<int32_t>(percent));
    }
}

}  // namespace

// Returns true when the serial must be refused and leaves the reason in m_strSerialRefusalText.
// The text is cleared first, so a reason from an earlier run cannot outlive a run that passes.
bool C_WriterProcess::RefuseUnplacedSerial() {
    m_strSerialRefusalText.clear();
    if (const auto refusal = engine::JudgeDownloadSerial(*m_pAgent)) {
        m_strSerialRefusalText = refusal->Text(std::string());
        engine::Log("**** FAIL: %s ****", m_strSerialRefusalText.c_str());
        return true;
    }
    return false;
}

// Failures up to the image build come back as engine result codes, while a failed erase or write
// returns the writer agent's own code, cast to unsigned. The first failure ends the run, and
// nothing already erased or written is rolled back.
uint32_t C_WriterProcess::DownloadToWriter(const TextList& PartNames, const char* ptszSerialNo,
                                           int32_t bIsOnlineMode, const C_CLString& VersionText,
                                           I_ProgressCallback* pProgress, int32_t* pi32TargetBinSlot,
                                           int32_t bUseTopSideMark) {
    engine::Log(
        "=> C_WriterProcess::DownloadToWriter(), ptszSerialNo = %s, bIsOnlineMode = %d, bUseTopSideMark = %d",
        engine::LogText(ptszSerialNo), bIsOnlineMode, bUseTopSideMark);
    uint32_t dwRetVal = engine::kProcessOk;
    // The lambda reads dwRetVal by reference when the function ends. That is why each return
    // assigns to dwRetVal first; a plain return of a code would log the old value.
    const ExitLog exitLine(
        [&] { engine::Log("<= C_WriterProcess::DownloadToWriter(), dwRetVal = 0x%08X", dwRetVal); });
    // Set before the first early return, so the caller reads -1 unless the run got as far as
    // holding back a TARGET_BIN slot.
    if (pi32TargetBinSlot != nullptr) {
        *pi32TargetBinSlot = -1;
    }
    if (PartNames.GetCount() == 0) {
        engine::Log("**** FAIL: Part Information Fail. ****");
        return dwRetVal = engine::kProcessIniLoadFailed;
    }
    if (m_pWriterAgent == nullptr || m_pAgent->GetPartInfoHeader() == nullptr) {
        return dwRetVal = engine::kProcessInternalFailed;
    }
    // Serial bytes the body cannot take are refused before the writer hears anything.
    if (RefuseUnplacedSerial()) {
        return dwRetVal = engine::kProcessSerialPlacementRefused;
    }

    // The boot header, decoded when it is an HDB file.
    Progress(pProgress, 0);
    const C_CLString bootPath = m_pCommon->GetModuleFolder() + m_pAgent->GetBootHeaderFilePath();
    uint32_t isHDB = 0;
    const C_CLString plainBoot = m_pCommon->GetHDBDecodeFile(bootPath, &isHDB);
    std::vector<uint8_t> boot;
    bool bootRead = false;
    // With an empty relative path, bootPath would name just the module folder. The read is
    // skipped, bootRead stays false and the run ends as a boot header failure.
    if (!m_pAgent->GetBootHeaderFilePath().empty()) {
        bootRead = platform::ReadBinaryFile(foundation::ToNativePath(std::string(plainBoot)), boot) ==
                   platform::ReadStatus::Ok;
    }
    // The decoded copy is removed once its bytes are in memory, and before bootRead is tested, so
    // it goes after a failed read too. Comparing the paths keeps the original boot file from being
    // deleted when no separate copy was made.
    if (isHDB != 0 && plainBoot != bootPath) {
        std::remove(plainBoot.c_str());
    }
    if (!bootRead) {
        engine::Log("**** FAIL: Load Boot Header File Fail, File Path = %s. ****", bootPath.c_str());
        return dwRetVal = engine::kProcessBootHeaderFailed;
    }
    if (const int32_t r = m_pWriterAgent->FusewrightBootHeaderParsing(ptszSerialNo, 0, 0, boot.data(),
                                                                      static_cast<uint32_t>(boot.size()),
                                                                      kTimeOut, kRetries, kRetrySleep);
        r != 0) {
        engine::Log("**** FAIL: Boot Header Parsing Fail, Error Code = 0x%08X. ****",
                    static_cast<uint32_t>(r));
        return dwRetVal = engine::kProcessBootHeaderFailed;
    }

    Progress(pProgress, 5);
    uint16_t words[engine::kDeviceParameterWords] = {};
    if (const uint32_t r =
            GenerateDeviceInformation(m_pWriterAgent, words, bUseTopSideMark, engine::kDeviceParameterSize,
                                      static_cast<uint16_t>(bIsOnlineMode));
        r != 0) {
        engine::Log("**** FAIL: Generate Device Information Fail, Error Code = 0x%08X. ****", r);
        return dwRetVal = engine::kProcessStandaloneFailed;
    }
    uint32_t generated = 0;
    if (const uint32_t r = GenerateDownloadData(PartNames, 512, bIsOnlineMode, &generated, VersionText);
        r != 0) {
        engine::Log("**** FAIL: Generate Fusewright Download Data Fail, Error Code = 0x%08X. ****", r);
        return dwRetVal = r;
    }
    uint32_t headerSize = 0;
    const auto header = m_pAgent->GetPartData("APPHEADER", &headerSize);
    // The size is checked because part entries are read from this buffer and the last write sends
    // kAppHeaderSize bytes of it; a shorter buffer would be read past its end.
    if (header == nullptr || headerSize < engine::kAppHeaderSize) {
        engine::Log("**** FAIL: Get AppHeader Data Fail, Error Code = 0x%08X. ****",
                    engine::kProcessImageFailed);
        return dwRetVal = engine::kProcessImageFailed;
    }

    // Sectors, not bytes. Erase addresses include this offset and are multiplied by 512, while the
    // writes pass a sector number without it.
    const uint64_t offset = m_pAgent->GetUserAreaSectorOffset();
    // True for an upload, and also when neither program nor verify is selected. TARGET_BIN's
    // blocks are then still erased, but its data is not written.
    const bool holdTarget = m_pAgent->GetUploadAction() != 0 ||
                            (m_pAgent->GetProgramAction() == 0 && m_pAgent->GetVerifyAction() == 0);
    const tagPartInfoHeader& partInfo = *m_pAgent->GetPartInfoHeader();
    double base = 10;
    // Each part gets one share for erasing and one for writing, out of the 80 percent between 10
    // and 90. Both divisions are integer ones: 3 parts give 80 / 3 = 26, then 13, so the parts end
    // at 88. Above 40 parts the share is 0 and the bar waits at 10.
    const double share = generated > 0 ? static_cast<double>((80 / static_cast<int32_t>(generated)) / 2) : 0;
    Progress(pProgress, base);
    for (int n = 0; n < PartNames.GetCount(); ++n) {
        const C_CLString name = PartNames.GetAt(n);
        // The index j ties a name to its slot: the same j selects the entry in the application
        // header that holds the start sector. The search does not stop at a match, so a name found
        // in two slots is handled for both.
        for (uint32_t j = 0; j < engine::kAppPartCount; ++j) {
            if (partInfo.PartName[j] != name) {
                continue;
            }
            // The part as the build left it; a later build gives the agent new parts and leaves
            // this one alone.
            uint32_t size = 0;
            const C_FusewrightAgent::SharedPart part = m_pAgent->SharedPartData(name.c_str(), &size);
            // Tested before part is dereferenced below. An empty part is neither erased nor
            // written, and its progress shares are not added.
            if (size == 0) {
                continue;
            }
            const uint8_t* data = part->data();
            const uint64_t startSector = tagAppPartEntry::Load(header.get(), j).dwStartSector;
            // Rounded up so that a partly filled last block is erased too: 65537 bytes need 2
            // blocks.
            const uint32_t blocks = (size + kPiece - 1) / kPiece;
            for (uint32_t k = 0; k < blocks; ++k) {
                const uint64_t address =
                    (startSector + uint64_t{engine::kPartAlignSectors} * k + offset) * 512;
                const int32_t r = m_pWriterAgent->FusewrightBlockErase(
                    ptszSerialNo, 6, static_cast<uint32_t>(address), kTimeOut, kRetries, kRetrySleep);
                if (r != 0) {
                    engine::Log("**** FAIL: Erase Block Fail, Part = %s, Error Code = 0x%08X. ****",
                                name.c_str(), static_cast<uint32_t>(r));
                    return dwRetVal = static_cast<uint32_t>(r);
                }
                Progress(pProgress, base + share / blocks * (k + 1));
            }
            base += share;
            if (name == "TARGET_BIN" && holdTarget) {
                // An upload run reads the chip back into this slot; nothing is written there.
                if (pi32TargetBinSlot != nullptr) {
                    *pi32TargetBinSlot = static_cast<int32_t>(j);
                }
                base += share;
                Progress(pProgress, base);
                continue;
            }
            const uint32_t pieces = size / kPiece;
            // Runs once more than the number of full pieces to send the remainder. For 150000
            // bytes there are 2 full pieces, then 18928 bytes; for 131072 the third length is 0
            // and the loop stops.
            for (uint32_t m = 0; m <= pieces; ++m) {
                const uint32_t length = m < pieces ? kPiece : size - kPiece * pieces;
                if (length == 0) {
                    break;
                }
                const uint64_t sector = startSector + uint64_t{engine::kPartAlignSectors} * m;
                const int32_t r = m_pWriterAgent->FusewrightWriteMemory(
                    ptszSerialNo, 0x83, static_cast<uint32_t>(sector), data + uint64_t{kPiece} * m, length,
                    kTimeOut, kRetries, kRetrySleep, true);
                if (r != 0) {
                    engine::Log(
                        "**** FAIL: Writer Memory Fail, Part = %s, AtIndex = %u, Error Code = 0x%08X. ****",
                        name.c_str(), m, static_cast<uint32_t>(r));
                    return dwRetVal = static_cast<uint32_t>(r);
                }
                Progress(pProgress, base + share / (pieces + 1) * (m + 1));
            }
            base += share;
        }
    }

    Progress(pProgress, 90);
    // This erase follows the part writes, so no part may start inside the header's block. With an
    // offset of 8 sectors the erase goes to byte address 4096, while the write below names sector
    // 0.
    if (const int32_t r = m_pWriterAgent->FusewrightBlockErase(
            ptszSerialNo, 6, static_cast<uint32_t>(offset * 512), kTimeOut, kRetries, kRetrySleep);
        r != 0) {
        engine::Log("**** FAIL: Erase Block Fail, Part = %s, Error Code = 0x%08X. ***", "APPHEADER",
                    static_cast<uint32_t>(r));
        return dwRetVal = static_cast<uint32_t>(r);
    }
    if (const int32_t r =
            m_pWriterAgent->FusewrightWriteMemory(ptszSerialNo, 0x83, 0, header.get(), engine::kAppHeaderSize,
                                                  kTimeOut, kRetries, kRetrySleep, true);
        r != 0) {
        engine::Log("**** FAIL: Writer Memory Fail, Part = %s, Error Code = 0x%08X. ****", "APPHEADER",
                    static_cast<uint32_t>(r));
        return dwRetVal = static_cast<uint32_t>(r);
    }
    Progress(pProgress, 100);
    return dwRetVal;
}
