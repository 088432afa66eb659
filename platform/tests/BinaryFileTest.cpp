// Whole binary files read into one buffer: every size around the read block, files whose size the
// folder entry does not tell, and the failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/TextFile.h"
#include "platform/testing/Files.h"
#include "platform/testing/TestFolder.h"

namespace {

TEST(BinaryFile, ReadsEverySizeWhole) {
    fwtest::TestFolder folder("binary-file");
    for (const size_t size :
         {size_t{0}, size_t{1}, size_t{16383}, size_t{16384}, size_t{16385}, size_t{1} << 20}) {
        std::string content(size, '\0');
        for (size_t i = 0; i < size; ++i) {
            content[i] = static_cast<char>(i * 7 + (i >> 8));
        }
        const std::string path = folder / ("f" + std::to_string(size));
        fwtest::WriteFile(path, content);
        std::vector<uint8_t> bytes{1, 2, 3};
        ASSERT_EQ(platform::ReadBinaryFile(path, bytes), platform::ReadStatus::Ok) << size;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content) << size;
    }
}

TEST(BinaryFile, FileWithoutASizeIsReadToItsEnd) {
    // /proc files tell a size of 0 and still have content.
    std::vector<uint8_t> bytes;
    ASSERT_EQ(platform::ReadBinaryFile("/proc/self/status", bytes), platform::ReadStatus::Ok);
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("Name:"), std::string::npos);
}

TEST(BinaryFile, MissingAndUnreadableFilesLeaveNothing) {
    fwtest::TestFolder folder("binary-file-fail");
    std::vector<uint8_t> bytes{1};
    EXPECT_EQ(platform::ReadBinaryFile(folder / "none", bytes), platform::ReadStatus::Missing);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(platform::ReadBinaryFile("", bytes), platform::ReadStatus::Missing);
    bytes = {1};
    EXPECT_EQ(platform::ReadBinaryFile(folder.Path(), bytes), platform::ReadStatus::Failed);
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
