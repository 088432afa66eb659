// Shared pieces of the engine's tests: the process set-up (a private folder holding the registry
// with the debug log on at level 3, the settings file and the program folder with the cipher
// library), the check that no operation leaves a temporary file, the settings the cipher library
// and the engine read, and small helpers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/common/CLArray.h"
#include "foundation/common/CLString.h"
#include "platform/testing/Files.h"
#include "platform/testing/ListTexts.h"
#include "platform/testing/MemoryBound.h"
#include "platform/testing/Pattern.h"
#include "platform/testing/ProcessSandbox.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TestFolder.h"

namespace enginetest {

using fwtest::TestFolder;
using fwtest::WriteFile;
using Bytes = std::vector<uint8_t>;

// Where the environment keeps its files; the program folder (with the cipher library) is
// Root() / "program".
std::filesystem::path Root();
// The debug log written so far.
std::string LogText();

inline std::string ReadFile(const std::string& path) {
    return fwtest::ReadFile(path).value_or(std::string());
}

// The texts of a list, for comparing with a vector.
inline std::vector<std::string> Texts(const C_CLElementArray<C_CLString>& list) {
    return fwtest::ListTexts(list);
}

// The header key and the data-file password of the tests' own containers, set for one scope.
inline constexpr char kTestHeaderKey[] = "TestHdr";
inline constexpr char kTestPassword[] = "TestPass-11";

class ScopedCipherSettings {
public:
    ScopedCipherSettings();
    ScopedCipherSettings(const ScopedCipherSettings&) = delete;
    ScopedCipherSettings& operator=(const ScopedCipherSettings&) = delete;

private:
    TestFolder folder_{"engine-settings"};
    fwtest::ScopedEnv env_;
};

// A container of the text under the test settings.
std::string SealedText(const std::string& text, const std::string& password = kTestPassword);

// Every test of a fixture derived from this one ends with the private temporary folder as empty
// as it began: no operation may leave a file there.
class NoLeftoversTest : public ::testing::Test {
protected:
    void TearDown() override;
};

void WriteBytes(const std::string& path, const Bytes& content);

// Replaces the environment's settings file's content for the scope; the file is removed again
// afterwards.
class ScopedSettings {
public:
    explicit ScopedSettings(const std::string& content);
    ~ScopedSettings();
    ScopedSettings(const ScopedSettings&) = delete;
    ScopedSettings& operator=(const ScopedSettings&) = delete;
};

// Bytes of a text, without its terminator.
Bytes BytesOf(const std::string& text);

// The writer libraries the installation keeps beside the programs, put into the environment's
// program folder (once).
void InstallWriterLibraries();

// A boot-header file whose user-area sector offset is Offset, and an application-header template
// ("QVAP" and zeros), as a download reads them.
void WriteBootHeader(const std::string& path, uint32_t Offset);
void WriteAppHeaderTemplate(const std::string& path);

// Runs Info-ZIP's zip with the arguments in folder; true when it ends with 0.
bool RunZip(const std::vector<std::string>& arguments, const std::string& folder);

using fwtest::ExitWithinMemory;
using fwtest::PrivateTempEntries;
using fwtest::PeakKilobytes;

}  // namespace enginetest
