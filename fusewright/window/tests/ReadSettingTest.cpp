// "Read Setting" in the main window: a set-up downloaded into an emulated writer, partly used up by
// the writer programming chips on its own, comes back into the window, and writers whose
// application area does not hold a whole set-up are refused before the window's set-up changes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QAction>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "emulator/Emulator.h"
#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/base/DownloadImage.h"
#include "engine/base/TemplateFolderNames.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/DeviceInformation.h"
#include "engine/process/WriterProcess.h"
#include "fusewright/dialogs/FusewrightDebugModeDlg.h"
#include "fusewright/support/AppAreaDump.h"
#include "fusewright/support/ProgressAgent.h"
#include "fusewright/testing/PrivateFolderFiles.h"
#include "fusewright/testing/SetUpText.h"
#include "fusewright/testing/WriterRunsFixture.h"
#include "fusewright/window/FusewrightDlg.h"
#include "platform/UiService.h"
#include "platform/base/ByteOrder.h"
#include "platform/TempDir.h"
#include "platform/testing/Files.h"
#include "platform/testing/ListTexts.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TestFolder.h"

namespace {

using namespace fwtests;
using fusewright::ID_READ_SETTING;

constexpr char kSuccess[] = "Fusewright read setting success!!\nTotal Spend Time: ";

TextList Serials() {
    TextList list;
    for (uint32_t i = 0; i < 10; ++i) {
        char text[9];
        std::snprintf(text, sizeof text, "%08X", 0x5E7A0100u + i);
        list.Add(C_CLString(text));
    }
    return list;
}

class ReadSetting : public WriterRuns {
protected:
    // The sample body with an image, ten serial numbers (which make a limit of ten programs), the
    // external bridge and the OTP LED, downloaded into the writer.
    void DownloadSetUp() {
        Show();
        LoadImage(Zt100Image(9));
        C_FusewrightAgent& a = *dlg_.Agent();
        a.SetSerialNumber(4, 1, 0x1FF0, 2, 0x3, Serials(), 1, 1);
        a.SetExtBridgeAction(1);
        a.SetExtBridgeCheckBusyAction(1);
        a.SetExtBridgeTimeout(3000);
        a.SetOTPLEDNumber(3, 1);
        original_ = {a.GetBlankCheckAction(), a.GetProgramAction(), a.GetVerifyAction(), a.GetEraseAction(),
                     a.GetSecureAction()};
        checksum_ = a.GetBinFileCheckSum();
        Download();
        ASSERT_EQ(LastText().rfind("Fusewright download success!!", 0), 0u) << LastText();
    }
    // Another body with none of those settings, as a user would leave the window (one the sandbox
    // reads: a body it cannot read fails the body change).
    void ChangeTheWindow() {
        ASSERT_EQ(dlg_.ChangeBodySetting("ZT500A", 1, 1), 0u);
        C_FusewrightAgent& a = *dlg_.Agent();
        a.SetProgramAction(0);
        a.SetVerifyAction(0);
        a.SetSerialNumberAction(0);
        a.SetProgramTimeLimit(0, 0);
        a.SetExtBridgeAction(0);
        a.SetOTPLEDNumber(0, 0);
    }
    // Through the toolbar command, or as the hot key does it, whatever the command's state.
    void ReadBack(bool command = true) {
        ASSERT_TRUE(emu_.ClearLog(kSerial));
        ui_.Clear();
        if (command) {
            dlg_.Action(ID_READ_SETTING)->trigger();
        } else {
            dlg_.OnBtnReadWriterSetting();
        }
    }
    // The selected body's file name where it was read in the clear, else the name it gives itself.
    std::string Body() {
        const C_WriterDaughterBoardInfo* body = dlg_.SelectedBody();
        if (body == nullptr) {
            return "";
        }
        return body->GetDeviceName().empty() ? body->GetDeviceNameText() : std::string(body->GetDeviceName());
    }
    Bytes AppHeader() {
        Bytes header(512);
        EXPECT_TRUE(emu_.ReadMemory(kSerial, 0x83, 0, header.data(), header.size()));
        return header;
    }
    void SetAppHeader(const Bytes& header) {
        ASSERT_TRUE(emu_.WriteMemory(kSerial, 0x83, 0, header.data(), 512));
    }

