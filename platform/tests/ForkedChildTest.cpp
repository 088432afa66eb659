// A check that fails in a forked child of the test-support library fails the test that forked it:
// the child's own record of its results ends with the child, so the parent records the failure
// again, where the check is, and still gives the child's exit code.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/Deadline.h"
#include "platform/testing/OtherUser.h"

namespace {

constexpr unsigned kSeconds = 60;

// Fails one check with marker as its message and gives code; kCheckLine is the check's line.
int FailACheck(const char* marker, int code) {
    ADD_FAILURE() << marker;
    return code;
}
constexpr int kCheckLine = __LINE__ - 3;

// Runs run with the failures it records caught in failures instead of failing this test; gives
// what run gave.
int Caught(const std::function<int()>& run, ::testing::TestPartResultArray& failures) {
    const ::testing::ScopedFakeTestPartResultReporter catcher(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    return run();
}

// The one failure caught is the child's check, recorded where the check is.
void ExpectTheChildsCheck(const ::testing::TestPartResultArray& failures, const char* marker) {
    ASSERT_EQ(failures.size(), 1);
    const ::testing::TestPartResult& failure = failures.GetTestPartResult(0);
    EXPECT_TRUE(failure.nonfatally_failed());
    EXPECT_NE(std::string(failure.message()).find(marker), std::string::npos) << failure.message();
    EXPECT_STREQ(failure.file_name(), __FILE__);
    EXPECT_EQ(failure.line_number(), kCheckLine);
}

TEST(ForkedChild, AFailedCheckInTheChildFailsTheTest) {
    const struct {
        const char* marker;
        std::function<int()> run;
        int code;
    } cases[] = {
        {"in the child",
         [] { return fwtest::ExitCodeWithin(kSeconds, [] { return FailACheck("in the child", 5); }); }, 5},
        {"in an answering child",
         [] {
             return fwtest::AnswersWithin(kSeconds,
                                          [] { return FailACheck("in an answering child", 1) == 1; })
                        ? 1
                        : 0;
         },
         1},
        {"in a thread of the child",
         [] {
             return fwtest::ExitCodeWithin(kSeconds, [] {
                 std::thread thread([] { FailACheck("in a thread of the child", 0); });
                 thread.join();
                 return 6;
             });
         },
         6},
        {"in the child's child",
         [] {
             return fwtest::ExitCodeWithin(kSeconds, [] {
                 return fwtest::ExitCodeWithin(kSeconds,
                                               [] { return FailACheck("in the child's child", 7); });
             });
         },
         7},
        {"before the child was killed",
         [] {
             return fwtest::ExitCodeWithin(kSeconds, [] {
                 FailACheck("before the child was killed", 0);
                 raise(SIGKILL);
                 return 0;
             });
         },
         128 + SIGKILL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marker);
        ::testing::TestPartResultArray failures;
        EXPECT_EQ(Caught(c.run, failures), c.code);
        ExpectTheChildsCheck(failures, c.marker);
    }
    // The same through gtest's own check of an expected failure.
    EXPECT_NONFATAL_FAILURE(fwtest::ExitCodeWithin(kSeconds, [] { return FailACheck("expected", 0); }),
                            "expected");
}

TEST(ForkedChild, AChildWithoutFailedChecksAddsNone) {
    ::testing::TestPartResultArray failures;
    EXPECT_EQ(Caught([] { return fwtest::ExitCodeWithin(kSeconds, [] { return 3; }); }, failures), 3);
    EXPECT_EQ(failures.size(), 0);
}

// The child as another user still hands its failures back, though it may write no file of the
// test's.
TEST(ForkedChild, AFailedCheckAsAnotherUserFailsTheTest) {
    std::vector<uint32_t> taken;
    const uid_t user = fwtest::UnusedUserId(taken);
    const gid_t group = fwtest::UnusedGroupId(taken);
    ::testing::TestPartResultArray failures;
    const int code = Caught(
        [&] {
            return fwtest::ExitCodeAsUser(user, group, {}, [] { return FailACheck("as another user", 4); });
        },
        failures);
    if (code == fwtest::kCannotBecomeUser)
        GTEST_SKIP() << "taking another user's identity needs root";
    EXPECT_EQ(code, 4);
    ExpectTheChildsCheck(failures, "as another user");
}

}  // namespace
