// The action engine without a writer: the context's buffers and progress, the progress adaptor,
// and the memory and file actions run as short action lists on a context, as a body's sections
// run them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/actions/WriterActionContext.h"
#include "engine/actions/WriterActionFactory.h"
#include "engine/actions/WriterActionProgress.h"
#include "engine/base/ResultCodes.h"
#include "engine/testing/EngineTestSupport.h"

// Turns action lines into actions and runs them on a context without a writer, checking result
// codes, buffer bytes, file contents, progress percents and reported mismatches. RunLines creates
// an action for each line through the factory and executes it on one shared context, so a buffer
// made by an early line is there for the later ones. RecordingProgress sits behind the context as
// its callback and keeps what it is told. This comparison lets gtest compare whole lists of
// mismatch records; it stands in the global namespace beside the struct because std::vector finds
// it there by argument-dependent lookup.
inline bool operator==(const tagProgressErrorInfo& a, const tagProgressErrorInfo& b) {
    return a.dwKind == b.dwKind && a.dwAddress == b.dwAddress && a.byActual == b.byActual &&
           a.byExpected == b.byExpected;
}

namespace {

using enginetest::Bytes;

// Records progress and mismatches; answers 1 (stop) to one chosen percent, a fixed answer otherwise.
class RecordingProgress final : public I_ProgressCallback {
public:
    // The percent is stored before the answer is chosen, so a run that is stopped still shows the
    // percent at which it stopped.
    int32_t SetProgressPos(int32_t i32Percent) override {
        percents.push_back(i32Percent);
        // The chosen percent wins over the fixed answer.
        return i32Percent == stopAt ? 1 : answer;
    }
    // Copies the record, because the caller's one need not outlive the call.
    void ReportError(tagProgressErrorInfo* pRecord) override { records.push_back(*pRecord); }
    void SetProgressText(const char* /*pszText*/) override {}

