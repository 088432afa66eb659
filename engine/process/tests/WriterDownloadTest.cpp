// A whole download into an emulated writer: every part lands at its place in the application
// area, every write is read back, the header comes last, and a failure at any step before the
// header leaves the writer's previous header in place.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/SCSICPApp.h"
#include "emulator/Emulator.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/agent/PartInfoHeader.h"
#include "engine/base/DownloadImage.h"
#include "engine/base/ResultCodes.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/WriterProcess.h"
#include "engine/testing/AgentTestSupport.h"
#include "engine/testing/EmulatedWriterTest.h"
#include "engine/testing/EngineTestSupport.h"
#include "engine/writeragent/USBWriterAgent.h"
#include "platform/base/ByteOrder.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/ScopedEnv.h"

namespace {

namespace fs = std::filesystem;
using enginetest::Bytes;

constexpr char kSerial[] = "QVDOWNLOAD01";
// Distance in sectors between an application-area sector number and the address an erase command
// carries: 0x80 is 128 sectors of 512 bytes, so area sector 0 is erased at byte 0x10000. Flash()
// and the logged header write use area sectors without this offset.
constexpr uint32_t kSectorOffset = 0x80;

// The i * 13 term alone repeats every 256 bytes, which would make all 512-byte sectors identical.
// Adding i >> 9 shifts each sector by one, so a sector written to the wrong place shows up in a
// comparison. The sequence repeats only after 256 sectors, or 131072 bytes, the length of the
// largest file used here.
Bytes Pattern(size_t size, uint8_t seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 9));
    }
    return bytes;
}

// Puts the boot header, header template, configuration, firmware and program files on disk, points
// the agent at them, and drives the real process and writer agent against the emulated device.
// Tests then compare what the agent built, through Part(), with what the emulator holds, through
// Flash().
class WriterDownload : public enginetest::EmulatedWriterTest {
protected:
    WriterDownload() : EmulatedWriterTest("writer-download") {}
    void SetUp() override {
        const fs::path program = enginetest::Root() / "program";
        ASSERT_TRUE(Plug(kSerial));

        fs::create_directories(program / "Firmware");
        // This file sits under the shared program folder rather than the test's own folder_, which
        // is why TearDown() removes it.
        enginetest::WriteBytes(program / "Firmware" / "ZT9_Main.bin", Pattern(5000, 1));
        enginetest::WriteBootHeader(folder_ / "BootHeader.bin", kSectorOffset);
        enginetest::WriteAppHeaderTemplate(folder_ / "AppHeader.bin");
        enginetest::WriteBytes(folder_ / "config.bin", Pattern(131072, 9));

        // CodeSize equals the length of the program written by UseProgram(), and the serial
        // placement test derives its limits from the same 70000. Change them together.
        body_ = agenttest::MakeBody(
            "[DeviceInfo]\nDeviceName=ZT9\nDefaultClockFreq=8000000\nReadClockFreq=8000000\n"
            "[CodeInfo]\nCodeSize=70000\n");
        agent_.SetBodyInfo(body_.get(), 1, 0);
        agent_.SetProgramAction(1);
        agent_.SetVerifyAction(1);
        agent_.SetAppHeaderFilePath((folder_ / "AppHeader.bin").c_str());
        // The boot header is named relative to the program folder.
        agent_.SetBootHeaderFilePath(C_CLString(fs::relative(folder_ / "BootHeader.bin", program).c_str()));
        agent_.SetConfigurationData0FilePath((folder_ / "config.bin").c_str());
        // The index of a name is also the index of its entry in the application header: the first
        // test loads entry i for PartName[i], and expects TARGET_BIN as target slot 2.
        parts_.PartName[0] = "FIRMWARE";
        parts_.PartName[1] = "DEV_INFO";
        parts_.PartName[2] = "TARGET_BIN";
        parts_.PartName[3] = "CONFIG_DATA0";
        agent_.SetPartInfoHeader(&parts_);
        UseProgram(Pattern(70000, 3));
    }
    void TearDown() override { fs::remove_all(enginetest::Root() / "program" / "Firmware"); }

