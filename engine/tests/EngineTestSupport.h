// The process set-up shared by the engine tests (a private folder holding the registry, with the
// debug log on at level 3, a settings file and the program folder), the check that no operation
// leaves a temporary file, and small helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/testing/Files.h"
#include "platform/testing/Pattern.h"
#include "platform/testing/ProcessSandbox.h"
#include "platform/testing/TestFolder.h"

namespace enginetest {

using Bytes = std::vector<uint8_t>;

// Every test of a fixture derived from this one ends with the private temporary folder as empty
// as it began: no operation may leave a file there.
class NoLeftoversTest : public ::testing::Test {
protected:
    void TearDown() override;
};

void WriteBytes(const std::string& path, const Bytes& content);
// The names inside the process's private temporary folder.
std::vector<std::string> PrivateTempEntries();

// Replaces the settings file's content for the scope; the file is removed again afterwards.
class ScopedSettings {
public:
    explicit ScopedSettings(const std::string& content);
    ~ScopedSettings();
    ScopedSettings(const ScopedSettings&) = delete;
    ScopedSettings& operator=(const ScopedSettings&) = delete;
};

// Bytes of a text, without its terminator.
Bytes BytesOf(const std::string& text);

// Runs Info-ZIP's zip with the arguments in folder; true when it ends with 0.
bool RunZip(const std::vector<std::string>& arguments, const std::string& folder);

}  // namespace enginetest