    std::vector<int32_t> Actions() {
        const C_FusewrightAgent& a = *dlg_.Agent();
        return {a.GetBlankCheckAction(), a.GetProgramAction(), a.GetVerifyAction(), a.GetEraseAction(),
                a.GetSecureAction()};
    }

    std::vector<int32_t> original_;
    uint32_t checksum_ = 0;
};

TEST_F(ReadSetting, DownloadedSetUpComesBackAfterTheWriterProgrammedChips) {
    DownloadSetUp();
    emulator::Emulator::StandaloneRun run;
    ASSERT_TRUE(emu_.ProgramChips(kSerial, 3, run));
    ASSERT_EQ(run.programsLeft, 7u);
    ChangeTheWindow();
    const std::set<std::string> filesBefore = PrivateFiles();

    static std::vector<int32_t> positions;
    positions.clear();
    fusewright::ScopedProgressFunctions record{{[](const char*) {},
                                                [](int32_t p) -> int32_t {
                                                    positions.push_back(p);
                                                    return 0;
                                                },
                                                [](const char*) {}}};
    ReadBack();
    // The body switch warns of the sample body as selecting it always does; then the result.
    ASSERT_FALSE(ui_.Messages().empty());
    EXPECT_EQ(LastText().rfind(kSuccess, 0), 0u) << LastText();
    EXPECT_EQ(ui_.Messages().back().flags & platform::MB_ICONINFORMATION, platform::MB_ICONINFORMATION);
    EXPECT_EQ(positions, (std::vector<int32_t>{0, 10, 20, 40, 70, 90, 100}));

    // The writer's body and set-up, with the programs and serial numbers it has not used.
    EXPECT_EQ(Body(), "ZT100A.dev");
    const C_FusewrightAgent& b = *dlg_.Agent();
    EXPECT_EQ(Actions(), original_);
    EXPECT_EQ(b.GetBinFileCheckSum(), checksum_);
    EXPECT_EQ(b.GetExtBridgeAction(), 1);
    EXPECT_EQ(b.GetExtBridgeCheckBusyAction(), 1);
    EXPECT_EQ(b.GetExtBridgeTimeout(), 3000);
    EXPECT_EQ(b.GetOTPLEDAction(), 1);
    EXPECT_EQ(b.GetOTPLEDNumber(), 3u);
    EXPECT_EQ(b.GetProgramTimeLimitAction(), 1);
    EXPECT_EQ(b.GetProgramLimitTimeSize(), 7u);
    EXPECT_EQ(b.GetSerialNumberAction(), 1);
    // The setting menu shows what came back.
    for (int id :
         {fusewright::ID_SERIAL_NUMBER_READER, fusewright::ID_PROGRAM_LIMIT, fusewright::ID_OTP_LED}) {
        EXPECT_TRUE(dlg_.Action(id)->isChecked()) << id;
    }
    EXPECT_FALSE(dlg_.Action(fusewright::ID_EXT_BRIDGE)->isChecked());
    EXPECT_EQ(b.GetSerialNumberLength(), 4);
    EXPECT_EQ(b.GetSerialNumberType(), 1);
    EXPECT_EQ(b.GetSerialNumberStartAddress(), 0x1FF0u);
    EXPECT_EQ(b.GetSerialNumberActualSize(), 2);
    EXPECT_EQ(b.GetSerialNumberCSVVersion(), 3u);
    TextList unused, list;
    const TextList all = Serials();
    for (int i = 3; i < 10; ++i) {
        unused.Add(all.GetAt(i));
    }
    b.GetSerialNumberListArray(list);
    EXPECT_EQ(fwtest::ListTexts(list), fwtest::ListTexts(unused));

    // Only the read sequence went to the writer: the boot header, the application header, the
    // image it announces; after it the writer list's
    // refresh, which only reads.
    const auto log = emu_.ReadLog(kSerial);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0].decoded.rfind("BOOTHEADER ", 0), 0u) << log[0].decoded;
    EXPECT_EQ(log[1].decoded, "READ mem=0x83 addr=0x00000000 sectors=1");
    uint32_t next = 0;
    size_t i = 2;
    for (; i < log.size() && log[i].decoded.rfind("READ mem=0x83 ", 0) == 0; ++i) {
        EXPECT_EQ(base::LoadBe32(log[i].cdb.data() + 2), next) << log[i].decoded;
        next += base::LoadBe16(log[i].cdb.data() + 7);
    }
    // The writer library reads whole 64 KB pieces once a transfer reaches one.
    const uint32_t sectors = base::LoadLe32(AppHeader().data() + engine::kAppHeaderImageSectors);
    EXPECT_EQ(next, (sectors + 127) / 128 * 128);
    for (; i < log.size(); ++i) {
        EXPECT_TRUE(log[i].decoded.rfind("READ ", 0) == 0 || log[i].decoded == "PROBE") << log[i].decoded;
    }
    EXPECT_EQ(dlg_.Agent()->GetDownloadProcessFlag(), 0);
    EXPECT_EQ(PrivateFiles(), filesBefore);  // the serial list file is gone

    // Serial numbers that cannot be taken over (the writer names a length of 0 for them) fail the
    // read-back instead of leaving the window without them.
    const uint32_t devInfoStart = tagAppPartEntry::Load(AppHeader().data(), 1).dwStartSector;
    Bytes devInfo(1024);
    ASSERT_TRUE(emu_.ReadMemory(kSerial, 0x83, devInfoStart, devInfo.data(), devInfo.size()));
    Bytes changed = devInfo;
    changed[512 + 0xA3] = 0;
    ASSERT_TRUE(emu_.WriteMemory(kSerial, 0x83, devInfoStart, changed.data(), changed.size()));
    ReadBack();
    EXPECT_EQ(LastText(), "Fail to load serial number file.");
    ASSERT_TRUE(emu_.WriteMemory(kSerial, 0x83, devInfoStart, devInfo.data(), devInfo.size()));

    // The writer uses the rest up. The window would hold the limit off, which a download takes
    // for "no limit": the read-back is refused and the window keeps its own set-up.
    ASSERT_TRUE(emu_.ProgramChips(kSerial, 10, run));
    EXPECT_EQ(run.chips.size(), 7u);
    ChangeTheWindow();
    ReadBack();
    EXPECT_EQ(LastText(), "Fail to do \"Read Setting\".");
    EXPECT_EQ(Body(), "ZT500A");
    EXPECT_EQ(dlg_.Agent()->GetProgramAction(), 0);
    EXPECT_EQ(PrivateFiles(), filesBefore);
}

