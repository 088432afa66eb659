#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "device/tests/TestSupport.h"
#include "foundation/common/QVDebugLib.h"
#include "platform/testing/ProcessSandbox.h"

namespace devtest {
namespace {

class DeviceTestEnvironment : public testing::Environment {
public:
    void SetUp() override {
        // Level 3 switches on every line of the device layer, so the log is exercised too.
        sandbox_ = std::make_unique<fwtest::ProcessSandbox>(
            "device_tests", 3, std::string("[Settings]\nDeviceAccessCode=") + kTestAccessCode + "\n");
        ASSERT_FALSE(sandbox_->Root().empty());
        C_QVDebugLib::ResetForTesting();
    }
    void TearDown() override { sandbox_.reset(); }

private:
    std::unique_ptr<fwtest::ProcessSandbox> sandbox_;
};

testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new DeviceTestEnvironment);

}  // namespace

std::string LogText() {
    return fwtest::DebugLogText();
}

}  // namespace devtest
