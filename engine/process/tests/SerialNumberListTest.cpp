// The serial-number list reader on list files laid out the way the generator writes them, and on
// hand-made files for the rules the generator never breaks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/agent/FusewrightAgent.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/WriterProcess.h"
#include "engine/testing/EngineTestSupport.h"
#include "platform/testing/ChangeAfterCheck.h"
#include "platform/testing/Deadline.h"
#include "platform/testing/MemoryBound.h"

namespace {

// A list file as the serial-number generator writes it: length, address, type, actual size and
// the list version 1001, then one serial number a line, each line ending with a line feed.
std::string GeneratorList(int length, uint32_t address, int type, int actualSize,
                          const std::vector<std::string>& serials) {
    char header[96];
    std::snprintf(header, sizeof header, "%d\n%X\n%d\n%d\n%d\n", length, address, type, actualSize, 1001);
    std::string text = header;
    for (const std::string& serial : serials) {
        text += serial + "\n";
    }
    return text;
}

struct Loaded {
    uint32_t result = 0;
    int32_t length = -7;
    uint32_t address = 0xDEADBEEF;
    int32_t type = -7;
    int32_t actualSize = -7;
    uint32_t version = 0xDEADBEEF;
    std::vector<std::string> serials;
    std::vector<std::string> failed;
    uint64_t failedLeftOut = 99;
};

class SerialNumberList : public enginetest::NoLeftoversTest {
protected:
    Loaded Load(const std::string& content) {
        enginetest::WriteFile(folder_ / "list.csv", content);
        return LoadPath(folder_ / "list.csv");
    }
    Loaded LoadPath(const std::string& path) {
        Loaded out;
        // Stale entries show that both lists are emptied first.
        TextList serials;
        TextList failed;
        serials.Add(C_CLString("stale"));
        failed.Add(C_CLString("stale"));
        out.result = process_.LoadSerialNumberFile(C_CLString(path), &out.length, &out.address, &out.type,
                                                   &out.actualSize, &out.version, &serials, &failed,
                                                   &out.failedLeftOut);
        out.serials = enginetest::Texts(serials);
        out.failed = enginetest::Texts(failed);
        return out;
    }

