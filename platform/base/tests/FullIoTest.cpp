// The whole-transfer loops over a pipe: a reader or writer interrupted by a signal while it waits
// (EINTR) carries on, and transfers larger than the pipe holds complete through short reads and
// writes.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/FullIo.h"
#include "platform/base/ScopedFd.h"

namespace {

// Counts the runs of the handler, so that InterruptWhenBlocked can tell when its signal has been
// handled.
std::atomic<int> g_signals{0};

void CountSignal(int) {
    g_signals.fetch_add(1);
}

// SIGUSR1 without SA_RESTART, so a waiting read or write returns EINTR; SIGPIPE ignored, so a
// write to a closed pipe fails with EPIPE.
class Signals {
public:
    // The dispositions found here are kept and put back by the destructor, so the signal setup
    // lasts no longer than the test that holds this object.
    Signals() {
        struct sigaction action {};
        action.sa_handler = CountSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR1, &action, &oldUsr1_);
        action.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &action, &oldPipe_);
    }
    ~Signals() {
        sigaction(SIGUSR1, &oldUsr1_, nullptr);
        sigaction(SIGPIPE, &oldPipe_, nullptr);
    }

private:
    struct sigaction oldUsr1_ {};
    struct sigaction oldPipe_ {};
};

// Waits (without sleeping) until thread tid is blocked in the system call number, then
// interrupts it once.
void InterruptWhenBlocked(pid_t tid, pthread_t thread, long number) {
    // The file starts with the number of the system call the thread is blocked in, or with the
    // word "running", which does not parse as a number and leads to another try. It is opened
    // afresh each round to get the current state.
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
    for (;;) {
        std::ifstream in(path);
        long current = -1;
        if (in >> current && current == number)
            break;
        std::this_thread::yield();
    }
    // Read before the signal is sent: taken afterwards, the count might already include this
    // signal and the wait below would never end.
    const int before = g_signals.load();
    pthread_kill(thread, SIGUSR1);
    while (g_signals.load() == before)
        std::this_thread::yield();
}

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> data(size);
    // The i / 251 term keeps the pattern from repeating every 256 bytes, so a block lost or
    // misplaced shows up: index 0 gives 0, but index 256 gives 1792 + 1 = 1793, cut to 1.
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return data;
}

// Both ends of a pipe, each closed by its holder; a test can reset one end early to give the other
// an end of file or a missing reader.
struct Pipe {
    base::ScopedFd read, write;
    Pipe() {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        read.Reset(fds[0]);
        write.Reset(fds[1]);
    }
};

enum class Interrupt { None, Reader, Writer };

const struct {
    const char* name;
    size_t size;
    Interrupt interrupt;
} kTransfers[] = {
    {"small, uninterrupted", 100, Interrupt::None},
    {"four pipes full, uninterrupted", 256 * 1024, Interrupt::None},
    {"reader interrupted while waiting", 256 * 1024, Interrupt::Reader},
    {"writer interrupted with the pipe full", 256 * 1024, Interrupt::Writer},
};

TEST(FullIo, TransfersCompleteThroughInterruptsAndShortTransfers) {
    Signals signals;
    for (const auto& t : kTransfers) {
        SCOPED_TRACE(t.name);
        Pipe pipe;
        const std::vector<uint8_t> sent = Pattern(t.size);
        std::vector<uint8_t> received(t.size);
        std::atomic<pid_t> tid{0};
        // got and written need no atomics: each is written by one thread and read only after the
        // join.
        size_t got = 0;
        bool written = false;
        std::thread other;
        // The side to be interrupted runs in the other thread, and this thread starts its own
        // transfer only once the signal was handled. The writer thus fills the pipe and blocks
        // before anything is read.
        if (t.interrupt == Interrupt::Writer) {
            other = std::thread([&] {
                // The kernel's thread id, which the path under /proc needs and native_handle does
                // not give; 0 means the thread has not got here yet.
                tid = static_cast<pid_t>(syscall(SYS_gettid));
                written = base::WriteFull(pipe.write.Get(), sent.data(), sent.size());
            });
            while (tid == 0)
                std::this_thread::yield();
            InterruptWhenBlocked(tid, other.native_handle(), SYS_write);
            got = base::ReadFull(pipe.read.Get(), received.data(), received.size());
        } else {
            other = std::thread([&] {
                tid = static_cast<pid_t>(syscall(SYS_gettid));
                got = base::ReadFull(pipe.read.Get(), received.data(), received.size());
            });
            while (tid == 0)
                std::this_thread::yield();
            if (t.interrupt == Interrupt::Reader)
                InterruptWhenBlocked(tid, other.native_handle(), SYS_read);
            written = base::WriteFull(pipe.write.Get(), sent.data(), sent.size());
        }
        other.join();
        EXPECT_TRUE(written);
        EXPECT_EQ(got, t.size);
        EXPECT_TRUE(received == sent);
    }
}

