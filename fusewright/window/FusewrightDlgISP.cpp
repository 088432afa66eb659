// The ISP-mode run: a writer that runs only its boot loader is programmed from scratch. The ISP
// program goes into the controller's memory and is started, the writer parses the boot header,
// its flash is erased, the boot header and boot loader are written and the writer firmware image
// goes to its place in the application area. The user then resets the writer and the program ends.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/agent/FusewrightAgent.h"
#include "engine/base/DownloadImage.h"
#include "engine/base/ResultCodes.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/WriterProcess.h"
#include "foundation/common/PathHelpers.h"
#include "fusewright/support/FusewrightApp.h"
#include "fusewright/support/ProgramLog.h"
#include "fusewright/support/ProgressAgent.h"
#include "fusewright/support/WriterRunSupport.h"
#include "fusewright/window/FusewrightDlg.h"
#include "platform/Clock.h"
#include "platform/TextFile.h"
#include "platform/UiService.h"

using namespace fusewright;

namespace {

// Confirms the run with the user, checks that a single writer is there and then drives it through
// a fixed chain of steps, where the first failing step ends the chain. A step's own error code
// goes to the log, while the caller gets one common code and makes its message from that. Once the
// chain has been started, the window closes at the end whether it succeeded or not. The progress
// display lives in the outer method and is passed down as a callback.
constexpr char kCaption[] = "Fusewright";
// Both the load address of the ISP program and the target of the jump that starts it, so the two
// calls must keep using the same value.
constexpr uint32_t kIspAddress = 0xB1000000;

// A reference file of the program folder, an HDB file read as the image it holds.
std::optional<std::vector<uint8_t>> ReadReference(CFusewrightCommon& common, const std::string& path) {
    // The decoder tells through isHDB whether it met an HDB file and returns the path to read,
    // which can be the given path itself.
    uint32_t isHDB = 0;
    const C_CLString plain = common.GetHDBDecodeFile(C_CLString(path), &isHDB);
    std::optional<std::vector<uint8_t>> bytes;
    if (std::vector<uint8_t> read;
        platform::ReadBinaryFile(foundation::ToNativePath(std::string(plain)), read) == platform::ReadStatus::Ok) {
        // Filled only when the read succeeds; otherwise the result stays empty and the caller ends
        // the run.
        bytes = std::move(read);
    }
    // A decoded copy is removed whether or not it could be read. The path comparison protects the
    // source: if the decoder hands back the path it was given, that file must stay.
    if (isHDB != 0 && std::string(plain) != path) {
        std::remove(plain.c_str());
    }
    return bytes;
}

}  // namespace

void CFusewrightDlg::OnMenuBtnISPMode() {
    Log(2, "=> CFusewrightDlg::OnMenuBtnISPMode()");
    RunISPModeDownload();
    Log(2, "<= CFusewrightDlg::OnMenuBtnISPMode()");
}

// Returns 0 for a declined run as well as for a finished one, kProcessWriterNotConnected when
// there is no usable writer, and otherwise the code of RunISPModeProcess.
uint32_t CFusewrightDlg::RunISPModeDownload() {
    if (platform::ShowMessageBox(
            "Fusewright is in ISP mode, press YES to continue ISP process or NO to exit application.",
            kCaption, platform::MB_YESNO | platform::MB_ICONEXCLAMATION) != platform::IDYES) {
        return 0;
    }
    // The run needs its one writer; one that went away since the notice changes nothing.
    const int count = m_USBWriterAgent.GetFusewrightDeviceCount();
    // Entry 0 is asked for only when the count is exactly 1, so no writer, several writers, a
    // missing entry and a missing serial number all end at the same null test.
    I_QVUsbDeviceInfo* info = count == 1 ? m_USBWriterAgent.USB_GetFusewrightDeviceInfo(0) : nullptr;
    const char* serial = info != nullptr ? info->GetSerialNumber() : nullptr;
    if (serial == nullptr) {
        Log(2, "**** FAIL: ISP mode needs exactly one writer, %d found. ****", count);
        platform::ShowMessageBox(std::string(ProcessResultText(engine::kProcessWriterNotConnected)), kCaption,
                                 platform::MB_OK);
        return engine::kProcessWriterNotConnected;
    }
    const std::string serialText = serial;
    // Taken after the question is answered, so the time shown leaves out the wait for the user but
    // includes the body change and the whole run.
    const uint32_t start = platform::TickCount();
    ChangeBodySetting(C_CLString("RUNISPMODE"), 0, 1);
    uint32_t result = 0;
    {
        C_ProgressAgent progress;
        progress.ShowProgressText("Fusewright Downloading on ISP mode ...");
        progress.SetProgressPos(0);
        TextList names;
        names.Add(C_CLString("DFU_BIN"));
        result = RunISPModeProcess(&names, serialText.c_str(), &progress);
        if (result == 0) {
            char text[256];
            std::snprintf(
                text, sizeof text,
                "Please RESET Fusewright into Standalone mode, and application will exit after press OK.\n"
                "Total Spend Time: %u (ms)",
                platform::TickCount() - start);
            platform::ShowMessageBox(text, kCaption, platform::MB_ICONINFORMATION);
        } else {
            platform::ShowMessageBox(DownloadFailureText(result), kCaption, platform::MB_OK);
        }
        OnClose();
    }
    return result;
}