TEST_F(ReadSetting, WritersWithoutAWholeSetUpAreRefusedAndTheWindowKeepsItsOwn) {
    DownloadSetUp();
    const Bytes header = AppHeader();
    const uint32_t devInfoStart = tagAppPartEntry::Load(header.data(), 1).dwStartSector;
    const uint32_t imageSectors = base::LoadLe32(header.data() + engine::kAppHeaderImageSectors);
    struct Case {
        const char* what;
        uint32_t sectors, parts, devInfoStart;
        uint32_t result;
        const char* text;
    };
    const char* readFail = "Fail to do \"Read Setting\".";
    const char* outside = "Fail to upload the data from IC.\nError code: 0xA0000113";
    const Case cases[] = {
        {"an empty image", 0, 30, devInfoStart, 0xA0000006, readFail},
        {"31 parts", imageSectors, 31, devInfoStart, 0xA0000006, readFail},
        {"an image beyond the area", 0xFF00, 30, devInfoStart, 0xA0000006, readFail},
        {"DEV_INFO at the image's last sector", imageSectors, 30, imageSectors - 1, 0xA0000113, outside},
        {"DEV_INFO far past the end", imageSectors, 30, 0xFFFFFFF0, 0xA0000113, outside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChangeTheWindow();
        Bytes changed = header;
        base::StoreLe32(changed.data() + engine::kAppHeaderImageSectors, c.sectors);
        base::StoreLe16(changed.data() + engine::kAppHeaderPartCount, static_cast<uint16_t>(c.parts));
        tagAppPartEntry entry = tagAppPartEntry::Load(header.data(), 1);
        entry.dwStartSector = c.devInfoStart;
        entry.Store(changed.data(), 1);
        SetAppHeader(changed);
        ReadBack();
        ASSERT_EQ(ui_.Messages().size(), 1u);
        EXPECT_EQ(LastText(), c.text);
        EXPECT_EQ(Body(), "ZT500A");
        EXPECT_EQ(dlg_.Agent()->GetSerialNumberAction(), 0);
        EXPECT_EQ(dlg_.Agent()->GetProgramTimeLimitAction(), 0);
        EXPECT_EQ(dlg_.Agent()->GetDownloadProcessFlag(), 0);
    }
    SetAppHeader(header);

    // A body the installation does not know, written where the writer names its body.
    Bytes devInfo(512);
    ASSERT_TRUE(emu_.ReadMemory(kSerial, 0x83, devInfoStart, devInfo.data(), 512));
    const Bytes original = devInfo;
    for (size_t i = 0; i < 16; ++i) {
        devInfo[0x1A0 + 2 * i] = static_cast<uint8_t>(i < 4 ? "NOPE"[i] : ' ');
        devInfo[0x1A0 + 2 * i + 1] = 0;
    }
    ASSERT_TRUE(emu_.WriteMemory(kSerial, 0x83, devInfoStart, devInfo.data(), 512));
    ReadBack();
    EXPECT_EQ(LastText(), readFail);
    ASSERT_TRUE(emu_.WriteMemory(kSerial, 0x83, devInfoStart, original.data(), 512));

    // Without the boot-header file nothing is sent.
    const C_CLString boot = dlg_.Agent()->GetBootHeaderFilePath();
    dlg_.Agent()->SetBootHeaderFilePath("DeviceInfo/missing.bin");
    ReadBack();
    EXPECT_EQ(LastText(), "Fail to load the BootHeader file.\nError code: 0xA0000110");
    for (const auto& e : emu_.ReadLog(kSerial)) {
        EXPECT_NE(e.decoded.rfind("BOOTHEADER", 0), 0u);
    }
    dlg_.Agent()->SetBootHeaderFilePath(boot);

    // Two writers: no writer is asked anything.
    ASSERT_TRUE(PlugFactoryWriter(emu_, "QVDL0002"));
    dlg_.EnumDevice();
    ASSERT_EQ(dlg_.WriterCount(), 2);
    ASSERT_TRUE(emu_.ClearLog("QVDL0002"));
    ReadBack(false);
    EXPECT_EQ(LastText(), "Device type is not supported or device is not connected.\nError code: 0x0000000A");
    for (const char* serial : {kSerial, "QVDL0002"}) {
        for (const auto& e : emu_.ReadLog(serial)) {
            EXPECT_EQ(e.decoded.find("mem=0x83"), std::string::npos) << serial << ": " << e.decoded;
            EXPECT_NE(e.decoded.rfind("BOOTHEADER", 0), 0u) << serial;
        }
    }
    EXPECT_EQ(Body(), "ZT500A");
}

// A writer naming a body whose description cannot be read (one the sandbox cannot decipher): the
// read-back fails there, and the body's message, which says why, is the only one.
TEST_F(ReadSetting, AWriterWhoseBodyCannotBeReadFailsWithTheBodysMessageAlone) {
    DownloadSetUp();
    const uint32_t devInfoStart = tagAppPartEntry::Load(AppHeader().data(), 1).dwStartSector;
    Bytes devInfo(512);
    ASSERT_TRUE(emu_.ReadMemory(kSerial, 0x83, devInfoStart, devInfo.data(), 512));
    for (size_t i = 0; i < 16; ++i) {
        devInfo[0x1A0 + 2 * i] = static_cast<uint8_t>(i < 6 ? "ZT200A"[i] : ' ');
        devInfo[0x1A0 + 2 * i + 1] = 0;
    }
    ASSERT_TRUE(emu_.WriteMemory(kSerial, 0x83, devInfoStart, devInfo.data(), 512));
    ChangeTheWindow();
    ReadBack();
    ASSERT_EQ(ui_.Messages().size(), 1u) << LastText();
    EXPECT_EQ(LastText().rfind("The description of body ZT200A cannot be read: ", 0), 0u) << LastText();
    EXPECT_EQ(dlg_.Agent()->GetDownloadProcessFlag(), 0);
}

// A writer whose download names a body this installation lacks, one whose description has gone
// since the program started, or one whose serial numbers its body cannot take, is refused before
// any of its records reach the set-up: the window keeps its own, and its next download writes
// what the one before the read-back wrote.
TEST_F(ReadSetting, AWriterWhoseBodyCannotBeTakenLeavesTheSetUpAsItWas) {
    const PrivateFilesRemovedAfter leftBehind;
    const SandboxBody gone("ZT9GONE", "ZT100A");
    gone.Set("DeviceInfo", "DeviceName", "ZT9GONE");
    DownloadSetUp();
    const uint32_t devInfoStart = tagAppPartEntry::Load(AppHeader().data(), 1).dwStartSector;
    ASSERT_LE((uint64_t{devInfoStart} + kOffset) * 512 + 1024, kWrittenSize);
    const Bytes writer = Flash(0, kWrittenSize);

    // The window's own set-up, without the writer's serial numbers, limit or bridge.
    LoadImage(Zt100Image(3));
    C_FusewrightAgent& a = *dlg_.Agent();
    a.SetSerialNumber(0, 0, 0, 0, 0, TextList(), 0, 0);
    a.SetProgramTimeLimit(0, 0);
    a.SetOTPLEDNumber(0, 0);
    a.SetExtBridgeAction(0);
    const Bytes erased(kWrittenSize, 0xFF);
    ASSERT_TRUE(emu_.WriteMemory(kSerial, 6, 0, erased.data(), kWrittenSize));
    Download();
    ASSERT_EQ(LastText().rfind("Fusewright download success!!", 0), 0u) << LastText();
    const Bytes written = Flash(0, kWrittenSize);
    const std::string state = WindowSetUpText(dlg_);

    struct Case {
        const char* body;
        uint32_t serialStart;  // where the writer's serial numbers go
        const char* text;
    };
    const Case cases[] = {
        {"ZT900A", 0x1FF0, "Fail to do \"Read Setting\"."},
        {"ZT9GONE", 0x1FF0, "The description of body ZT9GONE cannot be read: its file "},
        {"ZT100A", 0x47C0, "the writer QVDL0001\n"},  // inside the body's reserved area
    };
    std::filesystem::remove(ProgramFolder() + "DeviceInfo/ZT9GONE.dev");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The writer's download, naming the body.
        ASSERT_TRUE(emu_.WriteMemory(kSerial, 6, 0, writer.data(), kWrittenSize));
        Bytes devInfo(1024);
        ASSERT_TRUE(emu_.ReadMemory(kSerial, 0x83, devInfoStart, devInfo.data(), devInfo.size()));
        for (uint32_t i = 0; i < engine::kTopSideMarkLength; ++i) {
            const size_t length = std::strlen(c.body);
            devInfo[0x1A0 + 2 * i] = static_cast<uint8_t>(i < length ? c.body[i] : 0);
            devInfo[0x1A0 + 2 * i + 1] = 0;
        }
        base::StoreLe32(devInfo.data() + engine::kDeviceParameterSize + 164, c.serialStart);
        ASSERT_TRUE(emu_.WriteMemory(kSerial, 0x83, devInfoStart, devInfo.data(), devInfo.size()));
        ReadBack();
        ASSERT_EQ(ui_.Messages().size(), 1u) << LastText();
        EXPECT_EQ(LastText().rfind(c.text, 0), 0u) << LastText();
        EXPECT_EQ(WindowSetUpText(dlg_), state);
        ASSERT_TRUE(emu_.WriteMemory(kSerial, 6, 0, erased.data(), kWrittenSize));
        Download();
        EXPECT_EQ(LastText().rfind("Fusewright download success!!", 0), 0u) << LastText();
        EXPECT_TRUE(Flash(0, kWrittenSize) == written);
    }
}

