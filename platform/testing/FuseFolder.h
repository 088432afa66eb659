// A folder of the test's own on a FUSE file system: a bindfs mount over a test folder. Such a file
// system makes no unnamed files, keeps a file's attributes for a while (a link made a moment ago
// may not show in a file's link count yet), and renames a file that is removed while open to a
// hidden name until its last descriptor closes. Mounting needs bindfs and the right to mount FUSE
// (root, or a fusermount the user may run); where either is missing Path() is empty and Why()
// says what is missing, for the test to skip with.
#pragma once

#include <string>

#include "platform/testing/TestFolder.h"

namespace fwtest {

class FuseFolder {
public:
    FuseFolder();
    // Unmounts (lazily, should a file still be open there) and removes what the folder held.
    ~FuseFolder();
    FuseFolder(const FuseFolder&) = delete;
    FuseFolder& operator=(const FuseFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Why() const { return why_; }
    // The folder under the mount, where the same files are seen without FUSE.
    std::string Backing() const { return scratch_ / "backing"; }

private:
    TestFolder scratch_;
    std::string path_;
    std::string why_;
};

}  // namespace fwtest
