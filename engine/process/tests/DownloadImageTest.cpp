// The device parameter record and the download image, built from small bodies and part files:
// the record's words, the placement of the parts, the target program's pipeline and the CRCs the
// writer checks the program against.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/agent/FusewrightAgent.h"
#include "engine/agent/PartInfoHeader.h"
#include "engine/base/DownloadImage.h"
#include "engine/base/ResultCodes.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/DeviceInformation.h"
#include "engine/process/WriterProcess.h"
#include "engine/testing/AgentTestSupport.h"
#include "engine/testing/EngineTestSupport.h"
#include "platform/base/ByteOrder.h"

namespace {

namespace fs = std::filesystem;
using enginetest::Bytes;

// One 512-byte sector of header. The non-zero bytes act as markers: 4, 7 and 505 must survive a
// build, while the fields at 8 and 20 hold values that a build has to replace.
Bytes Template() {
    Bytes t(512, 0);
    t[0] = 'Q', t[1] = 'V', t[2] = 'A', t[3] = 'P';
    t[4] = 0x11, t[7] = 0x22, t[505] = 0x33;
    // Stale length and sum fields: the image sum covers them as they are.
    t[8] = 0x01, t[11] = 0x80, t[20] = 0x44, t[23] = 0x55;
    return t;
}

// Drives one agent, one process and one slot table through the real build. A test selects a body,
// fills slots, sets paths and actions on the agent, calls Build and then reads the finished parts
// back from the agent.
class DownloadImage : public enginetest::NoLeftoversTest {
protected:
    // The agent is given the address of parts_, so names that a test puts into the slots later are
    // still seen by the build. A test that needs another app header sets its path again.
    void SetUp() override {
        enginetest::WriteBytes(folder_ / "AppHeader.bin", Template());
        agent_.SetAppHeaderFilePath((folder_ / "AppHeader.bin").c_str());
        agent_.SetPartInfoHeader(&parts_);
    }
    // The fixture owns the body and the agent gets a plain pointer to it, so body_ has to live
    // until another body is selected. Settings made on the agent, such as actions and file paths,
    // are not reset here.
    void Select(const std::string& ini) {
        body_ = agenttest::MakeBody(ini);
        agent_.SetBodyInfo(body_.get(), 1, 0);
    }
    // The slot index is also the index of the part's entry in the header table. Filling a slot
    // only names the part; whether it is built depends on the list given to Build.
    void Slot(int i, const char* name, uint32_t attribute = 0) {
        parts_.PartName[i] = name;
        parts_.PartAttribute[i] = attribute;
    }
    // Copies the record out of the agent as 16-bit words. A missing record comes back as an empty
    // vector, so a test must check the size before it indexes.
    std::vector<uint16_t> Words() {
        uint32_t count = 0;
        const auto w = agent_.GetDeviceParameterSetting(&count);
        return w ? std::vector<uint16_t>(w.get(), w.get() + count) : std::vector<uint16_t>();
    }
    // A part the agent does not hold gives an empty result, and so does a part of no bytes, so the
    // tests take an empty result to mean that nothing was built.
    Bytes Part(const char* name) {
        uint32_t size = 0;
        const auto data = agent_.GetPartData(name, &size);
        return data ? Bytes(data.get(), data.get() + size) : Bytes();
    }
    // Returns the result code of the build, with 0 for success. A caller that passes no count
    // still gives the process a place to write it, the local variable, which is then dropped.
    uint32_t Build(std::initializer_list<const char*> names, uint32_t* count = nullptr) {
        uint32_t generated = 0;
        return process_.GenerateDownloadData(agenttest::List(names), 512, 1, count ? count : &generated,
                                             C_CLString("V1V2"));
    }