TEST(FullIo, EndOfFileAndErrors) {
    Signals signals;
    Pipe pipe;
    ASSERT_TRUE(base::WriteFull(pipe.write.Get(), "0123456789", 10));
    // With its only writer closed, the pipe ends after the ten bytes instead of making the read
    // wait for more.
    pipe.write.Reset();
    char buffer[100];
    // A stale value, so that the check for 0 below proves that ReadFull resets errno.
    errno = EINVAL;
    EXPECT_EQ(base::ReadFull(pipe.read.Get(), buffer, sizeof buffer), 10u);
    EXPECT_EQ(errno, 0);  // the end of the file, no error
    EXPECT_EQ(base::ReadFull(pipe.read.Get(), buffer, sizeof buffer), 0u);

    Pipe closed;
    closed.read.Reset();
    errno = 0;
    EXPECT_FALSE(base::WriteFull(closed.write.Get(), "x", 1));
    EXPECT_EQ(errno, EPIPE);
    errno = 0;
    EXPECT_EQ(base::ReadFull(-1, buffer, 1), 0u);
    EXPECT_EQ(errno, EBADF);
    EXPECT_TRUE(base::WriteFull(-1, buffer, 0));  // nothing to move is no error
}

TEST(FullIo, RetryOnEintrRepeatsOnlyInterruptedCalls) {
    const struct {
        int interruptions;
        int failure;  // errno of the last call; 0 succeeds with 7
        int result, calls;
    } kCases[] = {{0, 0, 7, 1}, {2, 0, 7, 3}, {1, EBADF, -1, 2}};
    for (const auto& c : kCases) {
        int calls = 0;
        const int result = base::RetryOnEintr([&] {
            ++calls;
            // With two interruptions, calls 1 and 2 fail with EINTR and call 3 returns 7. With one
            // interruption and EBADF, call 2 returns -1 and must not be repeated.
            errno = calls <= c.interruptions ? EINTR : c.failure;
            return errno != 0 ? -1 : 7;
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(calls, c.calls);
    }
}

TEST(FullIo, PositionedTransfersLeaveTheFilePosition) {
    base::ScopedFd file(memfd_create("fullio", MFD_CLOEXEC));
    ASSERT_TRUE(file.Valid());
    // Six bytes written at offset 4 leave a hole of four zero bytes in a file of ten. The read
    // from offset 2 therefore gets two zeros and the six letters, 8 of the 16 bytes asked for.
    ASSERT_TRUE(base::PwriteFull(file.Get(), "abcdef", 6, 4));
    EXPECT_EQ(lseek(file.Get(), 0, SEEK_CUR), 0);
    char buffer[16] = {};
    EXPECT_EQ(base::PreadFull(file.Get(), buffer, sizeof buffer, 2), 8u);  // short at the end
    EXPECT_EQ(std::string(buffer, 8), std::string("\0\0abcdef", 8));
    EXPECT_EQ(base::PreadFull(file.Get(), buffer, 4, 10), 0u);
    EXPECT_EQ(lseek(file.Get(), 0, SEEK_CUR), 0);
    EXPECT_FALSE(base::PwriteFull(-1, "x", 1, 0));
    errno = 0;
    EXPECT_EQ(base::PreadFull(-1, buffer, 1, 0), 0u);
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
