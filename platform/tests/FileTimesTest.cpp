// When a file came to be: the birth time where the file system has one, else the modification.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/FileTimes.h"
#include "platform/testing/Files.h"
#include "platform/testing/TestFolder.h"

namespace {

TEST(FileTimes, BirthTimeWinsWhereTheFileSystemHasOne) {
    struct statx withBirth {};
    withBirth.stx_mask = STATX_BTIME | STATX_MTIME;
    withBirth.stx_btime.tv_sec = 1000;
    withBirth.stx_mtime.tv_sec = 2000;
    EXPECT_EQ(platform::CreationTimeOf(withBirth), 1000);

    struct statx withoutBirth = withBirth;
    withoutBirth.stx_mask = STATX_MTIME;
    EXPECT_EQ(platform::CreationTimeOf(withoutBirth), 2000);
}

TEST(FileTimes, FileCreationTimeOfRealFiles) {
    fwtest::TestFolder folder("fw-filetimes");
    const std::string path = folder / "a.bin";
    fwtest::WriteFile(path, "x");
    // 2021-03-05 12:00:00 UTC as the modification time.
    const struct timespec times[2] = {{1614945600, 0}, {1614945600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct statx status {};
    ASSERT_EQ(statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &status), 0);
    const int64_t expected = (status.stx_mask & STATX_BTIME) != 0 ? status.stx_btime.tv_sec : 1614945600;
    EXPECT_EQ(platform::FileCreationTime(path), expected);

    EXPECT_FALSE(platform::FileCreationTime(folder / "missing").has_value());
    EXPECT_FALSE(platform::FileCreationTime(folder.Path()).has_value());
}

}  // namespace