    enginetest::TestFolder folder_{"download-image"};
    C_FusewrightAgent agent_;
    CFusewrightCommon common_;
    tagPartInfoHeader parts_;
    std::unique_ptr<C_WriterDaughterBoardInfo> body_;
    // Declared last because it takes the addresses of agent_ and common_: members are built in
    // order and destroyed in reverse, so both exist for the whole life of the process object.
    C_WriterProcess process_{nullptr, &agent_, &common_};
};

// The values mostly differ from each other so that a word stored in the wrong place shows up.
// There are six CD actions on purpose, one more than the record has room for.
constexpr char kRichBody[] =
    "[DeviceInfo]\nDeviceName=ZT900X/ALT\nVDDStepIndex=0x1C\nVPPStepIndexFor1To8Adaptor=0x2E\nNormalMode=1\n"
    "DefaultClockFreq=6000000\nReadClockFreq=1500000\nPageMode=3\nMemoryType=2\nWriteEndDelay=25\n"
    "ReadEndDelay=1\nNeedCheckBodyID=1\nSecurityEnable=1\nStandAloneNeedOffset=1\n"
    "StandAloneProgramOffset=0x10000\nEraseCount=7\n"
    "[SecurityInfo]\nSecurityAddress=0x47F0\nSecurityBitPos=3\n"
    "[CodeInfo]\nCodeSize=0x4800\nStandAloneCodeOffset=0x10\nStandAloneNeedReadBeforeAction=1\n"
    "[OTPProgram]\nActionCount=1\nAction00=SO,0,0x100,0x10000,1,100\n"
    "[OTPCheckID]\nActionCount=6\nAction00=CD,0x10,0xA0,1,0,10\nAction01=CD,0x11,0xA1,2,0,20\n"
    "Action02=CD,0x12,0xA2,3,0,30\nAction03=CD,0x13,0xA3,4,0,40\nAction04=CD,0x14,0xA4,5,0,50\n"
    "Action05=CD,0x15,0xA5,6,0,60\n";

TEST_F(DownloadImage, DeviceParameterWordsOfARichBody) {
    Select(kRichBody);
    agent_.SetStartAddress(0);
    // The last address of the body's code area: CodeSize 0x4800 less one.
    agent_.SetEndAddress(0x47FF);
    agent_.SetBlankCheckAction(1);
    agent_.SetProgramAction(1);
    agent_.SetVerifyAction(1);
    agent_.SetBinFileCheckSum(0x12345678);
    // Five characters, an odd number in a field of 16, so the 11 spaces cannot be split evenly and
    // the test shows which side gets the extra one.
    agent_.SetTopSideMark(C_CLString("ABCDE"));
    uint16_t out[256] = {};
    ASSERT_EQ(process_.GenerateDeviceInformation(nullptr, out, 1, 512, 1), 0u);
    const std::vector<uint16_t> w = Words();
    ASSERT_EQ(w.size(), 256u);
    // The caller's buffer and the copy kept by the agent must be the same record, so the checks
    // below on one of them hold for both.
    EXPECT_EQ(std::vector<uint16_t>(out, out + 256), w);

    // Pairs of word index and value. Word 5 is the default clock in MHz, 6000000 giving 6. Word 31
    // is 0x17: the body-ID bit 0x10 plus three bits for blank check, program and verify. Words 105
    // to 108 hold the checksum 0x12345678 one byte per word, lowest first. The CD actions take
    // four words each from 138, so the fifth starts at 154 with 0x14, and 158 stays 0 because the
    // sixth is left out. Word 160 is the security address less the code offset, 0x47F0 - 0x10 =
    // 0x47E0.
    const std::vector<std::pair<int, uint16_t>> expected = {
        {0, 1},      {3, 0x1C},    {4, 0x2E},    {5, 6},       {6, 4},        {7, 8},       {8, 3},
        {9, 512},    {24, 2},      {25, 6},      {26, 5},      {27, 1},       {29, 1},      {30, 1},
        {31, 0x17},  {34, 0x0000}, {35, 0x0001}, {36, 0x0100}, {37, 0},       {98, 0x47F0}, {102, 1},
        {103, 0},    {104, 1},     {105, 0x78},  {106, 0x56},  {107, 0x34},   {108, 0x12},  {138, 0x10},
        {140, 0xA0}, {154, 0x14},  {156, 0xA4},  {158, 0},     {160, 0x47E0}, {161, 1},     {162, 3},
        {193, 16},   {196, 150},   {197, 2},     {204, 7},     {207, 1},      {224, '1'},   {231, '8'},
    };
    for (const auto& [index, value] : expected) {
        EXPECT_EQ(w[index], value) << "word " << index;
    }
    // The mark of 5 characters: 5 spaces before, 6 after.
    EXPECT_EQ(std::u16string(w.begin() + 208, w.begin() + 224), u"     ABCDE      ");

    // An upload run keeps only the body-ID and upload bits; without the flag the mark is the
    // body's device name, cut to 16 characters.
    agent_.SetUploadAction(1);
    // The output buffer may be null, in which case the record is read from the agent alone. The
    // last argument is now 0, which clears word 207 and makes the device name the mark.
    ASSERT_EQ(process_.GenerateDeviceInformation(nullptr, nullptr, 0, 512, 0), 0u);
    // 0x90 is the body-ID bit 0x10 plus the upload bit 0x80. Blank check, program and verify are
    // still set on the agent, yet their bits 0x07 are gone.
    EXPECT_EQ(Words()[31], 0x90);
    EXPECT_EQ(Words()[207], 0);
    const std::vector<uint16_t> again = Words();
    // Ten characters leave six spaces, three on each side. The slash in the name is kept.
    EXPECT_EQ(std::u16string(again.begin() + 208, again.begin() + 224), u"   ZT900X/ALT   ");
    // The name has 19 letters, so Q, R and S fall off and no spaces are added.
    Select("[DeviceInfo]\nDeviceName=ABCDEFGHIJKLMNOPQRS\nDefaultClockFreq=1\nReadClockFreq=1\n");
    ASSERT_EQ(process_.GenerateDeviceInformation(nullptr, nullptr, 0, 512, 0), 0u);
    const std::vector<uint16_t> cut = Words();
    EXPECT_EQ(std::u16string(cut.begin() + 208, cut.begin() + 224), u"ABCDEFGHIJKLMNOP");
}

TEST_F(DownloadImage, BodyClockOfZeroIsRefused) {
    // The first body has a default clock of zero, the second a read clock of zero. Either one is
    // enough to refuse the record.
    for (const char* clocks : {"DefaultClockFreq=0\nReadClockFreq=8\n", "ReadClockFreq=0\n"}) {
        Select(std::string("[DeviceInfo]\n") + clocks);
        // Empties the agent's record first, so that the check for no words below shows the refused
        // call stored nothing, and not merely that an older record was absent.
        agent_.SetDeviceParameterSetting(nullptr, 0);
        EXPECT_EQ(process_.GenerateDeviceInformation(nullptr, nullptr, 0, 512, 0),
                  engine::kProcessDeviceParameterMissing)
            << clocks;
        EXPECT_TRUE(Words().empty());
    }
}

// Positions are counted in sectors of 512 bytes, so a 64K boundary falls on every 128th sector.
// The header takes sector 0 and the first part starts at 128.
TEST_F(DownloadImage, PartsStartOn64KBoundaries) {
    Select("[DeviceInfo]\nDefaultClockFreq=8\nReadClockFreq=8\n");
    // DEV_INFO is made from the record this call leaves in the agent. Without it the build fails
    // with kProcessDeviceParameterMissing.
    ASSERT_EQ(process_.GenerateDeviceInformation(nullptr, nullptr, 0, 512, 0), 0u);
    // Exactly 128 sectors, so the part ends on a boundary and the next one must start right there,
    // with no empty 64K block between them.
    enginetest::WriteBytes(folder_ / "c0.bin", Bytes(65536, 0x5A));
    enginetest::WriteBytes(folder_ / "c1.bin", Bytes(10, 0x01));
    agent_.SetConfigurationData0FilePath((folder_ / "c0.bin").c_str());
    agent_.SetConfigurationData1FilePath((folder_ / "c1.bin").c_str());
    Slot(1, "DEV_INFO", 7);
    Slot(2, "CONFIG_DATA0", 8);
    // This slot is asked for below but has no file set. The build skips it without failing, and
    // the entry gets neither sectors nor an attribute.
    Slot(3, "MULTI_BIN_3", 9);
    Slot(4, "CONFIG_DATA1", 10);
    // Named in a slot but not in the list passed to Build, so its attribute 11 must not reach the
    // table.
    Slot(5, "TARGET_BIN", 11);
    Slot(6, "dev_info");  // names compare exactly
    uint32_t count = 0;
    ASSERT_EQ(Build({"DEV_INFO", "CONFIG_DATA0", "MULTI_BIN_3", "CONFIG_DATA1"}, &count), 0u);
    EXPECT_EQ(count, 4u);  // three parts and the header

    const Bytes header = Part("APPHEADER");
    ASSERT_EQ(header.size(), 512u);
    struct Expect {
        uint32_t index, start, count, attribute;
    };
    // DEV_INFO takes sectors 128 to 130, so the next start is rounded up to 256. CONFIG_DATA0
    // fills 256 to 383, and the next start is 384. The skipped MULTI_BIN_3 records that start with
    // a count of 0 and does not move it, so CONFIG_DATA1 also starts at 384. Its 10 bytes take one
    // sector, and the later empty entries show the next boundary, 512. Entry 0 has no name and
    // shows the first start, 128.
    for (const Expect& e :
         {Expect{0, 128, 0, 0}, Expect{1, 128, 3, 7}, Expect{2, 256, 128, 8}, Expect{3, 384, 0, 0},
          Expect{4, 384, 1, 10}, Expect{5, 512, 0, 0}, Expect{6, 512, 0, 0}}) {
        const tagAppPartEntry entry = tagAppPartEntry::Load(header.data(), e.index);
        EXPECT_EQ(entry.dwStartSector, e.start) << e.index;
        EXPECT_EQ(entry.dwSectorCount, e.count) << e.index;
        EXPECT_EQ(entry.dwAttribute, e.attribute) << e.index;
    }
    // A part's sum is the plain total of its bytes, here 65536 times 0x5A, without filler.
    EXPECT_EQ(tagAppPartEntry::Load(header.data(), 2).dwCheckSum, 65536u * 0x5A);
    // Three sectors: the 256 words of the device record take the first 512 bytes, and the download
    // info starts at byte 512.
    EXPECT_EQ(Part("DEV_INFO").size(), 1536u);
    // The template's bytes stay; the builder's fields are set.
    EXPECT_EQ(header[4], 0x11);
    EXPECT_EQ(header[7], 0x22);
    EXPECT_EQ(header[505], 0x33);
    EXPECT_EQ(header[6], 1);
    EXPECT_EQ(base::LoadLe16(header.data() + 12), 30);
    // The image length in sectors. The last part starts at 384 and takes one sector; the image is
    // not rounded up to the next 64K boundary.
    EXPECT_EQ(base::LoadLe32(header.data() + 8), 385u);
    // The image sum: header with the template's length and sum fields, parts, 0xFF filler.
    uint64_t sum = 0;
    const Bytes original = Template();
    Bytes templated = header;
    // The header read back already has the new length and sum in it, so these eight bytes are put
    // back before adding up.
    std::copy_n(original.begin() + 8, 4, templated.begin() + 8);
    std::copy_n(original.begin() + 20, 4, templated.begin() + 20);
    for (uint8_t b : templated)
        sum += b;
    for (const char* p : {"DEV_INFO", "CONFIG_DATA0", "CONFIG_DATA1"}) {
        for (uint8_t b : Part(p))
            sum += b;
    }
    // The gaps between parts and the unused end of the last sector: 197120 bytes in the image less
    // 67594 bytes of header and parts leave 129526 bytes of 0xFF.
    const uint64_t filled = 385 * 512 - 512 - 1536 - 65536 - 10;
    sum += filled * 0xFF;
    // The field has 32 bits, so the total is compared modulo 2^32.
    EXPECT_EQ(base::LoadLe32(header.data() + 20), static_cast<uint32_t>(sum));

    // A second build without CONFIG_DATA1 drops the part the first one made.
    ASSERT_EQ(Build({"DEV_INFO"}), 0u);
    EXPECT_TRUE(Part("CONFIG_DATA1").empty());
    // Only DEV_INFO is left, so the length is 128 + 3 = 131 sectors.
    EXPECT_EQ(base::LoadLe32(Part("APPHEADER").data() + 8), 131u);
}

// Each build asks for one part only, so the code returned can come from that part alone.
TEST_F(DownloadImage, MissingFilesFailWithTheirCodes) {
    Select(
        "[DeviceInfo]\nDeviceName=NOPE\nDefaultClockFreq=8\nReadClockFreq=8\n"
        "[FusewrightInfo]\nScribeIIFirmwareFile=QVFW_NONE\n");
    Slot(0, "FIRMWARE");
    Slot(1, "DEV_INFO");
    Slot(2, "TARGET_BIN");
    Slot(3, "CONFIG_DATA0");
    EXPECT_EQ(Build({"FIRMWARE"}), engine::kProcessFirmwareLoadFailed);
    // No record was generated in this test, and the build does not generate one by itself.
    EXPECT_EQ(Build({"DEV_INFO"}), engine::kProcessDeviceParameterMissing);
    EXPECT_EQ(Build({"TARGET_BIN"}), engine::kProcessBinaryFileLoadFailed);
    EXPECT_EQ(Build({"CONFIG_DATA0"}), engine::kProcessConfigDataLoadFailed);
    agent_.SetAppHeaderFilePath((folder_ / "absent.bin").c_str());
    // The record is still missing here, yet the header's code is returned, so a header that fails
    // to load is reported ahead of a part that fails.
    EXPECT_EQ(Build({"DEV_INFO"}), engine::kProcessAppHeaderLoadFailed);
    // One byte less than a sector. A short header is refused and not padded.
    enginetest::WriteBytes(folder_ / "short.bin", Bytes(511, 0));
    agent_.SetAppHeaderFilePath((folder_ / "short.bin").c_str());
    EXPECT_EQ(Build({"DEV_INFO"}), engine::kProcessAppHeaderLoadFailed);
}

TEST_F(DownloadImage, ImageReachingTheUserAreaIsRefused) {
    Select("[DeviceInfo]\nDefaultClockFreq=8\nReadClockFreq=8\n");
    ASSERT_EQ(process_.GenerateDeviceInformation(nullptr, nullptr, 0, 512, 0), 0u);
    Slot(1, "DEV_INFO");
    // The boot header is set by its bare file name, so the file has to be in the program folder
    // under the test root and not in the fixture's own folder.
    const fs::path program = enginetest::Root() / "program";
    // The same image is built at both offsets. 0xFE00 is the last one accepted and 0xFE01 the
    // first one refused, which fixes the exact edge of the limit.
    for (const auto& [offset, result] :
         {std::pair{0xFE00u, engine::kProcessOk}, {0xFE01u, engine::kProcessImageFailed}}) {
        enginetest::WriteBootHeader(program / "boot-limit.bin", offset);
        agent_.SetBootHeaderFilePath(C_CLString("boot-limit.bin"));
        EXPECT_EQ(Build({"DEV_INFO"}), result) << std::hex << offset;
    }
    // This file lies outside the fixture's folder and has to be removed by hand. The loop uses
    // EXPECT and not ASSERT, so a failed check does not skip the removal.
    fs::remove(program / "boot-limit.bin");
}

// The target program passes through steps in a fixed order: the code offset is cut from the front,
// the rest is checked against the code size and padded with 0xFF, and the security bits are set.
// Each case shows one step or one of its edges.
TEST_F(DownloadImage, TargetProgramPipeline) {
    struct Case {
        const char* what;
        std::string body;
        Bytes file;
        uint32_t result;
        std::vector<std::pair<uint32_t, uint8_t>> bytes;  // expected part bytes
        // Size of the part after the build. A refused case has 0 and must list no bytes, because
        // the check below indexes the part with them.
        uint32_t size;
    };
    Bytes thousand(1000, 0x42);
    Bytes offsetFile(0x101, 0x00);
    // The single byte behind an offset of 0x100. It must end up at position 0 of the part, with
    // 0xFF in the other 31 bytes.
    offsetFile.back() = 0x9C;
    Bytes secure(0x20, 0x00);
    // A byte that already has bits set, so the cases can tell setting bits from replacing the
    // byte. Bit position 3 gives 0xF0 | 0x08 = 0xF8, and position 8 stands for the whole byte,
    // 0xFF. At address 0x20 the 0x20-byte program has no such byte, and it stays unchanged.
    secure[0x10] = 0xF0;
    const std::string clocks = "[DeviceInfo]\nDefaultClockFreq=8\nReadClockFreq=8\n";
    const Case cases[] = {
        {"padded to the code size",
         clocks + "[CodeInfo]\nCodeSize=0x2000\n",
         thousand,
         0,
         {{0, 0x42}, {999, 0x42}, {1000, 0xFF}, {0x1FFF, 0xFF}},
         0x2000},
        {"longer than the code size: refused, never cut",
         clocks + "[CodeInfo]\nCodeSize=0x10\n",
         thousand,
         engine::kProcessBinaryFileLoadFailed,
         {},
         0},
        {"the code size once the offset is removed",
         clocks + "[CodeInfo]\nCodeSize=0x20\nStandAloneCodeOffset=0x100\n",
         Bytes(0x120, 0x42),
         0,
         {{0x1F, 0x42}},
         0x20},
        {"no longer than the offset",
         clocks + "[CodeInfo]\nCodeSize=0x20\nStandAloneCodeOffset=0x100\n",
         Bytes(0x100, 0),
         engine::kProcessInternalFailed,
         {},
         0},
        {"one byte after the offset",
         clocks + "[CodeInfo]\nCodeSize=0x20\nStandAloneCodeOffset=0x100\n",
         offsetFile,
         0,
         {{0, 0x9C}, {1, 0xFF}},
         0x20},
        {"security bit 3",
         clocks + "SecurityEnable=1\n[SecurityInfo]\nSecurityAddress=0x10\nSecurityBitPos=3\n"
                  "[CodeInfo]\nCodeSize=0x20\n",
         secure,
         0,
         {{0x10, 0xF8}},
         0x20},
        {"security byte",
         clocks + "SecurityEnable=1\n[SecurityInfo]\nSecurityAddress=0x10\nSecurityBitPos=8\n"
                  "[CodeInfo]\nCodeSize=0x20\n",
         secure,
         0,
         {{0x10, 0xFF}},
         0x20},
        {"security address outside",
         clocks + "SecurityEnable=1\n[SecurityInfo]\nSecurityAddress=0x20\n"
                  "SecurityBitPos=8\n[CodeInfo]\nCodeSize=0x20\n",
         secure,
         0,
         {{0x1F, 0x00}},
         0x20},
        {"a body whose code size was refused",
         clocks + "[CodeInfo]\nCodeSize=0x40000000\n",
         thousand,
         engine::kProcessBodyFileLoadFailed,
         {},
         0},
    };
    Slot(1, "TARGET_BIN");
    for (const Case& c : cases) {
        Select(c.body);
        // Set again for every case, as a new body has just been selected.
        agent_.SetProgramAction(1);
        enginetest::WriteBytes(folder_ / "program.bin", c.file);
        agent_.SetFilePath((folder_ / "program.bin").c_str());
        ASSERT_EQ(Build({"TARGET_BIN"}), c.result) << c.what;
        const Bytes part = Part("TARGET_BIN");
        // The agent is shared by the cases, so a size of 0 after a refusal also shows that the
        // part of the previous case was dropped. ASSERT keeps the indexing below within the part.
        ASSERT_EQ(part.size(), c.size) << c.what;
        for (const auto& [at, value] : c.bytes) {
            EXPECT_EQ(part[at], value) << c.what << " at " << at;
        }
    }
}

// An HDB file that does not decode is no image: the firmware, a part file and the target program
// made of one are refused with their part's load failure, never written as container bytes. So is
// a file that only names itself an HDB file: one whose first byte was changed, or only "RIFF".
TEST_F(DownloadImage, DamagedHdbFilesAreRefusedByTheirParts) {
    // A program longer than the code size is refused with the same code as one that fails to load.
    // The code size 0x2000 is twice the 0x1000-byte image, so length is not what refuses it.
    Select(
        "[DeviceInfo]\nDeviceName=NOPE\nDefaultClockFreq=8\nReadClockFreq=8\n[CodeInfo]\nCodeSize=0x2000\n");
    enginetest::WriteBytes(folder_ / "image.bin", fwtest::Pattern(0x1000, 3));
    const std::string hdb = folder_ / "damaged.hdb";
    ASSERT_EQ(common_.SaveToHDBFile(hdb.c_str(), (folder_ / "image.bin").c_str(), "NOPE"), 1);
    // The good container is read into memory first, because each case below overwrites the file at
    // the same path.
    const Bytes whole = fwtest::ReadBytes(hdb);
    Bytes renamed = whole;
    renamed[0] = 'S';
    struct Case {
        const char* what;
        Bytes file;
    };
    const Case cases[] = {
        {"cut short", Bytes(whole.begin(), whole.end() - 60)},
        {"its first byte changed", renamed},
        {"cut to its first four bytes", Bytes(whole.begin(), whole.begin() + 4)},
    };
    // All three parts read the same file, so one rewrite per case is enough to test every loader.
    agent_.SetStandardFirmwareFilePath(hdb.c_str());
    agent_.SetConfigurationData0FilePath(hdb.c_str());
    agent_.SetFilePath(hdb.c_str());
    agent_.SetProgramAction(1);
    Slot(0, "FIRMWARE");
    Slot(1, "CONFIG_DATA0");
    Slot(2, "TARGET_BIN");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enginetest::WriteBytes(hdb, c.file);
        EXPECT_EQ(Build({"FIRMWARE"}), engine::kProcessFirmwareLoadFailed);
        EXPECT_EQ(Build({"CONFIG_DATA0"}), engine::kProcessConfigDataLoadFailed);
        EXPECT_EQ(Build({"TARGET_BIN"}), engine::kProcessBinaryFileLoadFailed);
        EXPECT_TRUE(Part("TARGET_BIN").empty());
    }
}

