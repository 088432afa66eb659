// A stream buffer over an open descriptor, for a std::istream that reads a checked file through
// the descriptor of its check: it reads from where the descriptor stands and ends after limit
// bytes (the size the check saw) or at the end of the file, whichever comes first, so a file that
// grows meanwhile is not read on. The descriptor stays its owner's.
#pragma once

#include <cstdint>
#include <streambuf>

namespace base {

class FdInputBuffer : public std::streambuf {
public:
    FdInputBuffer(int fd, uint64_t limit);
    FdInputBuffer(const FdInputBuffer&) = delete;
    FdInputBuffer& operator=(const FdInputBuffer&) = delete;

protected:
    // A read error is thrown, as a file stream's buffer throws it; the stream reading takes it as
    // its badbit.
    int_type underflow() override;

private:
    int fd_;
    uint64_t left_;
    char data_[16384];
};

}  // namespace base
