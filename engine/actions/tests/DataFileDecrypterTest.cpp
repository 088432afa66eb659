// The data-file decrypter over the real cipher library, with containers of the test encryptor.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "engine/actions/DataFileDecrypter.h"
#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/testing/EngineTestSupport.h"
#include "platform/TempDir.h"
#include "platform/testing/Deadline.h"
#include "platform/testing/FileSizeLimit.h"
#include "platform/testing/MemoryBound.h"
#include "platform/testing/PidNamespace.h"
#include "platform/testing/SaveFaults.h"

namespace {

namespace fs = std::filesystem;
using engine::DataFileState;
using engine::DecipherCause;
using enginetest::ReadFile;
using enginetest::WriteFile;

size_t CopiesInPrivateFolder() {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(platform::PrivateTempDir())) {
        count += entry.path().filename().string().rfind("data-", 0) == 0 ? 1 : 0;
    }
    return count;
}

// The bytes a sealed file carries after its header and initial vector.
uint64_t SealedContent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[6] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const uint64_t header = 6 + (head[4] | head[5] << 8);
    return fs::file_size(path) - header - 16;
}

class DataFileDecrypterTest : public ::testing::Test {
protected:
    const char* Decrypt(const std::string& path, const char* password = enginetest::kTestPassword) {
        return decrypter_.DecryptToTempFile(path.c_str(), password, &state_);
    }

    enginetest::ScopedCipherSettings settings_;
    enginetest::TestFolder folder_;
    C_DataFileDecrypter decrypter_{FW_CRYPTWELL_LIBRARY};
    DataFileState state_ = DataFileState::Plain;
};

// A copy is made once per source and kept until the copies are deleted; then the source is
// deciphered afresh.
TEST_F(DataFileDecrypterTest, DecryptsOnceUntilTheCopiesAreDeleted) {
    const std::string source = folder_ / "body.dev";
    WriteFile(source, enginetest::SealedText("[DeviceInfo]\nBoardID=1\n"));
    const char* first = Decrypt(source);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(state_, DataFileState::Decrypted);
    EXPECT_EQ(ReadFile(first), "[DeviceInfo]\nBoardID=1\n");
    const std::string firstPath = first;

    WriteFile(source, enginetest::SealedText("[DeviceInfo]\nBoardID=2\n"));
    EXPECT_EQ(Decrypt(source), first);  // the cached copy, not deciphered again
    EXPECT_EQ(ReadFile(first), "[DeviceInfo]\nBoardID=1\n");

    EXPECT_EQ(decrypter_.DeleteTempFiles(), 1);
    EXPECT_FALSE(fs::exists(firstPath));
    const char* again = Decrypt(source);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(ReadFile(again), "[DeviceInfo]\nBoardID=2\n");
    decrypter_.DeleteTempFiles();
    EXPECT_EQ(CopiesInPrivateFolder(), 0u);
}

// Letter case alone does not make two files one: on this system they may be different files.
TEST_F(DataFileDecrypterTest, SpellingsOfDifferentFilesKeepTheirOwnCopies) {
    WriteFile(folder_ / "a.dev", enginetest::SealedText("lower"));
    WriteFile(folder_ / "A.DEV", enginetest::SealedText("upper"));
    const char* lower = Decrypt(folder_ / "a.dev");
    const char* upper = Decrypt(folder_ / "A.DEV");
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(ReadFile(lower), "lower");
    EXPECT_EQ(ReadFile(upper), "upper");
}

TEST_F(DataFileDecrypterTest, PlainMissingAndUndecipherableFiles) {
    WriteFile(folder_ / "plain.dev", "[DeviceInfo]\nBoardID=1\n");
    WriteFile(folder_ / "sealed.dev", enginetest::SealedText("x"));
    const struct {
        const char* name;
        std::string path;
        const char* password;
        DataFileState expected;
        DecipherCause cause;
    } cases[] = {
        {"plain INI file", folder_ / "plain.dev", enginetest::kTestPassword, DataFileState::Plain,
         DecipherCause::None},
        {"missing file", folder_ / "none.dev", enginetest::kTestPassword, DataFileState::Plain,
         DecipherCause::None},
        {"wrong password", folder_ / "sealed.dev", "OtherPass-1", DataFileState::NotDeciphered,
         DecipherCause::Refused},
    };
    for (const auto& c : cases) {
        engine::DecipherFailure failure{DecipherCause::TemporaryFolder, EIO, "stale", "stale"};
        EXPECT_EQ(decrypter_.DecryptToTempFile(c.path.c_str(), c.password, &state_, &failure), nullptr)
            << c.name;
        EXPECT_EQ(state_, c.expected) << c.name;
        EXPECT_EQ(failure.cause, c.cause) << c.name;
        EXPECT_EQ(CopiesInPrivateFolder(), 0u) << c.name << ": a failed attempt leaves no file";
    }
}

