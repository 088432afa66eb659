// Process result texts: table entries alone or with the code line, every other code through the
// writer's texts with the code line, and the process-wide object.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/process/ProcessErrorText.h"

namespace {

struct TextCase {
    uint32_t code;
    std::string text;
};

TEST(ProcessErrorText, TableCodesAndWriterCodesGetTheirForm) {
    const C_ProcessErrorText texts;
    const TextCase cases[] = {
        {0, "No Error"},
        {0xA000000A, "Fail to load serial number file."},
        {0xA0000010, "Fusewright is not connected."},
        {0xA0000006, "Fail to do \"Read Setting\"."},
        {0xA0000200, "Write Command (0x2A) Fail.\nError code: 0xA0000200"},
        {0xA0000120, "Fail to read the configuration file.\nError code: 0xA0000120"},
        {0xAFFFFFFF, "Fusewright internal is failed, please check!\nError code: 0xAFFFFFFF"},
        {0xA0000301, "Password is failed, please check."},
        // Not in the table: the writer agent's text with the code line.
        {17, "Device is not opened.\nError code: 0x00000011"},
        {10, "Device type is not supported or device is not connected.\nError code: 0x0000000A"},
        {0xA0000104, "Error Code = -1610612476\nError code: 0xA0000104"},
        {0xA000000D, "Error Code = -1610612723\nError code: 0xA000000D"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(std::string(texts.GetProcessErrorString(c.code)), c.text) << std::hex << c.code;
    }
}

TEST(ProcessErrorText, LastMadeObjectIsTheProcessWideOneUntilItGoes) {
    {
        const C_ProcessErrorText first;
        EXPECT_EQ(C_ProcessErrorText::Instance(), &first);
        {
            const C_ProcessErrorText second;
            EXPECT_EQ(C_ProcessErrorText::Instance(), &second);
        }
        // Never left pointing at a destroyed object.
        EXPECT_EQ(C_ProcessErrorText::Instance(), nullptr);
    }
    EXPECT_EQ(C_ProcessErrorText::Instance(), nullptr);
}

}  // namespace