// A set-up read back from the writer, saved as a configuration, loads again and downloads what
// the read-back set-up itself downloads. (The sample body has no external bridge, so the set-up
// downloaded first is one its dialogs allow: serial numbers, their limit and the OTP LED.)
TEST_F(ReadSetting, ASavedReadBackSetUpLoadsAndDownloadsTheSame) {
    const PrivateFilesRemovedAfter leftBehind;
    Show();
    LoadImage(Zt100Image(9));
    dlg_.Agent()->SetSerialNumber(4, 1, 0x1FF0, 2, 0x3, Serials(), 1, 1);
    dlg_.Agent()->SetOTPLEDNumber(3, 1);
    Download();
    ASSERT_EQ(LastText().rfind("Fusewright download success!!", 0), 0u) << LastText();
    ChangeTheWindow();
    ReadBack();
    ASSERT_EQ(LastText().rfind(kSuccess, 0), 0u) << LastText();
    // The read-back holds the writer's checksum but no program: the program is loaded as a user
    // would load it before downloading.
    const std::string program = folder_.Path() + "/program.bin";
    WriteBytes(program, Zt100Image(9));
    ui_.AnswerDialog(program);
    dlg_.Action(fusewright::ID_LOAD_FILE)->trigger();
    ASSERT_EQ(std::string(dlg_.Agent()->GetFilePath()), program);
    const Bytes erased(kWrittenSize, 0xFF);
    ASSERT_TRUE(emu_.WriteMemory(kSerial, 6, 0, erased.data(), kWrittenSize));
    Download();
    ASSERT_EQ(LastText().rfind("Fusewright download success!!", 0), 0u) << LastText();
    const Bytes readBack = Flash(0, kWrittenSize);
    const std::string saved = folder_.Path() + "/read-back.hdb";
    ASSERT_EQ(dlg_.WriterProcess()->SaveWriterConfiguration(C_CLString(saved), 1), 0u);

    ChangeTheWindow();
    EXPECT_TRUE(LoadAndDownload(saved) == readBack);
}

