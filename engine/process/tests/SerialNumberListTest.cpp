// The serial-number list reader on list files laid out the way the generator writes them, and on
// hand-made files for the rules the generator never breaks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/agent/FusewrightAgent.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/WriterProcess.h"
#include "engine/testing/EngineTestSupport.h"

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
                                                   &out.actualSize, &out.version, &serials, &failed);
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

    serials.push_back("2");
    serials.push_back("not hex");
    const Loaded over = Load(GeneratorList(32, 0, 1, 32, serials));
    EXPECT_EQ(over.result, kRefused);
    EXPECT_TRUE(over.serials.empty());
    EXPECT_EQ(over.failed, (std::vector<std::string>{"not hex"}));  // kept on a refusal too

    const Loaded missing = LoadPath(folder_ / "absent.csv");
    EXPECT_EQ(missing.result, kRefused);
    EXPECT_TRUE(missing.serials.empty());
    EXPECT_TRUE(missing.failed.empty());
    EXPECT_EQ(missing.length, -7);
}

}  // namespace
