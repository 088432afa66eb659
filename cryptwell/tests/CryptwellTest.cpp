// The cipher library as the suite loads it: by path, through its exports and the object's slots.
// Containers come from the test encryptor (platform/testing/SealedFiles.h); keys of 16 and 32
// characters take the block cipher that the FIPS-197 vectors check.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "cryptwell/AesBlockCipher.h"
#include "cryptwell/CipherStream.h"
#include "cryptwell/HeaderKey.h"
#include "foundation/archive/Cryptwell.h"
#include "platform/testing/Files.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/SealedFiles.h"
#include "platform/testing/TestFolder.h"

namespace {

namespace fs = std::filesystem;
using foundation::I_Cryptwell;

constexpr char kHeaderKey[] = "HdrKey7";
constexpr char kPassword[] = "Pass4Files1";  // 11 characters, as the suite's data-file password

std::string ReadAll(const std::string& path) {
    return fwtest::ReadFile(path).value_or(std::string());
}

using fwtest::WriteFile;

std::string Text(size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += static_cast<char>((i * 31 + 7) & 0xFF);
    }
    return text;
}

// The FIPS-197 cipher of a 16-, 24- or 32-character key, for the test encryptor.
platform::BlockEncryptor AesCipher(const std::string& keyText) {
    uint8_t key[cryptwell::kAesKeyBufferSize] = {};
    std::memcpy(key, keyText.data(), keyText.size());
    cryptwell::AesContext context;
    EXPECT_TRUE(cryptwell::AesEncryptKey(context, key, static_cast<int>(keyText.size())));
    return [context](const platform::CipherBlock& in) {
        platform::CipherBlock out;
        cryptwell::AesEncryptBlock(context, in.data(), out.data());
        return out;
    };
}

platform::BlockEncryptor CipherFor(const std::string& key) {
    return key.size() == 16 || key.size() == 24 || key.size() == 32 ? AesCipher(key)
                                                                    : platform::ZeroRoundCipher(key);
}

std::string Container(const std::string& headerText, const std::string& password, const std::string& plain) {
    return platform::SealedContainer(
        platform::EncryptedImage(headerText, platform::TestIv(1), platform::ZeroRoundCipher(kHeaderKey)),
        platform::EncryptedImage(plain, platform::TestIv(2), CipherFor(password)));
}

class Cryptwell : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(folder_ / "settings.ini",
                  std::string("[Settings]\nCryptwellHeaderKey=") + kHeaderKey + "\n");
        library_ = dlopen(FW_CRYPTWELL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        create_ = reinterpret_cast<foundation::CreateCryptwellInstanceFn>(
            dlsym(library_, "QVAPI_CreateCryptwellInstance"));
        ASSERT_NE(create_, nullptr);
        object_ = create_();
        ASSERT_NE(object_, nullptr);
    }
    void TearDown() override {
        if (object_ != nullptr) {
            object_->Release();
        }
        if (library_ != nullptr) {
            dlclose(library_);
        }
    }

    int Decrypt(const std::string& bytes, const std::string& password, std::string* plain = nullptr) {
        WriteFile(folder_ / "in.dat", bytes);
        fs::remove(folder_ / "out.dat");
        const int result = object_->DecryptFile(Path("in.dat"), Path("out.dat"), password.c_str());
        if (plain != nullptr) {
            *plain = ReadAll(folder_ / "out.dat");
        }
        return result;
    }
    const char* Path(const char* name) { return paths_.emplace(name, folder_ / name).first->second.c_str(); }

    fwtest::TestFolder folder_{"cryptwell"};
    fwtest::ScopedEnv settings_{"FUSEWRIGHT_SETTINGS_FILE", (folder_ / "settings.ini").c_str()};
    void* library_ = nullptr;
    foundation::CreateCryptwellInstanceFn create_ = nullptr;
    I_Cryptwell* object_ = nullptr;
    std::map<std::string, std::string> paths_;
};

// Every length class of the chaining: empty, one partial block, one block, stolen tails, whole
// blocks, and a longer text; under the suite's kind of key and under AES-128 and AES-256.
TEST_F(Cryptwell, DecryptsContainersAndBareImagesOfTheTestEncryptor) {
    const struct {
        std::string password;
        size_t minimum;  // AES keeps a text shorter than one block only to its length: not reversible
    } keys[] = {{kPassword, 0}, {"Sixteen-chars-pw", 16}, {"thirty-two-characters-password!!", 16}};
    for (const auto& key : keys) {
        for (size_t length : {0, 1, 15, 16, 17, 31, 32, 33, 48, 100, 4101}) {
            if (length < key.minimum) {
                continue;
            }
            SCOPED_TRACE(key.password + " / " + std::to_string(length));
            const std::string plain = Text(length);
            std::string out;
            EXPECT_EQ(Decrypt(Container(key.password, key.password, plain), key.password, &out), 1);
            EXPECT_EQ(out, plain);
            const std::string bare =
                platform::EncryptedImage(plain, platform::TestIv(9), CipherFor(key.password));
            EXPECT_EQ(Decrypt(bare, key.password, &out), 1);
            EXPECT_EQ(out, plain);
        }
    }
}

