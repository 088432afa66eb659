// A folder of the test's own under $TMPDIR (or /tmp), removed with its content afterwards. Tests
// never touch the real ~/.config, /etc or /sys. A removal that cannot finish (a file in the folder
// still open on a file system that hides removed open files, FUSE) fails the running test, or says
// so on stderr where no test runs, naming what is left.
#pragma once

#include <string>

namespace fwtest {

class TestFolder {
public:
    // The folder's name starts with prefix, so a folder left by a crashed test says whose it is.
    explicit TestFolder(const std::string& prefix = "fw-test");
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace fwtest
