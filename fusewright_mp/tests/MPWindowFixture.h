// The mass-production window over a package laid out in the test program's program folder (the
// sample reference set's ZT100A body, firmware and boot files, a program file, a package header
// made from the files) and emulated writers. The package configuration is filled into the agent
// by the test's loader.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emulator/Emulator.h"
#include "fusewright_mp/FusewrightMPDlg.h"
#include "fusewright_mp/tests/MPWindowDriver.h"
#include "platform/Clock.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/RecordingUi.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TestFolder.h"

namespace mptest {

inline constexpr char kBody[] = "ZT100A";
inline constexpr char kTitle[] = "Fusewright for Mass Production";

// A message box and file-dialog service that records like RecordingUi and lets a test act while
// a box or dialog is up (on the user-interface thread).
class HookedUi final : public platform::UiService {
public:
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
    std::optional<std::string> FileDialog(const platform::FileDialogRequest& request) override;
    std::vector<platform::RecordingUi::Message> Messages() const { return recorder->Messages(); }
    std::vector<std::string> Texts() const;
    void AnswerDialog(std::optional<std::string> path) { recorder->AnswerDialog(std::move(path)); }
    // Forgets what was recorded and the hooks.
    void Reset();

    std::unique_ptr<platform::RecordingUi> recorder = std::make_unique<platform::RecordingUi>();
    std::function<void()> onBox;
    std::function<void()> onDialog;
};

// What the package configuration puts into the agent.
struct PackageSetup {
    std::string bodyName = kBody;
    bool programFile = true, program = true, verify = true, upload = false;
    std::string oldWriterId, newWriterId, password, logoName;
};

class MPWindowTest : public ::testing::Test {
protected:
    MPWindowTest();
    ~MPWindowTest() override;

    static std::string Folder();  // the package folder, with its trailing '/'
    // A fresh package, no writers, the default set-up and nothing recorded.
    void Reset();
    // The package header made from the files as they are now.
    void WriteHeader();
    Bytes Program() const { return program_; }

    bool Plug(const std::string& serial, uint16_t hub = 1, uint16_t port = 1);
    emulator::Emulator& Writers() { return *emulator_; }

    // The window, made and shown; its start-up has run. Without the test's loader the window
    // reads the package's DOWNLOADDATA.hdb itself.
    std::unique_ptr<CFusewrightMPDlg> Open(bool testLoader = true);
    // A package configuration as the export writes it: the set-up of the package's body with the
    // program file, Program and Verify, changed as the test asks; the header follows it.
    void WritePackageConfiguration(const std::function<void(C_FusewrightAgent&)>& change = {});
    // What the writer's flash holds, in sectors of memory type 0x83.
    Bytes Flash(const std::string& serial, uint32_t sector, uint32_t size) {
        return mptest::Flash(*emulator_, serial, sector, size);
    }

    // Every wait of the code under test goes here and moves the fake clock.
    platform::RecordingSleeper& Sleeper() { return sleeper_; }

    PackageSetup setup_;
    HookedUi ui_;

private:
    void LayOutPackage();

    fwtest::TestFolder emulatorRoot_{"mp-writers"};
    fwtest::ScopedEnv emulatorEnv_;
    std::unique_ptr<emulator::Emulator> emulator_;
    platform::FakeClock clock_;
    platform::RecordingSleeper sleeper_{&clock_};
    platform::ScopedClock useClock_{clock_};
    platform::ScopedSleeper useSleeper_{sleeper_};
    platform::ScopedUiService useUi_{ui_};
    Bytes program_;
};

}  // namespace mptest
