#include "platform/testing/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/TempDir.h"

namespace fwtest {

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    ASSERT_TRUE(out.good()) << path;
}

std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // Whole blocks at a time: the tests read packages of a hundred megabytes, which a character at
    // a time through the stream's iterator takes many seconds for in a sanitized build.
    std::string text;
    char block[1 << 16];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        text.append(block, static_cast<size_t>(in.gcount()));
    }
    return text;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    const std::optional<std::string> text = ReadFile(path);
    return text ? std::vector<uint8_t>(text->begin(), text->end()) : std::vector<uint8_t>();
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        names.push_back(e.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> PrivateTempEntries() {
    std::vector<std::string> names = FolderEntries(platform::PrivateTempDir());
    std::erase(names, std::string(platform::kPrivateFolderMark));  // the folder's own, not a leftover
    return names;
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        return 0;
    }
    return st.st_mode & 07777;
}

}  // namespace fwtest
