#include "engine/tests/EngineTestSupport.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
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
        char pattern[] = "/tmp/engine_tests.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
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
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

private:
    std::string root_;
};

testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new EngineTestEnvironment);

}  // namespace

TestFolder::TestFolder() {
    char pattern[] = "/tmp/engine_test_folder.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        ADD_FAILURE() << "cannot make a test folder";
    }
    path_ = pattern;
}

TestFolder::~TestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void NoLeftoversTest::TearDown() {
    EXPECT_EQ(PrivateTempEntries(), std::vector<std::string>{}) << "a temporary file was left behind";
}

void WriteFile(const std::string& path, const Bytes& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    ASSERT_TRUE(out.good()) << path;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> PrivateTempEntries() {
    return FolderEntries(platform::PrivateTempDir());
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

Bytes PseudoRandomBytes(size_t size, uint32_t seed) {
    Bytes bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x >> 11);
    }
    return bytes;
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
