// Shared pieces of the engine's tests: the environment's program folder (with the cipher
// library), the debug log's text, and the settings the cipher library and the engine read.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/common/CLArray.h"
#include "foundation/common/CLString.h"

#include "platform/testing/Files.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TestFolder.h"

namespace enginetest {

using fwtest::TestFolder;
using fwtest::WriteFile;

// Where the environment keeps its files; the program folder (with the cipher library) is
// Root() / "program".
const std::filesystem::path& Root();
std::string LogText();

inline std::string ReadFile(const std::string& path) {
    return fwtest::ReadFile(path).value_or(std::string());
}

// The texts of a list, for comparing with a vector.
inline std::vector<std::string> Texts(const C_CLElementArray<C_CLString>& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i) {
        out.push_back(list.GetAt(i));
    }
    return out;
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

}  // namespace enginetest
