// The writer agent against emulated writers: each current-writer operation does what the command
// layer does with the same arguments, its log lines, the legacy-board operations against an
// emulated board, and the result texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/SCSICPApp.h"
#include "emulator/Emulator.h"
#include "emulator/LegacyBoards.h"
#include "engine/testing/EmulatedWriterTest.h"
#include "engine/testing/EngineTestSupport.h"
#include "engine/writeragent/USBWriterAgent.h"
#include "platform/testing/CommandBlock.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/RecordingUi.h"
#include "platform/testing/ScopedEnv.h"

namespace {

namespace fs = std::filesystem;
using enginetest::Bytes;

constexpr char kAgentSerial[] = "QVAGENT0001";
constexpr char kPlainSerial[] = "QVPLAIN0001";
constexpr char kBoardSerial[] = "QVLEGACY001";
constexpr char kAccessCode[] = "Agent-Test-Code-0815";

// Byte i is seed + 7 * i modulo 256: seed 0x11 gives 0x11, 0x18, 0x1F and so on. As 7 is odd, the
// values repeat only after 256 bytes, so data shifted by less than that doesn't compare equal.
Bytes Pattern(size_t size, uint8_t seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return bytes;
}

class EmulatedWriters : public enginetest::EmulatedWriterTest {
protected:
    EmulatedWriters() : EmulatedWriterTest("engine-writer-agent") {
        boards_ = std::make_unique<emulator::LegacyBoards>(folder_ / "emulator");
        TheSCSICPApp().SetScsiAccessForTesting(std::nullopt);
    }

    // The last argument numbers the writers by what is already plugged in: the first gets 1, the
    // second 2. Plugging two writers in another order therefore changes their numbers.
    void PlugWriter(const char* serial) {
        ASSERT_TRUE(Plug(serial, 1, static_cast<uint16_t>(1 + emulator_->Enumerate().size())));
    }
    // Sets the serial and leaves the rest of the board state at its defaults. The tests below rely
    // on those, for instance on the board ID 0x0100 and the version text QVLB-V2.10.
    void PlugBoard() {
        emulator::LegacyBoardState board;
        board.serial = kBoardSerial;
        std::string error;
        ASSERT_TRUE(boards_->Plug(board, &error)) << error;
    }

    // Keeps the command block of each log entry and drops the rest, so a comparison covers the
    // commands and their order but not the data sent with them.
    std::vector<Bytes> WriterCommands(const char* serial) {
        std::vector<Bytes> out;
        for (const auto& entry : emulator_->ReadLog(serial)) {
            out.emplace_back(entry.cdb.begin(), entry.cdb.end());
        }
        return out;
    }
    std::vector<Bytes> BoardCommands() {
        std::vector<Bytes> out;
        for (const auto& entry : boards_->ReadLog(kBoardSerial)) {
            out.emplace_back(entry.cdb.begin(), entry.cdb.end());
        }
        return out;
    }