    enginetest::TestFolder folder_{"serial-list"};
    C_FusewrightAgent agent_;
    CFusewrightCommon common_;
    C_WriterProcess process_{nullptr, &agent_, &common_};
};

constexpr uint32_t kRefused = 0xA000000A;

TEST_F(SerialNumberList, GeneratorFileLoadsWithPaddingAndRejectedLines) {
    const Loaded l =
        Load(GeneratorList(4, 0x1F000, 1, 4, {"1A2B", "123456789", "12G4", "", "0012A0ff", "1 2"}));
    EXPECT_EQ(l.result, 0u);
    EXPECT_EQ(l.length, 4);
    EXPECT_EQ(l.address, 0x1F000u);
    EXPECT_EQ(l.type, 1);
    EXPECT_EQ(l.actualSize, 4);
    EXPECT_EQ(l.version, 0x1001u);  // the generator's 1001 is read as hexadecimal
    EXPECT_EQ(l.serials, (std::vector<std::string>{"00001A2B", "0012A0ff"}));
    EXPECT_EQ(l.failed, (std::vector<std::string>{"123456789", "12G4", "", "1 2"}));
}

TEST_F(SerialNumberList, CrLfFileReadsLikeTheLfFile) {
    const Loaded lf = Load(GeneratorList(2, 0x20, 0, 2, {"AB", "12345", "7"}));
    std::string crlf;
    for (char c : GeneratorList(2, 0x20, 0, 2, {"AB", "12345", "7"})) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    const Loaded l = Load(crlf);
    EXPECT_EQ(l.result, 0u);
    EXPECT_EQ(l.address, lf.address);
    EXPECT_EQ(l.version, lf.version);
    EXPECT_EQ(l.serials, lf.serials);
    EXPECT_EQ(l.failed, lf.failed);
    EXPECT_EQ(l.serials, (std::vector<std::string>{"00AB", "0007"}));
}

TEST_F(SerialNumberList, HeaderRulesRefuseOrKeepValues) {
    struct Case {
        const char* what;
        std::string content;
        uint32_t result;
        int32_t length;
        uint32_t address;
        int32_t actualSize;
    };
    const Case cases[] = {
        {"length 3", "3\n100\n0\n1\n1001\nAABBCC\n", kRefused, 3, 0xDEADBEEF, -7},
        {"length 0", "0\n100\n0\n0\n1001\n", kRefused, 0, 0xDEADBEEF, -7},
        {"negative length", "-4\n100\n0\n1\n1001\n", kRefused, -4, 0xDEADBEEF, -7},
        {"length beyond the 8-bit field", "256\n100\n0\n1\n1001\n12\n", kRefused, 256, 0xDEADBEEF, -7},
        {"huge length", "1073741824\n100\n0\n1\n1001\n1\n", kRefused, 1073741824, 0xDEADBEEF, -7},
        {"largest length", "128\n100\n0\n1\n1001\n", 0, 128, 0x100, 1},
        {"actual size above the length", "4\n100\n0\n5\n1001\n", kRefused, 4, 0x100, 5},
        {"actual size equal to the length", "4\n100\n0\n4\n1001\n", 0, 4, 0x100, 4},
        {"prefixed address keeps the value", "4\n0x1000\n0\n4\n1001\n", 0, 4, 0xDEADBEEF, 4},
        {"decimal with blanks and sign", "  +8\n100\n0\n 2\n1001\n", 0, 8, 0x100, 2},
        {"fewer than five lines", "2\n1A0\n", 0, 2, 0x1A0, -7},
        {"empty file", "", 0, -7, 0xDEADBEEF, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Loaded l = Load(c.content);
        EXPECT_EQ(l.result, c.result);
        EXPECT_EQ(l.length, c.length);
        EXPECT_EQ(l.address, c.address);
        EXPECT_EQ(l.actualSize, c.actualSize);
        EXPECT_TRUE(l.serials.empty());
    }
}

TEST_F(SerialNumberList, BudgetOfDigitsAndMissingFile) {
    // 1,572,864 / 64 = 24,576 serial numbers of 32 bytes.
    std::vector<std::string> serials(24576, "1");
    const Loaded full = Load(GeneratorList(32, 0, 1, 32, serials));
    EXPECT_EQ(full.result, 0u);
    ASSERT_EQ(full.serials.size(), 24576u);
    EXPECT_EQ(full.serials.back(), std::string(63, '0') + "1");

    // The serial number past the budget refuses the file and ends the read: the rejected line
    // before it is kept, the one after it is never read.
    serials.push_back("not hex");
    serials.push_back("2");
    serials.push_back("never read");
    const Loaded over = Load(GeneratorList(32, 0, 1, 32, serials));
    EXPECT_EQ(over.result, kRefused);
    EXPECT_TRUE(over.serials.empty());
    EXPECT_EQ(over.failed, (std::vector<std::string>{"not hex"}));  // kept on a refusal too

    const Loaded missing = LoadPath(folder_ / "absent.csv");
    EXPECT_EQ(missing.result, kRefused);
    EXPECT_TRUE(missing.serials.empty());
    EXPECT_TRUE(missing.failed.empty());
    EXPECT_EQ(missing.length, -7);

    // A fifo in the list's place is refused at once, not waited for.
    const std::string fifo = folder_ / "fifo.csv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(fwtest::AnswersWithin(5, [&] { return LoadPath(fifo).result == kRefused; }));
}

// The list read is the file that passed the check: what is put in its place afterwards is never
// opened, and what is added to it afterwards is not read.
TEST_F(SerialNumberList, TheListReadIsTheFileThatWasChecked) {
    const std::string path = folder_ / "list.csv";
    fwtest::ExpectReadsOnlyTheCheckedFile(
        path, [&] { enginetest::WriteFile(path, GeneratorList(2, 0, 1, 2, {"AB", "CD"})); },
        [&] {
            const Loaded l = LoadPath(path);
            return l.result == 0 && l.serials == std::vector<std::string>{"00AB", "00CD"};
        });
}

// No line of a list is longer than a serial number of the longest length: a longer one refuses the
// file as soon as it is seen, before it is held whole.
TEST_F(SerialNumberList, ALineLongerThanAnyListHoldsRefusesTheFile) {
    const std::string longest(C_WriterProcess::kMaxSerialLineLength, 'A');
    struct Case {
        const char* what;
        std::string content;
        uint32_t result;
    };
    const Case cases[] = {
        {"the longest serial number", GeneratorList(128, 0, 1, 1, {longest}), 0},
        {"the longest with a carriage return", "128\r\n0\r\n1\r\n1\r\n1001\r\n" + longest + "\r\n", 0},
        {"the longest as the last line without a line end", "128\n0\n1\n1\n1001\n" + longest, 0},
        {"one character more", GeneratorList(128, 0, 1, 1, {longest + "A"}), kRefused},
        {"one more in a list of a short length", GeneratorList(2, 0, 1, 1, {"12", longest + "A"}), kRefused},
        {"a long header line", std::string(300, ' ') + "4\n", kRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Loaded l = Load(c.content);
        EXPECT_EQ(l.result, c.result);
        EXPECT_EQ(l.serials.size(), c.result == 0 ? 1u : 0u);
    }

    // A file of 6 GB holding one line after its header (sparse: zeros on disk cost nothing).
    const std::filesystem::path huge = folder_ / "huge.csv";
    enginetest::WriteFile(huge, "2\n0\n0\n2\n1001\n");
    std::filesystem::resize_file(huge, uint64_t{6} << 30);
    const auto load = [&] {
        const Loaded l = LoadPath(huge);
        return l.result == kRefused && l.length == 2 && l.serials.empty() && l.failed.empty();
    };
    EXPECT_EXIT(fwtest::ExitWithinMemory(load, 64), ::testing::ExitedWithCode(0), "");
}

// The rejected lines handed out for the message stop at a small number; the rest are counted.
TEST_F(SerialNumberList, RejectedLinesAreKeptUpToABoundAndCounted) {
    const int kept = C_WriterProcess::kMaxFailedLinesKept;
    for (const int rejected : {kept, kept + 1, 5 * kept}) {
        SCOPED_TRACE(rejected);
        std::vector<std::string> lines = {"0001"};
        for (int i = 0; i < rejected; ++i) {
            lines.push_back("G" + std::to_string(i));
        }
        lines.push_back("0002");
        const Loaded l = Load(GeneratorList(2, 0, 1, 2, lines));
        EXPECT_EQ(l.result, 0u);
        EXPECT_EQ(l.serials, (std::vector<std::string>{"0001", "0002"}));
        ASSERT_EQ(l.failed.size(), static_cast<size_t>(kept));
        EXPECT_EQ(l.failed.front(), "G0");
        EXPECT_EQ(l.failed.back(), "G" + std::to_string(kept - 1));
        EXPECT_EQ(l.failedLeftOut, static_cast<uint64_t>(rejected - kept));
    }
}

}  // namespace
