// The process set-up shared by the engine tests (a private folder holding the registry, with the
// debug log on at level 3, a settings file and the program folder), a folder per test, and small
// whole-file helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace enginetest {

using Bytes = std::vector<uint8_t>;

// A folder of the test's own, removed with its content afterwards.
class TestFolder {
public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Every test of a fixture derived from this one ends with the private temporary folder as empty
// as it began: no operation may leave a file there.
class NoLeftoversTest : public ::testing::Test {
protected:
    void TearDown() override;
};

void WriteFile(const std::string& path, const Bytes& content);
Bytes ReadFile(const std::string& path);
// The names inside a folder, sorted.
std::vector<std::string> FolderEntries(const std::string& folder);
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

// The debug log written so far.
std::string LogText();

// Bytes of a text, without its terminator.
Bytes BytesOf(const std::string& text);
// Bytes from a deterministic generator.
Bytes PseudoRandomBytes(size_t size, uint32_t seed);

// Runs Info-ZIP's zip with the arguments in folder; true when it ends with 0.
bool RunZip(const std::vector<std::string>& arguments, const std::string& folder);

}  // namespace enginetest
