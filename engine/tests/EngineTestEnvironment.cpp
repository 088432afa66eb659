/*
 * Gives the test process a temporary folder of its own and points the program path, the registry
 * and the settings file into it before the first test, then deletes it after the last. The paths
 * derive from g_root, which is empty until SetUp has run. ScopedCipherSettings redirects the
 * settings path to a file with the test key and password, which SealedText uses by default.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "engine/tests/EngineTestSupport.h"
#include "foundation/common/QVDebugLib.h"
#include "platform/Module.h"
#include "platform/Registry.h"
#include "platform/testing/SealedFiles.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;

fs::path g_root;

// A program folder of its own holding the cipher library, so the process-wide decrypter finds
// it and the debug log is written there; the registry and settings files live beside it.
class EngineTestEnvironment : public testing::Environment {
public:
    void SetUp() override {
        char pattern[] = "/tmp/engine_tests.XXXXXX";
        // mkdtemp replaces the X characters in place, so pattern must be a writable array and
        // holds the real name afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        g_root = pattern;
        fs::create_directories(g_root / "program");
        fs::copy_file(FW_CRYPTWELL_LIBRARY, g_root / "program" / "libCryptwell.so");
        platform::OverrideProgramPathForTesting((g_root / "program" / "engine_tests").string());
        setenv("FUSEWRIGHT_REGISTRY_DIR", (g_root / "registry").c_str(), 1);
        // Nothing here creates this file; only its path is set.
        setenv("FUSEWRIGHT_SETTINGS_FILE", (g_root / "no-settings.ini").c_str(), 1);
        ASSERT_TRUE(
            platform::RegSetDword(platform::Hive::CurrentUser, "SOFTWARE\\Quorvane", "DEBUGLEVEL", 3));
        C_QVDebugLib::ResetForTesting();
    }
    void TearDown() override {
        platform::OverrideProgramPathForTesting("");
        // With an error code, a failed removal neither throws nor fails the run.
        std::error_code ignored;
        fs::remove_all(g_root, ignored);
    }
};

// Registered during static initialization; GoogleTest takes ownership and deletes the object.
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new EngineTestEnvironment);

}  // namespace

const fs::path& Root() {
    return g_root;
}

std::string LogText() {
    C_QVDebugLib* log = C_QVDebugLib::Instance();
    return log != nullptr ? ReadFile(log->LogPath()) : std::string();
}

namespace {

std::string SettingsFile(const TestFolder& folder) {
    WriteFile(folder / "settings.ini", std::string("[Settings]\nCryptwellHeaderKey=") + kTestHeaderKey +
                                           "\nDataFilePassword=" + kTestPassword + "\n");
    return folder / "settings.ini";
}

}  // namespace

// folder_ is declared before env_, so it already exists when SettingsFile writes into it.
ScopedCipherSettings::ScopedCipherSettings()
    : env_("FUSEWRIGHT_SETTINGS_FILE", SettingsFile(folder_).c_str()) {}

std::string SealedText(const std::string& text, const std::string& password) {
    return platform::SealedDataFile(text, kTestHeaderKey, password);
}

}  // namespace enginetest