// A configuration whose program is recorded under the read-back's status file name: the program
// keeps its temporary name (which the next save records), so a read-back, which removes its status
// file whatever its outcome, leaves it. One that fails early keeps the window's set-up, and the
// next save holds the program.
TEST_F(ReadSetting, AProgramRecordedUnderTheStatusFileNameOutlivesTheReadBack) {
    DownloadSetUp();
    const Bytes image = Zt100Image(9);
    const std::string named = folder_.Path() + "/" + engine::kUploadStatusFileName;
    WriteBytes(named, image);
    ui_.AnswerDialog(named);
    dlg_.Action(fusewright::ID_LOAD_FILE)->trigger();
    ASSERT_EQ(std::string(dlg_.Agent()->GetFilePath()), named);
    const std::string saved = folder_.Path() + "/setup.hdb";
    ASSERT_EQ(dlg_.WriterProcess()->SaveWriterConfiguration(C_CLString(saved), 1), 0u);
    ASSERT_EQ(dlg_.OnLoadSettingConfFile(C_CLString(saved)), 0u);
    const std::string program(dlg_.Agent()->GetFilePath());
    EXPECT_NE(program, platform::TempPath(engine::kUploadStatusFileName));

    const C_CLString boot = dlg_.Agent()->GetBootHeaderFilePath();
    dlg_.Agent()->SetBootHeaderFilePath("DeviceInfo/missing.bin");
    ReadBack();
    dlg_.Agent()->SetBootHeaderFilePath(boot);
    EXPECT_EQ(LastText(), "Fail to load the BootHeader file.\nError code: 0xA0000110");
    EXPECT_EQ(std::string(dlg_.Agent()->GetFilePath()), program);
    EXPECT_EQ(ReadAll(program), image);
    const std::string again = folder_.Path() + "/again.hdb";
    ASSERT_EQ(dlg_.WriterProcess()->SaveWriterConfiguration(C_CLString(again), 1), 0u);
    const auto [name, bytes] = RecordedProgram(again);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(bytes, image);

    ReadBack();
    EXPECT_EQ(LastText().rfind(kSuccess, 0), 0u) << LastText();
    EXPECT_EQ(ReadAll(program), image);
    // What the load left in the private folder goes with the test.
    for (const std::string& path : {program, std::string(dlg_.Agent()->GetTempFilePath())}) {
        std::remove(path.c_str());
    }
}

