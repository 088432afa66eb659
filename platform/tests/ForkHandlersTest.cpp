// Places kept across forks register their fork handlers once in a process, where no fork can come
// between the registration and the record that it was made.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/testing/RunProgram.h"
#include "platform/testing/TestFolder.h"

namespace {

// A child forked while another thread makes the first use of the save's hook, of another slot
// kept across forks, or of the private temporary folder, uses it and forks in turn: had the
// handlers been registered at that use, the fork could have come right after their registration,
// and the child, repeating the use that it saw unfinished, would have waited for a first use no
// thread of its own finishes, or registered them again, its own fork then taking their locks twice.
TEST(ForkHandlers, AChildForkedDuringAFirstUseForksInTurn) {
    fwtest::TestFolder scratch("first-use-forker");
    const std::vector<std::vector<std::string>> places = {{"save"}, {"slot"}, {"temp", scratch / "tmp"}};
    ASSERT_EQ(mkdir((scratch / "tmp").c_str(), 0700), 0);
    for (const std::vector<std::string>& place : places) {
        SCOPED_TRACE(place[0]);
        std::vector<std::string> argv = {FW_FIRST_USE_FORKER};
        argv.insert(argv.end(), place.begin(), place.end());
        const fwtest::ProcessResult run = fwtest::RunProgram(argv, scratch.Path());
        EXPECT_EQ(run.exitCode, 0) << (run.exitCode == 128 + SIGALRM ? "the child hung" : run.err);
    }
}

}  // namespace