// A temporary folder that cannot take the plain copy is named as the cause, with the system's
// error; once it can, the same file is deciphered.
TEST_F(DataFileDecrypterTest, ATemporaryFolderThatCannotTakeTheCopyIsTheCause) {
    const std::string text(600, 'b');
    WriteFile(folder_ / "sealed.dev", enginetest::SealedText(text));
    engine::DecipherFailure failure;
    {
        const fwtest::FileSizeLimit limit(64);
        EXPECT_EQ(decrypter_.DecryptToTempFile((folder_ / "sealed.dev").c_str(), enginetest::kTestPassword,
                                               &state_, &failure),
                  nullptr);
    }
    EXPECT_EQ(state_, DataFileState::NotDeciphered);
    EXPECT_EQ(failure.cause, DecipherCause::TemporaryFolder);
    EXPECT_EQ(failure.error, EFBIG);
    EXPECT_EQ(failure.folder, platform::PrivateTempDir());
    EXPECT_EQ(engine::DecipherFailureText(failure), "the temporary folder " + platform::PrivateTempDir() +
                                                        " cannot take its deciphered copy (" +
                                                        std::strerror(EFBIG) + ")");
    EXPECT_EQ(CopiesInPrivateFolder(), 0u);

    const char* copy = decrypter_.DecryptToTempFile((folder_ / "sealed.dev").c_str(),
                                                    enginetest::kTestPassword, &state_, &failure);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(state_, DataFileState::Decrypted);
    EXPECT_EQ(failure.cause, DecipherCause::None);
    EXPECT_EQ(ReadFile(copy), text);
}

