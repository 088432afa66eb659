#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "device/tests/TestSupport.h"
#include "foundation/common/QVDebugLib.h"
#include "platform/Module.h"
#include "platform/Registry.h"
#include "platform/testing/TestFolder.h"

namespace devtest {
namespace {

class DeviceTestEnvironment : public testing::Environment {
public:
    void SetUp() override {
        folder_ = std::make_unique<fwtest::TestFolder>("device_tests");
        ASSERT_FALSE(folder_->Path().empty());
        root_ = folder_->Path();
        setenv("FUSEWRIGHT_REGISTRY_DIR", (root_ + "/registry").c_str(), 1);
        const std::string settings = root_ + "/settings.ini";
        std::ofstream(settings) << "[Settings]\nDeviceAccessCode=" << kTestAccessCode << "\n";
        setenv("FUSEWRIGHT_SETTINGS_FILE", settings.c_str(), 1);
        platform::OverrideProgramPathForTesting(root_ + "/program/device_tests");
        std::filesystem::create_directories(root_ + "/program");
        // Level 3 switches on every line of the device layer, so the log is exercised too.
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

testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new DeviceTestEnvironment);

}  // namespace

std::string LogText() {
    C_QVDebugLib* log = C_QVDebugLib::Instance();
    if (!log)
        return {};
    std::ifstream in(log->LogPath(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace devtest
