#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/archive/CryptwellLoader.h"
#include "foundation/runtime/RuntimeHelpers.h"
#include "platform/Module.h"
#include "platform/TempDir.h"
#include "platform/testing/ProcessSandbox.h"
#include "platform/testing/ScopedProgramPath.h"
#include "platform/testing/TestFolder.h"

namespace fd = foundation;
namespace fs = std::filesystem;

namespace {

// SetUp seals its file with this password, so tests without a settings entry pass only if the
// loader falls back to the same one.
constexpr const char* kDefaultPassword = "HoktavWremSzUQ";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stand-in library's container: tag, password length, password, XORed contents.
std::string Container(const std::string& password, const std::string& plain) {
    std::string out = "QVEN";
    // The length takes a single byte, which limits how long a test password can be.
    // Container("other", "x") gives 4 + 1 + 5 + 1 = 11 bytes, the last being 0x78 ^ 0x5A = 0x22.
    out += static_cast<char>(password.size());
    out += password;
    for (char c : plain) {
        out += static_cast<char>(c ^ 0x5A);
    }
    return out;
}

// Callers compare the count before and after, so copies left by something else do not disturb the
// result. The rfind call with position 0 is a prefix test.
size_t PlainCopies() {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(platform::PrivateTempDir())) {
        count += entry.path().filename().string().rfind("plain-", 0) == 0 ? 1 : 0;
    }
    return count;
}

int RefuseAll(const char*, unsigned, char*) {
    return -1;
}

// The path need not exist: the test checks only that the handler's answer comes back unchanged.
int Redirect(const char*, unsigned, char* tempPath) {
    std::snprintf(tempPath, fd::kDecryptTempPathSize, "/elsewhere/copy.bin");
    return 0;
}

// A program folder of its own, with or without the stand-in library.
class CryptwellLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = programFolder_.Path() + "/";
        platform::OverrideProgramPathForTesting(folder_ + "writer");
        setenv("FUSEWRIGHT_SETTINGS_FILE", (folder_ + "settings.ini").c_str(), 1);
        // The loader remembers an earlier search, so it must forget it after the program path has
        // moved to this folder.
        fd::ResetCryptwellLoaderForTesting();
        plain_ = folder_ + "plain.bin";
        std::ofstream(plain_, std::ios::binary) << "stored as is";
        sealed_ = folder_ + "sealed.bin";
        std::ofstream(sealed_, std::ios::binary) << Container(kDefaultPassword, "secret contents");
    }
    void TearDown() override {
        fd::ResetCryptwellLoaderForTesting();
        fd::EnableDecryptHook(fd::kDecryptFlagOnRead, true);
        // 7 covers the bits 1, 2 and 4, which clears every handler the tests set.
        fd::SetDecryptHandler(7, nullptr);
        platform::OverrideProgramPathForTesting("");
        unsetenv("FUSEWRIGHT_SETTINGS_FILE");
    }

    // The library stays mapped once loaded (it has unique symbols, so it is never unloaded), and
    // a mapped copy in the folder would keep the folder from going where removed open files stay
    // hidden (FUSE): it goes in as a link to the build's library.
    void InstallLibrary(const std::string& subFolder = "") {
        fs::create_directories(folder_ + subFolder);
        // The program path points into the sub folder just for the installation; afterwards the
        // loader again starts from the main folder.
        const fwtest::ScopedProgramPath inSubFolder(folder_ + subFolder + "writer");
        fwtest::InstallBuiltLibrary(FW_FAKE_CRYPTWELL);
    }

    fwtest::TestFolder programFolder_{"cryptwell-loader"};
    std::string folder_;
    std::string plain_;
    std::string sealed_;
};