// A file the library refuses is refused whatever room its plain copy would need, and the
// decrypter writes nothing of that size to find it out: neither a file-size limit below the copy
// nor a large sealed file (mostly a hole, refused for its size) is taken for a folder that cannot
// take the copy.
TEST_F(DataFileDecrypterTest, ARefusedFileIsRefusedWithoutAWriteOfItsSize) {
    constexpr off_t kLarge = off_t{512} << 20;
    constexpr uint64_t kMeasured = uint64_t{1} << 20;
    WriteFile(folder_ / "small.dev", enginetest::SealedText(std::string(600, 'b'), "OtherPass-1"));
    WriteFile(folder_ / "large.dev", enginetest::SealedText("x", "OtherPass-1"));
    ASSERT_EQ(truncate((folder_ / "large.dev").c_str(), kLarge), 0) << std::strerror(errno);
    const std::string kLargeText = "its sealed content of " +
                                   std::to_string(SealedContent(folder_ / "large.dev")) +
                                   " bytes is above the 1048576 bytes a data file may hold";
    const struct {
        const char* name;
        std::string path;
        rlim_t limit;  // 0: none
        DecipherCause cause;
        std::string text;
    } cases[] = {
        {"a small file, limit below its copy", folder_ / "small.dev", 64, DecipherCause::Refused,
         "it cannot be deciphered (another password or a damaged file)"},
        {"a large file, limit of 1 MiB", folder_ / "large.dev", kMeasured, DecipherCause::TooLarge,
         kLargeText},
        {"a large file, no limit", folder_ / "large.dev", 0, DecipherCause::TooLarge, kLargeText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t before = fwtest::BytesWritten();
        engine::DecipherFailure failure;
        {
            std::optional<fwtest::FileSizeLimit> limit;
            if (c.limit != 0) {
                limit.emplace(c.limit);
            }
            EXPECT_EQ(
                decrypter_.DecryptToTempFile(c.path.c_str(), enginetest::kTestPassword, &state_, &failure),
                nullptr);
        }
        const uint64_t after = fwtest::BytesWritten();
        EXPECT_EQ(state_, DataFileState::NotDeciphered);
        EXPECT_EQ(failure.cause, c.cause) << engine::DecipherFailureText(failure);
        EXPECT_EQ(engine::DecipherFailureText(failure), c.text);
        EXPECT_EQ(CopiesInPrivateFolder(), 0u);
        if (after != 0) {
            EXPECT_LT(after - before, kMeasured);
        } else if (c.limit == 0) {
            GTEST_SKIP() << "this system does not tell the bytes a process writes (/proc/self/io)";
        }
    }
}

// A sealed file carries at most 1 MiB after its header: one at the bound is read; one a byte over
// is refused for its size before anything of it is deciphered, and the body's reader says so.
TEST_F(DataFileDecrypterTest, ASealedFileAboveTheBoundIsRefusedUnread) {
    ASSERT_EQ(engine::kMaxSealedContent, uint64_t{1} << 20);
    // The container's overhead, from a small one, sizes a text whose sealed content is the bound.
    WriteFile(folder_ / "probe.dev", enginetest::SealedText("x"));
    const uint64_t overhead = SealedContent(folder_ / "probe.dev") - 1;
    const std::string text(engine::kMaxSealedContent - overhead, 'b');
    WriteFile(folder_ / "bound.dev", enginetest::SealedText(text));
    ASSERT_EQ(SealedContent(folder_ / "bound.dev"), engine::kMaxSealedContent);
    WriteFile(folder_ / "over.dev", ReadFile(folder_ / "bound.dev") + "b");

    const char* copy = Decrypt(folder_ / "bound.dev");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ReadFile(copy), text);

    engine::DecipherFailure failure;
    const uint64_t before = fwtest::BytesWritten();
    EXPECT_EQ(decrypter_.DecryptToTempFile((folder_ / "over.dev").c_str(), enginetest::kTestPassword, &state_,
                                           &failure),
              nullptr);
    const uint64_t after = fwtest::BytesWritten();
    EXPECT_EQ(state_, DataFileState::NotDeciphered);
    EXPECT_EQ(failure.cause, DecipherCause::TooLarge);
    EXPECT_EQ(failure.size, engine::kMaxSealedContent + 1);
    EXPECT_EQ(engine::BodyUnreadText("ZT400A", failure),
              "The description of body ZT400A cannot be read: its sealed content of 1048577 bytes is above "
              "the 1048576 bytes a data file may hold.");
    EXPECT_EQ(CopiesInPrivateFolder(), 1u) << "only the copy of the file at the bound";
    if (after != 0) {
        EXPECT_LT(after - before, uint64_t{4096}) << "nothing of it is deciphered";
    }
}

// The exit code of a child that could not mount a file system of its own.
constexpr int kNoMount = 78;

// Why a decrypter of its own, in a child, does not decipher the source.
engine::DecipherFailure FailureOfANewDecrypter(const std::string& source) {
    C_DataFileDecrypter decrypter(FW_CRYPTWELL_LIBRARY);
    engine::DecipherFailure failure;
    DataFileState state = DataFileState::Plain;
    EXPECT_EQ(decrypter.DecryptToTempFile(source.c_str(), enginetest::kTestPassword, &state, &failure),
              nullptr);
    EXPECT_EQ(state, DataFileState::NotDeciphered);
    return failure;
}

// A temporary folder with no room left is named as the cause with the system's error, as the
// file-size limit is above: the folder is a small file system filled up, mounted in a child with a
// mount namespace of its own, whose private folder is made there.
TEST_F(DataFileDecrypterTest, AFullTemporaryFolderIsTheCause) {
    WriteFile(folder_ / "sealed.dev", enginetest::SealedText(std::string(600, 'b')));
    const int code = fwtest::ExitCodeWithPrivateFolderOnFullFolder([&](fwtest::FullFolder& full) {
        full.Fill();
        const engine::DecipherFailure failure = FailureOfANewDecrypter(folder_ / "sealed.dev");
        EXPECT_EQ(engine::DecipherFailureText(failure), "the temporary folder " + platform::PrivateTempDir() +
                                                            " cannot take its deciphered copy (" +
                                                            std::strerror(ENOSPC) + ")");
        return 0;
    });
    if (code == fwtest::kNoSmallFileSystem) {
        GTEST_SKIP() << "no small file system can be mounted here (a mount namespace is needed)";
    }
    EXPECT_EQ(code, 0);
}

