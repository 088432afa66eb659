// Reading a writer's settings back. The split of the application area on small images built from
// the layout (bitmap counts, the unused serial numbers, parts outside the image), the records
// applied to the agent, and the whole road: a set-up downloaded into an emulated writer that then
// programs chips on its own reads back as the set-up with the programs and serial numbers left.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "device/SCSICPApp.h"
#include "emulator/Emulator.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/agent/PartInfoHeader.h"
#include "engine/base/DownloadImage.h"
#include "engine/base/ResultCodes.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/DeviceInformation.h"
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

// Area size given to the split unless a case names another. The images here are a few sectors
// long, so with this default only their own contents can make a split fail.
constexpr uint64_t kArea = 0xFF00;

// An image of the layout: header with the part count and the parts at the given sectors.
struct Image {
    Bytes bytes;
    // Part names travel beside the bytes: the image's table gets only the start sectors, and the
    // split is handed both. A part left unnamed here is absent to the split even if the header
    // counts it.
    tagPartInfoHeader parts;

    // Byte 8 takes the sector count and byte 12 the part count, both little-endian; everything
    // else is zero. The header matches the allocated size here, so a test that wants them to
    // disagree overwrites byte 8 afterwards.
    explicit Image(uint32_t sectors, uint16_t partCount = 3) : bytes(uint64_t{sectors} * 512, 0) {
        base::StoreLe32(bytes.data() + 8, sectors);
        base::StoreLe16(bytes.data() + 12, partCount);
    }
    // Table entries are 16 bytes each from byte 24, with the start sector first, so index 2 writes
    // at byte 56. The copy checks no bounds: non-empty data must fit inside the sectors given to
    // the constructor. Empty data copies nothing, so a part may then start right at the end of the
    // image.
    void Part(uint32_t index, const char* name, uint32_t sector, const Bytes& data = {}) {
        parts.PartName[index] = name;
        base::StoreLe32(bytes.data() + 24 + 16 * index, sector);
        std::copy(data.begin(), data.end(), bytes.begin() + uint64_t{sector} * 512);
    }
    // DEV_INFO holds the 512-byte device record followed by the 352-byte download record, so with
    // the part at sector 1 the download record starts at byte 1024.
    uint8_t* DownloadInfo(uint32_t devInfoSector) { return bytes.data() + devInfoSector * 512 + 512; }
};

struct Split {
    uint32_t result = 0;
    // The sizes are those of the two records, since the split gets bare pointers and no lengths
    // for them.
    Bytes device = Bytes(512), download = Bytes(352);
    std::string list;
    bool usedUp = false;
};

class WriterReadBackSplit : public ::testing::Test {
protected:
    // Each run gets fresh outputs, so an empty list or a false usedUp cannot be left over from an
    // earlier split. The buffer size is passed separately from the sector count that the header
    // claims.
    Split Run(const Image& image, uint64_t area = kArea) {
        Split s;
        s.result = process_.SplitApplicationArea(image.bytes.data(), image.bytes.size(), area, image.parts,
                                                 s.device.data(), s.download.data(), &s.list, &s.usedUp);
        return s;
    }
    // DEV_INFO at sector 1, the bitmap at 3, the serial numbers at 4.
    static Image WithLimit(uint32_t limit, const Bytes& bitmap, uint32_t count = 0, uint8_t length = 0,
                           const Bytes& serials = {}) {
        // Four sectors plus the serial bytes rounded up: 100 bytes make 5 sectors, none make 4.
        // Without serial bytes, SERIAL_NUMBER at sector 4 therefore points just past the image,
        // which is harmless only as long as the count asks for no data.
        Image image(4 + static_cast<uint32_t>((serials.size() + 511) / 512));
        image.Part(0, "DEV_INFO", 1);
        image.Part(1, "PROGRAM_LIMIT", 3, bitmap);
        image.Part(2, "SERIAL_NUMBER", 4, serials);
        uint8_t* info = image.DownloadInfo(1);
        base::StoreLe32(info, limit);
        // The count and length are written as given and need not match the serial bytes supplied;
        // the outside-input cases depend on that.
        base::StoreLe32(info + 0xA8, count);
        info[0xA3] = length;
        return image;
    }

