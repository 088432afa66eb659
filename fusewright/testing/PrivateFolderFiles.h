// Small file helpers of the window tests: a whole file's bytes, and the names in the process's
// private temporary folder (to see that a command leaves no temporary file behind).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/TempDir.h"

namespace fwtests {

inline std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline std::set<std::string> PrivateFiles() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(platform::PrivateTempDir())) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Removes, when it goes, every file of the private folder it did not find there when it was made:
// the programs a configuration load names there outlive the window that loaded them.
class PrivateFilesRemovedAfter {
public:
    PrivateFilesRemovedAfter() : before_(PrivateFiles()) {}
    ~PrivateFilesRemovedAfter() {
        for (const std::string& name : PrivateFiles()) {
            if (before_.count(name) == 0) {
                std::error_code ignored;
                std::filesystem::remove(platform::PrivateTempDir() + name, ignored);
            }
        }
    }
    PrivateFilesRemovedAfter(const PrivateFilesRemovedAfter&) = delete;
    PrivateFilesRemovedAfter& operator=(const PrivateFilesRemovedAfter&) = delete;

private:
    std::set<std::string> before_;
};

}  // namespace fwtests
