// The stepped long operations and the on-line process against the fake agent and a scripted
// writer: the step blocks sent, their time-outs, the pauses, the progress reported and the
// results. Expected blocks and reply layouts are written out by hand from the command tables.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "device/tests/FakeUsbAgent.h"
#include "device/tests/TestSupport.h"
#include "device/ProgressCallback.h"
#include "device/USBWriter.h"
#include "platform/base/ByteOrder.h"
#include "platform/testing/FakeClock.h"

namespace {

using Block = std::array<uint8_t, 16>;
using Bytes = std::vector<uint8_t>;
using Shown = std::vector<std::pair<std::string, int32_t>>;  // text, then position

// Plugged in as the second device behind "SN-OTHER", so the writer has to find it by its serial
// number and cannot simply take the first one.
constexpr char kSerial[] = "QV00A1B2";
// The on-line process returns this for its own failures: a step answered with the wrong echo, or
// polling that runs into the deadline. Codes of failed transfers are passed on as they are.
constexpr int32_t kOnlineFailed = static_cast<int32_t>(0xA0000007);
// Given for a finish index without a record, and also by records 0 and 12 of the result table.
constexpr int32_t kUnknownError = static_cast<int32_t>(0xAFFFFFFF);

// Step blocks: opcode 0xF8, sub-code, step number in byte 6.
constexpr Block kEraseSteps[] = {
    {},
    {0xF8, 0x18, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 'Q', 'V'},
    {0xF8, 0x18, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 'Q', 'V'},
    {0xF8, 0x18, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 'Q', 'V'},
};
// Row 0 is left blank so that the step number is the index. These blocks differ from the erase
// steps only in the sub-code, 0x33 instead of 0x18.
constexpr Block kOnlineSteps[] = {
    {},
    {0xF8, 0x33, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 'Q', 'V'},
    {0xF8, 0x33, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 'Q', 'V'},
    {0xF8, 0x33, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 'Q', 'V'},
};

// "1223": the blocks of those steps, in that order.
std::vector<Block> StepBlocks(const Block (&table)[4], const std::string& steps) {
    // Each character is a step number used directly as a table index, so only '1' to '3' make
    // sense; the table has four rows and nothing checks the range.
    std::vector<Block> blocks;
    for (char c : steps)
        blocks.push_back(table[c - '0']);
    return blocks;
}

std::string Repeat(char c, size_t n) {
    return std::string(n, c);
}

// What the scripted writer answers. Replies are 16 bytes; the 8-byte operations must ignore the
// rest (their start reply still carries pauses there).
struct StepScript {
    uint16_t polls = 0;                   // announced poll count
    uint16_t pollMs = 0;                  // time one poll may take
    uint16_t pauseMs = 0;                 // on-line: pause between polls
    uint16_t firstPauseMs = 0;            // on-line: pause before the first poll
    // Must not be empty: Answer computes size() - 1 to hold on to the last entry.
    std::vector<uint8_t> statuses = {0};  // status of poll n; the last one repeats
    int doneAt = 0;                       // the poll carrying the done mark; 0 none
    // 255 is the success index, so a script that does not mention a result ends well.
    uint16_t result = 255;                // finish index
    // Steps count from 1, so the default of 0 spoils no step.
    int badEchoStep = 0;                  // this step answers with badEcho
    uint16_t badEcho = 0;
};

void PutU16(Bytes& bytes, size_t at, uint16_t value) {
    // Replies are little-endian, for example 1500 is stored as DC 05. The caller makes sure that
    // at + 1 is still inside the buffer.
    base::StoreLe16(bytes.data() + at, value);
}

// A progress sink that records every report in order.
struct RecordingProgress final : I_ProgressCallback {
    // Texts and positions go into one list, so their order relative to each other is checked as
    // well as their values.
    std::vector<std::string> reports;
    int errors = 0;
    int32_t SetProgressPos(int32_t i32Percent) override {
        reports.push_back("pos " + std::to_string(i32Percent));
        return 0;
    }
    void ReportError(tagProgressErrorInfo*) override { ++errors; }
    void SetProgressText(const char* pszText) override { reports.push_back(std::string("text ") + pszText); }
};

// Expands each expected pair into two reports, text first and position second: {"Erase ...", 40}
// becomes "text Erase ..." and "pos 40". A poll that reported only one of them, or in the other
// order, would not match.
std::vector<std::string> Reports(const Shown& shown) {
    std::vector<std::string> reports;
    for (const auto& [text, pos] : shown) {
        reports.push_back("text " + text);
        reports.push_back("pos " + std::to_string(pos));
    }
    return reports;
}

// A fake clock that can also move on by itself at every tick-count reading, for scripts whose
// writer announces no pauses.
class TickingClock final : public platform::Clock {
public:
    int64_t PerformanceCounter() override { return inner.PerformanceCounter(); }
    int64_t PerformanceFrequency() override { return inner.PerformanceFrequency(); }
    // Time moves before the value is read, so each reading is msPerReading later than the one
    // before. With the default of 0 this is the plain fake clock.
    uint32_t TickCount() override {
        inner.Advance(msPerReading);
        return inner.TickCount();
    }
    platform::SystemTime LocalTime() override { return inner.LocalTime(); }

