// The current-writer road end to end: C_USBWriter loads libQuorvUsbLibEx.so from the program
// folder (the build's bin/), which passes each command block to an emulated writer. The expected
// command bytes are typed in from the writer's command table; the emulator's command log shows what
// actually arrived.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "device/USBWriter.h"
#include "emulator/Emulator.h"
#include "platform/Module.h"
#include "platform/Spawn.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/Pattern.h"
#include "platform/testing/RecordingUi.h"
#include "tests/writer_road/EmulatedWriterTest.h"

namespace fs = std::filesystem;
using writer_road::Bytes;

namespace {

constexpr char kSerial[] = "QV20261215A1";
constexpr uint32_t kTimeOut = 3;
// The try limit and base pause for commands that are expected to succeed; the back-off test passes
// its own values.
constexpr uint16_t kRetries = 20;
constexpr uint16_t kRetrySleep = 250;

class WriterRoadTest : public writer_road::EmulatedWriterTest {
protected:
    // The 3 and 4 are the hub and port numbers that the device information test expects back.
    WriterRoadTest() : EmulatedWriterTest(kSerial, 3, 4) {}

    // Reads the emulator's memory directly instead of through the writer commands, so a wrong read
    // command cannot hide a wrong write. The check is EXPECT_TRUE because ASSERT_TRUE cannot be
    // used in a function that returns a value.
    Bytes Flash83(uint32_t sector, uint32_t length) {
        Bytes data(length);
        EXPECT_TRUE(emulator_->ReadMemory(kSerial, 0x83, sector, data.data(), length));
        return data;
    }
};

using fwtest::Pattern;

TEST_F(WriterRoadTest, DeviceInformationComesFromThePluggedWriter) {
    I_QVUsbDeviceInfo* info = writer_->USB_GetFusewrightDeviceInfo(0);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->GetSerialNumber(), kSerial);
    EXPECT_EQ(info->GetHubNumber(), 3);
    EXPECT_EQ(info->GetPortNumber(), 4);
    EXPECT_EQ(writer_->USB_GetFusewrightDeviceInfo(1), nullptr);
}

TEST_F(WriterRoadTest, ReadsGoInWholeSectorsAndWhole64KPieces) {
    // Two full 64K pieces, so even the rounded-up second piece of the longest case reads stored
    // data.
    const Bytes stored = Pattern(131072, 3);
    ASSERT_TRUE(emulator_->WriteMemory(kSerial, 0x83, 0x100, stored.data(), stored.size()));

    // A length of 100 becomes one sector and 65536 becomes 0x80 sectors. One byte more adds a
    // second piece that is again 0x80 sectors, not one, and starts at 0x100 + 0x80 = 0x180.
    struct Case {
        uint32_t length;
        std::vector<Bytes> blocks;
    } cases[] = {
        {100, {{0xFF, 0x28, 0, 0, 0x01, 0x00, 0x83, 0x00, 0x01, 0, 0, 0, 0, 0, 'Q', 'V'}}},
        {65536, {{0xFF, 0x28, 0, 0, 0x01, 0x00, 0x83, 0x00, 0x80, 0, 0, 0, 0, 0, 'Q', 'V'}}},
        {65537,
         {{0xFF, 0x28, 0, 0, 0x01, 0x00, 0x83, 0x00, 0x80, 0, 0, 0, 0, 0, 'Q', 'V'},
          {0xFF, 0x28, 0, 0, 0x01, 0x80, 0x83, 0x00, 0x80, 0, 0, 0, 0, 0, 'Q', 'V'}}},
    };
    for (const Case& c : cases) {
        emulator_->ClearLog(kSerial);
        // The spare bytes past the end hold 0xEE to reveal an overrun. It matters most at 65537,
        // where the writer sends 131072 bytes and only the requested ones may reach the caller.
        Bytes buffer(c.length + 16, 0xEE);
        ASSERT_EQ(writer_->USB_Fusewright_Read(kSerial, 0x83, 0x100, buffer.data(), c.length, kTimeOut,
                                               kRetries, kRetrySleep),
                  0);
        EXPECT_EQ(Commands(), c.blocks) << "length " << c.length;
        EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + c.length, buffer.begin())) << c.length;
        EXPECT_EQ(buffer[c.length], 0xEE) << "copied past the caller's length " << c.length;
    }
}

TEST_F(WriterRoadTest, WritePadsToWholeSectorsAndVerifyFindsADifference) {
    const Bytes data = Pattern(1000, 9);
    // The last argument asks for verification, which is why a read of the same two sectors follows
    // the write in the log.
    ASSERT_EQ(writer_->USB_Fusewright_Write(kSerial, 0x83, 0x2000, data.data(), 1000, kTimeOut, kRetries,
                                            kRetrySleep, true),
              0);
    const std::vector<Bytes> expected = {
        {0xFF, 0x2A, 0, 0, 0x20, 0x00, 0x83, 0x00, 0x02, 0, 0, 0, 0, 0x01, 'Q', 'V'},  // the write
        {0xFF, 0x28, 0, 0, 0x20, 0x00, 0x83, 0x00, 0x02, 0, 0, 0, 0, 0, 'Q', 'V'},     // its read-back
    };
    EXPECT_EQ(Commands(), expected);
    // 1000 bytes fill two sectors but for 24 bytes, and those must arrive as 0xFF so that the
    // padding clears no bits in the flash.
    Bytes padded(1024, 0xFF);
    std::copy(data.begin(), data.end(), padded.begin());
    EXPECT_EQ(Flash83(0x2000, 1024), padded);

    // The flash only clears bits: writing over programmed bytes without an erase reads back wrong.
    const Bytes other = Pattern(1000, 0x55);
    // The write command itself goes through; the error comes from comparing the read-back with the
    // data.
    EXPECT_EQ(writer_->USB_Fusewright_Write(kSerial, 0x83, 0x2000, other.data(), 1000, kTimeOut, kRetries,
                                            kRetrySleep, true),
              static_cast<int32_t>(0xA0000200));
}

