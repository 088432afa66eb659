// The worker runs against emulated writers: "Setting" programs one writer after another with the
// package, each row ending with the run's result; the firmware upgrade that a mismatching writer
// starts; the read-back's file dialog; and a close asked for while a run works.
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/DownloadImage.h"
#include "engine/FusewrightAgent.h"
#include "engine/WriterProcess.h"
#include "fusewright_mp/tests/MPWindowFixture.h"
#include "platform/base/ByteOrder.h"
#include "platform/qt/DeviceEventSource.h"
#include "platform/testing/Files.h"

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
        if (!gone.empty()) {
            Writers().Unplug(gone);
            window.OnDeviceChangedMsg(platform::qt::kDeviceRemoveComplete);
        }
        ASSERT_TRUE(Plug(serial, hub, port));
        window.OnDeviceChangedMsg(platform::qt::kDeviceArrival);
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
    for (const Case& c : cases) {
        ui_.AnswerDialog(c.path);
        Click(*window, kIdReadSetting);
        WaitForWorker(*window);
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

TEST_F(MPRuns, UnplugDuringADownload) {
    ASSERT_TRUE(Plug("QVMPA0001"));
    auto window = Open();
    Click(*window, kIdSetting);
    ASSERT_TRUE(window->WorkerRunning());
    Writers().Unplug("QVMPA0001");
    window->OnDeviceChangedMsg(platform::qt::kDeviceRemoveComplete);  // waits for the run's end
    EXPECT_EQ(window->WriterList().topLevelItemCount(), 1);
    WaitForWorker(*window);
    EXPECT_EQ(Title(*window), std::string(kTitle) + " (Disconnect)");
    EXPECT_EQ(window->WriterList().topLevelItemCount(), 0);
    EXPECT_TRUE(window->WriterList().Rows().empty());
}

}  // namespace
