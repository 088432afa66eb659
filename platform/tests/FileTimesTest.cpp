// When a file came to be: the birth time where the file system has one, else the modification.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/FileTimes.h"
#include "platform/testing/Files.h"
#include "platform/testing/SaveFaults.h"
#include "platform/testing/TestFolder.h"

namespace {

// 2021-03-05 12:00:00 UTC.
constexpr time_t kModified = 1614945600;

// A new file in the folder, last modified at kModified.
std::string FileModifiedAtThatTime(const fwtest::TestFolder& folder) {
    const std::string path = folder / "a.bin";
    fwtest::WriteFile(path, "x");
    const struct timespec times[2] = {{kModified, 0}, {kModified, 0}};
    EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    return path;
}

// Neither a missing file nor a folder has a creation time.
void ExpectNoneButOfFiles(const fwtest::TestFolder& folder) {
    EXPECT_FALSE(platform::FileCreationTime(folder / "missing").has_value());
    EXPECT_FALSE(platform::FileCreationTime(folder.Path()).has_value());
}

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

// The birth time where the file system keeps one. Where a filter refuses statx (as the test below
// has it), the modification time stands in, as where none is kept.
TEST(FileTimes, FileCreationTimeOfRealFiles) {
    fwtest::TestFolder folder("fw-filetimes");
    const std::string path = FileModifiedAtThatTime(folder);
    struct statx status {};
    const int refused = statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &status) == 0 ? 0 : errno;
    ASSERT_TRUE(refused == 0 || refused == ENOSYS || refused == EPERM || refused == EINVAL)
        << std::strerror(refused);
    const int64_t expected =
        refused == 0 && (status.stx_mask & STATX_BTIME) != 0 ? status.stx_btime.tv_sec : kModified;
    EXPECT_EQ(platform::FileCreationTime(path), expected);
    ExpectNoneButOfFiles(folder);
}

// Where a filter refuses statx (some container runtimes' answer ENOSYS or EPERM), the time comes
// from what the file system reports: the modification time, as where no birth time is kept.
TEST(FileTimes, FileCreationTimeWhereStatxIsRefused) {
    fwtest::TestFolder folder("fw-filetimes-refused");
    const std::string path = FileModifiedAtThatTime(folder);
    for (const int error : {ENOSYS, EPERM}) {
        SCOPED_TRACE(std::strerror(error));
        const int code = fwtest::ExitCodeWhereStatxIsRefused(error, [&] {
            EXPECT_EQ(platform::FileCreationTime(path), kModified);
            ExpectNoneButOfFiles(folder);
            return 0;
        });
        if (code == fwtest::kNoStatxFilter)
            GTEST_SKIP() << "no seccomp filter can be installed here";
        EXPECT_EQ(code, 0);
    }
}

}  // namespace