// Where the folder's file system does not tell its room (a tmpfs without a size, as some FUSE file
// systems), a refused file cannot be told from a folder without room: the message blames no
// folder. In a child with a mount namespace of its own, whose private folder is made there.
TEST_F(DataFileDecrypterTest, WhereTheRoomIsNotToldNoFolderIsBlamed) {
    WriteFile(folder_ / "sealed.dev", enginetest::SealedText(std::string(600, 'b'), "OtherPass-1"));
    const fwtest::TestFolder unsized("fw-unsized");
    const int code = fwtest::ExitCodeWithin(60, [&] {
        struct statvfs room {};
        if (!fwtest::NewMountNamespace() ||
            mount("fw-unsized", unsized.Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=0") != 0 ||
            statvfs(unsized.Path().c_str(), &room) != 0 || room.f_blocks != 0) {
            return kNoMount;
        }
        setenv("TMPDIR", unsized.Path().c_str(), 1);
        EXPECT_EQ(platform::PrivateTempDir().rfind(unsized.Path(), 0), 0u) << platform::PrivateTempDir();
        const engine::DecipherFailure failure = FailureOfANewDecrypter(folder_ / "sealed.dev");
        EXPECT_EQ(failure.cause, DecipherCause::Unknown);
        EXPECT_EQ(engine::DecipherFailureText(failure),
                  "it could not be deciphered (the cause is not known)");
        return 0;
    });
    if (code == kNoMount) {
        GTEST_SKIP() << "no file system without a size can be mounted here (a mount namespace is needed)";
    }
    EXPECT_EQ(code, 0);
}

TEST_F(DataFileDecrypterTest, WithoutTheLibraryAnEncryptedFileIsReportedNotPlain) {
    C_DataFileDecrypter absent(enginetest::Root() / "nowhere" / "libCryptwell.so");
    WriteFile(folder_ / "plain.dev", "[DeviceInfo]\n");
    WriteFile(folder_ / "sealed.dev", enginetest::SealedText("x"));
    EXPECT_FALSE(absent.HasDecryptor());
    engine::DecipherFailure failure;
    EXPECT_EQ(absent.DecryptToTempFile((folder_ / "sealed.dev").c_str(), enginetest::kTestPassword, &state_,
                                       &failure),
              nullptr);
    EXPECT_EQ(state_, DataFileState::NotDeciphered);
    EXPECT_EQ(failure.cause, DecipherCause::NoCipherLibrary);
    EXPECT_NE(engine::DecipherFailureText(failure).find("the cipher library is not loaded ("),
              std::string::npos)
        << engine::DecipherFailureText(failure);
    EXPECT_EQ(absent.DecryptToTempFile((folder_ / "plain.dev").c_str(), enginetest::kTestPassword, &state_),
              nullptr);
    EXPECT_EQ(state_, DataFileState::Plain);
}

// An attached stream is closed before its copy is deleted; an unknown path attaches nothing.
TEST_F(DataFileDecrypterTest, AttachedStreamsAreClosedBeforeTheirCopyGoes) {
    WriteFile(folder_ / "sealed.dev", enginetest::SealedText("contents"));
    const std::string copy = Decrypt(folder_ / "sealed.dev");
    FILE* stream = std::fopen(copy.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    const int fd = fileno(stream);
    EXPECT_EQ(decrypter_.AttachFile(stream, "/tmp/not-a-copy"), 0);
    EXPECT_EQ(decrypter_.AttachFile(stream, copy.c_str()), 1);
    decrypter_.DeleteTempFiles();
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the stream's descriptor is still open";
}

TEST_F(DataFileDecrypterTest, ThePasswordIsNeverLogged) {
    WriteFile(folder_ / "sealed.dev", enginetest::SealedText("x"));
    ASSERT_NE(Decrypt(folder_ / "sealed.dev"), nullptr);
    Decrypt(folder_ / "sealed.dev", "Wrong-Pass1");
    const std::string log = enginetest::LogText();
    EXPECT_NE(log.find("C_DataFileDecrypter::DecryptToTempFile()"), std::string::npos);
    EXPECT_EQ(log.find(enginetest::kTestPassword), std::string::npos);
    EXPECT_EQ(log.find("Wrong-Pass1"), std::string::npos);
}

TEST(DataFilePassword, DefaultWithoutASettingsFile) {
    EXPECT_EQ(engine::DataFilePassword(), "MxTorbQeLvn");
}

}  // namespace