    // Public because the recording sleeper is attached to this clock directly; recorded waits and
    // tick counts then share one time line.
    platform::FakeClock inner;
    uint32_t msPerReading = 0;
};

// Points the settings file at a file of our own for one scope.
class ScopedSettings {
public:
    // Writes the lines under [Settings] and points the environment variable at the file. The
    // process id in the name keeps test processes running side by side from overwriting each
    // other's file.
    explicit ScopedSettings(const std::string& lines) {
        const char* previous = getenv("FUSEWRIGHT_SETTINGS_FILE");
        // An unset variable and one set to an empty text are kept apart, because the destructor
        // must unset the first and restore the second.
        previous_ = previous ? std::optional<std::string>(previous) : std::nullopt;
        path_ = std::filesystem::temp_directory_path() /
                ("stepped_settings_" + std::to_string(getpid()) + ".ini");
        // The temporary stream is closed at the end of this statement, so the content is on disk
        // before the variable names the file.
        std::ofstream(path_) << "[Settings]\n" << lines << "\n";
        setenv("FUSEWRIGHT_SETTINGS_FILE", path_.c_str(), 1);
    }
    // Puts the environment back before the file goes away. The error_code form of remove is used
    // because a missing file must not throw out of a destructor.
    ~ScopedSettings() {
        if (previous_)
            setenv("FUSEWRIGHT_SETTINGS_FILE", previous_->c_str(), 1);
        else
            unsetenv("FUSEWRIGHT_SETTINGS_FILE");
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }

private:
    std::optional<std::string> previous_;
    std::filesystem::path path_;
};

// Connects a real C_USBWriter to a fake agent that answers from the current StepScript, with time
// and sleeping faked too. A test calls Reset with a script, runs one operation, then compares the
// recorded blocks, time-outs and waits.
class SteppedTest : public testing::Test {
protected:
    void SetUp() override {
        writer.InnerAgentForTesting().AttachAgentForTesting(&agent);
        agent.plugged = {"SN-OTHER", kSerial};
        ASSERT_EQ(writer.GetFusewrightDeviceCount(), 2);
        // Replies are worked out at the time of each transfer, from the script then in force, so a
        // test may change the script between two operations.
        agent.reply = [this](const fake::Transfer& t) { return Answer(t); };
    }
    // Checks what must hold for each operation: 16-byte blocks ending in "QV", nothing left
    // unreleased, and each opened device closed exactly once. Only transfers since the last Reset
    // are seen here, as Reset empties that list.
    void TearDown() override {
        for (const auto& t : agent.transfers) {
            EXPECT_EQ(t.cdbLength, 16u);
            EXPECT_EQ(t.cdb[14], 'Q');
            EXPECT_EQ(t.cdb[15], 'V');
        }
        EXPECT_EQ(agent.Unreleased(), 0);
        for (size_t i = 0; i < agent.DeviceCount(); ++i)
            EXPECT_EQ(agent.Device(i)->closes, 1);
    }

    // Byte 6 of the block tells the step, and 0 there means a data command, which gets an all-zero
    // reply. The start reply holds the poll count at 0, the poll time at 2, the pause at 4 and the
    // first pause at 8; the echo of the step number sits at 6 in each reply.
    Bytes Answer(const fake::Transfer& t) {
        const uint8_t step = t.cdb[6];
        Bytes reply(16, 0);
        if (step == 1) {
            PutU16(reply, 0, script.polls);
            PutU16(reply, 2, script.pollMs);
            PutU16(reply, 4, script.pauseMs);
            PutU16(reply, 8, script.firstPauseMs);
        } else if (step == 2) {
            // Counted before use, so polls are numbered from 1 like doneAt. The count belongs to
            // one run, and Reset sets it back.
            ++pollsAnswered;
            // Poll n reads entry n - 1, held at the last one: with {0, 1} poll 1 gives 0, and
            // polls 2, 3 and later give 1.
            reply[0] = script.statuses[std::min<size_t>(pollsAnswered - 1, script.statuses.size() - 1)];
            // The done mark takes both bytes, 4 and 5, and is sent at this one poll only. A caller
            // that missed it would go on polling.
            if (pollsAnswered == script.doneAt)
                reply[4] = reply[5] = 0xE0;
        } else if (step == 3) {
            PutU16(reply, 0, script.result);
        }
        // The echo is 16 bits wide, so a script can spoil just the high byte: 0x0102 answers step
        // 2 with a matching low byte and must still be refused.
        PutU16(reply, 6, script.badEchoStep == step ? script.badEcho : step);
        // Cut last, so that a short reply keeps its layout. With 8 bytes the echo at 6 survives
        // and the first pause at 8 is lost.
        reply.resize(replyLength);
        return reply;
    }

    // Starts a new run against the given script.
    void Reset(const StepScript& next) {
        // Also clears the planned transfer failures and restores the 16-byte reply, so a test must
        // set transferResults and replyLength after this call. The clock and its msPerReading are
        // left as they are.
        script = next;
        pollsAnswered = 0;
        replyLength = 16;
        agent.transfers.clear();
        agent.transferResults.clear();
        sleeper.Clear();
    }

    std::vector<Block> Blocks() const {
        std::vector<Block> blocks;
        for (const auto& t : agent.transfers)
            blocks.push_back(t.cdb);
        return blocks;
    }
    std::vector<uint32_t> TimeOuts() const {
        std::vector<uint32_t> timeouts;
        for (const auto& t : agent.transfers)
            timeouts.push_back(t.timeout);
        return timeouts;
    }
    // Every step asks for a whole sector of reply.
    void ExpectStepTransfers(size_t from = 0) const {
        // The boot writes pass 1 to leave out their leading data command, which sends data instead
        // of reading it.
        for (size_t i = from; i < agent.transfers.size(); ++i) {
            EXPECT_TRUE(agent.transfers[i].dataIn) << i;
            EXPECT_FALSE(agent.transfers[i].dataNull) << i;
            EXPECT_EQ(agent.transfers[i].size, 512u) << i;
        }
    }

