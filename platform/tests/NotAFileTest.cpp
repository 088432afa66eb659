// What stands in a file's place and is no regular file (a fifo, a link to one, a device, a folder)
// is refused by every reader of the platform layer at once: none waits for a fifo's other end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "platform/FileTimes.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "platform/Settings.h"
#include "platform/TextFile.h"
#include "platform/VersionResource.h"
#include "platform/base/RegularFile.h"
#include "platform/testing/Deadline.h"
#include "platform/testing/Files.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TestFolder.h"

namespace {

// Far more than a refusal takes; a reader that waits for the fifo waits for ever.
constexpr unsigned kAnswerSeconds = 5;

TEST(NotAFile, OpenRefusesAnythingButARegularFileWithoutWaiting) {
    fwtest::TestFolder folder("not-a-file");
    const std::string fifo = folder / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fwtest::WriteFile(folder / "file", "content");
    const struct {
        const char* what;
        std::string path;
        int flags;
        int error;
    } cases[] = {
        {"fifo", fifo, O_RDONLY, EINVAL},
        {"fifo, for update", fifo, O_RDWR, EINVAL},
        {"device", "/dev/null", O_RDONLY, EINVAL},
        {"folder", folder.Path(), O_RDONLY, EISDIR},
        {"missing", folder / "none", O_RDONLY, ENOENT},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(fwtest::AnswersWithin(kAnswerSeconds, [&] {
            errno = 0;
            return !base::OpenRegularFile(c.path.c_str(), c.flags).Valid() && errno == c.error;
        })) << c.what;
    }
    // A file opens as asked: blocking, not inherited by programs started later.
    struct stat st {};
    const base::ScopedFd fd = base::OpenRegularFile((folder / "file").c_str(), O_RDONLY, &st);
    ASSERT_TRUE(fd.Valid());
    EXPECT_EQ(st.st_size, 7);
    EXPECT_EQ(fcntl(fd.Get(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(fd.Get(), F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_TRUE(base::OpenRegularStream((folder / "file").c_str()));
    EXPECT_FALSE(base::OpenRegularStream(fifo.c_str(), true));
}

// Each reader of users' and the installation's files, given a fifo or a link to one in the file's
// place, answers at once as it would for a file it cannot read; a write that must read the file
// first fails and leaves the fifo.
TEST(NotAFile, ReadersAnswerAtOnceForAFifo) {
    fwtest::TestFolder folder("not-a-file-readers");
    ASSERT_EQ(mkdir((folder / "user").c_str(), 0700), 0);
    const std::string hive = folder / "user/registry.ini";
    ASSERT_EQ(mkfifo(hive.c_str(), 0600), 0);
    fwtest::ScopedEnv registry("FUSEWRIGHT_REGISTRY_DIR", folder.Path().c_str());
    const std::string fifo = folder / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = folder / "link.ini";
    ASSERT_EQ(symlink("fifo", link.c_str()), 0);
    fwtest::ScopedEnv settings("FUSEWRIGHT_SETTINGS_FILE", fifo.c_str());

    const struct {
        const char* what;
        std::function<bool(const std::string& path)> refuses;
    } readers[] = {
        {"text file",
         [](const std::string& path) {
             std::string text;
             return platform::ReadTextFile(path, text) == platform::ReadStatus::Failed;
         }},
        {"binary file",
         [](const std::string& path) {
             std::vector<uint8_t> bytes;
             return platform::ReadBinaryFile(path, bytes) == platform::ReadStatus::Failed;
         }},
        {"profile value",
         [](const std::string& path) {
             char value[16];
             const uint32_t copied =
                 platform::GetPrivateProfileString("s", "k", "none", value, sizeof value, path.c_str());
             return copied == 4 && platform::GetPrivateProfileInt("s", "k", 7, path.c_str()) == 7;
         }},
        {"profile write",
         [](const std::string& path) {
             return !platform::WritePrivateProfileString("s", "k", "v", path.c_str()) &&
                    !platform::WritePrivateProfileKeys("s", {{"k", "v"}}, path);
         }},
        {"creation time", [](const std::string& path) { return !platform::FileCreationTime(path); }},
        {"version resource",
         [](const std::string& path) { return !platform::ReadVersionResourceBytes(path); }},
    };
    for (const auto& reader : readers) {
        for (const std::string& path : {fifo, link}) {
            EXPECT_TRUE(fwtest::AnswersWithin(kAnswerSeconds, [&] { return reader.refuses(path); }))
                << reader.what << ": " << path;
        }
    }
    EXPECT_TRUE(fwtest::AnswersWithin(kAnswerSeconds, [] {
        return !platform::RegGetString(platform::Hive::CurrentUser, "Software\\Q", "v") &&
               !platform::RegSetString(platform::Hive::CurrentUser, "Software\\Q", "v", "x");
    })) << "registry hive";
    EXPECT_TRUE(fwtest::AnswersWithin(kAnswerSeconds, [] {
        return platform::GetSetting("Password", "built-in") == "built-in";
    })) << "settings file";
    struct stat st {};
    ASSERT_EQ(lstat(hive.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
