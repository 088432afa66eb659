// A fixture with one emulated writer plugged in a private emulator root and a C_USBWriter that
// reaches it through libQuorvUsbLibEx.so from the build's bin/, as in the installation. Message
// boxes and waits are recorded, never shown or slept.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "device/USBWriter.h"
#include "emulator/Emulator.h"
#include "platform/Module.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/RecordingUi.h"
#include "platform/testing/TestFolder.h"

namespace writer_road {

using Bytes = std::vector<uint8_t>;

class EmulatedWriterTest : public ::testing::Test {
protected:
    explicit EmulatedWriterTest(std::string serial, uint16_t hub = 1, uint16_t port = 1)
        : serial_(std::move(serial)), hub_(hub), port_(port) {}

    void SetUp() override {
        ASSERT_FALSE(folder_.Path().empty());
        root_ = folder_.Path();
        std::filesystem::create_directories(root_ + "/emulator");
        setenv("FUSEWRIGHT_EMULATOR", (root_ + "/emulator").c_str(), 1);
        setenv("FUSEWRIGHT_REGISTRY_DIR", (root_ + "/registry").c_str(), 1);
        platform::OverrideProgramPathForTesting(std::string(FW_BIN_DIR) + "/Fusewright");
        emulator_ = std::make_unique<emulator::Emulator>(root_ + "/emulator");
        emulator::WriterIdentity id;
        id.serial = serial_;
        id.hub = hub_;
        id.port = port_;
        ASSERT_TRUE(emulator_->Plug(id));
        writer_ = std::make_unique<C_USBWriter>();
        writer_->SetFusewrightVidPid();
        ASSERT_EQ(writer_->GetFusewrightDeviceCount(), 1);
        emulator_->ClearLog(serial_);
    }
    void TearDown() override {
        writer_.reset();
        emulator_.reset();
        platform::OverrideProgramPathForTesting("");
        unsetenv("FUSEWRIGHT_EMULATOR");
        unsetenv("FUSEWRIGHT_REGISTRY_DIR");
    }

    // The command blocks the writer received since the last clear.
    std::vector<Bytes> Commands() {
        std::vector<Bytes> out;
        for (const auto& entry : emulator_->ReadLog(serial_))
            out.emplace_back(entry.cdb.begin(), entry.cdb.end());
        return out;
    }

    const std::string serial_;
    const uint16_t hub_, port_;
    fwtest::TestFolder folder_{"fw-writer-road"};
    std::string root_;
    std::unique_ptr<emulator::Emulator> emulator_;
    std::unique_ptr<C_USBWriter> writer_;
    platform::FakeClock clock_;
    platform::RecordingSleeper sleeper_{&clock_};  // every wait moves the clock on
    platform::ScopedClock useClock_{clock_};
    platform::ScopedSleeper useSleeper_{sleeper_};
    platform::RecordingUi ui_;
    platform::ScopedUiService useUi_{ui_};
};

}  // namespace writer_road
