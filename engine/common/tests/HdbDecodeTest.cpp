// The HDB save and decode operations of the common object: every decode operation against a table
// of files, what a save writes, and that nothing of one file reaches the next.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/common/FusewrightCommon.h"
#include "engine/testing/EngineTestSupport.h"
#include "platform/TempDir.h"
#include "platform/base/ByteOrder.h"
#include "platform/testing/MemoryBound.h"
#include "platform/testing/ZipBomb.h"

using enginetest::Bytes;
using enginetest::WriteBytes;
using fwtest::ReadBytes;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kGarbage = 0xA5A5A5A5;
constexpr uint32_t kWriterVersion = 0x00010203;

bool InPrivateFolder(const std::string& path) {
    return fs::path(path).parent_path().string() + "/" == platform::PrivateTempDir();
}

tagWriterInfoRecord MarkerRecord() {
    tagWriterInfoRecord record;
    record.byMarker = tagWriterInfoRecord::kMarker;
    return record;
}

// A record with every byte set, to see that an output is cleared.
tagWriterInfoRecord GarbageRecord() {
    tagWriterInfoRecord record;
    uint8_t bytes[tagWriterInfoRecord::kSize];
    std::fill(std::begin(bytes), std::end(bytes), 0xA5);
    record.ReadFrom(bytes);
    return record;
}

// Changes one byte of the image inside an HDB file saved with a raw (unzipped) image.
void AlterImageByte(const std::string& hdbPath, const Bytes& image) {
    Bytes file = ReadBytes(hdbPath);
    const auto at = std::search(file.begin(), file.end(), image.begin(), image.begin() + 32);
    ASSERT_NE(at, file.end());
    at[100] ^= 0x01;
    WriteBytes(hdbPath, file);
}

// The chunks of a RIFF file, in order (a file may or may not pad odd chunks), and a RIFF file of form type
// "QHDB" made of such chunks.
using Chunks = std::vector<std::pair<std::string, Bytes>>;
Chunks ChunksOf(const Bytes& file) {
    Chunks chunks;
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t size = base::LoadLe32(file.data() + at + 4);
        chunks.emplace_back(
            std::string(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at) + 4),
            Bytes(file.begin() + static_cast<long>(at) + 8, file.begin() + static_cast<long>(at + 8 + size)));
        at += 8 + size;
        while (at < file.size() && file[at] == 0) {
            ++at;  // a pad byte
        }
    }
    return chunks;
}
Bytes HdbOf(const Chunks& chunks) {
    Bytes file = enginetest::BytesOf("RIFF\1\1\1\1QHDB");
    for (const auto& [id, data] : chunks) {
        file.insert(file.end(), id.begin(), id.end());
        uint8_t size[4];
        base::StoreLe32(size, static_cast<uint32_t>(data.size()));
        file.insert(file.end(), size, size + 4);
        file.insert(file.end(), data.begin(), data.end());
        if (data.size() % 2 != 0) {
            file.push_back(0);
        }
    }
    base::StoreLe32(file.data() + 4, static_cast<uint32_t>(file.size() - 8));
    return file;
}
Chunks Replaced(Chunks chunks, const std::string& id, const Bytes& data) {
    for (auto& chunk : chunks) {
        if (chunk.first == id) {
            chunk.second = data;
        }
    }
    return chunks;
}

class HdbDecodeTest : public enginetest::NoLeftoversTest {
protected:
    void SetUp() override {
        WriteBytes(raw_, image_);
        WriteBytes(cod_, codContent_);
    }

    // The image decoded into a new file of the private folder, which is then removed.
    void ExpectDecodedImage(const std::string& path) {
        EXPECT_NE(path, raw_);
        EXPECT_TRUE(InPrivateFolder(path)) << path;
        EXPECT_EQ(ReadBytes(path), image_);
        unlink(path.c_str());
    }

