#include "platform/testing/TestFolder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

namespace fwtest {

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
    if (path_.empty()) {
        return;
    }
    std::error_code ec;
    // A test may leave a folder it made read-only; it must still go.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ec);
    std::filesystem::remove_all(path_, ec);  // does not follow links
}

}  // namespace fwtest
