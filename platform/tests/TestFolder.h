// A folder of the test's own under $TMPDIR or /tmp, removed with its content afterwards, and small
// whole-file helpers. Tests never touch the real ~/.config or /etc.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace platform_test {

// Owns one folder from construction to destruction. Copying is deleted because two owners would
// both remove the same path.
class TestFolder {
public:
    TestFolder() {
        const char* tmp = getenv("TMPDIR");
        // A TMPDIR that is unset, empty or relative falls back to /tmp, so the path does not
        // depend on the working directory.
        std::string base = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
        std::string templ = base + "/fw-platform-test-XXXXXX";
        // mkdtemp overwrites the six X in templ's own buffer, so templ holds the real name only
        // after this call.
        if (mkdtemp(templ.data()) == nullptr)
            ADD_FAILURE() << "cannot make a test folder under " << base;
        path_ = templ;
    }
    ~TestFolder() {
        // With an error code, a failed removal does not throw filesystem_error out of the
        // destructor, which would end the test program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);  // does not follow links
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // A failed ASSERT leaves this function only; the calling test runs on.
    ASSERT_TRUE(out.good()) << path;
}

inline std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // An empty file gives an empty string, distinct from the nullopt of a file that cannot be
    // opened.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        names.push_back(e.path().filename());
    // Directory order is unspecified, so tests can compare whole lists only after sorting.
    std::sort(names.begin(), names.end());
    return names;
}

inline mode_t ModeOf(const std::string& path) {
    struct stat st {};
    // lstat looks at a link itself, not its target. The mask drops the file type: 0100644 becomes
    // 0644.
    if (lstat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Sets or clears an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = getenv(name);
        // Copied now, since setenv may invalidate the pointer getenv returned.
        if (old)
            old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        // An old value that was set but empty is put back as empty, not unset.
        if (old_) {
            setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace platform_test