    // No line in these tests reports a negative percent, so -1 means that no stop is requested.
    int32_t stopAt = -1;
    int32_t answer = 0;
    std::vector<int32_t> percents;
    std::vector<tagProgressErrorInfo> records;
};

// Runs the lines in order on the context; the first result that is not 0 ends the list.
int32_t RunLines(const std::vector<std::string>& lines, C_WriterActionContext& context) {
    // Later lines do not run after a failure, so the recorded percents also show how far a list
    // came.
    for (const std::string& line : lines) {
        const auto action = engine::CreateWriterAction(line.c_str());
        EXPECT_NE(action, nullptr) << line;
        // EXPECT_NE does not leave the function, so this check keeps a null action from being
        // executed; -9999 is a result that no case expects.
        if (!action) {
            return -9999;
        }
        const int32_t result = action->Execute(nullptr, &context);
        if (result != 0) {
            return result;
        }
    }
    return 0;
}

// Action lines count buffers from 1 and the context counts slots from 0, hence the number - 1. A
// missing buffer gives an empty vector.
Bytes BufferBytes(const C_WriterActionContext& context, uint32_t number) {
    const uint8_t* data = context.GetBuffer(number - 1);
    return data != nullptr ? Bytes(data, data + context.GetBufferSize(number - 1)) : Bytes();
}

TEST(WriterActionContext, BuffersAreCheckedBySlotSizeAndRange) {
    C_WriterActionContext context(nullptr, nullptr, 1, nullptr, nullptr);
    // Slot 16 is out of range and size 0 is no buffer; a slot already in use is refused and not
    // replaced.
    EXPECT_FALSE(context.CreateBuffer(16, 10));
    EXPECT_FALSE(context.CreateBuffer(0, 0));
    EXPECT_TRUE(context.CreateBuffer(0, 10));
    EXPECT_FALSE(context.CreateBuffer(0, 10));
    // A new buffer is filled with 0xFF, which the blank check scripts further down rely on.
    EXPECT_EQ(BufferBytes(context, 1), Bytes(10, 0xFF));
    EXPECT_EQ(context.GetBufferSize(0), 10u);

    EXPECT_NE(context.InBuffer(0, 0, 10), nullptr);
    // An empty range may start right at the end (10 + 0 = 10), but not one byte later.
    EXPECT_NE(context.InBuffer(0, 10, 0), nullptr);
    EXPECT_EQ(context.InBuffer(0, 1, 10), nullptr);
    EXPECT_EQ(context.InBuffer(0, 11, 0), nullptr);
    EXPECT_EQ(context.InBuffer(0, 0xFFFFFFFF, 2), nullptr);  // wraps to 1 in 32 bits
    // The same wrap with the large number as the length: 2 + 0xFFFFFFFF is also 1 in 32 bits, so a
    // 32-bit sum would let it through.
    EXPECT_EQ(context.InBuffer(0, 2, 0xFFFFFFFF), nullptr);
    // A missing buffer has no valid range, not even an empty one at offset 0.
    EXPECT_EQ(context.InBuffer(1, 0, 0), nullptr);
    EXPECT_EQ(context.GetBuffer(16), nullptr);

    EXPECT_TRUE(context.DeleteBuffer(1));  // empty slot
    EXPECT_FALSE(context.DeleteBuffer(16));
    EXPECT_TRUE(context.DeleteBuffer(0));
    EXPECT_EQ(context.GetBuffer(0), nullptr);
    EXPECT_EQ(context.GetBufferSize(0), 0u);
}

// A body's line names the size: one above the bound is refused before any memory is taken, with
// the action's failure and without a progress report; the bound itself is still given.
TEST(WriterActionContext, CreateBufferKeepsToTheLargestSize) {
    const uint32_t most = C_WriterActionContext::kMaxBufferSize;
    const struct {
        std::string line;
        int32_t result;
        uint32_t size;
    } cases[] = {
        {"CB,1,0xFFFFFFFF,10", engine::kActionNoBuffer, 0},
        {"CB,16," + std::to_string(most + 1) + ",10", engine::kActionNoBuffer, 0},
        {"CB,3," + std::to_string(most) + ",10", 0, most},
    };
    for (const auto& c : cases) {
        RecordingProgress progress;
        C_WriterActionContext context(nullptr, nullptr, 1, nullptr, &progress);
        EXPECT_EQ(RunLines({c.line}, context), c.result) << c.line;
        uint32_t total = 0;
        // The sum over every slot shows that a refused line has not left a buffer under some other
        // number.
        for (uint32_t slot = 0; slot < C_WriterActionContext::kBufferCount; ++slot) {
            total += context.GetBufferSize(slot);
        }
        EXPECT_EQ(total, c.size) << c.line;
        // The percent is reported after the work is done, so a refused line must stay silent.
        EXPECT_EQ(progress.percents.size(), c.result == 0 ? 1u : 0u) << c.line;
    }
}

TEST(WriterActionContext, ProgressAnswersAndFailedChips) {
    C_WriterActionContext silent(nullptr, nullptr, 0x0F, nullptr, nullptr);
    // Without a callback nobody can ask for a stop, so the answer is 0, yet the percent is still
    // kept.
    EXPECT_EQ(silent.SetProgress(30), 0);
    EXPECT_EQ(silent.GetProgress(), 30);

    RecordingProgress progress;
    C_WriterActionContext context(nullptr, nullptr, 0x0F, nullptr, &progress);
    // An answer of 1 is a stop request and becomes 86, the result that ends an action list; the
    // other answers pass through unchanged.
    for (const auto& [answer, expected] :
         std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 86}, {2, 2}, {-1, -1}}) {
        progress.answer = answer;
        EXPECT_EQ(context.SetProgress(5), expected) << "answer " << answer;
    }

    // The context was made for the chips in 0x0F, so 0x33 is cut to 0x03. The return value covers
    // the chips of this call alone, while GetFailedMask collects them over the calls.
    EXPECT_EQ(context.AddFailedChips(0x33), 0x03u);
    EXPECT_EQ(context.AddFailedChips(0x04), 0x04u);
    EXPECT_EQ(context.GetFailedMask(), 0x07u);
}

