/*
 * Tests C_QVHeaderBinFile from both sides: images it saves are loaded again, and containers built
 * by hand with Chunk(), Riff() and LayoutRecord() have to load or fail as each case states. Load()
 * is called with 0 to read the header and lists alone, or with 1 to also extract the image to the
 * path set by SetBinFilePath(). ByteSum() and WordIndexSum() work out the expected checksums
 * without using the class. The fixture supplies the folder and a fixed clock, so paths, dates and
 * leftovers can be compared exactly. Other tests cover failing saves, the library chunk, which
 * needs no file on disk, and the log.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/hdb/QVHeaderBinFile.h"
#include "engine/testing/EngineTestSupport.h"
#include "foundation/common/RiffFile.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/SaveFaults.h"

using enginetest::Bytes;
using enginetest::WriteBytes;
using fwtest::ReadBytes;

namespace {

constexpr char kBinPassword[] = "KT_73946281_lohWeM_nu4";
constexpr char kHeaderPassword[] = "VR_85379263_TmKoWu_fy6";

// Appends v low byte first, the order in which RIFF stores its sizes: 0x01000900 becomes 00 09 00
// 01.
void Append32(Bytes& b, uint32_t v) {
    for (int k = 0; k < 4; ++k) {
        b.push_back(static_cast<uint8_t>(v >> (8 * k)));
    }
}
// Overwrites four bytes in the same order as Append32(). The buffer must already hold at + 4
// bytes, since nothing is grown or checked here.
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) {
        b[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
    }
}

// Lays out the id, the 32-bit data size and the data. No pad byte follows data of odd length, so
// the chunk after the three-byte "xtra" chunk starts directly behind it, and the loader has to
// find it there.
Bytes Chunk(const char* id, const Bytes& data) {
    Bytes chunk(id, id + 4);
    Append32(chunk, static_cast<uint32_t>(data.size()));
    chunk.insert(chunk.end(), data.begin(), data.end());
    return chunk;
}

// The size field counts the form type and the chunks but not the eight bytes before them. A single
// 128-byte header chunk gives 4 + 8 + 128 = 140, in a file of 148 bytes.
Bytes Riff(const char* form, const std::vector<Bytes>& chunks) {
    Bytes body(form, form + 4);
    for (const Bytes& chunk : chunks) {
        body.insert(body.end(), chunk.begin(), chunk.end());
    }
    Bytes file{'R', 'I', 'F', 'F'};
    Append32(file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// Bit i moves to bit 7 - i, so 0x01 becomes 0x80 and 0x03 becomes 0xC0.
uint8_t Reversed(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) {
        r = static_cast<uint8_t>(r | (((b >> i) & 1) << (7 - i)));
    }
    return r;
}

// Checksum A: the byte sum; checksum B: big-endian words XOR their index.
uint32_t ByteSum(const Bytes& image) {
    uint32_t sum = 0;
    for (uint8_t b : image) {
        sum += b;
    }
    return sum;
}
uint32_t WordIndexSum(const Bytes& image) {
    uint32_t sum = 0;
    // A last byte without a partner is left out, as happens with the 70001-byte image. The index
    // is cut to 16 bits, so it starts again at 0 after 65536 words.
    for (size_t i = 0; i + 1 < image.size(); i += 2) {
        sum += (uint32_t{image[i]} << 8 | image[i + 1]) ^ ((i / 2) & 0xFFFF);
    }
    return sum;
}

// A header record as the development environment writes it, for the given image.
Bytes LayoutRecord(const Bytes& image, uint16_t binZipped) {
    // Whatever is not set below stays zero. The first word matters on its own: a zipped header
    // keeps it in plain form and packs only the 124 bytes after it.
    Bytes r(128, 0);
    Put32(r, 0x00, 0x01000900);
    std::memcpy(r.data() + 0x04, "Quorvane Technology Inc.", 24);
    Put32(r, 0x26, 0x01000200);
    std::memcpy(r.data() + 0x2A, "20231130235959", 14);
    std::memcpy(r.data() + 0x38, "ZT1234", 6);
    // Tells the loader whether "bin " holds the raw image or an archive, so it has to agree with
    // the chunk a test puts beside this record.
    r[0x76] = static_cast<uint8_t>(binZipped);
    // Both sums are taken over the image as given, not bit-reversed, which suits a record whose
    // remaining fields stay zero.
    Put32(r, 0x78, WordIndexSum(image));
    Put32(r, 0x7C, ByteSum(image));
    return r;
}

// Each test gets a fresh fixture object, hence its own clock and TestFolder. The three path
// helpers give the names that the folder listings are compared with, so renaming one means
// changing those lists too.
class QVHeaderBinFileTest : public enginetest::NoLeftoversTest {
protected:
    // Members are built before this body runs, so the clock is already in use when it is set. The
    // saved header is expected to show this moment as "20240203" and "090507".
    QVHeaderBinFileTest() { clock_.SetLocalTime(2024, 2, 3, 9, 5, 7); }

    std::string Image() const { return folder_ / "image.bin"; }
    std::string Hdb() const { return folder_ / "file.hdb"; }
    std::string Out() const { return folder_ / "out.bin"; }

    // Info-ZIP's zip of a file of the test folder, with a password.
    Bytes InfoZip(const std::string& name, const Bytes& content, const std::string& password) {
        WriteBytes(folder_ / name, content);
        // zip runs inside the folder and gets the bare name, so the archive entry carries no
        // directory part.
        EXPECT_TRUE(enginetest::RunZip({"-P", password, "-9", "made.zip", name}, folder_.Path()));
        const Bytes archive = ReadBytes(folder_ / "made.zip");
        // zip adds to an archive that already exists, so a "made.zip" left here would carry its
        // entry into the next call. The content file goes too, which keeps it out of the test
        // folder.
        std::remove((folder_ / "made.zip").c_str());
        std::remove((folder_ / name).c_str());
        return archive;
    }

    // Declared before useClock_, which is built from it, so the clock exists first and is
    // destroyed last.
    platform::FakeClock clock_;
    platform::ScopedClock useClock_{clock_};
    fwtest::TestFolder folder_;
};

// Runs all sixteen combinations of image packing, header packing, bit reversal and mask option
// count, because each changes how the container is written or checked.
TEST_F(QVHeaderBinFileTest, SaveAndLoadGiveBackTheImageAndHeader) {
    const Bytes image = fwtest::Pattern(70001, 21);
    WriteBytes(Image(), image);
    // The checksums are expected over this copy when the flags are 0x02, while the extracted file
    // must still equal the image in its original bit order.
    Bytes reversed = image;
    for (uint8_t& b : reversed) {
        b = Reversed(b);
    }
    for (uint16_t binZipped : {0, 1}) {
        for (uint32_t zippedHeader : {0u, 1u}) {
            for (uint8_t flags : {0x00, 0x02}) {
                for (int options : {0, 2}) {
                    SCOPED_TRACE(::testing::Message()
                                 << "binZipped " << binZipped << ", zipped header " << zippedHeader
                                 << ", flags " << int{flags} << ", mask options " << options);
                    C_QVHeaderBinFile saver;
                    saver.GetHeader().SetBodyName("ZT300A");
                    saver.GetHeader().SetReserved48(0);
                    saver.GetHeader().SetEncryptFlag(zippedHeader);
                    saver.GetHeader().SetFlags(flags);
                    for (int i = 0; i < options; ++i) {
                        // The values differ by entry and by field, so swapped entries or swapped
                        // fields would show up in the comparison after loading.
                        saver.GetMaskOptionArray().Add({0x100u + i, 0x200u + i});
                    }
                    saver.SetBinFilePath(Image().c_str());
                    ASSERT_EQ(saver.Save(Hdb().c_str(), binZipped), 1);

                    C_QVHeaderBinFile loader;
                    loader.GetMaskOptionArray().Add({9, 9});  // replaced by the file's list
                    loader.SetBinFilePath(Out().c_str());
                    ASSERT_EQ(loader.Load(Hdb().c_str(), 1), 1);
                    EXPECT_EQ(ReadBytes(Out()), image);
                    // Reversal changes what is summed, not what is stored for the user: the line
                    // above compares the output with the plain image in both cases.
                    const Bytes& summed = flags != 0 ? reversed : image;
                    EXPECT_EQ(loader.GetHeader().GetChecksumA(), ByteSum(summed));
                    EXPECT_EQ(loader.GetHeader().GetChecksumB(), WordIndexSum(summed));
                    EXPECT_EQ(loader.GetHeader().GetBinZippedFlag(), binZipped);
                    EXPECT_EQ(loader.GetHeader().GetFlags(), flags);
                    EXPECT_STREQ(loader.GetHeader().GetBodyName().c_str(), "ZT300A");
                    EXPECT_STREQ(loader.GetHeader().GetDateString().c_str(), "20240203");
                    EXPECT_STREQ(loader.GetHeader().GetTimeString().c_str(), "090507");
                    ASSERT_EQ(loader.GetMaskOptionArray().GetCount(), options);
                    for (int i = 0; i < options; ++i) {
                        EXPECT_EQ(loader.GetMaskOptionArray().GetAt(i).dwValue1, 0x100u + i);
                        EXPECT_EQ(loader.GetMaskOptionArray().GetAt(i).dwValue2, 0x200u + i);
                    }
                    // No side file anywhere near the user's files.
                    EXPECT_EQ(fwtest::FolderEntries(folder_.Path()),
                              (std::vector<std::string>{"file.hdb", "image.bin", "out.bin"}));
                    // Without this a later round could find the previous round's output and pass
                    // although nothing was extracted. The container needs no such step, as the
                    // next save replaces it.
                    std::remove(Out().c_str());
                }
            }
        }
    }
}

TEST_F(QVHeaderBinFileTest, ChecksumsOfTheBitReversedImage) {
    WriteBytes(Image(), Bytes{0x01, 0x80});
    C_QVHeaderBinFile file;
    file.SetBinFilePath(Image().c_str());
    uint32_t a = 0;
    uint32_t b = 0;
    // Needs only the image path, with no container saved or loaded before. The first call runs
    // with the flags of a new header, for which the bytes are summed as they are.
    ASSERT_EQ(file.CalcBinChecksums(&a, &b), 1);
    EXPECT_EQ(a, 0x81u);
    // The bytes form one big-endian word, 0x0180, XORed with index 0. Reversal turns 01 80 into 80
    // 01, so A stays 0x81 and only B shows that the bits were turned.
    EXPECT_EQ(b, 0x0180u);
    file.GetHeader().SetFlags(0x02);
    ASSERT_EQ(file.CalcBinChecksums(&a, &b), 1);  // the sums of 0x80 0x01
    EXPECT_EQ(a, 0x81u);
    EXPECT_EQ(b, 0x8001u);
}

// The bit-reversed copy the checksums are taken over lies in the private temporary folder: where
// that folder has no room for it, the load fails with the system's error, never as a damaged file.
TEST_F(QVHeaderBinFileTest, ALoadWhoseReversedCopyFindsNoRoomGivesTheError) {
    const Bytes image = fwtest::Pattern(5000, 25);
    WriteBytes(Image(), image);
    C_QVHeaderBinFile saver;
    saver.SetBinFilePath(Image().c_str());
    // The flag makes the loader take its checksums over a reversed copy, the step that has to run
    // out of room below.
    saver.GetHeader().SetFlags(0x02);
    ASSERT_EQ(saver.Save(Hdb().c_str(), 1), 1);
    const int code = fwtest::ExitCodeWithPrivateFolderOnFullFolder([&](fwtest::FullFolder& full) {
        // The folder is filled before the load starts, so the copy finds no room. The output path
        // lies in the test folder and is not affected.
        full.Fill();
        C_QVHeaderBinFile loader;
        loader.SetBinFilePath(Out().c_str());
        EXPECT_EQ(loader.Load(Hdb().c_str(), 1), 0);
        EXPECT_EQ(loader.GetBinWriteError(), ENOSPC);
        // The image is written before its checksums are verified, so a complete output file does
        // not mean that the load succeeded.
        EXPECT_EQ(ReadBytes(Out()), image) << "the bin file itself is written";
        return 0;
    });
    if (code == fwtest::kNoSmallFileSystem) {
        GTEST_SKIP() << "no small file system can be mounted here (a mount namespace is needed)";
    }
    EXPECT_EQ(code, 0);
    // The same container loads once there is room again, which shows that the failure came from
    // the folder and not from the file. The write error is 0 after a successful load.
    C_QVHeaderBinFile loader;
    loader.SetBinFilePath(Out().c_str());
    EXPECT_EQ(loader.Load(Hdb().c_str(), 1), 1);
    EXPECT_EQ(loader.GetBinWriteError(), 0);
}

// Files made elsewhere: a raw record with a raw image, and records and images in archives that
// Info-ZIP made with the format's passwords.
TEST_F(QVHeaderBinFileTest, LoadsFilesBuiltFromTheLayout) {
    const Bytes image = fwtest::Pattern(5000, 22);
    Bytes maskOptions;
    // The count word says 1 although two records follow. The chunk has 20 bytes, and (20 - 4) / 8
    // = 2 is the count the loader has to arrive at.
    Append32(maskOptions, 1);  // the count word; the records follow from the size
    Append32(maskOptions, 0x11);
    Append32(maskOptions, 0x22);
    Append32(maskOptions, 0x33);
    Append32(maskOptions, 0x44);

    const Bytes rawRecord = LayoutRecord(image, 0);
    const Bytes zipRecord = LayoutRecord(image, 1);
    // A zipped header chunk is the plain first word followed directly by an archive of the rest of
    // the record.
    Bytes zippedHeader;
    Append32(zippedHeader, 0x01000900);
    const Bytes headerArchive =
        InfoZip("HDBBuf", Bytes(zipRecord.begin() + 4, zipRecord.end()), kHeaderPassword);
    zippedHeader.insert(zippedHeader.end(), headerArchive.begin(), headerArchive.end());
    // The entry name differs from the output name on purpose of the check: the loader has to write
    // to the path it was given, whatever the archive calls its entry.
    const Bytes imageArchive = InfoZip("original_name.bin", image, kBinPassword);

    // The record's flag matches the image chunk in each case: rawRecord goes with raw bytes,
    // zipRecord with the archive. The last case also puts an unknown chunk in between, which has
    // to be skipped.
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"raw header, raw image",
         Riff("QHDB", {Chunk("hdr ", rawRecord), Chunk("mopt", maskOptions), Chunk("bin ", image)})},
        {"raw header, zipped image", Riff("QHDB", {Chunk("hdr ", zipRecord), Chunk("bin ", imageArchive)})},
        {"zipped header, zipped image, unknown chunk",
         Riff("QHDB",
              {Chunk("hdr ", zippedHeader), Chunk("xtra", Bytes{1, 2, 3}), Chunk("bin ", imageArchive)})},
    };
    for (const Case& c : cases) {
        WriteBytes(Hdb(), c.file);
        C_QVHeaderBinFile file;
        file.SetBinFilePath(Out().c_str());
        ASSERT_EQ(file.Load(Hdb().c_str(), 1), 1) << c.what;
        EXPECT_EQ(ReadBytes(Out()), image) << c.what;
        EXPECT_STREQ(file.GetHeader().GetBodyName().c_str(), "ZT1234") << c.what;
        // Each case has to produce the output itself, and the check at the end of the test needs
        // it gone.
        std::remove(Out().c_str());
    }
    C_QVHeaderBinFile file;
    WriteBytes(Hdb(), cases[0].file);
    // Mask options are read even when no image is extracted, and this loader has no output path at
    // all.
    ASSERT_EQ(file.Load(Hdb().c_str(), 0), 1);
    ASSERT_EQ(file.GetMaskOptionArray().GetCount(), 2);
    EXPECT_EQ(file.GetMaskOptionArray().GetAt(1).dwValue1, 0x33u);
    EXPECT_EQ(file.GetMaskOptionArray().GetAt(1).dwValue2, 0x44u);
    EXPECT_FALSE(std::filesystem::exists(Out()));  // nothing extracted without asking
}

// A load without extraction does not verify the image, so damage there goes unnoticed until the
// image is asked for. Both the raw and the zipped form have to catch it then.
TEST_F(QVHeaderBinFileTest, OneAlteredImageByteFailsOnlyAnExtractingLoad) {
    const Bytes image = fwtest::Pattern(4000, 23);
    WriteBytes(Image(), image);
    for (uint16_t binZipped : {0, 1}) {
        C_QVHeaderBinFile saver;
        saver.SetBinFilePath(Image().c_str());
        ASSERT_EQ(saver.Save(Hdb().c_str(), binZipped), 1);
        Bytes file = ReadBytes(Hdb());
        // "bin " is the last chunk; alter a byte in the middle of its data.
        file[file.size() - 1500] ^= 0x40;
        WriteBytes(Hdb(), file);
        C_QVHeaderBinFile loader;
        loader.SetBinFilePath(Out().c_str());
        EXPECT_EQ(loader.Load(Hdb().c_str(), 0), 1) << binZipped;
        EXPECT_EQ(loader.Load(Hdb().c_str(), 1), 0) << binZipped;
    }
}

TEST_F(QVHeaderBinFileTest, ImageZippedWithAnotherPasswordFails) {
    const Bytes image = fwtest::Pattern(3000, 24);
    WriteBytes(Hdb(), Riff("QHDB", {Chunk("hdr ", LayoutRecord(image, 1)),
                                    Chunk("bin ", InfoZip("image.bin", image, "not the password"))}));
    // One object serves all three loads, so a failed load must leave it fit for another try. It is
    // also built before the setting is made, so the password has to be looked up later than
    // construction.
    C_QVHeaderBinFile file;
    file.SetBinFilePath(Out().c_str());
    // The header is not packed here, so it can be read without the image password.
    EXPECT_EQ(file.Load(Hdb().c_str(), 0), 1);
    EXPECT_EQ(file.Load(Hdb().c_str(), 1), 0);
    // A site whose password setting is that value reads it.
    enginetest::ScopedSettings settings("[Settings]\nHdbBinPassword=not the password\n");
    EXPECT_EQ(file.Load(Hdb().c_str(), 1), 1);
    EXPECT_EQ(ReadBytes(Out()), image);
}

TEST_F(QVHeaderBinFileTest, MaskOptionChunkSizes) {
    const Bytes image{1, 2, 3, 4};
    const Bytes record = LayoutRecord(image, 0);
    // Four bytes of count and one 8-byte record. The size decides, so one option is expected
    // although the count word says 7.
    Bytes twelve(12, 0);
    Put32(twelve, 0, 7);  // a count that does not match
    Put32(twelve, 4, 0xAB);
    struct Case {
        const char* what;
        std::vector<Bytes> chunks;
        // The result is what Load() returns. A count of -1 means that the list is not checked, as
        // after a refused chunk.
        int result;
        int count;
    } cases[] = {
        {"no mopt", {Chunk("hdr ", record), Chunk("bin ", image)}, 1, 0},
        {"11 bytes", {Chunk("hdr ", record), Chunk("mopt", Bytes(11, 0)), Chunk("bin ", image)}, 0, -1},
        {"3 bytes", {Chunk("hdr ", record), Chunk("mopt", Bytes(3, 0)), Chunk("bin ", image)}, 0, -1},
        {"4 bytes", {Chunk("hdr ", record), Chunk("mopt", Bytes(4, 0)), Chunk("bin ", image)}, 1, 0},
        {"12 bytes", {Chunk("hdr ", record), Chunk("mopt", twelve), Chunk("bin ", image)}, 1, 1},
    };
    for (const Case& c : cases) {
        WriteBytes(Hdb(), Riff("QHDB", c.chunks));
        C_QVHeaderBinFile file;
        // A stale entry, so that the expected count of 0 proves that loading empties the list,
        // even when the file has no "mopt" chunk.
        file.GetMaskOptionArray().Add({5, 5});
        EXPECT_EQ(file.Load(Hdb().c_str(), 0), c.result) << c.what;
        if (c.count >= 0) {
            EXPECT_EQ(file.GetMaskOptionArray().GetCount(), c.count) << c.what;
        }
    }
}

TEST_F(QVHeaderBinFileTest, FilesThatAreNoHdbFail) {
    const Bytes image{1, 2, 3, 4};
    const Bytes record = LayoutRecord(image, 0);
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"another form type", Riff("QHDX", {Chunk("hdr ", record), Chunk("bin ", image)})},
        {"no header chunk", Riff("QHDB", {Chunk("bin ", image)})},
        {"no RIFF file", enginetest::BytesOf("plain program bytes")},
        {"a header chunk whose size runs far past the file",
         [&] {
             Bytes b = Riff("QHDB", {Chunk("hdr ", record)});
             // Offset 16 is the size field of the first chunk: 12 bytes of RIFF header, then 4 of
             // chunk id.
             Put32(b, 16, 0x7FFFFFF0);
             return b;
         }()},
        {"cut inside the header chunk",
         [&] {
             Bytes b = Riff("QHDB", {Chunk("hdr ", record), Chunk("bin ", image)});
             // The record starts at offset 20, so only 40 of its 128 bytes are left.
             b.resize(60);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        WriteBytes(Hdb(), c.file);
        C_QVHeaderBinFile file;
        file.SetBinFilePath(Out().c_str());
        // Both modes must refuse, which shows that the container itself is rejected and not merely
        // the extraction.
        EXPECT_EQ(file.Load(Hdb().c_str(), 0), 0) << c.what;
        EXPECT_EQ(file.Load(Hdb().c_str(), 1), 0) << c.what;
    }
    C_QVHeaderBinFile file;
    EXPECT_EQ(file.Load((folder_ / "missing.hdb").c_str(), 0), 0);
    // A file without an image loads only without extraction.
    WriteBytes(Hdb(), Riff("QHDB", {Chunk("hdr ", record)}));
    file.SetBinFilePath(Out().c_str());
    EXPECT_EQ(file.Load(Hdb().c_str(), 0), 1);
    EXPECT_EQ(file.Load(Hdb().c_str(), 1), 0);
}

// Stands for a derived class whose extra chunks cannot be saved: returning 0 from the hook has to
// make the whole Save() fail.
class FailingExtraChunks : public C_QVHeaderBinFile {
public:
    int SaveExtraChunks(C_RiffFile&) override { return 0; }
};

// A save that fails leaves an existing file exactly as it was, and no side file behind.
TEST_F(QVHeaderBinFileTest, FailedSaveKeepsTheExistingFile) {
    const Bytes old = enginetest::BytesOf("the previous file");
    WriteBytes(Image(), fwtest::Pattern(100, 25));
    // Each case has one cause of failure. The hook case uses an image and a flag that are
    // otherwise valid, so only the hook can stop it.
    struct Case {
        const char* what;
        Bytes image;
        uint16_t binZipped;
        bool failingHook;
    } cases[] = {
        {"empty image", Bytes{}, 1, false},
        {"bin-zipped flag 2", fwtest::Pattern(100, 25), 2, false},
        {"failing hook", fwtest::Pattern(100, 25), 1, true},
    };
    for (const Case& c : cases) {
        WriteBytes(Hdb(), old);
        WriteBytes(Image(), c.image);
        FailingExtraChunks failing;
        C_QVHeaderBinFile plain;
        // Save() is called through the base class, so the override is reached by virtual dispatch,
        // as it is for other derived classes.
        C_QVHeaderBinFile& file = c.failingHook ? failing : plain;
        file.SetBinFilePath(Image().c_str());
        EXPECT_EQ(file.Save(Hdb().c_str(), c.binZipped), 0) << c.what;
        EXPECT_EQ(ReadBytes(Hdb()), old) << c.what;
        EXPECT_EQ(fwtest::FolderEntries(folder_.Path()), (std::vector<std::string>{"file.hdb", "image.bin"}))
            << c.what;
    }
    C_QVHeaderBinFile file;
    file.SetBinFilePath((folder_ / "missing.bin").c_str());
    EXPECT_EQ(file.Save(Hdb().c_str(), 1), 0);
    EXPECT_EQ(ReadBytes(Hdb()), old);
    // A successful save replaces the file.
    WriteBytes(Image(), fwtest::Pattern(100, 25));
    // The object whose save has just failed is used again, so a failed Save() must not block a
    // later one.
    file.SetBinFilePath(Image().c_str());
    EXPECT_EQ(file.Save(Hdb().c_str(), 1), 1);
    EXPECT_NE(ReadBytes(Hdb()), old);
}

TEST_F(QVHeaderBinFileTest, UserROMRangesAddTheirSumToTheHeader) {
    Bytes image(16);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(0x10 + i);
    }
    WriteBytes(Image(), image);
    C_QVHeaderBinFile file;
    file.SetBinFilePath(Image().c_str());
    // Both ends belong to the range: 0..3 covers 0x10 to 0x13 and 8..9 covers 0x18 and 0x19,
    // together 0x77.
    file.GetUserROMRangeArray().Add({0, 3});
    file.GetUserROMRangeArray().Add({8, 9});
    ASSERT_EQ(file.Save(Hdb().c_str(), 1), 1);
    C_QVHeaderBinFile loader;
    ASSERT_EQ(loader.Load(Hdb().c_str(), 0), 1);
    EXPECT_EQ(loader.GetHeader().GetUserROMRangesPresent(), 1);
    EXPECT_EQ(loader.GetHeader().GetUserROMRangeSum(), 0x10u + 0x11 + 0x12 + 0x13 + 0x18 + 0x19);

    // A start behind its end, an end one past the last index 15, and a range whose length would
    // wrap to 0 in 32 bits. Each has to stop the save.
    for (tagUserROMRange bad :
         {tagUserROMRange{5, 4}, tagUserROMRange{10, 16}, tagUserROMRange{0, 0xFFFFFFFF}}) {
        C_QVHeaderBinFile refused;
        refused.SetBinFilePath(Image().c_str());
        refused.GetUserROMRangeArray().Add(bad);
        EXPECT_EQ(refused.Save((folder_ / "refused.hdb").c_str(), 1), 0) << bad.dwStart << ".." << bad.dwEnd;
    }
    EXPECT_FALSE(std::filesystem::exists(folder_ / "refused.hdb"));
}

TEST_F(QVHeaderBinFileTest, LibraryChunkRoundTripAndTruncation) {
    C_QVHeaderBinFile writer;
    tagQVLibraryInfo first;
    std::strcpy(first.szName, "libcore");
    first.dwValue = 0x1234;
    tagQVLibraryInfo longest;
    // Fills the name to its longest, 259 characters before the terminator, the upper limit a chunk
    // entry has to carry.
    std::memset(longest.szName, 'n', sizeof(longest.szName) - 1);
    longest.dwValue = 7;
    writer.GetLibraryInfoArray().Add(first);
    writer.GetLibraryInfoArray().Add(longest);
    C_RiffFile riff;
    ASSERT_EQ(writer.WriteLibraryChunk(riff), 1);
    C_RiffChunk* chunk = riff.FindChunk("lib ");
    ASSERT_NE(chunk, nullptr);
    // Four leading bytes, then for each entry 2 bytes, the name with its terminator and the 4-byte
    // value: 4 + 14 + 266 = 284.
    EXPECT_EQ(chunk->GetSize(), 4u + (2 + 8 + 4) + (2 + 260 + 4));

    C_QVHeaderBinFile reader;
    ASSERT_EQ(reader.ReadLibraryChunk(riff), 1);
    ASSERT_EQ(reader.GetLibraryInfoArray().GetCount(), 2);
    EXPECT_STREQ(reader.GetLibraryInfoArray().GetAt(0).szName, "libcore");
    EXPECT_EQ(reader.GetLibraryInfoArray().GetAt(0).dwValue, 0x1234u);
    EXPECT_EQ(std::strlen(reader.GetLibraryInfoArray().GetAt(1).szName), 259u);

    Bytes data(chunk->GetSize());
    ASSERT_EQ(chunk->Read(data.data(), chunk->GetSize(), 0), 1);
    // 3 ends inside the leading four bytes, 5 leaves one byte of the first entry, 17 stops one
    // byte before that entry ends at 18, and the last cut loses the final byte.
    for (size_t cut : {size_t{3}, size_t{5}, size_t{17}, data.size() - 1}) {
        C_RiffFile shortRiff;
        C_RiffChunk* shortChunk = shortRiff.AddChunk("lib ", static_cast<uint32_t>(cut));
        ASSERT_EQ(shortChunk->SetData(data.data()), 1);
        EXPECT_EQ(reader.ReadLibraryChunk(shortRiff), 0) << cut;
        // The list from the good read has to survive, so a failed read must not leave half an
        // entry or an emptied list.
        EXPECT_EQ(reader.GetLibraryInfoArray().GetCount(), 2) << cut;
    }
}

TEST_F(QVHeaderBinFileTest, PasswordsNeverReachTheLog) {
    WriteBytes(Image(), fwtest::Pattern(1000, 26));
    C_QVHeaderBinFile file;
    file.SetBinFilePath(Image().c_str());
    // Zipping the image makes both the save and the load below work with a password, so there is
    // something that could be logged.
    ASSERT_EQ(file.Save(Hdb().c_str(), 1), 1);
    file.SetBinFilePath(Out().c_str());
    ASSERT_EQ(file.Load(Hdb().c_str(), 1), 1);
    const std::string log = fwtest::DebugLogText();
    // Looked for first, because with an empty log the searches below would pass without proving
    // anything.
    EXPECT_NE(log.find("C_QVHeaderBinFile::Load()"), std::string::npos);
    for (const char* password :
         {kBinPassword, kHeaderPassword, "XK_DUNEMARROWS_TLV_QaE", "TJ_NQXF_RSM_WoT"}) {
        EXPECT_EQ(log.find(password), std::string::npos) << password;
    }
}

}  // namespace
