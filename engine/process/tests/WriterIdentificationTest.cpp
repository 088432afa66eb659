// The connected writer through the emulator: its identification state, model value and serial,
// the user and package areas, and the writer ID at the top of the writer's flash.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emulator/Emulator.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/WriterProcess.h"
#include "engine/testing/AgentTestSupport.h"
#include "engine/testing/EmulatedWriterTest.h"
#include "engine/testing/EngineTestSupport.h"
#include "engine/writeragent/USBWriterAgent.h"
#include "platform/testing/CommandBlock.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/ScopedEnv.h"

namespace {

namespace fs = std::filesystem;
using enginetest::Bytes;
using fwtest::Cdb;
using fwtest::MakeCdb;

// The tests run C_WriterProcess against emulated writers and check three things: the result code,
// the values handed back, and the exact commands the emulator logged. A test plugs one or two
// writers, plants a state directly in the emulator, clears the log where setup could disturb it,
// calls the process and then compares. Flash contents are read through the emulator, not through
// the process, so a write is judged independently of the code that made it. The agent supplies the
// expected firmware version and the sector offset, and both must agree with the emulated writer.
// The last test needs no writer and works on files and body texts alone.
constexpr char kSerial[] = "QVIDENT0001";
constexpr char kSecond[] = "QVIDENT0002";
constexpr uint32_t kUserArea = 0x1FE0000;  // flash byte addresses of the two areas
// The package area starts 0x10000 bytes after the user area, so the user area is exactly one 64 KB
// block and a longer write would run into the package area.
constexpr uint32_t kPackageArea = 0x1FF0000;

// The commands of the identification, as the writer receives them.
const Cdb kProbe = MakeCdb(0xF8, 0x15);
// The fourth argument is the memory selector that the emulator's WriteMemory also takes. The cases
// below therefore plant a status word with selector 0x03 at this same address, and an
// identification block with selector 0x77 at address 0.
const Cdb kStatusRead = MakeCdb(0xFF, 0x28, 0xB1007FFC, 0x03, 1);
const Cdb kIdentRead = MakeCdb(0xFF, 0x28, 0, 0x77, 1);

// The process keeps raw pointers to the agent, the common object and the writer agent. Those three
// are declared before it, so they are built first and destroyed last; keep that order.
class WriterIdentification : public enginetest::EmulatedWriterTest {
protected:
    // Identification compares the writer's firmware with this version. 0x0100 is what the emulated
    // writer passes with, and a mismatch would turn state 1 into state 5.
    WriterIdentification() : EmulatedWriterTest("engine-identification") {
        agent_.SetDFUFirmwareVersion(0x0100);
    }

    // Returns what the emulator has logged for one writer, in order of arrival and reduced to the
    // command blocks. A test that wants only the commands of one call clears the log just before
    // it.
    std::vector<Cdb> Commands(const char* serial) {
        std::vector<Cdb> out;
        for (const auto& entry : emulator_->ReadLog(serial)) {
            out.push_back(entry.cdb);
        }
        return out;
    }
    // Reads the first writer's flash (selector 0x06) from the emulator by byte address, bypassing
    // the process under test.
    Bytes Flash(uint32_t address, uint32_t length) {
        Bytes data(length);
        EXPECT_TRUE(emulator_->ReadMemory(kSerial, 0x06, address, data.data(), length));
        return data;
    }
    // The agent and the writer both take the sector offset from a boot header.
    void UseSectorOffset(uint32_t offset) {
        // The offset is stored low byte first at 0x110, so 0x100 becomes the bytes 00 01. Only its
        // low 16 bits are stored.
        Bytes header(0x200, 0);
        header[0x110] = static_cast<uint8_t>(offset);
        header[0x111] = static_cast<uint8_t>(offset >> 8);
        enginetest::WriteBytes(enginetest::Root() / "program" / "IdentBootHeader.bin", header);
        agent_.SetBootHeaderFilePath(C_CLString("IdentBootHeader.bin"));
        // The agent was given a bare file name, so this also proves that it found the header in
        // the program folder. A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(agent_.GetUserAreaSectorOffset(), offset);
        // Both sides need the same offset: the agent's offset is subtracted from the sector sent
        // and the writer's is added back, so the data lands at the same flash address.
        ASSERT_TRUE(emulator_->SetSectorOffset(kSerial, offset));
    }