TEST_F(CryptwellLoaderTest, MissingLibraryIsSearchedOnceAndFilesReadAsStored) {
    EXPECT_EQ(fd::LoadCryptwellLibrary(), nullptr);
    EXPECT_FALSE(fd::IsFileEncrypted(sealed_.c_str()));
    EXPECT_FALSE(fd::DecryptToTempFile(sealed_.c_str(), (folder_ + "out").c_str()));

    // The preset text shows that the results 1 and -1 leave the buffer alone.
    char temp[fd::kDecryptTempPathSize] = "untouched";
    EXPECT_EQ(fd::DecryptHook(plain_.c_str(), fd::kDecryptFlagOnRead, temp), 1);
    // An enciphered container is refused rather than handed out as its contents.
    EXPECT_EQ(fd::DecryptHook(sealed_.c_str(), fd::kDecryptFlagOnRead, temp), -1);
    EXPECT_STREQ(temp, "untouched");

    // The library is now in place, yet the remembered miss still gives null until the loader is
    // reset.
    InstallLibrary();
    EXPECT_EQ(fd::LoadCryptwellLibrary(), nullptr);  // no second search
    fd::ResetCryptwellLoaderForTesting();
    fd::I_Cryptwell* object = fd::LoadCryptwellLibrary();
    ASSERT_NE(object, nullptr);
    object->Release();
}

TEST_F(CryptwellLoaderTest, LibraryInToolsFolderIsFound) {
    InstallLibrary("Tools/");
    EXPECT_TRUE(fd::IsFileEncrypted(sealed_.c_str()));
    EXPECT_FALSE(fd::IsFileEncrypted(plain_.c_str()));
    fd::FreeCryptwellLibrary();
    EXPECT_TRUE(fd::IsFileEncrypted(sealed_.c_str()));  // loaded again after freeing
}

