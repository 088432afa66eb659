#include "platform/testing/Deadline.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace fwtest {

int ExitCodeWithin(unsigned seconds, const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // SIGALRM's default action ends the child.
        alarm(seconds);
        _exit(body());
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool AnswersWithin(unsigned seconds, const std::function<bool()>& check) {
    return ExitCodeWithin(seconds, [&check] { return check() ? 0 : 1; }) == 0;
}

}  // namespace fwtest