    C_FusewrightAgent agent_;
    CFusewrightCommon common_;
    C_USBWriterAgent writerAgent_;
    C_WriterProcess process_{&writerAgent_, &agent_, &common_};
};

// Each case plugs its writers, changes one thing, identifies and unplugs again. The states seen
// are 1 for ready, 2 for ISP mode, 3 for the power key or status bit, 4 for no single readable
// writer and 5 for a wrong tag or firmware.
TEST_F(WriterIdentification, StatesCountsAndModelValuesOfEmulatorSetUps) {
    using Prepare = std::function<void(emulator::Emulator&)>;
    // Builds a step that overwrites the first seven bytes of the identification block: a
    // four-character tag, the firmware low byte first (0x0100 becomes 00 01) and the model byte.
    // The tag is captured as a pointer, so pass string literals, which outlive the lambda.
    const auto identBlock = [](const char* tag, uint16_t firmware, uint8_t model) {
        return [=](emulator::Emulator& e) {
            const uint8_t head[7] = {uint8_t(tag[0]),
                                     uint8_t(tag[1]),
                                     uint8_t(tag[2]),
                                     uint8_t(tag[3]),
                                     uint8_t(firmware),
                                     uint8_t(firmware >> 8),
                                     model};
            ASSERT_TRUE(e.WriteMemory(kSerial, 0x77, 0, head, sizeof head));
        };
    };
    // Sets the first byte of the status word. The two values used are complements: 0x02 has only
    // bit 1 set and gives state 3, while 0xFD has every other bit set and is still ready.
    const auto statusByte = [](uint8_t first) {
        return [=](emulator::Emulator& e) {
            const uint8_t word[4] = {first, 0, 0, 0};
            ASSERT_TRUE(e.WriteMemory(kSerial, 0x03, 0xB1007FFC, word, 4));
        };
    };
    struct Case {
        const char* what;
        int writers;
        Prepare prepare;
        int32_t state;
        uint32_t model;
        std::vector<Cdb> commands;  // what the writer receives (8 and 20 tries where it fails)
    };
    // The comparison is on the whole vector, so an extra, missing or reordered command fails the
    // case.
    const std::vector<Cdb> ready{kProbe, kStatusRead, kIdentRead};
    // A model byte without a mapping, such as 0x12 or 0x30, gives model value 0 but leaves the
    // state at 1. A failing step ends the sequence: in ISP mode nothing follows the probe, and
    // with the status bit set the identification block is never read.
    const Case cases[] = {
        {"no writer", 0, nullptr, 4, 0, {}},
        {"two writers", 2, nullptr, 4, 0, {}},
        {"ready, model 0x21", 1, nullptr, 1, 2, ready},
        {"model 0x20", 1, identBlock("QVFZ", 0x0100, 0x20), 1, 4, ready},
        {"model 0x10", 1, identBlock("QVFZ", 0x0100, 0x10), 1, 0x10, ready},
        {"model 0x12", 1, identBlock("QVFZ", 0x0100, 0x12), 1, 0, ready},
        {"unknown model 0x30", 1, identBlock("QVFZ", 0x0100, 0x30), 1, 0, ready},
        {"ISP mode", 1, [](emulator::Emulator& e) { e.SetMode(kSerial, emulator::kModeIsp, true); }, 2, 0,
         std::vector<Cdb>(8, kProbe)},
        {"power key",
         1,
         [](emulator::Emulator& e) { e.SetMode(kSerial, emulator::kModePowerKey, true); },
         3,
         0,
         {kProbe, kStatusRead}},
        {"status 0x02", 1, statusByte(0x02), 3, 0, {kProbe, kStatusRead}},
        {"status 0xFD", 1, statusByte(0xFD), 1, 2, ready},
        {"status word unreadable", 1,
         [](emulator::Emulator& e) {
             // The fault must last for all 20 tries of the status read. The identification read
             // has the same opcode and sub-code, but it is never reached here.
             e.SetSenseFault(kSerial, {.count = 20, .opcode = 0xFF, .subCode = 0x28});
         },
         4, 0,
         [] {
             std::vector<Cdb> c{kProbe};
             c.insert(c.end(), 20, kStatusRead);
             return c;
         }()},
        {"bad tag", 1, identBlock("QVFX", 0x0100, 0x21), 5, 0, ready},
        {"firmware 0x0102 where 0x0103 is expected", 1,
         [&](emulator::Emulator& e) {
             // This changes the agent that all cases share, so the loop sets the version afresh at
             // the start of each case.
             agent_.SetDFUFirmwareVersion(0x0103);
             e.SetFirmware(kSerial, 0x0102);
         },
         5, 0, ready},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        agent_.SetDFUFirmwareVersion(0x0100);
        if (c.writers >= 1) {
            ASSERT_TRUE(Plug(kSerial, 1, 1));
        }
        if (c.writers >= 2) {
            ASSERT_TRUE(Plug(kSecond, 1, 2));
        }
        // An empty std::function throws when called, and the cases without a preparation hold
        // nullptr.
        if (c.prepare) {
            c.prepare(*emulator_);
        }
        if (c.writers >= 1) {
            // Clearing comes after plugging and preparing, so the log compared below holds the
            // identification's commands only.
            emulator_->ClearLog(kSerial);
        }
        // The start values are ones no case expects, so the call must write the count and the
        // model even where the right answer is 0.
        int32_t count = -1;
        I_QVUsbDeviceInfo* info = nullptr;
        uint32_t model = 0xDEAD;
        EXPECT_EQ(process_.IdentifyWriter(count, info, model), c.state);
        EXPECT_EQ(count, c.writers);
        EXPECT_EQ(model, c.model);
        if (c.writers >= 1) {
            // With two writers the expected list is empty: neither is addressed until the choice
            // is unambiguous.
            EXPECT_EQ(Commands(kSerial), c.commands);
        }
        if (c.writers == 1) {
            // The device information and the serial are given whenever exactly one writer is
            // connected, also in states 2 to 5.
            ASSERT_NE(info, nullptr);
            EXPECT_STREQ(info->GetSerialNumber(), kSerial);
            EXPECT_EQ(std::string(process_.GetWriterSerial()), kSerial);
        } else {
            EXPECT_TRUE(process_.GetWriterSerial().empty());
        }
        if (c.writers >= 2) {
            EXPECT_TRUE(Commands(kSecond).empty());
            emulator_->Unplug(kSecond);
        }
        if (c.writers >= 1) {
            // Replugging gives the next case a fresh writer. The status 0xFD case relies on this:
            // it expects model value 2 although an earlier case wrote model byte 0x30.
            emulator_->Unplug(kSerial);
        }
    }

    // The short forms give the same state.
    agent_.SetDFUFirmwareVersion(0x0100);
    ASSERT_TRUE(Plug(kSerial));
    int32_t count = 0;
    uint32_t model = 0;
    EXPECT_EQ(process_.IdentifyWriter(count), 1);
    EXPECT_EQ(process_.IdentifyWriter(count, model), 1);
    EXPECT_EQ(model, 2u);
    I_QVUsbDeviceInfo* info = nullptr;
    EXPECT_EQ(process_.IdentifyWriter(count, info), 1);
    EXPECT_NE(info, nullptr);
}

// Storing an ID rewrites the whole 64 KB user area: 32 bytes of ID, then 0xFF. Longer IDs are cut,
// shorter ones padded, and a refused ID leaves the stored one in place.
TEST_F(WriterIdentification, WriterIdRoundTripsThroughTheTopOfTheFlash) {
    ASSERT_TRUE(Plug(kSerial));
    // The offset changes the sector in the write command but not the place in flash. With 0x100
    // the command names sector 0xFF00 - 0x100 = 0xFE00, and the data still appears at 0x1FE0000.
    for (const uint32_t offset : {0u, 0x100u}) {
        SCOPED_TRACE(offset);
        UseSectorOffset(offset);
        emulator_->ClearLog(kSerial);
        const std::string forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789wxyz";
        ASSERT_EQ(process_.SetWriterID(C_CLString(forty)), 0u);

        // Erase of the user area's block, then one 64 KB write at its sector, with verification.
        const std::vector<Cdb> sent = Commands(kSerial);
        ASSERT_GE(sent.size(), 2u);
        // The erase takes a byte address and ignores the offset, while the write takes a sector of
        // 512 bytes: 0x1FE0000 / 512 = 0xFF00. Its 128 sectors make up the 64 KB.
        EXPECT_EQ(sent[0], MakeCdb(0xFF, 0x20, kUserArea, 0x06));
        EXPECT_EQ(sent[1], MakeCdb(0xFF, 0x2A, 0xFF00 - offset, 0x83, 128, 128));

        Bytes expected(0x10000, 0xFF);
        std::copy(forty.begin(), forty.begin() + 32, expected.begin());
        EXPECT_TRUE(Flash(kUserArea, 0x10000) == expected);
        EXPECT_EQ(Flash(kPackageArea, 4), enginetest::BytesOf("QVMP"));  // the calibration stays

        C_CLString id("stale");
        EXPECT_EQ(process_.GetWriterID(id), 0u);
        EXPECT_EQ(std::string(id), forty.substr(0, 32));
    }

    struct Case {
        const char* what;
        std::string id;
        uint32_t result;
        std::string readBack;
    };
    // An ID of zeros would read back as none, and one of 0xFF would look like erased flash, so
    // both are refused like an empty one. Blanks are real content and are not trimmed.
    const Case cases[] = {
        {"short ID, padded with NUL", "W-7", 0, "W-7"},
        {"32 blanks", std::string(32, ' '), 0, std::string(32, ' ')},
        {"empty", "", 0xA0000301, "W-7"},
        {"all 0x00", std::string(32, '\0'), 0xA0000301, "W-7"},
        {"all 0xFF", std::string(40, '\xFF'), 0xA0000301, "W-7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A known ID is stored first, so reading it back proves that the refusal came before the
        // erase.
        if (c.result != 0) {
            process_.SetWriterID(C_CLString("W-7"));
        }
        EXPECT_EQ(process_.SetWriterID(C_CLString(c.id)), c.result);
        C_CLString id;
        process_.GetWriterID(id);
        EXPECT_EQ(std::string(id), c.readBack);
    }

    // A stored ID of 32 zero bytes reads as none.
    const Bytes zeros(32, 0);
    // The zeros are planted through the emulator because SetWriterID refuses such an ID.
    ASSERT_TRUE(emulator_->WriteMemory(kSerial, 0x06, kUserArea, zeros.data(), 32));
    C_CLString id("stale");
    process_.GetWriterID(id);
    EXPECT_TRUE(id.empty());
}

// The calls without a serial need exactly one connected writer and otherwise return 0xA0000010.
// The calls with a serial check their arguments first and answer bad ones with 0xAFFFFFFF.
TEST_F(WriterIdentification, AreasNeedExactlyOneWriterAndStayInsideOneBlock) {
    Bytes buffer(2048, 0x5A);
    C_CLString id("stale");
    // No writer, then two: nothing is sent and nothing counts as done.
    for (int writers : {0, 2}) {
        SCOPED_TRACE(writers);
        if (writers == 2) {
            ASSERT_TRUE(Plug(kSerial, 1, 1));
            ASSERT_TRUE(Plug(kSecond, 1, 2));
        }
        EXPECT_EQ(process_.ReadUserAreaOfWriter(0, buffer.data(), 2048), 0xA0000010u);
        EXPECT_EQ(process_.WriteUserAreaOfWriter(0, buffer.data(), 2048), 0xA0000010u);
        EXPECT_EQ(process_.ReadPackageAreaOfWriter(0, buffer.data(), 1024), 0xA0000010u);
        EXPECT_EQ(process_.SetWriterID(C_CLString("W-7")), 0xA0000010u);
        // Reading the ID is the exception: without a single writer it still returns 0 and reports
        // the absence by emptying the text.
        EXPECT_EQ(process_.GetWriterID(id), 0u);
        EXPECT_TRUE(id.empty());
    }
    EXPECT_TRUE(Commands(kSerial).empty());
    EXPECT_TRUE(Commands(kSecond).empty());
    // One writer must remain, because the calls without a serial further down need exactly one.
    emulator_->Unplug(kSecond);

    // Sizes and offsets outside the area are refused before any command.
    const C_CLString serial(kSerial);
    const Bytes big(65537, 0x11);
    Bytes out(65537, 0x5A);
    EXPECT_EQ(process_.ReadUserArea(serial, 0, out.data(), 0), 0xAFFFFFFFu);
    EXPECT_EQ(process_.ReadUserArea(serial, 0, out.data(), 65537), 0xAFFFFFFFu);
    EXPECT_EQ(process_.ReadUserArea(serial, 0, nullptr, 16), 0xAFFFFFFFu);
    // The range itself would fit, as 0xFF81 + 16 = 0xFF91 is below 0x10000, so the offset is
    // limited on its own. The write at 0xFF01 shows the same.
    EXPECT_EQ(process_.ReadPackageArea(serial, 0xFF81, out.data(), 16), 0xAFFFFFFFu);
    EXPECT_EQ(process_.WriteUserArea(serial, 0, big.data(), 65537), 0xAFFFFFFFu);
    EXPECT_EQ(process_.WriteUserArea(serial, 0xFF01, big.data(), 16), 0xAFFFFFFFu);
    EXPECT_EQ(process_.WriteUserArea(serial, 0, nullptr, 16), 0xAFFFFFFFu);
    EXPECT_TRUE(Commands(kSerial).empty());

    // A full 64 KB write fills the user area exactly and leaves the package area alone.
    EXPECT_EQ(process_.WriteUserAreaOfWriter(0, big.data(), 65536), 0u);
    EXPECT_TRUE(Flash(kUserArea, 0x10000) == Bytes(0x10000, 0x11));
    EXPECT_EQ(process_.ReadUserArea(serial, 0, out.data(), 65536), 0u);
    EXPECT_TRUE(Bytes(out.begin(), out.begin() + 65536) == Bytes(0x10000, 0x11));

    // The package area: the calibration record, or 0xFF without one.
    Bytes package(1024, 0);
    // This read follows the full user area write, so finding the record intact also shows that the
    // write stopped at the block's end.
    EXPECT_EQ(process_.ReadPackageAreaOfWriter(0, package.data(), 1024), 0u);
    EXPECT_EQ(Bytes(package.begin(), package.begin() + 8), (Bytes{'Q', 'V', 'M', 'P', 0, 1, 0, 1}));
    EXPECT_TRUE(std::all_of(package.begin() + 8, package.end(), [](uint8_t b) { return b == 0xFF; }));
    emulator_->SetCalibration(kSerial, false);
    EXPECT_EQ(process_.ReadPackageAreaOfWriter(0, package.data(), 1024), 0u);
    EXPECT_EQ(package, Bytes(1024, 0xFF));
}

// Each case makes one kind of command fail and expects 0xAFFFFFFF. In the write case the erase
// still succeeds, so the error comes from the second step.
TEST_F(WriterIdentification, FailingTransfersAreReported) {
    ASSERT_TRUE(Plug(kSerial));
    const C_CLString serial(kSerial);
    const Bytes data(64, 0x22);
    struct Case {
        const char* what;
        int opcode, subCode;
        std::function<uint32_t()> run;
    };
    // The lambdas below capture this buffer, the data and the serial by reference, so all three
    // must be declared before the table and outlive it.
    Bytes out(64, 0x5A);
    const Case cases[] = {
        {"erase", 0xFF, 0x20, [&] { return process_.WriteUserArea(serial, 0, data.data(), 64); }},
        {"write", 0xFF, 0x2A, [&] { return process_.WriteUserArea(serial, 0, data.data(), 64); }},
        {"read", 0xFF, 0x28, [&] { return process_.ReadUserAreaOfWriter(0, out.data(), 64); }},
        {"package read", 0xFF, 0x28, [&] { return process_.ReadPackageAreaOfWriter(0, out.data(), 64); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(
            emulator_->SetSenseFault(kSerial, {.count = 100, .opcode = c.opcode, .subCode = c.subCode}));
        // The fill is renewed for each case because a failed read leaves 0xFF behind, which would
        // make the next check pass by itself.
        std::fill(out.begin(), out.end(), 0x5A);
        EXPECT_EQ(c.run(), 0xAFFFFFFFu);
        if (c.subCode == 0x28) {
            EXPECT_EQ(out, Bytes(64, 0xFF));  // a failed read leaves erased bytes, never stale ones
        }
        emulator_->SetSenseFault(kSerial, {});
    }
}

// A file counts as secured when the body's security bit is 0 in the byte at SecurityAddress. For
// bit 3, 0xF7 (1111 0111) is secured and 0x08 is not; position 8 stands for the whole byte being
// 0. A missing byte, a position above 8 or SecurityEnable=0 gives 0.
TEST(WriterProcessSecurity, SecuredFileByTheBodysSecurityByte) {
    struct Case {
        const char* what;
        const char* body;
        Bytes file;
        int32_t secured;
    };
    const Case cases[] = {
        {"bit 3 cleared",
         "SecurityEnable=1\n[SecurityInfo]\nSecurityAddress=2\nSecurityBitPos=3\n",
         {0, 0, 0xF7},
         1},
        {"bit 3 set",
         "SecurityEnable=1\n[SecurityInfo]\nSecurityAddress=2\nSecurityBitPos=3\n",
         {0, 0, 0x08},
         0},
        {"whole byte 0",
         "SecurityEnable=1\n[SecurityInfo]\nSecurityAddress=2\nSecurityBitPos=8\n",
         {0xFF, 0xFF, 0x00},
         1},
        {"whole byte not 0",
         "SecurityEnable=1\n[SecurityInfo]\nSecurityAddress=2\nSecurityBitPos=8\n",
         {0, 0, 0x01},
         0},
        {"file ends at the byte",
         "SecurityEnable=1\n[SecurityInfo]\nSecurityAddress=2\nSecurityBitPos=3\n",
         {0, 0},
         0},
        {"bit number above 8",
         "SecurityEnable=1\n[SecurityInfo]\nSecurityAddress=2\nSecurityBitPos=9\n",
         {0, 0, 0},
         0},
        {"no secure action",
         "SecurityEnable=0\n[SecurityInfo]\nSecurityAddress=2\nSecurityBitPos=3\n",
         {0, 0, 0},
         0},
    };
    enginetest::TestFolder folder("writer-security");
    C_FusewrightAgent agent;
    CFusewrightCommon common;
    C_WriterProcess process(nullptr, &agent, &common);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case texts begin with a bare key, so the section header is put in front to place
        // SecurityEnable under DeviceInfo.
        const auto body = agenttest::MakeBody(std::string("[DeviceInfo]\n") + c.body);
        enginetest::WriteBytes(folder / "program.bin", c.file);
        EXPECT_EQ(process.IsBinFileSecured(C_CLString(folder / "program.bin"), body.get()), c.secured);
    }
    EXPECT_EQ(process.IsBinFileSecured(C_CLString(folder / "absent.bin"), nullptr), 0);
}

}  // namespace
