/*
 * Sets up a process sandbox before the first test and removes it after the last, and offers
 * helpers for files, settings and the zip tool. SetUp copies the sandbox's settings path into
 * g_settingsFile, which ScopedSettings later writes and removes. ScopedSettings therefore needs a
 * running environment and cannot be used during static initialization.
 */
#include "engine/tests/EngineTestSupport.h"

#include <cstdio>
#include <fstream>
#include <memory>

#include "foundation/common/QVDebugLib.h"
#include "platform/Spawn.h"
#include "platform/TempDir.h"

namespace enginetest {
namespace {

// Empty until the environment's SetUp has run.
std::string g_settingsFile;

class EngineTestEnvironment : public testing::Environment {
public:
    void SetUp() override {
        sandbox_ = std::make_unique<fwtest::ProcessSandbox>("engine_tests", 3, "");
        // An empty root means there is no sandbox to work in, so set-up stops before the path is
        // taken.
        ASSERT_FALSE(sandbox_->Root().empty());
        g_settingsFile = sandbox_->SettingsFile();
        C_QVDebugLib::ResetForTesting();
    }
    void TearDown() override { sandbox_.reset(); }

private:
    std::unique_ptr<fwtest::ProcessSandbox> sandbox_;
};

testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new EngineTestEnvironment);

}  // namespace

void NoLeftoversTest::TearDown() {
    EXPECT_EQ(PrivateTempEntries(), std::vector<std::string>{}) << "a temporary file was left behind";
}

void WriteBytes(const std::string& path, const Bytes& content) {
    fwtest::WriteFile(path, std::string(content.begin(), content.end()));
}

std::vector<std::string> PrivateTempEntries() {
    return fwtest::FolderEntries(platform::PrivateTempDir());
}

ScopedSettings::ScopedSettings(const std::string& content) {
    // The temporary stream closes at the end of this statement, so the content is written before
    // the constructor returns.
    std::ofstream(g_settingsFile, std::ios::trunc) << content;
}

// Removes the file instead of restoring earlier content, so scopes must not be nested: the end of
// an inner one also takes away the outer one's settings.
ScopedSettings::~ScopedSettings() {
    std::remove(g_settingsFile.c_str());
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