TEST(WriterActionProgress, MapsACommandsPercentOntoTheActionsSlice) {
    RecordingProgress progress;
    C_WriterActionContext context(nullptr, nullptr, 1, nullptr, &progress);
    context.SetProgress(40);
    // The slice begins at the context's present percent, 40, and ends at 60, so 50 percent of the
    // command is 40 + 20 x 0.5 = 50.
    C_WriterActionProgress adaptor(&context, 60);
    adaptor.SetProgressPos(0);
    adaptor.SetProgressPos(50);
    adaptor.SetProgressPos(100);
    EXPECT_EQ(progress.percents, (std::vector<int32_t>{40, 40, 50, 60}));

    // Downwards the half is still added before truncating toward zero: 70 + trunc(-1.65 + 0.5) = 69.
    context.SetProgress(70);
    C_WriterActionProgress down(&context, 65);
    down.SetProgressPos(33);
    EXPECT_EQ(context.GetProgress(), 69);

    progress.stopAt = 50;
    // The context stands at 69 by now, but the adaptor kept its start of 40 from construction. It
    // therefore reports 50 again, which is now the stop percent, and hands the 86 back to the
    // command.
    EXPECT_EQ(adaptor.SetProgressPos(50), 86);
    tagProgressErrorInfo record{2, 0x10, 1, 2};
    // Mismatches go through the adaptor to the context's callback with their address unchanged.
    adaptor.ReportError(&record);
    ASSERT_EQ(progress.records.size(), 1u);
    EXPECT_EQ(progress.records[0].dwAddress, 0x10u);
}

// One action list on a fresh context: its result, the mismatches reported, the progress values
// and the first buffer's bytes afterwards.
struct Script {
    const char* name;
    std::vector<std::string> lines;
    // The first result that is not 0, or 0 when every line ran.
    int32_t result;
    std::vector<tagProgressErrorInfo> records;
    std::vector<int32_t> percents;
    Bytes buffer1 = {};  // empty: not checked
    int32_t stopAt = -1;
};

// gtest finds this by argument-dependent lookup and prints the name of a failing case instead of
// its raw bytes.
void PrintTo(const Script& script, std::ostream* os) {
    *os << script.name;
}

// Works on its own copy; the index must lie inside the vector.
Bytes WithByte(Bytes bytes, size_t at, uint8_t value) {
    bytes[at] = value;
    return bytes;
}