    void UseProgram(const Bytes& program) {
        enginetest::WriteBytes(folder_ / "program.bin", program);
        agent_.SetFilePath((folder_ / "program.bin").c_str());
    }
    // Rebuilds the name list and looks for the device again on each call, so a test can download
    // repeatedly with changed agent settings. The device count uses EXPECT because a fatal ASSERT
    // cannot be used in a function that returns a value.
    uint32_t Download(int32_t* targetSlot = nullptr) {
        TextList names;
        BuildPartNameList(names);
        names.RemoveAt(0);  // the header is written by the run itself
        // The window finds its one writer before a download.
        writer_.SetFusewrightVidPid();
        EXPECT_EQ(writer_.GetFusewrightDeviceCount(), 1);
        return process_.DownloadToWriter(names, kSerial, 0, C_CLString("V1V0V0"), nullptr, targetSlot);
    }
    // Reads the emulator's memory directly, without going through the writer agent, so the check
    // does not depend on the code under test. If the read fails, the test is marked failed and the
    // buffer is still returned.
    Bytes Flash(uint32_t sector, uint32_t size) {
        Bytes out(size);
        EXPECT_TRUE(emulator_->ReadMemory(kSerial, 0x83, sector, out.data(), size));
        return out;
    }
    // Returns an empty vector when the agent has no data for the name, so callers check for
    // emptiness before comparing.
    Bytes Part(const char* name) {
        uint32_t size = 0;
        const auto data = agent_.GetPartData(name, &size);
        return data ? Bytes(data.get(), data.get() + size) : Bytes();
    }

    std::unique_ptr<C_WriterDaughterBoardInfo> body_;
    // Passed to agent_ by raw pointer, as body_ is. Both are declared before agent_ and so are
    // destroyed after it.
    tagPartInfoHeader parts_;
    C_FusewrightAgent agent_;
    CFusewrightCommon common_;
    C_USBWriterAgent writer_;
    // Holds pointers to the three members above, so it stays last: built after them and destroyed
    // before them.
    C_WriterProcess process_{&writer_, &agent_, &common_};
};

TEST_F(WriterDownload, PartsLandInPlaceAndTheHeaderComesLast) {
    ASSERT_EQ(Download(), 0u);
    const Bytes header = Part("APPHEADER");
    ASSERT_EQ(header.size(), 512u);
    EXPECT_EQ(Flash(0, 512), header);
    std::vector<uint32_t> expectedErases;
    for (uint32_t i = 0; i < 4; ++i) {
        const tagAppPartEntry e = tagAppPartEntry::Load(header.data(), i);
        const Bytes part = Part(parts_.PartName[i].c_str());
        ASSERT_FALSE(part.empty()) << i;
        EXPECT_EQ(Flash(e.dwStartSector, static_cast<uint32_t>(part.size())), part) << i;
        // Rounds up to whole 64 KiB blocks of 128 sectors: 70000 bytes need 2 erases, and exactly
        // 131072 bytes also need 2, not 3.
        for (uint32_t k = 0; k < (part.size() + 65535) / 65536; ++k) {
            expectedErases.push_back((e.dwStartSector + 128 * k + kSectorOffset) * 512);
        }
    }
    // The header's block is expected last, after the blocks of all four parts. Erasing it earlier
    // would lose the old header while a later part could still fail.
    expectedErases.push_back(kSectorOffset * 512);

    std::vector<uint32_t> erases;
    std::vector<std::string> writes;
    bool readAfterEveryWrite = true;
    const auto log = emulator_->ReadLog(kSerial);
    for (size_t i = 0; i < log.size(); ++i) {
        const auto& cdb = log[i].cdb;
        if (cdb[0] == 0xFF && cdb[1] == 0x20) {
            EXPECT_EQ(cdb[6], 6);
            erases.push_back(base::LoadBe32(cdb.data() + 2));
        } else if (cdb[0] == 0xFF && cdb[1] == 0x2A) {
            writes.push_back(log[i].decoded);
            // The bounds test comes before the access to entry i + 1, so a write that ends the log
            // counts as not read back instead of reading past the end.
            readAfterEveryWrite = readAfterEveryWrite && i + 1 < log.size() && log[i + 1].cdb[1] == 0x28;
        }
    }
    EXPECT_EQ(erases, expectedErases);
    EXPECT_TRUE(readAfterEveryWrite);
    ASSERT_FALSE(writes.empty());
    EXPECT_NE(writes.back().find("mem=0x83 addr=0x00000000 sectors=1"), std::string::npos) << writes.back();

    // An upload run erases the target program's blocks and leaves them empty.
    agent_.SetUploadAction(1);
    // Starts at a value that is no valid slot, so the 2 expected below must come from the
    // download.
    int32_t targetSlot = -1;
    ASSERT_EQ(Download(&targetSlot), 0u);
    EXPECT_EQ(targetSlot, 2);
    const tagAppPartEntry target = tagAppPartEntry::Load(Part("APPHEADER").data(), 2);
    EXPECT_EQ(Flash(target.dwStartSector, 70000), Bytes(70000, 0xFF));
}

