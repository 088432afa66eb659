/*
 * Tests the debug log from the registry switch that turns it on to the exact bytes in its file.
 * The fixture replaces the clock, process and thread ids, version record, program path and
 * registry folder, so every prefix is predictable. A test normally sets the level first, then
 * creates the one shared log object, prints through it and reads the file back. That object and
 * the replacements are global to the process, so they are reset around each test. Two tests add
 * threads, to check whole lines and the creation of the object.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/common/QVDebugLib.h"
#include "platform/Clock.h"
#include "platform/Module.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/testing/ProcessSandbox.h"
#include "platform/testing/TestFolder.h"

namespace fs = std::filesystem;

namespace {

// A clock that stands still until a test changes its public fields, which makes the elapsed times
// in the log exact.
class StepClock : public platform::Clock {
public:
    int64_t counter = 5000000000;  // 5 s
    int64_t frequency = 1000000000;
    // The third value is the day of the week and the fourth the day of the month: 6 is Saturday, 3
    // is the date.
    platform::SystemTime time{2024, 2, 6, 3, 9, 5, 7, 0};  // Saturday 2024-02-03 09:05:07
    int64_t PerformanceCounter() override { return counter; }
    int64_t PerformanceFrequency() override { return frequency; }
    // Dividing by 1000000 turns counts into milliseconds only at the frequency above: 5000000000
    // gives 5000.
    uint32_t TickCount() override { return static_cast<uint32_t>(counter / 1000000); }
    platform::SystemTime LocalTime() override { return time; }
};

// The fixture's clock, except that the first reading of the local time (made while the log is being
// set up) waits until the test lets it go on.
class HeldClock : public StepClock {
public:
    // Only the first caller waits, and waiting gives up the mutex, so WaitUntilHeld and Release
    // can still get in. Both flags are checked as wait conditions, so a notification sent before
    // the other side waits is not lost.
    platform::SystemTime LocalTime() override {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!held_) {
            held_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
        }
        return time;
    }
    void WaitUntilHeld() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return held_; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
};

class DebugLogTest : public ::testing::Test {
protected:
    // The registry folder and program path point into the temporary folder, so neither settings
    // nor logs of the real user are touched. The last step drops any log object left from before,
    // so that the test creates its own with these values in place.
    void SetUp() override {
        root_ = folder_.Path();
        setenv("FUSEWRIGHT_REGISTRY_DIR", (root_ + "/registry").c_str(), 1);
        fs::create_directories(root_ + "/prog");
        platform::OverrideProgramPathForTesting(root_ + "/prog/Fusewright");
        platform::OverrideProcessIdForTesting(4242);
        platform::OverrideThreadIdForTesting(0x1a2b);
        platform::OverrideFileVersionForTesting(&version_);
        platform::SetClock(&clock_);
        C_QVDebugLib::ResetForTesting();
    }
    void TearDown() override {
        // The log goes first, while its clock still exists. The clock and version record are
        // members of the fixture, so the global pointers to them must be cleared before it is
        // destroyed.
        C_QVDebugLib::ResetForTesting();
        platform::SetClock(nullptr);
        platform::OverrideFileVersionForTesting(nullptr);
        platform::OverrideThreadIdForTesting(0);
        platform::OverrideProcessIdForTesting(0);
        platform::OverrideProgramPathForTesting("");
        unsetenv("FUSEWRIGHT_REGISTRY_DIR");
    }
    void SetLevel(uint32_t level) {
        ASSERT_TRUE(
            platform::RegSetDword(platform::Hive::CurrentUser, "SOFTWARE\\Quorvane", "DEBUGLEVEL", level));
    }
    std::string LogFolder() const { return root_ + "/prog/QVDebugLog"; }
    // Binary mode keeps the "\r\n" endings for the exact comparisons. A missing file reads as an
    // empty text.
    std::string ReadLog() const {
        std::ifstream in(LogFolder() + "/Fusewright.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fwtest::TestFolder folder_{"fw-debuglog"};
    std::string root_;
    StepClock clock_;
    platform::VersionRecord version_{true, 1, 2, 3, 0, "Feb  3 2024"};
};

// The fixed start of every line the fixture's clock and ids produce.
std::string Prefix(const char* counterAndSeconds) {
    // The process id is written in decimal and the thread id in hexadecimal, hence 4242 and 1a2b.
    return std::string(counterAndSeconds) + "\t4242.1a2b, \t";
}

TEST_F(DebugLogTest, OffWhenTheSwitchIsMissingOrZero) {
    for (bool setZero : {false, true}) {
        if (setZero)
            SetLevel(0);
        // Without this the second pass would get the object made in the first one and never try
        // the zero value.
        C_QVDebugLib::ResetForTesting();
        C_QVDebugLib* log = C_QVDebugLib::GetOrCreate("Fusewright");
        log->QV_DebugPrint(1, "hello");
        EXPECT_EQ(log->Level(), 0u);
        // When switched off, the log does not even create its folder.
        EXPECT_FALSE(fs::exists(LogFolder())) << "setZero=" << setZero;
    }
}

TEST_F(DebugLogTest, BannerAndLinesAreByteExact) {
    SetLevel(2);
    C_QVDebugLib* log = C_QVDebugLib::GetOrCreate("Fusewright");
    // 1500000 counts at 1000000000 per second are 0.0015 s.
    clock_.counter += 1500000;  // 1.5 ms later
    log->QV_DebugPrint(1, "=> CFusewrightDlg::OnClose()");
    clock_.counter += 250000000;
    log->QV_DebugPrint(2, "<= X(), i32RetVal = 0x%08X", 0xA0000200u);
    // Level 3 is above the switch value 2, so the line must be missing from the file.
    log->QV_DebugPrint(3, "not written");

    // The clock does not move during the set-up, so all banner lines share this prefix. The
    // seconds are counted from the previous line, not from the start: the last line shows 0.2500,
    // where a total would be 0.2515.
    const std::string p0 = Prefix("5000000000 (0.0000s)");
    const std::string expected =
        p0 + "\r\n\r\n" +  //
        p0 + std::string(73, '*') + "\r\n" + p0 +
        "************  Start debug :   2024/02/03 (Sat) - 09:05:07  **************\r\n" + p0 +
        "Application: " + root_ + "/prog/Fusewright (PID = 4242, TID = 1a2b)\r\n" + p0 +
        "Freq = 1000000000\r\n" +          //
        p0 + "File Version = 1.2.3\r\n" +  //
        p0 + std::string(73, '*') + "\r\n" + Prefix("5001500000 (0.0015s)") +
        "=> CFusewrightDlg::OnClose()\r\n" + Prefix("5251500000 (0.2500s)") +
        "\t\t<= X(), i32RetVal = 0xA0000200\r\n";
    EXPECT_EQ(ReadLog(), expected);
}

TEST_F(DebugLogTest, EveryLevelWithFullSwitchAndNoVersionLine) {
    SetLevel(0xFFFFFFFF);
    // A default record stands for a program without version data; the banner then leaves out its
    // version line.
    platform::VersionRecord none;
    platform::OverrideFileVersionForTesting(&none);
    C_QVDebugLib* log = C_QVDebugLib::GetOrCreate("Fusewright");
    log->QV_DebugPrint(3, "three");
    log->QV_DebugPrint(4, "four");
    log->QV_DebugPrint(7, "seven");
    const std::string text = ReadLog();
    EXPECT_EQ(text.find("File Version"), std::string::npos);
    const std::string p = Prefix("5000000000 (0.0000s)");
    // The indent depends on the level: none for 1, two tabs for 2, six for 3 and twelve for 4.
    // Level 7 is written without an indent.
    EXPECT_NE(text.find(p + std::string(6, '\t') + "three\r\n"), std::string::npos);
    EXPECT_NE(text.find(p + std::string(12, '\t') + "four\r\n"), std::string::npos);
    EXPECT_NE(text.find(p + "seven\r\n"), std::string::npos);
}

// Searches of the log look at the messages alone: the counter, process and thread written before
// each of them can form any digits.
TEST_F(DebugLogTest, TheMessagesOfALogAreItsLinesWithoutTheirPrefixes) {
    SetLevel(3);
    // Decimal 10102 and hexadecimal 0x10102 print the same digits, and the counter contains 0102
    // too, so a search for the key 0102 would also hit the prefixes.
    platform::OverrideProcessIdForTesting(10102);
    platform::OverrideThreadIdForTesting(0x10102);
    clock_.counter = 9010200000;
    C_QVDebugLib* log = C_QVDebugLib::GetOrCreate("Fusewright");
    // The banner is kept apart so that its length can be cut off below, leaving only the three new
    // messages.
    const std::string before = ReadLog();
    log->QV_DebugPrint(1, "first");
    // This message contains the same comma, space and tab that end a prefix, so stripping must
    // stop at the first such place in the line.
    log->QV_DebugPrint(3, "three, \tand a key 0102");
    // The part after the line break has no prefix of its own and must come through whole.
    log->QV_DebugPrint(2, "two lines\nthe second");
    const std::string text = ReadLog().substr(before.size());
    ASSERT_NE(text.find("9010200000 (0.0000s)\t10102.10102, \t"), std::string::npos);
    EXPECT_EQ(fwtest::DebugLogMessages(text), "first\nthree, \tand a key 0102\ntwo lines\nthe second\n");
    // The banner names the process and thread in a message: that is logged, so it is kept.
    EXPECT_NE(fwtest::DebugLogMessages(before).find("(PID = 10102, TID = 10102)\n"), std::string::npos);
}

TEST_F(DebugLogTest, FirstCreatorWinsAndDeletedFileIsMadeAgain) {
    SetLevel(1);
    C_QVDebugLib* first = C_QVDebugLib::GetOrCreate("Fusewright");
    EXPECT_EQ(C_QVDebugLib::GetOrCreate("QVUsbAgent"), first);
    EXPECT_STREQ(first->AppName(), "Fusewright");
    fs::remove(LogFolder() + "/Fusewright.txt");
    first->QV_DebugPrint(1, "again");
    // The file is made again on the next print, but the banner is not repeated, so this line is
    // the whole content.
    EXPECT_EQ(ReadLog(), Prefix("5000000000 (0.0000s)") + "again\r\n");
    EXPECT_FALSE(fs::exists(LogFolder() + "/QVUsbAgent.txt"));
}

TEST_F(DebugLogTest, LongMessageIsCutAndStillEndsTheLine) {
    SetLevel(3);
    C_QVDebugLib* log = C_QVDebugLib::GetOrCreate("Fusewright");
    // Removing the banner makes the long message start at offset 0, so the position of its line
    // end gives its length.
    fs::remove(LogFolder() + "/Fusewright.txt");
    const std::string big(5000, 'x');
    log->QV_DebugPrint(3, "%s", big.c_str());
    log->QV_DebugPrint(3, "after");
    const std::string text = ReadLog();
    const size_t firstEnd = text.find("\r\n");
    ASSERT_NE(firstEnd, std::string::npos);
    // The limit covers the whole line: prefix, tabs, shortened text and the two bytes of "\r\n".
    EXPECT_EQ(firstEnd + 2, C_QVDebugLib::kMaxLineLength);
    EXPECT_EQ(text.substr(firstEnd + 2), Prefix("5000000000 (0.0000s)") + std::string(6, '\t') + "after\r\n");
}

TEST_F(DebugLogTest, LinesFromTwoThreadsNeverInterleave) {
    SetLevel(1);
    platform::OverrideThreadIdForTesting(0);  // each thread reports its own id
    C_QVDebugLib* log = C_QVDebugLib::GetOrCreate("Fusewright");
    // The banner has to go, or its lines would fail the checks on the tail and be counted.
    fs::remove(LogFolder() + "/Fusewright.txt");
    auto writer = [log](char c) {
        const std::string body(300, c);
        for (int i = 0; i < 200; ++i)
            log->QV_DebugPrint(1, "%s", body.c_str());
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    std::istringstream lines(ReadLog());
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\r');
        // getline removes "\n" but leaves "\r", so the 300 letters start 301 characters from the
        // end. Measuring from the end is needed because real thread ids make the prefix length
        // vary.
        const std::string tail = line.substr(line.size() - 301, 300);
        EXPECT_TRUE(tail == std::string(300, 'a') || tail == std::string(300, 'b'));
    }
    // Two threads with 200 lines each; a lost or torn line would change this count or the tail.
    EXPECT_EQ(count, 400);
}

TEST_F(DebugLogTest, InstanceIsPublishedOnlyWhenComplete) {
    SetLevel(2);
    HeldClock held;
    platform::SetClock(&held);
    C_QVDebugLib* made = nullptr;
    std::thread creator([&made] { made = C_QVDebugLib::GetOrCreate("Fusewright"); });
    held.WaitUntilHeld();  // the creator is inside the set-up
    // The creator is stopped halfway through the set-up, so a pointer visible now would expose an
    // unfinished object.
    EXPECT_EQ(C_QVDebugLib::Instance(), nullptr);
    C_QVDebugLib* second = nullptr;
    // Whether this thread asks before or after the release, it must get the creator's object, and
    // its own name must have no effect.
    std::thread late([&second] { second = C_QVDebugLib::GetOrCreate("QVUsbAgent"); });
    held.Release();
    // Both joins come before made and second are read, since the threads write them without a
    // lock.
    creator.join();
    late.join();
    // held is a local variable, so the global clock must stop pointing to it before the test
    // returns.
    platform::SetClock(&clock_);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(C_QVDebugLib::Instance(), made);
    EXPECT_EQ(second, made);
    EXPECT_EQ(made->LogPath(), LogFolder() + "/Fusewright.txt");
    EXPECT_EQ(made->Level(), 2u);
}

}  // namespace
