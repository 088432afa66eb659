/*
 * Packs a 124-byte buffer into a password zip with one C_BufferEncrypter, unpacks it with another
 * and compares the bytes, then tries inputs that must fail and writes a buffer to disk.
 * EncryptBuffer and DecryptBuffer hand results back through a pointer and a size, so the tests
 * copy an archive into their own Bytes before passing it on. A fixed clock makes the entry name
 * predictable.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/hdb/BufferEncrypter.h"
#include "engine/hdb/PasswordZip.h"
#include "engine/testing/EngineTestSupport.h"
#include "platform/testing/FakeClock.h"

using enginetest::Bytes;

namespace {

constexpr char kPassword[] = "VR_85379263_TmKoWu_fy6";

class BufferEncrypterTest : public enginetest::NoLeftoversTest {};

TEST_F(BufferEncrypterTest, RoundTripOfTheHeaderPart) {
    platform::FakeClock clock;
    // The entry name takes its digits from this time: 9:05:07 and 123 ms become 090507123. With
    // the real clock the name could not be compared.
    clock.SetLocalTime(2024, 2, 3, 9, 5, 7, 123);
    platform::ScopedClock useClock(clock);
    const Bytes data = fwtest::Pattern(124, 11);

    C_BufferEncrypter encrypter;
    uint8_t* archive = nullptr;
    uint32_t archiveSize = 0;
    ASSERT_EQ(encrypter.EncryptBuffer(data.data(), 124, &archive, &archiveSize, kPassword), 1);
    ASSERT_NE(archive, nullptr);
    const Bytes zipped(archive, archive + archiveSize);
    // One entry named after the local time.
    const uint16_t nameLength = static_cast<uint16_t>(zipped[26] | zipped[27] << 8);
    // The name starts behind the 30 fixed bytes of the local header. Searching backwards from
    // position 0 can match only there, so this checks a prefix and lets more characters follow the
    // milliseconds.
    EXPECT_EQ(std::string(zipped.begin() + 30, zipped.begin() + 30 + nameLength).rfind("HDBBuf090507123", 0),
              0u);

    C_BufferEncrypter decrypter;
    uint8_t* plain = nullptr;
    uint32_t plainSize = 0;
    ASSERT_EQ(decrypter.DecryptBuffer(zipped.data(), archiveSize, &plain, &plainSize, kPassword, 124), 1);
    EXPECT_EQ(Bytes(plain, plain + plainSize), data);
}

TEST_F(BufferEncrypterTest, FailuresLeaveTheOutputsAlone) {
    const Bytes data = fwtest::Pattern(124, 12);
    C_BufferEncrypter encrypter;
    uint8_t* archive = nullptr;
    uint32_t archiveSize = 0;
    ASSERT_EQ(encrypter.EncryptBuffer(data.data(), 124, &archive, &archiveSize, kPassword), 1);
    const Bytes zipped(archive, archive + archiveSize);

    const Bytes noZip = enginetest::BytesOf("PK\3\4 but nothing behind it");
    // A null pointer is accepted here together with size 0. The archive itself is valid, so the
    // refusal below is about the empty content.
    Bytes empty;
    ASSERT_TRUE(engine::zip::ZipBuffer(nullptr, 0, "empty", kPassword, empty));
    struct Case {
        const char* what;
        const Bytes& input;
        const char* password;
    } cases[] = {
        {"another password", zipped, "VR_85379263_TmKoWu_fy7"},
        {"bytes that are no zip archive", noZip, kPassword},
        {"an empty entry", empty, kPassword},
    };
    for (const Case& c : cases) {
        C_BufferEncrypter decrypter;
        // The address of this byte and the size 77 are marks: a failing call that stored a null
        // pointer or a zero size would be noticed.
        uint8_t sentinel = 0;
        uint8_t* out = &sentinel;
        uint32_t outSize = 77;
        EXPECT_EQ(decrypter.DecryptBuffer(c.input.data(), static_cast<uint32_t>(c.input.size()), &out,
                                          &outSize, c.password, 124),
                  0)
            << c.what;
        EXPECT_EQ(out, &sentinel) << c.what;
        EXPECT_EQ(outSize, 77u) << c.what;
    }
}

TEST_F(BufferEncrypterTest, WriteBufferToFileReplacesTheFile) {
    fwtest::TestFolder folder;
    const std::string path = folder / "buffer";
    // The older content is longer than the new one, so a write that did not drop the old tail
    // would fail the comparison.
    enginetest::WriteBytes(path, enginetest::BytesOf("a longer older content"));
    const Bytes data = enginetest::BytesOf("new");
    EXPECT_EQ(C_BufferEncrypter::WriteBufferToFile(path.c_str(), data.data(), 3), 1);
    EXPECT_EQ(fwtest::ReadBytes(path), data);
    EXPECT_EQ(C_BufferEncrypter::WriteBufferToFile(path.c_str(), nullptr, 3), 0);
    EXPECT_EQ(C_BufferEncrypter::WriteBufferToFile((folder / "missing/x").c_str(), data.data(), 3), 0);
    // One name in the listing shows that neither refused write, with null data or into a folder
    // that does not exist, left another file here.
    EXPECT_EQ(fwtest::FolderEntries(folder.Path()), std::vector<std::string>{"buffer"});
}

}  // namespace