// A body that stores images bit-reversed: a program read without a working copy (a plain file or
// an HDB file, as a configuration file brings them) is reversed by the build; the working copy of
// an opened file already is, and is taken as it is.
TEST_F(DownloadImage, BitReverseBodiesGetTheReversedProgram) {
    Select(
        "[DeviceInfo]\nDefaultClockFreq=8\nReadClockFreq=8\nSupportBitReverse=1\n[CodeInfo]\nCodeSize=4\n");
    // The bits are reversed within each byte and the order of the bytes stays: 0x12 is 00010010
    // and becomes 01001000, or 0x48. Four bytes fill the code size exactly, so no padding mixes
    // in.
    const Bytes program = {0x01, 0x80, 0x0F, 0x12};
    const Bytes reversed = {0x80, 0x01, 0xF0, 0x48};
    enginetest::WriteBytes(folder_ / "program.bin", program);
    ASSERT_EQ(
        common_.SaveToHDBFile((folder_ / "program.hdb").c_str(), (folder_ / "program.bin").c_str(), "X"), 1);
    Slot(1, "TARGET_BIN");
    agent_.SetProgramAction(1);
    struct Case {
        const char* what;
        std::string file, working;
        Bytes part;
    };
    const std::string copy = folder_ / "working.wmp";
    const Case cases[] = {
        {"a plain program file", folder_ / "program.bin", "", reversed},
        {"an HDB program file", folder_ / "program.hdb", "", reversed},
        {"the working copy of an opened file", folder_ / "program.bin", copy, program},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the working copy set by the previous case before the next program file is set.
        agent_.SetTempFilePath(C_CLString());
        if (!c.working.empty()) {
            // The copy gets the unreversed bytes on purpose. The part must equal them, which shows
            // that the build took the copy untouched; a second reversal would give the other
            // pattern.
            enginetest::WriteBytes(c.working, program);
        }
        agent_.SetFilePath(c.file.c_str());
        agent_.SetTempFilePath(c.working.c_str());
        ASSERT_EQ(Build({"TARGET_BIN"}), 0u);
        EXPECT_EQ(Part("TARGET_BIN"), c.part);
    }
    agent_.SetTempFilePath(C_CLString());
    // The reversal must happen on the data in memory and never be written back to the user's file.
    EXPECT_EQ(fwtest::ReadBytes(folder_ / "program.bin"), program) << "the program file stays as it was";
}

