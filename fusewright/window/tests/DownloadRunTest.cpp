// The main window's writer runs against an emulated writer: the download (standalone and on-line),
// the ISP-mode run and the firmware upgrade, checked through the writer's flash, its command log
// and the boxes the user sees. The expected addresses follow the sample installation: the boot
// header's user-area sector offset is 0x80, and parts lie on 64 KB boundaries from sector 128 in
// the order of the [APPPART] slots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "emulator/Emulator.h"
#include "emulator/WriterMemory.h"
#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/agent/VersionListInfo.h"
#include "engine/base/DownloadImage.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/hdb/QVHeaderBinFile.h"
#include "engine/process/WriterProcess.h"
#include "foundation/common/FileHelpers.h"
#include "fusewright/support/ProgressAgent.h"
#include "fusewright/testing/PrivateFolderFiles.h"
#include "fusewright/testing/WindowTestFixture.h"
#include "fusewright/testing/WriterRunsFixture.h"
#include "fusewright/window/FusewrightDlg.h"
#include "fusewright/window/FusewrightStatusInfoDlg.h"
#include "platform/Profile.h"
#include "platform/TempDir.h"
#include "platform/base/ByteOrder.h"
#include "platform/qt/DeviceEventSource.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/Files.h"
#include "platform/testing/SaveFaults.h"

namespace {

namespace fs = std::filesystem;
using fusewright::ID_LOAD_FILE;
using fusewright::ID_MODE_A;
using fusewright::ID_MODE_J;
using fusewright::ID_STANDALONE_SETTING;

using namespace fwtests;

TEST_F(WriterRuns, DownloadInTheWindowPutsTheImageIntoTheWriter) {
    Show();
    const Bytes image = Zt100Image(3);
    LoadImage(image);
    Download();
    EXPECT_EQ(LastText().rfind("Fusewright download success!!\nTotal Spend Time: ", 0), 0u) << LastText();
    // FIRMWARE (4 KB) at sector 128 and DEV_INFO at 256 put TARGET_BIN at sector 384: flash byte
    // (384 + 0x80) x 512.
    EXPECT_EQ(Flash(0x40000, 0x4800), image);
    const Bytes header = Header();
    EXPECT_EQ(std::string(header.begin(), header.begin() + 4), "QVAP");
    EXPECT_EQ(tagAppPartEntry::Load(header.data(), 2).dwStartSector, 384u);
    EXPECT_EQ(dlg_.Agent()->GetDownloadProcessFlag(), 0);
    EXPECT_TRUE(dlg_.Action(ID_STANDALONE_SETTING)->isEnabled());
}

TEST_F(WriterRuns, PartsGoInPiecesIntoEverySlotOfTheirName) {
    SetSlots({{20, "CONFIG_DATA0"}, {21, "CONFIG_DATA1"}, {22, "CONFIG_DATA0"}});
    Show();
    LoadImage(Zt100Image(5));
    const std::string big = folder_.Path() + "/config0.bin", odd = folder_.Path() + "/config1.bin";
    WriteBytes(big, Pattern(131072, 1));
    WriteBytes(odd, Pattern(70000, 2));
    dlg_.Agent()->SetConfigurationData0FilePath(C_CLString(big));
    dlg_.Agent()->SetConfigurationData1FilePath(C_CLString(odd));
    ASSERT_TRUE(emu_.ClearLog(kSerial));
    Download();
    ASSERT_EQ(LastText().rfind("Fusewright download success!!", 0), 0u) << LastText();

    const Bytes header = Header();
    struct Slot {
        int slot;
        uint32_t size;
        std::vector<uint32_t> writes;  // the sectors of the writes, in order
    };
    // The remainder of 4,464 bytes goes in whole sectors: 9.
    const Slot cases[] = {{20, 131072, {128, 128}}, {21, 70000, {128, 9}}, {22, 131072, {128, 128}}};
    const auto traffic = Traffic();
    for (const Slot& s : cases) {
        SCOPED_TRACE(s.slot);
        const uint32_t start =
            tagAppPartEntry::Load(header.data(), static_cast<uint32_t>(s.slot)).dwStartSector;
        std::vector<uint32_t> erases, writes;
        for (const auto& e : traffic) {
            const uint32_t address = base::LoadBe32(e.cdb.data() + 2);
            if (e.cdb[1] == 0x20 && address >= (start + kOffset) * 512 &&
                address < (start + 256 + kOffset) * 512) {
                erases.push_back(address);
            } else if (e.cdb[1] == 0x2A && e.cdb[6] == 0x83 && address >= start && address < start + 256) {
                writes.push_back(base::LoadBe16(e.cdb.data() + 7));
                EXPECT_EQ(address, start + 128 * (writes.size() - 1));
            }
        }
        EXPECT_EQ(erases, (std::vector<uint32_t>{(start + kOffset) * 512, (start + 128 + kOffset) * 512}));
        EXPECT_EQ(writes, s.writes);
        Bytes expected = s.size == 131072 ? Pattern(131072, 1) : Pattern(70000, 2);
        EXPECT_EQ(Flash(uint64_t{start + kOffset} * 512, s.size), expected);
    }
    // The header is the last thing written (the writer list's refresh after the run only reads).
    std::vector<emulator::LogEntry> written;
    std::copy_if(traffic.begin(), traffic.end(), std::back_inserter(written),
                 [](const emulator::LogEntry& e) { return e.cdb[0] == 0xFF && e.cdb[1] == 0x2A; });
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back().decoded.rfind("WRITE mem=0x83 addr=0x00000000 sectors=1", 0), 0u)
        << written.back().decoded;
}

