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
#include "platform/testing/SealedFiles.h"

namespace {

namespace fs = std::filesystem;

constexpr char kHeaderKey[] = "RoadKey";
constexpr char kPassword[] = "Road-Password!";  // 14 characters, as the foundation's

class CipherRoad : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/cipher_road.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        std::ofstream(folder_ / "settings.ini")
            << "[Settings]\nCryptwellHeaderKey=" << kHeaderKey << "\nCryptwellPassword=" << kPassword << "\n";
        setenv("FUSEWRIGHT_SETTINGS_FILE", (folder_ / "settings.ini").c_str(), 1);
        platform::OverrideProgramPathForTesting(std::string(FW_BIN_DIR) + "/cipher_road_tests");
        foundation::ResetCryptwellLoaderForTesting();
    }
    void TearDown() override {
        foundation::ResetCryptwellLoaderForTesting();
        platform::OverrideProgramPathForTesting("");
        unsetenv("FUSEWRIGHT_SETTINGS_FILE");
        fs::remove_all(folder_);
    }

    fs::path folder_;
};

TEST_F(CipherRoad, TheFoundationHookOpensContainersOfItsPassword) {
    const std::string sealed = (folder_ / "sealed.dat").string();
    std::ofstream(sealed, std::ios::binary)
        << platform::SealedDataFile("deciphered on read", kHeaderKey, kPassword);
    ASSERT_TRUE(foundation::IsFileEncrypted(sealed.c_str()));
    char copy[foundation::kDecryptTempPathSize];
    ASSERT_EQ(foundation::DecryptHook(sealed.c_str(), foundation::kDecryptFlagOnRead, copy), 0);
    std::ifstream in(copy, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              "deciphered on read");
    EXPECT_TRUE(foundation::DiscardDecryptedCopy(copy));

    const std::string foreign = (folder_ / "foreign.dat").string();
    std::ofstream(foreign, std::ios::binary) << platform::SealedDataFile("x", kHeaderKey, "Other-Password");
    EXPECT_EQ(foundation::DecryptHook(foreign.c_str(), foundation::kDecryptFlagOnRead, copy), -1);
}

}  // namespace
