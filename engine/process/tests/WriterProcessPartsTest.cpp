// The generated parts of the download image: the program-limit bitmap and the packed serial
// numbers, and the serial byte order in both directions.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/agent/FusewrightAgent.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/WriterProcess.h"
#include "engine/testing/AgentTestSupport.h"
#include "engine/testing/EngineTestSupport.h"

namespace {

using enginetest::Bytes;

class WriterProcessParts : public ::testing::Test {
protected:
    // size by reference: it is read after the call that fills it.
    static Bytes Of(const std::unique_ptr<uint8_t[]>& buffer, const uint32_t& size) {
        return buffer == nullptr ? Bytes{} : Bytes(buffer.get(), buffer.get() + size);
    }

    C_FusewrightAgent agent_;
    CFusewrightCommon common_;
    C_WriterProcess process_{nullptr, &agent_, &common_};
};

TEST_F(WriterProcessParts, ProgramLimitBitmapCountsFromBitZeroAndIsClamped) {
    struct Case {
        uint32_t limit;
        uint32_t fullBytes;  // leading 0xFF bytes
        uint8_t next;        // the byte after them; the rest of the first half is 0
    };
    const Case cases[] = {
        {1, 0, 0x01},
        {9, 1, 0x01},
        {15, 1, 0x7F},
        {16, 2, 0x00},
        {1048575, 131071, 0x7F},
        {1048576, 131072, 0},
        {1048577, 131072, 0},  // more than the bitmap holds counts as full
        {0xFFFFFFFF, 131072, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        agent_.SetProgramTimeLimit(c.limit, 1);
        uint32_t size = 0xDEAD;
        const Bytes part = Of(process_.BuildProgramLimitPart(&size), size);
        ASSERT_EQ(part.size(), 262144u);
        Bytes expected(c.fullBytes, 0xFF);
        if (c.fullBytes < 131072) {
            expected.push_back(c.next);
        }
        expected.resize(131072, 0x00);
        expected.resize(262144, 0xFF);
        EXPECT_TRUE(part == expected);
    }

    agent_.SetProgramTimeLimit(500, 0);  // the action off
    uint32_t size = 0xDEAD;
    EXPECT_EQ(process_.BuildProgramLimitPart(&size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(WriterProcessParts, SerialNumbersArePackedLeastSignificantByteFirst) {
    struct Case {
        const char* what;
        int32_t length;
        std::vector<const char*> serials;
        int32_t action;
        Bytes part;  // empty: no part
    };
    const Case cases[] = {
        {"one serial", 4, {"0012A0FF"}, 1, {0xFF, 0xA0, 0x12, 0x00}},
        {"serials follow each other", 2, {"1234", "abCD", "0001"}, 1, {0x34, 0x12, 0xCD, 0xAB, 0x01, 0x00}},
        {"one byte", 1, {"7E", "00"}, 1, {0x7E, 0x00}},
        {"a short text fails the part", 4, {"0012A0FF", "0012A0F", "00000001"}, 1, {}},
        {"a long text fails the part", 1, {"123"}, 1, {}},
        {"an empty list", 4, {}, 1, {}},
        {"the action off", 4, {"0012A0FF"}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextList list;
        for (const char* serial : c.serials) {
            list.Add(C_CLString(serial));
        }
        agent_.SetSerialNumber(c.length, 0, 0, c.length, 1, list, c.action, 1);
        uint32_t size = 0xDEAD;
        const std::unique_ptr<uint8_t[]> part = process_.BuildSerialNumberPart(&size);
        EXPECT_EQ(part == nullptr, c.part.empty());
        EXPECT_EQ(Of(part, size), c.part);
    }
}

TEST_F(WriterProcessParts, SerialBytesAndTextsConvertBothWays) {
    const Bytes data{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x10, 0x32, 0x54, 0x76};
    for (uint32_t length : {1u, 3u, 4u, 6u, 12u}) {
        SCOPED_TRACE(length);
        TextList texts;
        process_.BytesToHexList(data.data(), static_cast<uint32_t>(data.size()), length, texts);
        uint32_t size = 0;
        EXPECT_EQ(Of(process_.HexListToBytes(texts, length, &size), size), data);
    }
    // A pair that is not hexadecimal reads as 0, as the hexadecimal text helper reads it.
    uint32_t size = 0;
    EXPECT_EQ(Of(process_.HexListToBytes(agenttest::List({"12G4"}), 2, &size), size), (Bytes{0x00, 0x12}));
    EXPECT_EQ(process_.HexListToBytes(agenttest::List({"12"}), 0, &size), nullptr);
    EXPECT_EQ(size, 0u);
}

}  // namespace
