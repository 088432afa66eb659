/*
 * Checks the error information kept for each thread: setting its fields, reading them back through
 * IQVErrorInfo, freezing, copying from another object and building the report text. The
 * CopyTextOut tests work on plain buffers and need no fixture. The others use ErrorInfoTest, whose
 * SetUp unfreezes and clears the calling thread's context, so that nothing a former test left
 * behind reaches the next. Read fetches a text field, FakeNode plays an object of this module
 * whose error queries end at the thread's own object, and OtherErrorInfo plays a source with
 * separate fields.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "foundation/runtime/ErrorInfo.h"
#include "foundation/runtime/ModuleLock.h"
#include "foundation/runtime/QVErrorInfo.h"
#include "foundation/runtime/RuntimeHelpers.h"
#include "foundation/runtime/UnknownRefImpl.h"

namespace {

using namespace foundation;

// Returned by a getter whose field is not set. The caller's output then keeps its old value, which
// the tests check with sentinels.
constexpr uint32_t kNotSet = 0xA0010001;
// The text was cut to the capacity; what fitted is in the buffer, terminated if there was room for
// at least the NUL.
constexpr uint32_t kShort = 0xA0010014;
constexpr uint32_t kInvalid = 0x80070057;
constexpr uint32_t kNoInterface = 0x80004002;

// {0B031DF0-AD75-409D-97B6-C25439561D64}
constexpr GUID kNodeIid{0x0B031DF0, 0xAD75, 0x409D, {0x97, 0xB6, 0xC2, 0x54, 0x39, 0x56, 0x1D, 0x64}};
constexpr GUID kOtherIid{0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

// A foundation object with the default interface lookup.
class FakeNode : public CUnknownRefImpl, public IUnknown {
public:
    // The counter belongs to the test and must outlive the node: the destructor still writes to
    // it, which is how a test sees the deletion without touching the dead object.
    explicit FakeNode(int* destroyed) : destroyed_(destroyed) {}
    ~FakeNode() override { ++*destroyed_; }
    uint32_t QueryInterface(const GUID& riid, void** out) override {
        // Answers kNodeIid with this object itself; a query for IID_IQVErrorInfo is passed on to
        // the calling thread's error information object.
        return QueryDefaultInterface(this, kNodeIid, riid, out);
    }
    uint32_t AddRef() override { return AddRefImpl(); }
    uint32_t Release() override { return ReleaseImpl(); }
    uint32_t Count() const { return static_cast<uint32_t>(m_lRefCount.load()); }

private:
    int* destroyed_;
};

// Error information of another module: its own fields, not this thread's
// context.
class OtherErrorInfo : public IQVErrorInfo {
public:
    // The output is written before the check, so a refused identifier leaves null there and not a
    // stale pointer. A successful query adds a reference that the caller must release.
    uint32_t QueryInterface(const GUID& riid, void** out) override {
        *out = riid == IID_IQVErrorInfo || riid == IID_IUnknown ? this : nullptr;
        if (*out == nullptr) {
            return kNoInterface;
        }
        AddRef();
        return 0;
    }
    // Counting starts at 0 and Release deletes nothing, so the object can live on the stack, and a
    // count back at 0 proves that every reference taken was given back.
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    uint32_t GetDescription(char* buffer, uint32_t* length) override {
        return CopyTextOut(buffer, length, "other");
    }
    // Source and class identifier are reported as not set, so a copy from this object has to drop
    // whatever the thread held in those two fields.
    uint32_t GetSource(char*, uint32_t*) override { return kNotSet; }
    uint32_t GetExtraText(char* buffer, uint32_t* length) override {
        return CopyTextOut(buffer, length, "more");
    }
    uint32_t GetCode(uint32_t* code) override {
        *code = 0x1234;
        return 0;
    }
    uint32_t GetClassID(GUID*) override { return kNotSet; }
    int refs = 0;
};

// Calls one text getter on the calling thread's object. The buffer starts as "untouched", so that
// text coming back means the getter wrote nothing, which an empty string could not show. The
// length goes in as the capacity, 256.
std::string Read(uint32_t (IQVErrorInfo::*getter)(char*, uint32_t*), uint32_t* result = nullptr) {
    char buffer[256] = "untouched";
    uint32_t length = sizeof(buffer);
    const uint32_t r = (GetErrorInfoObject()->*getter)(buffer, &length);
    if (result != nullptr) {
        *result = r;
    }
    return buffer;
}

class ErrorInfoTest : public ::testing::Test {
protected:
    // Unfreezing has to come first, because ClearErrorInfo does nothing while the information is
    // frozen. Freezes nest, hence the loop: two open freezes need two calls.
    void SetUp() override {
        while (IsErrorInfoFrozen()) {
            FreezeErrorInfo(false);
        }
        ClearErrorInfo();
    }
};

// One call of CopyTextOut: capacity goes in through *length, and the same variable is compared
// with length afterwards.
struct TextOutCase {
    const char* name;
    const char* text;
    // A null buffer turns the call into a question for the size needed.
    bool nullBuffer;
    // Must stay below 16, the size of the test's buffer, since the byte at this index is read as a
    // guard.
    uint32_t capacity;
    uint32_t result;
    uint32_t length;       // *length afterwards
    const char* contents;  // buffer afterwards (null: untouched)
};

// For "abc" the size query gives 4, counting the NUL, while a complete copy gives 3 without it. A
// cut copy counts the bytes written with the NUL: capacity 3 holds "ab" and gives 3, capacity 1
// holds just the NUL and gives 1. An empty text is the exception in the size query: 0, not 1.
const TextOutCase kTextOutCases[] = {
    {"size query", "abc", true, 10, 0, 4, nullptr},
    {"size query, empty text", "", true, 10, 0, 0, nullptr},
    {"exact fit", "abc", false, 4, 0, 3, "abc"},
    {"room to spare", "abc", false, 9, 0, 3, "abc"},
    {"one short", "abc", false, 3, kShort, 3, "ab"},
    {"one byte", "abc", false, 1, kShort, 1, ""},
    {"zero capacity", "abc", false, 0, kShort, 0, nullptr},
    {"empty text", "", false, 1, 0, 0, ""},
};

TEST(CopyTextOutTest, FollowsTheConventionAndStaysInsideTheBuffer) {
    for (const TextOutCase& c : kTextOutCases) {
        SCOPED_TRACE(c.name);
        char buffer[16];
        // With every byte set to X, any byte written by mistake shows, including a NUL.
        std::memset(buffer, 'X', sizeof(buffer));
        uint32_t length = c.capacity;
        EXPECT_EQ(CopyTextOut(c.nullBuffer ? nullptr : buffer, &length, c.text), c.result);
        EXPECT_EQ(length, c.length);
        if (c.contents != nullptr) {
            EXPECT_STREQ(buffer, c.contents);
        } else {
            EXPECT_EQ(buffer[0], 'X');
        }
        EXPECT_EQ(buffer[c.capacity], 'X') << "written past the capacity";
    }
}

TEST(CopyTextOutTest, NullLengthIsRejectedAndBecomesTheLastError) {
    char buffer[4] = "xy";
    // Cleared first, so that the value found afterwards can come from this call alone.
    SetThreadLastError(0);
    EXPECT_EQ(CopyTextOut(buffer, nullptr, "abc"), kInvalid);
    EXPECT_EQ(GetThreadLastError(), kInvalid);
    EXPECT_STREQ(buffer, "xy");
}

// Unlike CopyTextOut, the result is the number of characters copied, without the NUL, and cutting
// is no error: capacity 3 turns "abcd" into "ab" and gives 2. The text length 0xFFFFFFFF takes the
// text up to its NUL, while 2 stops after two characters.
TEST(CopyTextOutTest, BoundedCopy) {
    struct Case {
        bool nullBuffer;
        uint32_t capacity;
        const char* text;
        uint32_t textLength;
        uint32_t result;
        const char* contents;
    };
    const Case cases[] = {
        {true, 0, "abcd", 0xFFFFFFFF, 5, nullptr},  // the size needed, NUL included
        {false, 5, "abcd", 0xFFFFFFFF, 4, "abcd"},
        {false, 3, "abcd", 0xFFFFFFFF, 2, "ab"},
        {false, 8, "abcd", 2, 2, "ab"},
        {false, 8, nullptr, 3, 0, ""},
        {false, 0, "abcd", 0xFFFFFFFF, 0, nullptr},
    };
    for (const Case& c : cases) {
        char buffer[16];
        std::memset(buffer, 'X', sizeof(buffer));
        EXPECT_EQ(CopyTextBounded(c.nullBuffer ? nullptr : buffer, c.capacity, c.text, c.textLength),
                  c.result);
        if (c.contents != nullptr) {
            EXPECT_STREQ(buffer, c.contents);
        } else {
            EXPECT_EQ(buffer[0], 'X');
        }
        // The first byte behind the capacity has to keep its X; for capacity 0 this is the very
        // first byte.
        EXPECT_EQ(buffer[c.capacity], 'X');
    }
}

// A new thread has a context that no setter has touched, which shows the state before any failure.
TEST_F(ErrorInfoTest, AThreadThatNeverFailedHasNoFields) {
    std::thread([] {
        uint32_t result = 0;
        EXPECT_EQ(Read(&IQVErrorInfo::GetDescription, &result), "untouched");
        EXPECT_EQ(result, kNotSet);
        EXPECT_EQ(Read(&IQVErrorInfo::GetSource, &result), "untouched");
        EXPECT_EQ(result, kNotSet);
        EXPECT_EQ(Read(&IQVErrorInfo::GetExtraText, &result), "untouched");
        EXPECT_EQ(result, kNotSet);
        // A getter that fails must leave 77 here, and below it kOtherIid, as they were.
        uint32_t code = 77;
        EXPECT_EQ(GetErrorInfoObject()->GetCode(&code), kNotSet);
        EXPECT_EQ(code, 77u);
        GUID id = kOtherIid;
        EXPECT_EQ(GetErrorInfoObject()->GetClassID(&id), kNotSet);
        EXPECT_EQ(id, kOtherIid);
    }).join();
}

TEST_F(ErrorInfoTest, FieldsReadBackAndNullOutputsAreRejected) {
    SetErrorInfo("disk full", "archive", "while writing", 0x80070070, &kOtherIid);
    IQVErrorInfo* info = GetErrorInfoObject();
    EXPECT_EQ(Read(&IQVErrorInfo::GetDescription), "disk full");
    EXPECT_EQ(Read(&IQVErrorInfo::GetSource), "archive");
    EXPECT_EQ(Read(&IQVErrorInfo::GetExtraText), "while writing");
    uint32_t code = 0;
    EXPECT_EQ(info->GetCode(&code), 0u);
    EXPECT_EQ(code, 0x80070070u);
    GUID id;
    EXPECT_EQ(info->GetClassID(&id), 0u);
    EXPECT_EQ(id, kOtherIid);

    // Null outputs are refused although the fields are set, so the result is kInvalid and not
    // kNotSet.
    EXPECT_EQ(info->GetCode(nullptr), kInvalid);
    EXPECT_EQ(info->GetClassID(nullptr), kInvalid);
    char buffer[8];
    EXPECT_EQ(info->GetSource(buffer, nullptr), kInvalid);
    EXPECT_EQ(GetThreadLastError(), kInvalid);

    // Code 0, an empty source and a null class identifier each count as taking the field away. The
    // description, which no call here touches, has to remain.
    SetErrorCode(0);
    SetErrorSource("");
    SetErrorClassID(nullptr);
    EXPECT_EQ(info->GetCode(&code), kNotSet);
    EXPECT_EQ(info->GetClassID(&id), kNotSet);
    uint32_t result = 0;
    Read(&IQVErrorInfo::GetSource, &result);
    EXPECT_EQ(result, kNotSet);
    EXPECT_EQ(Read(&IQVErrorInfo::GetDescription), "disk full");
}

TEST_F(ErrorInfoTest, DescriptionComesOutByTheTextOutConvention) {
    SetErrorDescription("abc");
    IQVErrorInfo* info = GetErrorInfoObject();
    uint32_t length = 0;
    EXPECT_EQ(info->GetDescription(nullptr, &length), 0u);
    EXPECT_EQ(length, 4u);
    char buffer[8] = "XXXXXXX";
    // The length is both input and output, so it is set again before each call; the size query has
    // just left 4 in it.
    length = 3;
    EXPECT_EQ(info->GetDescription(buffer, &length), kShort);
    EXPECT_STREQ(buffer, "ab");
    // "ab" and its NUL fill bytes 0 to 2; byte 3 lies behind the capacity.
    EXPECT_EQ(buffer[3], 'X');
    length = 4;
    EXPECT_EQ(info->GetDescription(buffer, &length), 0u);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(length, 3u);
}

// Formatting starts from an empty context: the old source, extra text, code and class identifier
// must all go, even when no new source is given.
TEST_F(ErrorInfoTest, FormatReplacesEverythingAndCutsLineEnds) {
    SetErrorInfo("old", "old source", "old extra", 5, &kOtherIid);
    SetErrorInfoFormat(nullptr, "%s failed (%d)\r\n", "open", 2);
    // The flags tell which fields are set: 1 is the description, and 3 below adds 2 for the
    // source.
    EXPECT_EQ(GetThreadErrorContext()->dwFlags, 1u);
    EXPECT_EQ(Read(&IQVErrorInfo::GetDescription), "open failed (2)");
    uint32_t result = 0;
    Read(&IQVErrorInfo::GetSource, &result);
    EXPECT_EQ(result, kNotSet);

    SetErrorInfoFormat("zip", "bad");
    EXPECT_EQ(GetThreadErrorContext()->dwFlags, 3u);
    EXPECT_EQ(Read(&IQVErrorInfo::GetSource), "zip");
}

// Two nested freezes need two unfreezes. The last error is 7 when the first freeze is made and 9
// while frozen; the inner unfreeze leaves 9, and the outer one brings 7 back.
TEST_F(ErrorInfoTest, FreezingKeepsTheInformationAndTheLastError) {
    SetErrorInfoFormat("src", "kept");
    SetThreadLastError(7);
    FreezeErrorInfo(true);
    FreezeErrorInfo(true);
    SetThreadLastError(9);
    SetErrorInfoFormat("other", "lost");
    SetErrorDescription("lost");
    ClearErrorInfo();
    SetErrorNumber(42);  // not affected by freezing
    FreezeErrorInfo(false);
    EXPECT_TRUE(IsErrorInfoFrozen());
    EXPECT_EQ(GetThreadLastError(), 9u);
    FreezeErrorInfo(false);
    EXPECT_FALSE(IsErrorInfoFrozen());
    EXPECT_EQ(GetThreadLastError(), 7u);
    EXPECT_EQ(Read(&IQVErrorInfo::GetDescription), "kept");
    EXPECT_EQ(Read(&IQVErrorInfo::GetSource), "src");
    uint32_t number = 0;
    EXPECT_EQ(GetErrorNumber(&number), 0u);
    EXPECT_EQ(number, 42u);
    EXPECT_EQ(GetErrorNumber(nullptr), kInvalid);

    // An unfreeze without a freeze must not leave the depth wrapped around.
    FreezeErrorInfo(false);
    // Had the extra unfreeze taken the depth from 0 to its largest value, this pair would go to 0
    // and back to that value, and the information would count as frozen.
    FreezeErrorInfo(true);
    FreezeErrorInfo(false);
    EXPECT_FALSE(IsErrorInfoFrozen());
    // Clearing works only when unfrozen, so flags of 0 confirm the depth a second time.
    ClearErrorInfo();
    EXPECT_EQ(GetThreadErrorContext()->dwFlags, 0u);
}

// Code that fetches the context while handling a failure must still find the error number it came
// for.
TEST_F(ErrorInfoTest, ContextLookupKeepsTheLastError) {
    SetThreadLastError(1234);
    ASSERT_NE(GetThreadErrorContext(), nullptr);
    EXPECT_EQ(GetThreadLastError(), 1234u);
}

// The two flags put the steps in order: the worker sets its error, the main thread checks its own
// while both exist, and only then does the worker read and clear. The last check shows that
// clearing in the worker left the main thread's fields alone.
TEST_F(ErrorInfoTest, EachThreadSeesItsOwnContext) {
    SetErrorInfoFormat("main", "main failed");
    std::atomic<bool> workerSet{false};
    std::atomic<bool> mainChecked{false};
    std::thread worker([&] {
        uint32_t result = 0;
        Read(&IQVErrorInfo::GetDescription, &result);
        EXPECT_EQ(result, kNotSet);
        SetErrorInfoFormat("worker", "worker failed");
        workerSet = true;
        while (!mainChecked) {
            std::this_thread::yield();
        }
        EXPECT_EQ(Read(&IQVErrorInfo::GetDescription), "worker failed");
        ClearErrorInfo();
    });
    while (!workerSet) {
        std::this_thread::yield();
    }
    // This must not become an ASSERT: returning here would leave the worker waiting for
    // mainChecked and destroy a joinable thread, which ends the program.
    EXPECT_EQ(Read(&IQVErrorInfo::GetDescription), "main failed");
    mainChecked = true;
    worker.join();
    EXPECT_EQ(Read(&IQVErrorInfo::GetSource), "main");
}

// Line ends at the end of a field are cut, and the set fields are joined by CR LF. The extra text
// and the code stay out of the report, and a lone description gets no line end.
TEST_F(ErrorInfoTest, ReportTextHoldsTheFieldsThatAreSet) {
    SetErrorInfo("Bad header\r\n", "Archive\n", "not in the report", 5, &IID_IQVErrorInfo);
    C_CLString report;
    FormatErrorInfoText(report);
    EXPECT_EQ(report,
              "Bad header\r\nSource      : Archive\r\nClass       : "
              "{F028D0D2-B848-47C8-9CB6-1D77BCEAF3AA}");
    SetErrorSource(nullptr);
    SetErrorClassID(nullptr);
    FormatErrorInfoText(report);
    EXPECT_EQ(report, "Bad header");
}

TEST_F(ErrorInfoTest, ErrorInformationObjectAnswersItsInterfacesOnly) {
    IQVErrorInfo* info = GetErrorInfoObject();
    void* out = nullptr;
    EXPECT_EQ(info->QueryInterface(IID_IQVErrorInfo, &out), 0u);
    EXPECT_EQ(out, info);
    EXPECT_EQ(info->QueryInterface(IID_IUnknown, &out), 0u);
    EXPECT_EQ(out, static_cast<void*>(info));
    EXPECT_EQ(info->QueryInterface(kOtherIid, &out), kNoInterface);
    EXPECT_EQ(out, nullptr);
    // Both calls answer 1, so a Release that balances an AddRef does not bring the count to 0.
    EXPECT_EQ(info->AddRef(), 1u);
    EXPECT_EQ(info->Release(), 1u);
}

TEST_F(ErrorInfoTest, DefaultLookupForwardsToTheErrorInformationObject) {
    std::atomic<int32_t> locks{0};
    // Has to be in place before the node is made, because making the node adds the lock that is
    // checked next.
    InstallModuleLockCounter(&locks);
    int destroyed = 0;
    auto* node = new FakeNode(&destroyed);
    EXPECT_EQ(locks.load(), 1);

    void* out = nullptr;
    EXPECT_EQ(node->QueryInterface(kNodeIid, &out), 0u);
    // FakeNode has two bases, so its IUnknown part may lie at another address than the node; the
    // cast picks the address that the query hands out.
    EXPECT_EQ(out, static_cast<IUnknown*>(node));
    // One reference from creation and one from the query.
    EXPECT_EQ(node->Count(), 2u);
    EXPECT_EQ(node->Release(), 1u);
    EXPECT_EQ(node->QueryInterface(IID_IQVErrorInfo, &out), 0u);
    EXPECT_EQ(out, GetErrorInfoObject());
    static_cast<IQVErrorInfo*>(out)->Release();
    EXPECT_EQ(node->QueryInterface(kOtherIid, &out), kNoInterface);

    EXPECT_EQ(node->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
    // The counter is a local variable and must be taken out before it goes out of scope. The node
    // is already deleted, so its lock has been given back.
    InstallModuleLockCounter(nullptr);
    EXPECT_EQ(locks.load(), 0);
    EXPECT_EQ(LockModule(), 1);
}

// Copying replaces the whole information and does not merge: "my source" must disappear because
// the other object has no source.
TEST_F(ErrorInfoTest, CopyTakesWhatTheOtherSideHas) {
    SetErrorInfo("mine", "my source", nullptr, 0, nullptr);
    OtherErrorInfo other;
    CopyErrorInfo(&other);
    EXPECT_EQ(other.refs, 0);
    EXPECT_EQ(Read(&IQVErrorInfo::GetDescription), "other");
    EXPECT_EQ(Read(&IQVErrorInfo::GetExtraText), "more");
    uint32_t result = 0;
    Read(&IQVErrorInfo::GetSource, &result);
    EXPECT_EQ(result, kNotSet);
    uint32_t code = 0;
    EXPECT_EQ(GetErrorInfoObject()->GetCode(&code), 0u);
    EXPECT_EQ(code, 0x1234u);
}

// Asked for IQVErrorInfo, the node hands out this thread's own object, so source and target are
// the same context. Clearing the target before reading would lose everything.
TEST_F(ErrorInfoTest, CopyFromAnObjectOfThisThreadKeepsTheInformation) {
    int destroyed = 0;
    auto* node = new FakeNode(&destroyed);
    SetErrorInfo("kept", "src", nullptr, 9, nullptr);
    CopyErrorInfo(node);
    EXPECT_EQ(Read(&IQVErrorInfo::GetDescription), "kept");
    EXPECT_EQ(Read(&IQVErrorInfo::GetSource), "src");

    OtherErrorInfo other;
    CopyErrorInfoFrom(node, node);  // our own information: nothing to copy
    EXPECT_EQ(Read(&IQVErrorInfo::GetDescription), "kept");
    // This object is a different one, so here the copy does take place.
    CopyErrorInfoIfOther(node, &other);
    EXPECT_EQ(Read(&IQVErrorInfo::GetDescription), "other");
    node->Release();
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
