/*
 * Builds the byte patterns, files and hex text the tests compare, and a fixture that redirects the
 * program path and modal dialogs while a test runs.
 */
#include "option_tools/tests/ToolTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// The font library keeps caches for the life of the process that the leak check would report.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace optiontest {

Bytes Pattern(size_t size, uint8_t seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        // The i >> 8 term keeps 256-byte stretches from repeating: with seed 1, offset 0 gives 1
        // and offset 256 gives 14, the low byte of 1792 + 13 + 1.
        bytes[i] = static_cast<uint8_t>((i * 7 + (i >> 8) * 13 + seed) & 0xFF);
    }
    return bytes;
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    fwtest::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

void WriteSparse(const std::string& path, const Bytes& head, uint64_t size) {
    WriteBytes(path, head);
    // Growing fills with zeros after head; a size below head's length would cut head.
    std::filesystem::resize_file(path, size);
}

std::string Hex(const Bytes& bytes) {
    std::string text;
    for (uint8_t b : bytes) {
        // Two digits, the space and the terminating null.
        char two[4];
        std::snprintf(two, sizeof two, "%02X ", b);
        text += two;
    }
    // pop_back on an empty string is undefined.
    if (!text.empty()) {
        text.pop_back();
    }
    return text;
}

ToolTest::ToolTest() {
    std::filesystem::create_directories(ProgramFolder());
    platform::OverrideProgramPathForTesting(ProgramFolder() + "Tool");
    // The lambda captures this, so the destructor must put the previous runner back.
    previousRunner_ = optiontools::SetModalRunnerForTesting([this](QDialog& dialog) {
        modalCaptions_.push_back(dialog.windowTitle().toStdString());
        return static_cast<int>(QDialog::Accepted);
    });
}

ToolTest::~ToolTest() {
    optiontools::SetModalRunnerForTesting(previousRunner_);
    platform::OverrideProgramPathForTesting("");
}

std::vector<std::string> ToolTest::Texts() const {
    std::vector<std::string> texts;
    for (const auto& message : ui_.Messages()) {
        texts.push_back(message.text);
    }
    return texts;
}

}  // namespace optiontest