TEST_F(DownloadImage, ProgramChecksAndCRCsReachTheDeviceInformation) {
    // "abcd" against the checksum vectors, DEV_INFO built before the program it describes.
    enginetest::WriteBytes(folder_ / "abcd.bin", enginetest::BytesOf("abcd"));
    Slot(1, "DEV_INFO");
    Slot(2, "TARGET_BIN");
    // Each verify mode selects a different CRC over the same four bytes. The code size is 4 as
    // well, so no filler enters the CRC or the sum.
    const std::pair<int, uint32_t> modes[] = {
        {3, 0x05B711CF}, {4, 0xCB552106}, {5, 0x4E217857}, {6, 0xED82CD11}};
    for (const auto& [mode, crc] : modes) {
        Select(
            "[DeviceInfo]\nDefaultClockFreq=8\nReadClockFreq=8\n[CodeInfo]\nCodeSize=4\n"
            "[FusewrightInfo]\nScribe2VerifyMode=" +
            std::to_string(mode) + "\n");
        agent_.SetProgramAction(1);
        agent_.SetFilePath((folder_ / "abcd.bin").c_str());
        // The last argument 0 leaves word 207 clear in the stored record, so the 1 found there
        // later must come from the build.
        ASSERT_EQ(process_.GenerateDeviceInformation(nullptr, nullptr, 0, 512, 0), 0u);
        ASSERT_EQ(Build({"DEV_INFO", "TARGET_BIN"}), 0u);
        const Bytes dev = Part("DEV_INFO");
        ASSERT_EQ(dev.size(), 1536u);
        const tagDownloadInfo info = tagDownloadInfo::Load(dev.data() + 512);
        EXPECT_EQ(info.dwCRCProgram, crc) << mode;
        // With security off, the secured program is the same bytes and has the same CRC.
        EXPECT_EQ(info.dwCRCProgramSecured, crc) << mode;  // no security bit
        // 97 + 98 + 99 + 100 = 394, or 0x18A, so word 105 holds 0x8A and word 106 holds 0x01.
        const uint32_t sum = 'a' + 'b' + 'c' + 'd';
        EXPECT_EQ(base::LoadLe16(dev.data() + 2 * 105), sum & 0xFF);
        EXPECT_EQ(base::LoadLe16(dev.data() + 2 * 106), sum >> 8);
        EXPECT_EQ(base::LoadLe16(dev.data() + 2 * 207), 1);  // the build's mode flag
        // The table's sum describes the updated part.
        uint32_t devSum = 0;
        for (uint8_t b : dev)
            devSum += b;
        // DEV_INFO comes first in the image but receives the CRCs of a later part, so its table
        // sum has to be taken after that update. A sum taken earlier would not match these bytes.
        EXPECT_EQ(tagAppPartEntry::Load(Part("APPHEADER").data(), 1).dwCheckSum, devSum);
    }
}

