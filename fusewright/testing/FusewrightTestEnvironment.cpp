/*
 * Registers a global googletest environment that opens the process sandbox before the first test
 * and drops it after the last, and hands the tests the program folder, sealed text and the debug
 * log.
 */
#include "fusewright/testing/FusewrightTestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "foundation/common/QVDebugLib.h"
#include "platform/Module.h"
#include "platform/testing/ProcessSandbox.h"
#include "platform/testing/SealedFiles.h"

namespace fwtests {
namespace {

std::unique_ptr<fwtest::ProcessSandbox> g_sandbox;

class FusewrightTestEnvironment : public testing::Environment {
public:
    void SetUp() override {
        g_sandbox = std::make_unique<fwtest::ProcessSandbox>(
            "Fusewright", 2,
            std::string("[Settings]\nCryptwellHeaderKey=") + kHeaderKey +
                "\nDataFilePassword=" + kDataPassword + "\n");
        fwtest::InstallBuiltLibrary(FW_CRYPTWELL_LIBRARY);
        C_QVDebugLib::ResetForTesting();
    }
    void TearDown() override { g_sandbox.reset(); }
};

// Googletest takes ownership of the environment and deletes it.
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new FusewrightTestEnvironment);

}  // namespace

std::string ProgramFolder() {
    return platform::ProgramFolder();
}

// The two keys must be the ones SetUp writes into the sandbox's settings, or the program could not
// open the result.
std::string Sealed(const std::string& text) {
    return platform::SealedDataFile(text, kHeaderKey, kDataPassword);
}

std::string LogText() {
    return fwtest::DebugLogText();
}

}  // namespace fwtests
