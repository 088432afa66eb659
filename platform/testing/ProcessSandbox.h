// The process set-up of a test program: a folder of its own that holds the registry hives (with
// the debug-log switch DEBUGLEVEL set), the settings file and the program folder, so that nothing
// touches the real ~/.config or /etc and the debug log is written inside. Made in a test
// environment's SetUp and dropped in its TearDown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TestFolder.h"

namespace fwtest {

class ProcessSandbox {
public:
    // settings is the settings file's content; empty leaves the file missing, so every setting has
    // its built-in default until a test writes one.
    ProcessSandbox(const std::string& programName, uint32_t debugLevel, const std::string& settings);
    ~ProcessSandbox();
    ProcessSandbox(const ProcessSandbox&) = delete;
    ProcessSandbox& operator=(const ProcessSandbox&) = delete;

    const std::string& Root() const { return folder_.Path(); }
    const std::string& SettingsFile() const { return settingsFile_; }

private:
    TestFolder folder_;
    std::string settingsFile_;
    std::unique_ptr<ScopedEnv> registryDir_;
    std::unique_ptr<ScopedEnv> settingsFileEnv_;
};

// Puts a library of the build into the program folder under its own name, unless a file of that
// name is there already, as a link to the build's file: a program keeps the libraries it loads
// mapped until it ends, and a file still mapped keeps the sandbox's folder from going on a file
// system that hides removed open files (FUSE) until then. What is written through the link reaches
// the build's library: a test that wants another library of that name puts its own file there
// instead, before any link.
void InstallBuiltLibrary(const std::string& builtPath);

// The debug log written so far in the program folder (empty when there is none).
std::string DebugLogText();

// The messages of a debug log's text, one a line: what the log writes before each message (its
// counter, the seconds since the line before, the process and thread and the indent) is cut, so
// that a search finds only what was logged, never digits the prefix happens to form. A line that
// does not start with that prefix (the rest of a message that held a line break) is kept whole.
std::string DebugLogMessages(const std::string& text);

}  // namespace fwtest
