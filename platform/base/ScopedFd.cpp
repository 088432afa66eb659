/*
 * Hands a descriptor between owners and closes it, with -1 standing for none held.
 */
#include "platform/base/ScopedFd.h"

#include <unistd.h>

namespace base {

ScopedFd& ScopedFd::operator=(ScopedFd&& other) noexcept {
    if (this != &other)
        Reset(other.Release());
    return *this;
}

int ScopedFd::Release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void ScopedFd::Reset(int fd) noexcept {
    if (fd_ >= 0 && fd_ != fd)
        ::close(fd_);
    fd_ = fd;
}

bool ScopedFd::Close() noexcept {
    // Given up before the close, so that the destructor cannot close the same number again.
    const int fd = Release();
    return fd < 0 || ::close(fd) == 0;
}

}  // namespace base