// A mismatch address is the base plus the index counted from the checked range's start.
// "BC,1,8,8,0xFF,0x40,5" meets the byte at 9, index 1, and reports 0x41. "VB,1,2,0,4,8,0x200,50"
// compares buffer 1 from 0 with buffer 2 from 4; the byte at 7 of buffer 2 is index 3, so 0x203. A
// line that fails does not report its own percent, which is why those lists end early.
const Script kScripts[] = {
    {"blank check of a fresh buffer passes",
     {"CB,1,16,10", "BC,1,0,16,0xFF,0x1000,20"},
     0,
     {},
     {10, 20},
     Bytes(16, 0xFF)},
    {"blank check reports the first other byte at base plus index",
     {"CB,1,16,10", "FB,1,5,1,0,15", "BC,1,0,16,0xFF,0x1000,20"},
     81,
     {{1, 0x1005, 0x00, 0xFF}},
     {10, 15},
     WithByte(Bytes(16, 0xFF), 5, 0x00)},
    {"blank check counts the index from its start offset",
     {"CB,1,16,0", "FB,1,9,1,0x12,0", "BC,1,8,8,0xFF,0x40,5"},
     81,
     {{1, 0x41, 0x12, 0xFF}},
     {0, 0}},
    {"verify of equal ranges passes", {"CB,1,8,0", "CB,2,8,0", "VB,1,2,0,0,8,0,50"}, 0, {}, {0, 0, 50}},
    {"verify reports source and read-back bytes of the first difference",
     {"CB,1,8,0", "CB,2,12,0", "FB,2,7,1,0x5A,0", "VB,1,2,0,4,8,0x200,50"},
     83,
     {{2, 0x203, 0xFF, 0x5A}},
     {0, 0, 0}},
    {"a stop request at the final percent gives 86",
     {"CB,1,8,0", "CB,2,8,0", "VB,1,2,0,0,8,0,50"},
     86,
     {},
     {0, 0, 50},
     {},
     50},
    {"fill sets its range only",
     {"CB,1,6,0", "FB,1,2,3,0x1A5,0"},
     0,
     {},
     {0, 0},
     {0xFF, 0xFF, 0xA5, 0xA5, 0xA5, 0xFF}},
    {"length 0 fills and compares nothing",
     {"CB,1,4,0", "FB,1,0,0,0,1", "BC,1,4,0,0,0,2", "VB,1,1,4,0,0,0,3"},
     0,
     {},
     {0, 1, 2, 3},
     Bytes(4, 0xFF)},
    {"set bit 7 on 0x00 gives 0x80",
     {"CB,1,2,0", "FB,1,0,2,0,0", "SB,1,1,7,1,9"},
     0,
     {},
     {0, 0, 9},
     {0x00, 0x80}},
    {"clear bit 7 on 0xFF gives 0x7F", {"CB,1,2,0", "SB,1,0,7,0,9"}, 0, {}, {0, 9}, {0x7F, 0xFF}},
    {"creating an existing buffer fails", {"CB,1,8,0", "CB,1,8,0"}, -101, {}, {0}},
    {"creating buffer 0 fails", {"CB,0,8,0"}, -101, {}, {}},
    {"creating a buffer of size 0 fails", {"CB,3,0,0"}, -101, {}, {}},
    {"deleting an empty buffer succeeds", {"DB,4,7"}, 0, {}, {7}},
    {"deleting buffer 17 fails", {"DB,17,7"}, -101, {}, {}},
    {"a stop request after a delete gives 86", {"DB,4,7"}, 86, {}, {7}, {}, 7},
    {"a buffer that was deleted is missing", {"CB,2,8,0", "DB,2,1", "FB,2,0,1,0,2"}, -101, {}, {0, 1}},
    {"fill of a missing buffer fails", {"FB,5,0,1,0,1"}, -101, {}, {}},
    {"blank check of buffer 0 fails", {"BC,0,0,1,0xFF,0,1"}, -101, {}, {}},
    {"verify with one missing buffer fails", {"CB,1,8,0", "VB,1,9,0,0,8,0,1"}, -101, {}, {0}},
    {"fill past the end is refused", {"CB,1,16,0", "FB,1,15,2,0,1"}, -101, {}, {0}, Bytes(16, 0xFF)},
    {"a range that wraps in 32 bits is refused", {"CB,1,16,0", "BC,1,0xFFFFFFFF,2,0xFF,0,1"}, -101, {}, {0}},
    {"verify with its second range past the end is refused",
     {"CB,1,8,0", "CB,2,4,0", "VB,1,2,0,1,4,0,1"},
     -101,
     {},
     {0, 0}},
    {"set bit past the end is refused", {"CB,1,16,0", "SB,1,16,0,1,1"}, -101, {}, {0}},
    {"set bit 8 addresses no bit", {"CB,1,16,0", "SB,1,0,8,0,1"}, -101, {}, {0}, Bytes(16, 0xFF)},
};

class ActionScripts : public ::testing::TestWithParam<Script> {};

TEST_P(ActionScripts, RunOnAContextWithoutAWriter) {
    const Script& script = GetParam();
    RecordingProgress progress;
    progress.stopAt = script.stopAt;
    C_WriterActionContext context(nullptr, nullptr, 1, nullptr, &progress);
    EXPECT_EQ(RunLines(script.lines, context), script.result);
    EXPECT_EQ(progress.records, script.records);
    EXPECT_EQ(progress.percents, script.percents);
    // A script that leaves buffer1 out makes no statement about the bytes.
    if (!script.buffer1.empty()) {
        EXPECT_EQ(BufferBytes(context, 1), script.buffer1);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ActionScripts, ::testing::ValuesIn(kScripts), [](const auto& info) {
    std::string name;
    for (const char c : std::string(info.param.name)) {
        // gtest accepts only letters, digits and underscores here, so script names must still
        // differ after this replacement. The cast is needed because isalnum is undefined for
        // negative char values.
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
});

class FileActions : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return folder_ / name; }

    enginetest::TestFolder folder_{"engine-file-actions"};
    RecordingProgress progress_;
};

