// The fixture of the engine tests that talk to emulated writers: a test folder holding the
// emulator's root (named by FUSEWRIGHT_EMULATOR for the writer library), the writer libraries in
// the program folder, a fresh device layer before and after each test, and a fake clock and
// sleeper so that the protocol's pauses cost nothing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>

#include "device/SCSICPApp.h"
#include "emulator/Emulator.h"
#include "engine/testing/EngineTestSupport.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/ScopedEnv.h"

namespace enginetest {

class EmulatedWriterTest : public ::testing::Test {
protected:
    explicit EmulatedWriterTest(const char* folderName)
        : folder_(folderName), emulatorRoot_("FUSEWRIGHT_EMULATOR", (folder_ / "emulator").c_str()) {
        InstallWriterLibraries();
        std::filesystem::create_directories(folder_ / "emulator");
        emulator_ = std::make_unique<emulator::Emulator>(folder_ / "emulator");
        TheSCSICPApp().ResetForTesting();
    }
    ~EmulatedWriterTest() override { TheSCSICPApp().ResetForTesting(); }

    // Plugs a writer with that serial number at the hub and port.
    bool Plug(const char* serial, uint16_t hub = 1, uint16_t port = 1) {
        emulator::WriterIdentity id;
        id.serial = serial;
        id.hub = hub;
        id.port = port;
        return emulator_->Plug(id);
    }

    TestFolder folder_;
    fwtest::ScopedEnv emulatorRoot_;
    std::unique_ptr<emulator::Emulator> emulator_;
    platform::FakeClock clock_;
    platform::RecordingSleeper sleeper_{&clock_};
    platform::ScopedClock useClock_{clock_};
    platform::ScopedSleeper useSleeper_{sleeper_};
};

}  // namespace enginetest