TEST_F(ReadSetting, DebugSaveKeepsTheWholeImageInThePrivateFolder) {
    DownloadSetUp();
    dlg_.Agent()->SetDebugSaveFileStatus(1);
    ReadBack();
    EXPECT_EQ(LastText().rfind(kSuccess, 0), 0u) << LastText();
    const uint32_t sectors = base::LoadLe32(AppHeader().data() + engine::kAppHeaderImageSectors);
    Bytes image(sectors * 512);
    ASSERT_TRUE(emu_.ReadMemory(kSerial, 0x83, 0, image.data(), image.size()));
    const std::string saved = std::string(dlg_.Common()->GetTemplatePath()) + engine::kDebugImageFileName;
    EXPECT_EQ(ReadAll(saved), image);
    // The debug dialog's Download Information reads the file the read-back saved.
    const Bytes file = ReadAll(saved);
    const fusewright::AppAreaDump dump =
        fusewright::DescribeAppArea(file.data(), file.size(), *dlg_.Agent()->GetPartInfoHeader());
    EXPECT_EQ(dump.status, fusewright::AppAreaDumpStatus::Ok);
    EXPECT_NE(dump.text.find("\t\tOTP LED: Enable, 3\n"), std::string::npos) << dump.text;

    // Download Information on that file, by the name the dialog offers: the private folder goes
    // with the program, so the text goes to the user's temporary folder and outlives it.
    fwtest::TestFolder userTemp("usertemp");
    const std::string text = userTemp / "ScribeII_Parse_File.txt";
    {
        const fwtest::ScopedEnv tmp("TMPDIR", userTemp.Path().c_str());
        FusewrightDebugModeDlg debug(dlg_.Agent(), dlg_.WriterProcess(), dlg_.Common(),
                                     [](QDialog&) { return 0; });
        // The private folder reached through a link is still the private folder.
        const std::string link = userTemp / "private";
        ASSERT_EQ(symlink(std::string(dlg_.Common()->GetTemplatePath()).c_str(), link.c_str()), 0);
        for (const std::string& chosen : {saved, link + "/" + engine::kDebugImageFileName}) {
            ui_.Clear();
            ui_.AnswerDialog(chosen);
            debug.OnBtnDownloadInformation();
            EXPECT_EQ(LastText(), "Output to \" " + text + " \" success.") << chosen;
            EXPECT_EQ(fwtest::PrivateTempEntries(), std::vector<std::string>{engine::kDebugImageFileName}) << chosen;
        }
    }
    const std::string privateFolder(dlg_.Common()->GetTemplatePath());
    platform::RemovePrivateTempDir();
    ASSERT_FALSE(std::filesystem::exists(privateFolder));
    EXPECT_EQ(fwtest::ReadFile(text).value_or(""), dump.text);
    dlg_.Agent()->SetDebugSaveFileStatus(0);
}

}  // namespace
