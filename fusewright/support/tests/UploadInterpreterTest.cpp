// The upload and verify interpreters over memory: every range against its buffer, the data and
// the sink, at the boundary and one past it.
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "engine/base/ResultCodes.h"
#include "fusewright/support/ScriptAction.h"
#include "fusewright/support/UploadInterpreter.h"
#include "fusewright/support/VerifyInterpreter.h"

namespace {

using fusewright::ActionScript;
using fusewright::MemorySink;
using fusewright::MemorySource;
using fusewright::ScriptAction;
using fusewright::UploadInterpreter;
using fusewright::VerifyInterpreter;
using Bytes = std::vector<uint8_t>;

// The result expected when an upload action's range or buffer is refused; the verify interpreter
// returns it too, for a fill past the last size.
constexpr uint32_t kUpload = engine::kProcessPartOutsideImage;
constexpr uint32_t kCompare = engine::kProcessCompareFailed;

// One action by its line code, numbers from p0.
ScriptAction A(const char* code, std::initializer_list<uint32_t> numbers) {
    static const std::map<std::string, std::string> names = {
        {"CB", "C_WriterActionCreateBuffer"}, {"RO", "C_WriterActionReadOTP"},
        {"RF", "C_WriterActionReadFile"},     {"FB", "C_WriterActionFillBuffer"},
        {"WF", "C_WriterActionWriteFile"},    {"VB", "C_WriterActionVerifyBuffer"},
        {"DB", "C_WriterActionDeleteBuffer"}, {"SO", "C_WriterActionProgramOTP"},
    };
    ScriptAction action;
    // at() throws for a code that is not in the table, so a typing error in a case does not turn
    // into an action that is skipped.
    action.name = names.at(code);
    int i = 0;
    for (uint32_t n : numbers) {
        // The numbers fill p from the front without a check, so a case must not give more of them
        // than p has elements.
        action.p[i++] = n;
    }
    return action;
}

Bytes Counting(size_t size, uint8_t first = 0) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        // The cast wraps at 256, so the pattern repeats in longer buffers.
        bytes[i] = static_cast<uint8_t>(first + i);
    }
    return bytes;
}

// Runs short scripts on 16 bytes read back from the chip and compares the result code and
// everything that reached the sink.
TEST(UploadInterpreterTest, RangesAreCheckedAtTheirBoundaries) {
    constexpr uint32_t kStart = 0x100;  // chip address of the first byte read back
    // The bytes 0x40 to 0x4F stand for the chip addresses 0x100 to 0x10F, so a byte's value tells
    // its address.
    const Bytes data = Counting(16, 0x40);
    struct Case {
        const char* what;
        ActionScript actions;
        uint32_t result;
        Bytes output;
    };
    // In the first case the new buffer holds 0xFF. The read puts 0x44 to 0x47 at offsets 2 to 5
    // and the fill puts 0x5A at 6 and 7. The first write places all 8 bytes at file offset 1, and
    // the second puts buffer byte 2, 0x44, at offset 0. In the wrapping case 0xFFFFFFFF + 1 is 0
    // in 32 bits, so a sum of that width would look in range.
    const Case cases[] = {
        {"read, fill and write",
         // The second write goes back over the gap the first left (zeros, as in a file).
         {A("CB", {0, 8}), A("RO", {0, kStart + 4, 4, 2}), A("FB", {0, 6, 2, 0x5A}), A("WF", {0, 1, 8, 0}),
          A("WF", {0, 0, 1, 2})},
         0,
         {0x44, 0xFF, 0xFF, 0x44, 0x45, 0x46, 0x47, 0x5A, 0x5A}},
        {"whole buffer and data end exactly",
         {A("CB", {0, 16}), A("RO", {0, kStart, 16, 0}), A("WF", {0, 0, 16, 0})},
         0,
         data},
        {"buffer range one past", {A("CB", {0, 8}), A("RO", {0, kStart, 5, 4})}, kUpload, {}},
        {"data range one past", {A("CB", {0, 32}), A("RO", {0, kStart + 1, 16, 0})}, kUpload, {}},
        {"address below the chip start", {A("CB", {0, 8}), A("RO", {0, kStart - 1, 1, 0})}, kUpload, {}},
        {"length that wraps 32 bits", {A("CB", {0, 8}), A("RO", {0, kStart, 0xFFFFFFFF, 1})}, kUpload, {}},
        {"fill one past", {A("CB", {0, 8}), A("FB", {0, 4, 5, 0})}, kUpload, {}},
        {"write from past the buffer", {A("CB", {0, 8}), A("WF", {0, 0, 2, 7})}, kUpload, {}},
        {"write the sink refuses", {A("CB", {0, 8}), A("WF", {0, 0xFFFFFFF0, 8, 0})}, kUpload, {}},
        {"buffer too large", {A("CB", {0, UploadInterpreter::kMaxBufferSize + 1})}, kUpload, {}},
        {"read before any buffer", {A("RO", {0, kStart, 1, 0})}, kUpload, {}},
        {"fill before any buffer", {A("FB", {0, 0, 1, 0})}, kUpload, {}},
        {"write after delete", {A("CB", {0, 8}), A("DB", {0}), A("WF", {0, 0, 1, 0})}, kUpload, {}},
        {"other classes are skipped",
         {A("SO", {1, 2, 3}), A("CB", {0, 1}), A("WF", {0, 0, 1, 0})},
         0,
         {0xFF}},
        {"failure ends the list",
         {A("CB", {0, 2}), A("FB", {0, 0, 3, 0}), A("WF", {0, 0, 2, 0})},
         kUpload,
         {}},
        {"no actions", {}, 0, {}},
    };
    for (const Case& c : cases) {
        // A new sink for each case, since its bytes are compared as a whole; the limit of 1024 is
        // what refuses the write at 0xFFFFFFF0.
        MemorySink sink(1024);
        EXPECT_EQ(
            UploadInterpreter(data.data(), static_cast<uint32_t>(data.size()), kStart).Run(c.actions, sink),
            c.result)
            << c.what;
        // Also holds for the failing cases, where nothing may have been written.
        EXPECT_EQ(sink.Bytes(), c.output) << c.what;
    }
}

