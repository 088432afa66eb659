#include "platform/testing/TestFolder.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/TextFile.h"

namespace fwtest {
namespace {

// What is left under a folder, one path a line (links are not followed), for the message of a
// removal that could not finish.
std::string Leftovers(const std::string& folder) {
    std::string list;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        list += "\n  " + it->path().string();
    }
    return list;
}

}  // namespace

TestFolder::TestFolder(const std::string& prefix) {
    // Only an absolute $TMPDIR counts, as for the suite's own private folder.
    const char* tmp = getenv("TMPDIR");
    const std::string base = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
    std::string pattern = base + "/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a test folder under " << base;
        return;
    }
    path_ = pattern;
}

TestFolder::~TestFolder() {
    // A test may leave a folder it made read-only; it must still go. A file still open there keeps
    // it on a file system that hides removed open files (FUSE): that is a fault of the test (or of
    // what it tests), reported rather than waited for.
    if (path_.empty() || platform::RemoveFolderTree(path_)) {
        return;
    }
    const std::string message =
        "the test folder " + path_ +
        " cannot be removed (a file in it may still be open); left:" + Leftovers(path_);
    if (::testing::UnitTest::GetInstance()->current_test_info() != nullptr) {
        ADD_FAILURE() << message;
    } else {
        fprintf(stderr, "%s\n", message.c_str());
    }
}

}  // namespace fwtest