    C_FusewrightAgent agent_;
    CFusewrightCommon common_;
    // Declared after the agent and the common object because it takes their addresses. The writer
    // is null, so this fixture suits only calls that work on buffers, such as the split and
    // ApplyDeviceSetting.
    C_WriterProcess process_{nullptr, &agent_, &common_};
};

TEST_F(WriterReadBackSplit, ProgramsLeftAndTheUnusedSerialNumbers) {
    struct Case {
        uint32_t limit;
        Bytes bitmap;
        uint32_t left;
    };
    // A limit of 20 takes ceil(20 / 8) = 3 bitmap bytes: 0xFF gives 8, 0x0F gives 4 and 0x00 none,
    // hence 12. With 0x0E a plain count of set bits would give 11, but 8 is expected. In the third
    // case the second 0xFF lies beyond the single byte that counts.
    const Case cases[] = {
        {20, {0xFF, 0x0F, 0x00}, 12},
        {20, {0xFF, 0x0E, 0x00}, 8},  // 0x0E counts nothing
        {8, {0xFF, 0xFF}, 8},         // only ceil(limit / 8) bytes count
        {3, {0x00}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        const Split s = Run(WithLimit(c.limit, c.bitmap));
        ASSERT_EQ(s.result, 0u);
        EXPECT_EQ(base::LoadLe32(s.download.data()), c.left);
        // Used up means a limit exists and nothing of it is left, as in the case with limit 3 and
        // an empty bitmap.
        EXPECT_EQ(s.usedUp, c.left == 0);
        EXPECT_EQ(s.list, "");
    }

    // 100 serial numbers of one byte, 12 programs left: 88 to 99 are unused.
    Bytes serials(100);
    // Each serial number equals its index, so the lines of the list show directly which entries
    // were kept.
    for (uint8_t i = 0; i < 100; ++i) {
        serials[i] = i;
    }
    // A limit of 100 covers 13 bitmap bytes, of which only two are given; the zeros after them
    // count nothing, so 8 + 4 = 12 programs remain.
    Image image = WithLimit(100, {0xFF, 0x0F}, 100, 1, serials);
    uint8_t* info = image.DownloadInfo(1);
    base::StoreLe32(info + 0xA4, 0x1A0);  // start address
    info[0xC3] = 2;                        // type
    info[0x09] = 1;                        // actual size
    base::StoreLe16(info + 0x0A, 0x21);    // CSV version
    Split s = Run(image);
    ASSERT_EQ(s.result, 0u);
    // Five lines come before the numbers: length, start address, type, actual size and CSV
    // version. The address and version are in hexadecimal without a prefix, so 0x1A0 becomes 1a0
    // and 0x21 becomes 21.
    std::string expected = "1\n1a0\n2\n1\n21\n";
    for (int i = 88; i < 100; ++i) {
        char line[8];
        std::snprintf(line, sizeof line, "%02X\n", i);
        expected += line;
    }
    EXPECT_EQ(s.list, expected);

    // Bytes from the last to the first; more programs left than serial numbers start at the first.
    s = Run(WithLimit(16, {0xFF, 0xFF}, 2, 3, {0x01, 0x02, 0x03, 0xAA, 0xBB, 0xCC}));
    ASSERT_EQ(s.result, 0u);
    // With 16 programs left and 2 numbers, count minus programs left would be -14, so the list has
    // to start at index 0 and hold both numbers.
    EXPECT_EQ(s.list, "3\n0\n0\n0\n0\n030201\nCCBBAA\n");

    // A limit of 0 skips the bitmap and the list.
    s = Run(WithLimit(0, {0xFF}, 2, 3, Bytes(6, 1)));
    EXPECT_EQ(s.result, 0u);
    EXPECT_EQ(s.list, "");
    // No limit must not look like an exhausted one, although both leave the list empty.
    EXPECT_FALSE(s.usedUp);
}

TEST_F(WriterReadBackSplit, OutsideInputIsCheckedBeforeUse) {
    struct Case {
        const char* what;
        Image image;
        uint32_t result;
        // Placed last so that a case may omit it and get the ordinary area.
        uint64_t area = kArea;
    };
    Image noSectors(2);
    base::StoreLe32(noSectors.bytes.data() + 8, 0);
    // With 16 bytes for each entry from byte 24, 31 entries would end at byte 520, beyond the
    // first sector.
    Image tooManyParts(2, 31);
    Image largerThanArea(2);
    Image devInfoOutside(2);
    devInfoOutside.Part(0, "DEV_INFO", 1);  // 864 bytes from sector 1 pass the end of 2 sectors
    // The bitmap would need 0x20000000 bytes. Rounding up in 32 bits would wrap, (0xFFFFFFFF + 7)
    // / 8 giving 0, and the part would seem to fit; this case guards the wider arithmetic.
    Image bitmapOutside = WithLimit(0xFFFFFFFF, {0xFF});
    // The count times the length is about 1.1 * 10^12 bytes, which 32 bits cannot hold.
    Image serialsOutside = WithLimit(8, {0xFF}, 0xFFFFFFFF, 255);
    // 600 bytes stay below the area, but the part starts at the end of the 4-sector image, so it
    // is the image bound that must refuse it.
    Image serialPartOutside = WithLimit(8, {0xFF}, 600, 1);
    // Beyond the writer's application area, whatever area the caller names: a header announcing
    // one sector more, and serial numbers without a part whose zeros would pass the area.
    Image pastTheWritersArea(2);
    base::StoreLe32(pastTheWritersArea.bytes.data() + 8, engine::kUserAreaFlashSector + 1);
    // The smallest count whose 16-byte numbers exceed the application area; dividing first and
    // adding one gives a total past the limit whatever the remainder.
    Image serialsPastTheWritersArea =
        WithLimit(8, {0xFF}, static_cast<uint32_t>(engine::kApplicationAreaSize / 16 + 1), 16);
    serialsPastTheWritersArea.parts.PartName[2] = "";
    // A header that cannot be right gives kProcessReadSettingFailed, while a part or its data
    // reaching too far gives kProcessPartOutsideImage. The last two cases name a huge area, so the
    // caller's bound cannot be what stops them.
    const Case cases[] = {
        {"no sectors", noSectors, engine::kProcessReadSettingFailed},
        {"31 parts", tooManyParts, engine::kProcessReadSettingFailed},
        {"an image larger than the area", largerThanArea, engine::kProcessReadSettingFailed, 1},
        {"DEV_INFO outside", devInfoOutside, engine::kProcessPartOutsideImage},
        {"the bitmap of the largest limit", bitmapOutside, engine::kProcessPartOutsideImage},
        {"more serial bytes than the area", serialsOutside, engine::kProcessPartOutsideImage},
        {"the serial part past the image", serialPartOutside, engine::kProcessPartOutsideImage},
        {"a header past the writer's area", pastTheWritersArea, engine::kProcessReadSettingFailed,
         0xFFFFFFFF},
        {"serial zeros past the writer's area", serialsPastTheWritersArea, engine::kProcessPartOutsideImage,
         0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Split s = Run(c.image, c.area);
        EXPECT_EQ(s.result, c.result);
        EXPECT_EQ(s.list, "");
    }
    EXPECT_EQ(Run(Image(2)).result, 0u) << "no DEV_INFO leaves both records zero";
}

TEST_F(WriterReadBackSplit, RecordsAppliedToTheAgent) {
    Bytes device(512, 0);
    // A character takes two bytes, so the 16 characters at 0x1A0 fill the record up to 0x1BF and
    // the next text starts at 0x1C0.
    const auto chars = [&](uint32_t at, const std::string& text) {
        for (size_t i = 0; i < text.size(); ++i) {
            // The high byte of a 16-bit character carries nothing.
            base::StoreLe16(device.data() + at + 2 * i, static_cast<uint16_t>(0xFF00 | uint8_t(text[i])));
        }
    };
    // The padding on both sides has to be trimmed: the mark is expected as plain AB.
    chars(0x1A0, "     AB         ");
    chars(0x1C0, "00001a2b");
    // Three action bits are set, and the expectations below find exactly blank check, verify and
    // secure on, with program and erase off.
    base::StoreLe16(device.data() + 0x3E, 0x01 | 0x04 | 0x20);
    tagDownloadInfo info;
    // Trim limits are in tenths of a percent: 25 reads as 2.5 and 0 as 0.0.
    info.byOSCTrimPositive = 25;
    info.byOSCTrimNegative = 0;
    info.dwOSCTrimFrequency = 4000000;
    info.wADTrimValue = 0x1F4;
    // The high byte is the part before the point and the low byte the digit after it, so 0x0205
    // reads as 2.5.
    info.wADTrimThreshold = 0x0205;
    // Four different values, so that a swapped order shows: reference voltage, SHCLK, ADCLK and
    // internal clock, in that order.
    info.byADTrimIndexes = {1, 2, 3, 4};
    info.wADTrimIdealVDD = 0x30;
    info.byActionBits = 2;
    info.wExtBridgeCheckBusy = 0;
    info.dwExtBridgeTimeout = 5000;
    info.dwProgramLimitCount = 7;
    info.byVerifyOptions = 3;
    info.wOTPLEDOn = 1;
    info.dwOTPLEDNumber = 6;
    Bytes download(352);
    info.Store(download.data());

    C_CLString mark;
    // The empty last argument stands for no serial number list, which is what a read without
    // unused numbers leaves.
    ASSERT_EQ(process_.ApplyDeviceSetting(device.data(), download.data(), &mark, C_CLString()), 0u);
    EXPECT_EQ(mark, "AB");
    EXPECT_EQ(agent_.GetBinFileCheckSum(), 0x1A2Bu);
    EXPECT_EQ(agent_.GetBlankCheckAction(), 1);
    EXPECT_EQ(agent_.GetProgramAction(), 0);
    EXPECT_EQ(agent_.GetVerifyAction(), 1);
    EXPECT_EQ(agent_.GetEraseAction(), 0);
    EXPECT_EQ(agent_.GetSecureAction(), 1);
    EXPECT_EQ(agent_.GetOSCTrimPercentPositive(), "2.5");
    EXPECT_EQ(agent_.GetOSCTrimPercentNegative(), "0.0");
    EXPECT_EQ(agent_.GetOSCTrimFrequency(), 4000000u);
    EXPECT_EQ(agent_.GetADTrimAction(), 1);
    EXPECT_EQ(agent_.GetThreshold(), "2.5");
    EXPECT_EQ(agent_.GetADValue(), "1f4");
    EXPECT_EQ(agent_.GetRefVoltageIndex(), 1);
    EXPECT_EQ(agent_.GetSHCLKIndex(), 2);
    EXPECT_EQ(agent_.GetADCLKIndex(), 3);
    EXPECT_EQ(agent_.GetInternalCLKIndex(), 4);
    EXPECT_EQ(agent_.GetVDDIdealValue(), 0x30);
    EXPECT_EQ(agent_.GetExtBridgeAction(), 1);
    EXPECT_EQ(agent_.GetExtBridgeCheckBusyAction(), 0);
    EXPECT_EQ(agent_.GetExtBridgeTimeout(), 5000);
    EXPECT_EQ(agent_.GetProgramLimitTimeSize(), 7u);
    EXPECT_EQ(agent_.GetLowVDDVerifyStatus(), 2);
    EXPECT_EQ(agent_.GetOTPLEDNumber(), 6u);

    // Frequency 0 leaves the oscillator trim as it was.
    info.dwOSCTrimFrequency = 0;
    // 99 would appear as 9.9 if the zero frequency were ignored, so the unchanged 2.5 proves that
    // the record was skipped. This call also shows that the mark pointer may be null.
    info.byOSCTrimPositive = 99;
    info.Store(download.data());
    ASSERT_EQ(process_.ApplyDeviceSetting(device.data(), download.data(), nullptr, C_CLString()), 0u);
    EXPECT_EQ(agent_.GetOSCTrimPercentPositive(), "2.5");
}

// The whole road through an emulated writer.
constexpr char kSerial[] = "QVREADBACK01";

// Two agents share one writer, body and part table. agent_ holds the set-up and drives the
// download; readBack_ gets only the body and file paths, so a setting found in it later came
// through the writer.
class WriterReadBack : public enginetest::EmulatedWriterTest {
protected:
    WriterReadBack() : EmulatedWriterTest("writer-read-back") {}
    void SetUp() override {
        ASSERT_TRUE(Plug(kSerial));

        const fs::path program = enginetest::Root() / "program";
        fs::create_directories(program / "Firmware");
        enginetest::WriteBytes(program / "Firmware" / "ZT9_Main.bin", Bytes(3000, 0x5A));
        enginetest::WriteBootHeader(folder_ / "BootHeader.bin", 0x80);
        enginetest::WriteAppHeaderTemplate(folder_ / "AppHeader.bin");
        Bytes code(8192);
        // The step of 5 runs through all 256 byte values before repeating, and the file is exactly
        // as long as the CodeSize in the body.
        for (size_t i = 0; i < code.size(); ++i) {
            code[i] = static_cast<uint8_t>(i * 5);
        }
        enginetest::WriteBytes(folder_ / "program.bin", code);

        body_ = agenttest::MakeBody(
            "[DeviceInfo]\nDeviceName=ZT9\nDefaultClockFreq=8000000\nReadClockFreq=8000000\n"
            "[CodeInfo]\nCodeSize=8192\n[FusewrightInfo]\nScribe2ReadVdd2=2.0\n");
        // The part order and attributes of the program's INI file.
        const char* names[] = {"FIRMWARE", "DEV_INFO", "TARGET_BIN", "PROGRAM_LIMIT", "SERIAL_NUMBER"};
        for (uint32_t i = 0; i < 5; ++i) {
            parts_.PartName[i] = names[i];
            parts_.PartCode[i] = static_cast<uint8_t>(i + 1);
            parts_.PartAttribute[i] = i + 1;
        }
        // The boot header is named relative to the program folder, whereas the application header
        // and program file keep their full paths.
        const C_CLString boothPath(fs::relative(folder_ / "BootHeader.bin", program).c_str());
        for (C_FusewrightAgent* a : {&agent_, &readBack_}) {
            a->SetBodyInfo(body_.get(), 1, 0);
            a->SetAppHeaderFilePath((folder_ / "AppHeader.bin").c_str());
            a->SetBootHeaderFilePath(boothPath);
            a->SetPartInfoHeader(&parts_);
        }
        agent_.SetFilePath((folder_ / "program.bin").c_str());
        agent_.SetBinFileCheckSum(0x00ABCDEF);
        agent_.SetEraseAction(1);
        agent_.SetProgramAction(1);
        agent_.SetVerifyAction(1);
        agent_.SetSerialNumber(4, 1, 0x1FF0, 2, 0x3, Serials(), 1, 1);  // the limit becomes 10
        agent_.SetExtBridgeAction(1);
        agent_.SetExtBridgeCheckBusyAction(1);
        agent_.SetExtBridgeTimeout(3000);
        agent_.SetADTrim("", 2, "", 1, 4, 5, "2", "1f4", 0x2A, 1);
        agent_.SetOSCTrim(8000000, "2.5", "1.5", 1);
        agent_.SetLowVDDVerifyStatus(1);
        agent_.SetOTPLEDNumber(3, 1);
    }
    // The sandbox root is shared by the whole test program, so firmware left in it would still be
    // there for later tests.
    void TearDown() override { fs::remove_all(enginetest::Root() / "program" / "Firmware"); }
    static TextList Serials() {
        TextList list;
        for (int i = 0; i < 10; ++i) {
            // Eight hexadecimal digits and the terminating zero.
            char text[9];
            std::snprintf(text, sizeof text, "%08X", 0xA1B2C300u + static_cast<uint32_t>(i));
            list.Add(C_CLString(text));
        }
        return list;
    }
    uint32_t Download() {
        TextList names;
        for (int i = 0; i < 5; ++i) {
            names.Add(parts_.PartName[i]);
        }
        // The window finds its one writer before a download.
        writer_.SetFusewrightVidPid();
        // EXPECT rather than ASSERT, because a fatal GoogleTest assertion needs a function
        // returning void.
        EXPECT_EQ(writer_.GetFusewrightDeviceCount(), 1);
        return process_.DownloadToWriter(names, kSerial, 0, C_CLString("V1V0V0"), nullptr, nullptr);
    }
    uint32_t Read() {
        // Clears the path so that one from an earlier read cannot pass for this read's result.
        // calls_ is not cleared here: a test that compares the whole sequence has to clear it
        // first.
        serialFile_.clear();
        return readProcess_.ReadDeviceSetting(device_.data(), download_.data(), &serialFile_, &Record, &progress_);
    }
    // Passed as a plain function pointer, so it has no fixture object and writes to the static
    // calls_. An entry is percent, kind and text; the tests expect kind 3 for progress, 1 for
    // completion and 2 for failure.
    static void Record(C_WriterProcess::tagReadSettingProgress* p, int32_t kind, const char* text) {
        calls_.push_back(std::to_string(p->dwPercent) + " " + std::to_string(kind) + " " + text);
    }

    // The agents receive raw pointers to the body and to parts_. Members are destroyed in reverse
    // order, so both must stay declared before the agents.
    std::unique_ptr<C_WriterDaughterBoardInfo> body_;
    tagPartInfoHeader parts_;
    C_FusewrightAgent agent_;
    C_FusewrightAgent readBack_;
    CFusewrightCommon common_;
    C_USBWriterAgent writer_;
    C_WriterProcess process_{&writer_, &agent_, &common_};
    C_WriterProcess readProcess_{&writer_, &readBack_, &common_};
    Bytes device_ = Bytes(512), download_ = Bytes(352);
    C_CLString serialFile_;
    C_WriterProcess::tagReadSettingProgress progress_;
    // Static, hence shared by the tests of this fixture and kept from one to the next.
    static inline std::vector<std::string> calls_;
};

TEST_F(WriterReadBack, DownloadProgramSomeChipsAndReadTheSetUpBack) {
    ASSERT_EQ(Download(), 0u);
    emulator::Emulator::StandaloneRun run;
    // Three of the ten programs are spent without the host, taking the serial numbers ending in 00
    // to 02.
    ASSERT_TRUE(emulator_->ProgramChips(kSerial, 3, run));
    ASSERT_EQ(run.chips.size(), 3u);
    EXPECT_EQ(run.chips[0].serial, "A1B2C300");
    EXPECT_EQ(run.chips[2].serial, "A1B2C302");
    EXPECT_EQ(run.programsLeft, 7u);

    calls_.clear();
    ASSERT_EQ(Read(), 0u);
    EXPECT_EQ(calls_, (std::vector<std::string>{"10 3 Reading ...", "20 3 Reading ...", "40 3 Reading ...",
                                                 "70 3 Reading ...", "100 1 Read Completed."}));
    EXPECT_FALSE(readProcess_.IsProgramLimitUsedUp());
    ASSERT_FALSE(serialFile_.empty());
    std::string expectedList = "4\n1ff0\n1\n2\n3\n";
    TextList all = Serials();
    TextList unused;
    // Ten numbers less the seven programs left gives 3, the first index that was not used.
    for (int i = 3; i < 10; ++i) {
        expectedList += std::string(all.GetAt(i)) + "\n";
        unused.Add(all.GetAt(i));
    }
    EXPECT_EQ(enginetest::ReadFile(serialFile_), expectedList);

    C_CLString mark;
    ASSERT_EQ(readProcess_.ApplyDeviceSetting(device_.data(), download_.data(), &mark, serialFile_), 0u);
    // The list file is removed only after ApplyDeviceSetting has been given its path; earlier, the
    // serial numbers could not be loaded from it.
    std::remove(serialFile_.c_str());
    EXPECT_EQ(mark, "ZT9");  // the download marks chips with the body's name
    // Field by field against the set-up, with the values the writer keeps of it.
    C_FusewrightAgent& a = agent_;
    C_FusewrightAgent& b = readBack_;
    EXPECT_EQ(b.GetEraseAction(), a.GetEraseAction());
    EXPECT_EQ(b.GetBlankCheckAction(), a.GetBlankCheckAction());
    EXPECT_EQ(b.GetProgramAction(), a.GetProgramAction());
    EXPECT_EQ(b.GetVerifyAction(), a.GetVerifyAction());
    EXPECT_EQ(b.GetSecureAction(), a.GetSecureAction());
    EXPECT_EQ(b.GetBinFileCheckSum(), a.GetBinFileCheckSum());
    EXPECT_EQ(b.GetExtBridgeAction(), 1);
    EXPECT_EQ(b.GetExtBridgeCheckBusyAction(), 1);
    EXPECT_EQ(b.GetExtBridgeTimeout(), a.GetExtBridgeTimeout());
    EXPECT_EQ(b.GetADTrimAction(), 1);
    EXPECT_EQ(b.GetVDDVoltage(), "");
    EXPECT_EQ(b.GetTargetVoltage(), "");
    EXPECT_EQ(b.GetRefVoltageIndex(), a.GetRefVoltageIndex());
    EXPECT_EQ(b.GetInternalCLKIndex(), a.GetInternalCLKIndex());
    EXPECT_EQ(b.GetSHCLKIndex(), a.GetSHCLKIndex());
    EXPECT_EQ(b.GetADCLKIndex(), a.GetADCLKIndex());
    EXPECT_EQ(b.GetThreshold(), "2.0");  // the writer keeps whole volts only
    EXPECT_EQ(b.GetADValue(), a.GetADValue());
    EXPECT_EQ(b.GetVDDIdealValue(), a.GetVDDIdealValue());
    EXPECT_EQ(b.GetOSCTrimAction(), 1);
    EXPECT_EQ(b.GetOSCTrimFrequency(), a.GetOSCTrimFrequency());
    EXPECT_EQ(b.GetOSCTrimPercentPositive(), "2.5");
    EXPECT_EQ(b.GetOSCTrimPercentNegative(), "1.5");
    // The set-up passed 1 but 2 is expected back, so this compares with a literal and not with the
    // first agent.
    EXPECT_EQ(b.GetLowVDDVerifyStatus(), 2);
    EXPECT_EQ(b.GetOTPLEDAction(), 1);
    EXPECT_EQ(b.GetOTPLEDNumber(), a.GetOTPLEDNumber());
    EXPECT_EQ(b.GetSerialNumberAction(), 1);
    EXPECT_EQ(b.GetSerialNumberLength(), a.GetSerialNumberLength());
    EXPECT_EQ(b.GetSerialNumberType(), a.GetSerialNumberType());
    EXPECT_EQ(b.GetSerialNumberStartAddress(), a.GetSerialNumberStartAddress());
    EXPECT_EQ(b.GetSerialNumberActualSize(), a.GetSerialNumberActualSize());
    EXPECT_EQ(b.GetSerialNumberCSVVersion(), a.GetSerialNumberCSVVersion());
    TextList list;
    b.GetSerialNumberListArray(list);
    EXPECT_EQ(enginetest::Texts(list), enginetest::Texts(unused));
    EXPECT_EQ(b.GetProgramTimeLimitAction(), 1);
    // The remaining count comes back, not the limit of 10 that was downloaded.
    EXPECT_EQ(b.GetProgramLimitTimeSize(), 7u);

    // The rest of the limit: the eighth chip finds no program left.
    ASSERT_TRUE(emulator_->ProgramChips(kSerial, 8, run));
    EXPECT_EQ(run.chips.size(), 7u);
    EXPECT_EQ(run.chips.back().serial, "A1B2C309");
    ASSERT_EQ(Read(), 0u);
    EXPECT_TRUE(readProcess_.IsProgramLimitUsedUp());
    EXPECT_TRUE(serialFile_.empty());
    ASSERT_EQ(readProcess_.ApplyDeviceSetting(device_.data(), download_.data(), nullptr, serialFile_), 0u);
    // The earlier read had switched the limit on in this agent, so applying the used-up records
    // has to switch it off again.
    EXPECT_EQ(b.GetProgramTimeLimitAction(), 0);
}

TEST_F(WriterReadBack, FailuresAreReportedOnce) {
    ASSERT_EQ(Download(), 0u);
    // A header announcing 31 parts fails before the image is read.
    Bytes header(512);
    ASSERT_TRUE(emulator_->ReadMemory(kSerial, 0x83, 0, header.data(), 512));
    // Changes only the part count in the header stored in the writer; the sector count stays
    // valid, so the refusal comes from the 31 parts.
    base::StoreLe16(header.data() + 12, 31);
    ASSERT_TRUE(emulator_->WriteMemory(kSerial, 0x83, 0, header.data(), 512));
    // Drops the commands of the download and of this test's own memory access, so that only those
    // of the read are counted below.
    ASSERT_TRUE(emulator_->ClearLog(kSerial));
    calls_.clear();
    EXPECT_EQ(Read(), engine::kProcessReadSettingFailed);
    EXPECT_EQ(calls_, (std::vector<std::string>{"10 3 Reading ...", "20 3 Reading ...", "40 3 Reading ...",
                                                 "40 2 Read Device Settting Failed."}));
    size_t reads = 0;
    for (const auto& entry : emulator_->ReadLog(kSerial)) {
        reads += entry.cdb[0] == 0xFF && entry.cdb[1] == 0x28 ? 1 : 0;
    }
    // A single read command means the header alone was fetched; a second would mean the image was
    // requested despite the bad header.
    EXPECT_EQ(reads, 1u);
    EXPECT_TRUE(serialFile_.empty());

    // No boot header, then no writer.
    readBack_.SetBootHeaderFilePath("missing.bin");
    EXPECT_EQ(Read(), engine::kProcessIspProgramFailed);
    // Restores the path so that the next failure can come only from the unplugged writer.
    readBack_.SetBootHeaderFilePath(agent_.GetBootHeaderFilePath());
    ASSERT_TRUE(emulator_->Unplug(kSerial));
    EXPECT_EQ(Read(), engine::kProcessReadSettingFailed);
    // calls_ still holds entries of the earlier reads, so only the last one is compared: without a
    // writer the read gets no further than 10 percent.
    EXPECT_EQ(calls_.back(), "10 2 Read Device Settting Failed.");
}

}  // namespace
