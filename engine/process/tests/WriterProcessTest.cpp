// The writer process's shared services: part files plain and HDB-wrapped, the part-file checksum
// with the body's security bit, serial bytes as texts and the extension-export record file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/agent/FusewrightAgent.h"
#include "engine/base/DownloadImage.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/hdb/QVHeaderBinFile.h"
#include "engine/process/WriterProcess.h"
#include "engine/testing/AgentTestSupport.h"
#include "engine/testing/EngineTestSupport.h"

namespace {

using enginetest::Bytes;

// The tests call C_WriterProcess without a writer agent, since part files, checksums, blank
// images, serial texts, package headers and body lookups need no connected writer. The first
// fixture writes small files to a test folder, passes them through the process and compares the
// bytes, sums and agent fields that result. The agent is the shared state: the checksum takes the
// body from it, while the blank image and the package header store their results there. The second
// fixture builds a body from text and checks which address ranges its action lists yield for a
// given window. Output variables often start with a stale value, to show whether a call overwrites
// or keeps them.
class WriterProcessServices : public enginetest::NoLeftoversTest {
protected:
    // Copies the loaded part into a vector and checks that a null buffer comes with size 0. A
    // missing file and an empty one both give an empty vector, so isNull is the only way to tell
    // them apart.
    Bytes LoadPart(const std::string& path, bool* isNull = nullptr) {
        uint32_t size = 0xDEAD;
        const auto buffer = process_.LoadPartFile(C_CLString(path), &size);
        if (isNull != nullptr) {
            *isNull = buffer == nullptr;
        }
        if (buffer == nullptr) {
            EXPECT_EQ(size, 0u);
            return {};
        }
        return Bytes(buffer.get(), buffer.get() + size);
    }