    // Held as a member so that the access code setting stays in place for the whole test.
    enginetest::ScopedSettings settings_{std::string("[Settings]\nDeviceAccessCode=") + kAccessCode + "\n"};
    std::unique_ptr<emulator::LegacyBoards> boards_;
    platform::RecordingUi ui_;
    // Refers to ui_, which must therefore be declared first and destroyed last.
    platform::ScopedUiService useUi_{ui_};
};

// One current-writer operation, once through the agent and once through a bare command layer:
// both get the same arguments (apart from the serial) and a buffer of their own.
struct Forwarding {
    // Also becomes the suffix of the test's name, so it must be unique in the table and hold just
    // letters, digits and underscores.
    const char* name;
    std::function<int32_t(C_USBWriterAgent&, const char* serial, Bytes& buffer)> agent;
    std::function<int32_t(C_USBWriter&, const char* serial, Bytes& buffer)> plain;
    // Optional, null by default. When set, it runs on both writers before the operation, so that
    // they start from the same state.
    std::function<void(emulator::Emulator&, const char* serial)> prepare = nullptr;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// Forwarding. Without it a failing case would be shown as raw bytes.
void PrintTo(const Forwarding& f, std::ostream* os) {
    *os << f.name;
}

const Bytes kData = Pattern(0x300, 0x11);

// In each row the two lambdas must pass the same values; a difference between them would show up
// as a failure of the agent. The arguments are mostly unlike each other, such as 5000, 3 and 7, so
// a swapped pair reaches the command layer as a different call.
const Forwarding kForwardings[] = {
    {"ReadMemory",
     [](C_USBWriterAgent& a, const char* s, Bytes& b) {
         // Reads 0x300 bytes into a buffer of 0x400, so the last 0x100 bytes should still hold the
         // test's fill value on both sides.
         return a.FusewrightReadMemory(s, 6, 0x12340, b.data(), 0x300, 5000, 3, 7);
     },
     [](C_USBWriter& w, const char* s, Bytes& b) {
         return w.USB_Fusewright_Read(s, 6, 0x12340, b.data(), 0x300, 5000, 3, 7);
     },
     [](emulator::Emulator& e, const char* s) { e.WriteMemory(s, 6, 0x12340, kData.data(), kData.size()); }},
    {"WriteMemoryWithVerify",
     [](C_USBWriterAgent& a, const char* s, Bytes&) {
         return a.FusewrightWriteMemory(s, 6, 0x20000, kData.data(), 0x300, 5000, 3, 7, true);
     },
     [](C_USBWriter& w, const char* s, Bytes&) {
         return w.USB_Fusewright_Write(s, 6, 0x20000, kData.data(), 0x300, 5000, 3, 7, true);
     }},
    {"BlockErase",
     [](C_USBWriterAgent& a, const char* s, Bytes&) {
         return a.FusewrightBlockErase(s, 6, 0x30000, 5000, 3, 7);
     },
     [](C_USBWriter& w, const char* s, Bytes&) {
         return w.USB_Fusewright_BlockErase(s, 6, 0x30000, 5000, 3, 7);
     }},
    {"ChipErase",
     [](C_USBWriterAgent& a, const char* s, Bytes&) { return a.FusewrightChipErase(s, 3, 20, 250); },
     [](C_USBWriter& w, const char* s, Bytes&) { return w.USB_Fusewright_ChipErase(s, 3, 20, 250); }},
    {"Jump",
     [](C_USBWriterAgent& a, const char* s, Bytes&) { return a.FusewrightJump(s, 0x1000, 5000, 3, 7); },
     [](C_USBWriter& w, const char* s, Bytes&) { return w.USB_Fusewright_Jump(s, 0x1000, 5000, 3, 7); }},
    {"DeviceReset", [](C_USBWriterAgent& a, const char* s, Bytes&) { return a.FusewrightDeviceReset(s); },
     [](C_USBWriter& w, const char* s, Bytes&) { return w.USB_Fusewright_DeviceReset(s); }},
    {"BootHeaderParsing",
     [](C_USBWriterAgent& a, const char* s, Bytes&) {
         return a.FusewrightBootHeaderParsing(s, 6, 0x0, kData.data(), 0x200, 5000, 3, 7);
     },
     [](C_USBWriter& w, const char* s, Bytes&) {
         return w.USB_Fusewright_BootHeaderParsing(s, 6, 0x0, kData.data(), 0x200, 5000, 3, 7);
     }},
    {"BootHeaderWrite",
     [](C_USBWriterAgent& a, const char* s, Bytes&) {
         // 0x258 is 600 bytes, which is not a multiple of 512, so this row also covers a length
         // that ends within a block.
         return a.FusewrightBootHeaderWrite(s, 0x00123456, kData.data(), 0x258, 3, 20, 250);
     },
     [](C_USBWriter& w, const char* s, Bytes&) {
         return w.USB_Fusewright_BootHeaderWrite(s, 0x00123456, kData.data(), 0x258, 3, 20, 250);
     }},
    {"BootLoaderWrite",
     [](C_USBWriterAgent& a, const char* s, Bytes&) {
         return a.FusewrightBootLoaderWrite(s, 0x00010000, kData.data(), 0x300, 3, 20, 250);
     },
     [](C_USBWriter& w, const char* s, Bytes&) {
         return w.USB_Fusewright_BootLoaderWrite(s, 0x00010000, kData.data(), 0x300, 3, 20, 250);
     }},
    {"VendorCommand",
     [](C_USBWriterAgent& a, const char* s, Bytes& b) {
         return a.FusewrightVendorCommand(s, 0xF8, 0x15, 0, 0, b.data(), 0, 3, 8, 200);
     },
     [](C_USBWriter& w, const char* s, Bytes& b) {
         return w.USB_Fusewright_VendorCommand(s, 0xF8, 0x15, 0, 0, b.data(), 0, 3, 8, 200);
     }},
    {"DFUOnlineProcess",
     [](C_USBWriterAgent& a, const char* s, Bytes&) {
         // The null pointer is the third argument here but the last one in the command layer's
         // call; the agent has to reorder its arguments when it passes them on.
         return a.FusewrightDFUOnlineProcess(s, 4, nullptr, 3, 20, 250);
     },
     [](C_USBWriter& w, const char* s, Bytes&) {
         return w.USB_Fusewright_DFUOnlineProcess(s, 4, 3, 20, 250, nullptr);
     },
     [](emulator::Emulator& e, const char* s) {
         // Both writers get the same script of polls, statuses and final result. The operation
         // follows what the writer reports, so different scripts would lead to different command
         // sequences.
         emulator::OnlineScript script;
         script.polls = 5;
         script.statuses = {1, 2, 4, 5};
         script.result = 255;
         e.SetOnlineScript(s, script);
     }},
};

class AgentForwarding : public EmulatedWriters, public ::testing::WithParamInterface<Forwarding> {};

// Runs the operation once on each of two writers and compares result, commands and buffer. The
// command layer serves as the reference, so the table holds no expected values; a change in that
// layer alters both sides alike and isn't noticed here.
TEST_P(AgentForwarding, DoesWhatTheCommandLayerDoes) {
    const Forwarding& f = GetParam();
    PlugWriter(kAgentSerial);
    PlugWriter(kPlainSerial);
    if (f.prepare) {
        f.prepare(*emulator_, kAgentSerial);
        f.prepare(*emulator_, kPlainSerial);
    }
    C_USBWriterAgent agent;
    C_USBWriter plain;
    ASSERT_EQ(agent.SetFusewrightVidPid(), plain.SetFusewrightVidPid());
    ASSERT_EQ(agent.GetFusewrightDeviceCount(), 2);
    ASSERT_EQ(plain.GetFusewrightDeviceCount(), 2);
    // Counting the devices comes first and may leave commands in the logs; clearing them here
    // leaves just those of the operation.
    emulator_->ClearLog(kAgentSerial);
    emulator_->ClearLog(kPlainSerial);

    // The fill value makes bytes that one side writes and the other leaves alone show up in the
    // buffer comparison.
    Bytes agentBuffer(0x400, 0xEE);
    Bytes plainBuffer(0x400, 0xEE);
    const int32_t agentResult = f.agent(agent, kAgentSerial, agentBuffer);
    const int32_t plainResult = f.plain(plain, kPlainSerial, plainBuffer);
    EXPECT_EQ(agentResult, plainResult);
    // Without this check two empty logs would compare equal, and an operation that sends nothing
    // would pass.
    EXPECT_FALSE(WriterCommands(kAgentSerial).empty());
    EXPECT_EQ(WriterCommands(kAgentSerial), WriterCommands(kPlainSerial));
    EXPECT_EQ(agentBuffer, plainBuffer);
}

INSTANTIATE_TEST_SUITE_P(Table, AgentForwarding, ::testing::ValuesIn(kForwardings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EmulatedWriters, ListsWritersAndLogsEachOperationAtEntryAndExit) {
    PlugWriter(kAgentSerial);
    C_USBWriterAgent agent;
    agent.SetFusewrightVidPid();
    ASSERT_EQ(agent.GetFusewrightDeviceCount(), 1);
    I_QVUsbDeviceInfo* info = agent.USB_GetFusewrightDeviceInfo(0);
    ASSERT_NE(info, nullptr);
    // One writer is plugged in, so index 1 is the first one past the end and gives null instead of
    // an entry.
    EXPECT_EQ(agent.USB_GetFusewrightDeviceInfo(1), nullptr);

    EXPECT_EQ(agent.FusewrightChipErase(kAgentSerial, 0x1388, 3, 7), 0);
    const std::string log = enginetest::LogText();
    // The entry line starts with => and lists the arguments as eight hex digits, so the timeout
    // 0x1388 appears as 0x00001388. The exit line starts with <= and holds the result. Lines end
    // in \r\n, which is part of the compared text.
    EXPECT_NE(log.find("=> int C_USBWriterAgent::FusewrightChipErase(), ptszSerialNo = QVAGENT0001, "
                       "dwTimeOut = 0x00001388, wRetryTimes = 0x00000003, wRetrySleepTime = 0x00000007\r\n"),
              std::string::npos);
    EXPECT_NE(log.find("<= int C_USBWriterAgent::FusewrightChipErase(), i32RetVal = 0x00000000\r\n"),
              std::string::npos);
    // This line comes from the count taken at the start of the test: the log keeps earlier calls,
    // and here the number is written in decimal.
    EXPECT_NE(log.find("<= int C_USBWriterAgent::GetFusewrightDeviceCount(), i32DeviceCount = 1\r\n"),
              std::string::npos);
}

TEST_F(EmulatedWriters, StatusInfoWithoutALegacyBoardCopiesNothing) {
    PlugWriter(kAgentSerial);
    C_USBWriterAgent agent;
    Bytes buffer(48, 0xEE);
    int32_t writerType = -1;
    // The call succeeds although it copies nothing. A caller has to look at the writer type, 3
    // here and 1 for a legacy board, before it uses the buffer.
    EXPECT_EQ(agent.GetDeviceStatusInfo(buffer.data(), 48, 464, &writerType), 0);
    EXPECT_EQ(writerType, 3);
    EXPECT_EQ(buffer, Bytes(48, 0xEE));
    EXPECT_TRUE(WriterCommands(kAgentSerial).empty());
}

// The two fields between the subcode and the sector count stay 0, as in the board commands
// expected below.
Bytes Cdb(uint8_t opcode, uint8_t subCode, uint16_t sectors = 0) {
    const fwtest::Cdb cdb = fwtest::MakeCdb(opcode, subCode, 0, 0, sectors);
    return Bytes(cdb.begin(), cdb.end());
}

TEST_F(EmulatedWriters, StatusInfoCopiesTheAskedBytesOfTheBoardsBlock) {
    PlugBoard();
    C_USBWriterAgent agent;
    Bytes buffer(48, 0xEE);
    int32_t writerType = -1;
    // No ConnectDevice comes before this: the call finds the board itself and reports its type.
    // 464 + 48 is 512, so the range ends exactly with the block.
    ASSERT_EQ(agent.GetDeviceStatusInfo(buffer.data(), 48, 464, &writerType), 0);
    EXPECT_EQ(writerType, 1);
    for (size_t i = 0; i < buffer.size(); ++i) {
        // In this part of the block a byte holds its own offset modulo 256, so the first one, at
        // 464, must be 0xD0. A wrong start offset would shift the values.
        EXPECT_EQ(buffer[i], static_cast<uint8_t>(464 + i)) << i;
    }
    // The last command reads one whole sector although 48 bytes were asked for; the agent cuts the
    // range out afterwards.
    EXPECT_EQ(BoardCommands().back(), Cdb(0xFD, 0x02, 1));

    Bytes word(2, 0);
    ASSERT_EQ(agent.GetDeviceStatusInfo_SetDevice(word.data(), 2, 18, 0), 0);
    EXPECT_EQ(word, (Bytes{0x00, 0x01}));  // the board id 0x0100, little-endian

    // A range outside the block is refused before anything is sent.
    boards_->ClearLog(kBoardSerial);
    // 48 bytes from 465 end at 513, one past the block; then come a negative size, a negative
    // offset, and an offset of 512, just behind the last byte.
    for (const auto& [size, offset] :
         std::vector<std::pair<int32_t, int32_t>>{{48, 465}, {-1, 0}, {1, -1}, {1, 512}}) {
        EXPECT_EQ(agent.GetDeviceStatusInfo(buffer.data(), size, offset, &writerType), 6)
            << size << "@" << offset;
    }
    EXPECT_EQ(agent.GetDeviceStatusInfo(nullptr, 1, 0, &writerType), 6);
    EXPECT_TRUE(BoardCommands().empty());
}

TEST_F(EmulatedWriters, LoopbackTakesOnlyZeroOrOne) {
    PlugBoard();
    C_USBWriterAgent agent;
    int32_t writerType = 0;
    ASSERT_EQ(agent.ConnectDevice(&writerType), 0);
    ASSERT_EQ(writerType, 1);
    boards_->ClearLog(kBoardSerial);
    // Values other than 0 and 1 give -1 here, not the 6 that a bad status range gives, and nothing
    // reaches the board.
    EXPECT_EQ(agent.SetLoopback(2), -1);
    EXPECT_EQ(agent.SetLoopback(-1), -1);
    EXPECT_TRUE(BoardCommands().empty());
    EXPECT_EQ(agent.SetLoopback(1), 0);
    EXPECT_EQ(agent.SetLoopback(0), 0);
    // The order shows the mapping: switching loopback on sends FD 0A, switching it off sends FD
    // 09, neither with a sector count.
    EXPECT_EQ(BoardCommands(), (std::vector<Bytes>{Cdb(0xFD, 0x0A), Cdb(0xFD, 0x09)}));
}

TEST_F(EmulatedWriters, BoardMemoriesRoundTripThroughFilesAndBuffers) {
    PlugBoard();
    C_USBWriterAgent agent;
    int32_t writerType = 0;
    ASSERT_EQ(agent.ConnectDevice(&writerType), 0);

    C_CLString version;
    EXPECT_EQ(agent.GetBoardVersion(&version), 0);
    EXPECT_EQ(std::string(version), "QVLB-V2.10");

    const std::string source = folder_ / "source.bin";
    const std::string back = folder_ / "back.bin";
    // 1536 bytes are three blocks of 512, the same length the reads below ask for, so the files
    // can be compared whole.
    const Bytes data = Pattern(1536, 0x21);
    enginetest::WriteBytes(source, data);
    EXPECT_EQ(agent.WriteToSRAM(source.c_str()), 0);
    EXPECT_EQ(agent.ReadFromSRAM(back.c_str(), 1536), 0);
    EXPECT_EQ(enginetest::ReadFile(back), std::string(data.begin(), data.end()));

    EXPECT_EQ(agent.WirteFileToSDC(source.c_str(), 0x400), 0);
    EXPECT_EQ(agent.ReadFromSDC(back.c_str(), 1536, 0x400), 0);
    EXPECT_EQ(enginetest::ReadFile(back), std::string(data.begin(), data.end()));

    // 0x10200 is 64 KiB plus 512 bytes, a length that doesn't fit into 16 bits. Cutting it short
    // on the way would leave zeros in the read buffer.
    const Bytes more = Pattern(0x10200, 0x5C);
    EXPECT_EQ(agent.WriterDataToMemory(more.data(), static_cast<uint32_t>(more.size()), 0x800), 0);
    Bytes read(more.size(), 0);
    EXPECT_EQ(agent.ReadDataFromMemory(read.data(), static_cast<uint32_t>(read.size()), 0x800), 0);
    EXPECT_EQ(read, more);

    EXPECT_EQ(agent.WriteDeviceStatus(0x5A), 0);
    Bytes setting(512, 0xEE);
    // Reads the board's setting area directly, not through the agent. The status value must be in
    // the first byte with the other 511 bytes zero, so the call sends a whole block and doesn't
    // keep what was there before.
    ASSERT_TRUE(boards_->ReadMemory(kBoardSerial, emulator::LegacyArea::Setting, 0, 0, setting.data(), 512));
    Bytes expected(512, 0);
    expected[0] = 0x5A;
    EXPECT_EQ(setting, expected);
}

// Needs no fixture, as looking up a text uses no device. The texts are compared letter for letter,
// so rewording one in the agent means changing it here as well.
TEST(WriterResultTexts, FixedTextsAndTheDefault) {
    // Codes without a text of their own, such as 15, 25, 87 and 0x8001, fall back to the number in
    // signed decimal. 0xA0000007 has its top bit set and therefore appears as -1610612729, while
    // 0x8001 stays positive as 32769.
    const std::vector<std::pair<int32_t, const char*>> texts = {
        {0, "No error."},
        {1, "USB timeout."},
        {2, "No device."},
        {3, "Invalid handle."},
        {4, "SenseKey error."},
        {5, "Buffer not enough."},
        {6, "Invalid parameter."},
        {7, "Reserved empty."},
        {8, "SRB error."},
        {9, "Internal error."},
        {10, "Device type is not supported or device is not connected."},
        {11, "Password is not supported"},
        {12, "Table type is not supported."},
        {13, "Authorize type is not supported."},
        {14, "Data format is not supported."},
        {15, "Error Code = 15"},
        {16, "Enum USB device fail."},
        {17, "Device is not opened."},
        {18, "Device is not connected."},
        {19, "Device is not responded."},
        {20, "Device authorization fail."},
        {21, "MassProduction tool initialize downloader fail."},
        {22, "MassProduction tool enum device fail."},
        {23, "MassProduction tool script file version fail."},
        {24, "Function is not implemented."},
        {25, "Error Code = 25"},
        {33, "USB handle fail."},
        {34, "USB get device error."},
        {35, "SPI erase error."},
        {36, "SPI read error."},
        {37, "SPI write error."},
        {38, "Reserved command error."},
        {48, "Invailde Dll handle."},
        {49, "Invailde procedure pointer."},
        {64, "Download AppHeader fail."},
        {65, "Download Part0 fail."},
        {66, "Download Part1 fail."},
        {67, "Download Part2 fail."},
        {68, "Download Part3 fail."},
        {69, "Download Internal fail."},
        {70, "Download time out."},
        {71, "Download Part4 fail."},
        {72, "MP tool is running, please wait!"},
        {79, "Save configuration to Writer fail."},
        {80, "USB command open file fail."},
        {81, "OTP blank check fail."},
        {82, "OTP stop process."},
        {83, "OTP verify fail."},
        {84, "OTP board ID fail."},
        {85, "OTP check body ID fail."},
        {86, "OTP user break."},
        {87, "Error Code = 87"},
        {0x101, "Memory insufficient."},
        {0x102, "Not initialize."},
        {0x103, "Open file fail."},
        {0x104, "Read file fail."},
        {0x105, "Write file fail."},
        {0x106, "Seek file fail."},
        {0x107, "Voltage value fail."},
        {0x201, "XML path is not matched."},
        {0x202, "XML buffer is not enough."},
        {0x300, "Device driver is not ready."},
        {0x8001, "Error Code = 32769"},
        {0x800B, "Error Code = 32779"},
        {0x8FFF, "Writer data to SDCard fail."},
        {-1, "Error Code = -1"},
        {-101, "Error Code = -101"},
        {static_cast<int32_t>(0xA0000007u), "Error Code = -1610612729"},
    };
    C_USBWriterAgent agent;
    for (const auto& [code, text] : texts) {
        EXPECT_EQ(agent.GetErrorString(code), text) << code;
    }
    const std::string log = enginetest::LogText();
    // The entry line shows the code as unsigned hex, so -101 appears as 0xFFFFFF9B; the exit line
    // holds the returned text.
    EXPECT_NE(log.find("=> CString C_USBWriterAgent::GetErrorString(), i32ErrorCode = 0xFFFFFF9B\r\n"),
              std::string::npos);
    EXPECT_NE(
        log.find("<= CString C_USBWriterAgent::GetErrorString(), csReturnString = Error Code = -101\r\n"),
        std::string::npos);
}

}  // namespace
