/*
 * Points the registry, the settings file and the program path of the running process into one test
 * folder, and reads back the debug log written there. InstallBuiltLibrary and DebugLogText find
 * that folder only through platform::ProgramFolder(), so they belong between a ProcessSandbox's
 * construction and its end. Both append names to it with no separator, so they count on its
 * trailing slash. DebugLogText gives the raw text, which DebugLogMessages cuts down line by line.
 */
#include "platform/testing/ProcessSandbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/Module.h"
#include "platform/Registry.h"
#include "platform/base/HexDigits.h"
#include "platform/testing/Files.h"

namespace fwtest {

ProcessSandbox::ProcessSandbox(const std::string& programName, uint32_t debugLevel,
                               const std::string& settings)
    : folder_(programName), settingsFile_(folder_ / "settings.ini") {
    // With no folder made, nothing is redirected and the DEBUGLEVEL write is skipped as well.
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
    // Comes after the registry folder's variable is set, so that the value lands in the sandbox's
    // hive.
    EXPECT_TRUE(
        platform::RegSetDword(platform::Hive::CurrentUser, "SOFTWARE\\Quorvane", "DEBUGLEVEL", debugLevel));
}

ProcessSandbox::~ProcessSandbox() {
    // The members go after this, in reverse order: both ScopedEnv objects before the folder their
    // paths lie in.
    platform::OverrideProgramPathForTesting("");
}

void InstallBuiltLibrary(const std::string& builtPath) {
    const std::filesystem::path target =
        platform::ProgramFolder() + std::filesystem::path(builtPath).filename().string();
    std::error_code ec;
    // Looks at the link itself, so a dangling link counts as present. An error other than a
    // missing file also returns here, without linking.
    if (std::filesystem::symlink_status(target, ec).type() != std::filesystem::file_type::not_found) {
        return;
    }
    std::filesystem::create_symlink(builtPath, target, ec);
    EXPECT_FALSE(ec) << "cannot link " << builtPath << " into the program folder: " << ec.message();
}

std::string DebugLogText() {
    std::string text;
    for (const std::string& name : FolderEntries(platform::ProgramFolder() + "QVDebugLog")) {
        text += ReadFile(platform::ProgramFolder() + "QVDebugLog/" + name).value_or(std::string());
    }
    return text;
}

namespace {

// The length of the prefix the log writes before a message ("<counter> (<seconds>s)\t<pid>.<tid>, \t"
// and the indent's tabs), or 0 when the line does not start with it.
size_t MessageStart(const std::string& line) {
    // The cursor the three helpers below share. For "12 (0.5s)\t100.1a, \t\tHello" the prefix ends
    // at 19, the indent's tab moves it to 20, and "Hello" is what remains.
    size_t at = 0;
    const auto digits = [&](unsigned radix) {
        const size_t from = at;
        while (at < line.size() && base::DigitValue(line[at]) < radix) {
            ++at;
        }
        return at > from;
    };
    const auto text = [&](const char* expected) {
        const size_t length = std::strlen(expected);
        if (line.compare(at, length, expected) != 0) {
            return false;
        }
        at += length;
        return true;
    };
    const auto sign = [&] {
        if (at < line.size() && line[at] == '-') {
            ++at;
        }
        // The sign is optional, so this is true either way and does not break the chain of
        // conditions.
        return true;
    };
    if (!(sign() && digits(10) && text(" (") && digits(10) && text(".") && digits(10) && text("s)\t") &&
          sign() && digits(10) && text(".") && digits(16) && text(", \t"))) {
        return 0;
    }
    while (at < line.size() && line[at] == '\t') {
        ++at;
    }
    return at;
}

}  // namespace

std::string DebugLogMessages(const std::string& text) {
    std::string messages;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // MessageStart is at most the line's length, so a line that is all prefix yields an empty
        // message. A last line without a line break gets one here.
        messages.append(line, MessageStart(line)).append("\n");
        start = end + 1;
    }
    return messages;
}

}  // namespace fwtest