// The header's text ends at its first zero byte.
TEST_F(Cryptwell, HeaderTextEndsAtItsFirstZero) {
    std::string out;
    EXPECT_EQ(Decrypt(Container(std::string(kPassword) + '\0' + "rest", kPassword, "data"), kPassword, &out),
              1);
    EXPECT_EQ(out, "data");
}

TEST_F(Cryptwell, RefusesWrongPasswordsAndDamagedContainers) {
    const std::string good = Container(kPassword, kPassword, "contents of the file");
    std::string lengthZero = good;
    lengthZero[4] = lengthZero[5] = 0;
    const std::string shortHeader = platform::SealedContainer(
        platform::EncryptedImage("", platform::TestIv(1), platform::ZeroRoundCipher(kHeaderKey)),
        platform::EncryptedImage("x", platform::TestIv(2), platform::ZeroRoundCipher(kPassword)));
    const std::string headerImage =
        platform::EncryptedImage(kPassword, platform::TestIv(1), platform::ZeroRoundCipher(kHeaderKey));
    const struct {
        const char* name;
        std::string bytes;
        std::string password;
    } cases[] = {
        {"wrong password", good, "Pass4Files2"},
        {"other letter case", good, "pass4files1"},
        {"password is a prefix of the header", good, "Pass4Files"},
        {"header length 0", lengthZero, kPassword},
        {"header under another key",
         platform::SealedContainer(
             platform::EncryptedImage(kPassword, platform::TestIv(1), platform::ZeroRoundCipher("Another")),
             platform::EncryptedImage("x", platform::TestIv(2), platform::ZeroRoundCipher(kPassword))),
         kPassword},
        {"header without text", shortHeader, ""},
        {"header text of 256 characters", Container(std::string(256, 'a'), kPassword, "x"), kPassword},
        {"file ends inside the header", good.substr(0, 6 + headerImage.size() - 1), kPassword},
        {"payload shorter than its IV", good.substr(0, 6 + headerImage.size() + 15), kPassword},
        {"tag and nothing else", "QVEN", kPassword},
        {"bare image shorter than its IV", std::string(15, 'x'), kPassword},
        {"password of 100 characters",
         platform::EncryptedImage("x", platform::TestIv(2), platform::ZeroRoundCipher(std::string(100, 'p'))),
         std::string(100, 'p')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Decrypt(c.bytes, c.password), 0) << c.name;
    }
    EXPECT_EQ(object_->DecryptFile(Path("missing.dat"), Path("out.dat"), kPassword), 0);
    EXPECT_EQ(object_->DecryptFile(nullptr, Path("out.dat"), kPassword), 0);
}

// A refused header leaves the destination as it was; a bare image shorter than its IV leaves it
// created and empty.
TEST_F(Cryptwell, DestinationAfterARefusal) {
    std::string lengthZero = Container(kPassword, kPassword, "data");
    lengthZero[4] = lengthZero[5] = 0;
    WriteFile(folder_ / "in.dat", lengthZero);
    WriteFile(folder_ / "out.dat", "kept");
    EXPECT_EQ(object_->DecryptFile(Path("in.dat"), Path("out.dat"), kPassword), 0);
    EXPECT_EQ(ReadAll(folder_ / "out.dat"), "kept");

    WriteFile(folder_ / "in.dat", std::string(15, 'x'));
    EXPECT_EQ(object_->DecryptFile(Path("in.dat"), Path("out.dat"), kPassword), 0);
    ASSERT_TRUE(fs::exists(folder_ / "out.dat"));
    EXPECT_EQ(fs::file_size(folder_ / "out.dat"), 0u);
}

// Without rounds, each plaintext block is the ciphertext block XOR the key text padded with zeros
// XOR the previous ciphertext block (the IV for the first): pinned on raw bytes, without the test
// encryptor.
TEST_F(Cryptwell, ZeroRoundChainingOnRawBytes) {
    std::string image = Text(16 + 48);
    std::string out;
    ASSERT_EQ(Decrypt(image, "Key7chr", &out), 1);
    ASSERT_EQ(out.size(), 48u);
    const std::string key = std::string("Key7chr") + std::string(9, '\0');
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i], static_cast<char>(image[16 + i] ^ key[i % 16] ^ image[i])) << i;
    }
}

