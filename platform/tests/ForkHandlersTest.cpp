// Places kept across forks register their fork handlers once in a process, where no fork can come
// between the registration and the record that it was made.
#include <gtest/gtest.h>
#include <signal.h>

#include "platform/testing/RunProgram.h"
#include "platform/testing/TestFolder.h"

namespace {

// A child forked while another thread makes the first use of the save's hook, or of another slot
// kept across forks, forks in turn: had the handlers been registered at that use, the fork could
// have come right after their registration, and the child, repeating the use that it saw
// unfinished, would have registered them again, its own fork then taking their locks twice.
TEST(ForkHandlers, AChildForkedDuringAFirstUseForksInTurn) {
    fwtest::TestFolder scratch("first-use-forker");
    for (const char* place : {"save", "slot"}) {
        SCOPED_TRACE(place);
        const fwtest::ProcessResult run = fwtest::RunProgram({FW_FIRST_USE_FORKER, place}, scratch.Path());
        EXPECT_EQ(run.exitCode, 0) << (run.exitCode == 128 + SIGALRM ? "the child's fork hung" : run.err);
    }
}

}  // namespace
