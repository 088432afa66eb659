/*
 * Builds a folder holding one file and resolves paths to it: spelled exactly, in another case, and
 * with a name the folder lacks.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/PathCase.h"
#include "platform/testing/Files.h"
#include "platform/testing/TestFolder.h"

namespace {

TEST(PathCaseTest, FindsEachComponentWithoutRegardToCase) {
    fwtest::TestFolder folder;
    std::filesystem::create_directories(folder.Path() + "/Firmware");
    fwtest::WriteFile(folder.Path() + "/Firmware/ZT100A_Main.bin", "x");
    const std::string actual = folder.Path() + "/Firmware/ZT100A_Main.bin";
    EXPECT_EQ(platform::ResolvePathNoCase(actual), actual);
    EXPECT_EQ(platform::ResolvePathNoCase(folder.Path() + "/FIRMWARE/zt100a_main.BIN"), actual);
    // Nothing matches: the path comes back as written.
    const std::string missing = folder.Path() + "/FIRMWARE/zt100a_sub.bin";
    // FIRMWARE alone would match, but it is not corrected either: one component without a match
    // leaves the whole path as given.
    EXPECT_EQ(platform::ResolvePathNoCase(missing), missing);
}

}  // namespace