TEST_F(Cryptwell, DecryptsAContainerIntoItself) {
    WriteFile(folder_ / "in.dat", Container(kPassword, kPassword, Text(70)));
    EXPECT_EQ(object_->DecryptFile(Path("in.dat"), Path("in.dat"), kPassword), 1);
    EXPECT_EQ(ReadAll(folder_ / "in.dat"), Text(70));
}

TEST_F(Cryptwell, IsEncryptedLooksAtTheTagOnly) {
    const struct {
        const char* name;
        std::string bytes;
        int expected;
    } cases[] = {
        {"container", Container(kPassword, kPassword, "x"), 1},
        {"the tag alone", "QVEN", 1},
        {"three letters of the tag", "QVE", 0},
        {"lower-case tag", "qven....", 0},
        {"plain INI text", "[DeviceInfo]\nBoardID=1\n", 0},
        {"empty file", "", 0},
    };
    for (const auto& c : cases) {
        WriteFile(folder_ / "probe.dat", c.bytes);
        EXPECT_EQ(object_->IsEncrypted(Path("probe.dat")), c.expected) << c.name;
        EXPECT_EQ(ReadAll(folder_ / "probe.dat"), c.bytes) << c.name;
    }
    EXPECT_EQ(object_->IsEncrypted(Path("missing.dat")), 0);
    EXPECT_EQ(object_->IsEncrypted(nullptr), 0);
}

// The exports, and the slot order of the object's table (Release, DecryptFile, IsEncrypted), read
// from the table itself rather than through the interface's declaration.
TEST_F(Cryptwell, ExportsAndSlotOrder) {
    using DecryptFn = int (*)(I_Cryptwell*, const char*, const char*, const char*);
    using FreeFn = void (*)(I_Cryptwell*);
    auto decrypt = reinterpret_cast<DecryptFn>(dlsym(library_, "QVAPI_Cryptwell_DecryptFile"));
    auto release = reinterpret_cast<FreeFn>(dlsym(library_, "QVAPI_Cryptwell_FreeObject"));
    ASSERT_NE(decrypt, nullptr);
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(decrypt(nullptr, Path("in.dat"), Path("out.dat"), kPassword), 0);
    release(nullptr);

    WriteFile(folder_ / "in.dat", Container(kPassword, kPassword, "through the export"));
    EXPECT_EQ(decrypt(object_, Path("in.dat"), Path("out.dat"), kPassword), 1);
    EXPECT_EQ(ReadAll(folder_ / "out.dat"), "through the export");

    void** table = *reinterpret_cast<void***>(object_);
    using IsEncryptedSlot = int (*)(I_Cryptwell*, const char*);
    using DecryptSlot = int (*)(I_Cryptwell*, const char*, const char*, const char*);
    using ReleaseSlot = void (*)(I_Cryptwell*);
    EXPECT_EQ(reinterpret_cast<IsEncryptedSlot>(table[2])(object_, Path("in.dat")), 1);
    fs::remove(folder_ / "out.dat");
    EXPECT_EQ(reinterpret_cast<DecryptSlot>(table[1])(object_, Path("in.dat"), Path("out.dat"), kPassword),
              1);
    EXPECT_EQ(ReadAll(folder_ / "out.dat"), "through the export");
    reinterpret_cast<ReleaseSlot>(table[0])(object_);
    object_ = nullptr;

    // Every object of the library is the same stateless decryptor.
    I_Cryptwell* other = create_();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->IsEncrypted(Path("in.dat")), 1);
    release(other);
}

// The header key is a setting (the fixture above sets it); its default is what the build seals
// the reference data with.
TEST(CryptwellHeaderKey, DefaultWithoutASettingsFile) {
    fwtest::ScopedEnv settings("FUSEWRIGHT_SETTINGS_FILE", "/nonexistent/settings.ini");
    EXPECT_EQ(cryptwell::HeaderKey(), "Tw9pLxe");
}

// The library's own encrypting direction (used only by the build's sealing) writes what the
// layout says.
TEST(CryptwellCodec, EncryptingDirectionMatchesTheLayout) {
    for (const std::string& key : {std::string(kPassword), std::string("Sixteen-chars-pw")}) {
        for (size_t length : {0, 5, 16, 17, 32, 47}) {
            if (key.size() == 16 && length < 16) {
                continue;
            }
            const std::string plain = Text(length);
            const platform::CipherBlock iv = platform::TestIv(3);
            cryptwell::MemoryCipherInput in(reinterpret_cast<const uint8_t*>(plain.data()), plain.size());
            cryptwell::MemoryCipherOutput out;
            ASSERT_EQ(cryptwell::EncryptImage(key.c_str(), iv.data(), plain.size(), in, out),
                      cryptwell::kCipherOk);
            EXPECT_EQ(std::string(out.Bytes().begin(), out.Bytes().end()),
                      platform::EncryptedImage(plain, iv, CipherFor(key)))
                << key << " / " << length;
        }
    }
}

}  // namespace