    enginetest::TestFolder folder_{"writer-process"};
    C_FusewrightAgent agent_;
    CFusewrightCommon common_;
    C_WriterProcess process_{nullptr, &agent_, &common_};
};

TEST_F(WriterProcessServices, PartFilePlainWrappedEmptyAndMissing) {
    const Bytes image{0x10, 0x00, 0xFF, 0x7E, 0x42};
    enginetest::WriteBytes(folder_ / "part.bin", image);
    EXPECT_EQ(LoadPart(folder_ / "part.bin"), image);

    C_QVHeaderBinFile saver;
    saver.GetHeader().SetBodyName("PART");
    saver.SetBinFilePath((folder_ / "part.bin").c_str());
    // Save reports success with 1, unlike the process calls here, which return 0.
    ASSERT_EQ(saver.Save((folder_ / "part.hdb").c_str(), 1), 1);
    EXPECT_EQ(LoadPart(folder_ / "part.hdb"), image);  // the decoded copy is removed (fixture)

    bool isNull = true;
    enginetest::WriteBytes(folder_ / "empty.bin", {});
    EXPECT_TRUE(LoadPart(folder_ / "empty.bin", &isNull).empty());
    // An empty file is a valid part with a buffer of size 0. A missing file or an empty path gives
    // a null buffer.
    EXPECT_FALSE(isNull);
    LoadPart(folder_ / "absent.bin", &isNull);
    EXPECT_TRUE(isNull);
    LoadPart("", &isNull);
    EXPECT_TRUE(isNull);
}

// The sum covers the smaller of the code size and the file length. With security enabled, the
// security bit is counted as set if its byte lies within that range, whatever the file holds.
TEST_F(WriterProcessServices, ChecksumSetsTheSecurityBitAndStaysInsideTheFile) {
    struct Case {
        const char* what;
        const char* body;
        Bytes file;
        uint32_t sum;
        int32_t reverse = 0;
    };
    // The address, position and code size are passed as text so that a case can use hexadecimal,
    // as the 0x100 code size does.
    const auto body = [](int enable, const char* address, const char* bit, const char* codeSize) {
        return std::string("[DeviceInfo]\nSecurityEnable=") + std::to_string(enable) +
               "\n[SecurityInfo]\nSecurityAddress=" + address + "\nSecurityBitPos=" + bit +
               "\n[CodeInfo]\nCodeSize=" + codeSize + "\n";
    };
    // The table keeps only c_str() pointers into these strings, so they must be named objects that
    // outlive it; a temporary would leave a dangling pointer.
    const std::string byteSet = body(1, "2", "8", "4");
    const std::string bit3 = body(1, "2", "3", "4");
    const std::string bit0 = body(1, "2", "0", "4");
    const std::string off = body(0, "2", "8", "4");
    const std::string longCode = body(1, "2", "8", "0x100");
    const std::string farSecurity = body(1, "0x40", "8", "4");
    const std::string shortCode = body(1, "3", "8", "2");
    // In the last case the reversal comes first: 01 02 7E 04 becomes 80 40 7E 20, then bit 0 turns
    // 7E into 7F and the sum is 0x15F. Setting the bit before reversing would give 0xFE for that
    // byte. With code size 2 only 1 + 2 is summed, and the security byte at address 3 falls
    // outside.
    const Case cases[] = {
        {"bit 8 sets the whole byte", byteSet.c_str(), {1, 2, 0x7F, 4}, 1 + 2 + 0xFF + 4},
        {"a set bit stays", bit3.c_str(), {1, 2, 0xFF, 4}, 1 + 2 + 0xFF + 4},
        {"bit 0", bit0.c_str(), {1, 2, 0x7E, 4}, 1 + 2 + 0x7F + 4},
        {"security off", off.c_str(), {1, 2, 0x7F, 4}, 1 + 2 + 0x7F + 4},
        {"code size beyond the file", longCode.c_str(), {1, 2, 0x7F}, 1 + 2 + 0xFF},
        {"security byte beyond the file", farSecurity.c_str(), {1, 2, 0x7F, 4}, 1 + 2 + 0x7F + 4},
        {"only the code size counts", shortCode.c_str(), {1, 2, 0x7F, 4}, 1 + 2},
        // The bytes as a body that stores images bit-reversed takes them, its security bit set in
        // those bytes.
        {"bit-reversed", bit0.c_str(), {0x01, 0x02, 0x7E, 0x04}, 0x80 + 0x40 + 0x7F + 0x20, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto info = agenttest::MakeBody(c.body);
        agent_.SetBodyInfo(info.get(), 1, 1);
        enginetest::WriteBytes(folder_ / "part.bin", c.file);
        uint32_t sum = 0xDEAD;
        EXPECT_EQ(process_.GetPartFileChecksum(C_CLString(folder_ / "part.bin"), &sum, c.reverse), 0u);
        EXPECT_EQ(sum, c.sum);
        EXPECT_EQ(enginetest::ReadFile(folder_ / "part.bin").size(), c.file.size());  // the file is untouched
        // The body belongs to this pass of the loop and is destroyed at its end, so the agent must
        // let go of it first.
        agent_.SetBodyInfo(nullptr, 1, 1);
    }
    uint32_t sum = 0xDEAD;
    // A missing file is not reported as an error: the result is 0 and the sum is set to 0.
    EXPECT_EQ(process_.GetPartFileChecksum(C_CLString(folder_ / "absent.bin"), &sum), 0u);
    EXPECT_EQ(sum, 0u);
}

// The erased program of a run without a program file: an image no writer can hold is refused
// before a byte of it is made, and the agent keeps what it had.
TEST_F(WriterProcessServices, BlankImageIsRefusedAboveTheApplicationArea) {
    // A recognisable checksum is set first, so that a refused call which touched the agent would
    // show.
    agent_.SetBinFileCheckSum(0x1234);
    const std::vector<std::string> before = enginetest::PrivateTempEntries();
    // The second size is a single byte over the application area. A refusal is an empty path, with
    // no new temporary entry.
    for (const uint32_t size :
         {uint32_t{0x40000000}, static_cast<uint32_t>(engine::kApplicationAreaSize + 1)}) {
        EXPECT_EQ(C_WriterProcess::UseBlankImage(agent_, size), "") << size;
        EXPECT_EQ(enginetest::PrivateTempEntries(), before) << size;
        EXPECT_EQ(agent_.GetBinFileCheckSum(), 0x1234u);
        EXPECT_EQ(agent_.GetTempFilePath(), "");
    }

    const std::string path = C_WriterProcess::UseBlankImage(agent_, 16);
    ASSERT_NE(path, "");
    EXPECT_EQ(enginetest::ReadFile(path), std::string(16, '\xFF'));
    // Sixteen erased bytes add up to 16 * 0xFF = 0xFF0, and the agent receives this sum together
    // with the path.
    EXPECT_EQ(agent_.GetBinFileCheckSum(), 16u * 0xFF);
    EXPECT_EQ(agent_.GetTempFilePath(), path);
    agent_.SetTempFilePath(C_CLString());
}

// Each group of bytes is turned round: 78 56 34 12 becomes "12345678". Ten bytes at length 4 give
// two texts, and the two left over are dropped.
TEST_F(WriterProcessServices, SerialBytesBecomeTextsMostSignificantFirst) {
    const uint8_t data[] = {0x78, 0x56, 0x34, 0x12, 0xFF, 0xA0, 0x12, 0x00, 0xEE, 0xEE};
    TextList list;
    list.Add(C_CLString("stale"));
    EXPECT_EQ(process_.BytesToHexList(data, sizeof data, 4, list), 0u);
    EXPECT_EQ(enginetest::Texts(list), (std::vector<std::string>{"12345678", "0012A0FF"}));
    // The list still holds two texts from the call before, so an empty list shows that length 0
    // clears it too. Three bytes are less than one group of four and give no text.
    process_.BytesToHexList(data, sizeof data, 0, list);
    EXPECT_TRUE(enginetest::Texts(list).empty());
    process_.BytesToHexList(data, 3, 4, list);
    EXPECT_TRUE(enginetest::Texts(list).empty());
}

// The record is always 2,048 bytes in the file. Loading needs at least that many and fails with
// 0xA0000120 otherwise.
TEST_F(WriterProcessServices, PackageHeaderFileRoundTripsThroughTheAgent) {
    tagExtensionExportInfo fresh;
    // Filling with 0x55 first proves that the initialisation writes the whole record: five bytes
    // of tag and version, none of them 0, and 2,043 zeros.
    fresh.fill(0x55);
    InitPackageHeader(fresh);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(fresh.data()), 5), std::string("QVMP\x03", 5));
    EXPECT_EQ(std::count(fresh.begin(), fresh.end(), 0), 2048 - 5);