TEST_F(DownloadImage, UploadRunBuildsNeitherLimitNorSerialNumbers) {
    // The serial bytes lie inside the body's code area.
    Select("[DeviceInfo]\nDefaultClockFreq=8\nReadClockFreq=8\n[CodeInfo]\nCodeSize=0x200\n");
    ASSERT_EQ(process_.GenerateDeviceInformation(nullptr, nullptr, 0, 512, 0), 0u);
    Slot(1, "DEV_INFO");
    Slot(2, "PROGRAM_LIMIT");
    Slot(3, "SERIAL_NUMBER");
    agent_.SetProgramAction(1);
    agent_.SetSerialNumber(4, 0, 0x100, 4, 2, agenttest::List({"0012A0FF", "00000001"}), 1, 0);
    agent_.SetProgramTimeLimit(9, 1);
    // The ordinary run goes first, so the upload run also has to drop the limit and serial parts
    // that it left in the agent.
    for (const bool upload : {false, true}) {
        agent_.SetUploadAction(upload ? 1 : 0);
        ASSERT_EQ(Build({"DEV_INFO", "PROGRAM_LIMIT", "SERIAL_NUMBER"}), 0u) << upload;
        const tagDownloadInfo info = tagDownloadInfo::Load(Part("DEV_INFO").data() + 512);
        if (upload) {
            EXPECT_TRUE(Part("PROGRAM_LIMIT").empty());
            EXPECT_TRUE(Part("SERIAL_NUMBER").empty());
            EXPECT_EQ(tagAppPartEntry::Load(Part("APPHEADER").data(), 3).dwSectorCount, 0u);
            EXPECT_EQ(info.byActionBits & 1, 0);
            EXPECT_EQ(info.dwProgramLimitCount, 0u);
            EXPECT_EQ(info.dwSerialCount, 0u);
        } else {
            EXPECT_EQ(Part("PROGRAM_LIMIT").size(), 262144u);
            // Each number is stored lowest byte first: 0012A0FF becomes FF A0 12 00, and the
            // second number follows directly.
            EXPECT_EQ(Part("SERIAL_NUMBER"), (Bytes{0xFF, 0xA0, 0x12, 0x00, 0x01, 0x00, 0x00, 0x00}));
            EXPECT_EQ(info.byActionBits & 1, 1);
            EXPECT_EQ(info.dwProgramLimitCount, 9u);
            EXPECT_EQ(info.dwSerialCount, 2u);
            EXPECT_EQ(info.bySerialLength, 4);
            EXPECT_EQ(info.dwSerialStartAddress, 0x100u);
        }
    }
    // A serial number of the wrong length fails the image.
    agent_.SetUploadAction(0);
    // Seven hex digits, where a serial number of four bytes takes eight.
    agent_.SetSerialNumber(4, 0, 0x100, 4, 2, agenttest::List({"0012A0F"}), 1, 0);
    EXPECT_EQ(Build({"SERIAL_NUMBER"}), engine::kProcessSerialNumberPartFailed);
}