    // A writer HDB of the image saved by the class itself, for records the operations never write.
    void SaveWriterFile(const std::string& path, const tagWriterInfoRecord& record, uint16_t binZipped) {
        CFusewrightHeaderBinFile file;
        file.SetBinFilePath(raw_.c_str());
        file.GetHeader().SetHDBType(C_QVBinaryHeader::kTypeWriterConfiguration);
        file.GetHeader().SetHDBVersion(kWriterVersion);
        file.SetWriterInfoRecord(record);
        ASSERT_EQ(file.Save(path.c_str(), binZipped), 1);
    }

    const Bytes image_ = fwtest::Pattern(5000, 11);
    const Bytes codContent_ = fwtest::Pattern(900, 12);
    fwtest::TestFolder folder_{"hdbdecode"};
    const std::string raw_ = folder_ / "image.bin";
    const std::string cod_ = folder_ / "lot.cod";
    CFusewrightCommon common_;
};

// What each decode operation reports for one file.
struct Fixture {
    const char* name;
    // GetHDBDecodeInfo and GetHDBDecodeFile (which also hands out the image when isHdb is 1)
    uint32_t isHdb, type, version;
    // GetFusewrightHDBDecodeInfo
    uint32_t infoIsHdb, infoIsWriter, infoType, infoVersion;
    // GetFusewrightHDBDecodeFile; decodes: the image in a new file, else the input path back
    uint32_t fileIsHdb, fileIsWriter, fileType, fileVersion;
    bool fileDecodes;
    // GetMassProductionHDBFile
    int massProduction;
    // An HDB container that does not decode: both file decodes give no path at all, never the
    // container to be taken as a plain image.
    bool damaged = false;
};

