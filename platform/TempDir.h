// One private temporary folder per process (mkdtemp under $TMPDIR or /tmp, mode 0700), made on
// first use and removed with everything in it at exit. Fixed file names live inside it.
#pragma once

#include <string>

namespace platform {

// The folder with a trailing '/'; empty when it cannot be made.
const std::string& PrivateTempDir();

// A path for a fixed name inside the private folder.
std::string TempPath(const std::string& name);

// Creates a new uniquely named file "<prefix>XXXXXX" inside the private folder with
// O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600. Returns the open descriptor (the caller closes it) and
// sets path; -1 on failure.
int CreateTempFile(const std::string& prefix, std::string& path);

// Removes the folder now (also done at exit); the next use makes a new one.
void RemovePrivateTempDir();

}  // namespace platform