TEST_F(WriterRoadTest, BlockEraseOnTheFlashRestoresTheBlock) {
    const Bytes data = Pattern(512, 1);
    ASSERT_EQ(writer_->USB_Fusewright_Write(kSerial, 6, 0x1FE0000, data.data(), 512, kTimeOut, kRetries,
                                            kRetrySleep, true),
              0);
    // Drops the preparing write and its read-back, so that the log holds the erase alone.
    emulator_->ClearLog(kSerial);
    ASSERT_EQ(writer_->USB_Fusewright_BlockErase(kSerial, 6, 0x1FE0000, kTimeOut, kRetries, kRetrySleep), 0);
    // The address 0x1FE0000 fills bytes 2 to 5 and the memory number 6 follows it. Unlike reads
    // and writes, the erase carries no sector count.
    EXPECT_EQ(
        Commands(),
        (std::vector<Bytes>{{0xFF, 0x20, 0x01, 0xFE, 0x00, 0x00, 0x06, 0, 0, 0, 0, 0, 0, 0, 'Q', 'V'}}));
    Bytes back(512);
    ASSERT_TRUE(emulator_->ReadMemory(kSerial, 6, 0x1FE0000, back.data(), 512));
    EXPECT_EQ(back, Bytes(512, 0xFF));
}

TEST_F(WriterRoadTest, FailedTriesBackOffOnTheSleeper) {
    emulator::FaultRule rule;
    // Two faults against three tries: the first failure waits 250, the second 500, and the third
    // try succeeds. That gives two pauses and three commands.
    rule.count = 2;
    ASSERT_TRUE(emulator_->SetSenseFault(kSerial, rule));
    Bytes buffer(512);
    EXPECT_EQ(writer_->USB_Fusewright_Read(kSerial, 0x77, 0, buffer.data(), 512, kTimeOut, 3, 250), 0);
    EXPECT_EQ(sleeper_.Waits(), (std::vector<uint32_t>{250, 500}));
    EXPECT_EQ(Commands().size(), 3u);
    // Checks that the data of the successful try reaches the caller after the failed ones.
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), (Bytes{'Q', 'V', 'F', 'Z'}));

    // A fault that outlasts the tries gives the writer's own code (medium error sense 3/11/00).
    rule.count = 5;
    ASSERT_TRUE(emulator_->SetSenseFault(kSerial, rule));
    // Five faults outlast two tries, so the call ends in failure and returns the code for the
    // sense data instead of a general one.
    EXPECT_EQ(writer_->USB_Fusewright_Read(kSerial, 0x77, 0, buffer.data(), 512, kTimeOut, 2, 0), 0x8FFF);
}

TEST_F(WriterRoadTest, UnknownSerialSendsNothing) {
    Bytes buffer(512);
    // The serial number is looked up before anything is sent: the call returns 17 and the plugged
    // writer's log stays empty.
    EXPECT_EQ(writer_->USB_Fusewright_Read("QV-NOT-THERE", 0x83, 0, buffer.data(), 512, kTimeOut, kRetries,
                                           kRetrySleep),
              17);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(WriterRoadTest, ResetSucceedsEvenWhenTheWriterFailsAndTheWriterRestarts) {
    emulator::FaultRule rule;
    // The reset makes three tries, so three faults use up all of them and the call still returns
    // 0. They also use up the rule, which lets the next reset reach the writer.
    rule.count = 3;
    ASSERT_TRUE(emulator_->SetSenseFault(kSerial, rule));
    EXPECT_EQ(writer_->USB_Fusewright_DeviceReset(kSerial), 0);
    EXPECT_EQ(Commands(),
              (std::vector<Bytes>(3, Bytes{0xFF, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'Q', 'V'})));

    ASSERT_EQ(writer_->USB_Fusewright_DeviceReset(kSerial), 0);
    // The writer restarts: it is missing from the next enumerations, then back.
    EXPECT_EQ(writer_->GetFusewrightDeviceCount(), 0);
    // Each count call is one enumeration, and the writer misses two of them. The calls must stay
    // in this order with none added between.
    EXPECT_EQ(writer_->GetFusewrightDeviceCount(), 0);
    EXPECT_EQ(writer_->GetFusewrightDeviceCount(), 1);
}

TEST_F(WriterRoadTest, AnotherProcessReadsWhatWasWritten) {
    // 70000 bytes are more than one 64K piece of 65536, so the transfer has to cross a piece
    // boundary without losing its place.
    const Bytes data = Pattern(70000, 0x21);
    ASSERT_EQ(writer_->USB_Fusewright_Write(kSerial, 0x83, 0x4000, data.data(), data.size(), kTimeOut,
                                            kRetries, kRetrySleep, true),
              0);
    const std::string out = root_ + "/dump.bin";
    // The tool runs as a separate process on the same emulator folder, so the dump can match only
    // if the write was stored there and not just held in this process's memory.
    const platform::SpawnResult r =
        platform::Spawn({std::string(FW_BIN_DIR) + "/writer-emulator", "--root", root_ + "/emulator", "dump",
                         kSerial, "--mem", "0x83", "--addr", "0x4000", "--length", "70000", "--out", out},
                        {.captureOutput = true});
    ASSERT_TRUE(r.started) << r.error;
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::ifstream in(out, std::ios::binary);
    const Bytes dumped((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(dumped, data);
}

}  // namespace