TEST(DownloadInfoRecord, StoresAtItsOffsetsAndLoadsBack) {
    tagDownloadInfo r;
    r.dwProgramLimitCount = 0x01020304;
    r.wADTrimThreshold = 0x0A00;
    // The last pair of the array. A pair takes 8 bytes, so with index 7 at offset 288 the array
    // starts at 288 - 56 = 232.
    r.HardwareCheckSums[7] = {0x11111111, 0x22222222};
    r.dwCRCProgramReservedSecured = 0xCAFEF00D;
    uint8_t bytes[engine::kDownloadInfoSize];
    r.Store(bytes);
    EXPECT_EQ(base::LoadLe32(bytes), 0x01020304u);
    EXPECT_EQ(base::LoadLe16(bytes + 146), 0x0A00);
    // These two bytes were not set above, so Store must write 0xFF for them and not 0.
    EXPECT_EQ(bytes[200], 0xFF);
    EXPECT_EQ(bytes[201], 0xFF);
    EXPECT_EQ(base::LoadLe32(bytes + 288), 0x11111111u);
    EXPECT_EQ(base::LoadLe32(bytes + 292), 0x22222222u);
    // The last field: offset 348 plus 4 bytes ends the record at 352.
    EXPECT_EQ(base::LoadLe32(bytes + 348), 0xCAFEF00Du);
    uint8_t again[engine::kDownloadInfoSize];
    // A field that Load skipped or read from the wrong place would make the second copy differ
    // from the first.
    tagDownloadInfo::Load(bytes).Store(again);
    EXPECT_EQ(Bytes(bytes, bytes + sizeof bytes), Bytes(again, again + sizeof again));
    // The pair holds the hundredths first and the whole volts second.
    EXPECT_EQ(engine::VoltagePair("5.25"), (std::array<uint8_t, 2>{25, 5}));
    // Rounds to hundredths and carries into the volts: 2.999 becomes 3.00, not 2.99.
    EXPECT_EQ(engine::VoltagePair("2.999"), (std::array<uint8_t, 2>{0, 3}));
    EXPECT_EQ(engine::VoltagePair(""), (std::array<uint8_t, 2>{0, 0}));
}

}  // namespace
