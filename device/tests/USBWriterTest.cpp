// The writer command layer against the fake agent: the command blocks each operation sends, the
// rounding and splitting of transfers, verification, retries and the device's open/close cycle.
// Expected command bytes are written out by hand from the command tables.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "device/ResultCodes.h"
#include "device/USBWriter.h"
#include "device/tests/FakeUsbAgent.h"
#include "device/tests/TestSupport.h"
#include "platform/testing/Pattern.h"
#include "platform/testing/ScopedRecorders.h"

namespace {

using Block = std::array<uint8_t, 16>;
using Bytes = std::vector<uint8_t>;

constexpr char kSerial[] = "QV00A1B2";
// The cast is needed because the value has its top bit set, so as an int32_t it is negative. It is
// what a write with verification returns when the read-back differs.
constexpr int32_t kVerifyFailed = static_cast<int32_t>(0xA0000200);

using fwtest::Pattern;

// Expected wire image of a payload: the data followed by 0xFF up to size, so 1000 bytes padded to
// 1024 end in 24 fill bytes. The size must not be smaller than the data, or the copy would run
// past the end of the vector.
Bytes Padded(const Bytes& data, size_t size) {
    Bytes bytes(size, 0xFF);
    std::copy(data.begin(), data.end(), bytes.begin());
    return bytes;
}

// Puts a fake agent under a real C_USBWriter, so each test can queue transfer results, run an
// operation and then inspect the recorded transfers, device opens and waits.
class WriterTest : public testing::Test {
protected:
    void SetUp() override {
        writer.InnerAgentForTesting().AttachAgentForTesting(&agent);
        // The serial the tests use sits at index 1, behind another writer, so code that simply
        // took the first device would be noticed.
        agent.plugged = {"SN-OTHER", kSerial};
        // A fatal failure in SetUp keeps the test body from running, so the operations below can
        // rely on both writers having been enumerated.
        ASSERT_EQ(writer.GetFusewrightDeviceCount(), 2);
    }
    // Runs after each test and sees only the transfers recorded since the last clear, which in the
    // table-driven tests means those of the final case.
    void TearDown() override {
        // Every block carries the tag, and no operation but the reset leaves a device open.
        for (const auto& t : agent.transfers) {
            EXPECT_EQ(t.cdbLength, 16u);
            EXPECT_EQ(t.cdb[14], 'Q');
            EXPECT_EQ(t.cdb[15], 'V');
        }
        if (!resetSent) {
            EXPECT_EQ(agent.Unreleased(), 0);
            // Exactly one close for each opened device rules out both a leaked handle and a double
            // close, on failing operations as well as successful ones.
            for (size_t i = 0; i < agent.DeviceCount(); ++i)
                EXPECT_EQ(agent.Device(i)->closes, 1);
        }
    }

    // Copies the command blocks in sending order, so a single comparison with a list checks their
    // number, order and content.
    std::vector<Block> Blocks() const {
        std::vector<Block> blocks;
        for (const auto& t : agent.transfers)
            blocks.push_back(t.cdb);
        return blocks;
    }

