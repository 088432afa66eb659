// When a file came to be: its birth time where the file system records one, else the time of its
// last modification (the closest the file system keeps).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Seconds since 1970-01-01 UTC; nullopt when the path is no regular file that can be opened for
// reading.
std::optional<int64_t> FileCreationTime(const std::string& path);

// The birth time of the status when it carries one, else its modification time.
int64_t CreationTimeOf(const struct statx& status);

}  // namespace platform
