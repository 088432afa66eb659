#include "platform/testing/Deadline.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/FullIo.h"
#include "platform/base/ScopedFd.h"

namespace fwtest {
namespace {

// What a child tells its parent of one failed check, followed by the file's name and the message.
struct FailureHead {
    int32_t line;
    uint32_t fileSize;
    uint32_t messageSize;
};

// In the forked child, takes the place of the reporter gtest records results with and writes
// each failure to a file the parent shares. Only what is reported after it is installed reaches
// it, so a failure the test had before the fork is not handed back a second time. The child's
// own record of its results ends with the child; this file is what survives it.
class FailureToParent final : public ::testing::ScopedFakeTestPartResultReporter {
public:
    FailureToParent(InterceptMode mode, int fd) : ScopedFakeTestPartResultReporter(mode, nullptr), fd_(fd) {}

    void ReportTestPartResult(const ::testing::TestPartResult& result) override {
        if (!result.failed())
            return;
        const std::string file = result.file_name() != nullptr ? result.file_name() : "";
        const std::string message = result.message();
        const FailureHead head{result.line_number(), static_cast<uint32_t>(file.size()),
                               static_cast<uint32_t>(message.size())};
        // One write per failure: records of two threads do not interleave.
        std::string record(reinterpret_cast<const char*>(&head), sizeof head);
        record += file;
        record += message;
        if (!base::WriteFull(fd_, record.data(), record.size()))
            std::fprintf(stderr, "a forked child could not hand a failure back: %s\n", std::strerror(errno));
    }

private:
    int fd_;
};

// In the parent, records again every failure the child wrote to fd.
void RecordChildFailures(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        ADD_FAILURE() << "the failures of a forked child cannot be read: " << std::strerror(errno);
        return;
    }
    std::string data(static_cast<size_t>(st.st_size), '\0');
    data.resize(base::PreadFull(fd, data.data(), data.size(), 0));
    size_t at = 0;
    while (data.size() - at >= sizeof(FailureHead)) {
        FailureHead head{};
        std::memcpy(&head, data.data() + at, sizeof head);
        at += sizeof head;
        if (data.size() - at < static_cast<size_t>(head.fileSize) + head.messageSize)
            break;
        const std::string file = data.substr(at, head.fileSize);
        const std::string message = data.substr(at + head.fileSize, head.messageSize);
        at += static_cast<size_t>(head.fileSize) + head.messageSize;
        if (file.empty()) {
            ADD_FAILURE() << "in a forked child: " << message;
        } else {
            ADD_FAILURE_AT(file.c_str(), head.line) << "in a forked child: " << message;
        }
    }
    if (at != data.size())
        ADD_FAILURE() << "a forked child's failures were cut short";
}

}  // namespace

int ExitCodeWithin(unsigned seconds, const std::function<int()>& body) {
    // A file of no folder: the child may run as a user that can write nowhere, and both share the
    // open file (the child cannot write to the parent's memory).
    const base::ScopedFd failures(memfd_create("fwtest-child-failures", MFD_CLOEXEC));
    if (!failures.Valid()) {
        ADD_FAILURE() << "no file for a forked child's failures: " << std::strerror(errno);
        return -1;
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // Failures in the threads body starts go through the reporter of all threads; those of
        // this thread through its own, which the test may have replaced (an EXPECT_NONFATAL_FAILURE
        // around the call).
        FailureToParent otherThreads(FailureToParent::INTERCEPT_ALL_THREADS, failures.Get());
        FailureToParent thisThread(FailureToParent::INTERCEPT_ONLY_CURRENT_THREAD, failures.Get());
        // SIGALRM's default action ends the child.
        alarm(seconds);
        _exit(body());
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    RecordChildFailures(failures.Get());
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool AnswersWithin(unsigned seconds, const std::function<bool()>& check) {
    return ExitCodeWithin(seconds, [&check] { return check() ? 0 : 1; }) == 0;
}

}  // namespace fwtest
