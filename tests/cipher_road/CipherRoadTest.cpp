// The cipher library of the installation as the foundation's decrypt-on-read hook loads it: a
// container sealed under the foundation's password opens through the hook, a foreign one is
// refused.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/archive/CryptwellLoader.h"
#include "platform/Module.h"
#include "platform/testing/Files.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/SealedFiles.h"
#include "platform/testing/TestFolder.h"

namespace {

// Seals small files and has the foundation's hook decrypt them. The same two constants go into the
// settings file and into the sealed container, so hook and container agree unless a test seals
// with another password. The fixture resets the loader around each test, so no test relies on what
// an earlier one loaded.
constexpr char kHeaderKey[] = "RoadKey";
constexpr char kPassword[] = "Road-Password!";  // 14 characters, as the foundation's

class CipherRoad : public ::testing::Test {
protected:
    void SetUp() override {
        fwtest::WriteFile(folder_ / "settings.ini", std::string("[Settings]\nCryptwellHeaderKey=") +
                                                        kHeaderKey + "\nCryptwellPassword=" + kPassword +
                                                        "\n");
        platform::OverrideProgramPathForTesting(std::string(FW_BIN_DIR) + "/cipher_road_tests");
        foundation::ResetCryptwellLoaderForTesting();
    }
    void TearDown() override {
        foundation::ResetCryptwellLoaderForTesting();
        platform::OverrideProgramPathForTesting("");
    }

    // Declared before settings_, whose initialiser takes its path from this folder; the variable
    // is therefore set before SetUp writes the file it names.
    fwtest::TestFolder folder_{"cipher-road"};
    fwtest::ScopedEnv settings_{"FUSEWRIGHT_SETTINGS_FILE", (folder_ / "settings.ini").c_str()};
};

TEST_F(CipherRoad, TheFoundationHookOpensContainersOfItsPassword) {
    const std::string sealed = folder_ / "sealed.dat";
    fwtest::WriteFile(sealed, platform::SealedDataFile("deciphered on read", kHeaderKey, kPassword));
    ASSERT_TRUE(foundation::IsFileEncrypted(sealed.c_str()));
    char copy[foundation::kDecryptTempPathSize];
    // The hook fills copy with the path of the decrypted file, so a failure must end the test
    // before that path is read.
    ASSERT_EQ(foundation::DecryptHook(sealed.c_str(), foundation::kDecryptFlagOnRead, copy), 0);
    EXPECT_EQ(fwtest::ReadFile(copy), "deciphered on read");
    EXPECT_TRUE(foundation::DiscardDecryptedCopy(copy));

    const std::string foreign = folder_ / "foreign.dat";
    // Only the password differs from the first container, so the -1 comes from the password and
    // not from the header key.
    fwtest::WriteFile(foreign, platform::SealedDataFile("x", kHeaderKey, "Other-Password"));
    EXPECT_EQ(foundation::DecryptHook(foreign.c_str(), foundation::kDecryptFlagOnRead, copy), -1);
}

}  // namespace
