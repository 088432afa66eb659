/*
 * Checks the block reader against images built in memory and written to a temporary folder. Block
 * encodes a record the way the reader must undo it, Image places such blocks in filler, and a
 * table of placements and damaged headers is run through ReadBodyInformation. The other tests
 * cover unreadable paths, a record without a NUL and the same lookup through the loaded library.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/common/FileHelpers.h"
#include "ideprobe/BodyInformation.h"
#include "ideprobe/Ideprobe.h"
#include "platform/DynLib.h"
#include "platform/testing/Files.h"
#include "platform/testing/TestFolder.h"

namespace {

using Record = std::array<uint8_t, ideprobe::kRecordSize>;

// Bit i moves to bit 7 - i, so 'T', 0x54, becomes 0x2A. Applying it twice gives the byte back, so
// the same function serves as the encoder.
uint8_t Reversed(uint8_t b) {
    uint8_t out = 0;
    for (int i = 0; i < 8; ++i) {
        out = static_cast<uint8_t>(out | (((b >> i) & 1) << (7 - i)));
    }
    return out;
}

// A block as the development environment writes it: marker and NUL, a word that is not examined,
// the length, then the record with every byte bit-reversed.
std::string Block(const std::string& name, uint16_t length = 72, char afterMarker = '\0') {
    std::string block = "QV_INFO";
    block += afterMarker;
    block += "\x5A\xA5";
    // Low byte first: 72 is written as 0x48 0x00. Marker, NUL, skipped word and length fill the 12
    // header bytes, which makes the whole block 84 bytes long.
    block += static_cast<char>(length & 0xFF);
    block += static_cast<char>(length >> 8);
    Record record{};
    // At most 72 bytes are copied, so a long name stays inside the record; a shorter one is ended
    // by the zeros the record starts with.
    std::memcpy(record.data(), name.data(), std::min(name.size(), record.size()));
    record[71] = 0x81;  // bytes after the name are handed back as they are
    for (uint8_t b : record) {
        block += static_cast<char>(Reversed(b));
    }
    return block;
}

// size filler bytes of 0x51 ('Q', the marker's first byte, so partial matches are everywhere) with
// the given pieces laid over them.
std::string Image(size_t size, std::vector<std::pair<size_t, std::string>> pieces) {
    std::string image(size, 'Q');
    for (auto& [at, bytes] : pieces) {
        // Both lengths are cut to the room left, so the image keeps its size: a block laid 50
        // bytes before the end loses its last 34. The position must not lie past the end, or
        // replace throws.
        image.replace(at, std::min(bytes.size(), image.size() - at), bytes.substr(0, image.size() - at));
    }
    image.resize(size);
    return image;
}

struct Case {
    const char* what;
    std::string image;
    int result;
    std::string name;
};

TEST(BodyInformation, GeneratedImages) {
    // Positions are set around multiples of this distance: step - 3 puts three marker bytes before
    // offset 32768 and four after it, and 3 * step - 6 leaves only the last marker byte beyond
    // 98304.
    const size_t step = 32768;
    const std::string valid = Block("ZT200A");
    const std::vector<Case> cases = {
        {"shorter than the marker", "QV_INF", 0, ""},
        {"no marker", Image(100000, {}), 0, ""},
        {"block at the start", Image(200, {{0, valid}}), 1, "ZT200A"},
        {"marker straddling the first step", Image(3 * step, {{step - 3, valid}}), 1, "ZT200A"},
        {"marker straddling a later step", Image(4 * step, {{3 * step - 6, valid}}), 1, "ZT200A"},
        {"file of exactly marker length + one step, block at its end",
         Image(7 + step, {{7 + step - 84, valid}}), 1, "ZT200A"},
        {"marker too close to the end", Image(7 + step, {{7 + step - 50, valid}}), 0, ""},
        {"bare marker as the last bytes", Image(5000, {{4993, "QV_INFO"}}), 0, ""},
        {"length 71", Image(500, {{10, Block("ZT200A", 71)}}), 0, ""},
        {"first marker invalid, a valid block later", Image(5000, {{10, Block("ZT100", 71)}, {3000, valid}}),
         0, ""},
        {"marker without its NUL", Image(500, {{10, Block("ZT200A", 72, 'X')}}), 0, ""},
    };
    fwtest::TestFolder folder("ideprobe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder / "image.bin";
        fwtest::WriteFile(path, c.image);
        Record record;
        // A filler other than zero makes a stray write visible, so a refusal can be checked over
        // all 72 bytes.
        record.fill(0xEE);
        ASSERT_EQ(ideprobe::ReadBodyInformation(path.c_str(), record.data()), c.result);
        if (c.result == 1) {
            EXPECT_EQ(ideprobe::RecordBodyName(record.data()), c.name);
            EXPECT_EQ(record[71], 0x81);
        } else {
            Record untouched;
            untouched.fill(0xEE);
            EXPECT_EQ(record, untouched) << "the buffer was touched";
        }
    }
}

TEST(BodyInformation, MissingFileAndNullArguments) {
    Record record{};
    EXPECT_EQ(ideprobe::ReadBodyInformation("/nonexistent/image.bin", record.data()), 0);
    EXPECT_EQ(ideprobe::ReadBodyInformation(nullptr, record.data()), 0);
}

TEST(BodyInformation, NameWithoutNulIsBoundedByTheRecord) {
    Record record;
    record.fill('A');
    EXPECT_EQ(ideprobe::RecordBodyName(record.data()), std::string(72, 'A'));
}

TEST(BodyInformation, ExportedFromTheLibrary) {
    platform::DynLib library;
    ASSERT_TRUE(library.Open(FW_IDEPROBE_LIBRARY)) << library.Error();
    const auto get = library.Function<GetIDEInformationFunction>("GetIDEInformation");
    ASSERT_NE(get, nullptr);
    EXPECT_EQ(library.Symbol("ReadBodyInformation"), nullptr);

    fwtest::TestFolder folder("ideprobe");
    const std::string path = folder / "image.bin";
    // The marker fills offsets 32760 to 32766 and the length field starts at 32770, so the block
    // runs across offset 32768.
    fwtest::WriteFile(path, Image(40000, {{32760, Block("ZT300B")}}));
    Record record{};
    ASSERT_EQ(get(path.c_str(), record.data()), 1);
    EXPECT_EQ(ideprobe::RecordBodyName(record.data()), "ZT300B");
    // Nothing stays open: the caller may replace the image at once.
    fwtest::WriteFile(path, "replaced");
    EXPECT_EQ(get(path.c_str(), record.data()), 0);
}

}  // namespace