TEST_F(HdbDecodeTest, EveryDecodeOperationAgainstEveryKindOfFile) {
    const std::string plain = folder_ / "plain.hdb";
    const std::string writer = folder_ / "writer.hdb";
    const std::string massProduction = folder_ / "mp.hdb";
    ASSERT_EQ(common_.SaveToHDBFile(plain.c_str(), raw_.c_str(), "ZT100A"), 1);
    ASSERT_EQ(
        common_.SaveToFusewrightHDBFile(writer.c_str(), raw_.c_str(), "QVWRITER_FOR_MP", kWriterVersion), 1);
    ASSERT_EQ(common_.SaveToMassProductionHDBFile(massProduction.c_str(), raw_.c_str(), cod_.c_str(), "LOT7"),
              1);
    // Files whose image no longer matches its checksums: saved raw, then one byte changed.
    C_QVHeaderBinFile alteredPlain;
    alteredPlain.SetBinFilePath(raw_.c_str());
    ASSERT_EQ(alteredPlain.Save((folder_ / "altered-plain.hdb").c_str(), 0), 1);
    AlterImageByte(folder_ / "altered-plain.hdb", image_);
    SaveWriterFile(folder_ / "altered-writer.hdb", MarkerRecord(), 0);
    AlterImageByte(folder_ / "altered-writer.hdb", image_);
    // A plain HDB with one bit flipped inside its zipped image, and one cut short.
    Bytes zipped = ReadBytes(plain);
    const Bytes binId = enginetest::BytesOf("bin ");
    const auto bin = std::search(zipped.begin(), zipped.end(), binId.begin(), binId.end());
    ASSERT_LT(bin + 200, zipped.end());
    bin[100] ^= 0x10;  // past the chunk header, the archive's local header and the cipher header
    WriteBytes(folder_ / "flipped.hdb", zipped);
    const Bytes whole = ReadBytes(plain);
    WriteBytes(folder_ / "cut.hdb",
               Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)));
    // Files that name themselves an HDB file and do not decode as one: a RIFF file of another form
    // type, a plain HDB with its first byte changed, and one cut to its first four bytes.
    const Bytes wave = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    WriteBytes(folder_ / "sound.wav", wave);
    Bytes renamed = whole;
    renamed[0] = 'S';
    WriteBytes(folder_ / "siff.hdb", renamed);
    WriteBytes(folder_ / "riff.hdb", Bytes(whole.begin(), whole.begin() + 4));
    // A writer HDB whose record lacks the marker.
    SaveWriterFile(folder_ / "unmarked.hdb", tagWriterInfoRecord(), 1);
    ASSERT_EQ(enginetest::PrivateTempEntries(), std::vector<std::string>{});

    constexpr uint32_t W = C_QVBinaryHeader::kTypeWriterConfiguration;
    constexpr uint32_t M = C_QVBinaryHeader::kTypeMassProduction;
    constexpr uint32_t V = kWriterVersion;
    const Fixture fixtures[] = {
        {"image.bin", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0},
        {"plain.hdb", 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, true, 0},
        {"altered-plain.hdb", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, true},
        {"flipped.hdb", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, true},
        {"cut.hdb", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, true},
        {"sound.wav", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, true},
        {"siff.hdb", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, true},
        {"riff.hdb", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, true},
        {"writer.hdb", 1, W, V, 1, 1, W, V, 1, 1, W, V, true, 0},
        // The writer decode of the record does not look at the image; the writer file decode does.
        {"altered-writer.hdb", 0, 0, 0, 1, 1, W, V, 0, 0, 0, 0, false, 0, true},
        {"unmarked.hdb", 1, W, V, 1, 0, 0, 0, 1, 0, 0, 0, true, 0},
        {"mp.hdb", 1, M, 0, 1, 0, M, 0, 1, 0, M, 0, true, 1},
        {"missing.hdb", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        const std::string input = folder_ / f.name;

        uint32_t isHdb = kGarbage, type = kGarbage, version = kGarbage, isWriter = kGarbage;
        EXPECT_EQ(common_.GetHDBDecodeInfo(input.c_str(), &isHdb, &type, &version), 1);
        EXPECT_EQ(isHdb, f.isHdb);
        EXPECT_EQ(type, f.type);
        EXPECT_EQ(version, f.version);
        EXPECT_EQ(enginetest::PrivateTempEntries(), std::vector<std::string>{}) << "GetHDBDecodeInfo";

        tagWriterInfoRecord record = GarbageRecord();
        isHdb = type = version = kGarbage;
        EXPECT_EQ(
            common_.GetFusewrightHDBDecodeInfo(input.c_str(), &isHdb, &record, &isWriter, &type, &version),
            1);
        EXPECT_EQ(isHdb, f.infoIsHdb);
        EXPECT_EQ(isWriter, f.infoIsWriter);
        EXPECT_EQ(type, f.infoType);
        EXPECT_EQ(version, f.infoVersion);
        EXPECT_TRUE(record == (f.infoIsWriter != 0 ? MarkerRecord() : tagWriterInfoRecord()));
        EXPECT_EQ(enginetest::PrivateTempEntries(), std::vector<std::string>{})
            << "GetFusewrightHDBDecodeInfo";

        isHdb = type = version = kGarbage;
        const std::string decoded = common_.GetHDBDecodeFile(input.c_str(), &isHdb, &type, &version);
        EXPECT_EQ(isHdb, f.isHdb);
        EXPECT_EQ(type, f.type);
        EXPECT_EQ(version, f.version);
        if (f.isHdb != 0) {
            ExpectDecodedImage(decoded);
        } else {
            EXPECT_EQ(decoded, f.damaged ? "" : input);
        }
        EXPECT_EQ(enginetest::PrivateTempEntries(), std::vector<std::string>{}) << "GetHDBDecodeFile";

        C_CLString output("stale");
        record = GarbageRecord();
        isHdb = type = version = isWriter = kGarbage;
        EXPECT_EQ(common_.GetFusewrightHDBDecodeFile(input.c_str(), &output, &isHdb, &record, &isWriter,
                                                     &type, &version),
                  1);
        EXPECT_EQ(isHdb, f.fileIsHdb);
        EXPECT_EQ(isWriter, f.fileIsWriter);
        EXPECT_EQ(type, f.fileType);
        EXPECT_EQ(version, f.fileVersion);
        EXPECT_TRUE(record == (f.fileIsWriter != 0 ? MarkerRecord() : tagWriterInfoRecord()));
        if (f.fileDecodes) {
            ExpectDecodedImage(output);
        } else {
            EXPECT_EQ(output, f.damaged ? "" : input);
        }
        EXPECT_EQ(enginetest::PrivateTempEntries(), std::vector<std::string>{})
            << "GetFusewrightHDBDecodeFile";

        C_CLString tsk("stale"), cod("stale"), name("stale");
        EXPECT_EQ(common_.GetMassProductionHDBFile(input.c_str(), &tsk, &cod, &name), f.massProduction);
        if (f.massProduction != 0) {
            ExpectDecodedImage(tsk);
            EXPECT_TRUE(InPrivateFolder(cod)) << cod;
            EXPECT_EQ(ReadBytes(cod), codContent_);
            unlink(cod.c_str());
            EXPECT_EQ(name, "LOT7");
        } else {
            EXPECT_EQ(tsk, "");
            EXPECT_EQ(cod, "");
            EXPECT_EQ(name, "");
        }
        EXPECT_EQ(enginetest::PrivateTempEntries(), std::vector<std::string>{}) << "GetMassProductionHDBFile";
    }
    const std::string log = enginetest::LogText();
    EXPECT_NE(log.find("<= CFusewrightCommon::GetFusewrightHDBDecodeFile(), OutputFilePath = "),
              std::string::npos);
    for (const char* password :
         {"KT_73946281_lohWeM_nu4", "VR_85379263_TmKoWu_fy6", "XK_DUNEMARROWS_TLV_QaE", "TJ_NQXF_RSM_WoT"}) {
        EXPECT_EQ(log.find(password), std::string::npos) << "a password reached the debug log";
    }
}