    // The order of these members matters. The clock and the sleeper come before the scoped objects
    // that install them, and the agent before the writer attached to it, so whatever is used is
    // destroyed after its user.
    TickingClock clock;
    platform::RecordingSleeper sleeper{&clock.inner};
    platform::ScopedClock useClock{clock};
    platform::ScopedSleeper useSleeper{sleeper};
    fake::FakeAgent agent;
    C_USBWriter writer;
    StepScript script;
    int pollsAnswered = 0;
    size_t replyLength = 16;  // bytes the writer answers with
};

// Chip erase: start, at most the announced polls, finish; the caller's time-out for start and
// finish, the announced poll time for the polls; no writer-announced pauses.
TEST_F(SteppedTest, ChipEraseSteps) {
    // failures holds one result per transfer, retries included, and transfers beyond its end
    // succeed. steps lists the expected step numbers, one digit for each transfer sent.
    struct Case {
        const char* name;
        StepScript script;
        std::deque<int32_t> failures;
        uint16_t retries;
        int32_t expected;
        std::string steps;
        std::vector<uint32_t> timeouts;
        std::vector<uint32_t> waits;
    };
    auto with = [](uint16_t polls, uint16_t pollMs, int doneAt) {
        StepScript s;
        s.polls = polls;
        s.pollMs = pollMs;
        s.pauseMs = 100;  // on-line fields: must not make the erase wait
        s.firstPauseMs = 300;
        s.doneAt = doneAt;
        return s;
    };
    auto badEcho = [](StepScript s, int step, uint16_t echo) {
        s.badEchoStep = step;
        s.badEcho = echo;
        return s;
    };
    // The poll time-out is the announced time rounded up to seconds: 1500 ms gives 2, 1 ms gives
    // 1, and 0 stays 0. The retry count is the total number of tries, so with 1 the first failure
    // ends the operation. In "poll fails" the results {0, 0, 0x8003} let the start and the first
    // poll pass, and no finish follows the failed second poll.
    const Case cases[] = {
        {"no polls announced", with(0, 2500, 0), {}, 1, 0, "13", {7, 7}, {}},
        {"done at the second of three", with(3, 1500, 2), {}, 1, 0, "1223", {7, 2, 2, 7}, {}},
        {"never done: finish after the announced polls",
         with(3, 1000, 0),
         {},
         1,
         0,
         "12223",
         {7, 1, 1, 1, 7},
         {}},
        {"poll time 1 ms rounds up to 1 s", with(1, 1, 0), {}, 1, 0, "123", {7, 1, 7}, {}},
        {"poll time 0 gives time-out 0", with(1, 0, 0), {}, 1, 0, "123", {7, 0, 7}, {}},
        {"wrong echo at the start", badEcho(with(3, 1000, 1), 1, 2), {}, 1, 1, "1", {7}, {}},
        // Only byte 6 right: the echo is 16 bits wide.
        {"wrong echo at a poll", badEcho(with(3, 1000, 1), 2, 0x0102), {}, 1, 1, "12", {7, 1}, {}},
        {"wrong echo at the finish", badEcho(with(3, 1000, 1), 3, 0), {}, 1, 1, "123", {7, 1, 7}, {}},
        {"start fails", with(3, 1000, 1), {0x8002}, 1, 0x8002, "1", {7}, {}},
        {"poll fails", with(3, 1000, 0), {0, 0, 0x8003}, 1, 0x8003, "122", {7, 1, 1}, {}},
        {"finish fails", with(1, 1000, 1), {0, 0, 0x8004}, 1, 0x8004, "123", {7, 1, 7}, {}},
        {"a failing poll is retried", with(2, 1000, 1), {0, 0x8005}, 3, 0, "1223", {7, 1, 1, 7}, {250}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset(c.script);
        // Set after Reset, which would otherwise empty the list again.
        agent.transferResults = c.failures;
        EXPECT_EQ(writer.USB_Fusewright_ChipErase(kSerial, 7, c.retries, 250), c.expected);
        EXPECT_EQ(Blocks(), StepBlocks(kEraseSteps, c.steps));
        EXPECT_EQ(TimeOuts(), c.timeouts);
        // The script announces pauses of 100 and 300 ms in each case, yet the only wait allowed is
        // the retry sleep of 250 ms.
        EXPECT_EQ(sleeper.Waits(), c.waits);
        ExpectStepTransfers();
    }
}

// Boot header and boot loader: the data command (0xFF-padded whole sectors, data out), then the
// steps on the same block with the status sub-code.
TEST_F(SteppedTest, BootWritesSendTheDataThenStepTheSameBlock) {
    // The address 0x00012345 appears as 00 01 23 in bytes 2 to 4. The sector count is high byte
    // first, in bytes 7 to 8 and again in 10 to 13: 600 bytes make 2 sectors and 70000 bytes make
    // 137, which is 0x89. The steps use the sub-code one above that of the data command.
    struct Case {
        const char* name;
        bool loader;
        uint32_t length;
        std::vector<Block> blocks;
    } const cases[] = {
        {"boot header, 600 bytes",
         false,
         600,
         {
             {0xF8, 0x10, 0x00, 0x01, 0x23, 0x00, 0, 0x00, 0x02, 0, 0x00, 0x00, 0x00, 0x02, 'Q', 'V'},
             {0xF8, 0x11, 0x00, 0x01, 0x23, 0x00, 1, 0x00, 0x02, 0, 0x00, 0x00, 0x00, 0x02, 'Q', 'V'},
             {0xF8, 0x11, 0x00, 0x01, 0x23, 0x00, 2, 0x00, 0x02, 0, 0x00, 0x00, 0x00, 0x02, 'Q', 'V'},
             {0xF8, 0x11, 0x00, 0x01, 0x23, 0x00, 2, 0x00, 0x02, 0, 0x00, 0x00, 0x00, 0x02, 'Q', 'V'},
             {0xF8, 0x11, 0x00, 0x01, 0x23, 0x00, 3, 0x00, 0x02, 0, 0x00, 0x00, 0x00, 0x02, 'Q', 'V'},
         }},
        {"boot loader, 512 bytes",
         true,
         512,
         {
             {0xF8, 0x12, 0x00, 0x01, 0x23, 0x00, 0, 0x00, 0x01, 0, 0x00, 0x00, 0x00, 0x01, 'Q', 'V'},
             {0xF8, 0x13, 0x00, 0x01, 0x23, 0x00, 1, 0x00, 0x01, 0, 0x00, 0x00, 0x00, 0x01, 'Q', 'V'},
             {0xF8, 0x13, 0x00, 0x01, 0x23, 0x00, 2, 0x00, 0x01, 0, 0x00, 0x00, 0x00, 0x01, 'Q', 'V'},
             {0xF8, 0x13, 0x00, 0x01, 0x23, 0x00, 2, 0x00, 0x01, 0, 0x00, 0x00, 0x00, 0x01, 'Q', 'V'},
             {0xF8, 0x13, 0x00, 0x01, 0x23, 0x00, 3, 0x00, 0x01, 0, 0x00, 0x00, 0x00, 0x01, 'Q', 'V'},
         }},
        {"boot loader, 70000 bytes",
         true,
         70000,
         {
             {0xF8, 0x12, 0x00, 0x01, 0x23, 0x00, 0, 0x00, 0x89, 0, 0x00, 0x00, 0x00, 0x89, 'Q', 'V'},
             {0xF8, 0x13, 0x00, 0x01, 0x23, 0x00, 1, 0x00, 0x89, 0, 0x00, 0x00, 0x00, 0x89, 'Q', 'V'},
             {0xF8, 0x13, 0x00, 0x01, 0x23, 0x00, 2, 0x00, 0x89, 0, 0x00, 0x00, 0x00, 0x89, 'Q', 'V'},
             {0xF8, 0x13, 0x00, 0x01, 0x23, 0x00, 2, 0x00, 0x89, 0, 0x00, 0x00, 0x00, 0x89, 'Q', 'V'},
             {0xF8, 0x13, 0x00, 0x01, 0x23, 0x00, 3, 0x00, 0x89, 0, 0x00, 0x00, 0x00, 0x89, 'Q', 'V'},
         }},
    };
    // Four polls are announced but the done mark comes at the second, so two are sent. 2100 ms
    // rounds up to the 3 s expected for the polls.
    StepScript s;
    s.polls = 4;
    s.pollMs = 2100;
    s.doneAt = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset(s);
        Bytes data(c.length);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(i * 5 + 3);
        // The address's low byte is not sent.
        const int32_t result =
            c.loader
                ? writer.USB_Fusewright_BootLoaderWrite(kSerial, 0x00012345, data.data(), c.length, 9, 1, 0)
                : writer.USB_Fusewright_BootHeaderWrite(kSerial, 0x00012345, data.data(), c.length, 9, 1, 0);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(Blocks(), c.blocks);
        // In order: data command, start, two polls, finish. Only the polls use the announced time;
        // the other three carry the caller's 9.
        EXPECT_EQ(TimeOuts(), (std::vector<uint32_t>{9, 9, 3, 3, 9}));
        ASSERT_FALSE(agent.transfers.empty());
        const fake::Transfer& sent = agent.transfers[0];
        EXPECT_FALSE(sent.dataIn);
        // Rounds up to whole sectors: 600 gives 1024, and 512 stays 512, with no extra sector
        // added.
        const size_t rounded = (c.length + 511) / 512 * 512;
        // For 600 bytes the last 424 bytes must be 0xFF, and for an exact multiple of 512 there is
        // no padding at all.
        Bytes padded(rounded, 0xFF);
        std::copy(data.begin(), data.end(), padded.begin());
        EXPECT_EQ(sent.dataOut, padded);
        ExpectStepTransfers(1);
    }
}

TEST_F(SteppedTest, BootWriteFailures) {
    const Bytes data(600, 0x5A);
    StepScript s;
    s.polls = 2;
    s.doneAt = 1;

    // A failing data command sends no steps.
    Reset(s);
    // The first transfer of a boot write is the data command, so this failure hits it before any
    // step.
    agent.transferResults = {0x8006};
    EXPECT_EQ(writer.USB_Fusewright_BootHeaderWrite(kSerial, 0, data.data(), 600, 3, 1, 0), 0x8006);
    EXPECT_EQ(agent.transfers.size(), 1u);

    // A protocol error in the steps gives 1.
    s.badEchoStep = 3;
    s.badEcho = 4;
    Reset(s);
    EXPECT_EQ(writer.USB_Fusewright_BootLoaderWrite(kSerial, 0, data.data(), 600, 3, 1, 0), 1);
    // Data command, start, the one poll that reports done, and the finish with echo 4 in place of
    // 3. The data has been sent by then, and the call still fails.
    EXPECT_EQ(agent.transfers.size(), 4u);

    // A length without data is refused before anything is sent.
    Reset(s);
    // 0x57 is the Windows code for an invalid parameter.
    EXPECT_EQ(writer.USB_Fusewright_BootHeaderWrite(kSerial, 0, nullptr, 600, 3, 1, 0), 0x57);
    EXPECT_EQ(writer.USB_Fusewright_BootLoaderWrite(kSerial, 0, nullptr, 600, 3, 1, 0), 0x57);
    EXPECT_TRUE(agent.transfers.empty());
}

// The on-line process: steps, pauses, progress and result for a table of writer scripts.
TEST_F(SteppedTest, OnlineProcessScripts) {
    // shown lists the expected text and position pairs and stays empty where no callback is
    // passed. waits mixes the writer's pauses with the retry sleeps, in the order in which they
    // happen.
    struct Case {
        const char* name;
        int32_t actions;
        StepScript script;
        std::deque<int32_t> failures;
        uint16_t retries;
        bool callback;
        int32_t expected;
        std::string steps;
        uint32_t pollTimeOut;  // of polls and finish; the start carries the caller's 5
        std::vector<uint32_t> waits;
        Shown shown;
    };
    auto writerScript = [](uint16_t polls, uint16_t pollMs, uint16_t pause, uint16_t firstPause,
                           std::vector<uint8_t> statuses, int doneAt, uint16_t result = 255) {
        StepScript s;
        s.polls = polls;
        s.pollMs = pollMs;
        s.pauseMs = pause;
        s.firstPauseMs = firstPause;
        s.statuses = std::move(statuses);
        s.doneAt = doneAt;
        s.result = result;
        return s;
    };
    auto badEcho = [](StepScript s, int step, uint16_t echo) {
        s.badEchoStep = step;
        s.badEcho = echo;
        return s;
    };
    // Four actions: a share of 20. Ten polls give fewer polls per share than percent, so the
    // position moves on every poll of an unchanged text.
    const StepScript fullRun = writerScript(10, 1000, 50, 300, {0, 1, 1, 2, 3, 4}, 6);
    const Shown fullRunShown = {{"Initial ...", 0}, {"Check ID ...", 20},    {"Check ID ...", 21},
                                {"Erase ...", 40},  {"Blank Check ...", 60}, {"Program ...", 80},
                                {"Success !!", 100}};
    // The first pause comes once before polling, then one pause follows each good poll, also the
    // one that reports done: 300 and six times 50. A poll that fails or echoes wrongly has no
    // pause after it.
    const std::vector<uint32_t> fullRunWaits = {300, 50, 50, 50, 50, 50, 50};
    // A share of 1 whatever the action count says.
    const StepScript oneShare = writerScript(4, 0, 0, 0, {1, 2, 2, 2}, 4);
    const Shown oneShareShown = {
        {"Check ID ...", 0}, {"Erase ...", 1}, {"Erase ...", 1}, {"Erase ...", 1}, {"Success !!", 100}};

    // With no polls announced the first pause still happens, and the finish takes the rounded poll
    // time (2001 ms gives 3 s). With one announced, a single poll is enough even without a done
    // mark. In the case with unknown statuses the share is 50, so 100 polls give a step every 2:
    // 77 shows nothing as no text is known yet, 2 shows 0, 200 keeps that text and gives 1, and 3
    // starts at 50.
    const Case cases[] = {
        {"no polls announced: straight to the finish",
         4,
         writerScript(0, 2001, 50, 400, {0}, 0),
         {},
         1,
         true,
         0,
         "13",
         3,
         {400},
         {{"Success !!", 100}}},
        {"a whole run",
         4,
         fullRun,
         {},
         1,
         true,
         0,
         std::string("1").append(Repeat('2', 6)).append("3"),
         1,
         fullRunWaits,
         fullRunShown},
        {"a whole run without callback",
         4,
         fullRun,
         {},
         1,
         false,
         0,
         std::string("1").append(Repeat('2', 6)).append("3"),
         1,
         fullRunWaits,
         {}},
        {"one poll announced: exactly one poll; finish index 9",
         4,
         writerScript(1, 500, 0, 0, {5}, 0, 9),
         {},
         1,
         true,
         static_cast<int32_t>(0xA0000149),
         "123",
         1,
         {},
         {{"Verify ...", 0}}},
        // One action: a share of 50, a step every 2 polls.
        {"statuses without a record keep the last text",
         1,
         writerScript(100, 1000, 0, 0, {77, 2, 200, 3, 20, 254}, 6),
         {},
         1,
         true,
         0,
         std::string("1").append(Repeat('2', 6)).append("3"),
         1,
         {},
         {{"Erase ...", 0},
          {"Erase ...", 1},
          {"Blank Check ...", 50},
          {"Blank Check ...", 51},
          {"Blank Check ...", 51},
          {"Success !!", 100}}},
        {"statuses 9 to 17 share one text",
         1,
         writerScript(100, 1000, 0, 0, {9, 10, 17}, 3),
         {},
         1,
         true,
         0,
         "12223",
         1,
         {},
         {{"RFU", 0}, {"RFU", 1}, {"RFU", 1}, {"Success !!", 100}}},
        {"100 actions", 100, oneShare, {}, 1, true, 0, "122223", 0, {}, oneShareShown},
        {"99 actions", 99, oneShare, {}, 1, true, 0, "122223", 0, {}, oneShareShown},
        {"action count -1", -1, oneShare, {}, 1, true, 0, "122223", 0, {}, oneShareShown},
        {"action count -7", -7, oneShare, {}, 1, true, 0, "122223", 0, {}, oneShareShown},
        {"largest action count", INT_MAX, oneShare, {}, 1, true, 0, "122223", 0, {}, oneShareShown},
        {"smallest action count", INT_MIN, oneShare, {}, 1, true, 0, "122223", 0, {}, oneShareShown},
        {"no actions: a share of 100",
         0,
         writerScript(5, 0, 0, 0, {1, 2}, 2),
         {},
         1,
         true,
         0,
         "1223",
         0,
         {},
         {{"Check ID ...", 0}, {"Erase ...", 100}, {"Success !!", 100}}},
        {"wrong echo at the start",
         4,
         badEcho(fullRun, 1, 0x0101),
         {},
         1,
         true,
         kOnlineFailed,
         "1",
         1,
         {},
         {}},
        {"wrong echo at a poll", 4, badEcho(fullRun, 2, 1), {}, 1, true, kOnlineFailed, "12", 1, {300}, {}},
        {"wrong echo at the finish",
         4,
         badEcho(writerScript(1, 0, 0, 0, {2}, 1), 3, 0),
         {},
         1,
         true,
         kOnlineFailed,
         "123",
         0,
         {},
         {{"Erase ...", 0}}},
        {"start fails", 4, fullRun, {0x8002}, 1, true, 0x8002, "1", 1, {}, {}},
        {"second poll fails",
         4,
         fullRun,
         {0, 0, 0x8003},
         1,
         true,
         0x8003,
         "122",
         1,
         {300, 50},
         {{"Initial ...", 0}}},
        {"finish fails",
         4,
         writerScript(1, 0, 0, 0, {2}, 1),
         {0, 0, 0x8004},
         1,
         true,
         0x8004,
         "123",
         0,
         {},
         {{"Erase ...", 0}}},
        {"a failing poll is retried after the retry sleep",
         4,
         writerScript(10, 1000, 50, 300, {1}, 1),
         {0, 0x8005},
         3,
         true,
         0,
         "1223",
         1,
         {300, 250, 50},
         {{"Check ID ...", 0}, {"Success !!", 100}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset(c.script);
        agent.transferResults = c.failures;
        RecordingProgress progress;
        EXPECT_EQ(writer.USB_Fusewright_DFUOnlineProcess(kSerial, c.actions, 5, c.retries, 250,
                                                         c.callback ? &progress : nullptr),
                  c.expected);
        EXPECT_EQ(Blocks(), StepBlocks(kOnlineSteps, c.steps));
        std::vector<uint32_t> timeouts(agent.transfers.size(), c.pollTimeOut);
        // Each case sends at least the start step, so the first entry exists. Unlike the chip
        // erase, the finish here has the announced poll time and not the caller's time-out.
        timeouts[0] = 5;
        EXPECT_EQ(TimeOuts(), timeouts);
        EXPECT_EQ(sleeper.Waits(), c.waits);
        // Comparing the whole list also shows that failed runs never report "Success !!" or 100.
        EXPECT_EQ(progress.reports, Reports(c.shown));
        EXPECT_EQ(progress.errors, 0);
        ExpectStepTransfers();
    }
}

// A writer answering the on-line start with only the 8 bytes of the other operations: the fields
// behind them read 0, so there is no first pause.
TEST_F(SteppedTest, OnlineShortStartReplyHasNoFirstPause) {
    StepScript s;
    s.polls = 1;
    s.pauseMs = 70;
    s.firstPauseMs = 400;
    Reset(s);
    // Has to follow Reset, which sets the length back to 16. The 8 bytes still carry the poll
    // count, the pause of 70 and the echo; the 400 at offset 8 is cut off.
    replyLength = 8;
    EXPECT_EQ(writer.USB_Fusewright_DFUOnlineProcess(kSerial, 4, 5, 1, 0, nullptr), 0);
    EXPECT_EQ(Blocks(), StepBlocks(kOnlineSteps, "123"));
    // Only the pause after the single poll is left.
    EXPECT_EQ(sleeper.Waits(), (std::vector<uint32_t>{70}));
}

// The finish index picks the result: bytes 0-1 as a whole, 0-19 and 255 from the table.
TEST_F(SteppedTest, OnlineResultIndexes) {
    struct Case {
        uint16_t index;
        int32_t expected;
    } const cases[] = {
        {255, 0},
        {19, 0},  // record 19 is the one 255 selects
        {9, static_cast<int32_t>(0xA0000149)},
        {0, kUnknownError},
        {12, kUnknownError},
        {7, static_cast<int32_t>(0xA0000145)},
        {18, static_cast<int32_t>(0xA0000148)},
        {20, kUnknownError},
        {254, kUnknownError},
        {256, kUnknownError},
        {0x01FF, kUnknownError},  // low byte 255, but not 255
        {0xFFFF, kUnknownError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        StepScript s;
        // No polls are announced, so each run is just a start and a finish, and the result depends
        // on the index alone.
        s.result = c.index;
        Reset(s);
        RecordingProgress progress;
        EXPECT_EQ(writer.USB_Fusewright_DFUOnlineProcess(kSerial, 4, 5, 1, 0, &progress), c.expected);
        // Success is reported only when the result is 0. After a failed finish the last position
        // shown stays, which here means no report at all.
        EXPECT_EQ(progress.reports,
                  c.expected == 0 ? Reports({{"Success !!", 100}}) : std::vector<std::string>{});
    }
}

// Four actions give a share of 20; 200 polls give a step every 10 polls. While a text stays, the
// position rises one every 10 polls and stops short of the next share, also past the announced
// count and also in the last share, which ends at 99.
TEST_F(SteppedTest, OnlineProgressCreepsWithinTheShare) {
    // The statuses before the last one lead in, one poll each, and the last one is then held for
    // stayPolls polls. Both cases hold it beyond the announced count: 250 against 200, and 40
    // against 20.
    struct Case {
        const char* name;
        uint16_t polls;
        std::vector<uint8_t> statuses;  // the last one stays
        size_t stayPolls;
        int32_t base;
        size_t pollsPerStep;
    } const cases[] = {
        {"second share, 200 polls", 200, {0, 1}, 250, 20, 10},
        {"last share, 20 polls", 20, {0, 1, 2, 3, 4}, 40, 80, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StepScript s;
        s.polls = c.polls;
        s.statuses = c.statuses;
        const size_t leadIn = c.statuses.size() - 1;
        // One copy of the last status is already in the list, so stayPolls - 1 more are added.
        s.statuses.insert(s.statuses.end(), c.stayPolls - 1, c.statuses.back());
        // The done mark falls on the very last poll, for the first case 1 + 250 = 251. More polls
        // than announced are sent, because the on-line process goes on until it sees the mark.
        s.doneAt = static_cast<int>(leadIn + c.stayPolls);
        Reset(s);
        RecordingProgress progress;
        EXPECT_EQ(writer.USB_Fusewright_DFUOnlineProcess(kSerial, 4, 5, 1, 0, &progress), 0);

        const char* texts[] = {"Initial ...", "Check ID ...", "Erase ...", "Blank Check ...", "Program ..."};
        Shown expected;
        // Each lead-in status starts a share of its own, so the positions are 0, 20, 40 and 60.
        for (size_t i = 0; i < leadIn; ++i)
            expected.push_back({texts[c.statuses[i]], static_cast<int32_t>(20 * i)});
        for (size_t j = 1; j <= c.stayPolls; ++j) {
            // A rise at the text's Q-th, 2Q-th ... poll; the first poll of a text never rises.
            const size_t rises = c.pollsPerStep == 1 ? j - 1 : j / c.pollsPerStep;
            // 19 is one short of the share of 20. In the first case 250 / 10 = 25 is held at 19,
            // which ends at 39; in the last share 80 + 19 gives 99, and 100 is kept for success.
            const auto rise = static_cast<int32_t>(std::min<size_t>(rises, 19));
            expected.push_back({texts[c.statuses.back()], c.base + rise});
        }
        expected.push_back({"Success !!", 100});
        EXPECT_EQ(progress.reports, Reports(expected));
    }
}

// Polling that never sees the done mark ends at the deadline with the on-line failure, without a
// finish step.
TEST_F(SteppedTest, OnlinePollingEndsAtTheDeadline) {
    // doneAt stays 0, so the writer never reports done and only the clock can end the polling.
    StepScript s;
    s.polls = 10;
    s.pollMs = 1000;
    s.statuses = {4};

    {
        // 5 s and a pause of 1 s: five polls, counted across the wrap of the tick count.
        ScopedSettings settings("OnlineProcessDeadlineSeconds=5");
        s.pauseMs = 1000;
        Reset(s);
        // 4096 ms before the 32-bit count wraps. The five pauses add up to 5000 ms, so the fifth
        // one crosses it; comparing plain tick values instead of their difference would end the
        // polling at the wrong time.
        clock.inner.SetTickCount(0xFFFFF000);
        RecordingProgress progress;
        EXPECT_EQ(writer.USB_Fusewright_DFUOnlineProcess(kSerial, 4, 5, 1, 0, &progress), kOnlineFailed);
        EXPECT_EQ(Blocks(), StepBlocks(kOnlineSteps, std::string("1").append(Repeat('2', 5))));
        EXPECT_EQ(sleeper.Waits(), std::vector<uint32_t>(5, 1000));
        // Five polls with a text and a position each, and no success report at the end.
        EXPECT_EQ(progress.reports.size(), 10u);
    }

    // Without pauses the clock moves a minute at every reading: the default 1800 s allows 30
    // polls. A deadline of 0 or one that is not a number falls back to the default.
    s.pauseMs = 0;
    // Nothing sleeps in this part, so the readings themselves must move the time: 30 steps of
    // 60000 ms make up the 1800 s.
    clock.msPerReading = 60000;
    for (const char* line : {"", "OnlineProcessDeadlineSeconds=0", "OnlineProcessDeadlineSeconds=soon"}) {
        SCOPED_TRACE(line);
        // Made anew in each pass, so each line is tested in a file of its own that is removed
        // before the next one.
        ScopedSettings settings(line);
        Reset(s);
        EXPECT_EQ(writer.USB_Fusewright_DFUOnlineProcess(kSerial, 4, 5, 1, 0, nullptr), kOnlineFailed);
        EXPECT_EQ(Blocks(), StepBlocks(kOnlineSteps, std::string("1").append(Repeat('2', 30))));
        EXPECT_TRUE(sleeper.Waits().empty());
    }
}

TEST_F(SteppedTest, StatusTables) {
    // Written in record order, and the codes do not rise with the index: record 6 has 0xA0000146
    // and record 7 has 0xA0000145. Several records share a code, such as the three board errors,
    // so the text is compared too.
    const std::pair<const char*, uint32_t> results[20] = {
        {"Unknown Error", 0xAFFFFFFF},       {"Check ID Error", 0xA0000140},
        {"Erase Error", 0xA0000141},         {"Blank Check Error", 0xA0000142},
        {"Program Error", 0xA0000143},       {"Verify Error", 0xA0000144},
        {"Serial Number Error", 0xA0000146}, {"Secure Error", 0xA0000145},
        {"Trim Error", 0xA0000147},          {"Program Limite Error", 0xA0000149},
        {"IC Secured", 0xA000014A},          {"IC Diff. Ver.", 0xA000014B},
        {"Core Error", 0xAFFFFFFF},          {"Board Error 1", 0xA000014C},
        {"Board Error 2", 0xA000014C},       {"Board Error 3", 0xA000014C},
        {"IC Check Error", 0xA000014D},      {"Tsk/Hdb/Bin Error", 0xA000014E},
        {"Upload Error", 0xA0000148},        {"Success !!", 0},
    };
    const char* progress[20] = {"Initial ...",
                                "Check ID ...",
                                "Erase ...",
                                "Blank Check ...",
                                "Program ...",
                                "Verify ...",
                                "Serial Number ...",
                                "Secure ...",
                                "Trim ...",
                                "RFU",
                                "RFU",
                                "RFU",
                                "RFU",
                                "RFU",
                                "RFU",
                                "RFU",
                                "RFU",
                                "RFU",
                                "Upload ...",
                                "DONE"};
    // Runs over 0 to 19 and 255 only. 255 is a second name for record 19, the success entry.
    for (uint32_t index = 0; index <= 255; ++index) {
        if (index >= 20 && index != 255)
            continue;
        SCOPED_TRACE(index);
        const size_t record = index == 255 ? 19 : index;
        const char* text = nullptr;
        // Starts from a value that is in neither table, so a look-up that forgot to write the code
        // would show.
        uint32_t code = 0x12345678;
        ASSERT_TRUE(C_USBWriter::GetDFUOnlineProcrssStatus(index, &text, &code, true));
        EXPECT_STREQ(text, results[record].first);
        EXPECT_EQ(code, results[record].second);
        // Planted again, because the progress table must write a 0 and not just leave the code
        // alone.
        code = 0x12345678;
        ASSERT_TRUE(C_USBWriter::GetDFUOnlineProcrssStatus(index, &text, &code, false));
        EXPECT_STREQ(text, progress[record]);
        EXPECT_EQ(code, 0u);
    }
    // No record: false, and nothing written.
    for (uint32_t index : {20u, 21u, 254u, 256u, 0x113u, 0xFFFFFFFFu}) {
        for (bool errorTable : {true, false}) {
            const char* text = "untouched";
            uint32_t code = 0x12345678;
            EXPECT_FALSE(C_USBWriter::GetDFUOnlineProcrssStatus(index, &text, &code, errorTable)) << index;
            EXPECT_STREQ(text, "untouched");
            EXPECT_EQ(code, 0x12345678u);
        }
    }
}

// The second serial is the plugged one in lower case, so the search here is case-sensitive. Three
// tries and a sleep of 250 ms are offered, but an unknown serial is not retried: no wait, no open
// and no progress report.
TEST_F(SteppedTest, UnknownSerialSendsNothing) {
    const Bytes data(600, 0);
    RecordingProgress progress;
    for (const char* serial : {"NOT-THERE", "qv00a1b2"}) {
        EXPECT_EQ(writer.USB_Fusewright_ChipErase(serial, 3, 3, 250), 17);
        EXPECT_EQ(writer.USB_Fusewright_BootHeaderWrite(serial, 0, data.data(), 600, 3, 3, 250), 17);
        EXPECT_EQ(writer.USB_Fusewright_BootLoaderWrite(serial, 0, data.data(), 600, 3, 3, 250), 17);
        EXPECT_EQ(writer.USB_Fusewright_DFUOnlineProcess(serial, 4, 3, 3, 250, &progress), 17);
    }
    EXPECT_TRUE(agent.transfers.empty());
    EXPECT_TRUE(agent.opens.empty());
    EXPECT_TRUE(sleeper.Waits().empty());
    EXPECT_TRUE(progress.reports.empty());
}

TEST_F(SteppedTest, LogShowsEntryAndExit) {
    // The log may already hold text from earlier operations, so only what is added after this
    // point is searched.
    const size_t before = devtest::LogText().size();
    StepScript s;
    s.polls = 1;
    // This script stays in force for all three calls. Finish index 9 fails the on-line process,
    // while the boot loader write and the chip erase still return 0, as they do not turn the index
    // into a result.
    s.result = 9;
    Reset(s);
    EXPECT_EQ(writer.USB_Fusewright_DFUOnlineProcess(kSerial, 4, 5, 2, 250, nullptr),
              static_cast<int32_t>(0xA0000149));
    const Bytes data(600, 0);
    EXPECT_EQ(writer.USB_Fusewright_BootLoaderWrite(kSerial, 0x4000, data.data(), 600, 3, 1, 0), 0);
    EXPECT_EQ(writer.USB_Fusewright_ChipErase(kSerial, 3, 1, 0), 0);
    const std::string log = devtest::LogText().substr(before);
    // The action count is logged in decimal and the other numbers as eight hex digits: 250 shows
    // as 0x000000FA and the length 600 as 0x00000258. The return value of a failed run appears in
    // its exit line.
    for (const char* line : {
             "=> C_USBWriter::USB_Fusewright_DFUOnlineProcess(), ptszSerialNo = QV00A1B2, i32DoActionCount = "
             "4, "
             "dwTimeOut = 0x00000005, wRetryTimes = 0x00000002, wRetrySleepTime = 0x000000FA",
             "<= C_USBWriter::USB_Fusewright_DFUOnlineProcess(), i32RetVal = 0xA0000149",
             "=> C_USBWriter::USB_Fusewright_BootLoaderWrite(), ptszSerialNo = QV00A1B2, dwStartAddress = "
             "0x00004000, dwWriteLen = 0x00000258",
             "<= C_USBWriter::USB_Fusewright_BootLoaderWrite(), i32RetVal = 0x00000000",
             "=> C_USBWriter::USB_Fusewright_ChipErase(), ptszSerialNo = QV00A1B2, dwTimeOut = 0x00000003",
             "<= C_USBWriter::USB_Fusewright_ChipErase(), i32RetVal = 0x00000000",
         }) {
        // Each line is looked for on its own, so other log lines may stand between them.
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
}

}  // namespace
