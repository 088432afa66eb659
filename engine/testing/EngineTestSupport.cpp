/*
 * Builds test inputs on disk, runs the zip tool and checks in teardown that the private temporary
 * folder is empty. The two header builders fill a 512-byte buffer in memory and pass it to
 * WriteBytes, which hands it to the shared file writer as a string. RunZip and the teardown report
 * problems as non-fatal expectations, so the test continues after them.
 */
#include "engine/testing/EngineTestSupport.h"

#include <algorithm>

#include "platform/Spawn.h"
#include "platform/base/ByteOrder.h"

namespace enginetest {

void NoLeftoversTest::TearDown() {
    EXPECT_EQ(PrivateTempEntries(), std::vector<std::string>{}) << "a temporary file was left behind";
}

void InstallWriterLibraries() {
    for (const char* name : {"libQuorvUsbLibEx.so", "libFusewrightLegacyBoards.so"}) {
        fwtest::InstallBuiltLibrary(std::string(FW_BIN_DIR) + "/" + name);
    }
}

void WriteBytes(const std::string& path, const Bytes& content) {
    fwtest::WriteFile(path, std::string(content.begin(), content.end()));
}

void WriteBootHeader(const std::string& path, uint32_t Offset) {
    Bytes boot(512, 0xFF);
    // Stored little-endian: an Offset of 0x200 becomes 00 02 00 00 at bytes 0x110 to 0x113, and
    // the rest stays 0xFF.
    base::StoreLe32(boot.data() + 0x110, Offset);
    WriteBytes(path, boot);
}

void WriteAppHeaderTemplate(const std::string& path) {
    Bytes appTemplate(512, 0);
    std::copy_n("QVAP", 4, appTemplate.begin());
    WriteBytes(path, appTemplate);
}

Bytes BytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

bool RunZip(const std::vector<std::string>& arguments, const std::string& folder) {
    std::vector<std::string> argv{"zip", "-q"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    platform::SpawnOptions options;
    options.workingFolder = folder;
    options.captureOutput = true;
    const platform::SpawnResult result = platform::Spawn(argv, options);
    EXPECT_TRUE(result.started) << result.error;
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // The exit code counts only if the process started, so both are tested.
    return result.started && result.exitCode == 0;
}

}  // namespace enginetest
