#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/testing/EngineTestSupport.h"
#include "foundation/common/QVDebugLib.h"
#include "platform/testing/SealedFiles.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<fwtest::ProcessSandbox> g_sandbox;

// The whole test program runs in one sandbox whose program folder holds the cipher library, so the
// process-wide decrypter finds it and the debug log is written there. Every setting has its
// built-in default until a test writes the settings file.
class EngineTestEnvironment : public testing::Environment {
public:
    void SetUp() override {
        g_sandbox = std::make_unique<fwtest::ProcessSandbox>("engine_tests", 3, "");
        ASSERT_FALSE(g_sandbox->Root().empty());
        fwtest::InstallBuiltLibrary(FW_CRYPTWELL_LIBRARY);
        C_QVDebugLib::ResetForTesting();
    }
    void TearDown() override { g_sandbox.reset(); }
};

testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new EngineTestEnvironment);

std::string SettingsFile(const TestFolder& folder) {
    WriteFile(folder / "settings.ini", std::string("[Settings]\nCryptwellHeaderKey=") + kTestHeaderKey +
                                           "\nDataFilePassword=" + kTestPassword + "\n");
    return folder / "settings.ini";
}

}  // namespace

fs::path Root() {
    return g_sandbox ? fs::path(g_sandbox->Root()) : fs::path();
}

std::string LogText() {
    return fwtest::DebugLogText();
}

ScopedCipherSettings::ScopedCipherSettings()
    : env_("FUSEWRIGHT_SETTINGS_FILE", SettingsFile(folder_).c_str()) {}

std::string SealedText(const std::string& text, const std::string& password) {
    return platform::SealedDataFile(text, kTestHeaderKey, password);
}

ScopedSettings::ScopedSettings(const std::string& content) {
    WriteFile(g_sandbox->SettingsFile(), content);
}

ScopedSettings::~ScopedSettings() {
    std::error_code ignored;
    fs::remove(g_sandbox->SettingsFile(), ignored);
}

}  // namespace enginetest