TEST(VerifyInterpreterTest, IndexesBuffersAndRangesAreChecked) {
    Bytes compare = Counting(32), uploaded = Counting(32);
    // The two files differ in this one byte, so a comparison of 0x10 bytes from the start still
    // succeeds and a longer one stops at offset 0x10.
    compare[0x10] = 0x12;
    uploaded[0x10] = 0x34;
    // Both files into buffers 0 and 1, then the comparison of the given range.
    const auto compareRange = [](uint32_t at, uint32_t length) {
        // RF reads the compare file and RO the uploaded one. VB takes the two buffer indexes, an
        // offset into each and the length.
        return ActionScript{A("CB", {0, 32}), A("CB", {1, 32}), A("RF", {0, 0, 32, 0}),
                            A("RO", {1, 0, 32, 0}), A("VB", {0, 1, at, at, length})};
    };
    struct Case {
        const char* what;
        ActionScript actions;
        uint32_t result;
        std::string message;
    };
    // Buffer indexes end at 9, so 10 is refused by each action that takes one here. The "last
    // size" is that of the buffer created last: 1 + 4 is past 4, and so is 2 + 3. In the last case
    // the file gives 32 of the 40 bytes asked for, which is no failure; bytes 32 to 39 keep the
    // 0xFF of a new buffer and match the filled ones.
    const Case cases[] = {
        {"equal before the difference", compareRange(0, 0x10), 0, ""},
        {"first difference", compareRange(0, 32), kCompare,
         "Verify fail, Offset: 0x00000010, Data1: 0x12, Data2: 0x34"},
        {"compare range one past", compareRange(1, 32), kCompare, ""},
        {"create index 10", {A("CB", {10, 4})}, kCompare, ""},
        {"create too large", {A("CB", {0, VerifyInterpreter::kMaxBufferSize + 1})}, kCompare, ""},
        {"read file index 10", {A("CB", {0, 4}), A("RF", {10, 0, 1, 0})}, kCompare, ""},
        {"read file into a missing buffer", {A("CB", {0, 4}), A("RF", {3, 0, 1, 0})}, kCompare, ""},
        {"read past the last size", {A("CB", {0, 4}), A("RO", {0, 0, 4, 1})}, kCompare, ""},
        {"read before any buffer", {A("RO", {0, 0, 1, 0})}, kCompare, ""},
        // Buffer 0 is smaller than the last size: its own size decides.
        {"read past its own buffer", {A("CB", {0, 4}), A("CB", {1, 8}), A("RO", {0, 0, 8, 0})}, kCompare, ""},
        {"fill past the last size", {A("CB", {0, 4}), A("FB", {0, 2, 3, 0})}, kUpload, ""},
        {"fill a missing buffer", {A("CB", {0, 4}), A("FB", {9, 0, 1, 0})}, kCompare, ""},
        {"verify index 10", {A("CB", {0, 4}), A("VB", {10, 0, 0, 0, 1})}, kCompare, ""},
        {"verify with buffer B 10", {A("CB", {0, 4}), A("VB", {0, 10, 0, 0, 1})}, kCompare, ""},
        {"verify a deleted buffer",
         {A("CB", {0, 4}), A("CB", {1, 4}), A("DB", {1}), A("VB", {0, 1, 0, 0, 1})},
         kCompare,
         ""},
        {"delete index 10", {A("DB", {10})}, kCompare, ""},
        {"short file leaves 0xFF",
         {A("CB", {0, 40}), A("CB", {1, 40}), A("FB", {1, 32, 8, 0xFF}), A("RF", {0, 0, 40, 0}),
          A("RO", {1, 0, 32, 0}), A("VB", {0, 1, 32, 32, 8})},
         0,
         ""},
    };
    for (const Case& c : cases) {
        MemorySource compareFile(compare), uploadedFile(uploaded);
        // Filled beforehand to show that a run clears the message even when it has no difference
        // to report.
        std::string message = "stale";
        EXPECT_EQ(VerifyInterpreter().Run(c.actions, compareFile, uploadedFile, &message), c.result)
            << c.what;
        EXPECT_EQ(message, c.message) << c.what;
    }
}

// A source that cannot be read.
class BrokenSource final : public fusewright::ByteSource {
public:
    // A negative count means the read failed, unlike a short count, which merely leaves the rest
    // of the buffer as it was.
    int64_t ReadAt(uint64_t, uint8_t*, uint32_t) override { return -1; }
};

TEST(VerifyInterpreterTest, UnreadableFileFailsTheCompare) {
    BrokenSource broken;
    MemorySource fine(Counting(4));
    const ActionScript readBoth = {A("CB", {0, 4}), A("RF", {0, 0, 4, 0}), A("RO", {0, 0, 4, 0})};
    // The broken source takes each role in turn, so both reading actions are covered. The last
    // run, with readable files, shows that the script itself is in order, and a null message
    // pointer is accepted throughout.
    EXPECT_EQ(VerifyInterpreter().Run(readBoth, broken, fine, nullptr), kCompare);
    EXPECT_EQ(VerifyInterpreter().Run(readBoth, fine, broken, nullptr), kCompare);
    EXPECT_EQ(VerifyInterpreter().Run(readBoth, fine, fine, nullptr), 0u);
}

}  // namespace
