// A file descriptor closed when its owner goes away. Close() closes it early and says whether
// the close succeeded, for writers that must know their data reached the file.
#pragma once

namespace base {

class ScopedFd {
public:
    ScopedFd() = default;
    explicit ScopedFd(int fd) noexcept : fd_(fd) {}
    ~ScopedFd() { Reset(); }
    ScopedFd(ScopedFd&& other) noexcept : fd_(other.Release()) {}
    ScopedFd& operator=(ScopedFd&& other) noexcept;
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int Release() noexcept;
    // Closes the held descriptor (if any) and holds fd instead.
    void Reset(int fd = -1) noexcept;
    // Closes now; false when close(2) failed. Nothing held counts as closed.
    bool Close() noexcept;

private:
    int fd_ = -1;
};

}  // namespace base
