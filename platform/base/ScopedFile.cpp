/*
 * Hands a C stream between owners and closes it, with null standing for none held.
 */
#include "platform/base/ScopedFile.h"

namespace base {

ScopedFile& ScopedFile::operator=(ScopedFile&& other) noexcept {
    if (this != &other)
        Reset(other.Release());
    return *this;
}

FILE* ScopedFile::Release() noexcept {
    FILE* file = file_;
    file_ = nullptr;
    return file;
}

void ScopedFile::Reset(FILE* file) noexcept {
    // Resetting to the stream already held must not close it, or file_ would be left dangling.
    if (file_ != nullptr && file_ != file)
        std::fclose(file_);
    file_ = file;
}

bool ScopedFile::Close() noexcept {
    FILE* file = Release();
    return file == nullptr || std::fclose(file) == 0;
}

}  // namespace base
