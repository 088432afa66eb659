// An emulated legacy board for the gang tests, reached through the writer command layer or the
// writer agent, with its command log and the waits of the code under test in one trace.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "device/SCSICPApp.h"
#include "emulator/LegacyBoards.h"
#include "engine/testing/EngineTestSupport.h"
#include "platform/base/ByteOrder.h"
#include "platform/base/HexDigits.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/RecordingUi.h"
#include "platform/testing/ScopedEnv.h"

namespace gangtest {

namespace fs = std::filesystem;
inline constexpr char kBoard[] = "QVGANG00001";

// Each test gets one plugged board, and every helper addresses it by the serial kBoard. Commands
// reach the trace by way of the emulator's log, while waits are put there directly by the
// sleeper's hook.
class LegacyBoard : public ::testing::Test {
protected:
    // The emulator folder must exist before LegacyBoards is given it. If plugging fails,
    // GoogleTest skips the test body but still runs TearDown, which then clears a hook that was
    // not set.
    void SetUp() override {
        enginetest::InstallWriterLibraries();
        fs::create_directories(folder_ / "emulator");
        boards_ = std::make_unique<emulator::LegacyBoards>(folder_ / "emulator");
        TheSCSICPApp().ResetForTesting();
        TheSCSICPApp().SetScsiAccessForTesting(std::nullopt);
        emulator::LegacyBoardState board;
        board.serial = kBoard;
        std::string error;
        ASSERT_TRUE(boards_->Plug(board, &error)) << error;
        // Commands logged so far go into the trace before the wait does. Without this Flush a wait
        // would stand ahead of commands sent before it.
        sleeper_.SetOnSleep([this](uint32_t ms) {
            Flush();
            trace_.push_back("sleep " + std::to_string(ms));
        });
    }
    // The hook captures this, so it is removed while the fixture's members are still alive.
    void TearDown() override {
        sleeper_.SetOnSleep(nullptr);
        TheSCSICPApp().ResetForTesting();
    }

    // Starts a new trace: the log so far is not part of it.
    void StartTrace() {
        // The log and seen_ are reset together because seen_ is an index into that log; an old
        // index would hide the first new commands.
        boards_->ClearLog(kBoard);
        seen_ = 0;
        trace_.clear();
    }
    // Commands as "FD0C:1" (the state), "FD37@0x100" (OTP program start), else "FDxx"; waits as
    // "sleep N", in the order they happened.
    std::vector<std::string> Trace() {
        Flush();
        return trace_;
    }
    // The enabled mask goes into the first two bytes of the Setting area, low byte first, so
    // 0x0103 is written as 03 01. The failing mask is emulator state instead. A failed write
    // returns before that state is changed.
    void SetChips(uint16_t enabled, uint16_t failing, bool checkOnAny = false) {
        uint8_t block[2];
        base::StoreLe16(block, enabled);
        ASSERT_TRUE(boards_->WriteMemory(kBoard, emulator::LegacyArea::Setting, 0, 0, block, 2));
        boards_->Change(kBoard, [&](emulator::LegacyBoardState& s) {
            s.failingChips = failing;
            s.checkOnAnyFailedChip = checkOnAny;
        });
    }
    // A failed assertion here ends only this helper, and the calling test runs on.
    void Otp(unsigned chip, uint32_t offset, const enginetest::Bytes& bytes) {
        ASSERT_TRUE(boards_->WriteMemory(kBoard, emulator::LegacyArea::Otp, chip, offset, bytes.data(), bytes.size()));
    }
    enginetest::Bytes Setting() {
        enginetest::Bytes block(512);
        EXPECT_TRUE(boards_->ReadMemory(kBoard, emulator::LegacyArea::Setting, 0, 0, block.data(), 512));
        return block;
    }
    // Gives the complete command bytes without waits. It reads the log afresh and leaves seen_
    // alone, so calling it does not disturb Trace().
    std::vector<enginetest::Bytes> Commands() {
        std::vector<enginetest::Bytes> out;
        for (const auto& entry : boards_->ReadLog(kBoard)) {
            out.emplace_back(entry.cdb.begin(), entry.cdb.end());
        }
        return out;
    }

    // Declaration order matters from here on: the environment variable and the board emulator use
    // folder_, and the sleeper and the scoped objects refer to members declared above them.
    // Destruction runs in reverse.
    enginetest::TestFolder folder_{"engine-gang"};
    fwtest::ScopedEnv emulatorRoot_{"FUSEWRIGHT_EMULATOR", (folder_ / "emulator").c_str()};
    enginetest::ScopedSettings settings_{"[Settings]\nDeviceAccessCode=Gang-Test-Code-00001\n"};
    std::unique_ptr<emulator::LegacyBoards> boards_;
    platform::FakeClock clock_;
    platform::RecordingSleeper sleeper_{&clock_};
    platform::ScopedClock useClock_{clock_};
    platform::ScopedSleeper useSleeper_{sleeper_};
    platform::RecordingUi ui_;
    platform::ScopedUiService useUi_{ui_};

private:
    // Appends only the log entries from seen_ on, so repeated calls add nothing twice. A command
    // starting FD 37 00 00 01 00 becomes "FD37@0x100", its start being read big-endian from byte
    // 2.
    void Flush() {
        const auto log = boards_->ReadLog(kBoard);
        for (; seen_ < log.size(); ++seen_) {
            const auto& cdb = log[seen_].cdb;
            std::string text = base::HexUpper(cdb[0], 2) + base::HexUpper(cdb[1], 2);
            if (cdb[0] == 0xFD && cdb[1] == 0x0C) {
                text += ":" + std::to_string(cdb[2]);
            } else if (cdb[0] == 0xFD && cdb[1] == 0x37) {
                // The longest text, "@0x" with eight digits and the terminator, takes 12 of the 16
                // bytes.
                char start[16];
                std::snprintf(start, sizeof start, "@0x%X", static_cast<unsigned>(base::LoadBe32(cdb.data() + 2)));
                text += start;
            }
            trace_.push_back(text);
        }
    }

    // Number of log entries already turned into trace lines.
    size_t seen_ = 0;
    std::vector<std::string> trace_;
};

}  // namespace gangtest
