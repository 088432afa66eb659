/*
 * Checks where resource strings and error texts come from: the resource instance first, then the
 * linked modules in link order, with a message library and the system's own texts as further
 * sources. The last test covers the recursive lock. The fixture's three modules share some string
 * numbers, so the text that comes back tells which module answered. The chain is one for the
 * process while the modules are members of the fixture, so TearDown has to unlink them before they
 * are destroyed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "foundation/runtime/ErrorInfo.h"
#include "foundation/runtime/RecursiveLock.h"
#include "foundation/runtime/ResourceModuleChain.h"
#include "foundation/runtime/RuntimeHelpers.h"
#include "platform/DynLib.h"
#include "platform/Module.h"
#include "platform/testing/TestFolder.h"

namespace fd = foundation;

namespace {

// Knows number 7 alone; 0 tells the caller to look further. strncpy writes no NUL when the text
// fills the buffer, so the last byte is set by hand.
int LoaderAnswer(uint32_t id, char* buffer, int size) {
    if (id != 7) {
        return 0;
    }
    std::strncpy(buffer, "from loader", static_cast<size_t>(size));
    buffer[size - 1] = '\0';
    return static_cast<int>(std::strlen(buffer));
}

// For the one code it knows it returns 11, the length of "chain error"; 0 means that the code is
// not its own.
uint32_t FormatterAnswer(uint32_t code, char* buffer, uint32_t size) {
    return code == 0xA0010099 ? static_cast<uint32_t>(std::snprintf(buffer, size, "chain error")) : 0;
}

// The resource instance cannot be cleared, so every test sets its own.
class ResourceModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Number 1 is in the instance and first_, 2 is in first_ and second_, and 3 is in second_
        // alone, where it doubles as a format string.
        instance_.name = "instance";
        instance_.strings = {{1, "instance one"}};
        fd::SetResourceInstance(&instance_);
        first_.name = "first";
        first_.strings = {{1, "first one"}, {2, "first two"}, {7, "first seven"}};
        second_.name = "second";
        second_.strings = {{2, "second two"}, {3, "second %s %d"}};
        second_.formatError = FormatterAnswer;
    }
    // Unlinking a module that a test has already unlinked, or did not link, just returns 0, so
    // both calls can be made every time.
    void TearDown() override {
        fd::UnlinkResourceModule(&first_);
        fd::UnlinkResourceModule(&second_);
    }

    // The buffer starts with "garbage", so a failed lookup passes only if it leaves an empty
    // string. The size told to the loader may be smaller than the real buffer, to force a cut.
    static std::string Load(uint32_t id, int size = 64) {
        char buffer[512] = "garbage";
        const int n = fd::LoadResourceString(id, buffer, size);
        EXPECT_EQ(n, static_cast<int>(std::strlen(buffer)));
        return buffer;
    }

    fd::ResourceModule instance_;
    fd::ResourceModule first_;
    fd::ResourceModule second_;
};

TEST_F(ResourceModuleTest, LookupOrderAndFallback) {
    EXPECT_EQ(Load(2), "");  // nothing linked, no message library
    ASSERT_EQ(fd::LinkResourceModuleHandle(&first_), 1);
    ASSERT_EQ(fd::LinkResourceModuleHandle(&second_), 1);

    EXPECT_EQ(Load(1), "instance one");  // the instance before the chain
    EXPECT_EQ(Load(2), "first two");     // the chain in link order
    EXPECT_EQ(Load(3), "second %s %d");
    EXPECT_EQ(Load(99), "");
    EXPECT_EQ(Load(2, 4), "fir");  // cut and terminated

    first_.loadString = LoaderAnswer;  // copied into the record when linked
    EXPECT_EQ(Load(7), "first seven");
    // Linking again makes a new record, which picks up the loader set above. Number 7 is in no
    // other module, so the new place in the chain does not matter.
    fd::UnlinkResourceModule(&first_);
    fd::LinkResourceModuleHandle(&first_);
    EXPECT_EQ(Load(7), "from loader");  // a module's loader before its table

    fd::UnlinkResourceModule(&first_);
    EXPECT_EQ(Load(2), "second two");

    EXPECT_EQ(fd::LoadResourceString(1, nullptr, 10), 0);
    EXPECT_EQ(fd::GetThreadLastError(), fd::kQVResultInvalidArg);
}

TEST_F(ResourceModuleTest, LinkingKeepsOneRecordAndUnlinkReportsAbsence) {
    EXPECT_EQ(fd::LinkResourceModuleHandle(nullptr), 0);
    // The resource instance is refused, as it is already searched ahead of the chain.
    EXPECT_EQ(fd::LinkResourceModuleHandle(&instance_), 0);
    EXPECT_EQ(fd::LinkResourceModuleHandle(&first_), 1);
    EXPECT_EQ(fd::LinkResourceModuleHandle(&first_), 1);
    EXPECT_EQ(fd::UnlinkResourceModule(&first_), 1);
    EXPECT_EQ(fd::UnlinkResourceModule(&first_), 0);  // one record only
    EXPECT_EQ(fd::UnlinkResourceModule(&second_), 0);

    fd::LinkResourceModuleHandle(&second_);
    EXPECT_EQ(fd::UnlinkResourceModuleByName("nobody"), 0);
    EXPECT_EQ(fd::UnlinkResourceModuleByName("second"), 1);
    EXPECT_FALSE(fd::CResourceModuleChain::Instance().Contains(&second_));
}

TEST_F(ResourceModuleTest, StringObjectsAndFormatting) {
    // Longer than the 512 bytes that Load offers: the string object has to take the text whole,
    // whatever its length.
    const std::string longText(700, 'x');
    first_.strings[5] = longText;
    fd::LinkResourceModuleHandle(&first_);
    fd::LinkResourceModuleHandle(&second_);

    C_CLString out;
    EXPECT_TRUE(fd::LoadResourceStringObject(out, nullptr, 5));
    EXPECT_EQ(out, longText.c_str());
    // Number 1 exists in the instance and in first_, but a lookup in a given module must not go on
    // to them. The failure also empties out, which still held the long text.
    EXPECT_FALSE(fd::LoadResourceStringObject(out, &second_, 1));  // only that module's table
    EXPECT_EQ(out, "");

    EXPECT_TRUE(fd::FormatResourceString(out, 3, "port", 4));
    EXPECT_EQ(out, "second port 4");
    EXPECT_TRUE(fd::FormatModuleResourceString(out, &first_, 2));
    EXPECT_EQ(out, "first two");

    fd::ClearErrorInfo();
    // String 3 is used as the format, so "device" and 9 give "second device 9" as the description,
    // with "Writer" as the source.
    fd::SetErrorInfoFromResource("Writer", 3, "device", 9);
    C_CLString report;
    fd::FormatErrorInfoText(report);
    EXPECT_NE(report.find("second device 9"), std::string::npos) << report;
    EXPECT_NE(report.find("Writer"), std::string::npos) << report;
}

TEST_F(ResourceModuleTest, ErrorTextsFallBackToTheSystem) {
    char buffer[64] = "garbage";
    // Neither the chain nor the system knows this code yet; once second_ is linked, its formatter
    // answers.
    EXPECT_EQ(fd::FormatErrorText(0xA0010099, buffer, sizeof(buffer)), 0u);
    EXPECT_STREQ(buffer, "");
    fd::LinkResourceModuleHandle(&second_);
    EXPECT_EQ(fd::GetErrorText(0xA0010099, buffer, sizeof(buffer)), 11u);
    EXPECT_STREQ(buffer, "chain error");
    EXPECT_EQ(fd::GetErrorTextObject(0xA0010099), "chain error");

    // The expected text is asked from the system function itself, so the test does not depend on
    // its wording.
    char system[64] = {};
    fd::GetSystemErrorText(fd::kQVResultInvalidArg, system, sizeof(system));
    EXPECT_EQ(fd::GetErrorTextObject(fd::kQVResultInvalidArg), system);

    fd::SetThreadLastError(0);
    EXPECT_EQ(fd::GetErrorText(1, nullptr, 10), 0u);
    EXPECT_EQ(fd::GetThreadLastError(), fd::kQVResultInvalidArg);
    EXPECT_EQ(fd::GetErrorText(1, buffer, 0), 0u);
}

// The library's table holds 8001 and 8002, and its loader answers 8002 and 8003. So 8001 shows the
// fall back to the table, 8002 the order of the two, and 8003 a string that just the loader has.
TEST_F(ResourceModuleTest, LibrariesLinkedByPath) {
    const std::string path = FW_RUNTIME_RESOURCE_LIBRARY;
    EXPECT_EQ(fd::LinkResourceModule(""), 0);
    EXPECT_EQ(fd::LinkResourceModule("/nonexistent/libNothing.so"), 0);
    ASSERT_EQ(fd::LinkResourceModule(path.c_str()), 1);
    EXPECT_EQ(fd::LinkResourceModule(path.c_str()), 1) << "already linked";
    fd::LinkResourceModuleHandle(&first_);
    EXPECT_EQ(Load(8001), "library table eight thousand one");
    EXPECT_EQ(Load(8002), "library loader") << "a chained module's loader comes before its table";
    EXPECT_EQ(Load(8003), "library loader");
    EXPECT_EQ(Load(2), "first two") << "behind the library, in linking order";

    // A library linked by path goes by that path as its name. The second call returns 0, which
    // shows that linking it twice had kept one record.
    EXPECT_EQ(fd::UnlinkResourceModuleByName(path.c_str()), 1);
    EXPECT_EQ(fd::UnlinkResourceModuleByName(path.c_str()), 0);
    EXPECT_EQ(Load(8001), "");
    // Linked again after being freed: loaded afresh.
    ASSERT_EQ(fd::LinkResourceModule(path.c_str()), 1);
    EXPECT_EQ(Load(8001), "library table eight thousand one");
    EXPECT_EQ(fd::UnlinkResourceModuleByName(path.c_str()), 1);
}

// The message library beside a program folder of the test's own.
class MessageLibraryFolder : public ResourceModuleTest {
protected:
    // The copy must be in place and the program path changed before the reset, so that the next
    // lookup starts from this folder.
    void SetUp() override {
        ResourceModuleTest::SetUp();
        std::filesystem::copy_file(FW_RUNTIME_MESSAGE_LIBRARY, folder_ / "libqvmsg.so");
        platform::OverrideProgramPathForTesting(folder_ / "Program");
        fd::ResetMessageLibraryForTesting();
    }
    // Goes back in the opposite order: the library is let go first, then the program path, then
    // the modules. The folder is a member and lives until after this.
    void TearDown() override {
        fd::ResetMessageLibraryForTesting();
        platform::OverrideProgramPathForTesting("");
        ResourceModuleTest::TearDown();
    }
    fwtest::TestFolder folder_{"fw-message-library"};
};

TEST_F(MessageLibraryFolder, ItsTableAnswersAndItsEntryLinksByPath) {
    fd::LinkResourceModuleHandle(&first_);
    EXPECT_EQ(Load(9001), "message table nine thousand one");
    EXPECT_EQ(Load(1), "instance one") << "the resource instance comes first";
    EXPECT_EQ(Load(2), "first two");

    // 7 is what the library's QVLinkResourceDll returns. That entry takes over the whole job, so
    // the chain gets no record for the path, as the last check shows.
    EXPECT_EQ(fd::LinkResourceModule("/some/libResources.so"), 7) << "the message library's answer";
    // Opening a file that is already loaded gives the same image, so the path noted by the call
    // above can be read from it.
    platform::DynLib message;
    ASSERT_TRUE(message.Open(folder_ / "libqvmsg.so")) << message.Error();
    const auto linkedPath = message.Function<const char* (*)()>("FwTestLinkedPath");
    ASSERT_NE(linkedPath, nullptr);
    EXPECT_STREQ(linkedPath(), "/some/libResources.so");
    EXPECT_FALSE(fd::CResourceModuleChain::Instance().FindByName("/some/libResources.so"));
}

TEST(MessageLibraryTest, ErrorCodeIsProcessWideWithoutTheLibrary) {
    fd::QVTleSetErrorCode(0x1234);
    EXPECT_EQ(fd::GetProcessErrorCode(), 0x1234u);
    uint32_t seen = 0;
    std::thread([&] { seen = fd::QVTleGetErrorCode(); }).join();
    EXPECT_EQ(seen, 0x1234u);
    // The code is shared by the whole process, so it is set back for the tests that follow.
    fd::QVTleSetErrorCode(0);
}

TEST(RecursiveLockTest, OwnerNestsAndOthersCannotUnlock) {
    fd::CRecursiveLock lock;
    lock.Lock();
    lock.Lock();
    EXPECT_EQ(lock.RecursionCount(), 2u);
    // Run on a second thread, since the lock tells its owner by thread. The join comes before the
    // count is read, so the foreign Unlock has surely happened by then.
    std::thread([&] {
        lock.Unlock();  // not the owner: nothing happens
        EXPECT_FALSE(lock.IsOwnedByCaller());
    }).join();
    EXPECT_EQ(lock.RecursionCount(), 2u);
    EXPECT_TRUE(lock.IsOwnedByCaller());
    lock.Unlock();
    EXPECT_TRUE(lock.IsOwnedByCaller());
    lock.Unlock();
    EXPECT_FALSE(lock.IsOwnedByCaller());

    std::atomic<bool> taken{false};
    std::thread([&] {
        // Blocks if the owner's two unlocks did not free the lock. The guard unlocks at the end of
        // the lambda, so the count is 0 after the join.
        fd::CRecursiveLockGuard guard(&lock);
        taken = lock.IsOwnedByCaller();
    }).join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(lock.RecursionCount(), 0u);
    // A guard without a lock must do nothing, both here and when it is destroyed.
    fd::CRecursiveLockGuard nothing(nullptr);
}

}  // namespace
