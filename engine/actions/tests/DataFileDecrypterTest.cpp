// The data-file decrypter over the real cipher library, with containers of the test encryptor.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/actions/DataFileDecrypter.h"
#include "engine/testing/EngineTestSupport.h"
#include "platform/TempDir.h"

namespace {

namespace fs = std::filesystem;
using engine::DataFileState;
using enginetest::ReadFile;
using enginetest::WriteFile;

size_t CopiesInPrivateFolder() {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(platform::PrivateTempDir())) {
        count += entry.path().filename().string().rfind("data-", 0) == 0 ? 1 : 0;
    }
    return count;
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
    } cases[] = {
        {"plain INI file", folder_ / "plain.dev", enginetest::kTestPassword, DataFileState::Plain},
        {"missing file", folder_ / "none.dev", enginetest::kTestPassword, DataFileState::Plain},
        {"wrong password", folder_ / "sealed.dev", "OtherPass-1", DataFileState::NotDeciphered},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Decrypt(c.path, c.password), nullptr) << c.name;
        EXPECT_EQ(state_, c.expected) << c.name;
        EXPECT_EQ(CopiesInPrivateFolder(), 0u) << c.name << ": a failed attempt leaves no file";
    }
}

TEST_F(DataFileDecrypterTest, WithoutTheLibraryAnEncryptedFileIsReportedNotPlain) {
    C_DataFileDecrypter absent(enginetest::Root() / "nowhere" / "libCryptwell.so");
    WriteFile(folder_ / "plain.dev", "[DeviceInfo]\n");
    WriteFile(folder_ / "sealed.dev", enginetest::SealedText("x"));
    EXPECT_FALSE(absent.HasDecryptor());
    EXPECT_EQ(absent.DecryptToTempFile((folder_ / "sealed.dev").c_str(), enginetest::kTestPassword, &state_),
              nullptr);
    EXPECT_EQ(state_, DataFileState::NotDeciphered);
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
