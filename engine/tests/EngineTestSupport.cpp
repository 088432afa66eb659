#include "engine/tests/EngineTestSupport.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "foundation/common/QVDebugLib.h"
#include "platform/Module.h"
#include "platform/Registry.h"
#include "platform/Spawn.h"
#include "platform/TempDir.h"

namespace enginetest {
namespace {

std::string g_settingsFile;

class EngineTestEnvironment : public testing::Environment {
public:
    void SetUp() override {
        folder_ = std::make_unique<fwtest::TestFolder>("engine_tests");
        ASSERT_FALSE(folder_->Path().empty());
        root_ = folder_->Path();
        setenv("FUSEWRIGHT_REGISTRY_DIR", (root_ + "/registry").c_str(), 1);
        // No settings file: every setting has its built-in default until a test writes one.
        g_settingsFile = root_ + "/settings.ini";
        setenv("FUSEWRIGHT_SETTINGS_FILE", g_settingsFile.c_str(), 1);
        std::filesystem::create_directories(root_ + "/program");
        platform::OverrideProgramPathForTesting(root_ + "/program/engine_tests");
        ASSERT_TRUE(
            platform::RegSetDword(platform::Hive::CurrentUser, "SOFTWARE\\Quorvane", "DEBUGLEVEL", 3));
        C_QVDebugLib::ResetForTesting();
    }
    void TearDown() override {
        platform::OverrideProgramPathForTesting("");
        folder_.reset();
    }

private:
    std::unique_ptr<fwtest::TestFolder> folder_;
    std::string root_;
};

testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new EngineTestEnvironment);

}  // namespace

void NoLeftoversTest::TearDown() {
    EXPECT_EQ(PrivateTempEntries(), std::vector<std::string>{}) << "a temporary file was left behind";
}

void WriteBytes(const std::string& path, const Bytes& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    ASSERT_TRUE(out.good()) << path;
}

std::vector<std::string> PrivateTempEntries() {
    return fwtest::FolderEntries(platform::PrivateTempDir());
}

ScopedSettings::ScopedSettings(const std::string& content) {
    std::ofstream(g_settingsFile, std::ios::trunc) << content;
}

ScopedSettings::~ScopedSettings() {
    std::remove(g_settingsFile.c_str());
}

std::string LogText() {
    C_QVDebugLib* log = C_QVDebugLib::Instance();
    if (log == nullptr) {
        return {};
    }
    std::ifstream in(log->LogPath(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Bytes BytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

bool RunZip(const std::vector<std::string>& arguments, const std::string& folder) {
    std::vector<std::string> argv{"zip", "-q"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    platform::SpawnOptions options;
    options.workingFolder = folder;
    options.captureOutput = true;
    const platform::SpawnResult result = platform::Spawn(argv, options);
    EXPECT_TRUE(result.started) << result.error;
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.started && result.exitCode == 0;
}

}  // namespace enginetest
