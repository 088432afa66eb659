// The fixture of the main window's writer runs: the window with one writer as the factory leaves
// it, the sample ZT100A with an image loaded through the Load File command, a fake clock, a silent
// progress window, and readers of the writer's flash and command log. The expected addresses
// follow the sample installation: the boot header's user-area sector offset is 0x80, and parts lie
// on 64 KB boundaries from sector 128 in the order of the [APPPART] slots.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "emulator/Emulator.h"
#include "engine/agent/FusewrightAgent.h"
#include "fusewright/support/ProgressAgent.h"
#include "fusewright/testing/SetUpText.h"
#include "fusewright/testing/WindowTestFixture.h"
#include "fusewright/window/FusewrightDlg.h"
#include "platform/Profile.h"
#include "platform/base/ByteOrder.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/TestFolder.h"

namespace fwtests {

using Bytes = std::vector<uint8_t>;

inline constexpr char kSerial[] = "QVDL0001";
inline constexpr uint32_t kOffset = 0x80;  // the sample boot header's user-area sector offset

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes Pattern(size_t size, uint8_t seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 9));
    }
    return bytes;
}

// An 18 KB image for the sample ZT100A: its reserved area and its option block blank.
inline Bytes Zt100Image(uint8_t seed) {
    Bytes image = Pattern(0x4800, seed);
    std::fill(image.begin() + 0x47C0, image.end(), 0xFF);
    return image;
}

// Writes the progress window would show go nowhere.
inline fusewright::ProgressFunctions Silent() {
    return {[](const char*) {}, [](int32_t) -> int32_t { return 0; }, [](const char*) {}};
}

class WriterRuns : public WindowTest {
protected:
    // Plain images are asked for their body-information record.
    static void SetUpTestSuite() {
        WindowTest::SetUpTestSuite();
        std::filesystem::copy_file(std::string(FW_BIN_DIR) + "/libIdeprobe.so",
                                   ProgramFolder() + "libIdeprobe.so",
                                   std::filesystem::copy_options::skip_existing);
    }
    WriterRuns() { EXPECT_TRUE(PlugFactoryWriter(emu_, kSerial)); }
    ~WriterRuns() override { std::filesystem::remove(subFirmware_); }
    // The window with its writer listed; what the start-up's writer list sent is not looked at.
    void Show() {
        dlg_.show();
        ASSERT_EQ(dlg_.WriterCount(), 1);
        ASSERT_TRUE(emu_.ClearLog(kSerial));
    }
    // The sample body (or another) with an image loaded through the Load File command, from a
    // file of that extension.
    void LoadImage(const Bytes& image, const char* body = "ZT100A", const char* extension = ".bin") {
        ASSERT_EQ(dlg_.ChangeBodySetting(body, 1, 1), 0u);
        dlg_.OnMenuBtnOperationMode(fusewright::ID_MODE_A);
        const std::string path = folder_.Path() + "/image" + std::to_string(images_++) + extension;
        WriteBytes(path, image);
        ui_.AnswerDialog(path);
        dlg_.Action(fusewright::ID_LOAD_FILE)->trigger();
        ASSERT_EQ(std::string(dlg_.Agent()->GetFilePath()), path)
            << (ui_.Messages().empty() ? "" : ui_.Messages().back().text);
        // The first configuration-data part is part of every download.
        const std::string config = folder_.Path() + "/config.bin";
        WriteBytes(config, Pattern(600, 7));
        dlg_.Agent()->SetConfigurationData0FilePath(C_CLString(config));
    }
    // Through the toolbar command, or as the hot key does it, whatever the command's state.
    void Download(bool command = true) {
        ui_.Clear();
        if (command) {
            dlg_.Action(fusewright::ID_STANDALONE_SETTING)->trigger();
        } else {
            dlg_.OnBtnProgram();
        }
    }
    std::string LastText() { return ui_.Messages().empty() ? "" : ui_.Messages().back().text; }
    // A saved configuration loaded as the window loads one, with no rule of the load refusing any
    // of it, and downloaded into the writer erased as far as a download writes, so that its every
    // byte shows: what the download wrote.
    Bytes LoadAndDownload(const std::string& saved) {
        ui_.Clear();
        EXPECT_EQ(dlg_.OnLoadSettingConfFile(C_CLString(saved)), 0u);
        for (const auto& m : ui_.Messages()) {
            EXPECT_EQ(m.text.find("not allowed"), std::string::npos) << m.text;
        }
        const Bytes erased(kWrittenSize, 0xFF);
        EXPECT_TRUE(emu_.WriteMemory(kSerial, 6, 0, erased.data(), kWrittenSize));
        Download();
        EXPECT_EQ(LastText().rfind("Fusewright download success!!", 0), 0u) << LastText();
        return Flash(0, kWrittenSize);
    }
    Bytes Flash(uint64_t address, uint32_t size) {
        Bytes out(size);
        EXPECT_TRUE(emu_.ReadMemory(kSerial, 6, address, out.data(), size));
        return out;
    }
    Bytes Header() { return Flash(uint64_t{kOffset} * 512, 512); }
    // The decoded commands of the writer's log that change its memories or run its steps (the
    // writer list's identification probe, which only reads, is not counted).
    std::vector<emulator::LogEntry> Traffic(const char* serial = kSerial) {
        std::vector<emulator::LogEntry> traffic;
        for (const auto& e : emu_.ReadLog(serial)) {
            const bool memory =
                e.cdb[0] == 0xFF && (e.cdb[1] == 0x2A || e.cdb[1] == 0x20 || e.cdb[1] == 0x51 ||
                                     e.cdb[1] == 0xFF || e.cdb[1] == 0xFE);
            if (memory || (e.cdb[0] == 0xF8 && e.decoded.rfind("PROBE", 0) != 0)) {
                traffic.push_back(e);
            }
        }
        return traffic;
    }
    void SetSlots(const std::vector<std::pair<int, const char*>>& partSlots) {
        for (const auto& [slot, name] : partSlots) {
            char key[16];
            std::snprintf(key, sizeof key, "PART_%02d", slot);
            const std::string value = std::string(name) + ",0x20,0x20";
            platform::WritePrivateProfileString("APPPART", key, value.c_str(), ini_.c_str());
        }
    }

    // The sample ZT100A has no sub firmware of its own, which a download needs for MULTI_BIN_0;
    // it lives as long as the test.
    const std::string subFirmware_ = [] {
        const std::string path = ProgramFolder() + "Firmware/ZT100A_Sub.bin";
        WriteBytes(path, Pattern(3000, 11));
        return path;
    }();
    platform::FakeClock clock_;
    platform::RecordingSleeper sleeper_{&clock_};
    platform::ScopedClock useClock_{clock_};
    platform::ScopedSleeper useSleeper_{sleeper_};
    fusewright::ScopedProgressFunctions silent_{Silent()};
    emulator::Emulator emu_{emulatorRoot_.Path()};
    fwtest::TestFolder folder_;
    int images_ = 0;
    CFusewrightDlg dlg_;
};

}  // namespace fwtests