// Returns either 0 or kProcessIspProgramFailed. ptszSerialNo is only logged; the writer calls take
// their serial number from the lambda further down. Nothing is rolled back: a failure after the
// chip erase leaves the flash erased or partly written. pProgress may be null.
uint32_t CFusewrightDlg::RunISPModeProcess(const TextList* PartNames, const char* ptszSerialNo,
                                           I_ProgressCallback* pProgress) {
    Log(2, "=> CFusewrightDlg::RunISPModeProcess(), ptszSerialNo = %s",
        ptszSerialNo != nullptr ? ptszSerialNo : "");
    uint32_t result = 0;
    const auto done = [&](uint32_t code) {
        result = code;
        Log(2, "<= CFusewrightDlg::RunISPModeProcess(), i32RetVal = 0x%08X", result);
        return result;
    };
    const auto progress = [pProgress](int32_t percent) {
        if (pProgress != nullptr) {
            pProgress->SetProgressPos(percent);
        }
    };
    // The format needs exactly one place for an unsigned hex value. The cast prints a negative
    // code as its bit pattern, so -1 appears as 0xFFFFFFFF.
    const auto fail = [&](const char* format, int32_t code) {
        Log(2, format, static_cast<uint32_t>(code));
        return done(engine::kProcessIspProgramFailed);
    };
    // Tested up front because the names are first needed after the flash has been erased, too late
    // to find them missing.
    if (PartNames == nullptr || PartNames->GetCount() == 0) {
        Log(2, "**** FAIL: Part Information Fail. ****");
        return done(engine::kProcessIspProgramFailed);
    }
    C_FusewrightAgent& agent = *m_pAgent;
    progress(0);

    // Every reference file is read before the writer is touched.
    struct Reference {
        C_CLString path;
        const char* failure;
    };
    // The order fixes the indexes used below: 0 is the ISP program, 1 the boot header, 2 the boot
    // loader. Each failure text has one place, for the path.
    const Reference references[] = {
        {agent.GetISPBinFilePath(), "**** FAIL: Load ISP Bin Fail, File Path = %s. ****"},
        {agent.GetBootHeaderFilePath(), "**** FAIL: Load Boot Header File Fail, File Path = %s. ****"},
        {agent.GetBootLoaderFilePath(), "**** FAIL: Load Boot Loader File Fail, File Path = %s. ****"},
    };
    std::vector<uint8_t> files[3];
    for (int i = 0; i < 3; ++i) {
        // Joined without a separator, so the folder has to end with one or the setting has to
        // begin with one.
        const std::string path = m_strProgramFolder + std::string(references[i].path);
        std::optional<std::vector<uint8_t>> bytes;
        // With an empty setting the joined path would name just the folder, so the setting itself
        // is tested.
        if (!references[i].path.empty()) {
            bytes = ReadReference(*m_pCommon, path);
        }
        if (!bytes) {
            Log(2, references[i].failure, path.c_str());
            return done(engine::kProcessIspProgramFailed);
        }
        files[i] = std::move(*bytes);
    }
    const std::vector<uint8_t>& isp = files[0];
    const std::vector<uint8_t>& bootHeader = files[1];
    const std::vector<uint8_t>& bootLoader = files[2];

    // The writer is the last one of the list, looked up again before each call.
    const auto serial = [this]() -> std::string {
        // A count of 1 gives entry 0; a count of 0 is caught first, as it would ask for entry -1.
        // A missing entry or serial number becomes an empty string.
        I_QVUsbDeviceInfo* info = m_i32WriterCount > 0
                                      ? m_USBWriterAgent.USB_GetFusewrightDeviceInfo(m_i32WriterCount - 1)
                                      : nullptr;
        const char* text = info != nullptr ? info->GetSerialNumber() : nullptr;
        return text != nullptr ? text : "";
    };
    progress(10);
    // serial() returns a temporary string that lives until the call is over, so its pointer must
    // not be kept for a later step.
    if (const int32_t r = m_USBWriterAgent.FusewrightWriteMemory(
            serial().c_str(), 3, kIspAddress, isp.data(), static_cast<uint32_t>(isp.size()), kRunTimeOut,
            kRunRetries, kRunRetrySleep, true);
        r != 0) {
        return fail("**** FAIL: Download ISP Bin Fail, Error Code = 0x%08X. ****", r);
    }
    progress(20);
    // Depends on the write just before it, since the jump goes to the address where that image was
    // placed.
    if (const int32_t r = m_USBWriterAgent.FusewrightJump(serial().c_str(), kIspAddress, kRunTimeOut,
                                                          kRunRetries, kRunRetrySleep);
        r != 0) {
        return fail("**** FAIL: ISP Jump Fail, Error Code = 0x%08X. ****", r);
    }
    progress(30);
    // The boot header is sent twice: here to be parsed, and again after the erase to be written.
    if (const int32_t r = m_USBWriterAgent.FusewrightBootHeaderParsing(
            serial().c_str(), 0, 0, bootHeader.data(), static_cast<uint32_t>(bootHeader.size()), kRunTimeOut,
            kRunRetries, kRunRetrySleep);
        r != 0) {
        return fail("**** FAIL: Boot Header Parsing Fail, Error Code = 0x%08X. ****", r);
    }
    progress(40);
    // Has to precede the flash writes below; erasing later would wipe what they had stored.
    if (const int32_t r =
            m_USBWriterAgent.FusewrightChipErase(serial().c_str(), kRunTimeOut, kRunRetries, kRunRetrySleep);
        r != 0) {
        return fail("**** FAIL: Chip Erase Fail, Error Code = 0x%08X. ****", r);
    }
    progress(50);
    if (const int32_t r = m_USBWriterAgent.FusewrightBootHeaderWrite(
            serial().c_str(), 0, bootHeader.data(), static_cast<uint32_t>(bootHeader.size()), kRunTimeOut,
            kRunRetries, kRunRetrySleep);
        r != 0) {
        return fail("**** FAIL: Boot Header Write Fail, Error Code = 0x%08X. ****", r);
    }
    progress(60);
    if (const int32_t r = m_USBWriterAgent.FusewrightBootLoaderWrite(
            serial().c_str(), 0, bootLoader.data(), static_cast<uint32_t>(bootLoader.size()), kRunTimeOut,
            kRunRetries, kRunRetrySleep);
        r != 0) {
        return fail("**** FAIL: Boot Loader Write Fail, Error Code = 0x%08X. ****", r);
    }
    progress(70);
    // 256 words of two bytes make 512 bytes, the same number the call below passes; keep the two
    // in step.
    uint16_t words[256] = {};
    if (const uint32_t r = m_pWriterProcess->GenerateDeviceInformation(&m_USBWriterAgent, words, 0, 512, 0);
        r != 0) {
        return fail("**** FAIL: Generate Device Information Fail, Error Code = 0x%08X. ****",
                    static_cast<int32_t>(r));
    }
    uint32_t generated = 0;
    // Runs before the GetPartData calls, which take the application header and the part images
    // from the agent. The count in generated only scales the progress.
    if (const uint32_t r = m_pWriterProcess->GenerateDownloadData(
            *PartNames, 512, agent.GetOnlineModeEnable(), &generated, C_CLString(GetFileVersionString()));
        r != 0) {
        return fail("**** FAIL: Generate Fusewright Download Data Fail, Error Code = 0x%08X. ****",
                    static_cast<int32_t>(r));
    }
    uint32_t headerSize = 0;
    const auto header = agent.GetPartData("APPHEADER", &headerSize);
    // The size test protects the entry reads in the loop, which index into this buffer. No error
    // code exists here, so the log shows 0x00000000 while the run still returns its failure code.
    if (header == nullptr || headerSize < engine::kAppHeaderSize) {
        return fail("**** FAIL: Get AppHeader Data Fail, Error Code = 0x%08X. ****", 0);
    }
    const tagPartInfoHeader* partSlots = agent.GetPartInfoHeader();
    for (int i = 0; i < PartNames->GetCount() && partSlots != nullptr; ++i) {
        const C_CLString name = PartNames->GetAt(i);
        // The search goes on after a match, so a name found in several slots is written once for
        // each of them.
        for (uint32_t j = 0; j < engine::kAppPartCount; ++j) {
            if (partSlots->PartName[j] != name) {
                continue;
            }
            uint32_t size = 0;
            const auto data = agent.GetPartData(name.c_str(), &size);
            // A part without data is passed over and does not fail the run.
            if (data == nullptr || size == 0) {
                continue;
            }
            // The slot index that matched the name also selects the entry of the application
            // header, so both tables must keep the same order.
            const uint32_t sector = tagAppPartEntry::Load(header.get(), j).dwStartSector;
            // The third argument is a start sector here, where the ISP write passes a memory
            // address; the second argument changes with it, from 3 to 0x83.
            if (const int32_t r =
                    m_USBWriterAgent.FusewrightWriteMemory(serial().c_str(), 0x83, sector, data.get(), size,
                                                           kRunTimeOut, kRunRetries, kRunRetrySleep, true);
                r != 0) {
                Log(2, "**** FAIL: Writer Memory Fail, Part = %s, Error Code = 0x%08X. ****", name.c_str(),
                    static_cast<uint32_t>(r));
                return done(engine::kProcessIspProgramFailed);
            }
            // Whole-number steps from 70: with 3 generated parts the step is 20 / 3 = 6, giving
            // 70, 76 and 82. A count of 0 is treated as 1 to avoid dividing by zero.
            progress(70 + (20 / static_cast<int32_t>(generated > 0 ? generated : 1)) * i);
        }
    }
    progress(100);
    return done(0);
}
