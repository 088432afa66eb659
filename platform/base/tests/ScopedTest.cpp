#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "platform/base/NeverDestroyed.h"
#include "platform/base/ScopedFd.h"
#include "platform/base/ScopedFile.h"

namespace {

bool IsOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

TEST(ScopedFd, ClosesOnceWhateverTheWayOut) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        base::ScopedFd a(fds[0]);
        base::ScopedFd b(std::move(a));  // the descriptor moves, and is closed once
        EXPECT_FALSE(a.Valid());
        EXPECT_EQ(b.Get(), fds[0]);
        base::ScopedFd c(fds[1]);
        c = std::move(b);  // fds[1] is closed here, fds[0] moves on
        EXPECT_FALSE(IsOpen(fds[1]));
        EXPECT_TRUE(IsOpen(fds[0]));
    }
    EXPECT_FALSE(IsOpen(fds[0]));

    ASSERT_EQ(pipe(fds), 0);
    base::ScopedFd kept(fds[0]);
    EXPECT_EQ(kept.Release(), fds[0]);  // given up: stays open
    EXPECT_FALSE(kept.Valid());
    EXPECT_TRUE(IsOpen(fds[0]));
    kept.Reset(fds[0]);
    kept.Reset(fds[0]);  // holding the same descriptor again does not close it
    EXPECT_TRUE(IsOpen(fds[0]));
    EXPECT_TRUE(kept.Close());
    EXPECT_FALSE(IsOpen(fds[0]));
    EXPECT_TRUE(kept.Close());  // nothing held
    base::ScopedFd other(fds[1]);
    EXPECT_TRUE(other.Close());
    base::ScopedFd stale(fds[1]);  // already closed: the close fails and says so
    EXPECT_FALSE(stale.Close());
}

TEST(ScopedFile, ClosesAndReportsTheClose) {
    FILE* raw = tmpfile();
    ASSERT_NE(raw, nullptr);
    base::ScopedFile file(raw);
    EXPECT_TRUE(static_cast<bool>(file));
    EXPECT_EQ(std::fputs("data", file.Get()), 1);
    base::ScopedFile moved(std::move(file));
    EXPECT_FALSE(static_cast<bool>(file));
    EXPECT_TRUE(moved.Close());
    EXPECT_FALSE(static_cast<bool>(moved));
    EXPECT_TRUE(moved.Close());

    // Buffered data that cannot be written makes the close fail.
    FILE* full = std::fopen("/dev/full", "w");
    if (full != nullptr) {
        base::ScopedFile sink(full);
        std::fputs("lost", sink.Get());
        EXPECT_FALSE(sink.Close());
    }
}

struct Tracked {
    static inline int destroyed = 0;
    explicit Tracked(int v) : value(v) {}
    ~Tracked() { ++destroyed; }
    int value;
};

TEST(NeverDestroyed, BuildsInPlaceAndNeverRunsTheDestructor) {
    {
        base::NeverDestroyed<Tracked> holder(42);
        EXPECT_EQ(holder.Get().value, 42);
        holder->value = 7;
        EXPECT_EQ((*holder).value, 7);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(&holder.Get()) % alignof(Tracked), 0u);
    }
    EXPECT_EQ(Tracked::destroyed, 0);
}

}  // namespace