TEST_F(HdbDecodeTest, SavesReportFailureAndTouchNothingBesideTheirFiles) {
    const std::string hdb = folder_ / "out.hdb";
    const std::string missing = folder_ / "missing.bin";
    EXPECT_EQ(common_.SaveToHDBFile(hdb.c_str(), missing.c_str(), "ZT100A"), 0);
    EXPECT_EQ(common_.SaveToFusewrightHDBFile(hdb.c_str(), missing.c_str(), "QVWRITER_FOR_MP", 0), 0);
    EXPECT_EQ(common_.SaveToMassProductionHDBFile(hdb.c_str(), missing.c_str(), cod_.c_str(), "LOT7"), 0);
    EXPECT_FALSE(fs::exists(hdb));

    // A file of the name a side archive once had, beside the input, belongs to the user.
    WriteBytes(raw_ + ".zip", Bytes{'u', 's', 'e', 'r'});
    ASSERT_EQ(common_.SaveToHDBFile(hdb.c_str(), raw_.c_str(), "ZT100A"), 1);
    ASSERT_EQ(common_.SaveToFusewrightHDBFile(hdb.c_str(), raw_.c_str(), "QVWRITER_FOR_MP", 0), 1);
    EXPECT_EQ(ReadBytes(raw_ + ".zip"), (Bytes{'u', 's', 'e', 'r'}));
    EXPECT_EQ(fwtest::FolderEntries(folder_.Path()),
              (std::vector<std::string>{"image.bin", "image.bin.zip", "lot.cod", "out.hdb"}));

    // The configuration file's form: kind 0x108, version 0, the marker and 200 zero bytes.
    C_CLString output;
    uint32_t isHdb = 0, isWriter = 0, type = 0, version = kGarbage;
    tagWriterInfoRecord record = GarbageRecord();
    common_.GetFusewrightHDBDecodeFile(hdb.c_str(), &output, &isHdb, &record, &isWriter, &type, &version);
    EXPECT_EQ(isWriter, 1u);
    EXPECT_EQ(type, C_QVBinaryHeader::kTypeWriterConfiguration);
    EXPECT_EQ(version, 0u);
    EXPECT_TRUE(record == MarkerRecord());
    ExpectDecodedImage(output);

    // A save with a record keeps it, with the marker set.
    tagWriterInfoRecord given = GarbageRecord();
    ASSERT_EQ(common_.SaveToFusewrightHDBFile(hdb.c_str(), raw_.c_str(), "QVWRITER_FOR_MP", 5, given), 1);
    common_.GetFusewrightHDBDecodeInfo(hdb.c_str(), &isHdb, &record, &isWriter, &type, &version);
    given.byMarker = tagWriterInfoRecord::kMarker;
    EXPECT_TRUE(record == given);
    EXPECT_EQ(version, 5u);
}

