// Process result texts: table entries alone or with the code line, every other code through the
// writer's texts with the code line, and the process-wide object.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ProcessErrorText.h"

namespace {

struct TextCase {
    uint32_t code;
    std::string text;
};

TEST(ProcessErrorText, TableCodesAndWriterCodesGetTheirForm) {
    std::vector<int32_t> asked;
    const C_ProcessErrorText texts([&](int32_t code) {
        asked.push_back(code);
        return C_CLString(code == 17 ? "Device is not found." : "writer text");
    });
    const TextCase cases[] = {
        {0, "No Error"},
        {0xA000000A, "Fail to load serial number file."},
        {0xA0000010, "Fusewright is not connected."},
        {0xA0000006, "Fail to do \"Read Setting\"."},
        {0xA0000200, "Write Command (0x2A) Fail.\nError code: 0xA0000200"},
        {0xA0000120, "Fail to read the configuration file.\nError code: 0xA0000120"},
        {0xAFFFFFFF, "Fusewright internal is failed, please check!\nError code: 0xAFFFFFFF"},
        {0xA0000301, "Password is failed, please check."},
        // Not in the table: the writer's text with the code line.
        {17, "Device is not found.\nError code: 0x00000011"},
        {0xA0000104, "writer text\nError code: 0xA0000104"},
        {0xA000000D, "writer text\nError code: 0xA000000D"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(std::string(texts.GetProcessErrorString(c.code)), c.text) << std::hex << c.code;
    }
    EXPECT_EQ(asked, (std::vector<int32_t>{17, static_cast<int32_t>(0xA0000104), static_cast<int32_t>(0xA000000D)}));
}

TEST(ProcessErrorText, LastMadeObjectIsTheProcessWideOneUntilItGoes) {
    {
        const C_ProcessErrorText first([](int32_t) { return C_CLString("first"); });
        EXPECT_EQ(C_ProcessErrorText::Instance(), &first);
        {
            const C_ProcessErrorText second([](int32_t) { return C_CLString("second"); });
            EXPECT_EQ(C_ProcessErrorText::Instance(), &second);
            EXPECT_EQ(std::string(C_ProcessErrorText::Instance()->GetProcessErrorString(5)),
                      "second\nError code: 0x00000005");
        }
        // Never left pointing at a destroyed object.
        EXPECT_EQ(C_ProcessErrorText::Instance(), nullptr);
    }
    EXPECT_EQ(C_ProcessErrorText::Instance(), nullptr);
}

}  // namespace
