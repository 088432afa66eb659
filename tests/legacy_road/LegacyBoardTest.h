// A fixture with a private emulator root in which tests plug legacy boards, reached by the device
// layer through the emulated boards' library in the build's bin/, as in the installation. The
// access code comes from a private settings file; waits are recorded, never slept.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "device/SCSICPApp.h"
#include "device/USBWriter.h"
#include "emulator/LegacyBoards.h"
#include "platform/Module.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/RecordingUi.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TestFolder.h"

namespace legacy_road {

using Bytes = std::vector<uint8_t>;

inline constexpr char kAccessCode[] = "Legacy-Test-Code-042";

class LegacyBoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = folder_.Path();
        std::filesystem::create_directories(root_ + "/emulator");
        const std::string settings = root_ + "/settings.ini";
        std::ofstream(settings) << "[Settings]\nDeviceAccessCode=" << kAccessCode << "\n";
        env_.emplace_back(
            std::make_unique<fwtest::ScopedEnv>("FUSEWRIGHT_EMULATOR", (root_ + "/emulator").c_str()));
        env_.emplace_back(
            std::make_unique<fwtest::ScopedEnv>("FUSEWRIGHT_REGISTRY_DIR", (root_ + "/registry").c_str()));
        env_.emplace_back(std::make_unique<fwtest::ScopedEnv>("FUSEWRIGHT_SETTINGS_FILE", settings.c_str()));
        platform::OverrideProgramPathForTesting(std::string(FW_BIN_DIR) + "/Fusewright");
        TheSCSICPApp().ResetForTesting();
        TheSCSICPApp().SetScsiAccessForTesting(std::nullopt);
        boards_ = std::make_unique<emulator::LegacyBoards>(root_ + "/emulator");
    }
    void TearDown() override {
        writer_.reset();
        boards_.reset();
        TheSCSICPApp().ResetForTesting();
        platform::OverrideProgramPathForTesting("");
        env_.clear();
    }

    // A tools board "USB-ALL-WRITER" unless changed.
    static emulator::LegacyBoardState Board(const std::string& serial) {
        emulator::LegacyBoardState b;
        b.serial = serial;
        return b;
    }
    void Plug(const emulator::LegacyBoardState& board) {
        std::string error;
        ASSERT_TRUE(boards_->Plug(board, &error)) << error;
    }

    // The command blocks a board received since the last clear.
    std::vector<Bytes> Commands(const std::string& serial) {
        std::vector<Bytes> out;
        for (const auto& entry : boards_->ReadLog(serial))
            out.emplace_back(entry.cdb.begin(), entry.cdb.end());
        return out;
    }

    // A vendor block from its bytes 0-13; 'Q','V' in 14-15.
    static Bytes Cdb(std::initializer_list<uint8_t> head) {
        Bytes cdb(16, 0);
        std::copy(head.begin(), head.end(), cdb.begin());
        cdb[14] = 'Q';
        cdb[15] = 'V';
        return cdb;
    }

    // Unlocks internal mode and sets the filter of the all-writer boards.
    static void Unlock() {
        ASSERT_EQ(device::SetPassword(kAccessCode), 0u);
        const char vendor[] = "QUORVAN";
        const char product[] = "USB-ALL-WRITER";
        device::SetVendorProductFilter(reinterpret_cast<const uint8_t*>(vendor), 7,
                                       reinterpret_cast<const uint8_t*>(product), 15);
    }

    std::string ListText(uint32_t* result) {
        uint32_t size = 0;
        *result = device::GetDeviceList(nullptr, &size);
        if (*result != 5)
            return {};
        std::string text(size, '\0');
        *result = device::GetDeviceList(text.data(), &size);
        text.resize(text.size() - 1);
        return text;
    }

    C_USBWriter& Writer() {
        if (!writer_)
            writer_ = std::make_unique<C_USBWriter>();
        return *writer_;
    }

    fwtest::TestFolder folder_{"fw-legacy-road"};
    std::vector<std::unique_ptr<fwtest::ScopedEnv>> env_;
    std::string root_;
    std::unique_ptr<emulator::LegacyBoards> boards_;
    std::unique_ptr<C_USBWriter> writer_;
    platform::FakeClock clock_;
    platform::RecordingSleeper sleeper_{&clock_};
    platform::ScopedClock useClock_{clock_};
    platform::ScopedSleeper useSleeper_{sleeper_};
    platform::RecordingUi ui_;
    platform::ScopedUiService useUi_{ui_};
};

}  // namespace legacy_road
