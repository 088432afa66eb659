// The program's path, folder and version record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FwVersion.h"
#include "platform/Module.h"

namespace {

// The folder keeps its closing slash, so folder and name join into the path with nothing between.
// The name is that of the test program itself, so renaming the program breaks this.
TEST(Module, ProgramPathFolderAndName) {
    const std::string path = platform::ProgramPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], '/');
    EXPECT_EQ(platform::ProgramFileName(), "platform_tests");
    const std::string folder = platform::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(folder + platform::ProgramFileName(), path);
}

TEST(Module, OverrideMovesTheProgramFolder) {
    platform::OverrideProgramPathForTesting("/opt/fusewright/bin/Fusewright");
    EXPECT_EQ(platform::ProgramPath(), "/opt/fusewright/bin/Fusewright");
    EXPECT_EQ(platform::ProgramFolder(), "/opt/fusewright/bin/");
    EXPECT_EQ(platform::ProgramFileName(), "Fusewright");
    // An empty path ends the override. It is shared by the whole process, so later tests would
    // otherwise see the made-up path.
    platform::OverrideProgramPathForTesting("");
    EXPECT_EQ(platform::ProgramFileName(), "platform_tests");
}

TEST(Module, VersionRecordComesFromTheProjectVersion) {
    platform::VersionRecord v = platform::FileVersion();
    EXPECT_TRUE(v.present);
    EXPECT_EQ(v.major, FW_VERSION_MAJOR);
    EXPECT_EQ(v.minor, FW_VERSION_MINOR);
    EXPECT_EQ(v.build, FW_VERSION_PATCH);
    // With FW_VERSION_TWEAK defined as nothing, the + 0 still leaves a valid expression, and the
    // expected revision is 0.
    EXPECT_EQ(v.revision, FW_VERSION_TWEAK + 0);
    // "Mmm dd yyyy"
    ASSERT_EQ(v.buildDate.size(), 11u);
    EXPECT_NE(std::strstr("JanFebMarAprMayJunJulAugSepOctNovDec", v.buildDate.substr(0, 3).c_str()), nullptr);
    EXPECT_EQ(v.buildDate[3], ' ');
    EXPECT_EQ(v.buildDate[6], ' ');
}

TEST(Module, VersionOverride) {
    platform::VersionRecord fake;
    fake.present = true;
    fake.major = 1;
    fake.minor = 0;
    fake.build = 43;
    fake.revision = 1002;
    fake.buildDate = "Jan  5 2024";
    // Each record handed over stays alive until the next override takes its place.
    platform::OverrideFileVersionForTesting(&fake);
    platform::VersionRecord got = platform::FileVersion();
    EXPECT_EQ(got.build, 43);
    EXPECT_EQ(got.revision, 1002);
    EXPECT_EQ(got.buildDate, "Jan  5 2024");

    platform::VersionRecord none;  // a program without a version record
    // A record with present false is itself an override and hides the real version; only the null
    // pointer below brings that back.
    platform::OverrideFileVersionForTesting(&none);
    EXPECT_FALSE(platform::FileVersion().present);

    platform::OverrideFileVersionForTesting(nullptr);
    EXPECT_TRUE(platform::FileVersion().present);
    EXPECT_EQ(platform::FileVersion().major, FW_VERSION_MAJOR);
}

}  // namespace
