// The download run: the Standalone Setting / Auto-Run command checks the writer and the set-up,
// prepares what the download needs (a blank image, the unique-ID serial number), and hands the
// parts to the engine's download; in on-line mode the writer then runs its on-line step and the
// run waits for it to come back, reads the chip data back when Upload is chosen and shows how long
// each action took.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/agent/PartNameList.h"
#include "engine/base/DownloadImage.h"
#include "engine/base/ResultCodes.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/WriterProcess.h"
#include "fusewright/dialogs/FusewrightHardwareTypeHintDlg.h"
#include "fusewright/support/FusewrightApp.h"
#include "fusewright/support/ProgramLog.h"
#include "fusewright/support/ProgressAgent.h"
#include "fusewright/support/WriterRunSupport.h"
#include "fusewright/window/FusewrightDlg.h"
#include "fusewright/window/FusewrightStatusInfoDlg.h"
#include "platform/Clock.h"
#include "platform/TempDir.h"
#include "platform/UiService.h"
#include "platform/base/ByteOrder.h"

using namespace fusewright;

namespace {

constexpr char kCaption[] = "Fusewright";
constexpr uint32_t kTimeTagAddress = 0xB1007E00;
// The wait for the writer after its on-line step: a count every 50 ms, at most 301 times.
constexpr uint32_t kPollSleep = 50;
// The counter runs in its own units, 100 for each 50 ms poll, so the limit is not elapsed
// milliseconds. After 300 polls it stands at 30000, which still passes, and poll 301 ends the wait
// after about 15 seconds of sleep.
constexpr int kPollStep = 100;
constexpr int kPollLimit = 30000;

// Gives an empty string for a negative index, a missing device entry or a missing serial, so
// callers test one value instead of three pointers. The text is copied into the result and does
// not depend on the device entry afterwards.
std::string SerialOf(C_USBWriterAgent& writer, int index) {
    I_QVUsbDeviceInfo* info = index >= 0 ? writer.USB_GetFusewrightDeviceInfo(index) : nullptr;
    const char* serial = info != nullptr ? info->GetSerialNumber() : nullptr;
    return serial != nullptr ? serial : "";
}

}  // namespace

// The eight ID bytes are the bytes of the third and fourth value, each least significant first.
std::string CFusewrightDlg::UniqueIDSerialText(const std::array<uint32_t, 5>& id) {
    // The fifth value counts the valid ID bytes, capped at 8, and the missing ones are padded with
    // FF at the front. With a count of 6, a third value of 0x44332211 and a fourth of 0x88776655,
    // positions 0 and 1 become FF and the text is FFFF334455667788. The result is 16 hex digits
    // whatever the count.
    const uint32_t valid = std::min<uint32_t>(id[4], 8);
    std::string text;
    for (uint32_t p = 0; p < 8; ++p) {
        char digits[3];
        const uint32_t word = p < 4 ? id[2] : id[3];
        const uint32_t value = p < 8 - valid ? 0xFF : (word >> (8 * (p % 4))) & 0xFF;
        std::snprintf(digits, sizeof digits, "%02X", value);
        text += digits;
    }
    return text;
}

// Returns 1 when the download may go on, which includes having no body selected, and 0 when it
// must stop. The caller ends the run on 0 without a result message of its own.
int CFusewrightDlg::CheckHardwareTypeHint() {
    const C_WriterDaughterBoardInfo* body = m_pAgent->GetBodyInfo();
    if (body == nullptr || (body->GetScribe2SupportType1() & 2) == 0 || m_dwWriterModelValue == 2) {
        return 1;
    }
    // The body needs the writer with the power extender board: its hint, when it has one, and
    // no download.
    if (body->GetScribe2SupportType1HintMessage()[0] != '\0') {
        CFusewrightHardwareTypeHintDlg hint(m_pAgent, m_pCommon, body->GetScribe2SupportType1HintMessage(),
                                            "Break");
        RunModal(hint);
    }
    return 0;
}

