// File handling that the option tools share: bounded reads of a program image, whole-file
// replacement through a temporary file, the same-file test, the converted-copy name and the path
// given on the command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace optiontools {

using Bytes = std::vector<uint8_t>;

struct ImageFile {
    uint64_t size = 0;  // the file's whole length
    Bytes bytes;        // its first min(size, limit) bytes
};

// The largest program image of any family: no writer's application area (0xFF00 sectors of 512
// bytes) holds more, so a longer file is no image a tool needs to hold or copy whole.
inline constexpr uint64_t kLargestImageSize = uint64_t{0xFF00} * 512;

// Reads a regular file's first limit bytes and notes its whole length. False when the path names
// no regular file or it cannot be read in full up to the limit.
bool ReadImage(const std::string& path, ImageFile& image, uint64_t limit);

// Reads a whole image, for a tool that writes all of it again. False as ReadImage, and for a file
// longer than kLargestImageSize, which is refused from its length before anything is read.
bool ReadWholeImage(const std::string& path, ImageFile& image);

// The length of a regular file; false when the path names none.
bool RegularFileSize(const std::string& path, uint64_t& size);

// Replaces the file with exactly these bytes: written to a temporary file beside it and renamed
// over it, so a failure leaves whatever was there before. False on any failure.
bool ReplaceFile(const std::string& path, const Bytes& bytes);

// True when both paths name one existing file (links, "./" and other spellings included).
bool SameFile(const std::string& a, const std::string& b);

// The converted copy's name: the source path cut before the first ".bin" of its lower-case
// spelling, followed by "_OTP.bin"; "_OTP.bin" alone when the path has no ".bin".
std::string OtpOutputName(const std::string& source);

// The image path a caller passes: the program's arguments joined by single blanks, so that a
// path split at its blanks comes back whole; empty without arguments.
std::string CommandLinePath(int argc, const char* const* argv);

}  // namespace optiontools