    // Set by a test that sends a reset, since that operation leaves its device open on purpose and
    // the close checks in TearDown would fail.
    bool resetSent = false;
    fwtest::ScopedRecorders recorders;
    // Declared before the writer, which is given its address. Members are destroyed in reverse
    // order, so the agent outlives the writer.
    fake::FakeAgent agent;
    C_USBWriter writer;
};

// In the expected blocks, bytes 2 to 5 hold the address with the high byte first, byte 6 the
// memory type and bytes 7 and 8 the sector count. Below 65536 bytes the length is rounded up to
// 512, so 1000 becomes 1024 or 2 sectors. From 65536 on, each piece is a full 64 KB, or 0x80
// sectors, so 65537 bytes take two pieces. For type 0x83 the address counts sectors, and the
// second piece starts at 0x10 + 0x80 = 0x90.
TEST_F(WriterTest, ReadRoundsAndSplitsIntoPieces) {
    struct Case {
        uint32_t length;
        int32_t memoryType;
        uint32_t address;
        // One value is enough for all the pieces of a case, because the last piece is rounded up
        // to the full size too.
        uint32_t pieceSize;
        std::vector<Block> blocks;
    } const cases[] = {
        {100, 0x83, 0x10, 512, {{0xFF, 0x28, 0, 0, 0, 0x10, 0x83, 0x00, 0x01, 0, 0, 0, 0, 0, 'Q', 'V'}}},
        {1000, 0x83, 0x10, 1024, {{0xFF, 0x28, 0, 0, 0, 0x10, 0x83, 0x00, 0x02, 0, 0, 0, 0, 0, 'Q', 'V'}}},
        {65535, 0x83, 0x10, 65536, {{0xFF, 0x28, 0, 0, 0, 0x10, 0x83, 0x00, 0x80, 0, 0, 0, 0, 0, 'Q', 'V'}}},
        {65536, 0x83, 0x10, 65536, {{0xFF, 0x28, 0, 0, 0, 0x10, 0x83, 0x00, 0x80, 0, 0, 0, 0, 0, 'Q', 'V'}}},
        {65537,
         0x83,
         0x10,
         65536,
         {{0xFF, 0x28, 0, 0, 0, 0x10, 0x83, 0x00, 0x80, 0, 0, 0, 0, 0, 'Q', 'V'},
          {0xFF, 0x28, 0, 0, 0, 0x90, 0x83, 0x00, 0x80, 0, 0, 0, 0, 0, 'Q', 'V'}}},
        // The flash and the register space are addressed in bytes: their pieces lie 64 KB apart.
        {131072,
         6,
         0x00010000,
         65536,
         {{0xFF, 0x28, 0x00, 0x01, 0x00, 0x00, 0x06, 0x00, 0x80, 0, 0, 0, 0, 0, 'Q', 'V'},
          {0xFF, 0x28, 0x00, 0x02, 0x00, 0x00, 0x06, 0x00, 0x80, 0, 0, 0, 0, 0, 'Q', 'V'}}},
        {65537,
         3,
         0xB1000000,
         65536,
         {{0xFF, 0x28, 0xB1, 0x00, 0x00, 0x00, 0x03, 0x00, 0x80, 0, 0, 0, 0, 0, 'Q', 'V'},
          {0xFF, 0x28, 0xB1, 0x01, 0x00, 0x00, 0x03, 0x00, 0x80, 0, 0, 0, 0, 0, 'Q', 'V'}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << ", type " << c.memoryType);
        // The fake keeps adding to this list, and Blocks() returns all of it, so each case has to
        // start from an empty one.
        agent.transfers.clear();
        const bool byBytes = c.memoryType == 3 || c.memoryType == 6;
        // The fake's memory is addressed in bytes, so sector 0x10 becomes 0x2000. The address is
        // widened before multiplying because in 32 bits the product would wrap from sector
        // 0x800000 on.
        const uint64_t start = byBytes ? c.address : uint64_t{c.address} * 512;
        const Bytes stored = Pattern(c.length, static_cast<uint8_t>(c.length));
        agent.memory[kSerial].Set(start, stored);

        const size_t guard = 16;
        // The transfer is larger than the request, 512 bytes for a length of 100, so the guard
        // bytes behind the buffer show whether the surplus spills over to the caller.
        Bytes buffer(c.length + guard, 0xEE);
        ASSERT_EQ(
            writer.USB_Fusewright_Read(kSerial, c.memoryType, c.address, buffer.data(), c.length, 5, 3, 250),
            0);
        EXPECT_EQ(Blocks(), c.blocks);
        for (const auto& t : agent.transfers) {
            EXPECT_TRUE(t.dataIn);
            EXPECT_EQ(t.serial, kSerial);
            EXPECT_EQ(t.size, c.pieceSize);
            EXPECT_EQ(t.timeout, 5u);
            EXPECT_EQ(t.flag, 1u);
        }
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + c.length), stored);
        EXPECT_EQ(Bytes(buffer.end() - guard, buffer.end()), Bytes(guard, 0xEE));  // exactly length bytes
    }
    // A sleep of 250 was passed to each read, but waits belong to failed tries and there were
    // none.
    EXPECT_TRUE(recorders.sleeper.Waits().empty());
}

// 196608 bytes make three pieces, and the second one fails. With a retry count of 1 there is no
// second try, so the third piece is not sent. The first piece did arrive, yet the buffer stays as
// it was: the caller gets either the whole read or nothing.
TEST_F(WriterTest, FailedReadStopsAtThePieceAndLeavesTheBufferAlone) {
    Bytes buffer(196608, 0xEE);
    agent.transferResults = {0, 0x8002};
    EXPECT_EQ(writer.USB_Fusewright_Read(kSerial, 0x83, 0, buffer.data(), 196608, 3, 1, 250), 0x8002);
    EXPECT_EQ(agent.transfers.size(), 2u);
    EXPECT_EQ(buffer, Bytes(196608, 0xEE));
    EXPECT_TRUE(recorders.sleeper.Waits().empty());
}

