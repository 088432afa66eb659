/*
 * Checks the runtime's small helpers group by group, from thread slots, logging and times to
 * identifiers, bits, text conversion, error texts, object identity, optional interfaces and
 * settings. Most tests compare results with fixed values; where a caller's buffer is limited, a
 * byte behind the limit often serves as a guard. Three helper classes note what reaches them:
 * Counted counts objects made and deleted, RecordingSink keeps log lines, and Offering writes down
 * interface calls. The counters and the installed log sink are shared by the process, so a test
 * sets a counter to 0 before checking it and takes its sink out again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/runtime/ErrorInfo.h"
#include "foundation/runtime/OptionalInterfaces.h"
#include "foundation/runtime/QVErrorInfo.h"
#include "foundation/runtime/RuntimeHelpers.h"
#include "foundation/runtime/RuntimePaths.h"
#include "foundation/runtime/ThreadLocalSlot.h"
#include "foundation/runtime/ThreadSlotTable.h"
#include "foundation/runtime/Value64.h"
#include "platform/Module.h"
#include "platform/Profile.h"
#include "platform/TempDir.h"
#include "platform/testing/MemoryBound.h"

namespace {

using namespace foundation;
namespace rt = foundation::rt;

constexpr uint32_t kInvalid = 0x80070057;

// Atomic because objects are made and deleted on worker threads as well as on the test's own.
std::atomic<int> g_made{0};
std::atomic<int> g_deleted{0};

struct Counted : public CQVXNoTrackObject {
    Counted() { ++g_made; }
    ~Counted() override { ++g_deleted; }
};

// The creator handed to GetSlotValue, which calls it when the calling thread has no object in the
// slot yet. The slot owns the result and deletes it.
CQVXNoTrackObject* MakeCounted() {
    return new Counted;
}

TEST(ThreadSlotTest, CreatorRunsOnceAndObjectsGoWithTheirThreadAndSlot) {
    g_made = 0;
    g_deleted = 0;
    {
        // Lives in an inner block, so that its destructor has run before the last check counts the
        // deletions.
        CThreadLocalSlot slot;
        CQVXNoTrackObject* first = GetSlotValue(slot, &MakeCounted);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(GetSlotValue(slot, &MakeCounted), first);
        EXPECT_EQ(PeekSlotValue(slot), first);
        EXPECT_EQ(g_made.load(), 1);

        CQVXNoTrackObject* other = nullptr;
        // The new thread finds the slot empty, makes an object of its own and loses it when it
        // ends, while the first thread's object stays.
        std::thread([&] {
            EXPECT_EQ(PeekSlotValue(slot), nullptr);
            other = GetSlotValue(slot, &MakeCounted);
        }).join();
        // The other object is already deleted, so its address is compared but not followed. Both
        // objects existed at the same time, so the addresses have to differ.
        EXPECT_NE(other, first);
        EXPECT_EQ(g_made.load(), 2);
        EXPECT_EQ(g_deleted.load(), 1) << "the ended thread's object is deleted";
        EXPECT_EQ(GetSlotValue(slot, &MakeCounted), first);
    }
    EXPECT_EQ(g_deleted.load(), 2) << "releasing the slot deletes this thread's object";
}

TEST(ThreadSlotTest, ReleasingThreadDataDeletesTheObjects) {
    g_deleted = 0;
    CThreadLocalSlot slot;
    ASSERT_NE(GetSlotValue(slot, &MakeCounted), nullptr);
    // Deletes this thread's objects but leaves the slot itself usable: the next GetSlotValue
    // simply makes a new one.
    ReleaseThreadData(false);
    EXPECT_EQ(g_deleted.load(), 1);
    EXPECT_EQ(PeekSlotValue(slot), nullptr);
    EXPECT_NE(GetSlotValue(slot, &MakeCounted), nullptr);
}

TEST(ThreadSlotTest, FlagsGrowByThirtyTwoAndIndexZeroIsNeverHandedOut) {
    // A table of its own, so the indexes do not depend on slots taken elsewhere in the process.
    CThreadSlotTable table;
    ASSERT_TRUE(table.IsValid());
    EXPECT_EQ(table.AllocateSlot(), 1u);
    EXPECT_EQ(table.GetCapacity(), 32u);
    // Index 0 is kept back, so the first 32 flags give 31 indexes, 1 to 31. The next request needs
    // flag 32 and grows the table to 64.
    for (uint32_t expected = 2; expected <= 31; ++expected) {
        ASSERT_EQ(table.AllocateSlot(), expected);
    }
    EXPECT_EQ(table.GetCapacity(), 32u);
    EXPECT_EQ(table.AllocateSlot(), 32u);
    EXPECT_EQ(table.GetCapacity(), 64u);
    // Indexes 1 to 32 are handed out, and the reserved 0 counts as used too: 33.
    EXPECT_EQ(table.GetUsedCount(), 33u);

    // A freed index is found again once the hint runs into used flags.
    g_deleted = 0;
    // The table takes over the object; freeing the index deletes it and empties the value.
    ASSERT_TRUE(table.SetValue(5, new Counted));
    table.FreeSlot(5);
    EXPECT_EQ(g_deleted.load(), 1);
    EXPECT_EQ(table.GetValue(5), nullptr);
    for (uint32_t expected = 33; expected <= 63; ++expected) {
        ASSERT_EQ(table.AllocateSlot(), expected);
    }
    // The search went forward from 33 to 63 and passed over the free 5. Now all other flags are
    // taken, so it is found without growing the table.
    EXPECT_EQ(table.AllocateSlot(), 5u);
}

// Records every line it is given.
class RecordingSink : public IQVLogSink {
public:
    uint32_t QueryInterface(const GUID&, void** out) override {
        *out = nullptr;
        return 0x80004002;
    }
    // Counts without deleting, as the sink is a local variable; 0 at the end shows that the logger
    // gave its reference back.
    uint32_t AddRef() override { return static_cast<uint32_t>(++refs); }
    uint32_t Release() override { return static_cast<uint32_t>(--refs); }
    uint32_t Reserved() override { return 0; }
    uint32_t WriteLog(uint32_t flags, uint32_t level, const char* text) override {
        // The text is copied into a string, because the pointer need not be valid after the call.
        lines.push_back({flags, level, text});
        return 0;
    }
    struct Line {
        uint32_t flags;
        uint32_t level;
        std::string text;
    };
    std::vector<Line> lines;
    int refs = 0;
};

// Holds as long as no other test leaves a sink installed, which is why the next one removes its
// own.
TEST(LogTest, WithoutASinkNothingIsWritten) {
    EXPECT_EQ(LogText(0, 4, "x"), 0xA0010579u);
    EXPECT_EQ(LogInfo("x"), 0xA0010579u);
    EXPECT_EQ(LogTextAt(0, "a.cpp", 1, 4, "x"), 0xA0010579u);
    EXPECT_EQ(LogErrorInfoAt("a.cpp", 1, "x"), 0xA0010579u);
}

TEST(LogTest, LinesCarryTheLevelNameAndEndInCrLf) {
    RecordingSink sink;
    InstallLogSink(&sink);
    EXPECT_EQ(sink.refs, 1);
    LogText(0, 3, "x%d", 1);
    // With 0x2000 passed in, the text gets no level name. The sink sees this flag on every line,
    // whether the caller gave it or not.
    LogText(0x2000, 9, "plain");
    // A level without a name of its own is written as UNKNOWN.
    LogText(0, 7, "odd");
    // The path mixes both separators, and the name is what follows the last one of either kind.
    // Level 0 is DEBUG.
    LogTextAt(0, "/src/sub\\Zip.cpp", 12, 0, "z");
    LogInfo("i");
    // The line is cut but keeps its end: 10 characters of level name, 4083 of text and 2 for CR LF
    // make 4095, or 4096 with the NUL.
    LogText(0, 2, "%s", std::string(5000, 'a').c_str());
    SetErrorInfoFormat("Src", "Bad\r\n");  // also logs the report as one line
    // The report keeps its inner line break here, while the line logged by SetErrorInfoFormat has
    // a space for each of CR and LF, hence the two spaces in "Bad  Source".
    LogErrorInfoAt("dir/f.cpp", 3, " extra");
    // Without a file name the whole file and line part is left out.
    LogErrorInfoAt(nullptr, 0, "!");
    ClearErrorInfo();
    // Taken out before the comparison: the ASSERT below may return early, and the sink is
    // destroyed with this function.
    RemoveLogSink();
    EXPECT_EQ(sink.refs, 0);

    const RecordingSink::Line expected[] = {
        {0x2000, 3, "WARNING   x1\r\n"},
        {0x2000, 9, "plain\r\n"},
        {0x2000, 7, "UNKNOWN   odd\r\n"},
        {0x2000, 0, "DEBUG     file: Zip.cpp, line: 12. z\r\n"},
        {0x2001, 1, "INFO      i\r\n"},
        {0x2000, 2, "NOTICE    " + std::string(4083, 'a') + "\r\n"},
        {0x2000, 4, "ERROR     Bad  Source      : Src\r\n"},
        {0x2001, 4, "ERROR     file: f.cpp, line: 3. Bad\r\nSource      : Src extra\r\n"},
        {0x2001, 4, "ERROR     Bad\r\nSource      : Src!\r\n"},
    };
    // Stops the test on a wrong count, since the loop would otherwise read past the end of
    // expected.
    ASSERT_EQ(sink.lines.size(), std::size(expected));
    for (size_t i = 0; i < sink.lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sink.lines[i].flags, expected[i].flags);
        EXPECT_EQ(sink.lines[i].level, expected[i].level);
        EXPECT_EQ(sink.lines[i].text, expected[i].text);
    }
}

platform::SystemTime Time(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                          uint16_t second, uint16_t ms) {
    platform::SystemTime t;
    t.wYear = year, t.wMonth = month, t.wDay = day, t.wHour = hour, t.wMinute = minute, t.wSecond = second;
    t.wMilliseconds = ms;
    return t;
}

// In the mask, 7 selects the date, 0x70 hour, minute and second, and 0x80 the milliseconds. Larger
// units decide first: 19:08 is before 01:00 of the next day under 0xF7, but after it when 0x70
// leaves the date out. Under 0x77, times that differ by one millisecond are equal.
TEST(TimeTest, CompareUsesOnlyTheSelectedFields) {
    const platform::SystemTime morning = Time(2024, 3, 5, 7, 8, 9, 100);
    const platform::SystemTime evening = Time(2024, 3, 5, 19, 8, 9, 100);
    const platform::SystemTime nextDay = Time(2024, 3, 6, 1, 0, 0, 0);
    EXPECT_EQ(CompareSystemTimes(morning, evening, 7), 0);
    EXPECT_EQ(CompareSystemTimes(morning, evening, 0xF7), -1);
    EXPECT_EQ(CompareSystemTimes(evening, nextDay, 0xF7), -1);
    EXPECT_EQ(CompareSystemTimes(evening, nextDay, 0x70), 1);
    EXPECT_EQ(CompareSystemTimes(morning, Time(2024, 3, 5, 7, 8, 9, 101), 0x77), 0);
    EXPECT_EQ(CompareSystemTimes(morning, Time(2024, 3, 5, 7, 8, 9, 101), 0x80), -1);
}

TEST(TimeTest, FormatByMask) {
    struct tm local {};
    // Years count from 1900 and months from 0, so this is 5 March 2024, 07:08:09. With tm_isdst at
    // -1, mktime works out summer time itself, and the expected texts hold in any time zone.
    local.tm_year = 124, local.tm_mon = 2, local.tm_mday = 5, local.tm_hour = 7, local.tm_min = 8;
    local.tm_sec = 9, local.tm_isdst = -1;
    const int64_t time = mktime(&local);
    const struct {
        uint32_t mask;
        const char* text;
    } cases[] = {
        {7, "2024-3-5"}, {48, "07:08"}, {55, "2024-3-5 07:08"}, {112, "07:08:09"}, {119, "2024-3-5 07:08:09"},
        {8, ""}};
    // 48 gives hour and minute, 112 adds the seconds, and adding 7 puts the date in front: 55 is 7
    // + 48 and 119 is 7 + 112. The date has no leading zeros, the time has. Mask 8 selects nothing
    // that is written, so "junk" must become an empty text of length 0.
    for (const auto& c : cases) {
        char buffer[64] = "junk";
        EXPECT_EQ(FormatTime64(time, buffer, sizeof(buffer), c.mask), std::strlen(c.text));
        EXPECT_STREQ(buffer, c.text);
    }
    char small[6] = "XXXXX";
    // Size 4 leaves room for "202" and the NUL; byte 4 is the guard.
    FormatTime64(time, small, 4, 119);
    EXPECT_STREQ(small, "202");
    EXPECT_EQ(small[4], 'X');
}

TEST(GuidTest, TextRoundTripAndBoundedOutput) {
    GUID id;
    // Blanks and tabs around the braces are allowed, and so are small hex letters; output is in
    // capitals.
    ASSERT_TRUE(TextToGuid(" \t{f028d0d2-B848-47C8-9CB6-1D77BCEAF3AA}\t ", &id));
    EXPECT_EQ(id, IID_IQVErrorInfo);
    char text[64];
    // 32 digits, 4 hyphens and 2 braces make 38. With room for 10 bytes, 9 characters and the NUL
    // are written.
    EXPECT_EQ(GuidToText(&id, text, sizeof(text)), 38);
    EXPECT_STREQ(text, "{F028D0D2-B848-47C8-9CB6-1D77BCEAF3AA}");
    EXPECT_EQ(GuidToString(IID_IUnknown), "{00000000-0000-0000-C000-000000000046}");
    char shortText[12];
    std::memset(shortText, 'X', sizeof(shortText));
    EXPECT_EQ(GuidToText(&id, shortText, 10), 9);
    EXPECT_STREQ(shortText, "{F028D0D2");
    EXPECT_EQ(shortText[10], 'X');
}

// The texts fail in turn for being empty, for missing braces, a missing digit, a letter that is no
// hex digit, a wrong separator and extra text at the end.
TEST(GuidTest, BadTextsGiveAZeroIdentifier) {
    const char* const bad[] = {
        "",
        "F028D0D2-B848-47C8-9CB6-1D77BCEAF3AA",
        "{F028D0D2-B848-47C8-9CB6-1D77BCEAF3A}",
        "{F028D0D2-B848-47C8-9CB6-1D77BCEAF3AG}",
        "{F028D0D2+B848-47C8-9CB6-1D77BCEAF3AA}",
        "{F028D0D2-B848-47C8-9CB6-1D77BCEAF3AA} x",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        // Starts as a real identifier, so the zero afterwards shows that a failed parse writes its
        // output.
        GUID id = IID_IQVErrorInfo;
        SetThreadLastError(0);
        EXPECT_FALSE(TextToGuid(text, &id));
        EXPECT_EQ(id, GUID{});
        EXPECT_NE(GetThreadLastError(), 0u);
    }
}

TEST(GuidTest, Lists) {
    // Separators at the start and the end, and blanks beside them, add no items.
    const char* list =
        " ;{F028D0D2-B848-47C8-9CB6-1D77BCEAF3AA};{00000000-0000-"
        "0000-C000-000000000046}, ";
    GuidArray ids;
    ASSERT_TRUE(ParseGuidList(list, ids));
    ASSERT_EQ(ids.GetSize(), 2);
    EXPECT_EQ(ids[0], IID_IQVErrorInfo);
    EXPECT_EQ(ids[1], IID_IUnknown);

    GUID out[2];
    // Without an output array the call counts the items; with one it returns how many it stored,
    // here 1 because of the limit.
    EXPECT_EQ(ParseGuidListInto(list, nullptr, 0), 2);
    EXPECT_EQ(ParseGuidListInto(list, out, 1), 1);
    EXPECT_EQ(out[0], IID_IQVErrorInfo);
    // One bad item spoils the whole list: the result is -1, not the count of the good ones before
    // it.
    EXPECT_EQ(ParseGuidListInto("{F028D0D2-B848-47C8-9CB6-1D77BCEAF3AA};nonsense", out, 2), -1);

    SetThreadLastError(0);
    // 63 letters are far more than the 38 characters of an identifier, and this gets an error
    // number of its own.
    EXPECT_FALSE(ParseGuidList(std::string(63, 'A').c_str(), ids));
    EXPECT_EQ(GetThreadLastError(), 0xA0010015u);
}

TEST(GuidTest, CreatedIdentifiersAreRandomVersionFour) {
    GUID a, b;
    ASSERT_TRUE(CreateGuid(&a));
    ASSERT_TRUE(CreateGuid(&b));
    EXPECT_FALSE(a == b);
    // A random identifier has 4 in the top four bits of Data3 and binary 10 in the top two bits of
    // Data4[0].
    EXPECT_EQ(a.Data3 >> 12, 4);
    EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
}

// Both ends are included: bits 4 to 7 of 0xF0 are 1111, or 15. The high end may equal the width,
// one past the last bit, and is then cut to it: 0x1FF with width 8 gives 0xFF. Refused with result
// 0 are a low end above the high one, a high end above the width (9 with 8), and a width over 32.
TEST(BitsTest, ExtractBits) {
    const struct {
        uint32_t value, width, low, high, result;
        bool valid;
    } cases[] = {
        {0xF0, 8, 4, 7, 15, true},         {0xFFFFFFFF, 32, 0, 32, 0xFFFFFFFF, true},
        {0xFFFFFFFF, 32, 31, 31, 1, true}, {0x1FF, 8, 0, 8, 0xFF, true},
        {0xF0, 8, 5, 4, 0, false},         {0xF0, 8, 4, 9, 0, false},
        {0xF0, 33, 0, 1, 0, false},
    };
    for (const auto& c : cases) {
        // Packs the three numbers into one for the failure message: width 8, bits 4 to 7 show as
        // 80407.
        SCOPED_TRACE(c.width * 10000 + c.low * 100 + c.high);
        SetThreadLastError(0);
        EXPECT_EQ(ExtractBits(c.value, c.width, c.low, c.high), c.result);
        EXPECT_EQ(GetThreadLastError(), c.valid ? 0u : kInvalid);
    }
    // The full range is an edge case of its own, as shifting a 64-bit value by 64 is undefined in
    // C++.
    EXPECT_EQ(ExtractBits64(~uint64_t{0}, 64, 0, 64), ~uint64_t{0});
    EXPECT_EQ(ExtractBits64(uint64_t{0xAB} << 56, 64, 56, 63), 0xABu);
    EXPECT_EQ(ExtractBits64(1, 65, 0, 0), 0u);
}

TEST(BitsTest, BinaryTexts) {
    // Enough for the longest text, 64 digits and the NUL.
    char text[70];
    EXPECT_EQ(ToBinaryText(5, 4, text), 0u);
    EXPECT_STREQ(text, "0101");
    EXPECT_EQ(ToBinaryText(0x80000000u, 32, text), 0u);
    EXPECT_EQ(std::string(text), std::string("1").append(31, '0'));
    EXPECT_EQ(ToBinaryText(1, 33, text), kInvalid);
    EXPECT_EQ(ToBinaryText64(uint64_t{1} << 63 | 1, 64, text), 0u);
    EXPECT_EQ(std::string(text), std::string("1").append(62, '0').append("1"));

    uint32_t length = 0;
    // The x counts as a one: 1101 is 13. The length counts all four characters.
    EXPECT_EQ(FromBinaryText("1x01", &length), 13u);
    EXPECT_EQ(length, 4u);
    // The text has 42 digits, so its first one stands for bit 41 and drops out of the 32-bit
    // result. The last two ones leave 3, while the length still tells the full 42.
    EXPECT_EQ(FromBinaryText(std::string("1").append(39, '0').append("11").c_str(), &length), 3u);
    EXPECT_EQ(length, 42u);
    EXPECT_EQ(FromBinaryText(nullptr, &length), 0u);
    EXPECT_EQ(length, 0u);
}

TEST(ConversionTest, Utf8AndLatin1CutAtWholeCharacters) {
    const char* utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a, e acute, euro, an emoji
    char16_t wide[8];
    // Needs 6 units: one each for a, e acute and euro, two for the emoji and one for the NUL.
    AnsiToWide(wide, utf8, 8, 0);
    EXPECT_EQ(std::u16string(wide), std::u16string(u"a\u00E9\u20AC\U0001F600"));
    // After three characters 2 units are left, but the emoji's pair and the NUL need 3, so the
    // emoji is dropped whole.
    AnsiToWide(wide, utf8, 5, 65001);
    EXPECT_EQ(std::u16string(wide), std::u16string(u"a\u00E9\u20AC")) << "no half surrogate pair";
    // Each byte becomes the character of the same number: 0x80 gives U+0080 and not the euro sign.
    AnsiToWide(wide, "\xE9\x80", 8, 1252);
    EXPECT_EQ(std::u16string(wide), std::u16string(u"\u00E9\u0080"));
    // A lead byte with nothing after it becomes the replacement character, so the fault stays
    // visible in the result.
    AnsiToWide(wide, "\xC3", 8, 0);
    EXPECT_EQ(std::u16string(wide), std::u16string(u"\uFFFD"));

    char narrow[16];
    WideToAnsi(narrow, u"a\u00E9\u20AC\U0001F600", 16, 0);
    EXPECT_STREQ(narrow, utf8);
    // a and e acute take 3 bytes; the euro sign needs 3 more and the NUL one, which makes 7.
    WideToAnsi(narrow, u"a\u00E9\u20AC", 6, 0);
    EXPECT_STREQ(narrow, "a\xC3\xA9") << "the euro sign does not fit";
    // Latin-1 has no euro sign, so a question mark takes its place.
    WideToAnsi(narrow, u"\u00E9\u20AC", 16, 28591);
    EXPECT_STREQ(narrow, "\xE9?");

    EXPECT_EQ(AnsiToSysString("abcdef", 3), u"abc");
    EXPECT_EQ(CopySysString(u"xy"), u"xy");
    EXPECT_EQ(CopySysString(nullptr), u"");
}

TEST(SystemErrorTextTest, NamedCodesAndTheSystemsOwnNumbers) {
    char text[128];
    const uint32_t length = GetSystemErrorText(0x80070057, text, sizeof(text));
    EXPECT_STREQ(text, "The parameter is incorrect.\r\n");
    EXPECT_EQ(length, std::strlen(text));
    // 87 is 0x57, the low part of 0x80070057, so both forms lead to the same text.
    EXPECT_EQ(GetSystemErrorText(87, text, sizeof(text)), length);
    EXPECT_EQ(GetSystemErrorText(0x80004002, text, 9), 8u);
    EXPECT_STREQ(text, "No such ");
    const std::pair<uint32_t, std::string> cases[] = {
        {2, "The system cannot find the file specified.\r\n"},  // the suite's own meaning wins
        {203, "The system could not find the environment option that was entered.\r\n"},
        {ENOTDIR, std::string(std::strerror(ENOTDIR)) + ".\r\n"},
        {0x80070000u | ENOSPC, std::string(std::strerror(ENOSPC)) + ".\r\n"},
        {ETIMEDOUT, std::string(std::strerror(ETIMEDOUT)) + ".\r\n"},
        {4000, ""},  // a number the system has no error for
        {0x12345, ""},
        {0xA0010099, ""},
    };
    for (const auto& [code, expected] : cases) {
        // Filled anew for each code, so that an unknown one passes only if the buffer is emptied.
        std::strcpy(text, "garbage");
        EXPECT_EQ(GetSystemErrorText(code, text, sizeof(text)), expected.size()) << std::hex << code;
        EXPECT_EQ(text, expected) << std::hex << code;
    }
}

// A window class of the test program itself.
class LocalWindow {
public:
    // Gives the class a vtable, which lies in the module that defines it. The object itself is on
    // the stack, where its address belongs to no module.
    virtual ~LocalWindow() = default;
};

TEST(WindowModuleTest, TheModuleThatDefinesTheWindowsClass) {
    EXPECT_EQ(GetWindowModule(nullptr), nullptr);
    LocalWindow local;
    void* program = GetWindowModule(&local);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(std::string(rt::GetModuleFilePath(program).c_str()), platform::ProgramPath());
    // A class of the C++ library lives in that library's module.
    const std::runtime_error fromLibrary("x");
    void* library = GetWindowModule(&fromLibrary);
    ASSERT_NE(library, nullptr);
    EXPECT_NE(library, program);
    EXPECT_NE(std::string(rt::GetModuleFilePath(library).c_str()).find("libstdc++"), std::string::npos);
}

// Minimal objects for identity checks.
class Plain : public IUnknown {
public:
    // Without an argument the object is its own identity; given another object, it poses as a
    // further interface of that one.
    explicit Plain(IUnknown* identity = nullptr) : identity_(identity != nullptr ? identity : this) {}
    uint32_t QueryInterface(const GUID& riid, void** out) override {
        *out = riid == IID_IUnknown ? identity_ : nullptr;
        return *out != nullptr ? 0 : 0x80004002;
    }
    // A fixed count will do, as these objects live on the stack and are not deleted through
    // Release.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

private:
    IUnknown* identity_;
};

// Two pointers mean the same object when both answer IID_IUnknown with the same pointer. So a and
// facetOfA match although their addresses differ. Two nulls match as well, but null and an object
// do not.
TEST(IdentityTest, IsSameObject) {
    Plain a;
    Plain b;
    Plain facetOfA(&a);
    EXPECT_TRUE(IsSameObject(nullptr, nullptr));
    EXPECT_FALSE(IsSameObject(&a, nullptr));
    EXPECT_TRUE(IsSameObject(&a, &facetOfA));
    EXPECT_FALSE(IsSameObject(&a, &b));
}

// Offers the optional interfaces named in its list; each call is written down
// as "<interface> <values>".
class Offering : public IUnknown {
public:
    explicit Offering(std::vector<const GUID*> offered) : offered_(std::move(offered)) {}
    uint32_t QueryInterface(const GUID& riid, void** out) override {
        *out = nullptr;
        for (const GUID* id : offered_) {
            // Each interface is served by its own member object, so the right one is picked by
            // identifier; tripleEx_ is what remains when the other four do not match.
            if (*id == riid) {
                *out = riid == IID_IQVOptionalSwitch   ? static_cast<void*>(&switch_)
                       : riid == IID_IQVOptionalPair   ? static_cast<void*>(&pair_)
                       : riid == IID_IQVOptionalPairEx ? static_cast<void*>(&pairEx_)
                       : riid == IID_IQVOptionalTriple ? static_cast<void*>(&triple_)
                                                       : static_cast<void*>(&tripleEx_);
                // The reference handed out with the pointer, which the caller must give back
                // through the facet's Release.
                ++references;
                return 0;
            }
        }
        return 0x80004002;
    }
    // The object's own references are not counted; references follows just those on the facets.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

    std::string calls;
    int references = 0;

private:
    // Common part of the facets: queries and counting go to the owner, so one number covers all
    // five.
    template <typename Interface>
    struct Facet : Interface {
        Facet(Offering* owner, const char* name) : owner(owner), name(name) {}
        uint32_t QueryInterface(const GUID& riid, void** out) override {
            return owner->QueryInterface(riid, out);
        }
        uint32_t AddRef() override { return static_cast<uint32_t>(++owner->references); }
        uint32_t Release() override { return static_cast<uint32_t>(--owner->references); }
        // Appends one entry: the name, the values each after a space, and a semicolon, as in "pair
        // 5 6;". It returns 7, a result no wrapper is expected to make up, so finding 7 proves
        // that the call's own result came through.
        uint32_t Record(std::initializer_list<uintptr_t> values) {
            owner->calls += name;
            for (uintptr_t v : values) {
                owner->calls.append(" ").append(std::to_string(v));
            }
            owner->calls += ";";
            return 7;
        }
        Offering* owner;
        const char* name;
    };
    struct Switch : Facet<IQVOptionalSwitch> {
        using Facet::Facet;
        uint32_t Call(uintptr_t a, uintptr_t b, int on) override {
            return Record({a, b, static_cast<uintptr_t>(on)});
        }
    };
    template <typename Interface>
    struct Two : Facet<Interface> {
        using Facet<Interface>::Facet;
        // this-> is needed because the base depends on the template parameter, and a bare Record
        // would not be found.
        uint32_t Call(uintptr_t a, uintptr_t b) override { return this->Record({a, b}); }
    };
    template <typename Interface>
    struct Three : Facet<Interface> {
        using Facet<Interface>::Facet;
        uint32_t Call(uintptr_t a, uintptr_t b, uintptr_t c) override { return this->Record({a, b, c}); }
    };

    std::vector<const GUID*> offered_;
    // The facets store the owner's address while it is still being built, which is fine as long as
    // they do not use it before a call arrives.
    Switch switch_{this, "switch"};
    Two<IQVOptionalPair> pair_{this, "pair"};
    Two<IQVOptionalPairEx> pairEx_{this, "pairEx"};
    Three<IQVOptionalTriple> triple_{this, "triple"};
    Three<IQVOptionalTripleEx> tripleEx_{this, "tripleEx"};
};

TEST(OptionalInterfaceTest, EachCallUsesItsInterfaceAndReleasesIt) {
    struct Case {
        std::function<uint32_t(IUnknown*)> call;
        const GUID* iid;
        const char* recorded;
        // What the call returns when the object lacks the interface. This differs from one
        // operation to the next.
        uint32_t missing;
    };
    // Switching on and off share one interface; the third value recorded, 1 or 0, is what tells
    // them apart.
    const Case cases[] = {
        {[](IUnknown* o) { return CallOptionalSwitchOn(o, 1, 2); }, &IID_IQVOptionalSwitch, "switch 1 2 1;",
         0x80004002},
        {[](IUnknown* o) { return CallOptionalSwitchOff(o, 3, 4); }, &IID_IQVOptionalSwitch, "switch 3 4 0;",
         0x80004002},
        {[](IUnknown* o) { return CallOptionalPair(o, 5, 6); }, &IID_IQVOptionalPair, "pair 5 6;",
         0xA0010013},
        {[](IUnknown* o) { return CallOptionalPairEx(o, 7, 8); }, &IID_IQVOptionalPairEx, "pairEx 7 8;",
         0x80004001},
        {[](IUnknown* o) { return CallOptionalTriple(o, 1, 2, 3); }, &IID_IQVOptionalTriple, "triple 1 2 3;",
         0x80004001},
        {[](IUnknown* o) { return CallOptionalTripleEx(o, 4, 5, 6); }, &IID_IQVOptionalTripleEx,
         "tripleEx 4 5 6;", 0x80004001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recorded);
        Offering offering({c.iid});
        EXPECT_EQ(c.call(&offering), 7u) << "the operation's own result";
        EXPECT_EQ(offering.calls, c.recorded);
        // 0 means that the reference taken for the call was released after it.
        EXPECT_EQ(offering.references, 0);

        std::vector<const GUID*> others;
        for (const GUID* id : {&IID_IQVOptionalSwitch, &IID_IQVOptionalPair, &IID_IQVOptionalPairEx,
                               &IID_IQVOptionalTriple, &IID_IQVOptionalTripleEx}) {
            if (!(*id == *c.iid)) {
                others.push_back(id);
            }
        }
        // Offers the four other interfaces, so a helper that asks for the wrong one would find it
        // and leave an entry in calls.
        Offering elsewhere(others);
        EXPECT_EQ(c.call(&elsewhere), c.missing);
        EXPECT_EQ(elsewhere.calls, "");
        EXPECT_EQ(c.call(nullptr), kInvalid);
    }
}

// The type of the argument picks the constructor, so each value is given its exact type in braces.
// INT32_MIN fills the high part with ones because its sign is carried up, while the unsigned
// 0xFFFFFFFF leaves it 0.
TEST(Value64Test, WidensBySignedness) {
    EXPECT_EQ(CValue64().Unsigned(), 0u);
    EXPECT_EQ(CValue64(int8_t{-1}).Unsigned(), UINT64_MAX);
    EXPECT_EQ(CValue64(int16_t{-2}).Signed(), -2);
    EXPECT_EQ(CValue64(int32_t{INT32_MIN}).HighPart(), 0xFFFFFFFFu);
    EXPECT_EQ(CValue64(uint8_t{0xFF}).Unsigned(), 0xFFu);
    EXPECT_EQ(CValue64(uint16_t{0xFFFF}).Unsigned(), 0xFFFFu);
    const CValue64 wide(uint32_t{0xFFFFFFFF});
    EXPECT_EQ(wide.HighPart(), 0u);
    EXPECT_EQ(wide.LowPart(), 0xFFFFFFFFu);
    const CValue64 copy(wide);
    EXPECT_EQ(copy, wide);
}

TEST(FileSizeTest, SizeByPathTakesEitherSeparator) {
    const std::string path = platform::TempPath("runtime-size.bin");
    {
        // Binary mode, and closed before the size is asked, so that all 5 bytes are in the file.
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("12345", file);
        std::fclose(file);
    }
    std::string windows = path;
    // Changes just the last separator, which gives a path with both kinds in it.
    windows[windows.rfind('/')] = '\\';
    for (const std::string& p : {path, windows}) {
        int64_t size = 0;
        EXPECT_TRUE(GetFileSizeByPath(p.c_str(), &size)) << p;
        EXPECT_EQ(size, 5);
    }
    int64_t size = 0;
    EXPECT_FALSE(GetFileSizeByPath((path + ".missing").c_str(), &size));
}

// A 1 MB value once took 4,096 reads of the whole file (the buffer grew by 256 bytes per try);
// a few reads of the file are enough.
TEST(IniEnvironmentTest, AVeryLongValueTakesFewReadsOfTheFile) {
    const std::string path = platform::TempPath("runtime-helpers-long.ini");
    const std::string longValue(1 << 20, 'v');
    ASSERT_TRUE(platform::WritePrivateProfileString("Main", "Key", longValue.c_str(), path.c_str()));
    const uint64_t before = fwtest::BytesRead();
    C_CLString value;
    GetIniString(value, "Main", "Key", "", path.c_str());
    const uint64_t read = fwtest::BytesRead() - before;
    // Compared inside EXPECT_TRUE, so that a failure does not print two texts of 1 MiB.
    EXPECT_TRUE(value == longValue);
    // A count of 0 is taken to mean that bytes read cannot be measured here, and the limit is
    // skipped. Otherwise the limit is 32 times the value, or 32 MiB.
    if (before != 0) {
        EXPECT_LT(read, 32 * longValue.size());
    }
}

TEST(IniEnvironmentTest, LongValuesAreReadWhole) {
    const std::string path = platform::TempPath("runtime-helpers.ini");
    const std::string longValue(700, 'v');
    ASSERT_TRUE(platform::WritePrivateProfileString("Main", "Key", longValue.c_str(), path.c_str()));
    C_CLString value;
    GetIniString(value, "Main", "Key", "", path.c_str());
    EXPECT_EQ(value, longValue);
    // The default replaces the long value that the variable still holds.
    GetIniString(value, "Main", "Missing", "fallback", path.c_str());
    EXPECT_EQ(value, "fallback");

    ASSERT_TRUE(SetEnvironmentText("FW_RUNTIME_HELPERS_TEST", "on"));
    EXPECT_TRUE(GetEnvironmentText("FW_RUNTIME_HELPERS_TEST", value));
    EXPECT_EQ(value, "on");
    // A null text removes the variable, which also leaves the environment as it was for later
    // tests.
    ASSERT_TRUE(SetEnvironmentText("FW_RUNTIME_HELPERS_TEST", nullptr));
    EXPECT_FALSE(GetEnvironmentText("FW_RUNTIME_HELPERS_TEST", value));
    // The equals sign divides name from value in the environment, so a name that contains one is
    // refused.
    EXPECT_FALSE(SetEnvironmentText("A=B", "x"));
}

}  // namespace
