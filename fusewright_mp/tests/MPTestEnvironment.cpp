// The whole test program runs in one sandbox: its own registry with the debug log on and a
// program folder, so nothing touches the real configuration.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/common/QVDebugLib.h"
#include "platform/testing/ProcessSandbox.h"

namespace {

std::unique_ptr<fwtest::ProcessSandbox> g_sandbox;

class MPTestEnvironment : public testing::Environment {
public:
    void SetUp() override {
        g_sandbox = std::make_unique<fwtest::ProcessSandbox>("FusewrightMP", 2, "");
        C_QVDebugLib::ResetForTesting();
    }
    void TearDown() override { g_sandbox.reset(); }
};

testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new MPTestEnvironment);

}  // namespace