TEST_F(FileActions, ReadAndWriteMoveBlocksBetweenFilesAndBuffers) {
    enginetest::WriteBytes(Path("in.bin"), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    {
        // The context has a block of its own so that it is gone before out.bin is read back; bytes
        // still held in its output stream could otherwise be missing.
        C_WriterActionContext context(Path("in.bin").c_str(), Path("out.bin").c_str(), 1, nullptr,
                                      &progress_);
        // The first read takes 4 bytes at file offset 6 to buffer offset 2. The second has length
        // 0 at the buffer's end and changes nothing. The write takes 5 bytes from buffer offset 1,
        // the 0xFF and 6 to 9, to file offset 3.
        EXPECT_EQ(RunLines({"CB,1,8,0", "RF,1,6,4,2,10", "RF,1,0,0,8,11", "WF,1,3,5,1,20"}, context), 0);
        EXPECT_EQ(BufferBytes(context, 1), (Bytes{0xFF, 0xFF, 6, 7, 8, 9, 0xFF, 0xFF}));
        EXPECT_EQ(progress_.percents, (std::vector<int32_t>{0, 10, 11, 20}));
    }
    // The block lands at its file offset; the bytes before it are zero.
    EXPECT_EQ(enginetest::ReadFile(Path("out.bin")), std::string("\0\0\0\xFF\x06\x07\x08\x09", 8));
}

TEST_F(FileActions, FailuresAreCheckedInOrderBufferFilePositionTransfer) {
    enginetest::WriteBytes(Path("in.bin"), {1, 2, 3, 4});
    struct Case {
        const char* line;
        bool input, output;
        int32_t result;
    };
    // The line with 9 bytes breaks two rules, as the buffer holds 8 and the file 4. It gets the
    // buffer's code, which shows that the buffer is checked before the file's length.
    const Case cases[] = {
        {"RF,2,0,1,0,1", true, true, -101},   // no buffer before no file
        {"RF,1,0,1,0,1", false, false, 259},  // no input file
        {"WF,1,0,1,0,1", true, false, 259},   // no output file
        {"RF,1,2,4,0,1", true, false, 260},   // past the end of the input file
        {"RF,1,0,9,0,1", true, false, -101},  // more than the buffer holds
        {"WF,1,0,2,7,1", true, true, -101},   // from past the buffer's end
        {"RF,1,4,0,8,1", true, false, 0},     // an empty read at the end of both
    };
    for (const Case& c : cases) {
        C_WriterActionContext context(c.input ? Path("in.bin").c_str() : nullptr,
                                      c.output ? Path("out.bin").c_str() : nullptr, 1, nullptr, nullptr);
        // Only buffer 1 exists, so a line naming buffer 2 meets a missing one.
        ASSERT_TRUE(context.CreateBuffer(0, 8));
        EXPECT_EQ(RunLines({c.line}, context), c.result) << c.line;
    }

    // A file that cannot be opened leaves the context without it.
    C_WriterActionContext missing(Path("absent.bin").c_str(), (folder_ / "no-folder/out.bin").c_str(), 1,
                                  nullptr, nullptr);
    EXPECT_EQ(missing.GetInputFile(), nullptr);
    EXPECT_EQ(missing.GetOutputFile(), nullptr);
}

TEST_F(FileActions, PositioningOnAStreamFails) {
    // A named pipe opens for reading but cannot be positioned.
    const std::string fifo = Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    FILE* writer = nullptr;
    // Opening one end of a named pipe blocks until the other end is opened. The write end is
    // therefore opened on a second thread while the context's constructor opens the read end; on
    // one thread the test would hang.
    std::thread opener([&] { writer = std::fopen(fifo.c_str(), "wb"); });
    C_WriterActionContext context(fifo.c_str(), nullptr, 1, nullptr, nullptr);
    // After the join the pointer set by the thread can be used here.
    opener.join();
    ASSERT_TRUE(context.CreateBuffer(0, 8));
    // 262 sets a failed positioning apart from a range past the end of the file, which gives 260.
    EXPECT_EQ(RunLines({"RF,1,4,1,0,1"}, context), 262);
    std::fclose(writer);
}

}  // namespace
