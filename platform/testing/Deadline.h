// A check that must answer in time: run in a forked child that an alarm ends, so that a call that
// waits for ever (an open of a fifo without a writer) fails the test instead of hanging the suite.
#pragma once

#include <functional>

namespace fwtest {

// Runs body in a forked child given seconds to end and gives its exit code: what body returned, or
// 128 + the signal that ended the child (SIGALRM when the time ran out); -1 when no child started.
// A check that fails in the child (an EXPECT in body, in a thread it starts, or in a child it forks
// the same way) fails the calling test: the child hands each failure to the parent as it happens,
// and the parent records it again at the child's file and line, also when the child was ended.
int ExitCodeWithin(unsigned seconds, const std::function<int()>& body);

// Runs check in a forked child given seconds to answer. True when it answered in time with true;
// false when it answered false, crashed or was still waiting when the time ran out. A check that
// fails in the child fails the calling test as with ExitCodeWithin.
bool AnswersWithin(unsigned seconds, const std::function<bool()>& check);

}  // namespace fwtest
