#include "platform/testing/ProcessSandbox.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Module.h"
#include "platform/Registry.h"
#include "platform/testing/Files.h"

namespace fwtest {

ProcessSandbox::ProcessSandbox(const std::string& programName, uint32_t debugLevel,
                               const std::string& settings)
    : folder_(programName), settingsFile_(folder_ / "settings.ini") {
    if (folder_.Path().empty()) {
        return;
    }
    registryDir_ = std::make_unique<ScopedEnv>("FUSEWRIGHT_REGISTRY_DIR", (folder_ / "registry").c_str());
    if (!settings.empty()) {
        WriteFile(settingsFile_, settings);
    }
    settingsFileEnv_ = std::make_unique<ScopedEnv>("FUSEWRIGHT_SETTINGS_FILE", settingsFile_.c_str());
    std::filesystem::create_directories(folder_ / "program");
    platform::OverrideProgramPathForTesting(folder_ / ("program/" + programName));
    EXPECT_TRUE(
        platform::RegSetDword(platform::Hive::CurrentUser, "SOFTWARE\\Quorvane", "DEBUGLEVEL", debugLevel));
}

ProcessSandbox::~ProcessSandbox() {
    platform::OverrideProgramPathForTesting("");
}

std::string DebugLogText() {
    std::string text;
    for (const std::string& name : FolderEntries(platform::ProgramFolder() + "QVDebugLog")) {
        text += ReadFile(platform::ProgramFolder() + "QVDebugLog/" + name).value_or(std::string());
    }
    return text;
}

}  // namespace fwtest