    const std::string path = folder_ / "package.bin";
    // The old file is longer than the record, so a tail left behind would show in the size.
    enginetest::WriteFile(path, std::string(4096, 'x'));  // replaced, not overwritten in place
    EXPECT_EQ(process_.WritePackageHeaderFile(C_CLString(path)), 0u);
    const std::string written = enginetest::ReadFile(path);
    ASSERT_EQ(written.size(), 2048u);
    tagExtensionExportInfo expected = fresh;
    // Bytes 13 to 15 come out as 1 in the written file; everything else equals the freshly
    // initialised record.
    expected[13] = expected[14] = expected[15] = 1;
    EXPECT_EQ(written, std::string(expected.begin(), expected.end()));

    // Longer files give their first 2,048 bytes; tag and version are not looked at.
    std::string longer(3000, '\x07');
    enginetest::WriteFile(path, longer);
    EXPECT_EQ(process_.LoadPackageHeaderFile(C_CLString(path)), 0u);
    tagExtensionExportInfo got{};
    agent_.GetExtensionExportInfo(got);
    EXPECT_EQ(std::string(got.begin(), got.end()), longer.substr(0, 2048));

    // The short file holds 0x01 where the agent's record holds 0x07, so a partly copied record
    // would be noticed.
    enginetest::WriteFile(path, std::string(1024, '\x01'));
    EXPECT_EQ(process_.LoadPackageHeaderFile(C_CLString(path)), 0xA0000120u);
    EXPECT_EQ(process_.LoadPackageHeaderFile(C_CLString(folder_ / "absent.bin")), 0xA0000120u);
    agent_.GetExtensionExportInfo(got);
    EXPECT_EQ(std::string(got.begin(), got.end()), longer.substr(0, 2048));  // a failure keeps the record
}

}  // namespace