// Runs one download from the window's settings. It needs exactly one connected writer, so two
// writers are refused with the same result as none. Settings changed just for this run, the blank
// image and the unique-ID serial number, are put back after RunNORMALModeProcess whether it
// succeeded or not. The download flag must be cleared on each way out.
void CFusewrightDlg::OnBtnProgram() {
    Log(1, "=> CFusewrightDlg::OnBtnProgram()");
    C_FusewrightAgent& agent = *m_pAgent;
    const int count = m_USBWriterAgent.GetFusewrightDeviceCount();
    OnInitUIDialog(0);
    uint32_t result = engine::kProcessOk;
    uint32_t start = 0;
    if (count != 1) {
        result = engine::kProcessWriterNotConnected;
    } else if (CheckHardwareTypeHint() == 0) {
        agent.SetDownloadProcessFlag(0);
        EnumDevice();
        return;
    } else {
        agent.SetDownloadProcessFlag(1);
        // The clock starts before the Unique ID question, so the total time shown at the end
        // includes the time the user takes to answer it.
        start = platform::TickCount();
        if (CFusewrightStatusInfoDlg* status = CFusewrightStatusInfoDlg::Instance()) {
            status->ClearStatus();
        }
        TextList names;
        BuildPartNameList(names);
        names.RemoveAt(0);

        C_WriterDaughterBoardInfo* body = agent.GetBodyInfo();
        // The mode is the low four bits; a value of 0x14, for example, gives mode 4. Without a
        // body it is 0, which keeps the file check below from applying.
        const int verifyMode = body != nullptr ? body->GetScribe2VerifyMode() & 0x0F : 0;
        // A temporary image counts as a file too, so a run that already has one is neither refused
        // below nor given a blank image.
        const bool noFile = agent.GetFilePath().empty() && agent.GetTempFilePath().empty();
        bool blankImage = false;
        bool uniqueID = false;
        // The user's own program limit, which the unique-ID serial number replaces for this run.
        const int32_t limitAction = agent.GetProgramTimeLimitAction();
        const uint32_t limitSize = agent.GetProgramLimitTimeSize();
        // For modes 3 to 6 the secure action cannot run without a program file. Testing this first
        // refuses the run before a blank image is made or the user is asked anything.
        if (verifyMode >= 3 && verifyMode <= 6 && agent.GetSecureAction() && noFile) {
            result = engine::kProcessBinaryFileLoadFailed;
        } else {
            if (!agent.GetProgramAction() && !agent.GetVerifyAction() && noFile && body != nullptr) {
                // Nothing to program: the target part is an erased image of the body's size.
                blankImage = !C_WriterProcess::UseBlankImage(agent, body->GetCodeSize()).empty();
            }
            // The message box is the last condition, so the question appears only when the file
            // has the feature, no serial number action is set and the export flag is on.
            if (agent.GetUniqueIDFlag() != 0 && !agent.GetSerialNumberAction() && m_bExportEnabled &&
                platform::ShowMessageBox(
                    "The binary file supports the Unique ID feature. Do you want to enable it?\n"
                    "(If enable it, the Fusewright only programs once.)",
                    kCaption, platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES) {
                C_FusewrightAgent::UniqueIDData id{};
                agent.GetUniqueIDData(id);
                TextList serials;
                serials.Add(C_CLString(UniqueIDSerialText(id)));
                agent.SetSerialNumber(8, 0, id[1], 8, 0, serials, 1, 0);
                uniqueID = true;
            }
            {
                C_ProgressAgent progress;
                progress.ShowProgressText("Fusewright Downloading on Standalone mode ...");
                progress.SetProgressPos(0);
                // Index 0 is the one connected writer, since the count was checked above. An empty
                // serial means it can no longer be identified, and the download is not started.
                const std::string serial = SerialOf(m_USBWriterAgent, 0);
                result = serial.empty() ? engine::kProcessWriterNotConnected
                                        : RunNORMALModeProcess(&names, serial.c_str(),
                                                               agent.GetOnlineModeEnable(), &progress);
                // A blank image is made only when both file paths were empty, so clearing the
                // temporary path restores the earlier state. The file is removed first, while the
                // agent still holds its path.
                if (blankImage) {
                    ::unlink(agent.GetTempFilePath().c_str());
                    agent.SetTempFilePath(C_CLString());
                }
                // The serial number action was off before the question was asked, so switching it
                // off restores the user's choice, and the saved limit goes back with it.
                if (uniqueID) {
                    agent.SetSerialNumberAction(0);
                    agent.SetProgramTimeLimit(limitSize, limitAction);
                }
            }
        }
    }
    Log(1, "<= CFusewrightDlg::OnBtnProgram(), i32RetVal = 0x%08X", result);
    if (result == engine::kProcessOk) {
        char text[256];
        std::snprintf(text, sizeof text, "Fusewright download success!!\nTotal Spend Time: %u (ms).",
                      platform::TickCount() - start);
        platform::ShowMessageBox(text, kCaption, platform::MB_ICONINFORMATION);
    } else {
        platform::ShowMessageBox(DownloadFailureText(result), kCaption, platform::MB_OK);
    }
    agent.SetDownloadProcessFlag(0);
    EnumDevice();
}

std::string CFusewrightDlg::DownloadFailureText(uint32_t Result) const {
    std::string text(ProcessResultText(Result));
    // The engine's detail text is added for this one result, so other failures do not show a
    // serial number refusal that has nothing to do with them.
    if (Result == engine::kProcessSerialPlacementRefused &&
        !m_pWriterProcess->GetSerialRefusalText().empty()) {
        text += "\n" + m_pWriterProcess->GetSerialRefusalText();
    }
    return text;
}

// Works in stages: the engine's download, the on-line step with the wait for the writer, the
// upload, then the time tags. Each stage runs only while the result is still OK, so the first
// failure is the one returned. A null part list, serial number or progress callback is accepted.
uint32_t CFusewrightDlg::RunNORMALModeProcess(const TextList* PartNames, const char* ptszSerialNo,
                                              int bIsOnlineMode, I_ProgressCallback* pProgress) {
    Log(2, "=> CFusewrightDlg::RunNORMALModeProcess(), ptszSerialNo = %s, bIsOnlineMode = %d",
        ptszSerialNo != nullptr ? ptszSerialNo : "", bIsOnlineMode);
    C_FusewrightAgent& agent = *m_pAgent;
    const auto progress = [pProgress](int32_t percent) {
        if (pProgress != nullptr) {
            pProgress->SetProgressPos(percent);
        }
    };
    const auto progressText = [pProgress](const char* text) {
        if (pProgress != nullptr) {
            pProgress->SetProgressText(text);
        }
    };
    const bool upload = agent.GetUploadAction() != 0;

    // What the writer's on-line step runs, in order.
    ActionStepList steps;
    steps.fill(kActionEnd);
    steps[0] = 1;
    int stepCount = 1;
    if (upload) {
        // Upload replaces the other actions: the list is 1, 8 and the count is 2, whatever else is
        // selected.
        steps[1] = 8;
        stepCount = 2;
    } else {
        const std::pair<int32_t, uint8_t> actions[] = {
            {agent.GetEraseAction(), 2},  {agent.GetBlankCheckAction(), 3},   {agent.GetProgramAction(), 4},
            {agent.GetVerifyAction(), 5}, {agent.GetSerialNumberAction(), 6}, {agent.GetSecureAction(), 7},
        };
        for (const auto& [selected, id] : actions) {
            if (selected) {
                steps[static_cast<size_t>(stepCount++)] = id;
            }
        }
        // Trimming and serial numbers raise the count without adding an entry to the list, so this
        // must follow the loop, which uses the count as its index. Erase, program and verify give
        // the list 1, 2, 4, 5 and a count of 4; with a trim added the count is 5 and the list is
        // unchanged.
        if (agent.GetADTrimAction() || agent.GetOSCTrimAction()) {
            ++stepCount;
        }
        if (agent.GetSerialNumberAction()) {
            ++stepCount;
        }
    }

    uint32_t result = engine::kProcessOk;
    // Stays at -1 unless the engine reports where it placed the target part; the upload checks for
    // that before using it as an index.
    int32_t targetSlot = -1;
    const TextList empty;
    result = m_pWriterProcess->DownloadToWriter(PartNames != nullptr ? *PartNames : empty, ptszSerialNo,
                                                bIsOnlineMode, C_CLString(GetFileVersionString()), pProgress,
                                                &targetSlot);
    std::string serial = ptszSerialNo != nullptr ? ptszSerialNo : "";
    if (result == engine::kProcessOk && bIsOnlineMode) {
        progress(0);
        if (const int32_t r = m_USBWriterAgent.FusewrightDFUOnlineProcess(
                serial.c_str(), stepCount, pProgress, kRunTimeOut, kRunRetries, kRunRetrySleep);
            r != 0) {
            Log(2, "**** FAIL: Do DFU Online Process Fail, Error Code = 0x%08X. ****",
                static_cast<uint32_t>(r));
            result = static_cast<uint32_t>(r);
        }
        if (result == engine::kProcessOk) {
            progressText("Fusewright reset, please wait!");
            int count = 0, polls = 0, counter = 0;
            do {
                count = m_USBWriterAgent.GetFusewrightDeviceCount();
                platform::Sleep(kPollSleep);
                ++polls;
                counter += kPollStep;
                // The bar moves one point every three polls and wraps: a counter of 29900 shows
                // 99, and 30000 shows 0 again.
                progress((counter / 300) % 100);
            } while (count == 0 && counter <= kPollLimit);
            Log(2, "DeviceCount = %d, PollingCount = %d", count, polls);
            const uint32_t notBack = upload ? 0xA0000008 : engine::kProcessStandaloneFailed;
            if (count == 0) {
                Log(2, "**** FAIL: Check Device Status after Do DFU Online Process Fail. ****");
                result = notBack;
            } else {
                // The writer that came back is the last one listed; it must be the one the
                // download went to, or what follows would read another writer.
                const std::string back = SerialOf(m_USBWriterAgent, count - 1);
                if (back != serial) {
                    Log(2, "**** FAIL: The writer %s came back instead of %s. ****", back.c_str(),
                        serial.c_str());
                    result = engine::kProcessOtherWriterBack;
                }
            }
        }
    }
    if (result == engine::kProcessOk && upload) {
        progressText("Fusewright Upload, please wait!");
        uint32_t size = 0;
        auto buffer = agent.GetPartData("TARGET_BIN", &size);
        uint32_t headerSize = 0;
        const auto header = agent.GetPartData("APPHEADER", &headerSize);
        // The slot and the header size are checked before the header is read, because the slot
        // selects the entry that gives the start sector.
        if (targetSlot < 0 || size == 0 || buffer == nullptr || header == nullptr ||
            headerSize < engine::kAppHeaderSize) {
            Log(2, "**** FAIL: Get Target Bin Part Index or Size Fail ****");
            result = 0xA0000008;
        } else {
            progress(20);
            // The buffer arrives holding the image that was downloaded. Overwriting it keeps any
            // byte the read does not fill from passing for chip data.
            std::fill_n(buffer.get(), size, 0xFF);
            const uint32_t sector =
                tagAppPartEntry::Load(header.get(), static_cast<uint32_t>(targetSlot)).dwStartSector;
            if (const int32_t r =
                    m_USBWriterAgent.FusewrightReadMemory(serial.c_str(), 0x83, sector, buffer.get(), size,
                                                          kRunTimeOut, kRunRetries, kRunRetrySleep);
                r != 0) {
                Log(2, "**** FAIL: Upload IC Bin File Fail, Error Code = 0x%08X. ****",
                    static_cast<uint32_t>(r));
                result = 0xA0000008;
            } else {
                progress(80);
                // Reached only after a successful read, so a failed upload hands the agent
                // nothing.
                agent.SetUploadData(buffer.get(), size);
                progress(100);
            }
        }
    }
    if (result == engine::kProcessOk && bIsOnlineMode) {
        uint8_t tags[tagTimeTagInfo::kSize] = {};
        if (const int32_t r =
                m_USBWriterAgent.FusewrightReadMemory(serial.c_str(), 3, kTimeTagAddress, tags, sizeof tags,
                                                      kRunTimeOut, kRunRetries, kRunRetrySleep);
            r != 0) {
            Log(2, "**** FAIL: Upload Time Tag Fail, Error Code = 0x%08X. ****", static_cast<uint32_t>(r));
            // Failing to read the times fails the whole run, although the on-line step has
            // finished and any uploaded data is already with the agent.
            result = upload ? 0xA0000008 : 0xA0000007;
        } else {
            TimeTagInfoInit(m_TimeTagInfo);
            m_TimeTagInfo.dwHead = base::LoadLe32(tags);
            for (int i = 0; i < tagTimeTagInfo::kEntryCount; ++i) {
                // Entries follow the 4-byte head, so entry 3 starts at byte 16. The tail at byte
                // 84 leaves room for 20 entries, and the entry count must agree with that.
                m_TimeTagInfo.dwEntry[i] = base::LoadLe32(tags + 4 + 4 * i);
            }
            m_TimeTagInfo.dwTail = base::LoadLe32(tags + 84);
            agent.SetTimeTagInfo(&m_TimeTagInfo);
            if (CFusewrightStatusInfoDlg* status = CFusewrightStatusInfoDlg::Instance()) {
                status->ShowActionTimeReport(steps, upload);
            }
        }
    }
    Log(2, "<= CFusewrightDlg::RunNORMALModeProcess(), i32RetVal = 0x%08X", result);
    return result;
}
