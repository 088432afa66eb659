/*
 * Refills a fixed buffer from a descriptor each time the stream has used it up, until the byte
 * allowance is spent.
 */
#include "platform/base/FdInputBuffer.h"

#include <algorithm>
#include <cerrno>
#include <ios>
#include <system_error>

#include "platform/base/FullIo.h"

namespace base {

FdInputBuffer::FdInputBuffer(int fd, uint64_t limit) : fd_(fd), left_(limit) {
    setg(data_, data_, data_);
}

FdInputBuffer::int_type FdInputBuffer::underflow() {
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (left_ == 0)
        return traits_type::eof();
    const size_t want = static_cast<size_t>(std::min<uint64_t>(left_, sizeof data_));
    const size_t got = ReadFull(fd_, data_, want);
    // ReadFull leaves errno 0 at the file's end, so only real errors throw.
    if (got < want && errno != 0)
        throw std::ios_base::failure("read", std::error_code(errno, std::generic_category()));
    // A short read ends the stream for good, even if the file grows later.
    left_ = got < want ? 0 : left_ - got;
    setg(data_, data_, data_ + got);
    return got == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
}

}  // namespace base