// Bytes 7 and 8 hold the rounded sector count of the piece, while bytes 10 to 13 hold the whole
// length divided by 512 and rounded down. For 1000 bytes these are 2 and 1, and for 100 bytes 1
// and 0. For 200000 bytes the second value is 390, or 0x186, repeated in all four pieces.
TEST_F(WriterTest, WritePadsWithFillBytesAndCarriesTheUnroundedSectorCount) {
    struct Case {
        uint32_t length;
        int32_t memoryType;
        uint32_t address;
        std::vector<Block> blocks;
    } const cases[] = {
        {1000,
         0x83,
         0x100,
         {{0xFF, 0x2A, 0, 0, 0x01, 0x00, 0x83, 0x00, 0x02, 0, 0x00, 0x00, 0x00, 0x01, 'Q', 'V'}}},
        {100,
         0x83,
         0x100,
         {{0xFF, 0x2A, 0, 0, 0x01, 0x00, 0x83, 0x00, 0x01, 0, 0x00, 0x00, 0x00, 0x00, 'Q', 'V'}}},
        // 65,537 bytes: two pieces, both carrying 65,537 / 512 = 128 whole sectors.
        {65537,
         0x83,
         0x100,
         {{0xFF, 0x2A, 0, 0, 0x01, 0x00, 0x83, 0x00, 0x80, 0, 0x00, 0x00, 0x00, 0x80, 'Q', 'V'},
          {0xFF, 0x2A, 0, 0, 0x01, 0x80, 0x83, 0x00, 0x80, 0, 0x00, 0x00, 0x00, 0x80, 'Q', 'V'}}},
        {200000,
         6,
         0x00200000,
         {{0xFF, 0x2A, 0x00, 0x20, 0x00, 0x00, 0x06, 0x00, 0x80, 0, 0x00, 0x00, 0x01, 0x86, 'Q', 'V'},
          {0xFF, 0x2A, 0x00, 0x21, 0x00, 0x00, 0x06, 0x00, 0x80, 0, 0x00, 0x00, 0x01, 0x86, 'Q', 'V'},
          {0xFF, 0x2A, 0x00, 0x22, 0x00, 0x00, 0x06, 0x00, 0x80, 0, 0x00, 0x00, 0x01, 0x86, 'Q', 'V'},
          {0xFF, 0x2A, 0x00, 0x23, 0x00, 0x00, 0x06, 0x00, 0x80, 0, 0x00, 0x00, 0x01, 0x86, 'Q', 'V'}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length);
        agent.transfers.clear();
        const Bytes data = Pattern(c.length, 3);
        ASSERT_EQ(writer.USB_Fusewright_Write(kSerial, c.memoryType, c.address, data.data(), c.length, 4, 3,
                                              250, false),
                  0);
        EXPECT_EQ(Blocks(), c.blocks);
        // Joining the pieces in order shows that the split neither drops, repeats nor reorders
        // data, and that the fill comes only after the last data byte.
        Bytes sent;
        for (const auto& t : agent.transfers) {
            EXPECT_FALSE(t.dataIn);
            EXPECT_EQ(t.size, t.dataOut.size());
            sent.insert(sent.end(), t.dataOut.begin(), t.dataOut.end());
        }
        // Worked out apart from the writer: 1000 gives 1024, while 65537 is past the 64 KB limit
        // and gives 131072.
        const size_t rounded =
            c.length < 65536 ? (c.length + 511) / 512 * 512 : (c.length + 65535) / 65536 * 65536;
        EXPECT_EQ(sent, Padded(data, rounded));
    }
}

TEST_F(WriterTest, VerifyComparesTheWholePaddedLength) {
    const Bytes data = Pattern(1000, 9);
    ASSERT_EQ(writer.USB_Fusewright_Write(kSerial, 0x83, 0x40, data.data(), 1000, 3, 1, 0, true), 0);
    // The read-back repeats the address, type and rounded sector count of the write, but leaves
    // bytes 10 to 13 at zero.
    const std::vector<Block> expected = {
        {0xFF, 0x2A, 0, 0, 0, 0x40, 0x83, 0x00, 0x02, 0, 0, 0, 0, 0x01, 'Q', 'V'},
        {0xFF, 0x28, 0, 0, 0, 0x40, 0x83, 0x00, 0x02, 0, 0, 0, 0, 0x00, 'Q', 'V'},
    };
    EXPECT_EQ(Blocks(), expected);
    EXPECT_EQ(agent.transfers[1].size, 1024u);

    // A difference in the fill bytes counts too.
    agent.corruptReadByte = 1020;
    // Offset 1020 lies behind the 1000 data bytes, within the 24 bytes of fill, and still has to
    // fail the comparison.
    EXPECT_EQ(writer.USB_Fusewright_Write(kSerial, 0x83, 0x40, data.data(), 1000, 3, 1, 0, true),
              kVerifyFailed);
    agent.corruptReadByte = 0;
    EXPECT_EQ(writer.USB_Fusewright_Write(kSerial, 0x83, 0x40, data.data(), 1000, 3, 1, 0, true),
              kVerifyFailed);
    // Offset 0 is a real position, as just used, so corruption is switched off by emptying the
    // value and not by setting it to zero.
    agent.corruptReadByte.reset();

    // A failing read-back gives the read's result; a failing write skips the read-back.
    agent.transfers.clear();
    // Results are used up one per transfer: the write takes the 0 and the read-back takes 0x8004,
    // which is returned in place of the verification code.
    agent.transferResults = {0, 0x8004};
    EXPECT_EQ(writer.USB_Fusewright_Write(kSerial, 0x83, 0x40, data.data(), 1000, 3, 1, 0, true), 0x8004);
    agent.transferResults = {0x8005};
    EXPECT_EQ(writer.USB_Fusewright_Write(kSerial, 0x83, 0x40, data.data(), 1000, 3, 1, 0, true), 0x8005);
    // Two transfers from the first call and one from the second, whose write failed before any
    // read-back.
    EXPECT_EQ(agent.transfers.size(), 3u);
}

// After failed try n the wait is n times the sleep value, and none follows the last try. Three
// tries at 250 thus wait 250 and 500.
TEST_F(WriterTest, RetriesBackOffLinearly) {
    struct Case {
        // The total number of tries, not the extra ones. Zero still gives one try, the same as 1.
        uint16_t retries;
        // With zero here all the tries are made, but no wait is recorded at all.
        uint16_t sleep;
        // Answers for successive transfers. Once the list is empty the fake reports success, which
        // is why the case with no entries ends after one try.
        std::deque<int32_t> results;
        int32_t expected;
        size_t tries;
        std::vector<uint32_t> waits;
    } const cases[] = {
        {3, 250, {5, 5, 0}, 0, 3, {250, 500}},
        {3, 250, {5, 6, 7, 8}, 7, 3, {250, 500}},  // the last try's result
        {20, 250, {5, 5, 5, 0}, 0, 4, {250, 500, 750}},
        {0, 250, {5, 0}, 5, 1, {}},
        {1, 250, {5, 0}, 5, 1, {}},
        {4, 0, {5, 5, 5, 5}, 5, 4, {}},
        {5, 100, {}, 0, 1, {}},
        // An unplugged writer is not waited for; a lost command before it is still tried again.
        {20, 250, {device::kWriterGone}, device::kWriterGone, 1, {}},
        {20, 250, {QVUSB_TRANSPORT_ERROR, device::kWriterGone}, device::kWriterGone, 2, {250}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "retries " << c.retries << ", sleep " << c.sleep);
        agent.transfers.clear();
        // Waits pile up across cases just as transfers do, and the comparison below covers the
        // full list.
        recorders.sleeper.Clear();
        agent.transferResults = c.results;
        EXPECT_EQ(writer.USB_Fusewright_BlockErase(kSerial, 6, 0x10000, 3, c.retries, c.sleep), c.expected);
        EXPECT_EQ(agent.transfers.size(), c.tries);
        EXPECT_EQ(recorders.sleeper.Waits(), c.waits);
        agent.transferResults.clear();
    }
}

TEST_F(WriterTest, CommandBlocksOfTheSingleCommandOperations) {
    // Eight bytes more than the 600 that are requested.
    Bytes reply(600 + 8, 0xEE);
    const Bytes header = Pattern(600, 1);
    struct Case {
        const char* name;
        // Wrapped in a function so that building the table sends nothing; each call happens in the
        // loop, after the transfers are cleared.
        std::function<int32_t()> run;
        Block block;
        bool dataIn;
        // The size the agent sees after rounding, so the 600 byte operations expect 1024.
        uint32_t size;
        uint32_t timeout;
    } const cases[] = {
        {"block erase",
         [&] { return writer.USB_Fusewright_BlockErase(kSerial, 6, 0x00120000, 9, 1, 0); },
         {0xFF, 0x20, 0x00, 0x12, 0x00, 0x00, 0x06, 0, 0, 0, 0, 0, 0, 0, 'Q', 'V'},
         false,
         0,
         9},
        {"jump",
         [&] { return writer.USB_Fusewright_Jump(kSerial, 0x20001000, 8, 1, 0); },
         {0xFF, 0xFF, 0x20, 0x00, 0x10, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 'Q', 'V'},
         false,
         0,
         8},
        {"boot header parsing",
         [&] {
             // Bytes 10 to 13 expect 2 here, the rounded count, whereas a write of 600 bytes would
             // carry 600 / 512 = 1 in that place.
             return writer.USB_Fusewright_BootHeaderParsing(kSerial, 0, 0x00000200, header.data(), 600, 7, 1,
                                                            0);
         },
         {0xFF, 0x51, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x02, 'Q', 'V'},
         false,
         1024,
         7},
        {"identification probe",
         [&] { return writer.USB_Fusewright_VendorCommand(kSerial, 0xF8, 0x15, 0, 0, nullptr, 0, 6, 1, 0); },
         {0xF8, 0x15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'Q', 'V'},
         true,
         0,
         6},
        {"vendor read",
         [&] {
             // The 0x77 lands in byte 6, where reads carry the memory type, and the address takes
             // bytes 2 to 5 with the high byte first.
             return writer.USB_Fusewright_VendorCommand(kSerial, 0xFF, 0x28, 0x77, 0x01020304, reply.data(),
                                                        600, 5, 1, 0);
         },
         {0xFF, 0x28, 0x01, 0x02, 0x03, 0x04, 0x77, 0x00, 0x02, 0, 0, 0, 0, 0, 'Q', 'V'},
         true,
         1024,
         5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        agent.transfers.clear();
        EXPECT_EQ(c.run(), 0);
        // Has to be fatal, because the next line takes the first element.
        ASSERT_EQ(agent.transfers.size(), 1u);
        const fake::Transfer& t = agent.transfers[0];
        EXPECT_EQ(t.cdb, c.block);
        EXPECT_EQ(t.dataIn, c.dataIn);
        EXPECT_EQ(t.size, c.size);
        // A command without data must pass a null pointer along with the zero size.
        EXPECT_EQ(t.dataNull, c.size == 0);
        EXPECT_EQ(t.timeout, c.timeout);
    }
}

TEST_F(WriterTest, BootHeaderIsPaddedAndVendorReplyCopiedToLength) {
    const Bytes header = Pattern(600, 1);
    ASSERT_EQ(writer.USB_Fusewright_BootHeaderParsing(kSerial, 0, 0, header.data(), 600, 3, 1, 0), 0);
    EXPECT_EQ(agent.transfers.back().dataOut, Padded(header, 1024));

    // The fake answers a vendor read with bytes i * 7 + 1 over the whole padded length.
    Bytes reply(600 + 8, 0xEE);
    // The transfer brings 1024 bytes, of which only the 600 asked for may reach the caller.
    ASSERT_EQ(writer.USB_Fusewright_VendorCommand(kSerial, 0xF8, 0x40, 0x77, 0, reply.data(), 600, 3, 1, 0),
              0);
    // The cast wraps the expected value at 256: for i = 37, 37 * 7 + 1 = 260 gives 4.
    for (size_t i = 0; i < 600; ++i)
        ASSERT_EQ(reply[i], static_cast<uint8_t>(i * 7 + 1)) << i;
    EXPECT_EQ(Bytes(reply.begin() + 600, reply.end()), Bytes(8, 0xEE));

    // Failing: nothing copied. A length without a buffer is refused before anything is sent.
    Bytes untouched(600, 0xEE);
    agent.transferResults = {0x8006};
    EXPECT_EQ(
        writer.USB_Fusewright_VendorCommand(kSerial, 0xFF, 0x28, 0x77, 0, untouched.data(), 600, 3, 1, 0),
        0x8006);
    EXPECT_EQ(untouched, Bytes(600, 0xEE));
    // Counted after the failing command, so the last check proves that none of the four refused
    // calls sent anything.
    const size_t sent = agent.transfers.size();
    EXPECT_EQ(writer.USB_Fusewright_VendorCommand(kSerial, 0xFF, 0x28, 0x77, 0, nullptr, 600, 3, 1, 0), 0x57);
    EXPECT_EQ(writer.USB_Fusewright_Read(kSerial, 0x83, 0, nullptr, 600, 3, 1, 0), 0x57);
    EXPECT_EQ(writer.USB_Fusewright_Write(kSerial, 0x83, 0, nullptr, 600, 3, 1, 0, true), 0x57);
    EXPECT_EQ(writer.USB_Fusewright_BootHeaderParsing(kSerial, 0, 0, nullptr, 600, 3, 1, 0), 0x57);
    EXPECT_EQ(agent.transfers.size(), sent);
}

TEST_F(WriterTest, UnknownSerialSendsNothing) {
    Bytes buffer(1024, 0);
    // Each operation is tried with each serial, 21 calls in all. The buffer is a real one, so the
    // result 17 comes from the serial and not from the check for a missing buffer.
    const std::function<int32_t(const char*)> operations[] = {
        [&](const char* s) { return writer.USB_Fusewright_Read(s, 0x83, 0, buffer.data(), 100, 3, 3, 250); },
        [&](const char* s) {
            return writer.USB_Fusewright_Write(s, 0x83, 0, buffer.data(), 100, 3, 3, 250, true);
        },
        [&](const char* s) { return writer.USB_Fusewright_BlockErase(s, 6, 0, 3, 3, 250); },
        [&](const char* s) { return writer.USB_Fusewright_Jump(s, 0, 3, 3, 250); },
        [&](const char* s) { return writer.USB_Fusewright_DeviceReset(s); },
        [&](const char* s) {
            return writer.USB_Fusewright_BootHeaderParsing(s, 0, 0, buffer.data(), 100, 3, 3, 250);
        },
        [&](const char* s) {
            return writer.USB_Fusewright_VendorCommand(s, 0xF8, 0x15, 0, 0, buffer.data(), 100, 3, 3, 250);
        },
    };
    // "qv00a1b2" differs from the listed serial only in case: it is not the same writer.
    for (const char* serial : {"NOT-THERE", "qv00a1b2", ""}) {
        for (const auto& operation : operations)
            EXPECT_EQ(operation(serial), 17) << serial;
    }
    // Three tries and a sleep of 250 were allowed where the operation takes them, but an unlisted
    // serial is refused before a device is opened and is not retried.
    EXPECT_TRUE(agent.transfers.empty());
    EXPECT_TRUE(agent.opens.empty());
    EXPECT_TRUE(recorders.sleeper.Waits().empty());
}

TEST_F(WriterTest, ResetSucceedsWhateverTheWriterAnswersAndStaysOpen) {
    // Must be set in this test, or TearDown would demand that the device was closed.
    resetSent = true;
    // All three tries fail, yet the caller is told 0. Only a serial that is not listed makes a
    // reset fail, as the test above shows.
    agent.transferResults = {1, 1, 1};
    EXPECT_EQ(writer.USB_Fusewright_DeviceReset(kSerial), 0);
    const Block reset = {0xFF, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'Q', 'V'};
    EXPECT_EQ(Blocks(), std::vector<Block>(3, reset));
    for (const auto& t : agent.transfers) {
        EXPECT_TRUE(t.dataIn);
        EXPECT_EQ(t.size, 0u);
        EXPECT_EQ(t.timeout, 3u);
    }
    // The operation takes only a serial, so the three tries, the 250 step and the timeout of 3 are
    // its own fixed values.
    EXPECT_EQ(recorders.sleeper.Waits(), (std::vector<uint32_t>{250, 500}));
    ASSERT_EQ(agent.DeviceCount(), 1u);
    EXPECT_EQ(agent.Device(0)->closes, 0);
    EXPECT_EQ(agent.Device(0)->releases, 0);
    // The selection also survives the reset and still points at the position of kSerial in the
    // plugged list.
    EXPECT_EQ(writer.InnerAgentForTesting().SelectedIndex(), 1);
}

TEST_F(WriterTest, DeviceCountInformationAndFilter) {
    EXPECT_EQ(writer.SetFusewrightVidPid(), 0);
    // Enumerates again, so the descriptor and filter checked below come from a call made after
    // SetFusewrightVidPid.
    EXPECT_EQ(writer.GetFusewrightDeviceCount(), 2);
    EXPECT_EQ(agent.lastDescriptor.dwValue, 1u);
    EXPECT_EQ(agent.lastFilter.dwFirstValue, 0u);
    EXPECT_EQ(agent.lastFilter.dwSecondValue, 1u);
    EXPECT_EQ(agent.lastFilter.dwVendorProductValid, 1u);
    EXPECT_STREQ(agent.lastFilter.szVendor, "QUORVAN");
    EXPECT_STREQ(agent.lastFilter.szProduct, "USB-MSDC_DISK_A");

    I_QVUsbDeviceInfo* info = writer.USB_GetFusewrightDeviceInfo(1);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->GetSerialNumber(), kSerial);
    EXPECT_EQ(info->GetPortNumber(), 2);
    // Two writers are listed, so 2 is the first index past the end. Indexes outside the list give
    // null on either side.
    EXPECT_EQ(writer.USB_GetFusewrightDeviceInfo(2), nullptr);
    EXPECT_EQ(writer.USB_GetFusewrightDeviceInfo(-1), nullptr);

    agent.enumerateResult = 0x1F;
    // A failed enumeration is reported as zero devices, so callers cannot tell it from an empty
    // list by the count alone.
    EXPECT_EQ(writer.GetFusewrightDeviceCount(), 0);
    // Lifted first, so that the zero below is due to the empty list and not to the forced error.
    agent.enumerateResult.reset();
    agent.plugged = {};
    EXPECT_EQ(writer.GetFusewrightDeviceCount(), 0);
}

TEST_F(WriterTest, LegacyFieldsStartBlank) {
    EXPECT_STREQ(writer.GetDeviceString(), "");
    // The returned pointer must cover at least 512 bytes, all of them 0xFF.
    EXPECT_EQ(Bytes(writer.GetBlankBlock(), writer.GetBlankBlock() + 512), Bytes(512, 0xFF));
    EXPECT_EQ(writer.GetICIndex(), 0u);
    writer.SetICIndex(5);
    EXPECT_EQ(writer.GetICIndex(), 5u);
}

TEST_F(WriterTest, LogShowsEntryExitAndRetriesButNoData) {
    // The log is one growing text, so it is cut at this size to keep lines of earlier tests from
    // satisfying or breaking the searches.
    const size_t before = devtest::LogText().size();  // earlier tests of this process logged too
    // A repeated, easily recognised byte: if the log dumped data in the spaced hex form it uses
    // for command blocks, A5 A5 would appear.
    const Bytes data(1000, 0xA5);
    // Only the first try of the write fails. The second try and the read-back succeed, so the log
    // holds both retry counts, a failing exit and successful ones.
    agent.transferResults = {0x8003};
    ASSERT_EQ(writer.USB_Fusewright_Write(kSerial, 0x83, 0x40, data.data(), 1000, 3, 2, 0, true), 0);
    const std::string log = devtest::LogText().substr(before);
    // Each text is searched for on its own, so the order of the lines is not checked.
    for (const char* line : {
             "=> C_USBWriter::USB_Fusewright_Write(), ptszSerialNo = QV00A1B2, i32MemoryType = 0x00000083",
             "=> C_USBWriter::CmdPassThrough(), cdb = FF 2A 00 00 00 40 83 00, bIsWrite = 1",
             "Retry Count = 0",
             "Retry Count = 1",
             "<= C_MassStorageDeviceAgentEx::PassThroughByIndex(), i32RetVal = 0x00008003",
             "<= C_USBWriter::CmdPassThrough(), i32RetVal = 0x00000000",
             "<= C_USBWriter::USB_Fusewright_Read(), i32RetVal = 0x00000000",
             "<= C_USBWriter::USB_Fusewright_Write(), i32RetVal = 0x00000000",
         }) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    // Neither the data nor the rest of the block (its sector count and tag) is written out.
    EXPECT_EQ(log.find("A5 A5"), std::string::npos);
    // The log shows the first eight bytes of a block, ending in the 00 of byte 7. The bytes after
    // it are 02 00 00, so this text would turn up if more of the block were printed.
    EXPECT_EQ(log.find("00 02 00 00"), std::string::npos);
}

}  // namespace
