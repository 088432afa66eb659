// The fixture of the tests that build the main window: the sample installation (DeviceInfo,
// Firmware, the device-agent libraries and the serial-number generator, its sealed bodies readable
// under the test settings) in the sandbox's program folder, an emulator root with no writer
// plugged, a fresh program INI file, the version V1.0.43 and a recording UI service.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "emulator/Emulator.h"
#include "emulator/WriterMemory.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/process/WriterProcess.h"
#include "fusewright/testing/FusewrightTestEnvironment.h"
#include "fusewright/testing/PrivateFolderFiles.h"
#include "fusewright/window/FusewrightDlg.h"
#include "platform/Module.h"
#include "platform/Profile.h"
#include "platform/base/ByteOrder.h"
#include "platform/testing/ProcessSandbox.h"
#include "platform/testing/RecordingUi.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TestFolder.h"

namespace fwtests {

// The writer ID a writer set up at the factory carries in these tests.
inline constexpr char kFactoryWriterID[] = "LINE-7 WRITER";

// The sector offset a writer set up with the sample boot header keeps.
inline uint32_t SampleBootHeaderOffset() {
    std::ifstream file(ProgramFolder() + "DeviceInfo/BootHeader.bin", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    return bytes.size() >= 0x114 ? base::LoadLe32(bytes.data() + 0x110) : 0;
}

// Plugs a calibrated writer with its ID at the sample boot header's sector offset, as the factory
// leaves it, changed as asked before it is plugged. False when it cannot be plugged.
inline bool PlugFactoryWriter(emulator::Emulator& emulator, const std::string& serial,
                              const std::function<void(emulator::WriterState&)>& change = {}) {
    emulator::WriterState state;
    state.serial = serial;
    state.sectorOffset = SampleBootHeaderOffset();
    if (change) {
        change(state);
    }
    return emulator.PlugWithState(state) &&
           emulator.WriteMemory(serial, emulator::kMemFlash, emulator::kUserAreaAddress,
                                reinterpret_cast<const uint8_t*>(kFactoryWriterID),
                                std::strlen(kFactoryWriterID));
}

// The program file name a configuration file records and the program's bytes, as a fresh window's
// load reads them (the copy the load extracts goes again); an empty name when it does not load.
inline std::pair<std::string, std::vector<uint8_t>> RecordedProgram(const std::string& path) {
    CFusewrightDlg reader;
    C_CLString body, fileName;
    uint32_t type = 0;
    if (reader.WriterProcess()->LoadWriterConfiguration(C_CLString(path), body, fileName, type, C_CLString(),
                                                        0) != 0) {
        return {};
    }
    const std::string extracted(reader.Agent()->GetFilePath());
    std::vector<uint8_t> bytes = ReadAll(extracted);
    std::remove(extracted.c_str());
    return {std::string(fileName), bytes};
}

// A body description file in the sandbox's DeviceInfo folder, a plain copy of another one there,
// for one test: changed key by key, removed when it goes.
class SandboxBody {
public:
    SandboxBody(const std::string& name, const std::string& from)
        : path_(ProgramFolder() + "DeviceInfo/" + name + ".dev") {
        std::filesystem::copy_file(ProgramFolder() + "DeviceInfo/" + from + ".dev", path_,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    ~SandboxBody() { std::filesystem::remove(path_); }
    SandboxBody(const SandboxBody&) = delete;
    SandboxBody& operator=(const SandboxBody&) = delete;

    void Set(const char* section, const char* key, const char* value) const {
        platform::WritePrivateProfileString(section, key, value, path_.c_str());
    }

private:
    std::string path_;
};

// Puts the sample body's description into the sandbox's DeviceInfo folder, sealed from its text
// under the test settings, so that the sandbox reads it.
inline void SealSampleBody(const std::filesystem::path& text) {
    std::ifstream in(text, std::ios::binary);
    const std::string plain{std::istreambuf_iterator<char>(in), {}};
    std::ofstream(ProgramFolder() + "DeviceInfo/" + text.filename().string(),
                  std::ios::binary | std::ios::trunc)
        << Sealed(plain);
}

// ZT200A readable in the sandbox for one test, as an installation reads it: its description sealed
// under the test settings; the installed file, which the sandbox cannot read, back when it goes.
class ReadableZT200A {
public:
    ReadableZT200A() {
        std::filesystem::copy_file(path_, kept_.Path() + "/ZT200A.dev");
        SealSampleBody(std::string(FW_SAMPLE_SOURCE) + "/Sealed/ZT200A.dev");
    }
    ~ReadableZT200A() {
        std::filesystem::copy_file(kept_.Path() + "/ZT200A.dev", path_,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    ReadableZT200A(const ReadableZT200A&) = delete;
    ReadableZT200A& operator=(const ReadableZT200A&) = delete;

private:
    const std::string path_ = ProgramFolder() + "DeviceInfo/ZT200A.dev";
    fwtest::TestFolder kept_;
};

class WindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        namespace fs = std::filesystem;
        const std::string folder = ProgramFolder();
        for (const char* sub : {"DeviceInfo", "Firmware"}) {
            fs::copy(std::string(FW_BIN_DIR) + "/" + sub, folder + sub,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        }
        // The installation seals its bodies under the built-in settings; the sandbox reads data
        // files under its test settings, so the bodies are sealed again from their text. ZT200A
        // stays as installed: the tests take it for a body the sandbox cannot read.
        for (const fs::directory_entry& body :
             fs::directory_iterator(std::string(FW_SAMPLE_SOURCE) + "/Sealed")) {
            if (body.path().filename() != "ZT200A.dev") {
                SealSampleBody(body.path());
            }
        }
        // Once per program: a library another suite's window has loaded must not be rewritten
        // under its mapping.
        for (const char* library : {"libQuorvUsbLib.so", "libQuorvUsbLibEx.so"}) {
            fwtest::InstallBuiltLibrary(std::string(FW_BIN_DIR) + "/" + library);
        }
        // The serial-number generator beside the main program, which its INI file names.
        fwtest::InstallBuiltLibrary(std::string(FW_BIN_DIR) + "/Serialforge");
    }
    WindowTest() : emulator_("FUSEWRIGHT_EMULATOR", emulatorRoot_.Path().c_str()), useUi_(ui_) {
        static const platform::VersionRecord version{true, 1, 0, 43, 0, ""};
        platform::OverrideFileVersionForTesting(&version);
        ini_ = ProgramFolder() + "DeviceInfo/Fusewright.ini";
        std::filesystem::copy_file(std::string(FW_BIN_DIR) + "/DeviceInfo/Fusewright.ini", ini_,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    ~WindowTest() override { platform::OverrideFileVersionForTesting(nullptr); }

    bool Enabled(CFusewrightDlg& dlg, int id) {
        return dlg.Action(id) != nullptr && dlg.Action(id)->isEnabled();
    }
    bool Checked(CFusewrightDlg& dlg, int id) {
        return dlg.Action(id) != nullptr && dlg.Action(id)->isChecked();
    }

    // First made and last gone: what a test leaves in the private folder is gone before the next.
    fwtests::PrivateFilesRemovedAfter privateFiles_;
    fwtest::TestFolder emulatorRoot_;
    fwtest::ScopedEnv emulator_;
    platform::RecordingUi ui_;
    platform::ScopedUiService useUi_;
    std::string ini_;
};

}  // namespace fwtests
