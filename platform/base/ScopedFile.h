// A C stream closed when its owner goes away. Close() closes it early and says whether the
// buffered data could be written.
#pragma once

#include <cstdio>

namespace base {

class ScopedFile {
public:
    explicit ScopedFile(FILE* file = nullptr) noexcept : file_(file) {}
    ~ScopedFile() { Reset(); }
    ScopedFile(ScopedFile&& other) noexcept : file_(other.Release()) {}
    ScopedFile& operator=(ScopedFile&& other) noexcept;
    ScopedFile(const ScopedFile&) = delete;
    ScopedFile& operator=(const ScopedFile&) = delete;

    FILE* Get() const { return file_; }
    explicit operator bool() const { return file_ != nullptr; }
    // Gives the stream up without closing it.
    FILE* Release() noexcept;
    // Closes the held stream (if any) and holds file instead.
    void Reset(FILE* file = nullptr) noexcept;
    // Closes now; false when fclose(3) failed. Nothing held counts as closed.
    bool Close() noexcept;

private:
    FILE* file_;
};

}  // namespace base
