// The worker runs against emulated writers: "Setting" programs one writer after another with the
// package, each row ending with the run's result; the firmware upgrade that a mismatching writer
// starts; the read-back of a programmed writer into a configuration file, and its file dialog;
// and a close asked for while a run works.
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "emulator/WriterMemory.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/base/DownloadImage.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/DeviceInformation.h"
#include "engine/process/WriterConfiguration.h"
#include "engine/process/WriterProcess.h"
#include "engine/testing/ConfigurationFiles.h"
#include "engine/writeragent/USBWriterAgent.h"
#include "fusewright_mp/tests/MPWindowFixture.h"
#include "platform/TempDir.h"
#include "platform/base/ByteOrder.h"
#include "platform/qt/DeviceEventSource.h"
#include "platform/testing/Files.h"
#include "platform/testing/ListTexts.h"
#include "platform/testing/ProcessSandbox.h"
#include "platform/testing/SealedFiles.h"

namespace {

namespace fs = std::filesystem;
using namespace mptest;
using namespace fusewright_mp;

// The writer's retries and polls go through the fake sleeper, which moves the fake clock.
bool IsSuccess(const std::string& text) {
    return text.rfind("Download success!! Total spend time: ", 0) == 0 && text.size() > 43 &&
           text.compare(text.size() - 6, 6, " (ms).") == 0;
}
constexpr char kError[] = "Download error, please check!";

class MPRuns : public MPWindowTest {
protected:
    void Replug(CFusewrightMPDlg& window, const std::string& gone, const std::string& serial, uint16_t hub,
                uint16_t port) {
        mptest::Replug(window, Writers(), Folder(), gone, serial, hub, port);
    }
    void Download(CFusewrightMPDlg& window) {
        ASSERT_TRUE(Enabled(window, kIdSetting)) << Title(window);
        Click(window, kIdSetting);
        ASSERT_TRUE(window.WorkerRunning());
        EXPECT_FALSE(Enabled(window, kIdCancel)) << "no close while the writer is written";
        EXPECT_FALSE(Enabled(window, kIdSetting));
        window.OnBtnSetting();  // a second press while the run works starts nothing
        WaitForWorker(window);
    }
    // "Read Setting" into the file at path; the status reports of the run.
    std::vector<std::string> ReadSetting(CFusewrightMPDlg& window, std::optional<std::string> path) {
        const size_t from = fwtest::DebugLogText().size();
        ui_.AnswerDialog(std::move(path));
        Click(window, kIdReadSetting);
        WaitForWorker(window);
        return StatusReports(from);
    }
    int BootHeaderParses(const std::string& serial) {
        int parses = 0;
        for (const auto& entry : Writers().ReadLog(serial)) {
            parses += entry.cdb[0] == 0xFF && entry.cdb[1] == 0x51 ? 1 : 0;
        }
        return parses;
    }
};

TEST_F(MPRuns, SettingProgramsWritersOneAfterAnother) {
    const Bytes boot = fwtest::ReadBytes(Folder() + "DeviceInfo/BootHeader.bin");
    ASSERT_GE(boot.size(), 0x114u);
    const uint32_t offset = base::LoadLe32(boot.data() + 0x110);
    const Bytes firmware = fwtest::ReadBytes(Folder() + "Firmware/ZT100A_Main.bin");
    ASSERT_TRUE(Plug("QVMPA0001", 1, 1));
    auto window = Open();

    const char* const writers[] = {"QVMPA0001", "QVMPB0002"};
    for (const char* serial : writers) {
        SCOPED_TRACE(serial);
        if (serial == writers[1]) {
            Replug(*window, writers[0], serial, 2, 3);
        }
        Download(*window);
        EXPECT_EQ(BootHeaderParses(serial), 1) << "one download only";
        ASSERT_EQ(window->WriterList().topLevelItemCount(), 1);
        const auto row = window->WriterList().ItemAt(0);
        EXPECT_TRUE(IsSuccess(row.status)) << row.status;
        EXPECT_EQ(row.color, kColorGreen);
        EXPECT_EQ(row.progress, "100%");
        EXPECT_TRUE(Enabled(*window, kIdCancel));
        EXPECT_TRUE(Enabled(*window, kIdSetting));

        // The header's table places the parts one after another on 64 KB boundaries from 64 KB;
        // each part's blocks were erased at (start + 128 k + offset) x 512, the header's last.
        const Bytes header = Flash(serial, 0, 512);
        ASSERT_EQ(std::string(header.begin(), header.begin() + 4), "QVAP");
        uint32_t next = 128;
        std::vector<uint32_t> expectedErases;
        int parts = 0;
        for (uint32_t i = 0; i < engine::kAppPartCount; ++i) {
            const tagAppPartEntry e = tagAppPartEntry::Load(header.data(), i);
            if (e.dwSectorCount == 0) {
                continue;
            }
            ++parts;
            EXPECT_EQ(e.dwStartSector, next) << i;
            const uint32_t blocks = (e.dwSectorCount + 127) / 128;
            for (uint32_t k = 0; k < blocks; ++k) {
                expectedErases.push_back((e.dwStartSector + 128 * k + offset) * 512);
            }
            next = e.dwStartSector + 128 * blocks;
        }
        EXPECT_GE(parts, 3);
        expectedErases.push_back(offset * 512);
        const tagAppPartEntry firmwareEntry = tagAppPartEntry::Load(header.data(), 0);
        EXPECT_EQ(Flash(serial, firmwareEntry.dwStartSector, static_cast<uint32_t>(firmware.size())), firmware);
        const tagAppPartEntry target = tagAppPartEntry::Load(header.data(), 2);
        // The program within the body's address range, 0 to 0x47FF: 36 sectors.
        EXPECT_EQ(target.dwSectorCount, 36u);
        const Bytes program = Program();
        EXPECT_EQ(Flash(serial, target.dwStartSector, 0x4800), Bytes(program.begin(), program.begin() + 0x4800));
        std::vector<uint32_t> erases;
        for (const auto& entry : Writers().ReadLog(serial)) {
            if (entry.cdb[0] == 0xFF && entry.cdb[1] == 0x20) {
                erases.push_back(base::LoadBe32(entry.cdb.data() + 2));
            }
        }
        // Parts go in the order of the engine's part list, the header last.
        ASSERT_FALSE(erases.empty());
        EXPECT_EQ(erases.back(), offset * 512);
        std::sort(erases.begin(), erases.end() - 1);
        std::sort(expectedErases.begin(), expectedErases.end() - 1);
        EXPECT_EQ(erases, expectedErases);
    }

    // A writer whose erase fails ends red.
    Replug(*window, writers[1], "QVMPC0003", 1, 2);
    emulator::FaultRule rule;
    rule.count = 1000;
    rule.opcode = 0xFF;
    rule.subCode = 0x20;
    ASSERT_TRUE(Writers().SetSenseFault("QVMPC0003", rule));
    Download(*window);
    ASSERT_EQ(window->WriterList().topLevelItemCount(), 1);
    EXPECT_EQ(window->WriterList().ItemAt(0).status, kError);
    EXPECT_EQ(window->WriterList().ItemAt(0).color, kColorRed);
    EXPECT_EQ(Flash("QVMPC0003", 0, 4), Bytes(4, 0xFF)) << "no header without its parts";
    EXPECT_TRUE(ui_.Messages().empty());
}

TEST_F(MPRuns, PackageConfigurationFromTheEngineProgramsWriters) {
    WritePackageConfiguration();
    ASSERT_TRUE(Plug("QVMPA0001", 1, 1));
    auto window = Open(false);
    ASSERT_TRUE(window->isVisible()) << (ui_.Texts().empty() ? "" : ui_.Texts()[0]);
    EXPECT_EQ(window->ProgramFileName(), "program.bin");
    EXPECT_EQ(window->Agent()->GetBodyName(), "ZT100A");
    const Bytes program = Program();
    const char* const writers[] = {"QVMPA0001", "QVMPB0002"};
    for (const char* serial : writers) {
        SCOPED_TRACE(serial);
        if (serial == writers[1]) {
            Replug(*window, writers[0], serial, 1, 2);
        }
        Download(*window);
        EXPECT_TRUE(IsSuccess(window->WriterList().ItemAt(0).status)) << window->WriterList().ItemAt(0).status;
        EXPECT_EQ(window->WriterList().ItemAt(0).color, kColorGreen);
        const Bytes header = Flash(serial, 0, 512);
        const tagAppPartEntry target = tagAppPartEntry::Load(header.data(), 2);
        EXPECT_EQ(Flash(serial, target.dwStartSector, 0x4800), Bytes(program.begin(), program.begin() + 0x4800));
    }

    // The export saves the package's set-up as a configuration file the engine reads back.
    const std::string exported = Folder() + "exported.hdb";
    ui_.AnswerDialog(exported);
    Click(*window, kIdExport);
    ASSERT_EQ(ui_.Texts(), std::vector<std::string>{"Export file completed!"});
    EXPECT_EQ(ui_.Messages()[0].caption, "Success");
    C_CLString body, file;
    uint32_t type = 0;
    EXPECT_EQ(window->WriterProcess()->LoadWriterConfiguration(C_CLString(exported), body, file, type, C_CLString(), 0),
              0u);
    EXPECT_EQ(body, "ZT100A");
    EXPECT_EQ(type, 3u);
    fs::remove(exported);
}

// The program a package configuration carries is extracted under the name the configuration
// records, so that the export records the program's own name again; a name that cannot be a file
// of its own in the private folder (the folder's mark has a hidden one; the debug image, which a
// download writes there, would replace it) leaves the program its temporary name and the folder's
// files as they were.
TEST_F(MPRuns, TheExportRecordsTheProgramsOwnNameWhereItCanBeAFileOfItsOwn) {
    const struct {
        const char* name;
        bool taken;
    } cases[] = {
        {"program.bin", true}, {platform::kPrivateFolderMark, false}, {engine::kDebugImageFileName, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        const std::string source = Folder() + c.name;
        const Bytes program = Program();
        fwtest::WriteFile(source, std::string(program.begin(), program.end()));
        WritePackageConfiguration([&](C_FusewrightAgent& agent) { agent.SetFilePath(C_CLString(source)); });
        const std::string mark = platform::TempPath(platform::kPrivateFolderMark);
        const std::optional<std::string> markBefore = fwtest::ReadFile(mark);
        ASSERT_TRUE(markBefore.has_value());

        std::string extracted;
        ASSERT_TRUE(Plug("QVMPA0001"));
        {
            auto window = Open(false);
            ASSERT_TRUE(window->PackageValid()) << (ui_.Texts().empty() ? "" : ui_.Texts()[0]);
            EXPECT_EQ(window->ProgramFileName(), c.name);
            extracted = window->Agent()->GetFilePath();
            EXPECT_TRUE(platform::InPrivateTempDir(extracted)) << extracted;
            EXPECT_EQ(fwtest::ReadBytes(extracted), program);
            const std::string extractedName = fs::path(extracted).filename();
            EXPECT_EQ(extractedName == c.name, c.taken) << extractedName;

            const std::string exported = Folder() + "exported.hdb";
            ui_.AnswerDialog(exported);
            Click(*window, kIdExport);
            ASSERT_EQ(ui_.Texts(), std::vector<std::string>{"Export file completed!"});
            C_CLString body, file;
            uint32_t type = 0;
            C_FusewrightAgent agent;
            CFusewrightCommon common;
            C_USBWriterAgent writer;
            C_WriterProcess process(&writer, &agent, &common);
            ASSERT_EQ(
                process.LoadWriterConfiguration(C_CLString(exported), body, file, type, C_CLString(), 0), 0u);
            EXPECT_EQ(std::string(file), c.taken ? std::string(c.name) : extractedName + ".");
            std::remove(std::string(agent.GetFilePath()).c_str());
            fs::remove(exported);
        }
        EXPECT_FALSE(fs::exists(extracted)) << "the window's end removes the program it extracted";
        EXPECT_EQ(fwtest::ReadFile(mark), markBefore);
        fs::remove(source);
    }
}

TEST_F(MPRuns, BlankProgramAndNewWriterId) {
    setup_.programFile = false;
    setup_.program = false;
    setup_.verify = false;
    setup_.newWriterId = "LINE-9";
    ASSERT_TRUE(Plug("QVMPA0001"));
    auto window = Open();
    Download(*window);
    EXPECT_TRUE(IsSuccess(window->WriterList().ItemAt(0).status));
    // The target's blocks are erased and left empty; the blank file is gone.
    const Bytes header = Flash("QVMPA0001", 0, 512);
    const tagAppPartEntry target = tagAppPartEntry::Load(header.data(), 2);
    ASSERT_GT(target.dwSectorCount, 0u);
    EXPECT_EQ(Flash("QVMPA0001", target.dwStartSector, 4096), Bytes(4096, 0xFF));
    EXPECT_EQ(window->Agent()->GetTempFilePath(), "");
    // The writer now carries the package's new ID, which no longer matches the package.
    C_CLString id;
    window->WriterProcess()->GetWriterID(id);
    EXPECT_EQ(id, "LINE-9");
    EXPECT_FALSE(Enabled(*window, kIdSetting));
}

TEST_F(MPRuns, FirmwareMismatchUpgradesAndEnds) {
    ASSERT_TRUE(Plug("QVMPA0001"));
    ASSERT_TRUE(Writers().SetFirmware("QVMPA0001", 0x0099));
    bool refusedWhileUpgrading = false;
    CFusewrightMPDlg* shown = nullptr;
    ui_.onBox = [&] {
        // The user tries to close while the final box is up: the upgrade is still under way.
        shown->reject();
        refusedWhileUpgrading = shown->Upgrading() && !shown->CloseRequested() && shown->isVisible();
    };
    auto window = Open();
    shown = window.get();
    ProcessEvents();  // the upgrade starts once the start-up is done
    ASSERT_TRUE(window->WorkerRunning() || !ui_.Messages().empty());
    WaitForWorker(*window);
    ASSERT_EQ(ui_.Texts(), std::vector<std::string>{"Device firmware upgrade (DFU) successfully. Please power off "
                                                    "then on the device. Press OK to exit the application."});
    EXPECT_NE(ui_.Messages()[0].flags & platform::MB_ICONINFORMATION, 0u);
    EXPECT_TRUE(refusedWhileUpgrading);
    EXPECT_FALSE(window->isVisible()) << "the program ends after the box";
    EXPECT_FALSE(window->Upgrading());
}

// Nothing preset: the writer takes its version from the firmware image it was given, and the
// program started again while the writer is away after its reset finds it current when the device
// events bring it back, and upgrades nothing.
TEST_F(MPRuns, AnUpgradedWriterIsCurrentAtTheNextStart) {
    ASSERT_TRUE(Plug("QVMPA0001"));
    ASSERT_TRUE(Writers().SetFirmware("QVMPA0001", 0x0090));
    {
        auto window = Open();
        ProcessEvents();
        WaitForWorker(*window);
        ASSERT_EQ(ui_.Texts(),
                  std::vector<std::string>{"Device firmware upgrade (DFU) successfully. Please power "
                                           "off then on the device. Press OK to exit the application."});
        EXPECT_FALSE(window->isVisible());
    }
    ui_.Reset();
    ASSERT_TRUE(Writers().ClearLog("QVMPA0001"));
    auto window = Open();
    ProcessEvents();
    for (int i = 0; i < 5 && window->WriterList().topLevelItemCount() == 0; ++i) {
        window->OnDeviceChangedMsg(platform::qt::kDeviceArrival);
    }
    EXPECT_EQ(Title(*window), std::string(kTitle) + " (Connected: 1)");
    ASSERT_EQ(window->WriterList().topLevelItemCount(), 1);
    EXPECT_EQ(window->WriterList().ItemAt(0).status, CDeviceListCtrl::ReadyText("QVMPA0001"));
    uint8_t block[512] = {};
    ASSERT_TRUE(Writers().ReadMemory("QVMPA0001", emulator::kMemIdentification, 0, block, sizeof block));
    EXPECT_EQ(base::LoadLe16(block + 4), 0x0100) << "the version of the shipped DFU image";
    ProcessEvents();
    EXPECT_FALSE(window->WorkerRunning());
    EXPECT_FALSE(window->Upgrading());
    EXPECT_TRUE(ui_.Texts().empty());
    for (const auto& entry : Writers().ReadLog("QVMPA0001")) {
        EXPECT_FALSE(entry.cdb[0] == 0xFF && (entry.cdb[1] == 0x2A || entry.cdb[1] == 0xFE)) << entry.line;
    }
    EXPECT_TRUE(window->isVisible());
}

// Ten serial numbers, which make the program limit 10.
TextList Serials() {
    TextList list;
    for (int i = 0; i < 10; ++i) {
        char text[9];
        std::snprintf(text, sizeof text, "%08X", 0x5E71A000u + static_cast<uint32_t>(i));
        list.Add(C_CLString(text));
    }
    return list;
}

// A configuration file loaded into an agent of its own.
struct LoadedConfiguration {
    explicit LoadedConfiguration(const std::string& path) {
        result = process.LoadWriterConfiguration(C_CLString(path), body, file, type, C_CLString(), 0);
    }
    C_FusewrightAgent agent;
    CFusewrightCommon common;
    C_USBWriterAgent writer;
    C_WriterProcess process{&writer, &agent, &common};
    C_CLString body, file;
    uint32_t type = 0;
    uint32_t result = 0;
};

// The engine's own reports of a read-back that got the whole set-up.
const std::vector<std::string> kEngineRead = {"3 10 Reading ...", "3 20 Reading ...", "3 40 Reading ...",
                                              "3 70 Reading ...", "1 100 Read Completed."};

std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST_F(MPRuns, ReadSettingSavesWhatTheWriterHoldsAndRestoresThePackage) {
    // "Read Setting" is there for a package with a mass-production password.
    WritePackageConfiguration([](C_FusewrightAgent& agent) {
        agent.SetSerialNumber(4, 1, 0x1FF0, 2, 0x3, Serials(), 1, 1);
        agent.SetPasswordForMassProduction(C_CLString("line"));
    });
    ASSERT_TRUE(Plug("QVMPA0001"));
    auto window = Open(false);
    ASSERT_TRUE(window->isVisible()) << (ui_.Texts().empty() ? "" : ui_.Texts()[0]);
    Download(*window);
    ASSERT_TRUE(IsSuccess(window->WriterList().ItemAt(0).status)) << window->WriterList().ItemAt(0).status;
    // The writer programs three chips on its own.
    emulator::Emulator::StandaloneRun run;
    ASSERT_TRUE(Writers().ProgramChips("QVMPA0001", 3, run));
    ASSERT_EQ(run.programsLeft, 7u);

    const std::string saved = Folder() + "read.hdb";
    EXPECT_EQ(ReadSetting(*window, saved),
              Joined(kEngineRead, {"3 10 Parsing data ...", "3 70 Parsing data ...",
                                   "1 100 Read device setting completed!"}));
    EXPECT_EQ(window->WriterList().ItemAt(0).status, "Read device setting completed!");
    EXPECT_EQ(window->WriterList().ItemAt(0).color, kColorGreen);
    EXPECT_EQ(window->WriterList().ItemAt(0).progress, "100%");
    EXPECT_FALSE(window->WriterProcess()->IsProgramLimitUsedUp());

    // Field by field against the package's set-up: the writer keeps no program file, the limit is
    // what is still allowed and the serial numbers are the unused ones.
    LoadedConfiguration package(Folder() + "DOWNLOADDATA.hdb");
    LoadedConfiguration read(saved);
    ASSERT_EQ(package.result, 0u);
    ASSERT_EQ(read.result, 0u);
    EXPECT_EQ(read.type, 3u);
    EXPECT_EQ(read.body, package.body);
    EXPECT_EQ(read.file, "");
    C_FusewrightAgent& a = package.agent;
    C_FusewrightAgent& b = read.agent;
    EXPECT_EQ(b.GetEraseAction(), a.GetEraseAction());
    EXPECT_EQ(b.GetBlankCheckAction(), a.GetBlankCheckAction());
    EXPECT_EQ(b.GetProgramAction(), 1);
    EXPECT_EQ(b.GetVerifyAction(), 1);
    EXPECT_EQ(b.GetSecureAction(), a.GetSecureAction());
    EXPECT_EQ(b.GetBinFileCheckSum(), a.GetBinFileCheckSum());
    const auto serialGroup = [](const C_FusewrightAgent& x) {
        return std::make_tuple(x.GetSerialNumberAction(), x.GetSerialNumberLength(), x.GetSerialNumberType(),
                               x.GetSerialNumberStartAddress(), x.GetSerialNumberActualSize(),
                               x.GetSerialNumberCSVVersion());
    };
    EXPECT_EQ(std::get<0>(serialGroup(b)), 1);
    EXPECT_EQ(serialGroup(b), serialGroup(a));
    TextList serials;
    b.GetSerialNumberListArray(serials);
    std::vector<std::string> unused = fwtest::ListTexts(Serials());
    unused.erase(unused.begin(), unused.begin() + 3);
    EXPECT_EQ(fwtest::ListTexts(serials), unused);
    EXPECT_EQ(a.GetProgramLimitTimeSize(), 10u);
    EXPECT_EQ(b.GetProgramTimeLimitAction(), 1);
    EXPECT_EQ(b.GetProgramLimitTimeSize(), 7u);
    EXPECT_EQ(b.GetPasswordForMassProduction(), a.GetPasswordForMassProduction());
    EXPECT_EQ(b.GetTopSideMatk(), "ZT100A");

    // The window holds the package's set-up again and programs the next writer with it.
    C_FusewrightAgent& agent = *window->Agent();
    EXPECT_TRUE(window->PackageValid());
    EXPECT_EQ(agent.GetProgramLimitTimeSize(), 10u);
    agent.GetSerialNumberListArray(serials);
    EXPECT_EQ(fwtest::ListTexts(serials), fwtest::ListTexts(Serials()));
    EXPECT_TRUE(Enabled(*window, kIdSetting));
    Download(*window);
    EXPECT_TRUE(IsSuccess(window->WriterList().ItemAt(0).status)) << window->WriterList().ItemAt(0).status;
    ASSERT_TRUE(Writers().ProgramChips("QVMPA0001", 1, run));
    EXPECT_EQ(run.programsLeft, 9u);

    // Serial numbers that cannot be taken over (the writer names a length of 0 for them) save no
    // file without them.
    const std::string refused = Folder() + "refused.hdb";
    const uint32_t devInfoStart = tagAppPartEntry::Load(Flash("QVMPA0001", 0, 512).data(), 1).dwStartSector;
    const Bytes devInfo = Flash("QVMPA0001", devInfoStart, 1024);
    Bytes changed = devInfo;
    changed[512 + 0xA3] = 0;
    ASSERT_TRUE(Writers().WriteMemory("QVMPA0001", 0x83, devInfoStart, changed.data(), changed.size()));
    EXPECT_EQ(ReadSetting(*window, refused).back(), "2 10 Read device setting fail, please check!");
    EXPECT_FALSE(fs::exists(refused));
    ASSERT_TRUE(Writers().WriteMemory("QVMPA0001", 0x83, devInfoStart, devInfo.data(), devInfo.size()));

    // A used-up limit: the configuration format keeps no "limit on, nothing left", and a file
    // without a limit would program without one, so none is saved.
    ASSERT_TRUE(Writers().ProgramChips("QVMPA0001", 9, run));
    ASSERT_EQ(run.programsLeft, 0u);
    EXPECT_EQ(ReadSetting(*window, refused),
              Joined(kEngineRead, {"2 100 Read device setting fail, please check!"}));
    EXPECT_TRUE(window->WriterProcess()->IsProgramLimitUsedUp());
    EXPECT_FALSE(fs::exists(refused));
    EXPECT_EQ(window->WriterList().ItemAt(0).color, kColorRed);
    EXPECT_TRUE(window->PackageValid());
    EXPECT_EQ(window->Agent()->GetProgramLimitTimeSize(), 10u);
    fs::remove(saved);
}

// A body description that could not be deciphered at start-up (this program has no cipher
// library) is read again when the read-back looks for its body: in vain, the row says why rather
// than that no such body exists; once the file reads, it is the body found.
TEST_F(MPRuns, ReadBackReadsABodyNotDecipheredAtStartUpAgain) {
    WritePackageConfiguration([](C_FusewrightAgent& agent) {
        agent.SetTopSideMark(C_CLString("ABC"));
        agent.SetPasswordForMassProduction(C_CLString("line"));
    });
    // ABC: the package's body under the name the download writes.
    std::string text = fwtest::ReadFile(Folder() + "DeviceInfo/ZT100A.dev").value_or("");
    const size_t name = text.find("DeviceName=ZT100A");
    ASSERT_NE(name, std::string::npos);
    text.replace(name, 17, "DeviceName=ABC");
    const std::string abc = Folder() + "DeviceInfo/ABC.dev";
    fwtest::WriteFile(abc, platform::SealedDataFile(text, "HeaderKey-1", "Password-1"));
    ASSERT_TRUE(Plug("QVMPA0001"));
    auto window = Open(false);
    Download(*window);
    ASSERT_TRUE(IsSuccess(window->WriterList().ItemAt(0).status)) << window->WriterList().ItemAt(0).status;

    const std::string saved = Folder() + "read.hdb";
    const std::vector<std::string> unread = ReadSetting(*window, saved);
    ASSERT_FALSE(unread.empty());
    EXPECT_EQ(
        unread.back().rfind("2 10 The description of body ABC cannot be read: the cipher library is not "
                            "loaded (",
                            0),
        0u)
        << unread.back();
    EXPECT_FALSE(fs::exists(saved));
    EXPECT_TRUE(window->PackageValid());

    fwtest::WriteFile(abc, text);
    EXPECT_EQ(ReadSetting(*window, saved).back(), "1 100 Read device setting completed!");
    EXPECT_TRUE(fs::exists(saved));
    EXPECT_TRUE(window->PackageValid());
    EXPECT_EQ(window->Agent()->GetBodyName(), "ZT100A");
    fs::remove(saved);
}

// The package's configuration is judged against its body before anything of it is applied: a value
// no dialog would allow ends the program at start with the file, the field and its value named;
// what the body or the mass-production run drops is taken as it allows.
TEST_F(MPRuns, APackageIsTakenOnlyAsItsBodyAllows) {
    const std::string path = Folder() + "DOWNLOADDATA.hdb";
    const auto write = [&](const std::function<void(tagWriterConfiguration&)>& change) {
        WritePackageConfiguration([](C_FusewrightAgent& agent) {
            agent.SetSerialNumber(4, 0, 0x1FF0, 4, 0, Serials(), 1, 0);
            agent.SetADTrim(C_CLString("5.0"), 3, C_CLString("1.396"), 2, 1, 1, C_CLString("10.0"),
                            C_CLString("1234"), 3, 1);
        });
        ASSERT_TRUE(enginetest::ChangeRecord(path, [&](tagWriterConfiguration& r) {
            change(r);
            return true;
        }));
        WriteHeader();
    };
    struct Case {
        const char* what;
        std::function<void(tagWriterConfiguration&)> change;
        const char* refused;  // "field value"
    };
    const Case cases[] = {
        {"end beyond the code area", [](auto& r) { r.dwEndAddress = 0xFFFFFFFF; }, "End Address 0xFFFFFFFF"},
        {"start above the end", [](auto& r) { r.dwStartAddress = 0x100, r.dwEndAddress = 0xFF; },
         "Start Address 0x100"},
        {"serial at the code size", [](auto& r) { r.dwSerialStartAddress = 0x4800; },
         "Serial Number Start Address 0x4800"},
        {"serial past the end", [](auto& r) { r.dwSerialStartAddress = 0x47FE; },
         "Serial Number Start Address 0x47FE"},
        {"serial in the reserved area", [](auto& r) { r.dwSerialStartAddress = 0x47C0; },
         "Serial Number Start Address 0x47C0"},
        {"serial of the on-line byte, taken off-line",
         [](auto& r) { r.byOnlineMode = 1, r.dwSerialStartAddress = 0xFFFFFFF0; },
         "Serial Number Start Address 0xFFFFFFF0"},
        {"actual size 9 of a length of 4", [](auto& r) { r.bySerialActualSize = 9; },
         "Serial Number Actual Size 9"},
        {"a checksum of other bytes", [](auto& r) { r.dwFileCheckSum = 0x12345678; }, "Checksum 0x12345678"},
        {"a clock index of 200", [](auto& r) { r.byADCLKIndex = 200; }, "A/D Trim ADCLK Clock Index 200"},
        {"an AD value above 16 bits", [](auto& r) { r.dwADValue = 0x1FFFF; }, "A/D Trim AD Value 0x1FFFF"},
        {"a threshold of 300", [](auto& r) { r.wThresholdWhole = 0x300; }, "A/D Trim Threshold 300.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        write(c.change);
        auto window = Open(false);
        ProcessEvents();
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(ui_.Texts(),
                  std::vector<std::string>{"Load file fail, please check!\n" + path + "\n" + c.refused +
                                           " is not allowed for this body, please check!"});
    }

    // Taken: on-line as off-line (mode word 0) with the serial numbers, the body's own frequency
    // for the fixed oscillator of ZT100A, neither Secure nor Ext. Bridge, which it lacks (the bridge's
    // time-out 0 then unjudged).
    Reset();
    write([](auto& r) {
        r.byOnlineMode = 1;
        r.byOSCTrim = 1;
        r.dwOSCTrimFrequency = 0xFFFFFFFF;
        r.bySecure = 1;
        r.byExtBridge = 1;
        r.dwExtBridgeTimeout = 0;
    });
    ASSERT_TRUE(Plug("QVMPA0001"));
    auto window = Open(false);
    ASSERT_TRUE(window->isVisible()) << (ui_.Texts().empty() ? "" : ui_.Texts()[0]);
    const C_FusewrightAgent& agent = *window->Agent();
    EXPECT_EQ(agent.GetOnlineModeEnable(), 0);
    EXPECT_EQ(agent.GetOSCTrimFrequency(), 8000000u);
    EXPECT_EQ(agent.GetSecureAction(), 0);
    EXPECT_EQ(agent.GetExtBridgeAction(), 0);
    EXPECT_EQ(agent.GetSerialNumberCount(), 10);
    Download(*window);
    ASSERT_TRUE(IsSuccess(window->WriterList().ItemAt(0).status)) << window->WriterList().ItemAt(0).status;
    const Bytes header = Flash("QVMPA0001", 0, 512);
    const tagAppPartEntry devInfo = tagAppPartEntry::Load(header.data(), 1);
    const Bytes record = Flash("QVMPA0001", devInfo.dwStartSector, 1024);
    EXPECT_EQ(base::LoadLe16(record.data() + 2 * 207), 0);
    const tagDownloadInfo info = tagDownloadInfo::Load(record.data() + 512);
    EXPECT_EQ(info.byActionBits, 1);  // serial numbers, no Ext. Bridge
    EXPECT_EQ(info.dwSerialStartAddress, 0x1FF0u);
    EXPECT_EQ(info.dwOSCTrimFrequency, 8000000u);
}

TEST_F(MPRuns, ReadBackFindsTheBodyByTheTopSideMarkTheDownloadWrote) {
    // The package marks its chips "ABC": the download writes the mark, not the body name, into
    // the device information, and the read-back looks for a body of that name.
    WritePackageConfiguration([](C_FusewrightAgent& agent) {
        agent.SetTopSideMark(C_CLString("ABC"));
        agent.SetPasswordForMassProduction(C_CLString("line"));
    });
    ASSERT_TRUE(Plug("QVMPA0001"));
    auto window = Open(false);
    ASSERT_EQ(window->Agent()->GetTopSideMatk(), "ABC");
    Download(*window);
    ASSERT_TRUE(IsSuccess(window->WriterList().ItemAt(0).status)) << window->WriterList().ItemAt(0).status;
    // The 16 characters of 16 bits at 0x1A0 of the device information, centred.
    const Bytes header = Flash("QVMPA0001", 0, 512);
    const tagAppPartEntry devInfo = tagAppPartEntry::Load(header.data(), 1);
    const Bytes record = Flash("QVMPA0001", devInfo.dwStartSector, 512);
    std::string mark;
    for (uint32_t i = 0; i < 16; ++i) {
        mark += static_cast<char>(record[0x1A0 + 2 * i]);
        EXPECT_EQ(record[0x1A0 + 2 * i + 1], 0) << i;
    }
    EXPECT_EQ(mark, "      ABC       ");

    const std::string saved = Folder() + "read.hdb";
    EXPECT_EQ(ReadSetting(*window, saved),
              Joined(kEngineRead,
                     {"3 10 Parsing data ...", "2 10 Read device setting fail (Body: ABC is not found)."}));
    EXPECT_EQ(window->WriterList().ItemAt(0).status, "Read device setting fail (Body: ABC is not found).");
    EXPECT_EQ(window->WriterList().ItemAt(0).color, kColorRed);
    EXPECT_FALSE(fs::exists(saved));
    // The package's settings are in force again.
    EXPECT_TRUE(window->PackageValid());
    EXPECT_EQ(window->Agent()->GetBodyName(), "ZT100A");
    EXPECT_EQ(window->Agent()->GetTopSideMatk(), "ABC");
    EXPECT_TRUE(Enabled(*window, kIdSetting));
}

TEST_F(MPRuns, ReadSettingIntoAFolderThatCannotBeWrittenIsNoSuccess) {
    WritePackageConfiguration(
        [](C_FusewrightAgent& agent) { agent.SetPasswordForMassProduction(C_CLString("line")); });
    ASSERT_TRUE(Plug("QVMPA0001"));
    auto window = Open(false);
    Download(*window);
    ASSERT_TRUE(IsSuccess(window->WriterList().ItemAt(0).status)) << window->WriterList().ItemAt(0).status;
    // A folder below a regular file cannot be made or written, not even by root.
    const std::string blocker = Folder() + "not-a-folder";
    fwtest::WriteFile(blocker, "x");
    const std::string target = blocker + "/read.hdb";
    EXPECT_EQ(ReadSetting(*window, target).back(), "2 100 Fail to write the configuration file.");
    EXPECT_EQ(window->WriterList().ItemAt(0).status, "Fail to write the configuration file.");
    EXPECT_EQ(window->WriterList().ItemAt(0).color, kColorRed);
    EXPECT_FALSE(fs::exists(target));
    // The package's set-up is back, as after any read-back.
    EXPECT_TRUE(window->PackageValid());
    EXPECT_EQ(window->Agent()->GetBodyName(), "ZT100A");
    EXPECT_TRUE(Enabled(*window, kIdSetting));
}

TEST_F(MPRuns, ReadSettingFileDialogAndDeferredClose) {
    setup_.password = "line";
    ASSERT_TRUE(Plug("QVMPA0001"));
    auto window = Open();
    ASSERT_TRUE(Enabled(*window, kIdReadSetting));

    struct Case {
        std::optional<std::string> path;
        const char* row;
    };
    const Case cases[] = {
        {std::nullopt, "User cancel"},
        {Folder() + "read.hdb", "Read device setting fail, please check!"},
    };
    const std::vector<std::string> reports[] = {
        {"2 100 User cancel", "2 100 User cancel"},
        // A writer that holds no download: the engine's failure, then the window's, once.
        {"3 10 Reading ...", "3 20 Reading ...", "3 40 Reading ...", "2 40 Read Device Settting Failed.",
         "2 40 Read device setting fail, please check!"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(ReadSetting(*window, c.path), reports[i]);
        EXPECT_EQ(window->WriterList().ItemAt(0).status, c.row);
        EXPECT_EQ(window->WriterList().ItemAt(0).color, kColorRed);
        EXPECT_TRUE(window->isVisible());
    }
    ASSERT_EQ(ui_.recorder->Dialogs().size(), 2u);
    EXPECT_EQ(ui_.recorder->Dialogs()[0].filter, "Fusewright Configuration Files (*.hdb)|*.hdb||");

    // A close while the run waits for its dialog is carried out once the run has ended.
    bool deferred = false;
    ui_.onDialog = [&] {
        window->reject();
        deferred = window->CloseRequested() && window->isVisible();
    };
    Click(*window, kIdReadSetting);
    WaitForWorker(*window);
    EXPECT_TRUE(deferred);
    EXPECT_FALSE(window->isVisible());
}

// A writer unplugged while the download retries a lost erase: the command is not tried again
// for tens of seconds, and the row shows the failure after the run while the title follows the
// unplug; the next writer starts a fresh list. The writer's own row shows the failure whenever it
// returns, until a run on it.
TEST_F(MPRuns, AWriterUnpluggedDuringADownloadFailsAtOnceAndItsRowShowsTheFailure) {
    ASSERT_TRUE(Plug("QVMPA0001"));
    auto window = Open();
    emulator::FaultRule lost;
    lost.count = 1;
    lost.opcode = 0xFF;
    lost.subCode = 0x20;
    ASSERT_TRUE(Writers().SetTransportFault("QVMPA0001", lost));
    // The writer goes in the wait before the lost erase is tried again; what the run waits from
    // then on is counted.
    const std::string root = Writers().Root();
    bool unplugged = false;  // the worker's until the run has ended
    std::vector<uint32_t> waitsAfter;
    Sleeper().SetOnSleep([&unplugged, &waitsAfter, root](uint32_t wait) {
        emulator::Emulator writers(root);
        emulator::WriterState state;
        if (unplugged) {
            waitsAfter.push_back(wait);
        } else if (writers.GetState("QVMPA0001", state) && state.transportFault.count == 0) {
            unplugged = writers.Unplug("QVMPA0001");
        }
    });
    const size_t logFrom = fwtest::DebugLogText().size();
    Click(*window, kIdSetting);
    ASSERT_TRUE(window->WorkerRunning());
    window->OnDeviceChangedMsg(platform::qt::kDeviceRemoveComplete);  // waits for the run's end
    EXPECT_EQ(window->WriterList().topLevelItemCount(), 1);
    WaitForWorker(*window);
    Sleeper().SetOnSleep({});
    ASSERT_TRUE(unplugged);
    EXPECT_TRUE(waitsAfter.empty()) << "the gone writer was waited for " << waitsAfter.size() << " times";
    // The failure is logged as every status report is.
    const std::vector<std::string> reports = StatusReports(logFrom);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), std::string("2 10 ") + kError);

    EXPECT_EQ(Title(*window), std::string(kTitle) + " (Disconnect)");
    ASSERT_EQ(window->WriterList().topLevelItemCount(), 1);
    const auto row = window->WriterList().ItemAt(0);
    EXPECT_EQ(row.status, kError);
    EXPECT_EQ(row.color, kColorRed);
    EXPECT_FALSE(Enabled(*window, kIdSetting));
    EXPECT_TRUE(Enabled(*window, kIdCancel));

    // Another device event leaves the failure in view.
    window->OnDeviceChangedMsg(platform::qt::kDeviceRemoveComplete);
    ASSERT_EQ(window->WriterList().topLevelItemCount(), 1);
    EXPECT_EQ(window->WriterList().ItemAt(0).status, kError);

    // The row that each writer plugged in gets: the failed one's (back on another port, back after
    // another writer, back after a run on it) and the other one's.
    const auto expectRow = [&](const char* what, const std::string& status, uint32_t color) {
        EXPECT_EQ(Title(*window), std::string(kTitle) + " (Connected: 1)") << what;
        ASSERT_EQ(window->WriterList().topLevelItemCount(), 1) << what;
        const auto shown = window->WriterList().ItemAt(0);
        EXPECT_EQ(shown.status, status) << what;
        EXPECT_EQ(shown.color, color) << what;
        EXPECT_TRUE(Enabled(*window, kIdSetting)) << what;
    };
    Replug(*window, "", "QVMPA0001", 1, 2);
    expectRow("back", kError, kColorRed);
    EXPECT_EQ(window->WriterList().ItemAt(0).port, "[Hub 1][Port 2]:");
    Replug(*window, "QVMPA0001", "QVMPB0002", 1, 1);
    expectRow("another writer", CDeviceListCtrl::ReadyText("QVMPB0002"), kColorBlack);
    Replug(*window, "QVMPB0002", "QVMPA0001", 1, 1);
    expectRow("back after another writer", kError, kColorRed);
    Download(*window);
    EXPECT_TRUE(IsSuccess(window->WriterList().ItemAt(0).status)) << window->WriterList().ItemAt(0).status;
    EXPECT_EQ(window->WriterList().ItemAt(0).color, kColorGreen);
    Replug(*window, "QVMPA0001", "QVMPA0001", 1, 1);
    expectRow("back after a run", CDeviceListCtrl::ReadyText("QVMPA0001"), kColorBlack);
}

}  // namespace