// Options, flags and the Cod file of one file never reach the next save, and no decode writes into
// an image an earlier call handed out.
TEST_F(HdbDecodeTest, NothingOfOneFileReachesTheNext) {
    C_QVHeaderBinFile rich;
    rich.SetBinFilePath(raw_.c_str());
    rich.GetHeader().SetHDBType(5);
    rich.GetHeader().SetHDBVersion(9);
    rich.GetHeader().SetFlags(0x02);
    const uint32_t data[2] = {1, 2};
    rich.SetChipOption(1, 0x1234, data, 7);
    tagQVMaskOption option;
    option.dwValue1 = 0xDEAD;
    rich.GetMaskOptionArray().Add(option);
    const std::string richPath = folder_ / "rich.hdb";
    ASSERT_EQ(rich.Save(richPath.c_str(), 1), 1);

    uint32_t isHdb = 0;
    const std::string kept = common_.GetHDBDecodeFile(richPath.c_str(), &isHdb);
    ASSERT_EQ(isHdb, 1u);
    ASSERT_EQ(common_.GetPlainHDBFile().GetMaskOptionArray().GetCount(), 1);

    const std::string again = folder_ / "again.hdb";
    ASSERT_EQ(common_.SaveToHDBFile(again.c_str(), raw_.c_str(), "ZT100A"), 1);
    C_QVHeaderBinFile back;
    ASSERT_EQ(back.Load(again.c_str(), 0), 1);
    EXPECT_EQ(back.GetHeader().GetHDBType(), 0);
    EXPECT_EQ(back.GetHeader().GetHDBVersion(), 0u);
    EXPECT_EQ(back.GetHeader().GetFlags(), 0);
    EXPECT_EQ(back.GetHeader().GetChipOption(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(back.GetMaskOptionArray().GetCount(), 0);

    // Other files decoded later leave the first image alone.
    const Bytes other = fwtest::Pattern(300, 99);
    WriteBytes(folder_ / "other.bin", other);
    ASSERT_EQ(common_.SaveToHDBFile((folder_ / "other.hdb").c_str(), (folder_ / "other.bin").c_str(), "B"),
              1);
    uint32_t type = 0, version = 0;
    common_.GetHDBDecodeInfo((folder_ / "other.hdb").c_str(), &isHdb, &type, &version);
    ASSERT_EQ(isHdb, 1u);
    EXPECT_EQ(ReadBytes(kept), image_);
    unlink(kept.c_str());

    // A mass-production file without a readable Cod file carries none, whatever the last save had.
    const std::string mp = folder_ / "mp.hdb";
    ASSERT_EQ(common_.SaveToMassProductionHDBFile(mp.c_str(), raw_.c_str(), cod_.c_str(), "LOT1"), 1);
    ASSERT_EQ(
        common_.SaveToMassProductionHDBFile(mp.c_str(), raw_.c_str(), (folder_ / "none.cod").c_str(), "LOT2"),
        1);
    C_CLString tsk, cod, name;
    ASSERT_EQ(common_.GetMassProductionHDBFile(mp.c_str(), &tsk, &cod, &name), 1);
    EXPECT_EQ(cod, "");
    EXPECT_EQ(name, "LOT2");
    ExpectDecodedImage(tsk);
}

// Entries that inflate to gigabytes are refused, or read to what their caller takes, from what
// they claim: the decode of such a file never holds more than a few megabytes. Each decode runs in a
// child process whose peak memory must not grow by more than 64 MB.
TEST_F(HdbDecodeTest, ZipBombsAreReadNoFurtherThanTheirEntriesMayHold) {
    const std::string plain = folder_ / "plain.hdb";
    const std::string writer = folder_ / "writer.hdb";
    ASSERT_EQ(common_.SaveToHDBFile(plain.c_str(), raw_.c_str(), "ZT100A"), 1);
    ASSERT_EQ(common_.SaveToFusewrightHDBFile(writer.c_str(), raw_.c_str(), "QVWRITER_FOR_MP", 0), 1);
    const Chunks plainChunks = ChunksOf(ReadBytes(plain));
    const Chunks writerChunks = ChunksOf(ReadBytes(writer));
    ASSERT_EQ(plainChunks.size(), 2u);
    ASSERT_EQ(writerChunks.size(), 3u);

    const uint64_t matches = (uint64_t{1} << 31) / 258;
    const Bytes zeros = fwtest::DeflatedZeros(matches);
    const uint32_t all = static_cast<uint32_t>(fwtest::InflatedZeros(matches));
    const uint64_t small = (uint64_t{64} << 20) / 258;  // an archive small enough for its chunk
    Bytes header = {0x00, 0x09, 0x00, 0x01};            // the header version, then the zipped record bytes
    const Bytes headerBomb = fwtest::ZipOfDeflated("HDBBuf", zeros, all);
    header.insert(header.end(), headerBomb.begin(), headerBomb.end());
    struct Case {
        const char* what;
        Bytes file;
        bool writerFile;
    };
    const Case cases[] = {
        {"a header entry of 2 GiB", HdbOf(Replaced(plainChunks, "hdr ", header)), false},
        {"an image entry of 2 GiB",
         HdbOf(Replaced(plainChunks, "bin ", fwtest::ZipOfDeflated("i", zeros, all))), false},
        {"an image entry that claims 1,000 bytes and holds 2 GiB",
         HdbOf(Replaced(plainChunks, "bin ", fwtest::ZipOfDeflated("i", zeros, 1000))), false},
        // Far more than the writer's application area holds, though a zip entry could hold it.
        {"an image entry of exactly 256 MiB",
         HdbOf(Replaced(plainChunks, "bin ",
                        fwtest::ZipOfDeflated("i", fwtest::DeflatedZerosOfSize(uint64_t{256} << 20),
                                              uint32_t{256} << 20))),
         false},
        {"a writer-information entry of 64 MB",
         HdbOf(Replaced(writerChunks, "FZCK",
                        fwtest::ZipOfDeflated("QVHDBInfo", fwtest::DeflatedZeros(small),
                                              static_cast<uint32_t>(fwtest::InflatedZeros(small))))),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder_ / "bomb.hdb";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.file.data()), static_cast<std::streamsize>(c.file.size()));
        const auto decode = [&] {
            uint32_t isHdb = 0, isWriter = 0, type = 0, version = 0;
            if (c.writerFile) {
                // The record is the entry's first 201 bytes: zeros, so no marker.
                tagWriterInfoRecord record;
                common_.GetFusewrightHDBDecodeInfo(path.c_str(), &isHdb, &record, &isWriter, &type, &version);
                return isHdb == 1 && isWriter == 0;
            }
            return common_.GetHDBDecodeFile(path.c_str(), &isHdb).empty() && isHdb == 0;
        };
        EXPECT_EXIT(enginetest::ExitWithinMemory(decode, 64), ::testing::ExitedWithCode(0), "");
        if (!c.writerFile) {
            // The configuration load and the part files take an image through the writer decode.
            C_CLString output("stale");
            uint32_t isHdb = 1, isWriter = 1;
            common_.GetFusewrightHDBDecodeFile(path.c_str(), &output, &isHdb, nullptr, &isWriter);
            EXPECT_TRUE(output.empty());
            EXPECT_EQ(isHdb, 0u);
        }
    }
}

// Files whose RIFF walk would take minutes or gigabytes are refused after a few chunk headers: one
// of 6 GB whose header claims nearly 4 GB of zeros (sparse, so the zeros are not stored), and 32 MB
// of empty chunks, far more than an HDB file holds. Each decode runs in a child that must read less
// than 1 MB and grow by less than 64 MB. Where the file system hides the holes, the zeros must be
// read: that case is skipped, and the test says so once the others have run.
TEST_F(HdbDecodeTest, HugeChunkListsAreRefusedAfterAFewHeaders) {
    const std::string path = folder_ / "huge.hdb";
    const Bytes header = enginetest::BytesOf("RIFF\xF0\xFF\xFF\xFFQHDB");
    struct Case {
        const char* what;
        std::function<void()> write;
        bool sparse;
    };
    const Case cases[] = {
        {"6 GB of zeros",
         [&] {
             WriteBytes(path, header);
             ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(uint64_t{6} << 30)), 0);
         },
         true},
        {"32 MB of empty chunks",
         [&] {
             Bytes block;
             for (int i = 0; i < 8192; ++i) {
                 const Bytes chunk = {'n', 'o', 'n', 'e', 0, 0, 0, 0};
                 block.insert(block.end(), chunk.begin(), chunk.end());
             }
             std::ofstream file(path, std::ios::binary | std::ios::trunc);
             file.write(reinterpret_cast<const char*>(header.data()), 12);
             for (int i = 0; i < 512; ++i) {
                 file.write(reinterpret_cast<const char*>(block.data()),
                            static_cast<std::streamsize>(block.size()));
             }
         },
         false},
    };
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.write();
        if (std::string hidden = c.sparse ? fwtest::WhyHolesAreHidden(path) : ""; !hidden.empty()) {
            skipped = std::string(c.what) + ": " + hidden;
            continue;
        }
        const auto decode = [&] {
            uint32_t isHdb = 1;
            return common_.GetHDBDecodeFile(path.c_str(), &isHdb).empty() && isHdb == 0;
        };
        EXPECT_EXIT(fwtest::ExitWithinMemoryAndReads(decode, 64, 1), ::testing::ExitedWithCode(0), "");
    }
    unlink(path.c_str());

    // An HDB file holds at most five chunks: a sixth, of any id, makes it no HDB file.
    const std::string plain = folder_ / "plain.hdb";
    ASSERT_EQ(common_.SaveToHDBFile(plain.c_str(), raw_.c_str(), "ZT100A"), 1);
    Chunks chunks = ChunksOf(ReadBytes(plain));
    ASSERT_EQ(chunks.size(), 2u);
    chunks.emplace_back("mopt", Bytes(4, 0));
    chunks.emplace_back("lib ", Bytes(4, 0));
    chunks.emplace_back("FZCK", Bytes{1});
    WriteBytes(plain, HdbOf(chunks));
    uint32_t isHdb = 0;
    ExpectDecodedImage(common_.GetHDBDecodeFile(plain.c_str(), &isHdb));
    EXPECT_EQ(isHdb, 1u);
    chunks.emplace_back("more", Bytes{1});
    WriteBytes(plain, HdbOf(chunks));
    EXPECT_EQ(common_.GetHDBDecodeFile(plain.c_str(), &isHdb), "");
    EXPECT_EQ(isHdb, 0u);
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped;
    }
}

}  // namespace
