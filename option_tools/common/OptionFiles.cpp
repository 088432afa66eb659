/*
 * Reads images within limits, replaces files and works out paths for the option tools. Both image
 * readers go through ReadPrefix and differ only in the limits they pass, while writing is left to
 * the platform's SaveFile. Failures come back as false, without a message to the user.
 */
#include "option_tools/common/OptionFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/SafeSave.h"
#include "platform/TextFile.h"
#include "platform/base/AsciiCase.h"
#include "platform/base/FullIo.h"
#include "platform/base/RegularFile.h"

namespace optiontools {

namespace {

// Reads the first limit bytes of a regular file no longer than largest.
bool ReadPrefix(const std::string& path, ImageFile& image, uint64_t limit, uint64_t largest) {
    // Cleared first, so every failure leaves the caller with an empty image and not with the one
    // read before.
    image = {};
    struct stat st {};
    base::ScopedFd fd = base::OpenRegularFile(path.c_str(), O_RDONLY, &st);
    if (!fd.Valid()) {
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size > largest) {
        return false;
    }
    // With a limit of 0x100, a file of 0x1000 bytes gives 0x100 bytes here, while image.size still
    // records 0x1000.
    const uint64_t wanted = std::min(size, limit);
    if (wanted > image.bytes.max_size()) {
        return false;
    }
    image.size = size;
    image.bytes.resize(static_cast<size_t>(wanted));
    // A short read, as when the file shrinks after its size was taken, counts as a failure and
    // discards the partial bytes.
    if (base::ReadFull(fd.Get(), image.bytes.data(), image.bytes.size()) != image.bytes.size()) {
        image = {};
        return false;
    }
    return true;
}

}  // namespace

bool ReadImage(const std::string& path, ImageFile& image, uint64_t limit) {
    return ReadPrefix(path, image, limit, UINT64_MAX);
}

bool ReadWholeImage(const std::string& path, ImageFile& image) {
    return ReadPrefix(path, image, kLargestImageSize, kLargestImageSize);
}

bool RegularFileSize(const std::string& path, uint64_t& size) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool ReplaceFile(const std::string& path, const Bytes& bytes) {
    return platform::SaveFile(path, bytes.data(), bytes.size());
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, error) && !error;
}

std::string OtpOutputName(const std::string& source) {
    // The lower-case copy serves only the search. It has the same length as the source, so a
    // position found in it also fits the source, whose spelling is kept.
    std::string lower = source;
    std::transform(lower.begin(), lower.end(), lower.begin(), base::AsciiLower);
    const size_t at = lower.find(".bin");
    return (at == std::string::npos ? std::string() : source.substr(0, at)) + "_OTP.bin";
}

std::string CommandLinePath(int argc, const char* const* argv) {
    std::string path;
    for (int i = 1; i < argc; ++i) {
        // Testing the index and not the path's length keeps the blank around empty arguments.
        if (i > 1) {
            path += ' ';
        }
        path += argv[i];
    }
    return path;
}

}  // namespace optiontools