TEST_F(WriterRuns, UniqueIDBecomesTheOneSerialNumberAndTheUsersLimitStays) {
    Show();
    ASSERT_EQ(dlg_.ChangeBodySetting("ZT100A", 1, 1), 0u);
    dlg_.OnMenuBtnOperationMode(ID_MODE_A);
    // An HDB file whose three-byte ID 0x123456 is stored least significant byte first.
    const std::string bin = folder_.Path() + "/unique.bin", hdbPath = folder_.Path() + "/unique.hdb";
    WriteBytes(bin, Zt100Image(6));
    C_QVHeaderBinFile hdb;
    hdb.SetBinFilePath(bin.c_str());
    hdb.GetHeader().SetBodyName("ZT100A");
    const uint32_t data[2] = {0x00123456, 0};
    hdb.SetChipOption(1, 0x4700, data, 3);
    ASSERT_EQ(hdb.Save(hdbPath.c_str(), 1), 1);
    ui_.AnswerDialog(hdbPath);
    dlg_.Action(ID_LOAD_FILE)->trigger();
    ASSERT_EQ(std::string(dlg_.Agent()->GetFilePath()), hdbPath);
    const std::string config = folder_.Path() + "/config.bin";
    WriteBytes(config, Pattern(600, 7));
    dlg_.Agent()->SetConfigurationData0FilePath(C_CLString(config));
    dlg_.Agent()->SetProgramTimeLimit(100, 1);

    ui_.Clear();
    ui_.Answer(platform::IDYES);
    dlg_.Action(ID_STANDALONE_SETTING)->trigger();
    ASSERT_EQ(ui_.Messages().size(), 2u);
    EXPECT_EQ(ui_.Messages()[0].text.rfind("The binary file supports the Unique ID feature.", 0), 0u);
    EXPECT_EQ(LastText().rfind("Fusewright download success!!", 0), 0u) << LastText();
    // The serial number FFFFFFFFFF123456, stored least significant byte first.
    const uint32_t start = tagAppPartEntry::Load(Header().data(), 4).dwStartSector;
    EXPECT_EQ(Flash(uint64_t{start + kOffset} * 512, 8),
              (Bytes{0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // After the run the serial number is gone and the user's own limit is back.
    EXPECT_EQ(dlg_.Agent()->GetSerialNumberAction(), 0);
    EXPECT_EQ(dlg_.Agent()->GetProgramTimeLimitAction(), 1);
    EXPECT_EQ(dlg_.Agent()->GetProgramLimitTimeSize(), 100u);
}

TEST_F(WriterRuns, NothingIsSentWhenTheRunCannotStart) {
    ASSERT_TRUE(fwtests::PlugFactoryWriter(emu_, "QVDL0002"));
    dlg_.show();
    LoadImage(Zt100Image(1));
    ASSERT_TRUE(emu_.ClearLog(kSerial));
    ASSERT_TRUE(emu_.ClearLog("QVDL0002"));
    // Two writers: the text of 0xA0000010.
    Download(false);
    EXPECT_EQ(LastText(), "Fusewright is not connected.");
    EXPECT_TRUE(Traffic().empty());
    EXPECT_TRUE(Traffic("QVDL0002").empty());
    ASSERT_TRUE(emu_.Unplug("QVDL0002"));
    // The writer again as a model without the power extender board.
    ASSERT_TRUE(emu_.Unplug(kSerial));
    ASSERT_TRUE(fwtests::PlugFactoryWriter(emu_, kSerial, [](emulator::WriterState& s) { s.model = 0x20; }));
    dlg_.EnumDevice();
    ASSERT_TRUE(emu_.ClearLog(kSerial));

    // A body that needs the power extender board, with the writer that has none: no box at all.
    const std::string bodyPath = folder_.Path() + "/ZT9.dev";
    fwtest::WriteFile(bodyPath,
                      "[DeviceInfo]\nDeviceName=ZT9\nDefaultClockFreq=8000000\nSecurityEnable=1\n"
                      "[CodeInfo]\nCodeSize=0x1000\n[FusewrightInfo]\nScribe2SupportType1=2\n"
                      "Scribe2SupportType1HintMessage=Needs the power extender.\nScribe2VerifyMode=0x25\n");
    C_WriterDaughterBoardInfo body;
    body.Load(bodyPath.c_str());
    C_FusewrightAgent& agent = *dlg_.Agent();
    agent.SetBodyInfo(&body, 1, 1);
    std::vector<std::string> hints;
    dlg_.SetModalRunner([&hints](QDialog& dialog) {
        hints.push_back(dialog.findChild<QLabel*>("id1162")
                            ? dialog.findChild<QLabel*>("id1162")->text().toStdString()
                            : std::string("?"));
        return 0;
    });
    Download(false);
    EXPECT_TRUE(ui_.Messages().empty()) << LastText();
    EXPECT_EQ(hints, std::vector<std::string>{"Needs the power extender."});
    // The same body checked by its checksum, with Secure and without a file: 0xA0000103.
    fwtest::WriteFile(bodyPath,
                      "[DeviceInfo]\nDeviceName=ZT9\nDefaultClockFreq=8000000\nSecurityEnable=1\n"
                      "[CodeInfo]\nCodeSize=0x1000\n[FusewrightInfo]\nScribe2VerifyMode=0x25\n");
    C_WriterDaughterBoardInfo checked;
    checked.Load(bodyPath.c_str());
    agent.SetBodyInfo(&checked, 1, 1);
    agent.SetSecureAction(1);
    Download(false);
    EXPECT_EQ(LastText(), "Fail to load binary file.");
    EXPECT_TRUE(Traffic().empty());
    agent.SetBodyInfo(nullptr, 1, 1);
}

// Serial numbers that reach the agent without a check of their own (put there directly here) and
// that the body cannot take: the download says where they would have gone and sends nothing.
TEST_F(WriterRuns, SerialBytesTheBodyCannotTakeAreNamedAndNeverSent) {
    Show();
    LoadImage(Zt100Image(1));
    TextList serials;
    serials.Add(C_CLString("00000001"));
    serials.Add(C_CLString("00000002"));
    dlg_.Agent()->SetSerialNumber(4, 0, 0x4800, 4, 0, serials, 1, 0);
    const Bytes before = Header();
    ASSERT_TRUE(emu_.ClearLog(kSerial));
    Download();
    EXPECT_EQ(LastText(),
              "Fail to generate the serial number file.\nSerial Number Start Address 0x4800 is not "
              "allowed for this body, please check!");
    EXPECT_TRUE(Traffic().empty());
    EXPECT_TRUE(Header() == before);
    // Inside the body's memory they go.
    dlg_.Agent()->SetSerialNumber(4, 0, 0x4700, 4, 0, serials, 1, 0);
    Download();
    EXPECT_EQ(LastText().rfind("Fusewright download success!!", 0), 0u) << LastText();
}

TEST_F(WriterRuns, WithoutProgramOrVerifyTheTargetIsErasedButNotWritten) {
    Show();
    ASSERT_EQ(dlg_.ChangeBodySetting("ZT100A", 1, 1), 0u);
    dlg_.OnMenuBtnOperationMode(ID_MODE_J);
    const std::string config = folder_.Path() + "/config.bin";
    WriteBytes(config, Pattern(600, 7));
    dlg_.Agent()->SetConfigurationData0FilePath(C_CLString(config));
    const Bytes old = Pattern(0x4800, 9);
    ASSERT_TRUE(emu_.WriteMemory(kSerial, 6, 0x40000, old.data(), static_cast<uint32_t>(old.size())));
    Download();
    ASSERT_EQ(LastText().rfind("Fusewright download success!!", 0), 0u) << LastText();
    EXPECT_EQ(Flash(0x40000, 0x4800), Bytes(0x4800, 0xFF));
    for (const auto& e : Traffic()) {
        EXPECT_FALSE(e.cdb[1] == 0x2A && base::LoadBe32(e.cdb.data() + 2) == 384) << e.decoded;
    }
    // The blank image lived for this run only.
    EXPECT_TRUE(dlg_.Agent()->GetTempFilePath().empty());
}

// A refused program file is never downloaded: neither it nor the file accepted before it reaches
// the writer, whatever check refused it.
TEST_F(WriterRuns, RefusedFileIsNeverDownloaded) {
    Show();
    Bytes longer = Zt100Image(4);
    longer.push_back(0x11);
    Bytes reserved = Zt100Image(4);
    reserved[0x47C5] = 0x12;  // inside the body-information record's reserved area
    for (const Bytes& refused : {longer, reserved}) {
        SCOPED_TRACE(refused.size());
        LoadImage(Zt100Image(3));
        const std::string path = folder_.Path() + "/refused.bin";
        WriteBytes(path, refused);
        ui_.Clear();
        ui_.AnswerDialog(path);
        dlg_.Action(ID_LOAD_FILE)->trigger();
        ASSERT_EQ(ui_.Messages().size(), 1u);
        EXPECT_TRUE(dlg_.Agent()->GetFilePath().empty());
        const Bytes marker = Pattern(0x4800, 21);
        ASSERT_TRUE(emu_.WriteMemory(kSerial, 6, 0x40000, marker.data(), 0x4800));
        Download();
        EXPECT_EQ(LastText().find("download success"), std::string::npos) << LastText();
        EXPECT_EQ(Flash(0x40000, 0x4800), marker);
    }
}

// A configuration whose program the body refuses loads without it: the check of the mode switch
// turns the program down, and neither it (brought back by the configuration's second read) nor
// the file loaded before reaches the writer.
TEST_F(WriterRuns, ConfigurationProgramTheBodyRefusesIsNeverDownloaded) {
    Show();
    struct Case {
        Bytes program;
        const char* refusal;
    };
    std::vector<Case> cases{{Zt100Image(4), "The input binary size : 0x4801 byte"},
                            {Zt100Image(4), "Error , reserved area : 0x47c0"}};
    cases[0].program.push_back(0x11);
    cases[1].program[0x47C5] = 0x12;  // inside the body-information record's reserved area
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        LoadImage(Zt100Image(3));
        const std::string program = folder_.Path() + "/refused.bin";
        const std::string saved = folder_.Path() + "/refused.hdb";
        WriteBytes(program, c.program);
        dlg_.Agent()->SetFilePath(C_CLString(program));
        // Without the working copy of the image before it, the save sums this program's own bytes,
        // so that the file is refused by nothing but its program.
        dlg_.Agent()->SetTempFilePath(C_CLString());
        ASSERT_EQ(dlg_.WriterProcess()->SaveWriterConfiguration(C_CLString(saved), 1), 0u);
        const std::set<std::string> before = PrivateFiles();
        ui_.Clear();
        ui_.AnswerDialog(saved);
        dlg_.OnBtnLoadSettingConfFile();
        const std::set<std::string> after = PrivateFiles();
        EXPECT_TRUE(std::includes(before.begin(), before.end(), after.begin(), after.end()))
            << "an image of the load stays in the private folder";
        // The body switch may say that the body is unverified (no writer); the load itself does
        // not fail.
        EXPECT_EQ(LastText().rfind(c.refusal, 0), 0u) << LastText();
        EXPECT_TRUE(dlg_.Agent()->GetFilePath().empty());
        EXPECT_TRUE(dlg_.Agent()->GetTempFilePath().empty());
        EXPECT_EQ(dlg_.Agent()->GetProgramAction(), 1);
        const Bytes marker = Pattern(0x4800, 23);
        ASSERT_TRUE(emu_.WriteMemory(kSerial, 6, 0x40000, marker.data(), 0x4800));
        Download();
        EXPECT_EQ(LastText().rfind("Fail to load binary file.", 0), 0u) << LastText();
        EXPECT_EQ(Flash(0x40000, 0x4800), marker);
    }
}

// A configuration whose body is not installed is refused before anything changes: the set-up
// loaded before it, program and all, is the one the next download writes.
TEST_F(WriterRuns, ConfigurationOfAnUnknownBodyKeepsTheSetUpBeforeIt) {
    Show();
    const Bytes image = Zt100Image(3);
    LoadImage(image);
    const std::string saved = folder_.Path() + "/unknown.hdb";
    const C_CLString body = dlg_.Agent()->GetBodyName();
    dlg_.Agent()->SetBodyName(C_CLString("ZT999X"));
    ASSERT_EQ(dlg_.WriterProcess()->SaveWriterConfiguration(C_CLString(saved), 1), 0u);
    dlg_.Agent()->SetBodyName(body);
    const C_CLString program = dlg_.Agent()->GetFilePath();
    const C_CLString workingCopy = dlg_.Agent()->GetTempFilePath();
    EXPECT_EQ(dlg_.OnLoadSettingConfFile(C_CLString(saved)), 0xA0000001u);
    EXPECT_EQ(dlg_.Agent()->GetFilePath(), program);
    EXPECT_EQ(dlg_.Agent()->GetTempFilePath(), workingCopy);
    EXPECT_EQ(dlg_.Agent()->GetBodyName(), body);
    Download(false);
    EXPECT_EQ(LastText().rfind("Fusewright download success!!", 0), 0u) << LastText();
    EXPECT_EQ(Flash(0x40000, 0x4800), image);
}

// A mass-production configuration keeps its checksum but no program: the working copy the mode
// switch made of its program goes too, and the download has nothing to program.
TEST_F(WriterRuns, MassProductionConfigurationLeavesNoProgramToDownload) {
    Show();
    const Bytes image = Zt100Image(5);
    LoadImage(image);
    const uint32_t checksum = dlg_.Agent()->GetBinFileCheckSum();
    const std::string saved = folder_.Path() + "/export.hdb";
    ASSERT_EQ(dlg_.WriterProcess()->SaveWriterConfiguration(C_CLString(saved), 3), 0u);
    const std::set<std::string> before = PrivateFiles();
    ASSERT_EQ(dlg_.OnLoadSettingConfFile(C_CLString(saved)), 0u);
    const std::set<std::string> after = PrivateFiles();
    EXPECT_TRUE(std::includes(before.begin(), before.end(), after.begin(), after.end()))
        << "an image of the load stays in the private folder";
    C_FusewrightAgent& agent = *dlg_.Agent();
    EXPECT_TRUE(agent.GetFilePath().empty());
    EXPECT_TRUE(agent.GetTempFilePath().empty());
    EXPECT_EQ(agent.GetBinFileCheckSum(), checksum);
    const Bytes marker = Pattern(0x4800, 24);
    ASSERT_TRUE(emu_.WriteMemory(kSerial, 6, 0x40000, marker.data(), 0x4800));
    Download(false);
    EXPECT_EQ(LastText().rfind("Fail to load binary file.", 0), 0u) << LastText();
    EXPECT_EQ(Flash(0x40000, 0x4800), marker);
}

// The body in the sample installation, changed to store images bit-reversed while it lives.
class ReversingBody {
public:
    ReversingBody() : path_(ProgramFolder() + "DeviceInfo/ZT100A.dev") {
        std::ifstream in(path_, std::ios::binary);
        original_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::string changed = original_;
        const size_t at = changed.find("[DeviceInfo]\n");
        EXPECT_NE(at, std::string::npos);
        changed.insert(at + 13, "SupportBitReverse=1\n");
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << changed;
    }
    ~ReversingBody() { std::ofstream(path_, std::ios::binary | std::ios::trunc) << original_; }
    ReversingBody(const ReversingBody&) = delete;
    ReversingBody& operator=(const ReversingBody&) = delete;

private:
    std::string path_, original_;
};

Bytes Reversed(Bytes bytes) {
    for (uint8_t& b : bytes) {
        uint8_t r = 0;
        for (int i = 0; i < 8; ++i) {
            r = static_cast<uint8_t>(r | (((b >> i) & 1) << (7 - i)));
        }
        b = r;
    }
    return bytes;
}

// A body that stores images bit-reversed gets them so whichever way the program came: opened
// with Load File (its working copy is reversed) or with a configuration file (which keeps the
// program as the user has it).
TEST_F(WriterRuns, BitReverseBodyGetsTheReversedImageFromAConfigurationToo) {
    const ReversingBody reversing;
    Show();
    const Bytes image = Zt100Image(8);
    LoadImage(image);
    ASSERT_EQ(dlg_.Agent()->GetBodyInfo()->GetSupportBitReverse(), 1u);
    Download();
    ASSERT_EQ(LastText().rfind("Fusewright download success!!", 0), 0u) << LastText();
    EXPECT_EQ(Flash(0x40000, 0x4800), Reversed(image));

    const std::string saved = folder_.Path() + "/setup.hdb";
    ASSERT_EQ(dlg_.WriterProcess()->SaveWriterConfiguration(C_CLString(saved), 1), 0u);
    const Bytes marker = Pattern(0x4800, 22);
    ASSERT_TRUE(emu_.WriteMemory(kSerial, 6, 0x40000, marker.data(), 0x4800));
    ui_.Clear();
    ui_.AnswerDialog(saved);
    dlg_.OnBtnLoadSettingConfFile();
    const std::string program(dlg_.Agent()->GetFilePath());
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(fwtest::ReadBytes(program), image) << "the configuration keeps the program as it was opened";
    Download();
    ASSERT_EQ(LastText().rfind("Fusewright download success!!", 0), 0u) << LastText();
    EXPECT_EQ(Flash(0x40000, 0x4800), Reversed(image));
}

// A bit-reversing body and its two kinds of program file, a plain image and an HDB file of it, in
// the test's folder; the writer's flash holds a marker where a download would write.
struct ReversingPrograms {
    std::string plain, hdb;
    Bytes marker;
};

// Such a body takes the reversed image or nothing: where the reversed copy cannot be made, Load
// File names the temporary folder and the system's error, nothing is loaded, and the download sends
// nothing.
class ReversedCopyFailure : public WriterRuns {
protected:
    ReversingPrograms Prepare() {
        Show();
        EXPECT_EQ(dlg_.ChangeBodySetting("ZT100A", 1, 1), 0u);
        dlg_.OnMenuBtnOperationMode(ID_MODE_A);
        EXPECT_EQ(dlg_.Agent()->GetBodyInfo()->GetSupportBitReverse(), 1u);
        const std::string config = folder_.Path() + "/config.bin";
        WriteBytes(config, Pattern(600, 7));
        dlg_.Agent()->SetConfigurationData0FilePath(C_CLString(config));
        ReversingPrograms programs{folder_.Path() + "/program.bin", folder_.Path() + "/program.hdb",
                                   Pattern(0x4800, 26)};
        image_ = Zt100Image(9);
        WriteBytes(programs.plain, image_);
        C_QVHeaderBinFile hdb;
        hdb.SetBinFilePath(programs.plain.c_str());
        hdb.GetHeader().SetBodyName("ZT100A");
        EXPECT_EQ(hdb.Save(programs.hdb.c_str(), 1), 1);
        EXPECT_TRUE(emu_.WriteMemory(kSerial, 6, 0x40000, programs.marker.data(), 0x4800));
        return programs;
    }

    // Load File of the chosen file, which cannot get its reversed copy, then a download.
    void ExpectNothingLoaded(const std::string& chosen) {
        ui_.Clear();
        ui_.AnswerDialog(chosen);
        dlg_.Action(ID_LOAD_FILE)->trigger();
        EXPECT_EQ(LastText(), "The file is failed, please checked!\nThe temporary folder " +
                                  platform::PrivateTempDir() + " cannot take the program's working copy (" +
                                  std::strerror(ENOSPC) + ").");
        EXPECT_TRUE(dlg_.Agent()->GetFilePath().empty());
        EXPECT_TRUE(dlg_.Agent()->GetTempFilePath().empty());
        Download();
        EXPECT_EQ(LastText().rfind("Fail to load binary file.", 0), 0u) << LastText();
    }

    const ReversingBody reversing_;
    Bytes image_;
};

// The bit-reversing copy's fault for the scope.
struct ReverseCopyFault {
    explicit ReverseCopyFault(std::function<int()> fault) {
        foundation::SetReverseCopyFaultForTesting(std::move(fault));
    }
    ~ReverseCopyFault() { foundation::SetReverseCopyFaultForTesting({}); }
    ReverseCopyFault(const ReverseCopyFault&) = delete;
    ReverseCopyFault& operator=(const ReverseCopyFault&) = delete;
};

// The reversed copy alone is refused, as by a folder without room for it: any other copy of the
// program, a plain one among them, would still be made, and none may take its place.
TEST_F(ReversedCopyFailure, WhereOnlyTheReversedCopyIsRefusedNothingIsLoaded) {
    const ReversingPrograms programs = Prepare();
    for (const std::string& chosen : {programs.plain, programs.hdb}) {
        SCOPED_TRACE(chosen);
        int refused = 0;
        {
            // Taken away again however the checks end, so that no later test meets it.
            const ReverseCopyFault fault([&refused] {
                ++refused;
                return ENOSPC;
            });
            ExpectNothingLoaded(chosen);
        }
        EXPECT_EQ(refused, 1) << "the load made no reversed copy";
        EXPECT_EQ(Flash(0x40000, 0x4800), programs.marker);
    }
}

// The same on a temporary folder that has no room for the reversed copy (an HDB file's image fits
// there, its copy does not), in a child whose private folder lies on a small file system of its own.
TEST_F(ReversedCopyFailure, BitReverseBodyWithoutRoomForTheReversedCopyLoadsNothing) {
    const ReversingPrograms programs = Prepare();
    struct Case {
        const char* what;
        std::string chosen;
        uint64_t room;  // what the folder has left
    };
    const Case cases[] = {
        {"plain image", programs.plain, 0},
        {"HDB file", programs.hdb, (image_.size() + 4095) / 4096 * 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int code = fwtest::ExitCodeWithPrivateFolderOnFullFolder([&](fwtest::FullFolder& full) {
            full.Fill(c.room);
            ExpectNothingLoaded(c.chosen);
            return 0;
        });
        if (code == fwtest::kNoSmallFileSystem) {
            GTEST_SKIP() << "no small file system can be mounted here (a mount namespace is needed)";
        }
        EXPECT_EQ(code, 0);
        EXPECT_EQ(Flash(0x40000, 0x4800), programs.marker);
    }
}

TEST_F(WriterRuns, FailuresLeaveThePreviousHeader) {
    Show();
    LoadImage(Zt100Image(1));
    Download();
    ASSERT_EQ(LastText().rfind("Fusewright download success!!", 0), 0u) << LastText();
    const Bytes previous = Header();
    LoadImage(Zt100Image(2));  // another image: another header

    const auto sense = [this](int subCode) {
        emulator::FaultRule rule;
        rule.count = 1000;
        rule.opcode = 0xFF;
        rule.subCode = subCode;
        return rule;
    };
    // The body's own main firmware and the standard one it falls back to.
    const fs::path firmware = fs::path(fwtests::ProgramFolder()) / "Firmware";
    const auto moveFirmware = [firmware](bool away) {
        for (const char* name : {"ZT100A_Main.bin", "QVFW_STD.bin"}) {
            const fs::path path = firmware / name;
            fs::rename(away ? path : fs::path(path.string() + ".away"),
                       away ? fs::path(path.string() + ".away") : path);
        }
    };
    struct Case {
        const char* what;
        std::function<void()> arm, disarm;
        const char* text;
    };
    const Case cases[] = {
        {"boot header parse", [&] { emu_.SetSenseFault(kSerial, sense(0x51)); },
         [&] { emu_.SetSenseFault(kSerial, {}); },
         "Fail to load the BootHeader file.\nError code: 0xA0000110"},
        {"erase", [&] { emu_.SetSenseFault(kSerial, sense(0x20)); }, [&] { emu_.SetSenseFault(kSerial, {}); },
         nullptr},
        {"write", [&] { emu_.SetSenseFault(kSerial, sense(0x2A)); }, [&] { emu_.SetSenseFault(kSerial, {}); },
         nullptr},
        // Lost erases leave the old bits, so the new image does not read back.
        {"verify", [&] { emu_.SetDropFault(kSerial, sense(0x20)); }, [&] { emu_.SetDropFault(kSerial, {}); },
         "Write Command (0x2A) Fail.\nError code: 0xA0000200"},
        {"missing firmware", [&] { moveFirmware(true); }, [&] { moveFirmware(false); },
         "Fail to load the firmware file.\nError code: 0xA0000101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arm();
        Download();
        c.disarm();
        if (c.text != nullptr) {
            EXPECT_EQ(LastText(), c.text);
        } else {
            EXPECT_EQ(LastText().rfind("Fusewright download success!!", 0), std::string::npos);
        }
        EXPECT_EQ(Header(), previous);
        EXPECT_EQ(dlg_.Agent()->GetDownloadProcessFlag(), 0);
    }
    Download();
    EXPECT_NE(Header(), previous);
}

TEST_F(WriterRuns, OnlineRunWaitsForTheSameWriterAndShowsTheTimes) {
    Show();
    QFrame frame;
    CFusewrightStatusInfoDlg status(&frame, dlg_.Agent());
    LoadImage(Zt100Image(4));
    dlg_.Agent()->SetOnlineModeEnable(1);
    // Initial at tick 100, Program at 400, the end at 900.
    Bytes tags(88, 0);
    base::StoreLe32(tags.data() + 4, 0x01000064);
    base::StoreLe32(tags.data() + 8, 0x04000190);
    base::StoreLe32(tags.data() + 12, 0xFF000384);
    ASSERT_TRUE(emu_.SetOnlineScript(kSerial, {.statuses = {}, .absent = 3, .timeTags = tags}));
    Download();
    EXPECT_EQ(LastText().rfind("Fusewright download success!!", 0), 0u) << LastText();
    EXPECT_NE(status.StatusText().find("Program:\t\t500(ms)."), std::string::npos) << status.StatusText();
    EXPECT_NE(status.StatusText().find("Initial:\t300(ms)."), std::string::npos) << status.StatusText();
    ASSERT_NE(dlg_.Agent()->GetTimeTagInfo(), nullptr);
    EXPECT_EQ(dlg_.Agent()->GetTimeTagInfo()->dwEntry[1], 0x04000190u);

    struct Case {
        const char* what;
        bool upload;
        bool otherWriter;
        const char* text;
    };
    const Case cases[] = {
        {"never back", false, false,
         "Program file on Standalone mode fail, please check!\nError code: 0xA0000005"},
        {"never back, with Upload", true, false, "Fail to do \"Upload IC\"."},
        {"another writer back", false, true,
         "Another Fusewright came back after the online process, please check!\nError code: 0xA0000011"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(emu_.SetOnlineScript(kSerial, {.statuses = {}, .absent = 100000}));
        if (c.otherWriter) {
            // Another writer arrives while the first one is away.
            sleeper_.SetOnSleep([this](uint32_t ms) {
                if (ms == 50 && !emu_.IsPresent("QVDL0009")) {
                    fwtests::PlugFactoryWriter(emu_, "QVDL0009");
                }
            });
        }
        dlg_.Agent()->SetUploadAction(c.upload);
        sleeper_.Clear();
        Download();
        sleeper_.SetOnSleep(nullptr);
        EXPECT_EQ(LastText(), c.text);
        if (!c.otherWriter) {
            size_t polls = 0;
            for (uint32_t wait : sleeper_.Waits()) {
                polls += wait == 50;
            }
            EXPECT_EQ(polls, 301u);
        }
        if (c.otherWriter) {
            ASSERT_TRUE(emu_.Unplug("QVDL0009"));
        }
        ASSERT_TRUE(emu_.SetAbsentCount(kSerial, 0));
        dlg_.EnumDevice();
    }
}

class IspRun : public WriterRuns {
protected:
    IspRun() {
        SetSlots({{20, "DFU_BIN"}});
        emu_.SetMode(kSerial, emulator::kModeIsp, true);
    }
};

TEST_F(IspRun, DecliningSendsNothingAndKeepsTheWindow) {
    Show();
    ui_.Clear();
    ui_.Answer(platform::IDNO);
    EXPECT_EQ(dlg_.RunISPModeDownload(), 0u);
    QApplication::processEvents();
    EXPECT_TRUE(dlg_.isVisible());
    EXPECT_TRUE(Traffic().empty());
    EXPECT_EQ(ui_.Messages().size(), 1u);
}

TEST_F(IspRun, SendsTheSequenceAndWritesTheFirmwareIntoEveryDfuSlot) {
    Show();
    ui_.Clear();
    ASSERT_TRUE(emu_.ClearLog(kSerial));
    ui_.Answer(platform::IDYES);
    dlg_.OnMenuBtnISPMode();
    EXPECT_EQ(LastText().rfind(
                  "Please RESET Fusewright into Standalone mode, and application will exit after press "
                  "OK.\nTotal Spend Time: ",
                  0),
              0u)
        << LastText();
    QApplication::processEvents();
    EXPECT_FALSE(dlg_.isVisible());

    const Bytes isp = fwtest::ReadBytes(fwtests::ProgramFolder() + "DeviceInfo/ISPProgram.bin");
    const Bytes dfu = fwtest::ReadBytes(fwtests::ProgramFolder() + "Firmware/QVFW_DFU.bin");
    Bytes kept(isp.size());
    ASSERT_TRUE(emu_.ReadMemory(kSerial, 3, 0xB1000000, kept.data(), static_cast<uint32_t>(kept.size())));
    EXPECT_EQ(kept, isp);

    // The steps by their command blocks: the ISP program into the register space, the jump to it,
    // the boot header parsed, the chip erased, boot header and boot loader written, then the
    // firmware image into its slots (14 and 20 of the sample list), never the header at sector 0.
    std::vector<std::string> steps;
    for (const auto& e : Traffic()) {
        const uint32_t address = base::LoadBe32(e.cdb.data() + 2);
        std::string step;
        if (e.cdb[0] == 0xFF && e.cdb[1] == 0x2A) {
            step = e.cdb[6] == 3 ? "isp" : "write " + std::to_string(address);
        } else if (e.cdb[0] == 0xFF && e.cdb[1] == 0xFF) {
            step = address == 0xB1000000 ? "jump" : "jump elsewhere";
        } else if (e.cdb[0] == 0xFF && e.cdb[1] == 0x51) {
            step = "parse";
        } else if (e.cdb[0] == 0xF8 && e.cdb[6] == 1) {
            step = e.cdb[1] == 0x18   ? "chip erase"
                   : e.cdb[1] == 0x11 ? "boot header"
                   : e.cdb[1] == 0x13 ? "boot loader"
                                      : "";
        } else if (e.cdb[0] == 0xFF && e.cdb[1] == 0x20) {
            step = "block erase";
        }
        if (!step.empty() && (steps.empty() || steps.back() != step)) {
            steps.push_back(step);
        }
    }
    ASSERT_GE(steps.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + 6),
              (std::vector<std::string>{"isp", "jump", "parse", "chip erase", "boot header", "boot loader"}));
    std::vector<std::string> writes(steps.begin() + 6, steps.end());
    ASSERT_EQ(writes.size(), 2u);
    const Bytes header = [&] {
        uint32_t size = 0;
        const auto data = dlg_.Agent()->GetPartData("APPHEADER", &size);
        return Bytes(data.get(), data.get() + size);
    }();
    for (uint32_t slot : {14u, 20u}) {
        const uint32_t start = tagAppPartEntry::Load(header.data(), slot).dwStartSector;
        EXPECT_NE(std::find(writes.begin(), writes.end(), "write " + std::to_string(start)), writes.end())
            << slot;
        EXPECT_EQ(Flash(uint64_t{start + kOffset} * 512, static_cast<uint32_t>(dfu.size())), dfu) << slot;
    }
}

TEST_F(IspRun, MissingFilesAndMissingWritersStopBeforeAnyTraffic) {
    Show();
    ui_.Clear();
    ASSERT_TRUE(emu_.ClearLog(kSerial));
    // The writer went away after the notice: a message, the window stays.
    ASSERT_TRUE(emu_.SetAbsentCount(kSerial, 5));
    ui_.Answer(platform::IDYES);
    EXPECT_EQ(dlg_.RunISPModeDownload(), 0xA0000010u);
    EXPECT_EQ(LastText(), "Fusewright is not connected.");
    QApplication::processEvents();
    EXPECT_TRUE(dlg_.isVisible());
    ASSERT_TRUE(emu_.SetAbsentCount(kSerial, 0));

    // No boot loader: the failure box, the window closes, the writer saw nothing.
    const fs::path loader = fs::path(fwtests::ProgramFolder()) / "DeviceInfo" / "BootLoader.bin";
    fs::rename(loader, loader.string() + ".away");
    ui_.Clear();
    ui_.Answer(platform::IDYES);
    const uint32_t result = dlg_.RunISPModeDownload();
    fs::rename(loader.string() + ".away", loader);
    EXPECT_EQ(result, 0xA0000004u);
    EXPECT_EQ(LastText(), "Program file on ISP mode fail, please check!\nError code: 0xA0000004");
    EXPECT_TRUE(Traffic().empty());
    QApplication::processEvents();
    EXPECT_FALSE(dlg_.isVisible());
}

// The firmware version in the writer's identification block (u16 at byte 4), which the window's
// identification compares with the program INI file's DFU_VERSION.
uint16_t IdentifiedFirmware(emulator::Emulator& emu) {
    uint8_t block[512] = {};
    EXPECT_TRUE(emu.ReadMemory(kSerial, emulator::kMemIdentification, 0, block, sizeof block));
    return base::LoadLe16(block + 4);
}

// The version the program INI file asks for, which the shipped DFU image carries.
constexpr uint16_t kShippedDfuVersion = 0x0100;

TEST_F(WriterRuns, FirmwareUpgradeWritesTheDfuSlotAndResetsTheWriter) {
    Show();
    ASSERT_EQ(dlg_.Agent()->GetDFUFirmwareVersion(), kShippedDfuVersion);
    ASSERT_TRUE(emu_.SetFirmware(kSerial, 0x0090));
    ASSERT_TRUE(emu_.ClearLog(kSerial));
    // Without a body the first body description is used.
    EXPECT_EQ(dlg_.RunUpdateDFUProcess(), 0);
    EXPECT_EQ(
        LastText(),
        "Device firmware upgrade (DFU) successfully. Please power off then on the device. Press OK to exit the "
        "application.");
    EXPECT_EQ(dlg_.FirmwareUpgradeRunning(), 1);
    const auto traffic = Traffic();
    ASSERT_FALSE(traffic.empty());
    EXPECT_EQ(traffic.back().decoded, "RESET");
    const Bytes dfu = fwtest::ReadBytes(fwtests::ProgramFolder() + "Firmware/QVFW_DFU.bin");
    const uint32_t start = tagAppPartEntry::Load(Header().data(), 14).dwStartSector;
    EXPECT_EQ(Flash(uint64_t{start + kOffset} * 512, static_cast<uint32_t>(dfu.size())), dfu);
    QApplication::processEvents();
    EXPECT_FALSE(dlg_.isVisible());
    // The writer comes back with the version of the firmware it was given.
    for (int i = 0; i < 5 && !emu_.IsPresent(kSerial); ++i) {
        emu_.Enumerate();
    }
    emulator::WriterState state;
    ASSERT_TRUE(emu_.GetState(kSerial, state));
    EXPECT_EQ(state.firmware, kShippedDfuVersion);
    EXPECT_EQ(IdentifiedFirmware(emu_), kShippedDfuVersion);
}

// A writer with older firmware, as `writer-emulator plug --firmware 0x0090` leaves it: the window's
// start upgrades it and ends; the window started again while the writer is away after its reset
// sees it come back through its device events, finds it current and upgrades nothing.
TEST_F(WriterRuns, AnUpgradedWriterIsCurrentAtTheNextStart) {
    ASSERT_TRUE(emu_.SetFirmware(kSerial, 0x0090));
    dlg_.show();
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_EQ(
        LastText(),
        "Device firmware upgrade (DFU) successfully. Please power off then on the device. Press OK to exit the "
        "application.");
    QApplication::processEvents();
    EXPECT_FALSE(dlg_.isVisible());
    ASSERT_FALSE(emu_.IsPresent(kSerial)) << "away after its reset";

    ui_.Clear();
    ASSERT_TRUE(emu_.ClearLog(kSerial));
    CFusewrightDlg next;
    next.show();
    ASSERT_NE(next.DeviceEvents(), nullptr);
    for (int i = 0; i < 5 && next.WriterCount() != 1; ++i) {
        next.DeviceEvents()->CheckNow();
        clock_.Advance(300);
        next.DeviceEvents()->DeliverDue();
    }
    EXPECT_EQ(next.WriterCount(), 1);
    EXPECT_NE(next.windowTitle().toStdString().find("(Connected: 1)"), std::string::npos)
        << next.windowTitle().toStdString();
    EXPECT_EQ(IdentifiedFirmware(emu_), kShippedDfuVersion);
    EXPECT_TRUE(ui_.Messages().empty()) << LastText();
    EXPECT_TRUE(Traffic().empty()) << "upgraded again";
    EXPECT_EQ(next.FirmwareUpgradeRunning(), 0);
    QApplication::processEvents();
    EXPECT_TRUE(next.isVisible());
}

TEST_F(WriterRuns, FirmwareUpgradeThatCannotRun) {
    Show();
    // No body description at all: the flag is cleared again and the user is told why.
    dlg_.Agent()->SetDeviceInfoList(TextList());
    EXPECT_EQ(dlg_.RunUpdateDFUProcess(), 0);
    EXPECT_EQ(dlg_.FirmwareUpgradeRunning(), 0);
    EXPECT_EQ(
        LastText(),
        "The Fusewright's firmware cannot be upgraded: no body description file was found in DeviceInfo.");
    // Two writers: nothing at all.
    ASSERT_TRUE(fwtests::PlugFactoryWriter(emu_, "QVDL0002"));
    ui_.Clear();
    ASSERT_TRUE(emu_.ClearLog(kSerial));
    EXPECT_EQ(dlg_.RunUpdateDFUProcess(), 0);
    EXPECT_TRUE(ui_.Messages().empty());
    EXPECT_TRUE(Traffic().empty());
    QApplication::processEvents();
    EXPECT_TRUE(dlg_.isVisible());
}

using FirmwareChecks = fwtests::WindowTest;

TEST_F(FirmwareChecks, FilesOfTheVersionListAreClassified) {
    CFusewrightDlg dlg;
    dlg.show();
    const std::string firmware = fwtests::ProgramFolder() + "Firmware/";
    const std::string image = firmware + "fwimage.tmp";
    WriteBytes(image, Pattern(300, 4));
    CFusewrightCommon& common = *dlg.Common();
    std::vector<std::string> made;
    const auto file = [&](const std::string& name, const std::string& text) {
        fwtest::WriteFile(firmware + name, text);
        made.push_back(firmware + name);
    };
    const auto writerHdb = [&](const std::string& name, uint32_t version) {
        ASSERT_EQ(common.SaveToFusewrightHDBFile(C_CLString(firmware + name), C_CLString(image),
                                                 C_CLString("ZT9"), version),
                  1);
        made.push_back(firmware + name);
    };
    file("FWBOTH.hdb", "abc");
    file("FWBOTH.bin", "abc");
    file("FWBIN.bin", "abc");
    file("FWSUM.hdb", "abc");  // its byte sum 0x126 is the listed one
    file("FWJUNK.hdb", "not an HDB file");
    writerHdb("FWGOOD.hdb", 0x100);
    writerHdb("FWOLD.hdb", 0x99);
    ASSERT_EQ(
        common.SaveToHDBFile(C_CLString(firmware + "FWPLAIN.hdb"), C_CLString(image), C_CLString("ZT9")), 1);
    made.push_back(firmware + "FWPLAIN.hdb");

    struct Entry {
        const char* name;
        uint32_t version, sum;
        bool verified;   // by the start-up check
        uint32_t found;  // the found version afterwards
        int illegal;     // the body change's check
    };
    const Entry entries[] = {
        {"FWNONE", 0x100, 0, true, 0x100, 1},  // skipped at start-up, missing for the body change
        {"FWBOTH", 0x100, 0x126, false, 0, 1},   {"FWBIN", 0x100, 0x126, false, 0, 1},
        {"FWSUM", 0x100, 0x126, true, 0x100, 1},  // the sum is only looked at by the start-up check
        {"FWJUNK", 0x100, 0, false, 0, 1},       {"FWGOOD", 0x100, 0, true, 0x100, 0},
        {"FWOLD", 0x100, 0, false, 0x99, 1},     {"FWPLAIN", 0, 0, false, 0, 1},
    };
    tagVersionListInfo list;
    for (const Entry& e : entries) {
        list.FileName.push_back(C_CLString(e.name));
        list.HDBVersion.push_back(e.version);
        list.CheckSum.push_back(e.sum);
        list.FoundVersion.push_back(e.version);
    }
    list.dwCount = static_cast<uint32_t>(list.FileName.size());
    dlg.Agent()->SetVersionListInfo(list);
    ui_.Clear();
    EXPECT_EQ(dlg.ConfirmFirmwareVersion(), 0u);
    ASSERT_EQ(ui_.Messages().size(), 1u);
    std::string names;
    for (const Entry& e : entries) {
        names += e.verified ? "" : std::string(e.name) + "\n";
    }
    EXPECT_EQ(ui_.Messages()[0].text,
              "Following listed firmware files are unverified and it might lead to improper "
              "results when used. Please contact with Quorvane!\n\n" +
                  names);
    tagVersionListInfo after;
    dlg.Agent()->GetVersionListInfo(after);
    for (size_t i = 0; i < std::size(entries); ++i) {
        EXPECT_EQ(after.FoundVersion[i], entries[i].found) << entries[i].name;
        uint32_t version = 0xDEAD;
        EXPECT_EQ(dlg.CheckFirmwareIsIllegalOrNot(C_CLString(entries[i].name), &version), entries[i].illegal)
            << entries[i].name;
        EXPECT_EQ(version, std::string(entries[i].name) == "FWOLD" ? 0x99u : 0xDEADu) << entries[i].name;
    }
    for (const std::string& path : made) {
        fs::remove(path);
    }
    fs::remove(image);
}

}  // namespace