TEST_F(CryptwellLoaderTest, HookDeciphersIntoPrivateCopyAndDiscardsIt) {
    InstallLibrary();
    // Taken before the first decryption, so that the last count can show that neither the
    // discarded copy nor the failed attempt left a file.
    const size_t before = PlainCopies();
    char temp[fd::kDecryptTempPathSize] = "untouched";

    EXPECT_EQ(fd::DecryptHook(plain_.c_str(), fd::kDecryptFlagOnRead, temp), 1);
    EXPECT_STREQ(temp, "untouched");

    ASSERT_EQ(fd::DecryptHook(sealed_.c_str(), fd::kDecryptFlagOnRead, temp), 0);
    const std::string copy = temp;
    EXPECT_EQ(copy.rfind(platform::PrivateTempDir(), 0), 0u) << copy;
    EXPECT_EQ(ReadAll(copy), "secret contents");
    // The copy holds deciphered contents, so group and others must have no permission bits at all.
    EXPECT_EQ(fs::status(copy).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
    EXPECT_FALSE(fd::DiscardDecryptedCopy(plain_.c_str()));  // not a copy of ours
    EXPECT_TRUE(fd::DiscardDecryptedCopy(copy.c_str()));
    EXPECT_FALSE(fs::exists(copy));

    // A wrong password fails the open and leaves no copy behind.
    std::ofstream(sealed_, std::ios::binary | std::ios::trunc) << Container("other", "x");
    EXPECT_EQ(fd::DecryptHook(sealed_.c_str(), fd::kDecryptFlagOnRead, temp), -1);
    EXPECT_EQ(PlainCopies(), before);

    // Flags outside the enable mask read the file as stored.
    EXPECT_EQ(fd::DecryptHook(sealed_.c_str(), 1, temp), 1);
    // Even the read flag gives 1 once its bit is off, although the container still has the wrong
    // password that gave -1 above.
    fd::EnableDecryptHook(fd::kDecryptFlagOnRead, false);
    EXPECT_FALSE(fd::IsDecryptHookEnabled(fd::kDecryptFlagOnRead));
    EXPECT_EQ(fd::DecryptHook(sealed_.c_str(), fd::kDecryptFlagOnRead, temp), 1);
}

TEST_F(CryptwellLoaderTest, PasswordComesFromTheSettings) {
    InstallLibrary();
    std::ofstream(folder_ + "settings.ini") << "[Settings]\nCryptwellPassword=Local-Pass\n";
    const std::string out = folder_ + "out.bin";
    // The password in the settings replaces the default one, so the file sealed by SetUp no longer
    // opens. It succeeds once the container is sealed with the new password.
    EXPECT_FALSE(fd::DecryptToTempFile(sealed_.c_str(), out.c_str()));
    std::ofstream(sealed_, std::ios::binary | std::ios::trunc) << Container("Local-Pass", "mine");
    EXPECT_TRUE(fd::DecryptToTempFile(sealed_.c_str(), out.c_str()));
    EXPECT_EQ(ReadAll(out), "mine");
}

TEST_F(CryptwellLoaderTest, HandlersReplaceTheLibrary) {
    InstallLibrary();
    EXPECT_EQ(fd::SetDecryptHandler(fd::kDecryptFlagOnRead, RefuseAll), nullptr);
    EXPECT_EQ(fd::GetDecryptHandler(fd::kDecryptFlagOnRead), RefuseAll);
    // 6 combines the bits 2 and 4, so it names no single handler.
    EXPECT_EQ(fd::GetDecryptHandler(6), nullptr);  // exactly one bit
    char temp[fd::kDecryptTempPathSize] = {};
    // The installed library would give 1 for this plain file; -1 shows that the handler decides
    // instead.
    EXPECT_EQ(fd::DecryptHook(plain_.c_str(), fd::kDecryptFlagOnRead, temp), -1);

    // RefuseAll was registered for the read flag, so getting it back shows that the previous
    // handler of bit 4 is returned, not that of bit 1.
    EXPECT_EQ(fd::SetDecryptHandler(1 | 4, Redirect), RefuseAll);  // the previous of the last bit
    EXPECT_EQ(fd::GetDecryptHandler(1), Redirect);
    EXPECT_EQ(fd::DecryptHook(sealed_.c_str(), fd::kDecryptFlagOnRead, temp), 0);
    EXPECT_STREQ(temp, "/elsewhere/copy.bin");
}

TEST_F(CryptwellLoaderTest, NullArgumentsAndOtherLibraries) {
    // Cleared first, so that the expected code cannot be left over from an earlier call.
    fd::SetThreadLastError(0);
    EXPECT_FALSE(fd::IsFileEncrypted(nullptr));
    EXPECT_EQ(fd::GetThreadLastError(), fd::kQVResultInvalidArg);
    fd::SetThreadLastError(0);
    EXPECT_FALSE(fd::DecryptToTempFile(sealed_.c_str(), nullptr));
    EXPECT_EQ(fd::GetThreadLastError(), fd::kQVResultInvalidArg);

    EXPECT_EQ(fd::RegisterLibrary((folder_ + "none.so").c_str()), fd::kQVResultLibraryNotLoaded);
    EXPECT_EQ(fd::RegisterLibrary(FW_FAKE_CRYPTWELL), fd::kQVResultEntryMissing);
    void* module = fd::LoadLibraryFromFolder(FW_FAKE_CRYPTWELL, false);
    ASSERT_NE(module, nullptr);
    void* again = fd::LoadLibraryFromFolder(FW_FAKE_CRYPTWELL, true);
    // Loading twice gives the same handle, but each load is paired with its own free.
    EXPECT_EQ(again, module);
    fd::FreeLibraryModule(again);
    fd::FreeLibraryModule(module);

    const fd::GUID id{1, 2, 3, {4}};
    const fd::GUID none{};
    int marker = 0;
    // Starts out non-null, so the final check proves that the failing call cleared it.
    void* out = &marker;
    EXPECT_EQ(fd::GetClassObjectFromLibrary(FW_FAKE_CRYPTWELL, &id, &none, &out), fd::kQVResultInvalidArg);
    EXPECT_EQ(fd::GetClassObjectFromLibrary(FW_FAKE_CRYPTWELL, &id, &id, &out),
              fd::kQVResultLibraryNotLoaded);
    EXPECT_EQ(out, nullptr);
}

}  // namespace