TEST_F(WriterDownload, FailureKeepsThePreviousHeader) {
    ASSERT_EQ(Download(), 0u);
    const Bytes previous = Flash(0, 512);
    UseProgram(Pattern(70000, 77));  // another program: another header

    // One failure to provoke: arm sets it up before the download and disarm undoes it afterwards,
    // so each case starts from a working setup.
    struct Case {
        const char* what;
        std::function<void()> arm;
        std::function<void()> disarm;
        std::optional<uint32_t> result;  // none: the writer's own code
    };
    const auto senseOn = [this](int subCode) {
        emulator::FaultRule rule;
        rule.count = 1000;
        rule.opcode = 0xFF;
        rule.subCode = subCode;
        // The rule is captured by value because this lambda runs long after senseOn has returned.
        // An ASSERT inside it leaves only the lambda, not the test.
        return [this, rule] { ASSERT_TRUE(emulator_->SetSenseFault(kSerial, rule)); };
    };
    const auto clear = [this] { ASSERT_TRUE(emulator_->SetSenseFault(kSerial, emulator::FaultRule{})); };
    const fs::path firmware = enginetest::Root() / "program" / "Firmware" / "ZT9_Main.bin";
    const Case cases[] = {
        {"boot header parse", senseOn(0x51), clear, engine::kProcessBootHeaderFailed},
        {"erase", senseOn(0x20), clear, std::nullopt},
        {"write", senseOn(0x2A), clear, std::nullopt},
        {"verify read", senseOn(0x28), clear, std::nullopt},
        {"missing firmware", [&] { fs::rename(firmware, firmware.string() + ".away"); },
         [&] { fs::rename(firmware.string() + ".away", firmware); }, engine::kProcessFirmwareLoadFailed},
    };
    for (const Case& c : cases) {
        c.arm();
        const uint32_t result = Download();
        // Runs before the checks so that neither the flash read below nor the next case meets the
        // fault.
        c.disarm();
        if (c.result) {
            EXPECT_EQ(result, *c.result) << c.what;
        } else {
            EXPECT_NE(result, 0u) << c.what;
        }
        EXPECT_EQ(Flash(0, 512), previous) << c.what;
    }
    // With all faults removed the same program downloads and changes the header. Without this, the
    // comparisons in the loop would also pass if both programs produced the same header.
    ASSERT_EQ(Download(), 0u);
    EXPECT_NE(Flash(0, 512), previous);
}

// Serial bytes the body cannot take, put into the agent directly (as a serial list whose target
// address lies beyond the code area): the download refuses them before the writer hears anything,
// and so does the image builder for its other caller. Just inside, the download runs.
TEST_F(WriterDownload, SerialBytesBeyondTheCodeAreaReachNoWriter) {
    // Four bytes from 69998 would end at 70001, two past the last code byte at 69999. The start
    // address is the 0x1116E looked for in the log below.
    agent_.SetSerialNumber(4, 0, 70000 - 2, 4, 0, agenttest::List({"00000001", "00000002"}), 1, 0);
    TextList names;
    BuildPartNameList(names);
    names.RemoveAt(0);
    writer_.SetFusewrightVidPid();
    ASSERT_EQ(writer_.GetFusewrightDeviceCount(), 1);
    // Counted after the device search, so commands sent by the search itself cannot disturb the
    // comparison. This is why the test repeats the steps of Download() instead of calling it.
    const size_t commandsBefore = emulator_->ReadLog(kSerial).size();
    EXPECT_EQ(process_.DownloadToWriter(names, kSerial, 0, C_CLString("V1V0V0"), nullptr, nullptr),
              engine::kProcessSerialPlacementRefused);
    EXPECT_EQ(emulator_->ReadLog(kSerial).size(), commandsBefore);
    EXPECT_NE(enginetest::LogText().find("Serial Number Start Address 0x1116E"), std::string::npos);

    // Starts non-zero so that the 0 expected below shows the refused call reset it.
    uint32_t generated = 7;
    EXPECT_EQ(process_.GenerateDownloadData(names, 512, 0, &generated, C_CLString("V1V0V0")),
              engine::kProcessSerialPlacementRefused);
    EXPECT_EQ(generated, 0u);
    EXPECT_TRUE(Part("APPHEADER").empty());

    // Starting at 69996, the four bytes end exactly on 69999, the last position that fits.
    agent_.SetSerialNumber(4, 0, 70000 - 4, 4, 0, agenttest::List({"00000001", "00000002"}), 1, 0);
    EXPECT_EQ(Download(), 0u);
}

}  // namespace
