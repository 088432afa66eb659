/*
 * Runs C_QVBinaryHeader against "hdr " chunks of RIFF files held in memory and compares the bytes
 * with 128-byte records laid out by hand. The chunk has two forms: the bare record, or its first
 * four bytes in clear followed by a password zip of bytes 4 to 127. WriteHeaderChunk is checked
 * through the chunk it leaves, ReadHeaderChunk through the getters and GetRecord. A fixed clock
 * supplies the date and time that a write puts into the record.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/hdb/PasswordZip.h"
#include "engine/hdb/QVBinaryHeader.h"
#include "engine/testing/EngineTestSupport.h"
#include "foundation/common/RiffFile.h"
#include "platform/testing/FakeClock.h"

using enginetest::Bytes;

namespace {

// Has to equal the password the header uses when no setting replaces it; otherwise the zipped
// chunks built here could not be read.
constexpr char kHeaderPassword[] = "VR_85379263_TmKoWu_fy6";

void Put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Stores the low byte first: 0x01000900 becomes 00 09 00 01, the four bytes with which the zipped
// chunk begins.
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) {
        b[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
    }
}
// Copies no terminator. The text ends at the zeros already in the record, or at the end of its
// field when it fills it.
void PutText(Bytes& b, size_t at, const char* text) {
    std::memcpy(b.data() + at, text, std::strlen(text));
}

// A record as the development environment writes it, built from the layout by hand.
Bytes LayoutRecord() {
    Bytes r(128, 0);
    Put32(r, 0x00, 0x01000900);
    PutText(r, 0x04, "Quorvane Technology Inc.");
    Put16(r, 0x20, 0x0000);
    Put32(r, 0x22, 0);
    Put32(r, 0x26, 0x01000200);
    PutText(r, 0x2A, "20231130");
    PutText(r, 0x32, "235959");
    PutText(r, 0x38, "ZT1234");
    r[0x4C] = 0x02;
    // The top bit marks the chip option as set and the rest is its value, so this reads back as
    // enabled with value 5.
    Put32(r, 0x52, 0x80000005);
    Put32(r, 0x56, 0x11111111);
    Put32(r, 0x5A, 0x22222222);
    r[0x5E] = 0x33;
    Put16(r, 0x76, 1);
    // Checksum B stands before checksum A in the record, the reverse of the order in which
    // WriteHeaderChunk takes them.
    Put32(r, 0x78, 0xBBBBBBBB);
    Put32(r, 0x7C, 0xAAAAAAAA);
    return r;
}

// The chunk "hdr " of a RIFF file in memory.
void AddHeaderChunk(C_RiffFile& riff, const Bytes& data) {
    // A failed ASSERT leaves only this helper; the calling test goes on and fails on its own
    // checks.
    C_RiffChunk* chunk = riff.AddChunk("hdr ", static_cast<uint32_t>(data.size()));
    ASSERT_NE(chunk, nullptr);
    if (!data.empty()) {
        ASSERT_EQ(chunk->SetData(data.data()), 1);
    }
}

// A missing chunk gives an empty result, so the caller's comparison fails instead of a null
// pointer being used.
Bytes ChunkData(C_RiffFile& riff) {
    C_RiffChunk* chunk = riff.FindChunk("hdr ");
    if (chunk == nullptr) {
        return {};
    }
    Bytes data(chunk->GetSize());
    EXPECT_EQ(chunk->Read(data.data(), chunk->GetSize(), 0), 1);
    return data;
}

// A zipped chunk whose archive holds the given part (normally record bytes 4..127).
Bytes ZippedChunk(uint32_t version, const Bytes& part, const char* password = kHeaderPassword) {
    Bytes archive;
    EXPECT_TRUE(engine::zip::ZipBuffer(part.data(), part.size(), "HDBBuf", password, archive));
    // The version stands in clear before the archive and is not part of the packed bytes, so a
    // test can give it a value of its own.
    Bytes chunk(4 + archive.size());
    Put32(chunk, 0, version);
    std::copy(archive.begin(), archive.end(), chunk.begin() + 4);
    return chunk;
}

class QVBinaryHeaderTest : public enginetest::NoLeftoversTest {
protected:
    QVBinaryHeaderTest() { clock_.SetLocalTime(2024, 2, 3, 9, 5, 7); }
    platform::FakeClock clock_;
    // Must stay below clock_: members are built in this order and destroyed in reverse, so the
    // clock outlives the object that refers to it.
    platform::ScopedClock useClock_{clock_};
};

TEST_F(QVBinaryHeaderTest, RawChunkIsTheRecordFieldByField) {
    C_QVBinaryHeader header;
    // Without this the header is written zipped, and the record could not be compared byte by
    // byte.
    header.SetEncryptFlag(0);
    header.SetHDBType(0x108);
    header.SetHDBVersion(0x12345678);
    header.SetBodyName("QVWRITER_FOR_MP");
    header.SetReserved48(0xCAFEF00D);
    header.SetFlags(0x02);
    const uint32_t data[2] = {0x01020304, 0x05060708};
    header.SetChipOption(1, 0x7F, data, 0x99);
    C_RiffFile riff;
    ASSERT_EQ(header.WriteHeaderChunk(riff, 0xA1A2A3A4, 0xB1B2B3B4, 1, 1, 0x0C0D0E0F), 1);

    Bytes expected(128, 0);
    Put32(expected, 0x00, 0x01000900);
    PutText(expected, 0x04, "Quorvane Technology Inc.");
    Put16(expected, 0x20, 0x108);
    Put32(expected, 0x22, 0x12345678);
    Put32(expected, 0x26, 0x01000200);
    PutText(expected, 0x2A, "20240203");
    PutText(expected, 0x32, "090507");
    PutText(expected, 0x38, "QVWRITER_FOR_MP");
    Put32(expected, 0x48, 0xCAFEF00D);
    expected[0x4C] = 0x02;
    expected[0x4D] = 1;
    Put32(expected, 0x4E, 0x0C0D0E0F);
    // SetChipOption was given enable 1 and value 0x7F; the two share one word, with enable as the
    // top bit.
    Put32(expected, 0x52, 0x8000007F);
    Put32(expected, 0x56, 0x01020304);
    Put32(expected, 0x5A, 0x05060708);
    expected[0x5E] = 0x99;
    Put16(expected, 0x76, 1);
    Put32(expected, 0x78, 0xB1B2B3B4);
    Put32(expected, 0x7C, 0xA1A2A3A4);
    EXPECT_EQ(ChunkData(riff), expected);
    EXPECT_STREQ(header.GetDateString().c_str(), "20240203");
    EXPECT_STREQ(header.GetTimeString().c_str(), "090507");
}

TEST_F(QVBinaryHeaderTest, ZippedChunkReadsBackToTheIdenticalRecord) {
    C_QVBinaryHeader header;  // the zip flag is on by default
    header.SetBodyName("ZT300A");
    header.SetHDBType(0x109);
    C_RiffFile riff;
    ASSERT_EQ(header.WriteHeaderChunk(riff, 1, 2, 1, 0, 0), 1);
    const Bytes chunk = ChunkData(riff);
    ASSERT_GT(chunk.size(), 8u);
    EXPECT_EQ(Bytes(chunk.begin(), chunk.begin() + 8), (Bytes{0x00, 0x09, 0x00, 0x01, 'P', 'K', 3, 4}));

    // The archive holds exactly the record's bytes 4..127 under the header password.
    C_QVBinaryHeader raw;
    // A second header with the same values, written raw under the same fixed time, supplies the
    // expected record. The two can match because the choice between raw and zipped is not stored
    // in the record.
    raw.SetEncryptFlag(0);
    raw.SetBodyName("ZT300A");
    raw.SetHDBType(0x109);
    C_RiffFile rawRiff;
    ASSERT_EQ(raw.WriteHeaderChunk(rawRiff, 1, 2, 1, 0, 0), 1);
    const Bytes record = ChunkData(rawRiff);
    Bytes part;
    // The limit is exactly the 124 bytes expected, so a longer entry would already be refused
    // here.
    ASSERT_TRUE(engine::zip::UnzipFirstEntry(chunk.data() + 4, chunk.size() - 4, kHeaderPassword,
                                             engine::zip::UpTo(124), part));
    EXPECT_EQ(part, Bytes(record.begin() + 4, record.end()));

    C_QVBinaryHeader reader;
    ASSERT_EQ(reader.ReadHeaderChunk(riff), 1);
    Bytes again(128);
    reader.GetRecord().WriteTo(again.data());
    EXPECT_EQ(again, record);
    EXPECT_STREQ(reader.GetBodyName().c_str(), "ZT300A");
    EXPECT_STREQ(reader.GetDateString().c_str(), "20240203");
    EXPECT_STREQ(reader.GetTimeString().c_str(), "090507");
}

TEST_F(QVBinaryHeaderTest, LayoutRecordReadsWithEveryField) {
    C_RiffFile riff;
    AddHeaderChunk(riff, LayoutRecord());
    C_QVBinaryHeader header;
    ASSERT_EQ(header.ReadHeaderChunk(riff), 1);
    EXPECT_EQ(header.GetHDBType(), 0);
    EXPECT_EQ(header.GetVersion2(), 0x01000200u);
    EXPECT_EQ(header.GetFlags(), 0x02);
    EXPECT_EQ(header.GetBinZippedFlag(), 1);
    EXPECT_EQ(header.GetChecksumA(), 0xAAAAAAAAu);
    EXPECT_EQ(header.GetChecksumB(), 0xBBBBBBBBu);
    EXPECT_STREQ(header.GetBodyName().c_str(), "ZT1234");
    EXPECT_STREQ(header.GetDateString().c_str(), "20231130");
    EXPECT_STREQ(header.GetTimeString().c_str(), "235959");
    uint32_t value = 0;
    uint32_t data[2] = {};
    uint32_t byte = 0;
    EXPECT_EQ(header.GetChipOption(&value, data, &byte), 1);
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(data[0], 0x11111111u);
    EXPECT_EQ(data[1], 0x22222222u);
    EXPECT_EQ(byte, 0x33u);

    Bytes noOption = LayoutRecord();
    // The same value 5 without the top bit. The outputs still hold the values of the first read,
    // so the zeros below show that GetChipOption clears them when no option is set.
    Put32(noOption, 0x52, 0x00000005);
    C_RiffFile second;
    AddHeaderChunk(second, noOption);
    ASSERT_EQ(header.ReadHeaderChunk(second), 1);
    EXPECT_EQ(header.GetChipOption(&value, data, &byte), 0);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(data[0], 0u);
    EXPECT_EQ(data[1], 0u);
    EXPECT_EQ(byte, 0u);
}

TEST_F(QVBinaryHeaderTest, RefusedChunksLeaveTheRecordAsItWas) {
    Bytes wrongCompany = LayoutRecord();
    // One letter in the other case is enough: the company text has to match exactly.
    wrongCompany[0x04] = 'q';
    Bytes zippedTwo = LayoutRecord();
    Put16(zippedTwo, 0x76, 2);
    const Bytes layout = LayoutRecord();
    const Bytes part(layout.begin() + 4, layout.end());
    Bytes longPart = part;
    // Makes 125 bytes, one more than the record has behind its version word.
    longPart.push_back(0);
    struct Case {
        const char* what;
        Bytes chunk;
    } cases[] = {
        {"127 bytes", Bytes(layout.begin(), layout.end() - 1)},
        {"129 bytes",
         [&] {
             Bytes b = layout;
             b.push_back(0);
             return b;
         }()},
        {"wrong company text", wrongCompany},
        {"bin-zipped flag 2", zippedTwo},
        {"zipped with another password", ZippedChunk(0x01000900, part, "another password")},
        {"zipped content of 125 bytes", ZippedChunk(0x01000900, longPart)},
        {"zip magic and nothing else", Bytes{0, 9, 0, 1, 'P', 'K', 3, 4}},
        {"empty", Bytes{}},
    };
    for (const Case& c : cases) {
        C_QVBinaryHeader header;
        // The name is a mark that a refused read must not touch. The layout record carries flags
        // 0x02, so flags of 0 show that nothing of the refused chunk was taken over.
        header.SetBodyName("KEEP");
        C_RiffFile riff;
        AddHeaderChunk(riff, c.chunk);
        EXPECT_EQ(header.ReadHeaderChunk(riff), 0) << c.what;
        EXPECT_STREQ(header.GetBodyName().c_str(), "KEEP") << c.what;
        EXPECT_EQ(header.GetFlags(), 0) << c.what;
    }
    C_RiffFile none;
    C_QVBinaryHeader header;
    EXPECT_EQ(header.ReadHeaderChunk(none), 0);
}

// A reused header object never validates one file with another's values: what a short zipped
// record does not supply is what a fresh record holds.
TEST_F(QVBinaryHeaderTest, ShortZippedRecordKeepsFreshValuesBehindIt) {
    C_QVBinaryHeader header;
    C_RiffFile first;
    AddHeaderChunk(first, LayoutRecord());
    ASSERT_EQ(header.ReadHeaderChunk(first), 1);
    ASSERT_EQ(header.GetChecksumA(), 0xAAAAAAAAu);

    const Bytes layout = LayoutRecord();
    // These 40 bytes end after the first two digits of the date. The body name, the flags and the
    // checksums lie behind them and are not supplied.
    const Bytes shortPart(layout.begin() + 4, layout.begin() + 44);  // record bytes 4..43
    C_RiffFile second;
    AddHeaderChunk(second, ZippedChunk(0x01000901, shortPart));
    ASSERT_EQ(header.ReadHeaderChunk(second), 1);
    EXPECT_EQ(header.GetHeaderVersion(), 0x01000901u);  // from the chunk's first word
    EXPECT_EQ(header.GetVersion2(), 0x01000200u);
    EXPECT_STREQ(header.GetBodyName().c_str(), "");
    EXPECT_EQ(header.GetFlags(), 0);
    // The flag lies behind the 40 bytes too, so this 1 is the value of a fresh record.
    EXPECT_EQ(header.GetBinZippedFlag(), 1);
    EXPECT_EQ(header.GetChecksumA(), 0u);
    EXPECT_EQ(header.GetChecksumB(), 0u);
    // The three outputs are optional: null pointers are accepted when only the answer is wanted.
    EXPECT_EQ(header.GetChipOption(nullptr, nullptr, nullptr), 0);
    Bytes record(128);
    header.GetRecord().WriteTo(record.data());
    EXPECT_EQ(Bytes(record.begin() + 4, record.begin() + 44), shortPart);
}

TEST_F(QVBinaryHeaderTest, WriteRefusesBinZippedTwo) {
    C_QVBinaryHeader header;
    header.SetEncryptFlag(0);
    C_RiffFile riff;
    EXPECT_EQ(header.WriteHeaderChunk(riff, 1, 2, 2, 0, 0), 0);
    // The refusal comes before anything is changed: no chunk is added, and the header does not
    // keep the checksum 1 or the flag 2 it was given.
    EXPECT_EQ(riff.FindChunk("hdr "), nullptr);
    EXPECT_EQ(header.GetChecksumA(), 0u);
    EXPECT_EQ(header.GetBinZippedFlag(), 1);
}

TEST_F(QVBinaryHeaderTest, BodyNameFillsSixteenCharactersAtMost) {
    struct Case {
        const char* name;
        const char* stored;
    } cases[] = {
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP"},
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
        {"short", "short"},
        {"", ""},
    };
    for (const Case& c : cases) {
        C_QVBinaryHeader header;
        // Fills all 16 characters, so if SetBodyName did not clear the field, "short" would be
        // followed by the rest of this text.
        header.SetBodyName("0123456789ABCDEF");  // cleared first
        header.SetBodyName(c.name);
        EXPECT_STREQ(header.GetBodyName().c_str(), c.stored) << c.name;
        const QVBinaryHeaderRecord& record = header.GetRecord();
        // A name of 16 characters leaves no room for a terminator, so the field is read by its
        // length. "short" must be followed by 11 zeros.
        EXPECT_EQ(std::string(record.szBodyName, 16),
                  std::string(c.stored) + std::string(16 - std::strlen(c.stored), '\0'));
    }
}

TEST_F(QVBinaryHeaderTest, HeaderPasswordIsASetting) {
    C_QVBinaryHeader header;
    C_RiffFile withDefault;
    ASSERT_EQ(header.WriteHeaderChunk(withDefault, 1, 2, 1, 0, 0), 1);

    // In force while this object lives, so the chunk written above was still packed with the
    // default password.
    enginetest::ScopedSettings settings("[Settings]\nHdbHeaderPassword=site-specific\n");
    C_QVBinaryHeader reader;
    EXPECT_EQ(reader.ReadHeaderChunk(withDefault), 0);
    C_RiffFile withSetting;
    // This header was constructed before the setting changed and still packs with the new
    // password, so the password is looked up at the write and not kept from construction.
    ASSERT_EQ(header.WriteHeaderChunk(withSetting, 1, 2, 1, 0, 0), 1);
    const Bytes chunk = ChunkData(withSetting);
    Bytes part;
    EXPECT_TRUE(engine::zip::UnzipFirstEntry(chunk.data() + 4, chunk.size() - 4, "site-specific",
                                             engine::zip::UpTo(124), part));
    // The reader that refused the first chunk accepts this one, so an earlier failure does not
    // spoil the object.
    EXPECT_EQ(reader.ReadHeaderChunk(withSetting), 1);
}

}  // namespace
