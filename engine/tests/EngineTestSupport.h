// Shared pieces of the engine's tests: a folder per test, files written into it, the debug log's
// text, and the settings the cipher library and the engine read.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace enginetest {

// Where the environment keeps its files; the program folder (with the cipher library) is
// Root() / "program".
const std::filesystem::path& Root();
std::string LogText();

// A fresh folder for one test, removed afterwards.
class TestFolder {
public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The header key and the data-file password of the tests' own containers, set for one scope.
inline constexpr char kTestHeaderKey[] = "TestHdr";
inline constexpr char kTestPassword[] = "TestPass-11";

class ScopedCipherSettings {
public:
    ScopedCipherSettings();
    ~ScopedCipherSettings();
    ScopedCipherSettings(const ScopedCipherSettings&) = delete;
    ScopedCipherSettings& operator=(const ScopedCipherSettings&) = delete;

private:
    TestFolder folder_;
};

// A container of the text under the test settings.
std::string SealedText(const std::string& text, const std::string& password = kTestPassword);

}  // namespace enginetest