namespace {

// Ranges of a body's action lists. Other classes in a list are skipped; only a range wholly outside
// the window stops the walk.
class WriterProcessLookups : public ::testing::Test {
protected:
    using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

    // Turns the list into start and end pairs in list order. The end is inclusive: start 0x1000
    // with length 0x100 ends at 0x10FF.
    static Ranges Of(const C_CLElementArray<tagProgramAddressInfo>& list) {
        Ranges out;
        for (int i = 0; i < list.GetCount(); ++i) {
            out.emplace_back(list.GetAt(i).dwStartAddress, list.GetAt(i).dwEndAddress);
        }
        return out;
    }

    // In the blank check list the numbers after QB begin with start and length, so "QB,0,0x8000"
    // covers 0 to 0x7FFF. The DB entry between the two is there to be skipped.
    std::unique_ptr<C_WriterDaughterBoardInfo> body_ = agenttest::MakeBody(
        "[QuickOTPBlankCheck]\nActionCount=3\nAction00=QB,0,0x8000,50\nAction01=DB,1,60\n"
        "Action02=QB,0x8000,0x8000,100\n"
        // number 3 is the start, number 2 the length, number 4 the flag
        "[OTPProgram]\nActionCount=2\nAction00=SO,0,0x200,0x2000,0,50\nAction01=SO,0,0x100,0x1000,1,100\n"
        "[OTPS2Program]\nActionCount=1\nAction00=SO,0,0x80,0x3000,0,100\n"
        "[OTPCheckID]\nActionCount=2\nAction00=CD,0x10,0xABCD,7,0,50\nAction01=CD,0x20,0x1234,9,0,100\n"
        "[OTPSecurityCheck]\nActionCount=1\nAction00=QS,0x300,0x400,17\n");
    C_FusewrightAgent agent_;
    CFusewrightCommon common_;
    C_WriterProcess process_{nullptr, &agent_, &common_};
};

// Window 0x4000 to 0xBFFF cuts both ranges. Window 0x9000 to 0xBFFF gives nothing although the
// second range overlaps it, because the first, wholly outside, has already ended the walk; the
// order of the actions therefore matters.
TEST_F(WriterProcessLookups, QuickBlankCheckRangesAreClippedAndTheWalkStops) {
    struct Case {
        uint32_t start, end;
        Ranges ranges;
    };
    const Case cases[] = {
        {0x4000, 0xBFFF, {{0x4000, 0x7FFF}, {0x8000, 0xBFFF}}},
        {0x9000, 0xBFFF, {}},  // the first range lies below the window and stops the walk
        {0x0000, 0x3FFF, {{0x0000, 0x3FFF}}},
        {0x0000, 0xFFFFFFFF, {}},  // signed: the window ends at -1
    };
    for (const Case& c : cases) {
        C_CLElementArray<tagProgramAddressInfo> list;
        // The result is 1 even when no range is found, so a caller has to look at the list.
        EXPECT_EQ(process_.GetQuickBlankCheckInfo(c.start, c.end, body_.get(), list), 1);
        EXPECT_EQ(Of(list), c.ranges) << std::hex << c.start << ".." << c.end;
    }
}

// GetProgramOTPInfo takes only actions whose flag is 1. The InRange form takes them whatever the
// flag, and its last argument selects the OTPProgram list (0) or the OTPS2Program list (1).
TEST_F(WriterProcessLookups, ProgramOtpUsesTheFlagOnlyWhereAskedAndTheSecondList) {
    C_CLElementArray<tagProgramAddressInfo> list;
    process_.GetProgramOTPInfo(0, 0xFFFF, body_.get(), list);
    EXPECT_EQ(Of(list), (Ranges{{0x1000, 0x10FF}}));  // the action with flag 0 is ignored

    C_CLElementArray<tagProgramAddressInfo> inRange;
    process_.GetProgramOTPInfoInRange(0x1080, 0xFFFF, body_.get(), inRange, 0);
    // The ranges follow the order of the actions, not of the addresses. The second one is cut at
    // the window start, from 0x1000 to 0x1080.
    EXPECT_EQ(Of(inRange), (Ranges{{0x2000, 0x21FF}, {0x1080, 0x10FF}}));
    process_.GetProgramOTPInfoInRange(0, 0xFFFF, body_.get(), inRange, 1);  // appended
    EXPECT_EQ(Of(inRange), (Ranges{{0x2000, 0x21FF}, {0x1080, 0x10FF}, {0x3000, 0x307F}}));

    // A range near the top of the address space does not wrap into the window.
    const auto high = agenttest::MakeBody(
        "[OTPProgram]\nActionCount=2\nAction00=SO,0,0x20,0x7FFFFFF0,1,50\n"
        "Action01=SO,0,0x10,0x100,1,100\n");
    C_CLElementArray<tagProgramAddressInfo> top;
    // The first range would end at 0x7FFFFFF0 + 0x20 - 1 = 0x8000000F, which is negative as a
    // signed 32-bit number. It must be cut at 0x7FFFFFFF instead of being taken as lying below the
    // window.
    process_.GetProgramOTPInfo(0x7FFFFF00, 0x7FFFFFFF, high.get(), top);
    EXPECT_EQ(Of(top), (Ranges{{0x7FFFFFF0, 0x7FFFFFFF}}));
}

// The ID actions give an address and a body ID each, and the extra value keeps the third number of
// the last action, 9 and not 7.
TEST_F(WriterProcessLookups, CheckIdAndSecureCheckAndABodyWithoutActions) {
    C_CLElementArray<tagCheckIDInfo> ids;
    uint32_t extra = 0xDEAD;
    EXPECT_EQ(process_.GetCheckIDInfo(body_.get(), ids, &extra), 1);
    ASSERT_EQ(ids.GetCount(), 2);
    EXPECT_EQ(ids.GetAt(0).dwAddress, 0x10u);
    EXPECT_EQ(ids.GetAt(0).dwBodyID, 0xABCDu);
    EXPECT_EQ(ids.GetAt(1).dwAddress, 0x20u);
    EXPECT_EQ(ids.GetAt(1).dwBodyID, 0x1234u);
    EXPECT_EQ(extra, 9u);  // the last action's third number

    C_CLElementArray<tagProgramAddressInfo> secure;
    process_.GetQuickSecureCheckInfo(body_.get(), secure);
    // Start 0x300 and length 0x400 end at 0x6FF; the number 17 after them has no part in the
    // range.
    EXPECT_EQ(Of(secure), (Ranges{{0x300, 0x6FF}}));

    const auto empty = agenttest::MakeBody("[DeviceInfo]\nDeviceName=X\n");
    C_CLElementArray<tagProgramAddressInfo> none;
    process_.GetQuickBlankCheckInfo(0, 0xFFFF, empty.get(), none);
    // A null body is accepted and adds nothing, like a body without the list.
    process_.GetQuickSecureCheckInfo(nullptr, none);
    extra = 5;
    process_.GetCheckIDInfo(empty.get(), ids, &extra);
    EXPECT_TRUE(Of(none).empty());
    // Without actions the call leaves its outputs as they were: the two earlier IDs stay and the
    // extra value keeps its 5. A caller reusing these variables has to reset them itself.
    EXPECT_EQ(ids.GetCount(), 2);
    EXPECT_EQ(extra, 5u);
}

}  // namespace
